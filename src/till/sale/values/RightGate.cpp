#include "RightGate.h"

#include "KavClerk.h"
#include "till/foundation/base/TillLog.h"

#include <stdexcept>
#include <utility>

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
    return QStringLiteral("The clerk that is logged on does not have the right \"%1\": %2").arg(Right, Then);
}

QString ManagerOnlyText(const QString &What)
{
    return RightRefusalText(QStringLiteral("Manager"), QStringLiteral("%1 needs a manager's ID.").arg(What));
}

bool TRightGate::check(bool HasRight) const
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

bool TRightGate::Allow(const TPosClerk *Clerk, TClerkRight Right, TAsk How) const
{
    return ask(Right, HasClerkRight(Clerk, Right), How);
}

bool TRightGate::AllowBoth(const TPosClerk *Clerk, TClerkRight Also, TClerkRight Right, TAsk How) const
{
    const bool also = HasClerkRight(Clerk, Also);
    const bool held = also && HasClerkRight(Clerk, Right);
    return ask(also ? Right : Also, held, How);
}

bool TRightGate::ask(TClerkRight Right, bool HasRight, TAsk How) const
{
    const auto manager = [this] { return OnManagerPassword && OnManagerPassword(true); };
    // A manager's ID asked for its own sake: the refusal names no right.
    if (How == TAsk::Manager)
        return manager();
    const TAsk before = std::exchange(m_how, How);
    struct Restore {
        TAsk &how;
        TAsk value;
        ~Restore() { how = value; }
    } restore{m_how, before};
    return AskingFor(Right, [&] {
        switch (How) {
        case TAsk::Holder:
        case TAsk::HolderEachTime:
            return check(HasRight);
        case TAsk::HolderUnasked:
            return HasRight || manager();
        case TAsk::HolderElseManager:
            return HasRight ? check(true) : manager();
        case TAsk::Manager:
            break;
        }
        return false;
    });
}

bool TRightGate::AllowOther(const TPosClerk &Clerk, TClerkRight Right, bool HasRight,
                            const TClerkNumberAsk &Keypad) const
{
    if (HasRight)
        return true;
    const std::optional<TPosClerk> other = OtherClerk(Clerk, Right, Keypad);
    return other && other->Has(Right);
}

std::optional<TPosClerk> TRightGate::OtherClerk(const TPosClerk &Clerk, TClerkRight Right,
                                                const TClerkNumberAsk &Keypad) const
{
    QString code;
    AskingFor(Right, [&] {
        code = Keypad(QStringLiteral("Enter Clerk ID")).trimmed();
        return true;
    });
    if (code.isEmpty())
        return std::nullopt;
    TPosClerk other = Clerk;
    const QString logName = LogClerkName();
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
