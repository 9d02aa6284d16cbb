// Charge sales: the invoice header and lines, the customer's balance, the allocation against open
// rows, the debtor rows of the sales summary, and the customer lock finalisation takes first.
#include "DebtorBooksFixture.h"

#include "support/TestFiles.h"
#include "support/TestRetry.h"
#include "till/sale/journal/SaleFinalise.h"

#include <chrono>

using namespace norvik;
using namespace data_test;
using namespace sale_test;

namespace {

// Books charge sales on real table files and reads the rows back to check them. A test fills the
// shared sale, tender and debtor objects first, because the booking takes its figures from them,
// and then either calls the booking directly or goes through SaleFinaliser. Customer ABC starts
// with a balance of 200, so a charge of 100.00 should end at 300.00. The derived fixtures build on
// this set-up, one to run a table of allocation cases and one to join the booking steps to the
// finaliser.
class ChargeSale : public DebtorBooksTest {
protected:
    void SetUp() override
    {
        SetUpDebtors();
        addRow(dm->tDebtors, {{"ACCOUNTNUM", "             ABC"}, {"CURRENTBAL", "200"}, {"ADDR1", "1 Main St"},
                              {"ADDR2", "Northside"}, {"CITY", "Springfield"}, {"PCODE", "4000"}});
        addRow(dm->tDebtors, {{"ACCOUNTNUM", "             low"}, {"CURRENTBAL", "10"}});
        state.SetSaleType("CHG");
        // A direct call of process() takes no number from the setup row, so the new invoice in
        // those tests is 123.
        state.SetOrderRef("123");
        state.SetCustomerOrderNo("PO-77");
        state.SetHeaderUserText("REF9");
        ASSERT_TRUE(debtors->Load("ABC", true));
    }

