#pragma once

#include "FinaliseJournal.h"
#include "RowClaims.h"
#include "SaleSnapshot.h"
#include "SaleValue.h"
#include "till/foundation/SaleServices.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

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
struct TenderEntry;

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
    // The Reason of a sale or entry kept pending because the server gave no transaction number.
    static QString NoNumberReason() { return QStringLiteral("No transaction number from the server"); }

    SaleFinaliser(TCalc &Calc, TDM &Dm, const SaleServices &Services, TPosClerk &Clerk, TPosMoney &Money, TSell &Sell,
                  TStore &Store, const QString &StateFolder);

    // Books the sale on screen; when that same sale (TSell::Identity, never its lines) was left
    // pending before and has not been cleared since, resumes its journal: a retry books it once.
    // Any other sale gets a journal of its own. Other pending sales are resumed first.
    Result FinaliseSale(int Copies);

    // Resumes every pending sale but the one still on screen, in journal order, each rebuilt from
    // its journal alone; the sale on screen is kept as it was. A sale that still gets no number
    // from the server ends the round (the later ones wait behind it, in order); that is reported
    // once per outage, not at every round. No question is asked. Answers the lines to report.
    QStringList ResumePending();

    // The server answers again (its link is connected after a loss): the next outage is reported
    // again, and the pending sales are resumed unless a finalisation is under way (it resumes them
    // itself). Answers the lines to report.
    QStringList ServerBack();
    // ResumePending on the till's own timer (a half booking retried until it is whole): nothing is
    // shown, what went wrong is logged. Answers the lines to report.
    QStringList RetryPending();
    // Told when a run stopped midway and was kept pending (a row locked, the gate busy): the till
    // retries it later. Unset: nothing.
    std::function<void()> PendingLeft;
    // A finalisation, entry or resume is running (the user side may be in one of its questions).
    bool Busy() const { return m_busy > 0; }

    // Receipts: prints Sale (the sale being booked: the one on screen, or a resumed one) under the
    // docket; false when nothing could print it (the receipt is then logged and marked for
    // reprint). Throwing is a printer failure.
    std::function<bool(const SaleView &Sale, const QString &Docket, int Copies)> Print;
    // The sale being booked changes (a resumed sale is booked from its journal apart from the one
    // on screen, and the one on screen follows): the objects outside the bookkeeping that read the
    // sale (the shopper) read Sale from now on. Unset: nothing to point.
    std::function<void(const SaleView &Sale)> BookingSale;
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
    // The selected shopper's next purchase number (a layby's); throws when there is none.
    std::function<int()> NextPurchaseNo;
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

    // Drawer entries that are no sale, journalled and resumed as sales are (SaleEntries.cpp): the
    // snapshot's "entry" names the kind; a journal without it is a sale.
    static constexpr const char *EntryField = "entry";
    enum class EntryKind { PayOut, NoSale, OpenDrawer, CancelSale, Deposit, DebtorPayment, LaybyPayment, MediaMove };
    // "po", "ns", "od", "c", "fsd", "pay", "lpy", "mc"; Parse answers false for another text.
    static QString EntryCode(EntryKind Kind);
    static bool ParseEntryKind(const QString &Code, EntryKind &Kind);
    struct Entry {
        EntryKind Kind = EntryKind::PayOut;
        // Pay-out: the signed amount (a refund negative); cancelled sale: the sale's value;
        // deposit: ignored (total tendered less change of the tender totals).
        Currency Amount;
        QString Reason;
        // Deposit, debtor payment: receipts to print.
        int Copies = 1;
        // Debtor payment: the debtor's ACCOUNTNUM, SHRTNAME and TNAME (the amount above 0, paid
        // with the tender totals).
        QString Account;
        QString ShortName;
        QString Name;
        // Layby payment: the layby's NUMBER (the amount is total tendered less change).
        QString Layby;
    };
    // Books the entry under a new transaction number: the reason (a new one joins the reasons of
    // its kind), the transaction header and its sales-summary rows, then its docket or receipt.
    // A training clerk gets the docket with the training banner and nothing else (Failed, with
    // Reason "training"). Without a number the question is asked; No drops a pay-out, no-sale or
    // open drawer (Failed, nothing written) and leaves a cancelled sale or a deposit Pending, to be
    // booked by the next resume. Pending entries of other numbers are resumed first.
    Result FinaliseEntry(const Entry &E);

    // What a drawer entry's docket shows; PrintDocket prints it (false: no printer, marked for
    // reprint). Empty Docket: none yet (a training clerk, or a cancelled sale left pending).
    struct EntryDocket {
        EntryKind Kind = EntryKind::PayOut;
        Currency Amount;
        QString Reason;
        QString Docket;
        QDateTime When;
        QString ClerkName;
        QString Terminal;
        QString Store;
        QString StoreId;
        bool Training = false;
    };
    std::function<bool(const EntryDocket &)> PrintDocket;
    // Whether a no-sale prints its docket (Options "NonSale").
    std::function<bool()> NoSaleDocket;
    // The deposit receipt of the current tender totals under the hub's docket; false: no printer.
    std::function<bool(int Copies, bool Reprint)> PrintDeposit;
    // The selected shopper's account (a deposit needs one), the credit of Amount to Account under
    // the hub's docket and whether the shopper's log already holds the deposit of Docket (decides a credit
    // that was sent and not answered; unset or nullopt: unknown, never sent again).
    std::function<QString()> DepositAccount;
    std::function<void(const QString &Account, Currency Amount)> AddDeposit;
    std::function<std::optional<bool>(const QString &Account, const QString &Docket)> DepositLogged;

    // The debtor receipt of the payment header just written (docket), for the amount paid; false:
    // no printer (marked for reprint).
    std::function<bool(const QString &Docket, Currency Amount, int Copies)> PrintDebtorReceipt;
    // The layby receipt of the payment just booked under the hub's docket; false: no printer.
    std::function<bool(int Copies)> PrintLaybyReceipt;
    // Where the payment's "Report1.dbf" work table goes (the program folder); empty: not written.
    QString WorkFolder;

    // The journal's media change (MediaMoves.cpp): Amount of a past sale's header moved from one
    // tender to another, tenders of the media change (TenderCatalogue::InMediaOrder); Out is what
    // From's header field gets (negative for a sale, positive for a refund), To gets -Out. The caller has tested both tenders and taken Memo (the memo header's number) first.
    struct MediaMove {
        QString Number;             // the moved sale's header NUMBER
        std::uint32_t HeadRow = 0;  // its record number in POSHEAD
        const TenderEntry *From = nullptr;
        const TenderEntry *To = nullptr;
        Currency Out;
        Currency Amount;            // the size of the move, booked on "Media Change"
        QString Memo;               // the memo header's transaction number
        QString Comment;            // the memo's COMMENT
        QString LogLine;            // the status-log line once moved
    };
    // Journalled under Memo: each sales-summary booking of both tenders and "Media Change", the
    // header's two tender fields, the memo header and the log line, each once, whatever stops the
    // process when (resumed like every entry). A booking or the header refused (BookingError) takes
    // back the bookings made and leaves the header: Failed with the refusal as Reason. Another
    // failure leaves the move Pending, completed by the next resume.
    Result FinaliseMediaMove(const MediaMove &M);
    // Books Amount on the sales-summary rows of Tender (cash sale and cash in drawer; a tender's
    // drawer row and, for cards, the card's own row), one row per booking in order. A tender the
    // media change does not offer is a std::logic_error.
    static std::vector<std::function<void(TCalc &, Currency)>> MediaBookings(const TenderEntry &Tender);

    FinaliseJournal &Journal() { return m_journal; }

    // A part payment taken (the tenders now stand in the sale's part payments): the sale on screen
    // is kept as it stands in "finalise/held.sale" (written whole or not at all) until a journal
    // of it persists (its finalisation booked or pending, its cancellation) or it is parked on a
    // table, so that a till stopped meanwhile has it open again with its part payments. The
    // journal of the sale takes the hold's identity: a copy booked is never booked again. A hold of
    // another sale still there (never opened again) is set aside in "bad", not replaced. False
    // when the hold could not be written (logged; the clerk is told).
    bool HoldPartPaid();
    // The sale of Identity was parked (its part payments are the table's now): its hold goes.
    void SaleParked(quint64 Identity);
    // The held sale, unless it is on screen or a journal of it exists (then the hold goes), made
    // the sale on screen again when that is empty (start-up, a new sale): answers the lines to
    // report, none when nothing was restored.
    QStringList RestoreHeld();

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
    // Why the pending sale being resumed (its journal's records read) books nothing more: its
    // half booking was retired, or (a sale, not an entry, its booking begun) its header is there
    // though this journal never began that step: another copy of this till's folder booked it.
    // Empty: it books on.
    QString bookedElsewhere(bool IsEntry);
    // Whether POSHEAD holds the header of Docket of Terminal, made at When (when valid).
    bool headerBooked(const QString &Terminal, const QString &Docket, const QDateTime &When);
    // A sale's journal that lost its end while its booking was under way (see cutShort's body).
    bool cutShort(const FinaliseJournal::Contents &C);
    // Retires the half bookings of this terminal that no pending journal here can finish (Why
    // goes in each record); the lines to report.
    QStringList retireUnfinishable(const QString &Why);
    // A run refused before it booked anything (the charge customer, the invoice number): its
    // journal is dropped, never pending. Show: the reason is shown (not shown by the refusal itself).
    struct Dropped : std::runtime_error {
        Dropped(const QString &Why, bool Visible) : std::runtime_error(Why.toStdString()), Show(Visible) {}
        bool Show;
    };
    // One journalled run of a sale, an entry or a media move, its journal open (created or
    // resumed): Number takes the run's number and time (before the writer is hooked; an answer
    // ends the run there, the journal as Number left it); then the writer is hooked and Steps
    // run (each a step(), its fault points under Prefix); the end record commits. Any failure of
    // a step leaves the run pending, its message shown under FailureCaption; Dropped drops the
    // journal. Once committed, a resume forgets the outcomes of its claims and the journal is
    // filed; the reports are shown unless resuming. Screen: the sale on screen is no longer the
    // pending one once booked or dropped.
    struct JournalledRun {
        QByteArray Prefix;
        QString FailureCaption;
        bool Screen = false;
        std::function<std::optional<Result>()> Number;
        std::function<void()> Steps;
    };
    Result runJournalled(int Number, const SaleSnapshot::Fields &Sale, bool Resuming, const JournalledRun &Run);
    // A new journal of Sale under the next number (What names it in the messages); 0 when it
    // could not be stored (Failure says why, logged).
    int createJournal(const SaleSnapshot::Fields &Sale, const QString &What, Result &Failure);
    Result run(int Number, const SaleSnapshot::Fields &Sale, bool Resuming);
    // The steps of a sale after its number (3 to 27).
    void saleSteps(int Copies, const ShopperInfo &Shopper);
    SaleSnapshot::Fields snapshot(int Copies);
    // Sale on screen becomes (or stays) the one of journal Number.
    void setCurrent(int Number);
    // The screen's own pending sale made its journal's again in the live objects (it keeps its
    // identity).
    void restore(const SaleSnapshot::Fields &Sale);
    // Books on Sale while it lives: the steps and the bookkeeping read it (BookingSale told), the
    // sale booked before it again at its end.
    class SaleScope {
    public:
        SaleScope(SaleFinaliser &F, const SaleView &Sale);
        ~SaleScope();
        SaleScope(const SaleScope &) = delete;
        SaleScope &operator=(const SaleScope &) = delete;

    private:
        SaleFinaliser &m_f;
        const SaleView *m_was;
        const SaleServices *m_services;
        TPosClerk *m_clerk;
        TPosMoney *m_money;
        TSell *m_sell;
    };
    // Counts a running finalisation for Busy.
    struct BusyScope {
        explicit BusyScope(int &Count) : m_count(Count) { ++m_count; }
        ~BusyScope() { --m_count; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;
        int &m_count;
    };
    // Rows of Table whose Field is Key appended by the step being resumed: looked for after the
    // record count journalled before its first append, never through an index; each record there
    // gets the index entries it lacks. Rows not marked exported in the journal are exported now
    // (Export null: not an exported table). Empty Field: the index repair alone.
    int rowsOf(TDbfDataSet &Table, const QString &Field, const QString &Key,
               void (*Export)(const dbf::DbfTable &));
    // The record count journalled before the first append of the step being resumed to Table.
    std::optional<std::uint32_t> appendedFrom(const QString &Table) const;
    // Whether the one row the step being resumed appended to Table is there, for a row no key of
    // the sale names (another terminal's row can hold the same values): told by the append's claim
    // (record count raised or not), or by the outcome the next appender stored when it settled the
    // claim; with neither, this process removed the claim after the append. No append journalled:
    // false. The rows after the journalled count get the index entries they lack.
    bool appendLanded(TDbfDataSet &Table);
    // Runs the business-intelligence export of Table's row Row (it calls Export) so that each of
    // its lines is appended once, whatever stops the process when; the row is marked exported.
    void exportOnce(const QString &Table, std::uint32_t Row, const std::function<void()> &Export);
    void updateShopper(const ShopperInfo &Info);
    // After a resume booked its sale: the append claims the sale left on the tables it appended to
    // (a row the resume found again, never appended a second time) are completed under the append
    // byte, so that no other till settles them for a sale that is done. Failures are logged.
    void dropOwnAppendClaims();
    // Files the booked sale's journal as done, noting its key; a failure is logged and reported.
    void finish(int Number, const SaleSnapshot::Fields &Sale);
    QString heldPath() const;
    // The hold goes once a journal of Sale persists (Sale's identity is the hold's).
    void releaseHold(const SaleSnapshot::Fields &Sale);
    // The snapshot of the sale on screen takes the hold's identity while it is the held sale.
    void heldIdentity(SaleSnapshot::Fields &Sale) const;
    // Runs step N between its begin and done records; a resume skips a step already done.
    // DoneWithNext: the done record goes out with the next record (nothing happens in between).
    void step(const QString &Name, const std::function<void()> &Work, bool DoneWithNext = false);
    void step(int N, const std::function<void()> &Work, bool DoneWithNext = false)
    {
        step(QString::number(N), Work, DoneWithNext);
    }
    // Hooks the journal into the writer for one run (changes, appends, exports, the header's
    // shopper and customer from Sale); the answer undoes it.
    std::function<void()> hookWriter(const SaleSnapshot::Fields &Sale);
    Result runEntry(int Number, const SaleSnapshot::Fields &Snapshot, bool Resuming);
    // The steps of a drawer entry after its number.
    void entrySteps(EntryKind Kind, const SaleSnapshot::Fields &Snapshot, Currency Amount, const QString &Reason);
    // The steps of a media change under its journal (MediaMoves.cpp).
    Result runMediaMove(int Number, const SaleSnapshot::Fields &Snapshot, bool Resuming);
    // The steps of a debtor payment under its number (DebtorPayments.cpp).
    void runDebtorPayment(const SaleSnapshot::Fields &Snapshot, Currency Amount);
    // A layby payment's checks before its journal (LaybyPaymentSteps.cpp): the layby found with money
    // owing, its row locked and held, the amount within OWING; the snapshot gets the layby. False:
    // refused (Why set, the message shown), nothing held.
    bool prepareLaybyPayment(const Entry &E, Currency Amount, SaleSnapshot::Fields &Snapshot, QString &Why);
    void runLaybyPayment(const SaleSnapshot::Fields &Snapshot, Currency Amount);
    // The number of an entry; false when the clerk gave up (the question's caption and text).
    bool takeEntryDocket(const QString &Question, const QString &Caption);
    void printEntryDocket(const SaleSnapshot::Fields &Snapshot, EntryKind Kind);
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
    // The run's time and, when resuming, its docket: a resumed run takes both from its journal
    // (whose values it returns); a new run, or a resumed one that had no time yet, is stamped now
    // and the time journalled.
    QMap<QString, QString> stampRun(bool Resuming);
    void bookTraining();
    // The receipt; a missing or failing printer is logged (and shown) and marks it for reprint.
    void printReceipt(int Copies);
    void bookSummary(const ShopperInfo &Shopper);
    Currency nonSaleTotal() const;
    void note(const QString &Text, const QString &Caption);

    TCalc &m_calc;
    TDM &m_dm;
    SaleServices m_services;
    // The sale on screen, and the sale being booked: that one or a resumed sale's SaleValue.
    SaleView m_live;
    const SaleView *m_sale = &m_live;
    TStore &m_store;
    FinaliseJournal m_journal;
    // The journal of the sale on screen while it is pending; 0 when none. It is that sale's only
    // while the sale on screen has the identity m_currentSale.
    int m_current = 0;
    quint64 m_currentSale = 0;
    // The held part-paid sale: its journal identity and the sale on screen it is (0: none there).
    QString m_heldId;
    quint64 m_heldSale = 0;
    int m_busy = 0;
    // Whether the docket question is asked (the sale on screen) or not (a resume in the background).
    bool m_ask = true;
    // The server gave no number since the last one it gave (an outage, reported once).
    bool m_serverAway = false;
    bool m_resuming = false;
    // Retries on the timer: failures are logged, not shown.
    bool m_quiet = false;
    QString m_stepName;
    // The fault points' prefix: "fin" for a sale, the kind's code for an entry.
    QByteArray m_prefix = "fin";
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
