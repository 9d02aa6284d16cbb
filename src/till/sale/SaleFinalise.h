#pragma once

#include "FinaliseJournal.h"
#include "RowClaims.h"
#include "SaleSnapshot.h"
#include "till/foundation/SaleServices.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace norvik {

namespace dbf {
class DbfTable;
}

class TCalc;
class TDbfDataSet;
class TDM;
class TPosClerk;
struct SaleServices;
class TPosMoney;
class TSell;
class TStore;

// Books a paid sale into the store's tables: docket number, receipt, invoice number of a charge
// sale, item statistics and transaction lines, the sales-summary rows and the transaction header.
// Every step is journalled in the state folder before and after it runs, so that a sale stopped
// midway is kept pending instead of lost or half forgotten.
class SaleFinaliser {
public:
    enum class Outcome { Booked, Pending, Failed };
    struct Result {
        Outcome Answer = Outcome::Failed;
        QString Reason;
        int Journal = 0;
    };

    SaleFinaliser(TCalc &Calc, TDM &Dm, const SaleServices &Services, TPosClerk &Clerk, TPosMoney &Money, TSell &Sell,
                  TStore &Store, const QString &StateFolder);

    // Books the sale on screen; when that sale was left pending before, resumes its journal. Other
    // pending sales are resumed first.
    Result FinaliseSale(int Copies);

    // Resumes every pending sale but the one on screen, oldest first, each rebuilt from its journal
    // alone; the sale on screen is kept as it was. Answers the lines to report.
    QStringList ResumePending();

    // Receipts: prints the current sale under the docket; false when nothing could print it (the
    // receipt is then logged and marked for reprint). Throwing is a printer failure.
    std::function<bool(const QString &Docket, int Copies)> Print;
    // The selected shopper's trimmed account and club code, record number and description.
    struct ShopperInfo {
        QString Account;
        QString Club;
        int ClubRecNo = 0;
        QString ClubDesc;
        Currency DollarsUsed;
    };
    std::function<ShopperInfo()> Shopper;
    // Hooks of the shopper, charge-account and layby parts; empty: nothing to do.
    std::function<void()> NextPurchaseNo;
    std::function<void(Currency Amount)> UpdateShopper;
    std::function<void()> ProcessChargeSale;
    std::function<void()> ProcessLaybySale;
    // Run with the invoice-number step of a charge sale, before any row is written: false (its
    // message shown) fails the finalisation with the sale on screen. EndChargeSale runs whenever
    // the finalisation ends.
    std::function<bool()> PrepareChargeSale;
    std::function<void()> EndChargeSale;
    // True when shopper credit accrues on the whole sale (D = 0 in the shopper update).
    bool CreditAccrue = false;
    std::function<QDateTime()> Clock;

    FinaliseJournal &Journal() { return m_journal; }

    // The start-up check of the journal folder: finished journals past their keeping time and
    // temporary files of stopped creations go, damaged records are logged; set aside are an
    // unreadable journal, one with a damaged record before its last, one repeating the key
    // (FinaliseJournal::KeyOf) of another pending journal or of a journal filed as booked, and
    // files named like journals in another spelling. Answers the
    // lines to report (one per file set aside, one summary for more than three); the pending sales
    // stay for the payment form and the day's close.
    QStringList CheckJournals(const QDateTime &Now);

private:
    Result resume(int Number);
    Result run(int Number, const SaleSnapshot::Fields &Sale, bool Resuming);
    SaleSnapshot::Fields snapshot(int Copies);
    // True when the sale's lines are those journalled under Number.
    bool sameLines(const SaleSnapshot::Fields &Sale, int Number) const;
    // Rows of Table whose Field is Key appended by the step being resumed: looked for after the
    // record count journalled before its first append, never through an index; each record there
    // gets the index entries it lacks. Rows not marked exported in the journal are exported now
    // (Export null: not an exported table). Empty Field: the index repair alone.
    int rowsOf(TDbfDataSet &Table, const QString &Field, const QString &Key,
               void (*Export)(const dbf::DbfTable &));
    // Runs the business-intelligence export of Table's row Row (it calls Export) so that each of
    // its lines is appended once, whatever stops the process when; the row is marked exported.
    void exportOnce(const QString &Table, std::uint32_t Row, const std::function<void()> &Export);
    void updateShopper(const ShopperInfo &Info);
    // Files the booked sale's journal as done, noting its key; a failure is logged and reported.
    void finish(int Number, const SaleSnapshot::Fields &Sale);
    // Runs step N between its begin and done records; a resume skips a step already done.
    // DoneWithNext: the done record goes out with the next record (nothing happens in between).
    void step(int N, const std::function<void()> &Work, bool DoneWithNext = false);
    std::vector<bool> journalChanges(const std::vector<BookingWriter::Change> &Changes);
    // What became of a journalled, unconfirmed change of the row of Changes (their values now),
    // made under Token: from this sale's claim still on the row, else from the outcome another
    // terminal stored when it settled the claim, else it was never made.
    RowClaims::Outcome settled(const std::vector<BookingWriter::Change> &Changes, const QString &Token);
    void rowWritten(const QString &Table, std::uint32_t RecNo);
    // Appends R, with the records deferred so far in the same write.
    void record(const FinaliseJournal::Record &R, bool Sync = false);
    // Writes the deferred records on their own (a step ending in an error).
    void flushDeferred() noexcept;
    void value(const QString &Name, const QString &Text, bool Sync = false);
    QString takeDocket();
    void bookTraining();
    // The receipt; a missing or failing printer is logged (and shown) and marks it for reprint.
    void printReceipt(int Copies);
    void bookSummary();
    Currency nonSaleTotal() const;
    void note(const QString &Text, const QString &Caption);

    TCalc &m_calc;
    TDM &m_dm;
    SaleServices m_services;
    TPosClerk &m_clerk;
    TPosMoney &m_money;
    TSell &m_sell;
    TStore &m_store;
    FinaliseJournal m_journal;
    // The journal of the sale on screen while it is pending; 0 when none.
    int m_current = 0;
    bool m_resuming = false;
    int m_step = 0;
    std::vector<FinaliseJournal::Record> m_records;
    // Records that go out with the next write of the journal.
    std::vector<FinaliseJournal::Record> m_deferred;
    // The journalled changes of the step being resumed, with the claim token of their write.
    struct Replay {
        BookingWriter::Change C;
        QString Token;
        bool Written = false;
    };
    std::vector<Replay> m_replay;
    // This sale as the owner of row claims (terminal and docket).
    QString m_owner;
    // Appends a resume leaves out, per table: rows found under the docket.
    QMap<QString, int> m_skipAppends;
    QStringList m_reports;
};

} // namespace norvik
