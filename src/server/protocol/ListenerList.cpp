#include "server/protocol/ListenerList.h"

#include "server/protocol/StatusLog.h"

#include <arpa/inet.h>
#include <map>
#include <vector>

namespace norvik {

TListenerList::TListenerList(TSvrRxTx::DisconnectHandler onDisconnect, TSvrRxTx::RequestHandler onRequest,
                             TConnectionLimits limits)
    : m_onDisconnect(std::move(onDisconnect)), m_onRequest(std::move(onRequest)), m_limits(limits)
{
}

TListenerList::~TListenerList()
{
    for (auto &slot : m_slots)
        slot.reset();
}

void TListenerList::SetMaxPerPeer(int count)
{
    std::lock_guard lock(m_lock);
    m_maxPerPeer = count > 0 ? count : DefaultMaxPerPeer;
}

TSvrRxTx *TListenerList::Accept(int socket, const sockaddr_in &address, bool broadcast)
{
    TSvrRxTx *served = Seat(socket, address, broadcast);
    if (served && m_onChange)
        m_onChange();
    return served;
}

void TListenerList::SetRequestSeconds(int seconds)
{
    std::lock_guard lock(m_lock);
    m_limits.requestTimeoutMs = (seconds > 0 ? seconds : DefaultRequestSeconds) * 1000;
}

void TListenerList::Served(in_addr_t address)
{
    std::lock_guard lock(m_lock);
    m_known[address] = std::chrono::steady_clock::now();
    if (m_known.size() <= MaxKnown)
        return;
    auto oldest = m_known.begin();
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        if (it->second < oldest->second)
            oldest = it;
    m_known.erase(oldest);
}

bool TListenerList::ReserveRefusedLocked(const sockaddr_in &address)
{
    int connected = 0, held = 0;
    for (const auto &slot : m_slots) {
        if (slot && slot->Connected()) {
            ++connected;
            held += slot->PeerAddressValue() == address.sin_addr.s_addr;
        }
    }
    if (SlotCount - connected > ReserveSlots)
        return false;
    const bool known = address.sin_addr.s_addr == htonl(INADDR_LOOPBACK) || m_known.count(address.sin_addr.s_addr);
    if (known && held < ReserveShare)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!m_reserveLogged || now - m_lastReserveLog >= std::chrono::minutes(1)) {
        m_reserveLogged = true;
        m_lastReserveLog = now;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        StatusLog("Connection from " + QByteArray(text) + " refused: the last " + QByteArray::number(ReserveSlots)
                  + " slots are kept for known terminals");
    }
    return true;
}

TSvrRxTx *TListenerList::Seat(int socket, const sockaddr_in &address, bool broadcast)
{
    std::lock_guard lock(m_lock);
    if (RefusedLocked(address) || ReserveRefusedLocked(address) || (broadcast && !PushRoomLocked(address)))
        return nullptr;
    return SeatLocked(socket, address, broadcast);
}

bool TListenerList::PushRoomLocked(const sockaddr_in &address)
{
    std::map<in_addr_t, std::vector<TSvrRxTx *>> byPeer;
    int held = 0;
    for (const auto &slot : m_slots) {
        if (slot && slot->Connected() && slot->Broadcast() && !slot->Evicted()) {
            byPeer[slot->PeerAddressValue()].push_back(slot.get());
            ++held;
        }
    }
    if (held < PushSlotCount)
        return true;
    const size_t own = byPeer[address.sin_addr.s_addr].size();
    auto most = byPeer.begin();
    for (auto it = byPeer.begin(); it != byPeer.end(); ++it) {
        if (it->second.size() > most->second.size())
            most = it;
    }
    const bool evict = most->second.size() >= own + 2;
    const auto now = std::chrono::steady_clock::now();
    if (!m_pushLogged || now - m_lastPushLog >= std::chrono::minutes(1)) {
        m_pushLogged = true;
        m_lastPushLog = now;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        StatusLog("Push connections hold " + QByteArray::number(held) + " slots: " +
                  (evict ? QByteArray("one of the address holding the most gives way to ")
                         : QByteArray("refused ")) +
                  QByteArray(text));
    }
    if (!evict)
        return false;
    most->second.back()->Evict();
    return true;
}

