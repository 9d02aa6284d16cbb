#include "RightGate.h"

#include "KavClerk.h"

#include <stdexcept>
#include <utility>

namespace norvik {

bool HasClerkRight(const TPosClerk *Clerk, TClerkRight Right)
{
    if (!Clerk)
        return Right == TClerkRight::Confirm;
    switch (Right) {
    case TClerkRight::Confirm:
        return true;
    case TClerkRight::ModifySale:
        return Clerk->AllowModifySale();
    case TClerkRight::RefundMode:
        return Clerk->AllowRefundMode();
    case TClerkRight::Discounts:
        return Clerk->AllowDiscounts();
    case TClerkRight::PriceLevelChange:
        return Clerk->AllowPriceLevelChange();
    case TClerkRight::DebtorPayments:
        return Clerk->AllowDebtorPayments();
    case TClerkRight::OpenDrawer:
        return Clerk->AllowOpenDrawer();
    case TClerkRight::CashPaidOut:
        return Clerk->AllowCashPaidOut();
    case TClerkRight::CreateAccount:
        return Clerk->AllowCreateAccount();
    }
    return false;
}

QString ClerkRightCaption(TClerkRight Right)
{
    switch (Right) {
    case TClerkRight::Confirm: break;
    case TClerkRight::ModifySale: return QStringLiteral("Allow Modify Sale");
    case TClerkRight::RefundMode: return QStringLiteral("Allow Refund Mode");
    case TClerkRight::Discounts: return QStringLiteral("Allow Discounts");
    case TClerkRight::PriceLevelChange: return QStringLiteral("Allow Price Level change");
    case TClerkRight::DebtorPayments: return QStringLiteral("Allow Debtor Payments");
    case TClerkRight::OpenDrawer: return QStringLiteral("Allow Open Drawer");
    case TClerkRight::CashPaidOut: return QStringLiteral("Allow Cash Paid Out");
    case TClerkRight::CreateAccount: return QStringLiteral("Allow Create Account");
    }
    return {};
}

bool TRightGate::Check(bool HasRight) const
{
    return OnClerkPassword ? OnClerkPassword(HasRight) : HasRight;
}

bool TRightGate::Allow(const TPosClerk *Clerk, TClerkRight Right) const
{
    const std::optional<TClerkRight> before = std::exchange(m_asking, Right);
    struct Restore {
        std::optional<TClerkRight> &asking;
        std::optional<TClerkRight> value;
        ~Restore() { asking = value; }
    } restore{m_asking, before};
    return Check(HasClerkRight(Clerk, Right));
}

std::optional<TRightGrant> TRightGate::Grant(const TPosClerk *Clerk, TClerkRight Right) const
{
    if (!Allow(Clerk, Right))
        return std::nullopt;
    return TRightGrant(Right);
}

bool TRightGate::Admit(const TPosClerk *Clerk, TClerkRight Right, const TRightGrant *Grant) const
{
    if (!Grant)
        return Allow(Clerk, Right);
    if (Grant->Right() != Right)
        throw std::logic_error("a grant for another right was given to a protected operation");
    return true;
}

} // namespace norvik
