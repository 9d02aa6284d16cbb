// The sale controller's protected keys: each asks the permission gate for the clerk's right.
#include "KavMain.h"

#include "till/sale/values/PosMoney.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

bool TPosMain::ModifySale()
{
    return Gate.Allow(SignedOnClerk(), TClerkRight::ModifySale);
}

// The part-paid check comes first and covers both directions, so the mode can be neither entered
// nor left once money is paid. Entering asks for the right; leaving does not.
bool TPosMain::SetRefundMode(bool On)
{
    if (!Money().PartPaidAmount().isZero()) {
        Services().Ui.MessageOk(QStringLiteral("A Part Paid sale may NOT be changed."),
                                QStringLiteral("Sorry"));
        return false;
    }
    if (On && !Gate.Allow(SignedOnClerk(), TClerkRight::RefundMode))
        return false;
    if (On)
        Services().State.EnterRefundMode();
    else
        Services().State.LeaveRefundMode();
    return true;
}

// Editor runs between the right check and the view's refresh, so the refresh follows the edit. An
// unset Editor still refreshes and gives true.
bool TPosMain::EditCountDowns(const std::function<void()> &Editor)
{
    if (!Gate.Allow(SignedOnClerk(), TClerkRight::Confirm))
        return false;
    if (Editor)
        Editor();
    View.OnCountDown();
    return true;
}

} // namespace norvik
