// Layby payments booked by the finaliser: OWING with the 0.03 rule, the tax at the final payment,
// the amount limits and a row held elsewhere; and the cancel of a layby behind its gate.
#include "DebtorBooksFixture.h"

#include "dbf/DbfTable.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/payment/LaybyPayments.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"

using namespace norvik;
using namespace data_test;
using namespace sale_test;

namespace {

// Fixture for one layby half paid, with a finaliser of its own that writes its journal under the
// temporary directory. The tests pay through it and then read the table files, so they see what
// was really stored.
class LaybyPay : public DebtorBooksTest {
protected:
    void SetUp() override
    {
        SetUpDebtors();
        shopperAccount = "SHOP1";
        shopperName = "Jo Smith";
        // Method 0 books the tax when the layby is cleared rather than with each payment, which
        // the tax checks below rely on.
        ini->GSTMethod.SetValue(0);
        // Layby 900 of 100.00 with 50.00 owing and 13.04 tax on one taxed line.
        addRow(dm->tLaybyHead, {{"NUMBER", "      900"}, {"CUSTOMER", "SHOP1"}, {"INVTOTAL", "100"},
                                {"OWING", "50"}, {"GSTAMOUNT", "13.04"}});
        addRow(dm->tPosLine, {{"TRSNUM", "      900"}, {"CODE", "APPLE"}, {"QTY", "1"}, {"PRICE", "100"},
                              {"LINETOT", "100"}, {"STAX", "1"}});
        finaliser = std::make_unique<SaleFinaliser>(*calc, *dm, services, *clerk, *tenders, sale, *store,
                                                    dir.path() + "/state");
        finaliser->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)); };
        // Records the number of copies and reports success, so the test can see that a booked
        // payment prints its receipt once.
        finaliser->PrintLaybyReceipt = [this](int Copies) {
            receipts << Copies;
            return true;
        };
        // Answers the request for a transaction number with 950, then a good status.
        replies.insert("GLOBAL", {bar("NUMBER|950"), bar("STAT|OK|0")});
    }
    // The finaliser was built on the base fixture's objects, so it must go before they do.
    void TearDown() override
    {
        finaliser.reset();
        DebtorBooksTest::TearDown();
    }
    // Tenders the exact amount on the first card, so there is no change to account for. The sale
    // total and the tender are set alike, and the layby is named without the padding its stored
    // number has.
    SaleFinaliser::Result pay(const char *Cash)
    {
        tenders->SetSaleTotal(money(Cash));
        tenders->SetAmount(*TenderCatalogue::ByCard(1), money(Cash));
        SaleFinaliser::Entry e;
        e.Kind = SaleFinaliser::EntryKind::LaybyPayment;
        e.Layby = "900";
        e.Copies = 2;
        return finaliser->FinaliseEntry(e);
    }
    // Read from the file, not from an open dataset; the fixture has one layby row, and a missing
    // row gives an empty text.
    QString owing() { return rows("LAYBYHED.DBF").value(0).value("OWING"); }

    std::unique_ptr<SaleFinaliser> finaliser;
    QList<int> receipts;
};

struct OwingCase {
    const char *Name;
    const char *Paid;
    const char *Owing;
    bool Taxed; // the tax booked: the layby is cleared
};

class LaybyOwing : public LaybyPay, public ::testing::WithParamInterface<OwingCase> {};

TEST_P(LaybyOwing, OwingAndTaxAfterThePayment)
{
    const OwingCase &c = GetParam();
    const auto r = pay(c.Paid);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(owing(), c.Owing);
    const auto heads = rows("POSHEAD.DBF");
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].value("TR_TYPE"), "LPY");
    EXPECT_EQ(heads[0].value("LAYBY_ACC").trimmed(), "900");
    // The payment is booked at the amount tendered, counted once, also when two cents were written
    // off.
    EXPECT_EQ(trSum("3", "91"), QString::fromStdString(money(c.Paid).toFixed(2)) + "|1.00");
    // The full 13.04 is booked with the payment that clears the layby; a part payment books no
    // share of it.
    EXPECT_EQ(trSum("2", "11"), c.Taxed ? "13.04|1.00" : "");
    EXPECT_EQ(receipts, QList<int>{2});
    // Nothing may stay pending in the journal once the payment is booked.
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
}

// The 0.03 rule at its edge: 50 less 49.98 leaves 0.02, which is dropped, closing the layby and
// booking the tax; 50 less 49.97 leaves 0.03, which stays owing.
const OwingCase OwingCases[] = {
    {"PartPayment", "20", "30.00", false},
    {"LeavingTwoCentsCloses", "49.98", "0.00", true},
    {"LeavingThreeCentsStaysOpen", "49.97", "0.03", false},
    {"PaidInFull", "50", "0.00", true},
};
INSTANTIATE_TEST_SUITE_P(Payments, LaybyOwing, ::testing::ValuesIn(OwingCases),
                         [](const auto &row) { return std::string(row.param.Name); });