    // An open row of the invoice table.
    void openRow(const char *number, const char *customer, const char *type, const char *owing)
    {
        addRow(dm->tInvHead, {{"NUMBER", number}, {"CUSTOMER", customer}, {"TR_TYPE", type}, {"OWING", owing}});
    }
    TISell &line(const char *code, const char *descr, const char *qty, const char *price)
    {
        TISell &l = sale.GetItem(sale.AddLine());
        l.CODE = code;
        l.DESCR = descr;
        l.QTY = money(qty);
        l.SetAllPrices(money(price));
        // The total follows the signs of quantity and price: 2 at 30.00 gives 60.00, and -2 at
        // 10.00 gives -20.00.
        l.LINETOT = Currency::mul(l.QTY, money(price));
        l.TaxRate = money("10");
        return l;
    }
    // A charge of Amount; negative: a credit charged back to the account.
    void charge(const char *amount)
    {
        const Currency a = money(amount);
        tenders->SetSaleTotal(a);
        // The sign stays in the sale total and the tender amount is positive: "-50.00" sets a
        // total of -50.00 and a CHARGE tender of 50.00.
        tenders->SetAmount(TenderCatalogue::Get("CHARGE"), a.raw() < 0 ? -a : a);
    }
    void process() { calc->WithTrSum("test", [&] { bookings->ProcessChargeSale(); }); }
    // OWING of the invoice rows by NUMBER.
    QHash<QString, QString> owing()
    {
        QHash<QString, QString> out;
        // A number that occurs twice keeps the later row's value, and a number that is not there
        // reads as an empty string, which fails a comparison with an amount.
        for (const Row &r : rows("INVHEAD.DBF"))
            out.insert(r.value("NUMBER"), r.value("OWING"));
        return out;
    }
    Row customerRow(const char *account)
    {
        // The stored account is padded on the left, so it is trimmed before the comparison and
        // callers pass the bare account. Without a match the row is empty and the checks on its
        // fields fail.
        for (const Row &r : rows("DEBTORS.DBF"))
            if (r.value("ACCOUNTNUM").trimmed() == account)
                return r;
        return {};
    }
};

TEST_F(ChargeSale, WritesTheInvoiceMovesTheBalanceAndBooksTheDebtorRows)
{
    // The two lines come to 2 x 30.00 + 1 x 40.00 = 100.00, the amount charged. The second has no
    // description, so it counts towards the invoice total but gets no row in INVLINE.
    line("APPLE", "Apples", "2", "30.00");
    line("NODESC", "", "1", "40.00");
    charge("100.00");
    // Set by hand because the finaliser is not run here. The quantity is 2 + 1 = 3, and the
    // summary row 9/01 below is expected to show the same 100.00 and 3.00.
    calc->SoldValue = money("100");
    calc->SoldQty = money("3");
    process();

    // The reference set as "123" comes back padded on the left to seven characters, while the
    // invoice row below reads as plain 123.
    EXPECT_EQ(state.GetOrderRef(), "    123");
    const auto heads = rows("INVHEAD.DBF");
    ASSERT_EQ(heads.size(), 1);
    const Row &h = heads[0];
    EXPECT_EQ(h.value("NUMBER"), "123");
    EXPECT_EQ(h.value("CUSTOMER"), "             ABC");
    EXPECT_EQ(h.value("STORE"), "100");
    EXPECT_EQ(h.value("CLERK"), "    7");
    EXPECT_EQ(h.value("ORDERNO"), "PO-77");
    EXPECT_EQ(h.value("USERDEF1"), "REF9");
    EXPECT_EQ(h.value("INVTOTAL"), "100.00");
    EXPECT_EQ(h.value("OWING"), "100.00");
    EXPECT_EQ(h.value("TR_TYPE"), "INV");
    EXPECT_EQ(h.value("INVDATE"), "2025-03-04");
    EXPECT_EQ(h.value("ENTRYDATE"), "2025-03-04");
    EXPECT_EQ(h.value("DATASRCE"), "P");
    EXPECT_EQ(h.value("DELADDR1"), "1 Main St");
    EXPECT_EQ(h.value("DELADDR2"), "Northside");
    // City and postcode share one address line, which leaves DELADDR4 empty for this customer.
    EXPECT_EQ(h.value("DELADDR3"), "Springfield 4000");
    EXPECT_EQ(h.value("DELADDR4"), "");
    // This is the balance before the sale. The customer's own row has moved on to 300.00.
    EXPECT_EQ(h.value("ACCBAL"), "200.00");
    EXPECT_EQ(h.value("PRINTED"), "True");

    const auto lines = rows("INVLINE.DBF");
    ASSERT_EQ(lines.size(), 1) << "a line without description writes no row";
    EXPECT_EQ(lines[0].value("ITEMCODE"), "APPLE");
    EXPECT_EQ(lines[0].value("INVNUM"), "123");
    EXPECT_EQ(lines[0].value("DESC"), "Apples");
    EXPECT_EQ(lines[0].value("QTY"), "2.000");
    EXPECT_EQ(lines[0].value("PRICE"), "30.0000");
    EXPECT_EQ(lines[0].value("PTAX"), "10.00");
    EXPECT_EQ(lines[0].value("TAXPRICE"), "30.0000");

    const Row c = customerRow("ABC");
    EXPECT_EQ(c.value("CURRENTBAL"), "300.00");
    EXPECT_EQ(c.value("LST_PU_AMT"), "100.00");
    EXPECT_EQ(c.value("LST_PU_DTE"), "2025-03-04");
    EXPECT_EQ(c.value("UPD"), "True");

    EXPECT_EQ(trSum("2", "05"), "100.00|1.00");
    EXPECT_EQ(trSum("9", "01"), "100.00|3.00");
    EXPECT_EQ(trSum("9", "02"), "100.00|1.00");
    EXPECT_EQ(trSum("9", "03"), "100.00|0.00");
    for (TDbfDataSet *t : {&dm->tInvHead, &dm->tInvLine, &dm->tDebtors})
        EXPECT_FALSE(t->Active()) << t->Name.toStdString();
}

// One sale on account ABC. The amount is signed as for charge(), newType and newOwing are what
// invoice 123 should hold, and balance is the customer's 200 after the sale.
struct AllocationCase {
    const char *name;
    bool allocate;
    const char *amount;
    Fields open; // number -> "type owing"
    Fields owingAfter;
    const char *newType;
    const char *newOwing;
    const char *balance;
};

class Allocation : public ChargeSale, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(Allocation, UsesUpOpenCreditsOrPaysOffOpenInvoices)
{
    const AllocationCase &c = GetParam();
    // Has to be written before process(). With the option off, the open rows keep what they owe
    // and the new invoice owes its full amount.
    ini->WriteBool("Options", "AllocateOldestInvoices", c.allocate);
    // Each value holds type and amount with a blank between them, so "PCR 30" becomes type PCR
    // owing 30. The qPrintable buffers last until the end of the call, so openRow may not keep the
    // pointers.
    for (const auto &[number, typeAndOwing] : c.open)
        openRow(qPrintable(number), "             ABC", qPrintable(typeAndOwing.section(' ', 0, 0)),
                qPrintable(typeAndOwing.section(' ', 1)));
    // Another customer's credit is never touched.
    openRow("9", "             XYZ", "PCR", "25");
    line("APPLE", "Apples", "1", c.amount);
    charge(c.amount);
    process();
    const auto after = owing();
    for (const auto &[number, want] : c.owingAfter)
        EXPECT_EQ(after.value(number), want) << number.toStdString();
    EXPECT_EQ(after.value("9"), "25.00");
    // This also proves that row 123 exists, since a missing one would read as empty. The loop
    // below would check nothing without it.
    EXPECT_EQ(after.value("123"), c.newOwing);
    for (const Row &r : rows("INVHEAD.DBF"))
        if (r.value("NUMBER") == "123") {
            EXPECT_EQ(r.value("TR_TYPE"), c.newType);
            // INVTOTAL is stored without a sign; for a credit of -50.00 it reads 50.00, and the
            // type PCR marks it as a credit.
            EXPECT_EQ(r.value("INVTOTAL"), QString(c.amount).remove('-'));
        }
    EXPECT_EQ(customerRow("ABC").value("CURRENTBAL"), c.balance);
}

const AllocationCase allocationCases[] = {
    {"ChargeAgainstACredit", true, "100.00", {{"10", "PCR 30"}}, {{"10", "0.00"}}, "INV", "70.00", "300.00"},
    {"AllocationOff", false, "100.00", {{"10", "PCR 30"}}, {{"10", "30.00"}}, "INV", "100.00", "300.00"},
    {"CreditAgainstInvoices", true, "-50.00", {{"10", "INV 20"}, {"11", "INV 40"}},
     {{"10", "0.00"}, {"11", "10.00"}}, "PCR", "0.00", "150.00"},
    {"NegativeRowUntouched", true, "100.00", {{"10", "PCR -5"}, {"11", "PCR 30"}},
     {{"10", "-5.00"}, {"11", "0.00"}}, "INV", "70.00", "300.00"},
};

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Allocation, ::testing::ValuesIn(allocationCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ChargeSale, CreditLinesCarryExactlyOneNegativeFactor)
{
    line("APPLE", "Apples", "1", "30.00");
    line("PEAR", "Pears", "-2", "10.00");
    charge("-50.00");
    process();
    const auto lines = rows("INVLINE.DBF");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("QTY") + " " + lines[0].value("PRICE"), "1.000 -30.0000");
    EXPECT_EQ(lines[1].value("QTY") + " " + lines[1].value("PRICE"), "2.000 10.0000");
    // The last purchase amount keeps the sign of the credit, unlike INVTOTAL.
    EXPECT_EQ(customerRow("ABC").value("LST_PU_AMT"), "-50.00");
}

