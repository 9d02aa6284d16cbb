/*
 * Checks which invoice number is allocated from a start value and a test for taken numbers, and
 * which number is to be tried next.
 */
#include "till/sale/journal/InvoiceNumbers.h"

#include <gtest/gtest.h>
#include <set>

using namespace norvik;

TEST(InvoiceNumbers, FirstFreeNumberAndTheNextOne)
{
    const struct {
        const char *name;
        int start;
        std::set<int> taken;
        int invoice;
        // Numbers end at 9999999 and begin again at 1, not 0, so giving out the largest makes next
        // 1 and Reset() true.
        int next;
    } cases[] = {
        {"free start", 120, {}, 120, 121},
        {"taken numbers skipped", 120, {120, 121}, 122, 123},
        {"largest given, next resets", 9999999, {}, 9999999, 1},
        {"scan wraps past the largest", 9999998, {9999998, 9999999}, 1, 2},
        {"zero given once", 0, {}, 0, 1},
        {"zero taken starts at one", 0, {0, 1}, 2, 3},
        {"out of range starts at one", 10000000, {}, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = InvoiceNumber::Allocate(c.start, [&](int n) { return c.taken.count(n) > 0; });
        EXPECT_EQ(got.Invoice, c.invoice);
        EXPECT_EQ(got.Next, c.next);
        EXPECT_EQ(got.Reset(), c.next == 1);
    }
}

TEST(InvoiceNumbers, AWholeRoundTakenHasNoFreeNumber)
{
    // With every number taken the scan must end in the exception, whatever the start.
    for (int start : {0, 1, 500, InvoiceNumber::Largest}) {
        SCOPED_TRACE(start);
        EXPECT_THROW(InvoiceNumber::Allocate(start, [](int) { return true; }), NoFreeInvoiceNumber);
    }
}
