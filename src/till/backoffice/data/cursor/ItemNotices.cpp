/*
 * Sends item-change notices to the server and holds the numbers that could not be delivered until
 * a later send succeeds. Send flushes that backlog before its own notice, so numbers that failed
 * earlier reach the server first; when the flush or the notice fails, the new number joins the
 * backlog. Attach points the data module's callback at Send through a captured this, which is why
 * the destructor detaches.
 */
#include "ItemNotices.h"

#include "core/base/Cp1252.h"
#include "core/base/RxTx.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"

namespace norvik {

namespace {
constexpr int NoticeTimeOut = 3;
}

ItemNotices::ItemNotices(TDM &DM, TStore &Store, TillServer &Server) : m_dm(DM), m_store(Store), m_server(Server) {}

ItemNotices::~ItemNotices()
{
    Detach();
}

void ItemNotices::Detach()
{
    // Only a callback this object installed is cleared, so the end of an object that was not
    // attached leaves the data module's handler alone.
    if (m_attached)
        m_dm.OnItemNotice = nullptr;
    m_attached = false;
}

void ItemNotices::Attach()
{
    m_dm.OnItemNotice = [this](const QString &Number, const QString &Caller) { Send(Number, Caller); };
    m_attached = true;
}

void ItemNotices::keep(const QString &Number)
{
    // A number is held once: an item changed three times while the server is away costs one line
    // in the block.
    if (!m_pending.contains(Number))
        m_pending << Number;
}

void ItemNotices::Keep(const QStringList &Numbers)
{
    for (const QString &n : Numbers)
        if (!n.trimmed().isEmpty())
            keep(n.trimmed());
}

bool ItemNotices::Flush()
{
    if (m_pending.isEmpty())
        return true;
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("STORE"), m_store.GetStoreNumber(), QStringLiteral("PLU"),
                             QStringLiteral("MANY")}));
    rx.AddLine("DATA");
    for (const QString &n : m_pending)
        rx.AddLine(Cp1252::fromUnicode(n));
    rx.AddLine("\xA6" "DATA");
    // The list is cleared only after the query succeeded, so a failed block goes out whole again
    // next time.
    if (!m_server.SendQuery(rx, NoticeTimeOut)) {
        m_dm.Log(QStringLiteral("ItemNotices.Flush - %1 item notices still not sent: %2")
                     .arg(m_pending.size())
                     .arg(QString::fromLatin1(rx.GetStat())));
        return false;
    }
    m_pending.clear();
    return true;
}

bool ItemNotices::Send(const QString &Number, const QString &Caller)
{
    const QString number = Number.trimmed();
    const QString line = commandLine(
        {QStringLiteral("STORE"), m_store.GetStoreNumber(), QStringLiteral("PLU"), QStringLiteral("ONE"), number});
    // A refused number is logged but not kept, so it does not enter the pending block.
    if (line == QLatin1String(RefusedCommand)) {
        m_dm.Log(Caller + QStringLiteral(" - item notice not sent, the item number holds a broken bar, CR or LF: ") +
                 QuotedForLog(number));
        return false;
    }
    if (!Flush()) {
        keep(number);
        return false;
    }
    if (m_server.Tx(line, NoticeTimeOut, false))
        return true;
    m_dm.Log(Caller + QStringLiteral(" - item notice not sent, kept for the next one: ") + QuotedForLog(number));
    keep(number);
    return false;
}

} // namespace norvik