bool TListenerList::Adopt(TSvrRxTx &slot, int socket, const sockaddr_in &address)
{
    TSvrRxTx *served = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (!RefusedLocked(address) && !ReserveRefusedLocked(address)) {
            // Attached by a listener between its wake-up and the accept: another slot takes it.
            served = slot.AttachConnection(socket, address) ? &slot : SeatLocked(socket, address, false);
        }
    }
    if (served && m_onChange)
        m_onChange();
    return served != nullptr;
}

void TListenerList::ShareListening(int listening)
{
    std::lock_guard lock(m_lock);
    m_share = listening >= 0 ? std::make_shared<const TXRSharedListening>(listening) : nullptr;
    for (auto &slot : m_slots) {
        if (slot)
            slot->ShareListening(m_share);
    }
}

bool TListenerList::RefusedLocked(const sockaddr_in &address)
{
    int held = 0;
    for (const auto &slot : m_slots)
        held += slot && slot->Connected() && slot->PeerAddressValue() == address.sin_addr.s_addr;
    if (held < m_maxPerPeer)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    const std::string peer(text);
    const auto now = std::chrono::steady_clock::now();
    if (!m_refusalLogged || now - m_lastRefusalLog >= std::chrono::minutes(1)) {
        m_refusalLogged = true;
        m_lastRefusalLog = now;
        StatusLog("Connection from " + QByteArray::fromStdString(peer) + " refused: it holds "
                  + QByteArray::number(held) + " connections, the most one address may hold");
    }
    return true;
}

TSvrRxTx *TListenerList::SeatLocked(int socket, const sockaddr_in &address, bool broadcast)
{
    for (int i = 0; i < SlotCount; ++i) {
        std::unique_ptr<TSvrRxTx> &slot = m_slots[size_t(i)];
        if (slot && slot->Connected())
            continue;
        if (!slot) {
            slot = std::make_unique<TSvrRxTx>("RxList.fieldbyname(" + std::to_string(i + 1) + ").asstring",
                                              m_onRequest, m_onDisconnect, m_limits);
            slot->SetOnEnded(m_onChange);
            slot->SetOnServed([this](in_addr_t peer) { Served(peer); });
            TSvrRxTx *self = slot.get();
            slot->SetOnAccepted([this, self](int client, const sockaddr_in &peer) {
                return Adopt(*self, client, peer);
            });
            slot->ShareListening(m_share);
            // Attached before it runs: a new thread never starts idle with a connection waiting for it.
            const bool attached = slot->AttachConnection(socket, address, broadcast);
            slot->Start();
            return attached ? slot.get() : nullptr;
        }
        return slot->AttachConnection(socket, address, broadcast) ? slot.get() : nullptr;
    }
    return nullptr;
}

int TListenerList::ActiveCount() const
{
    std::lock_guard lock(m_lock);
    int count = 0;
    for (const auto &slot : m_slots)
        count += slot && slot->Connected();
    return count;
}

QByteArray TListenerList::ConnectionsText() const
{
    std::lock_guard lock(m_lock);
    int connected = 0;
    int made = 0;
    for (const auto &slot : m_slots) {
        made += bool(slot);
        connected += slot && slot->Connected();
    }
    return QByteArray::number(connected) + " / " + QByteArray::number(made);
}

void TListenerList::BroadCast(QByteArrayView text)
{
    std::lock_guard lock(m_lock);
    for (const auto &slot : m_slots) {
        if (slot && slot->Broadcast() && slot->Connected() && slot->HasSocket())
            slot->QueuePush(text);
    }
}

TSvrRxTx *TListenerList::Slot(int number) const
{
    std::lock_guard lock(m_lock);
    if (number < 1 || number > SlotCount)
        return nullptr;
    return m_slots[size_t(number - 1)].get();
}

} // namespace norvik
