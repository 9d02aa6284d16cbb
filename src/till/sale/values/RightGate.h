#pragma once

#include "core/base/ClerkRights.h"
#include "till/foundation/base/KavTypes.h"
#include "KavClerk.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace norvik {


// Whether Clerk holds Right (its own rights: none before a clerk was set); null: none. Confirm is
// always held.
bool HasClerkRight(const TPosClerk *Clerk, TClerkRight Right);
// The captions of the clerk's option rights as the clerk editor lists them (ClerkRights::Options):
// entry n - 1 is option n ("Allow Open Drawer" is option 16).
const QStringList &ClerkOptionCaptions();
// The right's caption from that list; empty for Confirm.
QString ClerkRightCaption(TClerkRight Right);
// A refusal's text: the clerk logged on lacks the right captioned Right; Then says what follows
// (who may do it instead, or what cannot be done).
QString RightRefusalText(const QString &Right, const QString &Then);
// What a part of the till only a manager may use («Contact Store Manager») says to another clerk:
// What names the part ("Setup / Options").
QString ManagerOnlyText(const QString &What);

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

// How a protected operation asks for a right.
enum class TAsk {
    Holder,            // OnClerkPassword(held): held, the clerk's own ID; not held, a manager's ID
    HolderUnasked,     // held: go on without asking; not held: OnManagerPassword
    HolderElseManager, // held: OnClerkPassword(true); not held: OnManagerPassword
    Manager,           // OnManagerPassword, held or not (the refusal names no right)
    HolderEachTime,    // as Holder, but the clerk's own ID is asked even after the clerk confirmed it,
                       // and this answer confirms nothing later (the back office's pages)
};

// The one permission gate of the sale engine: every protected operation asks it once with the right
// it needs and how to ask (Allow). The answers come from the seams: the sales screen answers with the
// log-on prompts (OnClerkPassword: the clerk's own ID, or a manager's ID without the right;
// OnManagerPassword: a manager's ID), saledrv with its scripted answers. Unset OnClerkPassword: the
// clerk's own right decides; unset OnManagerPassword: refused. Another clerk's right (AllowOther) is
// typed on the asking form's own keypad. Main thread.
class TRightGate {
public:
    TPassWordEvent OnClerkPassword;
    TPassWordEvent OnManagerPassword;
    // While a seam answers a check that knows its right (Allow, Grant, Admit): that right, so that a
    // refusal can name it; otherwise none.
    std::optional<TClerkRight> Asking() const { return m_asking; }
    // While a seam answers Allow or AllowBoth: how it is asked; otherwise Holder.
    TAsk AskingHow() const { return m_how; }

    // Whether an operation needing Right may go on, asked How, with whether Clerk holds Right.
    bool Allow(const TPosClerk *Clerk, TClerkRight Right, TAsk How = TAsk::Holder) const;
    // As Allow for an operation that needs Also besides Right (a line's discount needs "Allow Modify
    // Sale" too): held when Clerk holds both; the question names the first of Also and Right that
    // Clerk lacks, Right when it holds both.
    bool AllowBoth(const TPosClerk *Clerk, TClerkRight Also, TClerkRight Right,
                   TAsk How = TAsk::Holder) const;
    // The typed clerk ID of a form's keypad, titled Title.
    using TClerkNumberAsk = std::function<QString(const QString &Title)>;
    // Another clerk's right: held (HasRight), go on without asking; else "Enter Clerk ID" on Keypad
    // names a clerk who must hold Right. Blank: refused. An unknown clerk throws EClerk. Asking()
    // tells Right while the keypad asks.
    bool AllowOther(const TPosClerk &Clerk, TClerkRight Right, bool HasRight,
                    const TClerkNumberAsk &Keypad) const;
    // The clerk named at "Enter Clerk ID" on Keypad for an operation needing Right, loaded into a
    // copy of Clerk: the current clerk and the log's clerk name stay. None for a blank entry. An
    // unknown clerk throws EClerk. Asking() tells Right while the keypad asks.
    std::optional<TPosClerk> OtherClerk(const TPosClerk &Clerk, TClerkRight Right,
                                        const TClerkNumberAsk &Keypad) const;
    // Allow, kept as a grant for the operation's second step; none when refused.
    std::optional<TRightGrant> Grant(const TPosClerk *Clerk, TClerkRight Right) const;
    // An operation needing Right goes on: with a grant (which must be for Right, else
    // std::logic_error and nothing is asked) without asking again, else asked as Allow.
    bool Admit(const TPosClerk *Clerk, TClerkRight Right, const TRightGrant *Grant) const;

private:
    // Ask with Asking() telling Right meanwhile.
    bool AskingFor(TClerkRight Right, const std::function<bool()> &Ask) const;
    // OnClerkPassword(HasRight) once; unset: HasRight.
    bool check(bool HasRight) const;
    // The question for Right asked How, HasRight telling whether the clerk holds what it needs.
    bool ask(TClerkRight Right, bool HasRight, TAsk How) const;

    mutable std::optional<TClerkRight> m_asking;
    mutable TAsk m_how = TAsk::Holder;
};

} // namespace norvik
