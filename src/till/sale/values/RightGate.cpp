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
    case TClerkRight::ItemDeleteBeforeSuspend:
        return Clerk->AllowItemDeleteBeforeSuspend();
    case TClerkRight::ItemDeleteAfterSuspend:
        return Clerk->AllowItemDeleteAfterSuspend();
    }
    return false;
}

const QStringList &ClerkOptionCaptions()
{
    static const QStringList names{
        QStringLiteral("Training Mode"), QStringLiteral("Allow Price Change"),
        QStringLiteral("Allow Discounts"), QStringLiteral("Allow Split Tender"),
        QStringLiteral("Allow Cash Paid Out"), QStringLiteral("Compulsory Tender"),
        QStringLiteral("Allow Account override"), QStringLiteral("Allow Create Account"),
        QStringLiteral("Allow Modify Sale"), QStringLiteral("Allow Item Delete Before Suspend"),
        QStringLiteral("Allow Item Delete After Suspend"), QStringLiteral("Allow Cancel Sale"),
        QStringLiteral("Allow Exit Sale Screen"), QStringLiteral("Allow Refund Mode"),
        QStringLiteral("Manager"), QStringLiteral("Allow Open Drawer"),
        QStringLiteral("Allow Debtor Functions"), QStringLiteral("Allow Price Level change"),
        QStringLiteral("Allow Debtor Sale"), QStringLiteral("Allow Debtor Payments")};
    return names;
}

QString ClerkRightCaption(TClerkRight Right)
{
    // The right's option number (TPosClerk's option(n)).
    int option = 0;
    switch (Right) {
    case TClerkRight::Confirm: break;
    case TClerkRight::ModifySale: option = 9; break;
    case TClerkRight::RefundMode: option = 14; break;
    case TClerkRight::Discounts: option = 3; break;
    case TClerkRight::PriceLevelChange: option = 18; break;
    case TClerkRight::DebtorPayments: option = 20; break;
    case TClerkRight::OpenDrawer: option = 16; break;
    case TClerkRight::CashPaidOut: option = 5; break;
    case TClerkRight::CreateAccount: option = 8; break;
    case TClerkRight::ItemDeleteBeforeSuspend: option = 10; break;
    case TClerkRight::ItemDeleteAfterSuspend: option = 11; break;
    }
    return option > 0 ? ClerkOptionCaptions().value(option - 1) : QString();
}

bool TRightGate::Check(bool HasRight) const
{
    return OnClerkPassword ? OnClerkPassword(HasRight) : HasRight;
}

bool TRightGate::AskingFor(TClerkRight Right, const std::function<bool()> &Ask) const
{
    const std::optional<TClerkRight> before = std::exchange(m_asking, Right);
    struct Restore {
        std::optional<TClerkRight> &asking;
        std::optional<TClerkRight> value;
        ~Restore() { asking = value; }
    } restore{m_asking, before};
    return Ask();
}

bool TRightGate::Allow(const TPosClerk *Clerk, TClerkRight Right) const
{
    return AskingFor(Right, [&] { return Check(HasClerkRight(Clerk, Right)); });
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