TEST_F(ChargeSale, OpenRowLockedElsewhereIsSkippedAndLogged)
{
    openRow("10", "             ABC", "PCR", "30");
    openRow("11", "             ABC", "PCR", "20");
    line("APPLE", "Apples", "1", "100.00");
    charge("100.00");
    Peer peer;
    // The peer locks just the record of invoice 10, so the other rows can still be written.
    ASSERT_TRUE(peer.start({"lock", data + "/INVHEAD.DBF", QString::number(recordOf(dm->tInvHead, "NUMBER", "10"))}));
    test::RetryWaits waits;
    process();
    const auto after = owing();
    EXPECT_EQ(after.value("10"), "30.00");
    EXPECT_EQ(after.value("11"), "0.00");
    // Of the two credits only the 20 on row 11 could be used: 100 - 20 = 80.00. A busy row costs
    // the sale its allocation but does not stop the booking.
    EXPECT_EQ(after.value("123"), "80.00");
    EXPECT_TRUE(logText().contains("AllocateToInvoices - invoice 10 in use, skipped")) << logText().toStdString();
}

TEST_F(ChargeSale, MissingCustomerWritesNothing)
{
    openRow("10", "             ZZZ", "PCR", "30");
    // The account is set past Load, so the sale names a customer that has no row in DEBTORS. The
    // open credit above is on the same account and would be used if allocation ran before the
    // customer was found.
    debtors->ACCOUNTNUM = debtors->Account = "             ZZZ";
    line("APPLE", "Apples", "1", "100.00");
    charge("100.00");
    process();
    EXPECT_EQ(boxes, QStringList{"Program Error - Contact Supplier: Could not find debtor in calculations."});
    // The one row is the open credit added above, so no invoice was written.
    EXPECT_EQ(rows("INVHEAD.DBF").size(), 1);
    EXPECT_EQ(owing().value("10"), "30.00");
    EXPECT_TRUE(rows("INVLINE.DBF").isEmpty());
    EXPECT_TRUE(rows("TRSUM100.DBF").size() == 1) << "only the clerk's row of the fixture";
}

