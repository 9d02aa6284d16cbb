#pragma once

#include "server/protocol/DataType.h"
#include "server/protocol/SlotPolicy.h"

#include <QByteArray>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace norvik {

// The table of connections: 200 slots shared by both ports. A slot's thread, once made, stays in
// its slot and serves later connections too. Who gets a slot is SlotPolicy's (DecideSlot): one
// address holds at most MaxPerPeer; push connections (which stay open, silent, all day) hold at most
// PushSlotCount, a newcomer's push connection taking the place of the newest one of the address that
// holds the most; the last ReserveSlots free slots go to known addresses alone (127.0.0.1, the tills
// the site lists, and tills that signed a clerk of the store on or booked to one), each holding fewer
// than ReserveShare; with none free,
// a known newcomer takes the place of the newest connection of the address that holds the most. A
// connection whose request does not arrive whole in time is closed.
class TListenerList {
public:
    static constexpr int SlotCount = 200;
    static constexpr int PushSlotCount = 160;
    static constexpr int ReserveSlots = 20;
    static constexpr int ReserveShare = 4;
    // Server.Ini [Network] MaxPerPeer: slots one address may hold across both ports.
    static constexpr int DefaultMaxPerPeer = 32;
    // Server.Ini [Network] RequestSeconds: the time a request has to arrive whole.
    static constexpr int DefaultRequestSeconds = 15;
    // More is taken as this (an hour), so that the time in milliseconds stays in range.
    static constexpr int MaxRequestSeconds = 3600;

    TListenerList(TSvrRxTx::DisconnectHandler onDisconnect, TSvrRxTx::RequestHandler onRequest,
                  TConnectionLimits limits = {});
    ~TListenerList();
    TListenerList(const TListenerList &) = delete;
    TListenerList &operator=(const TListenerList &) = delete;

    void SetMaxPerPeer(int count);
    // The tills the site's settings list (single addresses, network order): known and kept.
    void SetListedTills(std::vector<in_addr_t> listed);
    // The request time-out of the connections served from now on (slots made later); above
    // MaxRequestSeconds it is MaxRequestSeconds, with a status-log line.
    void SetRequestSeconds(int seconds);
    // The thread that now serves the socket (the lowest free slot), or none when all are busy or the
    // address already holds its share (logged at most once a minute).
    // broadcast marks a connection of the push port; a reused slot starts without the mark.
    TSvrRxTx *Accept(int socket, const sockaddr_in &address, bool broadcast = false);
    // Idle slots accept connections from this listening socket themselves (-1: no longer). A connection
    // a slot takes is kept as one of the non-push port, under the same limits as Accept.
    void ShareListening(int listening);
    // Called on a listener or connection thread each time a slot's connection began or ended (what
    // ActiveCount counts changed); set it before the listeners go active.
    void SetOnChange(std::function<void()> hook) { m_onChange = std::move(hook); }
    int ActiveCount() const;
    // Connected threads " / " threads made.
    QByteArray ConnectionsText() const;
    // Queues text (with its own line end) on every connected push connection.
    void BroadCast(QByteArrayView text);
    // Slot 1 to 200; none while the slot is empty.
    TSvrRxTx *Slot(int number) const;

private:
    // The newcomer may be seated (a link that gives way to it was told to go); else refused and
    // logged (one line a minute). Waits for a link told to go when no slot is free.
    TSvrRxTx *Seat(int socket, const sockaddr_in &address, bool broadcast);
    // A connection the slot accepted itself: served there, else where Accept would seat it.
    bool Adopt(TSvrRxTx &slot, int socket, const sockaddr_in &address);
    // Under the lock: the policy's decision for the newcomer; true when it may be seated (after
    // telling the link that gives way to go).
    bool DecideLocked(const sockaddr_in &address, bool broadcast);
    TSvrRxTx *SeatLocked(int socket, const sockaddr_in &address, bool broadcast);
    // A request of the address signed a clerk of the store on or booked to one: it counts as known.
    void SignedOn(in_addr_t address);

    TSvrRxTx::DisconnectHandler m_onDisconnect;
    TSvrRxTx::RequestHandler m_onRequest;
    TConnectionLimits m_limits;
    std::function<void()> m_onChange;
    mutable std::mutex m_lock;
    int m_maxPerPeer = DefaultMaxPerPeer;
    std::chrono::steady_clock::time_point m_lastRefusalLog{};
    std::chrono::steady_clock::time_point m_lastEvictionLog{};
    // A slot's connection ended.
    std::condition_variable m_slotFreed;
    // The order in which each slot's connection was seated.
    std::array<std::uint64_t, SlotCount> m_seq{};
    std::uint64_t m_nextSeq = 0;
    KnownTills m_known;
    TXRListening m_share;
    std::array<std::unique_ptr<TSvrRxTx>, SlotCount> m_slots;
};

} // namespace norvik
