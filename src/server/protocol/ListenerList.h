#pragma once

#include "server/protocol/DataType.h"

#include <QByteArray>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace norvik {

// The table of connections: 200 slots shared by both ports. A slot's thread, once made, stays in
// its slot and serves later connections too. Push connections (which stay open, silent, all day)
// hold at most PushSlotCount slots, so that the rest always serve requests; when they hold that
// many, a new push connection takes the place of one from the address that holds the most of them,
// as long as that address holds at least two more than the newcomer's. So a terminal's one push
// connection gets in whatever a few addresses hold. The last ReserveSlots free slots go only to known
// addresses (this machine's 127.0.0.1, and addresses whose requests were answered), each holding fewer
// than ReserveShare connections: half-finished requests from any group of other addresses never take
// them, and a connection whose request does not arrive whole in time is closed.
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

    TListenerList(TSvrRxTx::DisconnectHandler onDisconnect, TSvrRxTx::RequestHandler onRequest,
                  TConnectionLimits limits = {});
    ~TListenerList();
    TListenerList(const TListenerList &) = delete;
    TListenerList &operator=(const TListenerList &) = delete;

    void SetMaxPerPeer(int count);
    // The request time-out of the connections served from now on (slots made later).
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
    TSvrRxTx *Seat(int socket, const sockaddr_in &address, bool broadcast);
    // A connection the slot accepted itself: served there, else where Accept would seat it.
    bool Adopt(TSvrRxTx &slot, int socket, const sockaddr_in &address);
    // Under the lock: true (and logged) when the address already holds its share of the slots.
    bool RefusedLocked(const sockaddr_in &address);
    // Under the lock: true when a push connection from the address may be seated, after evicting
    // another address's push connection if the push slots are all held.
    bool PushRoomLocked(const sockaddr_in &address);
    TSvrRxTx *SeatLocked(int socket, const sockaddr_in &address, bool broadcast);
    // Under the lock: true (and logged) when only the reserve is free and the address may not use it.
    bool ReserveRefusedLocked(const sockaddr_in &address);
    // A request of the address was answered: it counts as known.
    void Served(in_addr_t address);

    TSvrRxTx::DisconnectHandler m_onDisconnect;
    TSvrRxTx::RequestHandler m_onRequest;
    TConnectionLimits m_limits;
    std::function<void()> m_onChange;
    mutable std::mutex m_lock;
    int m_maxPerPeer = DefaultMaxPerPeer;
    std::chrono::steady_clock::time_point m_lastRefusalLog{};
    bool m_refusalLogged = false;
    std::chrono::steady_clock::time_point m_lastPushLog{};
    bool m_pushLogged = false;
    std::chrono::steady_clock::time_point m_lastReserveLog{};
    bool m_reserveLogged = false;
    // Known addresses and when each was last answered; the oldest goes beyond MaxKnown.
    static constexpr size_t MaxKnown = 1024;
    std::map<in_addr_t, std::chrono::steady_clock::time_point> m_known;
    TXRListening m_share;
    std::array<std::unique_ptr<TSvrRxTx>, SlotCount> m_slots;
};

} // namespace norvik
