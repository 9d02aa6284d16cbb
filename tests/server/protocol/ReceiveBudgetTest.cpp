// The receive budget: what one address and all of them may hold of requests not yet whole, and the
// bytes given back as requests are served or their connections end.
#include "server/protocol/ReceiveBudget.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

in_addr_t budgetPeer(int n)
{
    return htonl((10u << 24) | quint32(n));
}

TEST(ReceiveBudget, CapsPerAddressAndInAllAndGivesBack)
{
    constexpr std::int64_t Mega = 1024 * 1024;
    ReceiveBudget budget(64 * Mega, 20 * Mega);
    // Waves of links announcing 16 MB blocks: each address gets one block's worth, all of them 64 MB.
    for (int wave = 0; wave < 2; ++wave) {
        std::vector<std::pair<in_addr_t, std::int64_t>> held;
        for (int link = 0; link < 200; ++link) {
            std::int64_t mine = 0;
            for (int chunk = 0; chunk < 16; ++chunk) {
                if (!budget.Take(budgetPeer(link % 13), mine, Mega))
                    break; // the link is closed
                mine += Mega;
            }
            held.push_back({budgetPeer(link % 13), mine});
            ASSERT_LE(budget.Total(), 64 * Mega);
            ASSERT_LE(budget.Held(budgetPeer(link % 13)), 20 * Mega);
        }
        EXPECT_EQ(budget.Total(), 64 * Mega);
        // A till's ordinary request still gets in.
        QByteArray why;
        EXPECT_TRUE(budget.Take(budgetPeer(99), 0, 2000, &why));
        EXPECT_FALSE(budget.Take(budgetPeer(99), 2000, ReceiveBudget::SmallRequestBytes, &why));
        EXPECT_EQ(why, "requests not yet whole hold " + QByteArray::number(64 * Mega + 2000 + ReceiveBudget::SmallRequestBytes)
                           + " bytes, more than the 67108864 the server takes");
        budget.Give(budgetPeer(99), 2000);
        // The links close: everything comes back.
        for (const auto &[address, bytes] : held)
            budget.Give(address, bytes);
        EXPECT_EQ(budget.Total(), 0);
        for (int a = 0; a < 13; ++a)
            EXPECT_EQ(budget.Held(budgetPeer(a)), 0);
    }
}

TEST(ReceiveBudget, OneAddressIsRefusedPastItsCap)
{
    ReceiveBudget budget(1000, 300);
    QByteArray why;
    EXPECT_TRUE(budget.Take(budgetPeer(1), 0, 200, &why));
    // Small requests of any connection pass the total but not the address's cap.
    ReceiveBudget tight(100, 1 << 20);
    EXPECT_TRUE(tight.Take(budgetPeer(2), 0, 100));
    EXPECT_TRUE(tight.Take(budgetPeer(3), 0, 100));
    EXPECT_FALSE(budget.Take(budgetPeer(1), 70000, 200, &why));
    EXPECT_EQ(why, "its connections hold 400 bytes of requests not yet whole, more than the 300 one address may");
    EXPECT_EQ(budget.Held(budgetPeer(1)), 200);
    budget.Give(budgetPeer(1), 500);
    EXPECT_EQ(budget.Held(budgetPeer(1)), 0);
    EXPECT_EQ(budget.Total(), 0);
}

} // namespace
