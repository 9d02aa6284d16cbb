// The invoice number of a charge sale taken from the setup row, read back with the data module.
#include "support/till/DataTestSupport.h"

#include "support/TestRetry.h"
#include "till/sale/journal/InvoiceNumbers.h"

using namespace norvik;
using namespace data_test;

namespace {

// Checks which invoice number TakeInvoiceNumber hands out for a charge sale and what it leaves in
// NEXTINV of the setup row. A test writes NEXTINV, takes a number and reads the field back through
// the same data module table. The helpers close that table after use, so the tests can also check
// that the call itself leaves its tables closed.
class ChargeInvoice : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
    }

    void setNextInvoice(int n)
    {
        dm->tO7Setup.Open();
        dm->tO7Setup.First();
        dm->tO7Setup.Edit();
        dm->tO7Setup.SetAsInteger("NEXTINV", n);
        dm->tO7Setup.Post();
        dm->tO7Setup.Close();
    }

    qint64 nextInvoice()
    {
        dm->tO7Setup.Open();
        dm->tO7Setup.First();
        const qint64 n = dm->tO7Setup.AsInteger("NEXTINV");
        dm->tO7Setup.Close();
        return n;
    }
};

} // namespace

TEST_F(ChargeInvoice, TakesTheFirstFreeNumberAndMovesTheSetupRowOn)
{
    // With 120 and 121 already invoiced, a NEXTINV of 120 gives 122 and leaves 123. The invoice
    // rows stay for later cases, so "free" has to run before the case that adds 120.
    const struct {
        const char *name;
        int next;
        std::vector<int> invoices;
        int invoice;
        int nextAfter;
    } cases[] = {
        {"free", 120, {}, 120, 121},
        {"taken skipped", 120, {120, 121}, 122, 123},
        {"largest, then reset", 9999999, {}, 9999999, 1},
        {"zero, then reset", 0, {}, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setNextInvoice(c.next);
        for (int n : c.invoices)
            addRow(dm->tInvHead, {{"NUMBER", QString::number(n)}});
        boxes.clear();

        const InvoiceNumber got = TakeInvoiceNumber(*dm, till.Ui);
        EXPECT_EQ(got.Invoice, c.invoice);
        EXPECT_EQ(nextInvoice(), c.nextAfter);
        // The message is expected just when NEXTINV ends at 1, and the number before the reset is
        // still handed out.
        EXPECT_EQ(boxes, c.nextAfter == 1 ? QStringList{"Invoice Information: Next Invoice number has been reset to 1."}
                                           : QStringList{});
        EXPECT_FALSE(dm->tO7Setup.Active());
        EXPECT_FALSE(dm->tInvHead.Active());
    }
}

TEST_F(ChargeInvoice, SetupRowLockedElsewhereTakesNothing)
{
    setNextInvoice(120);
    Peer peer;
    ASSERT_TRUE(peer.start({"lock", data + "/O7SETUP.DBF", "1"}));
    test::RetryWaits waits;
    try {
        TakeInvoiceNumber(*dm, till.Ui);
        // FAIL returns from the test without throwing, so the catch below does not see it.
        FAIL() << "took a number under another's lock";
    } catch (const InvoiceNumberInUse &e) {
        EXPECT_STREQ(e.what(), "The invoice number is in use at another terminal. Please try again.");
    }
    EXPECT_FALSE(waits.waits().empty());
    EXPECT_FALSE(dm->tO7Setup.Active());
    EXPECT_EQ(nextInvoice(), 120);
}
