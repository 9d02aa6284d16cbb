/*
 * Decides whether a protected operation may go on, from the clerk's rights and the answers of two
 * callbacks. The Allow variants first work out whether the right is held, then ask picks the
 * callback by mode, and askClerk skips the question when the clerk is already confirmed. That
 * confirmation is the only state the gate changes, which is why it is mutable behind const
 * methods. Grant and Admit split one decision over two steps, so the second step does not ask
 * again.
 */
#include "RightGate.h"

#include "KavClerk.h"
#include "till/foundation/base/TillLog.h"

#include <stdexcept>

namespace norvik {

bool HasClerkRight(const TPosClerk *Clerk, TClerkRight Right)
{
    return Clerk ? Clerk->Has(Right) : Right == TClerkRight::Confirm;
}

const QStringList &ClerkOptionCaptions()
{
    static const QStringList names = [] {
        QStringList list;
        for (const ClerkRights::OptionRight &o : ClerkRights::Options)
            list << QString::fromLatin1(o.Caption);
        return list;
    }();
    return names;
}

QString ClerkRightCaption(TClerkRight Right)
{
    if (Right == TClerkRight::Confirm)
        return QString();
    return QString::fromLatin1(ClerkRights::Option(Right).Caption);
}

QString RightRefusalText(const QString &Right, const QString &Then)
{
    // Both texts go in with one arg call, so a "%1" or "%2" inside Right is not replaced in turn.
    return QStringLiteral("The clerk that is logged on does not have the right \"%1\": %2").arg(Right, Then);
}

QString ManagerOnlyText(const QString &What)
{
    return RightRefusalText(QStringLiteral("Manager"), QStringLiteral("%1 needs a manager's ID.").arg(What));
}

QString TRightRequest::Caption() const
{
    return How == TAsk::Manager ? QString() : ClerkRightCaption(Right);
}

bool TRightGate::Confirmed(const TPosClerk *Clerk) const
{
    // The address alone is not enough, since the same object can be loaded with another clerk;
    // turn and number must match too. Turn 0 never counts as confirmed.
    return Clerk && Clerk == m_confirmed.clerk && Clerk->Turn() != 0 && Clerk->Turn() == m_confirmed.turn &&
           Clerk->Number == m_confirmed.number;
}

bool TRightGate::Allow(const TPosClerk *Clerk, TClerkRight Right, TAsk How) const
{
    return ask(Clerk, Right, HasClerkRight(Clerk, Right), How);
}

bool TRightGate::Allow(const TPosClerk *Clerk, TReportRight Right, TAsk How) const
{
    // Held must come from the report right here: HasClerkRight answers true for Confirm even
    // without a clerk.
    return ask(Clerk, TClerkRight::Confirm, Clerk && Clerk->Has(Right), How);
}

bool TRightGate::AllowBoth(const TPosClerk *Clerk, TClerkRight Also, TClerkRight Right, TAsk How) const
{
    const bool also = HasClerkRight(Clerk, Also);
    const bool held = also && HasClerkRight(Clerk, Right);
    // A clerk who lacks both rights is asked about Also, as Right is not looked at until Also is
    // held.
    return ask(Clerk, also ? Right : Also, held, How);
}

bool TRightGate::askClerk(const TPosClerk *Clerk, const TRightRequest &Request) const
{
    // Simple clerk mode is tested first and so skips the question even for HolderEachTime.
    if (Request.Held) {
        // The clerk's own ID is known: simple clerk mode, or typed earlier in this log-on.
        if (Clerk && Clerk->SimpleClerk())
            return true;
        if (Request.How != TAsk::HolderEachTime && Confirmed(Clerk))
            return true;
    }
    if (!OnClerkPassword)
        return Request.Held;
    const TRightAnswer answer = OnClerkPassword(Request);
    // A manager's ID given for a clerk without the right is not remembered, so the next operation
    // asks again.
    if (answer.Allowed && answer.OwnId && Request.Held && Request.How != TAsk::HolderEachTime && Clerk)
        m_confirmed = {Clerk, Clerk->Turn(), Clerk->Number};
    return answer.Allowed;
}

bool TRightGate::ask(const TPosClerk *Clerk, TClerkRight Right, bool Held, TAsk How) const
{
    const TRightRequest request{Right, How, Held};
    const auto manager = [&] { return OnManagerPassword && OnManagerPassword(request).Allowed; };
    switch (How) {
    case TAsk::Manager:
        return manager();
    case TAsk::Holder:
    case TAsk::HolderEachTime:
        return askClerk(Clerk, request);
    case TAsk::HolderUnasked:
        return Held || manager();
    case TAsk::HolderElseManager:
        return Held ? askClerk(Clerk, request) : manager();
    }
    // A mode outside the enumerators is refused.
    return false;
}

bool TRightGate::AllowOther(const TPosClerk &Clerk, TClerkRight Right, bool HasRight,
                            const TClerkNumberAsk &Keypad) const
{
    if (HasRight)
        return true;
    const std::optional<TPosClerk> other = OtherClerk(Clerk, Keypad);
    // Nothing is written to m_confirmed on this path, so the typed clerk counts for this one
    // operation only.
    return other && other->Has(Right);
}

std::optional<TPosClerk> TRightGate::OtherClerk(const TPosClerk &Clerk, const TClerkNumberAsk &Keypad) const
{
    const QString code = Keypad(QStringLiteral("Enter Clerk ID")).trimmed();
    if (code.isEmpty())
        return std::nullopt;
    TPosClerk other = Clerk;
    const QString logName = LogClerkName();
    // A destructor puts the log's clerk name back even when SetClerk throws for an unknown clerk.
    struct Restore {
        QString name;
        ~Restore() { SetLogClerkName(name); }
    } restore{logName};
    other.SetClerk(code);
    return other;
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
