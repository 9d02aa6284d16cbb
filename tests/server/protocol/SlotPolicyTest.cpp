// The slot policy driven with many made-up addresses: floods of links from unknown and known
// addresses, on either port, and what this machine and a signed-on till get meanwhile.
#include "server/protocol/SlotPolicy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

using namespace norvik;

namespace {

in_addr_t ip(const char *text)
{
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// 10.1.x.y for n = 0..65535.
in_addr_t peer(int n)
{
    return htonl((10u << 24) | (1u << 16) | quint32(n));
}

const in_addr_t Loopback = ip("127.0.0.1");
const in_addr_t Till = ip("192.168.1.50");
// A till the site's settings list.
const in_addr_t Listed = ip("192.168.1.60");

// The slots as the listener list holds them, applying each decision.
struct Slots {
    SlotLimits limits;
    std::vector<SlotLink> links;
    std::uint64_t seq = 0;
    std::vector<QByteArray> reasons;

    SlotDecision::Kind arrive(in_addr_t address, bool push, bool known)
    {
        const SlotDecision d = DecideSlot(links, address, push, known, limits);
        if (d.kind != SlotDecision::Kind::Seat)
            reasons.push_back(d.reason);
        if (d.kind == SlotDecision::Kind::Refuse)
            return d.kind;
        if (d.kind == SlotDecision::Kind::SeatAfterEviction)
            links.erase(links.begin() + std::ptrdiff_t(d.victim));
        EXPECT_LT(int(links.size()), limits.total);
        links.push_back({address, push, ++seq, known, address == Loopback || address == Listed});
        return d.kind;
    }
    int held(in_addr_t address) const
    {
        return int(std::count_if(links.begin(), links.end(), [&](const SlotLink &l) { return l.address == address; }));
    }
    int pushHeld() const
    {
        return int(std::count_if(links.begin(), links.end(), [](const SlotLink &l) { return l.push; }));
    }
};

struct Flood {
    const char *name;
    int addresses;
    int linksEach;
    bool push;
    // The flooding addresses signed on (known) too.
    bool known;
};

class SlotFloods : public testing::TestWithParam<Flood> {};

// During each flood this machine and a signed-on till get a request slot and a push slot at every
// probe, and no flooding address holds more than its share.
TEST_P(SlotFloods, LoopbackAndASignedOnTillAreSeated)
{
    const Flood f = GetParam();
    Slots s;
    for (int round = 0; round < 3; ++round) {
        for (int a = 0; a < f.addresses; ++a)
            for (int l = 0; l < f.linksEach; ++l)
                s.arrive(peer(a), f.push, f.known);
        for (const in_addr_t prober : {Loopback, Till}) {
            for (const bool push : {false, true}) {
                EXPECT_NE(s.arrive(prober, push, true), SlotDecision::Kind::Refuse)
                    << f.name << " round " << round << (push ? " push" : " request");
                EXPECT_LE(int(s.links.size()), s.limits.total);
                EXPECT_LE(s.pushHeld(), s.limits.pushSlots);
                // The probe's link ends, as a till's request does; the flood's stay.
                std::erase_if(s.links, [&](const SlotLink &l) { return l.address == prober; });
            }
        }
        for (int a = 0; a < f.addresses; ++a)
            ASSERT_LE(s.held(peer(a)), s.limits.maxPerPeer) << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Policy, SlotFloods,
    testing::Values(Flood{"answered_13x30_request", 13, 30, false, false},
                    Flood{"answered_13x3_request", 13, 3, false, false},
                    Flood{"answered_200x1_request", 200, 1, false, false},
                    Flood{"answered_13x30_push", 13, 30, true, false},
                    Flood{"answered_160x1_push", 160, 1, true, false},
                    Flood{"answered_200x1_push", 200, 1, true, false},
                    Flood{"signed_on_50x30_request", 50, 30, false, true},
                    Flood{"signed_on_200x1_request", 200, 1, false, true},
                    Flood{"signed_on_200x1_push", 200, 1, true, true}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(SlotPolicy, UnknownAddressesLeaveTheReserveAndKnownOnesTakeAShareOfIt)
{
    Slots s;
    for (int a = 0; a < 200; ++a)
        s.arrive(peer(a), false, false);
    EXPECT_EQ(int(s.links.size()), s.limits.total - s.limits.reserveSlots);
    EXPECT_EQ(s.reasons.back(), "refused: the last 20 slots are kept for this machine and tills that signed a "
                                "clerk on or booked");
    // A known till holds fewer than its share of the reserve.
    for (int i = 0; i < 6; ++i)
        s.arrive(Till, false, true);
    EXPECT_EQ(s.held(Till), s.limits.reserveShare);
    EXPECT_EQ(s.reasons.back(), "refused: it holds 4 connections, its share while the slots run short");
}

TEST(SlotPolicy, WithNoSlotFreeTheNewestLinkOfTheBiggestHolderGivesWay)
{
    Slots s;
    // Six known addresses fill every slot; the fifth holds the most.
    for (int a = 0; a < 6; ++a)
        for (int l = 0; l < (a == 4 ? 32 : 30); ++l)
            s.arrive(peer(a), false, true);
    for (int a = 10; s.links.size() < size_t(s.limits.total); ++a)
        s.arrive(peer(a), false, true);
    ASSERT_EQ(int(s.links.size()), s.limits.total);
    const std::uint64_t newestOfBiggest = std::max_element(s.links.begin(), s.links.end(),
                                                           [](const SlotLink &x, const SlotLink &y) {
                                                               return (x.address == peer(4) ? x.seq : 0)
                                                                   < (y.address == peer(4) ? y.seq : 0);
                                                           })->seq;
    EXPECT_EQ(s.arrive(Loopback, false, true), SlotDecision::Kind::SeatAfterEviction);
    EXPECT_EQ(s.reasons.back(), "takes the place of the newest connection of 10.1.0.4, which holds 32 of the 200 "
                                "slots");
    EXPECT_EQ(s.held(peer(4)), 31);
    EXPECT_TRUE(std::none_of(s.links.begin(), s.links.end(),
                             [&](const SlotLink &l) { return l.seq == newestOfBiggest; }));
    // An unknown newcomer takes no one's place.
    EXPECT_EQ(s.arrive(peer(999), false, false), SlotDecision::Kind::Refuse);
}

TEST(SlotPolicy, PushSlotsGiveWayToKnownNewcomersFirst)
{
    Slots s;
    for (int a = 0; a < 160; ++a)
        s.arrive(peer(a), true, false);
    ASSERT_EQ(s.pushHeld(), 160);
    // One push link each: another unknown address is refused, loopback and a known till are not.
    EXPECT_EQ(s.arrive(peer(500), true, false), SlotDecision::Kind::Refuse);
    EXPECT_EQ(s.reasons.back(), "refused: push connections hold all 160 push slots and no address holds 2 of them");
    EXPECT_EQ(s.arrive(Loopback, true, true), SlotDecision::Kind::SeatAfterEviction);
    EXPECT_EQ(s.reasons.back(), "takes the place of the newest push connection of 10.1.0.159, which holds 1 of "
                                "the 160 push slots");
    // The till takes an unknown address's place, not loopback's.
    EXPECT_EQ(s.arrive(Till, true, true), SlotDecision::Kind::SeatAfterEviction);
    EXPECT_EQ(s.held(Loopback), 1);
    // A known address holding as many as the biggest takes no one's place.
    EXPECT_EQ(s.arrive(Till, true, true), SlotDecision::Kind::Refuse);
    EXPECT_EQ(s.pushHeld(), 160);
}

// Signed-on addresses fill the push slots one link each and come back at once whenever one of their
// links is closed: the push links of this machine and of a listed till are never the ones that give
// way, however new they are.
TEST(SlotPolicy, LoopbackAndAListedTillKeepTheirPushLinksInATie)
{
    Slots s;
    for (int a = 0; a < 160; ++a)
        s.arrive(peer(a), true, true);
    ASSERT_EQ(s.arrive(Loopback, true, true), SlotDecision::Kind::SeatAfterEviction);
    ASSERT_EQ(s.arrive(Listed, true, true), SlotDecision::Kind::SeatAfterEviction);
    for (int round = 0; round < 3; ++round)
        for (int a = 0; a < 200; ++a)
            if (s.held(peer(a)) == 0) {
                EXPECT_EQ(s.arrive(peer(a), true, true), SlotDecision::Kind::SeatAfterEviction) << a;
            }
    EXPECT_EQ(s.held(Loopback), 1);
    EXPECT_EQ(s.held(Listed), 1);
    EXPECT_EQ(s.pushHeld(), 160);
}

// A mark is taken at most once a minute for an address; loopback and the listed tills are known
// without one; the address marked longest ago goes first when too many are marked.
TEST(KnownTills, MarksOnceAMinuteAndKeepsTheNewest)
{
    using Clock = KnownTills::Clock;
    KnownTills known;
    known.SetListed({Listed});
    const Clock::time_point t0{};
    EXPECT_TRUE(known.Known(Loopback));
    EXPECT_TRUE(known.Kept(Listed));
    EXPECT_FALSE(known.Known(Till));
    EXPECT_TRUE(known.Mark(Till, t0));
    EXPECT_TRUE(known.Known(Till));
    EXPECT_FALSE(known.Kept(Till));
    EXPECT_FALSE(known.Mark(Till, t0 + std::chrono::seconds(59)));
    EXPECT_TRUE(known.Mark(Till, t0 + std::chrono::seconds(60)));
    // Marked at 60 s, Till outlives addresses marked before it and goes before those marked after.
    for (int n = 0; n < int(KnownTills::MaxMarked) - 1; ++n)
        ASSERT_TRUE(known.Mark(peer(n), n < 10 ? t0 + std::chrono::seconds(1) + std::chrono::milliseconds(n)
                                               : t0 + std::chrono::seconds(61)));
    EXPECT_TRUE(known.Known(peer(0)));
    ASSERT_TRUE(known.Mark(peer(5000), t0 + std::chrono::seconds(62)));
    EXPECT_FALSE(known.Known(peer(0)));
    EXPECT_TRUE(known.Known(Till));
    for (int n = 5001; n <= 5010; ++n)
        ASSERT_TRUE(known.Mark(peer(n), t0 + std::chrono::seconds(62)));
    EXPECT_FALSE(known.Known(Till));
    EXPECT_TRUE(known.Known(peer(10)));
}

TEST(SlotPolicy, OneAddressHoldsAtMostMaxPerPeer)
{
    Slots s;
    s.limits.maxPerPeer = 3;
    for (int i = 0; i < 5; ++i)
        s.arrive(Loopback, i % 2 == 0, true);
    EXPECT_EQ(s.held(Loopback), 3);
    EXPECT_EQ(s.reasons.back(), "refused: it holds 3 connections, the most one address may hold");
}

} // namespace