// Zero and one cent over the 50.00 owing, the nearest amounts outside each end. The tenders are
// reset in every round so the earlier amount does not carry over.
TEST_F(LaybyPay, AmountsOutsideOwingAreRefused)
{
    for (const char *amount : {"0", "50.01"}) {
        boxes.clear();
        tenders->Reset();
        EXPECT_EQ(pay(amount).Answer, SaleFinaliser::Outcome::Failed) << amount;
        EXPECT_EQ(boxes, QStringList{"Layby Payment: A layby payment must be more than $0.00 and no more than $50.00."});
    }
    EXPECT_TRUE(rows("POSHEAD.DBF").isEmpty());
    EXPECT_EQ(owing(), "50.00");
}

TEST_F(LaybyPay, RowHeldElsewhereRefusesBeforeAnyBooking)
{
    // Another till holds the layby's row lock.
    Peer other;
    // Record 1 is the only layby row, written by SetUp.
    ASSERT_TRUE(other.start({"lock", data + "/LAYBYHED.DBF", "1"}));
    const auto r = pay("20");
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Failed);
    EXPECT_EQ(boxes, QStringList{"Layby Payment: Layby 900 is in use at another terminal. Please try again."});
    // The lock is tried before anything is written: no header, no summary row, no change in OWING
    // and no journal entry left to be completed later.
    EXPECT_TRUE(rows("POSHEAD.DBF").isEmpty());
    EXPECT_EQ(trSum("3", "91"), "");
    EXPECT_EQ(owing(), "50.00");
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
}

// Once OWING is zero no amount could be in range, so the clerk gets a message of its own instead
// of the one with the limits.
TEST_F(LaybyPay, CompletedLaybyHasNothingToPay)
{
    pay("50");
    boxes.clear();
    tenders->Reset();
    EXPECT_EQ(pay("5").Answer, SaleFinaliser::Outcome::Failed);
    EXPECT_EQ(boxes, QStringList{"Nothing to pay: This selected layby has been paid in FULL."});
}

// One run of the cancel: what the gate says, the clerk's answers to the question, and whether the
// layby goes.
struct CancelCase {
    const char *Name;
    bool Gate;
    QList<bool> Answers;
    bool Cancelled;
    // Another till holds the layby's row lock.
    bool HeldElsewhere = false;
};

class LaybyCancel : public LaybyPay, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(LaybyCancel, GateQuestionRefundAndRow)
{
    const CancelCase &c = GetParam();
    // SetUp writes no sale header, and the deletion refuses a layby for which it finds no
    // transaction header.
    addRow(dm->tPosHead, {{"NUMBER", "      900"}, {"TR_TYPE", "LBY"}, {"INVTOTAL", "100"}});
    answers = c.Answers;
    QStringList refunds;
    TLaybyCancel hooks;
    hooks.Gate = [&] { return c.Gate; };
    hooks.PrintRefund = [&](const QString &Number, Currency Paid) {
        refunds << Number + "|" + QString::fromStdString(Paid.toFixed(2));
    };
    // Declared outside the if so that the peer lives on through the cancel and the checks.
    Peer other;
    if (c.HeldElsewhere) {
        ASSERT_TRUE(other.start({"lock", data + "/LAYBYHED.DBF", "1"}));
    }
    EXPECT_EQ(CancelLayby(*bookings, "900", hooks), c.Cancelled);
    EXPECT_EQ(boxes.filter("Delete Failed: Layby 900 is in use at another terminal. Please try again.").size(),
              c.HeldElsewhere ? 1 : 0);
    // A refused gate ends it before the question. A row held elsewhere shows up later, after the
    // clerk has said yes.
    EXPECT_EQ(asked, c.Gate ? QStringList{"Are you sure ?: DELETE this Layby: #       900 ?"} : QStringList{});
    EXPECT_EQ(rows("LAYBYHED.DBF").size(), c.Cancelled ? 0 : 1);
    // The refund is what was paid, 100 less the 50 still owing, and is printed only when the layby
    // really went.
    EXPECT_EQ(refunds, c.Cancelled ? QStringList{"900|50.00"} : QStringList{});
    EXPECT_EQ(trSum("3", "187"), c.Cancelled ? "50.00|1.00" : "");
}

// The layby goes in one case of four: the gate open, the answer yes and the row free. Each of the
// others takes away one of these.
const CancelCase CancelCases[] = {
    {"GateRefused", false, {}, false},
    {"AnsweredNo", true, {false}, false},
    {"Cancelled", true, {true}, true},
    {"HeldElsewhere", true, {true}, false, true},
};
INSTANTIATE_TEST_SUITE_P(Cancel, LaybyCancel, ::testing::ValuesIn(CancelCases),
                         [](const auto &row) { return std::string(row.param.Name); });

} // namespace
