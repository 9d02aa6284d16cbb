/*
 * Decides whether a newcomer gets a connection slot, from nothing but the list of links and the
 * limits passed in. DecideSlot tests in a fixed order, and the first rule that applies settles it:
 * the cap per address, the push quota, free slots beyond the reserve, then the reserve's own
 * rules. Where a link must give way, biggest names the address that loses its newest one.
 * KnownTills keeps the addresses that count as known or kept.
 */
#include "server/protocol/SlotPolicy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <map>
#include <optional>

namespace norvik {

QByteArray AddressText(in_addr_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QByteArray(text);
}

bool KnownTills::Mark(in_addr_t address, Clock::time_point now)
{
    const auto found = m_marked.find(address);
    // A refused mark leaves the stored time alone, so an address calling all the time still gets a
    // mark through once a full minute has passed.
    if (found != m_marked.end() && now - found->second < std::chrono::minutes(1))
        return false;
    m_marked[address] = now;
    // A call adds at most one entry, so dropping one restores the bound.
    if (m_marked.size() > MaxMarked) {
        auto oldest = m_marked.begin();
        for (auto it = m_marked.begin(); it != m_marked.end(); ++it)
            if (it->second < oldest->second)
                oldest = it;
        m_marked.erase(oldest);
    }
    return true;
}

bool KnownTills::Kept(in_addr_t address) const
{
    return address == htonl(INADDR_LOOPBACK) || std::find(m_listed.begin(), m_listed.end(), address) != m_listed.end();
}

bool KnownTills::Known(in_addr_t address) const
{
    return Kept(address) || m_marked.count(address);
}

namespace {

struct Holder {
    in_addr_t address = 0;
    int count = 0;
    // 0 unknown, 1 known, 2 kept: of equal holders the lowest gives way first.
    int standing = 0;
    // An index into links, not a seq; DecideSlot hands it on as the victim.
    std::size_t newest = 0;
};

// The address holding the most links (push links alone when pushOnly), and its newest link; none
// when nobody holds one. Of equal holders an unknown one gives way first, then a known one that is
// not kept, then the one with the newest link.
std::optional<Holder> biggest(const std::vector<SlotLink> &links, bool pushOnly)
{
    std::map<in_addr_t, Holder> held;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (pushOnly && !links[i].push)
            continue;
        Holder &h = held[links[i].address];
        h.address = links[i].address;
        h.standing = links[i].kept ? 2 : links[i].known ? 1 : 0;
        // The first link of an address is taken unseen, because newest still holds 0 then and may
        // point at another address's link.
        if (h.count++ == 0 || links[i].seq > links[h.newest].seq)
            h.newest = i;
    }
    std::optional<Holder> most;
    for (const auto &[address, h] : held) {
        if (!most || h.count > most->count || (h.count == most->count && h.standing < most->standing)
            || (h.count == most->count && h.standing == most->standing
                && links[h.newest].seq > links[most->newest].seq))
            most = h;
    }
    return most;
}

SlotDecision refuse(QByteArray reason)
{
    return {SlotDecision::Kind::Refuse, 0, std::move(reason)};
}

} // namespace

SlotDecision DecideSlot(const std::vector<SlotLink> &links, in_addr_t address, bool push, bool known,
                        const SlotLimits &limits)
{
    int held = 0, pushHeld = 0, ownPush = 0;
    for (const SlotLink &l : links) {
        held += l.address == address;
        pushHeld += l.push;
        ownPush += l.push && l.address == address;
    }
    if (held >= limits.maxPerPeer)
        return refuse("refused: it holds " + QByteArray::number(held)
                      + " connections, the most one address may hold");
    if (push && pushHeld >= limits.pushSlots) {
        const std::optional<Holder> most = biggest(links, true);
        // With 3 push links of its own, a known newcomer needs a holder of 4 and an unknown one a
        // holder of 5. The unknown one thus ends level at most: 5 and 3 become 4 and 4.
        const int need = ownPush + (known ? 1 : 2);
        if (most && most->address != address && most->count >= need)
            return {SlotDecision::Kind::SeatAfterEviction, most->newest,
                    "takes the place of the newest push connection of " + AddressText(most->address)
                        + ", which holds " + QByteArray::number(most->count) + " of the "
                        + QByteArray::number(limits.pushSlots) + " push slots"};
        return refuse("refused: push connections hold all " + QByteArray::number(limits.pushSlots)
                      + " push slots and no address holds " + QByteArray::number(need) + " of them");
    }
    // With the default limits, 179 links leave 21 free and anyone below the cap is seated; at 180
    // links 20 are free and the reserve rules below begin.
    const int free = limits.total - int(links.size());
    if (free > limits.reserveSlots)
        return {};
    if (!known)
        return refuse("refused: the last " + QByteArray::number(limits.reserveSlots)
                      + " slots are kept for this machine and tills that signed a clerk on or booked");
    // Links taken before the shortage count too, on both ports: with a share of 4, an address
    // already holding 4 gets no fifth here.
    if (held >= limits.reserveShare)
        return refuse("refused: it holds " + QByteArray::number(held)
                      + " connections, its share while the slots run short");
    if (free > 0)
        return {};
    const std::optional<Holder> most = biggest(links, false);
    // Strictly more, so a newcomer holding 2 displaces a link of a holder of 3 but not of 2.
    // Standing only breaks ties, so a known holder can lose a link here as well.
    if (most && most->address != address && most->count > held)
        return {SlotDecision::Kind::SeatAfterEviction, most->newest,
                "takes the place of the newest connection of " + AddressText(most->address) + ", which holds "
                    + QByteArray::number(most->count) + " of the " + QByteArray::number(limits.total) + " slots"};
    return refuse("refused: every slot is held and no address holds more than it");
}

} // namespace norvik