TEST_F(ChargeSale, DamagedInvoiceTableIsNamedAndNothingIsWritten)
{
    // The file is replaced before the booking opens it, so the failure has to come from the
    // booking itself, with the table's name in the message.
    test::writeFile(data + "/INVHEAD.DBF", "not a table");
    line("APPLE", "Apples", "1", "100.00");
    charge("100.00");
    try {
        process();
        FAIL() << "a damaged table was used";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromLocal8Bit(e.what()).contains("INVHEAD", Qt::CaseInsensitive)) << e.what();
    }
    // An unchanged balance shows that the invoice table fails before the customer is updated.
    // Otherwise the account would be charged without an invoice.
    EXPECT_EQ(customerRow("ABC").value("CURRENTBAL"), "200.00");
    EXPECT_TRUE(rows("INVLINE.DBF").isEmpty());
    EXPECT_EQ(rows("TRSUM100.DBF").size(), 1);
    EXPECT_FALSE(dm->tDebtors.Active());
}

TEST_F(ChargeSale, PrepareLocksTheCustomerUntilTheBalanceIsPosted)
{
    const struct {
        const char *name;
        // "low" is stored in lower case, and the lock has to find that customer as well.
        const char *account;
    } cases[] = {{"upper case", "ABC"}, {"stored in lower case", "low"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(debtors->Load(c.account, true));
        const QString row = QString::number(recordOf(dm->tDebtors, "ACCOUNTNUM", c.account));
        ASSERT_TRUE(bookings->PrepareChargeSale());
        {
            // The peer's start fails when it cannot get the lock. The block ends this peer before
            // the sale is booked, so it cannot get in the way of process().
            Peer other;
            EXPECT_FALSE(other.start({"lock", data + "/DEBTORS.DBF", row})) << "locked while the sale is booked";
        }
        line("APPLE", "Apples", "1", "10.00");
        charge("10.00");
        process();
        Peer other;
        // The same record can now be locked from outside, so process() has given up the lock that
        // PrepareChargeSale took.
        EXPECT_TRUE(other.start({"lock", data + "/DEBTORS.DBF", row})) << "free once the balance is posted";
    }
}

TEST_F(ChargeSale, PrepareRefusesAMissingOrBusyCustomer)
{
    {
        // First refusal: no such customer. The lookup fails without a lock being held, and the
        // table is closed again.
        debtors->ACCOUNTNUM = debtors->Account = "             ZZZ";
        EXPECT_FALSE(bookings->PrepareChargeSale());
        EXPECT_EQ(boxes, QStringList{"Program Error - Contact Supplier: Could not find debtor in calculations."});
        EXPECT_FALSE(dm->tDebtors.Active());
    }
    boxes.clear();
    ASSERT_TRUE(debtors->Load("ABC", true));
    Peer other;
    ASSERT_TRUE(other.start({"lock", data + "/DEBTORS.DBF", QString::number(recordOf(dm->tDebtors, "ACCOUNTNUM", "ABC"))}));
    test::RetryWaits waits;
    EXPECT_FALSE(bookings->PrepareChargeSale());
    EXPECT_EQ(boxes, QStringList{"Charge Sale: Customer ABC is in use at another terminal. Please try again."});
    // Adds up the waits between tries instead of timing the call. A lock held elsewhere is retried
    // for at least 450 ms in all, and the refusal comes after no more than 1000 ms of waiting.
    std::chrono::milliseconds waited{0};
    for (auto w : waits.waits())
        waited += w;
    EXPECT_GE(waited.count(), 450);
    EXPECT_LE(waited.count(), 1000);
    EXPECT_FALSE(dm->tDebtors.Active());
}

// Finalisation takes the customer's lock with the invoice number and stops before writing a row.
class ChargeFinalise : public ChargeSale {
protected:
    void SetUp() override
    {
        ChargeSale::SetUp();
        replies.insert("GLOBAL", {bar("NUMBER|501"), bar("STAT|OK|0")});
        finaliser = std::make_unique<SaleFinaliser>(*calc, *dm, services, *clerk, *tenders, sale, *store,
                                                    dir.path() + "/state");
        finaliser->Clock = calc->Clock;
        // Answers true, so the sale counts as printed and no printer is needed.
        finaliser->Print = [](const SaleView &, const QString &, int) { return true; };
        // These hooks lead from the finaliser to the bookings: prepare locks the customer, process
        // writes the rows, and end closes the charge sale off. Left unset, the finaliser would not
        // reach the bookings of this fixture.
        finaliser->PrepareChargeSale = [this] { return bookings->PrepareChargeSale(); };
        finaliser->ProcessChargeSale = [this] { bookings->ProcessChargeSale(); };
        finaliser->EndChargeSale = [this] { bookings->EndChargeSale(); };
        // Reads the account when it is called, not now, so a test can still change the customer
        // after SetUp.
        calc->DebtorAccount = [this] { return debtors->ACCOUNTNUM; };
        // Clears the 123 of the base fixture, so that the invoice number comes from the setup row,
        // where NEXTINV is 1.
        state.SetOrderRef(QString());
        openRow("10", "             ABC", "PCR", "30");
        line("APPLE", "Apples", "1", "100.00");
        charge("100.00");
    }
    void TearDown() override
    {
        // The finaliser was built on calc, dm, the tenders and other objects of the fixture, so it
        // goes first, while they still exist.
        finaliser.reset();
        ChargeSale::TearDown();
    }
    std::unique_ptr<SaleFinaliser> finaliser;
};

TEST_F(ChargeFinalise, ChargeSaleIsBookedWithItsInvoice)
{
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(owing().value("10"), "0.00");
    // Invoice 1 is the number taken from the setup row. It owes 100 - 30 = 70.00 after using up
    // the credit on row 10.
    EXPECT_EQ(owing().value("1"), "70.00");
    const auto heads = rows("POSHEAD.DBF");
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].value("DEBTOR_ACC"), "             ABC");
    // The sale's header carries the invoice number padded to seven characters, which ties it to
    // the row in INVHEAD.
    EXPECT_EQ(heads[0].value("ORDERNO"), "      1");
    EXPECT_EQ(customerRow("ABC").value("CURRENTBAL"), "300.00");
    EXPECT_FALSE(dm->tDebtors.Active());
}

