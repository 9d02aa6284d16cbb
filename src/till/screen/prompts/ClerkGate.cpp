#include "ClerkGate.h"

#include "ClerkLogOn.h"
#include "core/base/Exceptions.h"
#include "KeyboardPrompter.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/ClerkRight.h"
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

TRightAnswer TClerkGate::CheckClerkRight(const TRightRequest &Request)
{
    const bool held = Request.Held;
    const ClerkRight::Answer answer =
        ClerkRight::Check(m_clerk, held, false,
                          // Without the right the rule asks for a manager's ID.
                          [held](const QString &Title, bool *Cancelled) {
                              return askId(Title, Cancelled, !held);
                          });
    if (answer == ClerkRight::Answer::Refused) {
        // Who was asked, never what was typed.
        TillLog(QStringLiteral("%1 refused an ID typed for clerk %2")
                    .arg(held ? QStringLiteral("Enter Clerk ID") : QStringLiteral("Enter Manager ID"),
                         m_clerk.Number.trimmed()));
        refuse();
    }
    // The drawer's refusals say why in their own words.
    const bool saysWhy = Request.Right == TClerkRight::OpenDrawer || Request.Right == TClerkRight::CashPaidOut;
    if (!held && !ClerkRight::Allowed(answer) && !saysWhy)
        m_ui.MessageOk(RightMissing(Request.Caption()), QStringLiteral("Contact Store Manager"));
    if (answer == ClerkRight::Answer::Granted)
        return TRightAnswer::ByOther();
    return ClerkRight::Allowed(answer);
}

TRightAnswer TClerkGate::AskManagerID(const TRightRequest &Request)
{
    const QString entry = askId(QStringLiteral("Enter Manager ID"), nullptr, true);
    if (entry.isEmpty())
        return false;
    if (m_clerk.IsManagerCode(entry))
        return TRightAnswer::ByOther();
    m_ui.MessageOk(RightMissing(Request.Caption()), QStringLiteral("Contact Store Manager"));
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
        return true;
    }
}

} // namespace norvik
