#pragma once

#include "core/base/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace norvik {

class TDM;
class TDbfDataSet;
class TTableCursor;
class TillUi;
struct TenderEntry;

// The electronic journal's browser: the store's transaction headers (POSHEAD) in record order,
// rows with a blank NUMBER stepped over (no transactions: the blank row a safe pack leaves), the kind of
// the current header, its lines and part payments (POSLINE by TRSNUM) and the go-to-date search
// over the "POSDATE1" index; the lines (POSLINE on "POSNUMLN") stay open while it is. Reads only;
// the cursor lists the record numbers once and reads the rows it is asked for. Main thread.
// Failure: a table that cannot be opened throws naming it; the browser stays closed.
class JournalBrowser {
public:
    JournalBrowser(TDM &Dm, TillUi &Ui);
    ~JournalBrowser();
    JournalBrowser(const JournalBrowser &) = delete;
    JournalBrowser &operator=(const JournalBrowser &) = delete;

    static constexpr const char *EmptyText = "There are no transactions to display in the Electronic Journal";
    static constexpr const char *EmptyCaption = "Sorry";

    // Opens the headers on the last transaction. None: the "Sorry" message, closed, false.
    bool Open();
    void Close();
    bool Active() const;
    TTableCursor &Cursor() const;

    void Back();
    void Forward();
    // The date looked up in "POSDATE1" (nearest key); the browser goes to the record found. When
    // it is of Day, steps back in record order to the first record of that day in its run.
    void GoToDate(const QDate &Day);

    // The current header's field (as the cursor reads it); empty when closed.
    QString Field(const QString &Name) const;
    Currency Money(const QString &Name) const;
    // TR_TYPE upper-cased, 3 characters at most.
    QString Type() const;

    // What the form shows for a record type.
    enum class Page { PosLine, Move, Report, PayOut };
    struct Kind {
        Page page = Page::PosLine;
        bool layby = false;      // inner page "Layby" instead of the lines
        bool money = true;       // the tender panel shown
        bool print = false;      // Print enabled
        bool laybyId = false;    // "Layby ID :" panel
        bool customer = false;   // "Customer :" panel
        QString caption;         // ID_TransType, ID_LaybyLabel, ID_Action or the move caption
    };
    // The money panel: header fields and their captions, the tenders in the journal's order (cards
    // named by CardNames, cards 1-6) then cash out, change, surcharge and tip.
    struct MoneyField {
        QString field, caption;
        const TenderEntry *tender = nullptr; // null: no tender
    };
    static std::vector<MoneyField> MoneyFields(const QStringList &CardNames);

    // Comment: the header's COMMENT (a memo whose COMMENT begins "MEDIA " is a media change).
    static Kind Describe(const QString &Type, const QString &Comment = {});

    // The lines of the current transaction: sale lines for the grid and the part-payment entries
    // ("<clerk name>¦<time>¦<desc><$price>..."), one per clerk and time in line order.
    struct Line {
        QString code, desc, qty, price, clerk;
    };
    struct Lines {
        std::vector<Line> rows;
        QStringList partPays;
    };
    // ClerkName gives a clerk's name by number (unset: the number).
    Lines ReadLines(const std::function<QString(const QString &)> &ClerkName = {}) const;

    // Positions Lines (open, tag "POSNUMLN") on the first line of transaction Number: TRSNUM as the
    // sale writes it (the number with its blanks in front), else the number without blanks.
    static bool SeekLines(TDbfDataSet &Lines, const QString &Number);

private:
    bool blank() const;
    void step(int Direction);

    TDM &m_dm;
    TillUi &m_ui;
    std::unique_ptr<TTableCursor> m_cursor;
    // The headers' own tag, given back at Close.
    QString m_headTag;
    // The line dataset's tag before the journal, and whether the journal opened it.
    QString m_lineTag;
    bool m_linesOpened = false;
};

} // namespace norvik
