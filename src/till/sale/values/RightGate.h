#pragma once

#include "core/base/ClerkRights.h"
#include "KavClerk.h"

#include <QString>
#include <QStringList>

#include <cstdint>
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
    Holder,            // held: the clerk's own ID (OnClerkPassword), once per clerk; not held:
                       // OnClerkPassword for a manager's ID
    HolderUnasked,     // held: go on without asking; not held: OnManagerPassword
    HolderElseManager, // held: as Holder; not held: OnManagerPassword
    Manager,           // OnManagerPassword, held or not (the refusal names no right)
    HolderEachTime,    // as Holder, but the clerk's own ID is asked even after the clerk confirmed it,
                       // and this answer confirms nothing later (the back office's pages)
};

// The question the gate puts to a seam: the right the operation needs, how it asks, and whether
// the current clerk holds what it needs. OnClerkPassword with Held asks the clerk's own ID, without
// it a manager's ID; OnManagerPassword always asks a manager's ID.
struct TRightRequest {
    TClerkRight Right = TClerkRight::Confirm;
    TAsk How = TAsk::Holder;
    bool Held = false;
    // The right's caption for a refusal; empty for Confirm and for a manager's ID asked for its own
    // sake (TAsk::Manager).
    QString Caption() const;
};

// A seam's answer: whether the operation may go on, and whether it was the current clerk's own ID
// (only that confirms the clerk for later questions; a manager's ID typed instead allows once). A
// bare bool answers "own ID" when true.
struct TRightAnswer {
    TRightAnswer(bool Allow) : Allowed(Allow), OwnId(Allow) {}
    // Allowed by another clerk's (a manager's) ID.
    static TRightAnswer ByOther()
    {
        TRightAnswer a(true);
        a.OwnId = false;
        return a;
    }
    bool Allowed;
    bool OwnId;
};

using TRightSeam = std::function<TRightAnswer(const TRightRequest &Request)>;

// The one permission gate of the sale engine: every protected operation asks it once with the right
// it needs and how to ask (Allow). The gate decides what is asked: a clerk holding the right confirms
// with their own ID once per log-on (Options:SimpleClerk: never; TAsk::HolderEachTime: every time,
// confirming nothing), a clerk without it needs a manager's ID. The seams only answer the request put
// to them: the sales screen with the log-on keypad, saledrv with its scripted answers, so both ask
// equally often. Unset OnClerkPassword: the clerk's own right decides; unset OnManagerPassword:
// refused. Another clerk's right (AllowOther) is typed on the asking form's own keypad. Main thread.
class TRightGate {
public:
    TRightSeam OnClerkPassword;
    TRightSeam OnManagerPassword;
    // Whether the current clerk's own ID was confirmed in this log-on (a later SetClerk forgets it).
    bool Confirmed(const TPosClerk *Clerk) const;

    // Whether an operation needing Right may go on, asked How, with whether Clerk holds Right.
    bool Allow(const TPosClerk *Clerk, TClerkRight Right, TAsk How = TAsk::Holder) const;
    // As Allow for a report right (the electronic journal needs "Print Journal"): the request names
    // no option right (Confirm).
    bool Allow(const TPosClerk *Clerk, TReportRight Right, TAsk How = TAsk::Holder) const;
    // As Allow for an operation that needs Also besides Right (a line's discount needs "Allow Modify
    // Sale" too): held when Clerk holds both; the question names the first of Also and Right that
    // Clerk lacks, Right when it holds both.
    bool AllowBoth(const TPosClerk *Clerk, TClerkRight Also, TClerkRight Right,
                   TAsk How = TAsk::Holder) const;
    // The typed clerk ID of a form's keypad, titled Title.
    using TClerkNumberAsk = std::function<QString(const QString &Title)>;
    // Another clerk's right: held (HasRight), go on without asking; else "Enter Clerk ID" on Keypad
    // names a clerk who must hold Right. Blank: refused. An unknown clerk throws EClerk.
    bool AllowOther(const TPosClerk &Clerk, TClerkRight Right, bool HasRight,
                    const TClerkNumberAsk &Keypad) const;
    // The clerk named at "Enter Clerk ID" on Keypad, loaded into a copy of Clerk: the current clerk
    // and the log's clerk name stay. None for a blank entry. An unknown clerk throws EClerk.
    std::optional<TPosClerk> OtherClerk(const TPosClerk &Clerk, const TClerkNumberAsk &Keypad) const;
    // Allow, kept as a grant for the operation's second step; none when refused.
    std::optional<TRightGrant> Grant(const TPosClerk *Clerk, TClerkRight Right) const;
    // An operation needing Right goes on: with a grant (which must be for Right, else
    // std::logic_error and nothing is asked) without asking again, else asked as Allow.
    bool Admit(const TPosClerk *Clerk, TClerkRight Right, const TRightGrant *Grant) const;

private:
    // The request for Right asked How, Held telling whether Clerk holds what it needs.
    bool ask(const TPosClerk *Clerk, TClerkRight Right, bool Held, TAsk How) const;
    // The clerk's own ID (held) or a manager's ID (not held) through OnClerkPassword; unset: Held.
    bool askClerk(const TPosClerk *Clerk, const TRightRequest &Request) const;

    // The log-on whose clerk typed their own ID: the clerk object (compared, never followed), its
    // turn and number; none while clerk is null.
    struct Confirmation {
        const TPosClerk *clerk = nullptr;
        std::uint64_t turn = 0;
        QString number;
    };
    mutable Confirmation m_confirmed;
};

} // namespace norvik
