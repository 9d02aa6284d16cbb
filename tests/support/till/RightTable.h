#pragma once

// The rights table: each operation a clerk right guards, how its ID is asked and how many times,
// with the right held, held after the clerk typed their own ID earlier in the log-on, given by a
// manager's (or another holder's) ID, and refused. The window's keypad (RightGateTest, through the
// sales screen's TClerkGate) and the saledrv program (RightGateProcessTest, its scripted answers)
// are both held to these counts, so both ask equally often.

#include "core/base/ClerkRights.h"

#include <QString>

#include <string>

namespace norvik::test::rights {

enum class Op {
    ModifySale,    // the Up key's modify check
    RefundMode,    // refund mode on
    CountDowns,    // the count-down editor
    DeleteOpen,    // delete a line not yet parked
    DeleteParked,  // delete a parked line
    OpenDrawer,    // misc payment "Open Drawer"
    PayCashOut,    // misc payment "Pay Cash Out"
    PayInvoice,    // misc payment "Receive Invoice Payment"
    NewAccount,    // a new debtor account
    DeleteAccount, // a deleted debtor account
    AccountPage,   // a deleted debtor account on the back office's page: the own ID each time
    ChargeAccount, // another clerk for a charge sale
    Override,      // another clerk for an account over its limit
    RefundTotal,   // a Total of negative lines outside refund mode
    CancelRecent,  // cancel only the lines not yet parked
    CancelSale,    // cancel the whole sale
};

// Held: the clerk holds the right; Confirmed: and typed their own ID earlier in this log-on.
enum class Mode { Held, Confirmed, IdGiven, Refused };

// How many times an ID is asked in each mode.
struct Asks {
    int held;
    int confirmed;
    int given;
    int refused;
};

struct OpRow {
    const char *name;
    Op op;
    TClerkRight right;
    // How the ID is asked: "clerk" (OnClerkPassword), "manager" (OnManagerPassword), "keypad"
    // (another clerk's ID at "Enter Clerk ID"); held: the ID asked then, empty for none.
    const char *askedLacking;
    const char *askedHeld;
    Asks asks;
};

inline constexpr OpRow Ops[] = {
    {"ModifySale", Op::ModifySale, TClerkRight::ModifySale, "clerk", "clerk", {1, 0, 1, 1}},
    {"RefundMode", Op::RefundMode, TClerkRight::RefundMode, "clerk", "clerk", {1, 0, 1, 1}},
    {"CountDowns", Op::CountDowns, TClerkRight::Confirm, "clerk", "clerk", {1, 0, 0, 1}},
    {"DeleteOpen", Op::DeleteOpen, TClerkRight::ItemDeleteBeforeSuspend, "manager", "", {0, 0, 1, 1}},
    {"DeleteParked", Op::DeleteParked, TClerkRight::ItemDeleteAfterSuspend, "manager", "clerk", {1, 0, 1, 1}},
    {"OpenDrawer", Op::OpenDrawer, TClerkRight::OpenDrawer, "clerk", "clerk", {1, 0, 1, 1}},
    {"PayCashOut", Op::PayCashOut, TClerkRight::CashPaidOut, "clerk", "clerk", {1, 0, 1, 1}},
    {"PayInvoice", Op::PayInvoice, TClerkRight::DebtorPayments, "clerk", "clerk", {1, 0, 1, 1}},
    {"NewAccount", Op::NewAccount, TClerkRight::CreateAccount, "clerk", "clerk", {1, 0, 1, 1}},
    {"DeleteAccount", Op::DeleteAccount, TClerkRight::CreateAccount, "clerk", "clerk", {1, 0, 1, 1}},
    {"AccountPage", Op::AccountPage, TClerkRight::CreateAccount, "clerk", "clerk", {1, 1, 1, 1}},
    {"ChargeAccount", Op::ChargeAccount, TClerkRight::DebtorSale, "keypad", "", {0, 0, 1, 1}},
    {"Override", Op::Override, TClerkRight::AccountOverride, "keypad", "", {0, 0, 1, 1}},
    {"RefundTotal", Op::RefundTotal, TClerkRight::RefundMode, "clerk", "clerk", {1, 0, 1, 1}},
    {"CancelRecent", Op::CancelRecent, TClerkRight::ItemDeleteBeforeSuspend, "clerk", "clerk", {1, 0, 1, 1}},
    {"CancelSale", Op::CancelSale, TClerkRight::CancelSale, "clerk", "clerk", {1, 0, 1, 1}},
};

inline constexpr Mode Modes[] = {Mode::Held, Mode::Confirmed, Mode::IdGiven, Mode::Refused};

// Every clerk holds Confirm: only their own ID can refuse it, no other's gives it.
inline constexpr bool Applies(const OpRow &Row, Mode M)
{
    return Row.right != TClerkRight::Confirm || M != Mode::IdGiven;
}

// Whether the clerk holds the row's right in the mode (every clerk holds Confirm).
inline constexpr bool IsHeld(const OpRow &Row, Mode M)
{
    return M == Mode::Held || M == Mode::Confirmed || Row.right == TClerkRight::Confirm;
}

// The clerk's option rights: every one, or every one but Right when not Held (Confirm: all of them).
inline QString OptionsWithout(TClerkRight Right, bool Held)
{
    QString ticks(ClerkRights::OptionCount, u'1');
    if (!Held && Right != TClerkRight::Confirm)
        ticks[ClerkRights::Option(Right).Position - 1] = u'0';
    return ticks;
}

inline const char *ModeName(Mode M)
{
    static const char *const modes[] = {"Held", "Confirmed", "IdGiven", "Refused"};
    return modes[int(M)];
}

inline std::string CaseName(const OpRow &Row, Mode M)
{
    return std::string(Row.name) + "_" + ModeName(M);
}

// How many times an ID is asked for the row in the mode.
inline constexpr int ExpectedAsks(const OpRow &Row, Mode M)
{
    switch (M) {
    case Mode::Held:
        return Row.asks.held;
    case Mode::Confirmed:
        return Row.asks.confirmed;
    case Mode::IdGiven:
        return Row.asks.given;
    case Mode::Refused:
        return Row.asks.refused;
    }
    return -1;
}

} // namespace norvik::test::rights
