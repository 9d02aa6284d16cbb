#pragma once

#include "ByteKeyMap.h"
#include "MailSender.h"
#include "P_EndOfDay.h"
#include "SalesArchive.h"

#include <QDate>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <functional>
#include <memory>
#include <vector>

namespace norvik {

class TPosPrinter;
class TDM;
class BookingWriter;

// The Z closing of the end-of-period reports: once the operator confirms that the report printed,
// the report is numbered, the day goes to the archives and the export file (kept, collected in
// "sales.ecr" or mailed), the period columns of the sales-summary rows, items and stock records are
// cleared by subtracting what the run read (its snapshot), the server is asked to purge old
// transactions and pending updates are imported. An aborted Z changes nothing. The stock records
// are read in the run's cut with the summary and the items (Cut), so that the stock log and the
// stock clearing take the same sales as the rest of the report.
//
// Crash safety: after "Yes" and the counter lock, everything the closing will do is written to
// ZCLOSE<store>.JNL in the data folder (temporary name, fsync, rename) in the finalisation journal's
// record format; from then on the Z is committed and each step is journalled so that a closing
// killed anywhere is finished by the next report run of the store (FinishOpenClosing, under the
// run lock) exactly once: archives and "sales.ecr" after their journalled size, the clearing row
// by row through row claims as the finalisation books counters, the mail never twice. The record
// counts and the size the appends start from go into the journal with the plan (a resume looks
// for its rows and bytes anywhere after them; a file found shorter is counted again). A journal
// that cannot be read is renamed ZCLOSE<store>.BAD and stops every run until it is removed.
// Rows locked at other terminals stay open in the journal and are cleared by the next run.
// Sales-summary rows, items and stock records are cleared in runs of records: the run locked in
// one try, the run journalled as one record, its claims placed, written and removed in one write each per stretch
// of adjacent records, journalled as written between the last two, unlocked; a row the run cannot take (locked, claimed
// by a dead writer, gone, overflowing) goes row by row, and a resume decides each row of a run
// by its claim as it decides a single row.
// Fault points "z.<step>.<begin|written|done>" (journal, counter, head, archive, export, mail,
// clear, purge; "z.clear.row.<...>" at each row cleared singly, "z.clear.block.<...>" at each run,
// "z.question.begin" before the question). Main thread.
class ZClosing {
public:
    explicit ZClosing(TPosPrinter &Printer);
    ~ZClosing();
    ZClosing(const ZClosing &) = delete;
    ZClosing &operator=(const ZClosing &) = delete;

    // The hooks of a report run, over a closing that lives as long as they do.
    static TReportHooks Hooks(TPosPrinter &Printer, const std::function<void(ZClosing &)> &Setup = {});

    void FinishOpenClosing(TfP_EndOfDay &Run);
    // In the run's cut: the stock records a day Z logs and clears, as of the summary and items.
    void Cut(TfP_EndOfDay &Run);
    bool FinishZReport(TfP_EndOfDay &Run, int Kind);
    void OfferRow(TfP_EndOfDay &Run, const TReportSumRow &Row);

    // Waits between the rounds of retrying refused rows (2 s); tests count instead.
    std::function<void(std::chrono::milliseconds)> Wait;
    // The terminal's mail account; by default [Mail] of ClientConfig.ini beside the program.
    std::function<MailAccount()> Account;

    // Files forced to disk by this object's closings so far.
    long Syncs() const { return m_syncs; }

    QString JournalPath() const;
    QString BadPath() const;

    // One row to clear: table ("TRSUM", "PLU", "STOCK"), its key and record, amounts by field.
    // The key as stored: a sales-summary row's category and number, an item's or stock record's
    // code without its padding. The field names are held by whoever made the row (the closing's
    // journal), each once.
    struct Clear {
        struct Amount {
            const QString *Field = nullptr;
            Currency Value;
        };
        static constexpr std::size_t MostAmounts = 10;
        QString Table;
        std::string Key;
        std::uint32_t RecNo = 0;
        std::uint8_t Count = 0;
        std::array<Amount, MostAmounts> Amounts{};

        std::span<const Amount> amounts() const { return {Amounts.data(), Count}; }
        void add(const QString &Field, Currency Value) { Amounts[Count++] = {&Field, Value}; }
    };

private:
    struct Journal;
    bool complete(Journal &J, bool Resume);
    bool clearRows(Journal &J);
    bool clearRow(Journal &J, std::size_t K, BookingWriter &Writer);
    std::vector<std::size_t> clearRun(Journal &J, const std::vector<std::size_t> &Ks);
    void appendHead(Journal &J);
    void archives(Journal &J);
    void exportFile(Journal &J);
    void mail(Journal &J);
    void purge(Journal &J);
    void abortPath(TfP_EndOfDay &Run);
    MailAccount account() const;
    TDM &dm() const;
    QString storeNumber() const;
    QString dataFile(const QString &Name) const;
    void point(const QString &Step, const char *Stage) const;
    // The run's progress display (the report run's OnGauge): label and percent, -1 hides it.
    void gauge(const QString &Text, int Percent) const
    {
        if (m_gauge)
            m_gauge(Text, Percent);
    }

    TPosPrinter &m_printer;
    std::function<void(const QString &Text, int Percent)> m_gauge;
    // The stock records of the cut: of each code (upper case, its first record) the figures its
    // stock-log row takes, and the day's sales of every record that has any.
    struct StockRow {
        Currency lastCost, ratio, total, avg;
    };
    struct StockSold {
        std::string Code; // as stored, without padding
        std::uint32_t RecNo = 0;
        std::array<Currency, 3> Amounts{}; // QSALES_YES, DSALES_YES, DCOSTS_YES
    };
    std::vector<StockRow> m_stock;
    ByteKeyMap<std::uint32_t> m_stockByCode;
    std::vector<StockSold> m_stockSold;
    std::vector<TtrssaItem> m_queue;
    QByteArray m_exportLines;
    long m_syncs = 0;
    // What OfferRow asked once in the run: 1 export on, 2 sales archive there, 4 asked.
    int m_offered = 0;
    // What the run's archive rows share: store, and the time and business date of the minute.
    QString m_offerStore, m_offerTime;
    QDate m_offerDate;
    qint64 m_offerMinute = -1;
    QString m_working;
};

} // namespace norvik
