#pragma once

// The moves between tables of a table-service outlet without their window: a table's order moved
// whole or in part onto another table (HOLD, RESUME, the item choice, the re-parks, TRANSFER and
// UNHOLD through the site server), the parked sale chosen for a resume with its preview, and the
// busy tables unlocked by hand. The item choice, the resume choice, the unlock ticks and the "Table
// Moved" docket are seams the form (or saledrv) answers. Main thread.
//
// Failure: a transfer that cannot start (a state unreadable, the source open at a terminal, the
// destination busy in another state, HOLD refused) ends silently. Once held, the first failed step
// ends the sequence: the till parks on
// From whatever is stored nowhere else (the whole order unless a TRANSFER was accepted, else the
// items that stay), shows "The table transfer did not complete." and always sends UNHOLD last. A
// failed TRANSFER (refused, or done with its answer lost: the link tells them apart by no sure sign)
// is judged by From's RESUME: empty, the items moved. If that park fails too, the lines stay on
// screen as From's sale. A cancelled or whole move removes the resumed order's transfer file. A preview reads only a transfer file
// the server names in the table folder; anything else is a failed preview (logged, nothing deleted).

#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class TCalc;
class TDM;
class TPosMain;
class TTableActions;
class TPosMoney;
class TSell;
class TSplitLists;
class TStore;
struct SaleServices;

class TTableTransfer {
public:
    // How a transfer ended.
    enum class TOutcome {
        NotStarted, // blank or same names, unreadable state, source busy, destination busy otherwise
        HoldRefused,
        Cancelled,  // the clerk cancelled or moved nothing
        Moved,      // every item (or the chosen ones) now on To
        Failed      // a step failed after the hold; what was stored nowhere else parked on From
    };

    struct TSeams {
        // The transfer dialog over the lists (already filled for From and To): Accept's modal
        // result (TSplitLists::ResultOK, ResultCancel or ResultAllNow). Unset: cancelled.
        std::function<int(TSplitLists &Lists, const QString &From, const QString &To)> ChooseItems;
        // The resume dialog over several names (sorted) with the previewed items of the first: the
        // name chosen, empty when cancelled. Unset: cancelled.
        std::function<QString(const QStringList &Names, const QStringList &FirstItems)> ChooseResume;
        // The unlock page over the busy tables: the names ticked. Unset: none.
        std::function<QStringList(const QStringList &Busy)> TickUnlock;
        // The kitchen's "Table Moved" docket. Unset: none printed.
        std::function<void(const QString &From, const QString &To)> PrintTableMoved;
        // The names of the store's parked sales; unset: asked from the server ("NAMES").
        std::function<void(QStringList &Names)> GetTableNames;
        // Runs once both tables' states are read, just before HOLD (another terminal may act there).
        // Unset: nothing.
        std::function<void(const QString &From, const QString &To)> BeforeHold;
    } Seams;

    // Tables: the table operations over the sale controller. Dm null: no transfer starts; Calc null:
    // no memo row. The lists' unset ResetPayments becomes the sale's new payments.
    TTableTransfer(const SaleServices &Services, TStore &Store, TTableActions &Tables, TSell &Sale,
                   TPosMoney &Money, TDM *Dm, TCalc *Calc, TSplitLists &Lists);

    // Moves the order of table From onto table To.
    TOutcome TransferTable(const QString &From, const QString &To);
    // The parked sale to resume: none gives empty, one is given without asking, several are
    // chosen from (Seams.ChooseResume) after the first is previewed; trimmed.
    QString SelectResumeSale();
    // The items of a parked sale ("TABLE¦<store>¦PREVIEW¦<Name>"), in file order; false when the
    // request failed or the file could not be read (Items then empty).
    bool Preview(const QString &Name, QStringList &Items);
    // Lists the tables whose state is "B" and unlocks those ticked; the names unlocked.
    QStringList UnlockTables();
    // The names of the busy tables ("TABLE¦<store>¦ALL", state "B").
    QStringList BusyTables();

private:
    QString store() const;
    // A one-line command; false when refused or unanswered.
    bool command(const QString &Verb, const QStringList &Names);
    // Parks the current sale on From in place of what the server holds, resuming From first when
    // Resume is set. False when it could not be parked (the lines then stay on screen).
    bool parkOnFrom(const QString &From, bool Resume, bool WholeOrder, int Covers);
    void failed();
    // Leaves the resumed order unparked (its transfer file removed) and starts a new sale.
    void dropResumed();

    const SaleServices &m_services;
    TStore &m_store;
    TPosMain &m_main;
    TTableActions &m_tables;
    TSell &m_saleLines;
    TPosMoney &m_money;
    TDM *m_dm;
    TCalc *m_calc;
    TSplitLists &m_lists;
};

} // namespace norvik
