/*
 * Seats accepted connections in a fixed table of slots and keeps each address within its share.
 * Accept goes through Seat, and a slot that accepted a connection itself comes in through Adopt;
 * both ask DecideLocked first, which gathers the current links for DecideSlot and may evict one,
 * and then attach the socket, mostly through SeatLocked. m_lock guards the slots, the limits, the
 * known addresses and the seating order. The change hook runs outside that lock, because it may
 * call back into the list.
 */
#include "server/protocol/ListenerList.h"

#include "server/protocol/SlotPolicy.h"
#include "server/protocol/StatusLog.h"

#include <algorithm>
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
    // The slots go first, while the lock, the condition variable and the hook used by their
    // callbacks still exist. m_lock is not held, because the ended callback takes it.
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
    if (seconds > MaxRequestSeconds)
        StatusLog("Server.Ini [Network] RequestSeconds=" + QByteArray::number(seconds) + " is more than "
                  + QByteArray::number(MaxRequestSeconds) + "; using " + QByteArray::number(MaxRequestSeconds));
    // 20 gives 20000 ms, 0 or less gives the default 15000, and 5000 is cut to 3600000.
    m_limits.requestTimeoutMs = (seconds > 0 ? std::min(seconds, MaxRequestSeconds) : DefaultRequestSeconds) * 1000;
}

void TListenerList::SetListedTills(std::vector<in_addr_t> listed)
{
    std::lock_guard lock(m_lock);
    m_known.SetListed(std::move(listed));
}

void TListenerList::SignedOn(in_addr_t address)
{
    std::lock_guard lock(m_lock);
    m_known.Mark(address, std::chrono::steady_clock::now());
}

bool TListenerList::DecideLocked(const sockaddr_in &address, bool broadcast)
{
    std::vector<SlotLink> links;
    std::vector<TSvrRxTx *> holders;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const auto &slot = m_slots[i];
        // A link already told to go no longer counts towards the limits and cannot be picked as
        // victim twice.
        if (slot && slot->Connected() && !slot->Evicted()) {
            const in_addr_t held = slot->PeerAddressValue();
            links.push_back({held, slot->Broadcast(), m_seq[i], m_known.Known(held), m_known.Kept(held)});
            // Pushed in step with links, so d.victim, an index into links, finds its slot here.
            holders.push_back(slot.get());
        }
    }
    SlotLimits limits;
    limits.total = SlotCount;
    limits.pushSlots = PushSlotCount;
    limits.reserveSlots = ReserveSlots;
    limits.reserveShare = ReserveShare;
    limits.maxPerPeer = m_maxPerPeer;
    const in_addr_t peer = address.sin_addr.s_addr;
    const SlotDecision d = DecideSlot(links, peer, broadcast, m_known.Known(peer), limits);
    if (d.kind == SlotDecision::Kind::Seat)
        return true;
    // One line a minute for each kind of decision, naming the address and why.
    const bool evicts = d.kind == SlotDecision::Kind::SeatAfterEviction;
    auto &last = evicts ? m_lastEvictionLog : m_lastRefusalLog;
    const auto now = std::chrono::steady_clock::now();
    // A zero time point means nothing was logged yet. Refusals and evictions have separate clocks,
    // so one kind does not silence the other.
    if (last == std::chrono::steady_clock::time_point{} || now - last >= std::chrono::minutes(1)) {
        last = now;
        StatusLog("Connection from " + AddressText(peer) + (broadcast ? " (push port) " : " ") + d.reason);
    }
    if (!evicts)
        return false;
    // The evicted link can still be connected after this, so its slot may not be free when true is
    // returned.
    holders[d.victim]->Evict();
    return true;
}

TSvrRxTx *TListenerList::Seat(int socket, const sockaddr_in &address, bool broadcast)
{
    std::unique_lock lock(m_lock);
    if (!DecideLocked(address, broadcast))
        return nullptr;
    TSvrRxTx *served = SeatLocked(socket, address, broadcast);
    // Every slot held, one on its way out: the newcomer waits for it (its thread closes at once).
    auto leaving = [&] {
        for (const auto &slot : m_slots)
            if (slot && slot->Connected() && slot->Evicted())
                return true;
        return false;
    };
    // Waits at most about two seconds, 20 rounds of 100 ms. wait_for releases m_lock, so the
    // leaving slot can report its end; another newcomer may take the place meanwhile, hence the
    // new attempt each round.
    for (int round = 0; !served && leaving() && round < 20; ++round) {
        m_slotFreed.wait_for(lock, std::chrono::milliseconds(100));
        served = SeatLocked(socket, address, broadcast);
    }
    return served;
}

bool TListenerList::Adopt(TSvrRxTx &slot, int socket, const sockaddr_in &address)
{
    TSvrRxTx *served = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (DecideLocked(address, false)) {
            // Attached by a listener between its wake-up and the accept: another slot takes it.
            served = slot.AttachConnection(socket, address) ? &slot : SeatLocked(socket, address, false);
            // SeatLocked stamps the slots it fills; a slot that keeps its own connection must be
            // stamped here, or it would carry the age of its previous one.
            for (std::size_t i = 0; served == &slot && i < m_slots.size(); ++i)
                if (m_slots[i].get() == &slot)
                    m_seq[i] = ++m_nextSeq;
        }
    }
    if (served && m_onChange)
        m_onChange();
    return served != nullptr;
}

void TListenerList::ShareListening(int listening)
{
    std::lock_guard lock(m_lock);
    // Existing slots get the new value now, null included; slots made later receive it in
    // SeatLocked.
    m_share = listening >= 0 ? std::make_shared<const TXRSharedListening>(listening) : nullptr;
    for (auto &slot : m_slots) {
        if (slot)
            slot->ShareListening(m_share);
    }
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
            slot->SetOnEnded([this] {
                {
                    // The empty locked section closes a gap: without it the notify could fall
                    // between a waiter's look at the slots and its sleep, and be lost. The lock is
                    // released before notifying and before the hook runs.
                    std::lock_guard freed(m_lock);
                }
                m_slotFreed.notify_all();
                if (m_onChange)
                    m_onChange();
            });
            slot->SetOnSignedOn([this](in_addr_t peer) { SignedOn(peer); });
            TSvrRxTx *self = slot.get();
            slot->SetOnAccepted([this, self](int client, const sockaddr_in &peer) {
                return Adopt(*self, client, peer);
            });
            slot->ShareListening(m_share);
            // Attached before it runs: a new thread never starts idle with a connection waiting for it.
            const bool attached = slot->AttachConnection(socket, address, broadcast);
            // A rising number marks the order of seating; DecideLocked passes it on with each
            // link.
            m_seq[size_t(i)] = ++m_nextSeq;
            slot->Start();
            return attached ? slot.get() : nullptr;
        }
        m_seq[size_t(i)] = ++m_nextSeq;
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
    // Slots are not emptied before the destructor, so the pointer stays valid as long as the list,
    // though the connection behind it may change.
    return m_slots[size_t(number - 1)].get();
}

} // namespace norvik
