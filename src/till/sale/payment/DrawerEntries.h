#pragma once

#include "till/sale/values/RightGate.h"
#include "till/sale/journal/SaleFinalise.h"

#include <QString>
#include <functional>
#include <optional>

namespace norvik {

class SaleModules;
class TPosClerk;
class TillUi;

// The drawer entries of the misc payment menu that are no sale, as the clerk asks for them: the
// right each needs at the permission gate (SaleModules::Gate) and the amount box's rules, then the
// finaliser's journalled entry. The sales form's misc payment menu and pay-out dialog and saledrv
// run them alike. Main thread.
class TDrawerEntries {
public:
    // Gate: the one the clerk's rights are asked at (null: the clerk's own rights decide); Clerk the
    // signed-on clerk; Ui shows the refusals; Finaliser books. All outlive the object.
    TDrawerEntries(const TRightGate *Gate, TPosClerk &Clerk, TillUi &Ui,
                   std::function<SaleFinaliser &()> Finaliser);
    // Over the sale modules' gate, clerk and finaliser.
    explicit TDrawerEntries(SaleModules &Sale);

    // The menu's buttons, each asking the gate for its right when tapped; the grant goes with the
    // dialog's OK to Book. Refused: "Open Drawer" and "Pay Cash Out" show their text «Contact Store
    // Manager»; "Receive Invoice Payment" shows nothing more than the gate did.
    std::optional<TRightGrant> OpenDrawer();
    std::optional<TRightGrant> PayCashOut();
    std::optional<TRightGrant> PayInvoice();
    static constexpr const char *OpenDrawerRefusedText =
        "The clerk that is logged on is not allowed to open the drawer using this method.";
    static constexpr const char *CashOutRefusedText =
        "The clerk that is logged on is not allowed to pay cash out of the drawer.";
    static constexpr const char *NegativeText = "The amount cannot be negative.";

    enum class Answer {
        Finalised, // handed to the finaliser: Booking says booked, pending or failed ("training": a
                   // training clerk's docket)
        Negative,  // a pay-out below 0: NegativeText, nothing booked
        NoPayOut,  // a pay-out of 0: no pay-out
        NoReason,  // a cancelled sale without a reason
        Refused,   // the gate said no
    };
    struct Result {
        Answer Outcome = Answer::Refused;
        SaleFinaliser::Result Booking;
    };
    // Books a pay-out, no-sale, open-drawer or cancelled-sale entry. AmountText is the amount box's
    // text (no number: 0.00); it counts for a pay-out, made negative in Refund mode, and for a
    // cancelled sale. A pay-out needs the right to pay cash out, a no-sale and an open drawer the
    // right to open the drawer: Grant from the button (for that right, else std::logic_error), else
    // the gate is asked once after the amount's rules, refused with the button's text. A cancelled
    // sale's right is asked where the sale is cancelled. Another kind throws std::invalid_argument.
    Result Book(SaleFinaliser::EntryKind Kind, const QString &AmountText, const QString &Reason, bool Refund,
                const TRightGrant *Grant = nullptr);

private:
    std::optional<TRightGrant> ask(TClerkRight Right, const char *RefusedText);
    bool admit(TClerkRight Right, const TRightGrant &Grant) const;

    const TRightGate *m_gate;
    TPosClerk &m_clerk;
    TillUi &m_ui;
    std::function<SaleFinaliser &()> m_finaliser;
};

} // namespace norvik
