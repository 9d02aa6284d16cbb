#include "ClerkGate.h"

#include "ClerkLogOn.h"
#include "core/base/Exceptions.h"
#include "KeyboardPrompter.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/ClerkRight.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/values/KavClerk.h"

namespace norvik {

namespace {
// A masked keypad entry, trimmed; empty when Escape or Cancel gave it up (cancelled set). A
// manager's ID (manager) may be given up with a tap on its Cancel key.
QString askId(const QString &title, bool *cancelled, bool manager)
{
    bool gaveUp = false;
    const QString entry = keyboardPrompter().clerkNumber(QString(), true, title, &gaveUp, manager).trimmed();
    if (cancelled)
        *cancelled = gaveUp;
    return gaveUp ? QString() : entry;
}
} // namespace

TClerkGate::TClerkGate(TPosClerk &Clerk, TIni &Ini, TStore &Store, TillServer &Server, TillUi &Ui, TDM *Dm)
    : m_clerk(Clerk), m_ini(Ini), m_store(Store), m_server(Server), m_ui(Ui), m_dm(Dm)
{
}

TClerkGate::~TClerkGate() = default;

bool TClerkGate::simpleClerk() const
{
    return m_ini.SimpleClerk.GetValue();
}

void TClerkGate::refuse()
{
    if (ShowStatus)
        ShowStatus(TStatMsg::msPassword);
}

QString TClerkGate::RightMissing(const QString &Right)
{
    if (Right.isEmpty())
        return QString::fromLatin1(RightMissingText);
    return RightRefusalText(Right, QStringLiteral("a manager's ID is needed."));
}

bool TClerkGate::CheckClerkRight(bool HasRight, const QString &Right, bool Quiet, bool OwnIdAgain)
{
    const ClerkRight::Answer answer =
        ClerkRight::Check(m_clerk, HasRight, simpleClerk() || (Confirmed() && !OwnIdAgain),
                          // Without the right the rule asks for a manager's ID.
                          [HasRight](const QString &Title, bool *Cancelled) {
                              return askId(Title, Cancelled, !HasRight);
                          });
    if (answer == ClerkRight::Answer::Confirmed && !OwnIdAgain)
        m_confirmed = m_clerk.Number;
    else if (answer == ClerkRight::Answer::Refused) {
        // Who was asked, never what was typed.
        TillLog(QStringLiteral("%1 refused an ID typed for clerk %2")
                    .arg(HasRight ? QStringLiteral("Enter Clerk ID") : QStringLiteral("Enter Manager ID"),
                         m_clerk.Number.trimmed()));
        refuse();
    }
    if (!HasRight && !ClerkRight::Allowed(answer) && !Quiet)
        m_ui.MessageOk(RightMissing(Right), QStringLiteral("Contact Store Manager"));
    return ClerkRight::Allowed(answer);
}

bool TClerkGate::AskManagerID(const QString &Right)
{
    const QString entry = askId(QStringLiteral("Enter Manager ID"), nullptr, true);
    if (entry.isEmpty())
        return false;
    if (m_clerk.IsManagerCode(entry))
        return true;
    m_ui.MessageOk(RightMissing(Right), QStringLiteral("Contact Store Manager"));
    return false;
}

QString TClerkGate::selectClerk()
{
    if (SelectClerk)
        return SelectClerk();
    if (!m_logOn)
        m_logOn = std::make_unique<TfClerkLogOn>(m_ini, m_store, m_clerk, m_server, m_ui, m_dm);
    return m_logOn->SelectClerk();
}

bool TClerkGate::AskClerk()
{
    for (;;) {
        if (ApplicationTerminating())
            return false;
        QString code;
        if (simpleClerk()) {
            bool cancelled = false;
            code = askId(QStringLiteral("Enter Clerk ID"), &cancelled, false);
            // Escape keeps the clerk who is current, when there is one.
            if (cancelled && !m_clerk.Number.trimmed().isEmpty())
                return false;
        } else {
            code = selectClerk().trimmed();
            if (code.isEmpty())
                return false;
        }
        // An unknown code is asked again.
        if (code.isEmpty() || !m_clerk.FindClerk(code))
            continue;
        try {
            m_clerk.SetClerk(code);
        } catch (const EClerk &) {
            continue;
        }
        ClearConfirmed();
        return true;
    }
}

bool TClerkGate::Confirmed() const
{
    return !m_confirmed.isEmpty() && m_confirmed == m_clerk.Number;
}

void TClerkGate::ClearConfirmed()
{
    m_confirmed.clear();
}

} // namespace norvik