TEST_F(ChargeFinalise, MissingCustomerFailsWithNothingWritten)
{
    debtors->ACCOUNTNUM = debtors->Account = "             ZZZ";
    const auto r = finaliser->FinaliseSale(1);
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Failed);
    EXPECT_EQ(boxes, QStringList{"Program Error - Contact Supplier: Could not find debtor in calculations."});
    // The row left is the open credit from SetUp.
    EXPECT_EQ(rows("INVHEAD.DBF").size(), 1);
    EXPECT_EQ(owing().value("10"), "30.00");
    EXPECT_TRUE(rows("INVLINE.DBF").isEmpty());
    EXPECT_TRUE(rows("POSHEAD.DBF").isEmpty());
    EXPECT_TRUE(rows("POSLINE.DBF").isEmpty());
    EXPECT_EQ(rows("TRSUM100.DBF").size(), 1);
    // The customer is checked before a number is taken, so a refused sale uses up no invoice
    // number and leaves no gap.
    EXPECT_EQ(rows("O7SETUP.DBF").value(0).value("NEXTINV"), "1");
}

TEST_F(ChargeFinalise, InvoiceNumberInUseReleasesTheCustomer)
{
    Peer setup;
    // Holding the setup row lets the customer's lock succeed and makes the next step, taking the
    // number, fail.
    ASSERT_TRUE(setup.start({"lock", data + "/O7SETUP.DBF", "1"}));
    test::RetryWaits waits;
    const auto r = finaliser->FinaliseSale(1);
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Failed);
    EXPECT_FALSE(dm->tDebtors.Active());
    Peer other;
    // A second terminal can lock the customer again, so the failed sale did not leave the account
    // blocked. A lock kept here would refuse the next charge to ABC.
    EXPECT_TRUE(other.start({"lock", data + "/DEBTORS.DBF", QString::number(recordOf(dm->tDebtors, "ACCOUNTNUM", "ABC"))}));
    EXPECT_TRUE(rows("INVHEAD.DBF").size() == 1);
}

} // namespace
