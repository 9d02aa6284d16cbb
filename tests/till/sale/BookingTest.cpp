// Bookkeeping in the store's sales-summary table: finding or adding rows, the fixed rows, the rows
// of a sold line, the writer's refusals and overflows, and two tills booking the same row at once.
#include "support/DbfRows.h"
#include "support/till/DataTestSupport.h"

#include "core/base/Exceptions.h"
#include "dbf/DbfTable.h"
#include "support/TestMoney.h"
#include "support/TestPrint.h"
#include "support/TestRetry.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/journal/RowClaims.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <iostream>
#include <string>

using namespace norvik;
using namespace data_test;
using norvik::test::money;

namespace {

// Gives each test a TCalc over a fresh data module. Bookings go through book(), and the results
// are read back from the DBF file itself through trSum(), so the tests see what was stored and not
// what the open table has in memory.
class BookingTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        calc = std::make_unique<TCalc>(*dm, *ini);
    }
    void TearDown() override
    {
        // calc was built on the data module, so it has to go before the base class takes that
        // down.
        calc.reset();
        DataTest::TearDown();
    }

    // WithTrSum opens the table for the work and closes it afterwards, also when the work throws.
    // The table must not be open already.
    void book(const std::function<void()> &work) { calc->WithTrSum(QStringLiteral("BookingTest"), work); }

    // The TRSUM row of a key ("2", "4") as read back; empty when there is none.
    QHash<QString, QString> trSum(const QString &categ, const QString &numbr)
    {
        // Row numbers are stored right-aligned in five places: "04" becomes "   04" and "4"
        // becomes "    4", which is a different key.
        const QString padded = numbr.rightJustified(5, u' ');
        for (const auto &row : test::readDbfRows(data + "/TRSUM100.DBF"))
            if (row.value("CATEG") == categ && row.value("NUMBR") == padded)
                return row;
        // An absent row gives an empty hash, whose values read as empty strings. A test that
        // expects an empty field should therefore also check something that proves the row exists.
        return {};
    }
    int trSumRows() { return int(test::readDbfRows(data + "/TRSUM100.DBF").size()); }

    std::unique_ptr<TCalc> calc;
};

// ---- fixed rows ----

struct FixedCase {
    const char *name;
    std::function<void(TCalc &, Currency)> op;
    const char *categ, *numbr, *descrip;
};

class FixedRow : public BookingTest, public ::testing::WithParamInterface<FixedCase> {};

// The zero call comes first and must leave no trace: 12.34 + 0.66 gives 13.00 with a quantity of
// 2.00, where a counted zero would make it 3.00.
TEST_P(FixedRow, BooksTheAmountWithQuantityOneAndNothingForZero)
{
    const FixedCase &c = GetParam();
    // The card's own row takes its description from this setting when it is created, so the name
    // must be there before the booking.
    ini->CardName(2).SetValue("Visa");
    book([&] {
        c.op(*calc, Currency());
        c.op(*calc, money("12.34"));
        c.op(*calc, money("0.66"));
    });
    const auto row = trSum(c.categ, c.numbr);
    EXPECT_EQ(row.value("DESCRIP"), c.descrip);
    // One booking raises all four periods, the amount in the D fields and the quantity in the Q
    // fields.
    for (const char *p : {"YES", "WTD", "MTD", "YTD"}) {
        EXPECT_EQ(row.value(QString("D") + p), "13.00") << p;
        EXPECT_EQ(row.value(QString("Q") + p), "2.00") << p;
    }
    // Left empty rather than 0.00, since these bookings carry no tax.
    EXPECT_EQ(row.value("GSTYES"), "");
}

