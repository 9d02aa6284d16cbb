#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace norvik {

class TCalc;
class TDM;
class TPosClerk;
class TRightGate;
class TTableCursor;
class TillUi;
struct TenderEntry;

// The journal's media change: moves an amount of a past sale from one tender to another, rewriting
// the tender fields of its transaction header (POSHEAD) and booking the tenders' sales-summary rows
// (TRSUM) and "Media Change". Tenders by their index in the media change's list (the tender
// catalogue's media order: cash, cheque, voucher, shopper dollars, cards 1-6). All or nothing: both tenders are tested before anything is written; the "Manager" right
// passes the permission gate; the server's transaction number for the memo header is taken before
// any booking; a refused booking takes back the bookings made and leaves the header as it was.
// After a move a memo header ("MEDIA <from>><to> <amount>", CUSTOMER the sale's number) is written
// and the status log says who moved what. Main thread; the header cursor is the journal's.
class MediaChange {
public:
    // Gate: the permission gate, asked for the clerk's "Manager" right (the own ID each time); it
    // outlives the move.
    MediaChange(TDM &Dm, TCalc &Calc, TPosClerk &Clerk, TillUi &Ui, const TRightGate &Gate);

    // The tenders' names in the list's order: "Cash", "Cheque", "Voucher", "FS Dollars" and the
    // card names ("C/Card <n>" when blank).
    static QStringList Tenders(const QStringList &CardNames);
    // The tender of a list index, and its header field; null and empty outside the list.
    static const TenderEntry *TenderAt(int Index);
    static QString FieldOf(int Index);

    // The amount text: leading "$" and "-" removed; empty or 0 → nullopt; not a number → nullopt.
    static std::optional<Currency> ParseAmount(const QString &Text);
    // The keypad's text for the amount box: "$" and the amount, "$0.00" for a text not a number.
    static QString AmountText(const QString &Typed);

    enum class Outcome { Nothing, Refused, GateRefused, NoNumber, Failed, Moved, Pending };
    // Moves on the cursor's current header through the finalisation journal (a stop at any point
    // is completed once by the next resume). Nothing: no tender chosen (-1), an empty or zero amount.
    // Refused: a tender holds less than the amount (no message, nothing written). NoNumber and
    // Failed show their message «Media Change» and change nothing. Pending: the move stopped on
    // another failure (shown) and is completed by the next resume.
    Outcome Move(TTableCursor &Header, int From, int To, const QString &AmountText);

    // One tender's change on the header being edited, booked at once: false (nothing changed) when
    // a sale's tender would go below 0 (ApplyMedia, Amount < 0) or a refund's above 0
    // (ApplyRefundMedia, Amount > 0), half a cent allowed; an index outside the list shows "Unknown
    // Media Type - Journal / Move Money" «Program Bug». A refused booking throws BookingError.
    bool ApplyMedia(TTableCursor &Header, int Index, Currency Amount);
    bool ApplyRefundMedia(TTableCursor &Header, int Index, Currency Amount);

    // The tender texts of the memo and the log line (the journal's boxes).
    QStringList TenderNames = Tenders({});

    static constexpr const char *Caption = "Media Change";
    static constexpr const char *NoNumberText = "No transaction number from the server; the media change was not made.";

private:
    bool refused(TTableCursor &Header, int Index, Currency Amount, bool Refund);
    bool apply(TTableCursor &Header, int Index, Currency Amount, bool Refund);
    void book(int Index, Currency Amount);

    TDM &m_dm;
    TCalc &m_calc;
    TPosClerk &m_clerk;
    TillUi &m_ui;
    const TRightGate &m_gate;
};

} // namespace norvik
