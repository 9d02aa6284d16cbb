#pragma once

#include "till/foundation/base/KavTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace norvik {

class TPosClerk;

// The rights of the clerk that the sale engine's protected operations need. Confirm needs none
// beyond the clerk confirming who is signed on (the gate is asked as if the right were held).
enum class TClerkRight {
    Confirm,
    ModifySale,
    RefundMode,
    Discounts,
    PriceLevelChange,
    DebtorPayments,
    OpenDrawer,
    CashPaidOut,
    CreateAccount,
    ItemDeleteBeforeSuspend,
    ItemDeleteAfterSuspend,
};

// Whether Clerk holds Right (its own rights: none before a clerk was set); null: none. Confirm is
// always held.
bool HasClerkRight(const TPosClerk *Clerk, TClerkRight Right);
// The captions of the clerk's option rights as the clerk editor lists them: entry n - 1 is option
// n of TPosClerk ("Allow Open Drawer" is option 16).
const QStringList &ClerkOptionCaptions();
// The right's caption from that list; empty for Confirm.
QString ClerkRightCaption(TClerkRight Right);

// Proof that the gate let an operation needing Right go on, for an operation that completes after
// the clerk chose something (a menu pick, a dialog's OK): only the gate makes one, so an operation
// that takes it was asked for at the gate when it began.
class TRightGrant {
public:
    TClerkRight Right() const { return m_right; }

private:
    friend class TRightGate;
    explicit TRightGrant(TClerkRight Right) : m_right(Right) {}
    TClerkRight m_right;
};

// The one permission gate of the sale engine: every protected operation asks OnClerkPassword
// once with whether the clerk holds the right it needs (true = go on). The sales screen answers
// with the log-on prompts (the clerk's own ID, or a manager's ID without the right), saledrv with
// its scripted answer. Unset, the clerk's own right decides. Main thread.
class TRightGate {
public:
    TPassWordEvent OnClerkPassword;
    // While OnClerkPassword answers a check that knows its right (Allow, Grant, Admit): that right,
    // so that a refusal can name it; otherwise none.
    std::optional<TClerkRight> Asking() const { return m_asking; }

    // OnClerkPassword(HasRight) once; unset: HasRight.
    bool Check(bool HasRight) const;
    // Check with whether Clerk holds Right.
    bool Allow(const TPosClerk *Clerk, TClerkRight Right) const;
    // Ask (a manager's ID asked for Right outside Check) with Asking() telling Right meanwhile.
    bool AskingFor(TClerkRight Right, const std::function<bool()> &Ask) const;
    // Allow, kept as a grant for the operation's second step; none when refused.
    std::optional<TRightGrant> Grant(const TPosClerk *Clerk, TClerkRight Right) const;
    // An operation needing Right goes on: with a grant (which must be for Right, else
    // std::logic_error and nothing is asked) without asking again, else asked as Allow.
    bool Admit(const TPosClerk *Clerk, TClerkRight Right, const TRightGrant *Grant) const;

private:
    mutable std::optional<TClerkRight> m_asking;
};

} // namespace norvik