// A card sale books two rows, the total 2/06 and the card's own row in category 3, so AddCard2
// appears twice. CardFive expects no description, as the test names card 2 only.
const FixedCase fixedCases[] = {
    {"CashSale", [](TCalc &t, Currency a) { t.AddCashSale(a); }, "3", "80", "Cash Sale"},
    {"CashInDrawer", [](TCalc &t, Currency a) { t.AddCashInDrawer(a); }, "2", "04", "Cash in Drawer"},
    {"CardTotal", [](TCalc &t, Currency a) { t.AddCard2(a); }, "2", "06", "Credit Cards"},
    {"CardOwnRow", [](TCalc &t, Currency a) { t.AddCard2(a); }, "3", "77", "Visa"},
    {"CardFive", [](TCalc &t, Currency a) { t.AddCard5(a); }, "3", "83", ""},
    {"Cheque", [](TCalc &t, Currency a) { t.AddChequeInDrawer(a); }, "2", "14", "Chq in Drawer"},
    {"Room", [](TCalc &t, Currency a) { t.AddRoomCharge(a); }, "2", "19", "Room Charge"},
    {"FSDollars", [](TCalc &t, Currency a) { t.AddFSDollarsUsed(a); }, "2", "27", "FS Dollars Used"},
    {"VouchersSold", [](TCalc &t, Currency a) { t.AddVouchersSold(a); }, "2", "126", "Vouchers Sold"},
    {"VouchersRedeemed", [](TCalc &t, Currency a) { t.AddVouchersRedeemed(a); }, "2", "26",
     "Vouchers Redeemed"},
    {"CashOut", [](TCalc &t, Currency a) { t.AddCashOut(a); }, "3", "65", "Cash Out (EFTPOS)"},
    {"MediaChange", [](TCalc &t, Currency a) { t.AddMediaChange(a); }, "2", "28", "Media Change"},
    {"Layby", [](TCalc &t, Currency a) { t.AddLaybyPayments(a); }, "3", "91", "Layby Payments"},
    {"Deposits", [](TCalc &t, Currency a) { t.AddShopperDeposits(a); }, "3", "64", "Shopper Deposits"},
};

