#pragma once

// Who gets one of the server's connection slots when they run short. Pure: it sees the links held
// (address, port kind, order of arrival) and a newcomer, and says seat, refuse (with the reason) or
// seat once a named link has given way. The listener list applies it under its lock.
//
// Known addresses are 127.0.0.1, the tills the site's settings list, and tills that signed a clerk of
// the store on or booked to one (KnownTills); an answered request alone makes no address known.
// - An address holds at most maxPerPeer links across both ports.
// - Push links hold at most pushSlots. When they hold that many, a newcomer's push link takes the
//   place of the newest push link of the address holding the most of them: for a known newcomer
//   when that address holds more push links than the newcomer, for another when it holds at least
//   two more; otherwise the newcomer is refused. Of addresses holding as many, an unknown one gives
//   way first, then a known one that is neither loopback nor listed, then the one with the newest
//   link: loopback and a listed till never give way to another address in a tie.
// - The last reserveSlots free slots go to known addresses alone, each holding fewer than
//   reserveShare links. With no slot free, a known newcomer takes the place of the newest link of
//   the address holding the most links, when that address holds more than the newcomer.

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <vector>

namespace norvik {

struct SlotLimits {
    int total = 200;
    int pushSlots = 160;
    int reserveSlots = 20;
    int reserveShare = 4;
    int maxPerPeer = 32;
};

// One link holding a slot. seq grows with each link seated: the highest is the newest.
struct SlotLink {
    in_addr_t address = 0;
    bool push = false;
    std::uint64_t seq = 0;
    // Its address is 127.0.0.1 or a till that signed on or booked.
    bool known = false;
    // Its address is 127.0.0.1 or a till the site's settings list: it never gives way in a tie.
    bool kept = false;
};

struct SlotDecision {
    enum class Kind { Seat, Refuse, SeatAfterEviction };
    Kind kind = Kind::Seat;
    // SeatAfterEviction: the index in links of the link that gives way.
    std::size_t victim = 0;
    // Refuse and SeatAfterEviction: what the status log says, after "Connection from a.b.c.d ".
    QByteArray reason;
};

// The decision for a newcomer from address (network order) on the push port or the request port.
SlotDecision DecideSlot(const std::vector<SlotLink> &links, in_addr_t address, bool push, bool known,
                        const SlotLimits &limits);

// The addresses that count as known tills: 127.0.0.1, the single addresses the site's settings
// list, and addresses whose request signed on or booked a clerk of the store. A mark is taken at
// most once a minute for an address (the clock is the caller's); beyond MaxMarked addresses the one
// marked longest ago is dropped. Not locked: the owner's lock guards it.
class KnownTills {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaxMarked = 1024;

    void SetListed(std::vector<in_addr_t> listed) { m_listed = std::move(listed); }
    // True when the mark was taken; false when the address was marked less than a minute before.
    bool Mark(in_addr_t address, Clock::time_point now);
    // Loopback, listed or marked.
    bool Known(in_addr_t address) const;
    // Loopback or listed.
    bool Kept(in_addr_t address) const;

private:
    std::vector<in_addr_t> m_listed;
    std::map<in_addr_t, Clock::time_point> m_marked;
};

// "a.b.c.d" of an address in network order.
QByteArray AddressText(in_addr_t address);

} // namespace norvik