INSTANTIATE_TEST_SUITE_P(Rows, FixedRow, ::testing::ValuesIn(fixedCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(BookingTest, ZeroBookingsCreateNoRow)
{
    book([&] {
        calc->AddCashSale(Currency());
        calc->AddCard(1, Currency());
        calc->AddGST({});
    });
    // Zero amounts must not even create an empty row.
    EXPECT_EQ(trSumRows(), 0);
}

struct GstCase {
    const char *name;
    // The three figures go to rows 2/11, 2/10 and 2/15, in this order.
    GstAmounts amounts;
    Currency returns;
    // "categ/numbr" -> "DYES QYES"
    std::vector<std::pair<const char *, const char *>> rows;
};

class GstRows : public BookingTest, public ::testing::WithParamInterface<GstCase> {};

TEST_P(GstRows, BookEachNonZeroFigure)
{
    const GstCase &c = GetParam();
    book([&] {
        calc->AddGST(c.amounts);
        calc->AddGSTReturns(c.returns);
    });
    // Counting the rows shows that figures of zero created none, which looking up the expected
    // keys would not reveal.
    EXPECT_EQ(trSumRows(), int(c.rows.size()));
    for (const auto &[key, want] : c.rows) {
        const QString k = key;
        // Splits a key such as "2/11" into category and number.
        const auto row = trSum(k.section(u'/', 0, 0), k.section(u'/', 1));
        EXPECT_EQ(row.value("DYES") + " " + row.value("QYES"), want) << key;
    }
}

// The sign is treated differently by row. A negative exempt amount counts as quantity -1, while
// negative tax on 2/11 keeps quantity 1, and a return of -1.50 is booked on 2/111 as a positive
// 1.50.
const GstCase gstCases[] = {
    {"Sale",
     {money("1.50"), money("15.00"), money("4.00")},
     {},
     {{"2/11", "1.50 1.00"}, {"2/10", "15.00 1.00"}, {"2/15", "4.00 1.00"}}},
    {"NegativeExempt", {{}, {}, money("-4.00")}, {}, {{"2/15", "-4.00 -1.00"}}},
    {"Refund", {money("-1.50"), {}, {}}, money("-1.50"), {{"2/111", "1.50 1.00"}, {"2/11", "-1.50 1.00"}}},
};

INSTANTIATE_TEST_SUITE_P(Tax, GstRows, ::testing::ValuesIn(gstCases),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- rows of a sold line ----

TEST_F(BookingTest, DepartmentAndGroupRowsAreNamedOnlyWhenCreated)
{
    book([&] {
        calc->AddDepartmentSale(5, money("0.91"), money("10.00"), money("2"));
        calc->AddGroupSale(12, Currency(), money("3.00"), money("1"));
    });
    // Renamed in the back office: a later booking keeps the name.
    book([&] {
        // True means that the row was found and not added; the description passed in becomes its
        // name. An ASSERT inside the lambda leaves only the lambda, so the checks after it still
        // run.
        ASSERT_TRUE(calc->FindOrAddTrSum("1", "05", "Produce"));
        calc->AddDepartmentSale(5, money("0.09"), money("1.00"), money("1"));
    });
    const auto dept = trSum("1", "05");
    EXPECT_EQ(dept.value("DESCRIP"), "Produce");
    // 10.00 + 1.00, with quantity 2 + 1 and tax 0.91 + 0.09: the second booking adds to the same
    // row although its name has changed.
    EXPECT_EQ(dept.value("DYTD"), "11.00");
    EXPECT_EQ(dept.value("QYTD"), "3.00");
    EXPECT_EQ(dept.value("GSTYTD"), "1.00");
    EXPECT_EQ(trSum("8", "12").value("DESCRIP"), "Group 12");
}

TEST_F(BookingTest, NumbersAreRightAlignedKeysAndDiffer)
{
    book([&] {
        // False means that the row was added. Either way it becomes the current row, and AddTrSum,
        // which takes no key, books to whatever row is current.
        EXPECT_FALSE(calc->FindOrAddTrSum("5", "1", ""));
        calc->AddTrSum(money("1"), money("1"));
        EXPECT_FALSE(calc->FindOrAddTrSum("5", "01", ""));
        calc->AddTrSum(money("2"), money("1"));
        EXPECT_TRUE(calc->FindOrAddTrSum("5", "1", ""));
        calc->AddTrSum(money("4"), money("1"));
    });
    // The first and third bookings share the key "    1" and make 1 + 4 = 5.00, while "   01"
    // keeps its own 2.00.
    EXPECT_EQ(trSum("5", "1").value("DYES"), "5.00");
    EXPECT_EQ(trSum("5", "01").value("DYES"), "2.00");
    EXPECT_EQ(trSum("5", "1").value("DESCRIP"), "");
}

struct KeyCase {
    const char *name;
    std::function<void(TCalc &)> op;
    const char *categ, *numbr, *descrip;
};

class LineRow : public BookingTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LineRow, LandsOnItsKey)
{
    const KeyCase &c = GetParam();
    // Discount 6 gets a name before it is booked, and the row must carry it.
    ini->Discounts(6).SetName("Staff");
    book([&] { c.op(*calc); });
    const auto row = trSum(c.categ, c.numbr);
    // Stops here if the row is absent, so that a wrong key is reported as such and not as an empty
    // description.
    ASSERT_FALSE(row.isEmpty()) << c.categ << "/" << c.numbr;
    EXPECT_EQ(row.value("DESCRIP"), c.descrip);
    EXPECT_EQ(row.value("DYES"), "2.00");
}

// An hour goes to number hour + 1, so 9 gives "10" and 23 gives "24". An offer's number comes from
// its letters: "A" is 65 and "BA" is 66 x 256 + 65 = 16961. Discount 5 is on 5 x 100 + 89 = 589,
// but 6 and 10 lie a hundred higher, on 789 and 1189; 689 takes the numbers out of range, such as
// 11 and -1.
const KeyCase lineCases[] = {
    {"NineAm", [](TCalc &t) { t.AddTimeOfDay(9, money("2"), money("1")); }, "4", "10", "9am to 10am"},
    {"Midnight", [](TCalc &t) { t.AddTimeOfDay(0, money("2"), money("1")); }, "4", "01", "12am to 1am"},
    {"Afternoon", [](TCalc &t) { t.AddTimeOfDay(13, money("2"), money("1")); }, "4", "14", "1pm to 2pm"},
    {"LastHour", [](TCalc &t) { t.AddTimeOfDay(23, money("2"), money("1")); }, "4", "24", "23pm to 0am"},
    {"OfferOneLetter", [](TCalc &t) { t.AddOffer("A", "Two for one", money("2")); }, "7", "65",
     "Two for one"},
    {"OfferTwoLetters", [](TCalc &t) { t.AddOffer("BA", "Bulk", money("2")); }, "7", "16961", "Bulk"},
    {"PercentDiscount", [](TCalc &t) { t.AddDiscount(0, money("2"), money("1")); }, "3", "89", "% Discount"},
    {"NamedDiscount", [](TCalc &t) { t.AddDiscount(6, money("2"), money("1")); }, "3", "789", "Staff"},
    {"DiscountFive", [](TCalc &t) { t.AddDiscount(5, money("2"), money("1")); }, "3", "589", "ps_disc5De"},
    {"DiscountTen", [](TCalc &t) { t.AddDiscount(10, money("2"), money("1")); }, "3", "1189", "ps_disc10De"},
    {"DiscountEleven", [](TCalc &t) { t.AddDiscount(11, money("2"), money("1")); }, "3", "689",
     "Unknown Discount"},
    {"DiscountNegative", [](TCalc &t) { t.AddDiscount(-1, money("2"), money("1")); }, "3", "689",
     "Unknown Discount"},
    {"NewClerk", [](TCalc &t) { t.AddClerkSale("7", money("2"), money("1"), {}); }, "5", "7", ""},
};

INSTANTIATE_TEST_SUITE_P(Keys, LineRow, ::testing::ValuesIn(lineCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(BookingTest, TimeDescriptionKeepsItsTrailingBlank)
{
    // The function's own result ends in a blank, which the description read back from the table no
    // longer shows.
    EXPECT_EQ(TCalc::TimeDescription(9), "9am to 10am ");
    EXPECT_EQ(TCalc::TimeNumber(23), "   24");
    // Hours run from 0 to 23; 24 is refused rather than given a row of its own.
    EXPECT_THROW(TCalc::TimeNumber(24), AssertionFailure);
}

TEST_F(BookingTest, OfferWithoutAPositiveDiscountBooksNothing)
{
    book([&] {
        calc->AddOffer("A", "x", Currency());
        // Here the discount is positive but the code is empty, and that books nothing either.
        calc->AddOffer("", "x", money("1"));
    });
    EXPECT_EQ(trSumRows(), 0);
}

// The discount of a line is what its pricing took off, to the cent as its receipt prints it.
struct DiscountCase {
    const char *name;
    Currency gross, linetot, surcharge;
    // want is the exact amount in its shortest form, such as 0.5; stored is the same amount as the
    // two-decimal field reads back, 0.50.
    const char *want, *stored;
    const char *clerkStored; // DISCD columns, left empty when nothing was taken off
};

class LineDiscount : public BookingTest, public ::testing::WithParamInterface<DiscountCase> {};

TEST_P(LineDiscount, IsGrossLessTheTotalWithoutSurcharge)
{
    const DiscountCase &c = GetParam();
    // A line that belongs to no sale: its priced fields are set by hand, so no pricing runs and
    // the case controls each figure.
    TISell line(nullptr);
    line.QTY = money("1");
    line.GrossTotal = c.gross;
    line.LINETOT = c.linetot;
    line.SurchargeAmount = c.surcharge;
    // The surcharge is taken out of the total first: gross 10.00, total 9.50 and surcharge 0.50
    // give 10.00 - (9.50 - 0.50) = 1.00. With no discount the result must be exactly 0, not the
    // 0.0027 between 0.6627 and its 0.66 in cents.
    const Currency d = TCalc::LineDiscount(line);
    EXPECT_EQ(d.toPlain(), c.want);
    book([&] {
        calc->AddDiscount(0, d, line.QTY);
        calc->AddClerkSale("7", line.LINETOT, line.QTY, d);
    });
    // Unlike the fixed rows, a discount of zero still writes its row, with 0.00, while the clerk's
    // DISCD fields stay empty.
    EXPECT_EQ(trSum("3", "89").value("DYES"), c.stored);
    const auto clerk = trSum("5", "7");
    for (const char *p : {"YES", "WTD", "MTD", "YTD"})
        EXPECT_EQ(clerk.value(QString("DISCD") + p), c.clerkStored) << p;
}

const DiscountCase discountCases[] = {
    // 0.333 x 1.99 at 0 %: priced 0.6627, nothing taken off.
    {"NoDiscount", money("0.6627"), money("0.6627"), {}, "0", "0.00", ""},
    // 3.35 at 15 %: priced 2.8475, charged 2.85, so 0.50 off.
    {"FifteenPercent", money("3.35"), money("2.8475"), {}, "0.5", "0.50", "0.50"},
    // 4.50 at 5 %: priced 4.275, charged 4.28, so 0.22 off (not 0.225 to 0.23).
    {"FivePercentOfAHalfCent", money("4.50"), money("4.275"), {}, "0.22", "0.22", "0.22"},
    // 20.00 entered as a value at 5 %.
    {"ValueEntered", money("20.00"), money("19.00"), {}, "1", "1.00", "1.00"},
    // A surcharge on the line is not a discount.
    {"Surcharged", money("10.00"), money("9.50"), money("0.50"), "1", "1.00", "1.00"},
};

INSTANTIATE_TEST_SUITE_P(Lines, LineDiscount, ::testing::ValuesIn(discountCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(BookingTest, QuantityIsKeptExactlyAndRoundedOnlyByTheField)
{
    book([&] {
        calc->FindOrAddTrSum("1", "07", "");
        // Three decimals go in and the field with two stores 1234.57, so the rounding belongs to
        // the field and not to the caller.
        calc->AddTrSum(money("1"), money("1234.567"));
    });
    EXPECT_EQ(trSum("1", "07").value("QYES"), "1234.57");
}

TEST_F(BookingTest, LocateFindsTheKeyOrStopsAtTheNextRow)
{
    book([&] {
        for (const char *n : {"02", "05", "09"}) {
            // The number doubles as the description, so the checks below can tell which row is
            // current.
            calc->FindOrAddTrSum("2", n, n);
            calc->AddTrSum(money("1"), money("1"));
        }
        EXPECT_TRUE(calc->LocateTrSum("2", "05"));
        EXPECT_EQ(dm->tTrSum.AsString("DESCRIP"), "05");
        // A miss returns false and leaves the table on the next higher key, here 09. Past the last
        // key it stands at the end, so after false the current row is not the one asked for.
        EXPECT_FALSE(calc->LocateTrSum("2", "06"));
        EXPECT_EQ(dm->tTrSum.AsString("DESCRIP"), "09");
        EXPECT_FALSE(calc->LocateTrSum("3", "01"));
        EXPECT_TRUE(dm->tTrSum.Eof());
    });
}

// ---- bad input and refusals ----

TEST_F(BookingTest, OverflowLeavesTheFieldAndNamesItTwice)
{
    // The docket is held padded with blanks, but the log line below shows it trimmed.
    calc->Writer().Docket = "     4711";
    book([&] {
        calc->FindOrAddTrSum("2", "01", "Gross Sales");
        // Eleven digits do not fit the ten before the point in N 13.2, so the four D fields stay
        // as they were while the quantity of 1 is still booked.
        calc->AddTrSum(money("99999999999"), money("1")); // GST fields are N 12.2, D fields 13.2
        // Now the tax has ten digits where N 12.2 holds nine, so the four GST fields are left out
        // while amount and quantity go in. That makes DYES 1.00, QYES 2.00 and 4 + 4 = 8
        // overflows.
        calc->AddToTrSum({}, money("1000000000"), money("1"), money("1"));
    });
    const auto row = trSum("2", "01");
    EXPECT_EQ(row.value("DYES"), "1.00");
    EXPECT_EQ(row.value("QYES"), "2.00");
    EXPECT_EQ(row.value("GSTYES"), "");
    EXPECT_EQ(calc->Writer().Overflows(), 8);
    const QString log = logText();
    // The first log line gives the value that did not fit; the second, from the writer, gives the
    // row and the docket needed to find the sale.
    EXPECT_TRUE(log.contains("TDM.SetCurrencyField - 99999999999 does not fit TRSUM100.DBF.DYES"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("TRSUM100.DBF row 2   01 field GSTYES not written, docket 4711"))
        << log.toStdString();
}

TEST_F(BookingTest, TableLeftOpenIsAnAssertionAndWritesNothing)
{
    // WithTrSum insists on opening the table itself, so one left open by earlier code is reported
    // before any work runs.
    dm->tTrSum.Open();
    try {
        // Called directly instead of through book(), because the caller's name must appear in the
        // message.
        calc->WithTrSum("TCalc.AddCashSale", [&] { calc->AddCashSale(money("1")); });
        FAIL() << "no assertion";
    } catch (const AssertionFailure &e) {
        EXPECT_NE(std::string(e.what()).find("TRSUM unexpectedly active in TCalc.AddCashSale"),
                  std::string::npos);
    }
    dm->tTrSum.Close();
    EXPECT_EQ(trSumRows(), 0);
}

TEST_F(BookingTest, WorkThatFailsStillClosesTheTable)
{
    // Card 7 trips an assertion inside the work. The table must be closed on that path too, or the
    // next booking would fail on finding it open.
    EXPECT_THROW(book([&] { calc->AddCard(7, money("1")); }), AssertionFailure);
    EXPECT_FALSE(dm->tTrSum.Active());
}

TEST_F(BookingTest, RowLockedByAnotherTillIsAnErrorAfterTheTriesAndChangesNothing)
{
    // The row must exist first, so that the locked booking is an update and not an append.
    book([&] {
        calc->FindOrAddTrSum("2", "04", "Cash in Drawer");
        calc->AddTrSum(money("5"), money("1"));
    });
    Peer peer;
    // Locks record 1, which is the row just booked, as it is the only one in the table.
    ASSERT_TRUE(peer.start({"lock", data + "/TRSUM100.DBF", "1"}));
    // Records the pauses between tries, which are checked below: ten tries have nine gaps, 9 x 50
    // = 450 ms.
    test::RetryWaits waits;
    try {
        book([&] { calc->AddCashInDrawer(money("1")); });
        FAIL() << "booked under another's lock";
    } catch (const BookingError &e) {
        EXPECT_STREQ(e.what(), "Could not lock TRSUM100.DBF row 2   04");
    }
    // Ten tries, 50 ms apart: about half a second.
    EXPECT_EQ(waits.waits(), std::vector<std::chrono::milliseconds>(9, std::chrono::milliseconds(50)));
    EXPECT_TRUE(logText().contains("BookingWriter - Could not lock TRSUM100.DBF row 2   04"));
    EXPECT_EQ(trSum("2", "04").value("DYES"), "5.00");
    EXPECT_FALSE(dm->tTrSum.Active());
}

TEST_F(BookingTest, AppendDuringAnotherTillsWholeFileLockIsAnError)
{
    Peer peer;
    ASSERT_TRUE(peer.start({"filelock", data + "/TRSUM100.DBF"}));
    dbf::LockWaits shortWaits;
    // Cuts the append to two tries a millisecond apart, so the test does not sit through the
    // normal waits.
    shortWaits.append = {2, std::chrono::milliseconds(1)};
    dbf::setLockWaits(shortWaits);
    try {
        book([&] { calc->AddCashSale(money("1")); });
        // ADD_FAILURE and not FAIL: FAIL would return at once and skip the restoring of the lock
        // waits below, which later tests rely on.
        ADD_FAILURE() << "appended under another's whole-file lock";
    } catch (const BookingError &e) {
        EXPECT_NE(std::string(e.what()).find("Could not append TRSUM100.DBF row 3   80"), std::string::npos)
            << e.what();
    }
    dbf::setLockWaits(dbf::LockWaits());
    EXPECT_EQ(trSumRows(), 0);
}

// ---- two tills at once ----

// One till of the race below: run by the parent with the data folder in NORVIK_BOOKING_PEER;
// says "ready", waits for a line, books the same missing row 500 times.
TEST_F(BookingTest, PeerTill)
{
    const QString folder = qEnvironmentVariable("NORVIK_BOOKING_PEER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by RaceForAMissingRow";
    // The fixture's module was opened on this process's own folder. Both objects are dropped, calc
    // first, and rebuilt on the parent's folder so that the two tills share one table.
    calc.reset();
    dm.reset();
    setHalcyon(folder + "/");
    makeDM();
    calc = std::make_unique<TCalc>(*dm, *ini);
    const Currency amount = Currency::parse(qEnvironmentVariable("NORVIK_BOOKING_AMOUNT").toStdString());
    // endl flushes, which matters on a pipe: the parent waits for this word before it lets either
    // till start.
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    // Each round opens and closes the table anew, so the two tills keep interleaving instead of
    // one holding the table throughout.
    for (int i = 0; i < 500; ++i)
        book([&] {
            calc->FindOrAddTrSum("2", "50", "Race");
            calc->AddTrSum(amount, money("1"));
        });
    std::cout << "booked" << std::endl;
}

TEST_F(BookingTest, RaceForAMissingRowEndsInOneRowWithBothSums)
{
    // A child has this variable set and must not start tills of its own.
    if (!qEnvironmentVariableIsEmpty("NORVIK_BOOKING_PEER"))
        GTEST_SKIP();
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QProcess tills[2];
    // Different amounts make a lost booking traceable: the missing sum shows which till lost it.
    const char *amounts[] = {"1.00", "0.01"};
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NORVIK_BOOKING_PEER", data);
        env.insert("NORVIK_BOOKING_AMOUNT", amounts[i]);
        tills[i].setProcessEnvironment(env);
        tills[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tills[i].start(self, {"--gtest_filter=BookingTest.PeerTill"});
    }
    // Reads until the word has arrived or two minutes pass without output, and returns what came
    // so far. The caller must therefore check for the word itself.
    auto waitFor = [](QProcess &p, const char *word) {
        QByteArray out;
        while (!out.contains(word))
            if (!p.waitForReadyRead(120000))
                return out;
            else
                out += p.readAllStandardOutput();
        return out;
    };
    // Both tills must be ready before either is told to go; otherwise the first could create the
    // row long before the second looks for it.
    for (QProcess &p : tills)
        ASSERT_TRUE(waitFor(p, "ready\n").contains("ready\n"));
    for (QProcess &p : tills)
        p.write("go\n");
    for (QProcess &p : tills) {
        // Starts with an empty buffer. Nothing is lost from the earlier read, because a till
        // prints nothing between "ready" and its "go".
        const QByteArray out = waitFor(p, "booked\n");
        EXPECT_TRUE(out.contains("booked\n")) << out.toStdString();
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0);
    }
    const auto rows = test::readDbfRows(data + "/TRSUM100.DBF");
    // Two rows here would mean that both tills added the key. Stopping also keeps rows[0] valid
    // below.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("NUMBR"), "   50");
    EXPECT_EQ(rows[0].value("QYTD"), "1000.00");
    // 500 x 1.00 + 500 x 0.01 = 505.00, over 2 x 500 = 1000 bookings.
    EXPECT_EQ(rows[0].value("DYTD"), "505.00");
}

// ---- journal hooks ----

TEST_F(BookingTest, WriterReportsEachCounterBeforeTheWriteAndEachAppendAfterIt)
{
    // Creates the row before the hooks are set, so that the next booking reports changed counters
    // and no append.
    book([&] { calc->AddCashInDrawer(money("5")); });
    std::vector<BookingWriter::Change> changes;
    QStringList appends;
    calc->Writer().OnChange = [&](const std::vector<BookingWriter::Change> &c) {
        // Not yet written: the row still reads as before.
        EXPECT_EQ(trSum("2", "04").value("DYES"), "5.00");
        changes.insert(changes.end(), c.begin(), c.end());
        // An empty answer lets every change through.
        return std::vector<bool>{};
    };
    calc->Writer().OnAppend = [&](const QString &table, const QString &key) { appends << table + " " + key; };
    book([&] {
        calc->AddCashInDrawer(money("2.50"));
        calc->FindOrAddTrSum("2", "77", "New Row");
    });
    ASSERT_FALSE(changes.empty());
    for (const auto &c : changes) {
        EXPECT_EQ(c.Table, "TRSUM100.DBF");
        // The key is the category followed by the number in its five places.
        EXPECT_EQ(c.Key, "2   04");
        EXPECT_EQ(c.Amount, c.Field.startsWith('Q') ? money("1") : money("2.50")) << c.Field.toStdString();
    }
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(), [](const auto &c) { return c.Field == "DYES"; }), 1);
    // Row 04 existed already, so the new row 77 is the single append reported.
    EXPECT_EQ(appends, QStringList{"TRSUM100.DBF 2   77"});
    EXPECT_EQ(trSum("2", "04").value("DYES"), "7.50");

    // A journal that cannot take the change stops the write.
    calc->Writer().OnChange = [](const std::vector<BookingWriter::Change> &) -> std::vector<bool> {
        throw std::runtime_error("journal full");
    };
    // The hook runs ahead of the write, so its exception passes through to the caller and the row
    // keeps 7.50.
    EXPECT_THROW(book([&] { calc->AddCashInDrawer(money("1")); }), std::runtime_error);
    EXPECT_EQ(trSum("2", "04").value("DYES"), "7.50");

    // Changes answered false are left as they are.
    calc->Writer().OnChange = [](const std::vector<BookingWriter::Change> &c) {
        std::vector<bool> make;
        // The answer holds one flag for each change, in the order in which they came.
        for (const auto &one : c)
            make.push_back(one.Field != "DYES");
        return make;
    };
    book([&] { calc->AddCashInDrawer(money("1")); });
    EXPECT_EQ(trSum("2", "04").value("DYES"), "7.50");
    // 5.00 + 2.50 + 1.00 = 8.50, while the refused DYES stays at 7.50: a refusal holds back one
    // field, not the whole row.
    EXPECT_EQ(trSum("2", "04").value("DMTD"), "8.50");
}

// ---- an append cut short ----

// An appender that died holding its append claim (owner "<sale>#a<count>"): the next append
// completes the cut append and stores for the owner whether the dead append's record count was
// raised (its row there) or not; the claim goes.
class CutAppend : public BookingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CutAppend, NextAppendTellsTheDeadAppenderWhetherItsRowLanded)
{
    const bool raised = GetParam();
    book([&] { calc->AddCashInDrawer(money("5")); });
    const std::uint32_t rows = std::uint32_t(trSumRows());
    // A claim notes the record count before its append. With one row in the table, a claim at 0
    // means that the count was raised and the row landed; a claim at 1 means that it was not.
    const std::uint32_t count = raised ? rows - 1 : rows;
    const RowClaims claims(data);
    // The owner carries the count as well, giving "001-77#a0" or "001-77#a1" here, so the outcome
    // can be looked up for exactly this append.
    const QString owner = BookingWriter::AppendOwner(QStringLiteral("001-77"), count);
    ASSERT_TRUE(claims.PlaceAppend(QStringLiteral("TRSUM100.DBF"), count, nullptr, owner));
    ASSERT_EQ(claims.FindAppend(QStringLiteral("TRSUM100.DBF")), count);
    EXPECT_EQ(claims.FindAppendOwner(QStringLiteral("TRSUM100.DBF")), owner);

    // An ordinary append by another booking is all it takes to settle the dead claim; no separate
    // repair is called.
    book([&] { calc->FindOrAddTrSum("2", "77", "New Row"); });
    EXPECT_FALSE(claims.FindAppend(QStringLiteral("TRSUM100.DBF")).has_value());
    // The outcome outlives the claim, so the dead appender's side can still learn whether its row
    // is there.
    EXPECT_EQ(claims.OutcomeOf(owner, QStringLiteral("TRSUM100.DBF"), 0),
              raised ? RowClaims::Outcome::Written : RowClaims::Outcome::NotWritten);
    // One row more in both cases: settling the claim neither adds a row for the dead append nor
    // removes one.
    EXPECT_EQ(trSumRows(), int(rows) + 1);
}

INSTANTIATE_TEST_SUITE_P(Claims, CutAppend, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &I) { return I.param ? "Raised" : "NotRaised"; });

} // namespace
