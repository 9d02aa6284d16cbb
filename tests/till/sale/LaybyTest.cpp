// Laybys: the layby row of a new layby sale, and deleting a layby with its bookings reversed.
#include "DebtorBooksFixture.h"

#include "core/base/Exceptions.h"
#include "support/TestRetry.h"

using namespace norvik;
using namespace data_test;
using namespace sale_test;

namespace {

// Fixture for a layby sale of two apples and its deletion. The helpers write the layby, its
// headers and its lines straight into the tables, the test runs the booking, and the results are
// read back from the files.
class Layby : public DebtorBooksTest {
protected:
    void SetUp() override
    {
        SetUpDebtors();
        shopperAccount = "SHOP1";
        shopperName = "Jo Smith";
        replies.insert("GLOBAL", {bar("NUMBER|950"), bar("STAT|OK|0")});
        // Ten on hand in both the item and its stock row, with one stock unit per sale, so two
        // apples coming back must make twelve in each.
        addRow(dm->tPLU_, {{"PLU_NUM", "APPLE"}, {"STOKCODE", "APPLES"}, {"QTYPERSALE", "1"},
                           {"PQTYONHAND", "10"}, {"PRICE1", "50"}});
        addRow(dm->tStock, {{"STOKCODE", "APPLES"}, {"TOTALSTOCK", "10"}});
    }

    // Layby 900 of 100.00 with 50.00 paid: its sale header (unless gone) and a payment of 30.00.
    void layby(bool withSaleHeader = true)
    {
        // 100 less 50 owing makes 50.00 paid, the sum a deletion must give back. The payment row
        // below accounts for only 30 of it, so a refund added up from payment rows would be wrong.
        addRow(dm->tLaybyHead, {{"NUMBER", "      900"}, {"CUSTOMER", "SHOP1"}, {"INVTOTAL", "100"},
                                {"OWING", "50"}, {"GSTAMOUNT", "9.09"}});
        if (withSaleHeader)
            addRow(dm->tPosHead, {{"NUMBER", "      900"}, {"TR_TYPE", "LBY"}, {"INVTOTAL", "100"}});
        addRow(dm->tPosHead,
               {{"NUMBER", "      901"}, {"TR_TYPE", "LPY"}, {"LAYBY_ACC", "      900"}, {"CASH_AMT", "30"}});
        saleLine({{"CODE", "APPLE"}, {"QTY", "2"}, {"PRICE", "50"}, {"LINETOT", "100"}, {"DEPT", "5"},
                  {"GROUP", "2"}, {"STAX", "1"}});
    }
    // The list is taken by value, as the layby's number is added to it here; callers leave TRSNUM
    // out.
    void saleLine(Fields f)
    {
        f.push_back({"TRSNUM", "      900"});
        addRow(dm->tPosLine, f);
    }

    // As the layby form calls it: the layby's row current, the lines open on its sale's first.
    bool deleteLayby(const QString &number = "      900")
    {
        TDbfDataSet &l = dm->tLaybyHead;
        TDbfDataSet &lines = dm->tPosLine;
        // The index is chosen before the table is opened, and the key searches below go by it.
        l.SetIndexName("LYBNUMHD");
        lines.SetIndexName("POSNUMLN");
        l.Open();
        lines.Open();
        bool done = false;
        // DeleteLayby may throw, as it does when no transaction number is to be had. The tables
        // are closed on that path too, so the caller can go on to compare the files, and the
        // exception is passed on.
        try {
            EXPECT_TRUE(l.FindKey(number));
            // The key is the nine-character number filled with blanks to twelve. The result is not
            // checked because a layby without lines is a valid case here.
            lines.FindKey(number.leftJustified(12, u' '));
            done = bookings->DeleteLayby();
        } catch (...) {
            lines.Close();
            l.Close();
            throw;
        }
        lines.Close();
        l.Close();
        return done;
    }

    // TR_TYPE by NUMBER of the transaction headers.
    QHash<QString, QString> types()
    {
        QHash<QString, QString> out;
        for (const Row &r : rows("POSHEAD.DBF"))
            out.insert(r.value("NUMBER").trimmed(), r.value("TR_TYPE"));
        return out;
    }
    // The raw file, for tests that must prove that not one byte was written.
    QByteArray bytes(const char *file) { return test::readFile(data + "/" + file); }
};

TEST_F(Layby, NewLaybyWritesItsRowAndBooksSalesAndDeposit)
{
    // The number stamped on the docket becomes the number of the layby row.
    state.StampDocket("      900");
    SaleState::Totals totals = state.GetTotals();
    totals.Tax = money("9.09");
    state.RecordTotals(totals);
    // A total of 100 with 20 paid now leaves the 80.00 expected in OWING.
    tenders->SetSaleTotal(money("100"));
    tenders->SetPaymentAmount(money("20"));
    calc->WithTrSum("test", [&] { bookings->ProcessLaybySale(); });
    const auto l = rows("LAYBYHED.DBF");
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].value("NUMBER"), "      900");
    EXPECT_EQ(l[0].value("CUSTOMER"), "SHOP1");
    EXPECT_EQ(l[0].value("INVDATE"), "2025-03-04");
    EXPECT_EQ(l[0].value("INVTOTAL"), "100.00");
    EXPECT_EQ(l[0].value("OWING"), "80.00");
    EXPECT_EQ(l[0].value("GSTAMOUNT"), "9.09");
    EXPECT_EQ(l[0].value("CLERK"), "    7");
    // The whole sale is booked at once, 100.00, and the deposit of 20.00 separately.
    EXPECT_EQ(trSum("3", "99"), "100.00|1.00");
    EXPECT_EQ(trSum("3", "91"), "20.00|1.00");
    EXPECT_FALSE(dm->tLaybyHead.Active());
}

TEST_F(Layby, DeletionTurnsTheHeadersAndReversesTheBookings)
{
    layby();
    // A part-payment line has no item behind it. It must neither raise the missing-item message
    // nor count among the goods: the department is reversed by 100.00 and 2, the apples alone.
    saleLine({{"CODE", "PPCASH"}, {"PRICE", "20"}, {"PSTATUS", "PP"}});
    ASSERT_TRUE(deleteLayby());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(state.GetDocketNo(), "      950");

    // The sale and payment headers stay in the file under a changed type, LBY to LBD and LPY to
    // LPD, and a new header of type LBR takes the next number, 950.
    const auto t = types();
    EXPECT_EQ(t.value("900"), "LBD");
    EXPECT_EQ(t.value("901"), "LPD");
    EXPECT_EQ(t.value("950"), "LBR");
    for (const Row &r : rows("POSHEAD.DBF"))
        if (r.value("TR_TYPE") == "LBR") {
            // The money handed back, negative: the 50.00 paid on the layby, while INVTOTAL keeps
            // the full 100.00.
            EXPECT_EQ(r.value("CASH_AMT"), "-50.00");
            EXPECT_EQ(r.value("INVTOTAL"), "100.00");
            EXPECT_EQ(r.value("LAYBY_ACC"), "      900");
            EXPECT_EQ(r.value("CUSTOMER"), "SHOP1");
            EXPECT_EQ(r.value("COMMENT"), "Jo Smith");
            EXPECT_EQ(r.value("TRN_TIME"), "14:05");
            EXPECT_EQ(r.value("STORNUM"), "100");
            EXPECT_EQ(r.value("TERMINAL"), "002");
        }

    EXPECT_EQ(trSum("2", "13"), "50.00|1.00");
    EXPECT_EQ(trSum("3", "187"), "50.00|1.00");
    EXPECT_EQ(trSum("3", "287"), "100.00|1.00");
    EXPECT_EQ(trSum("2", "04"), "-50.00|1.00");
    EXPECT_EQ(trSum("2", "02"), "-100.00|-1.00");
    // The tax of the layby is booked here; the cash-accounting test below expects no such row.
    EXPECT_EQ(trSum("2", "111"), "9.09|1.00");
    // Department 5 and group 2 of the apple line, each reversed by its total and its quantity of
    // 2.
    EXPECT_EQ(trSum("1", "05"), "-100.00|-2.00");
    EXPECT_EQ(trSum("8", "02"), "-100.00|-2.00");
    EXPECT_EQ(rows("PLU__100.DBF").value(0).value("PQTYONHAND"), "12.000");
    EXPECT_EQ(rows("STOCK10_.DBF").value(0).value("TOTALSTOCK"), "12.000");
    // DeleteLayby opens these tables itself and must leave them closed.
    for (TDbfDataSet *table : {&dm->tPosHead, &dm->tTrSum, &dm->tPLU_, &dm->tStock})
        EXPECT_FALSE(table->Active()) << table->Name.toStdString();
}

// One payment header is enough to go ahead without the sale header. An item no longer on file
// gives a message but does not stop the deletion.
TEST_F(Layby, SaleHeaderGoneButPaymentsPresentIsStillDeleted)
{
    ini->GSTMethod.SetValue(0);
    layby(false);
    saleLine({{"CODE", "GONE"}, {"QTY", "1"}, {"PRICE", "5"}, {"LINETOT", "5"}, {"DEPT", "5"}});
    ASSERT_TRUE(deleteLayby());
    EXPECT_EQ(types().value("901"), "LPD");
    EXPECT_EQ(types().value("950"), "LBR");
    EXPECT_EQ(trSum("2", "111"), "") << "no tax rows on cash accounting";
    EXPECT_EQ(boxes, QStringList{"Check PLU Database: PLU Item has mysteriously disappeared from PLU List : GONE"});
}

// FUEL is sold by value, 45 at 1.50, but the 30 on the line is already the quantity. The stock
// must go from 100 to 130, so neither the value nor a newly worked-out figure may be added.
TEST_F(Layby, ValueEnteredLineComesBackByItsQuantity)
{
    addRow(dm->tPLU_, {{"PLU_NUM", "FUEL"}, {"STOKCODE", "DIESEL"}, {"QTYPERSALE", "1"}, {"PQTYONHAND", "100"},
                       {"PRICE1", "1.50"}, {"CALCQTY", "T"}});
    addRow(dm->tStock, {{"STOKCODE", "DIESEL"}, {"TOTALSTOCK", "100"}});
    layby();
    saleLine({{"CODE", "FUEL"}, {"QTY", "30"}, {"PRICE", "1.50"}, {"LINETOT", "45"}, {"DEPT", "5"}});
    saleLine({{"CODE", "PPCASH"}, {"PRICE", "20"}, {"PSTATUS", "PP"}});
    ASSERT_TRUE(deleteLayby());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    // The file also holds the apple row, so the fuel row is picked by its code, not by its place.
    for (const Row &r : rows("PLU__100.DBF"))
        if (r.value("PLU_NUM") == "FUEL") {
            EXPECT_EQ(r.value("PQTYONHAND"), "130.000");
        }
    for (const Row &r : rows("STOCK10_.DBF"))
        if (r.value("STOKCODE") == "DIESEL") {
            EXPECT_EQ(r.value("TOTALSTOCK"), "130.000");
        }
}

TEST_F(Layby, SecondDeletionIsRefusedAndChangesNothing)
{
    layby();
    ASSERT_TRUE(deleteLayby());
    boxes.clear();
    // Counted before the second try: a refusal must come before a transaction number is asked for,
    // or the number would be used up for nothing.
    const int requests = sent.size();
    const QByteArray heads = bytes("POSHEAD.DBF"), summary = bytes("TRSUM100.DBF"), items = bytes("PLU__100.DBF");
    EXPECT_FALSE(deleteLayby());
    EXPECT_EQ(boxes, QStringList{"Delete Failed: Layby 900 has already been deleted."});
    EXPECT_EQ(sent.size(), requests) << "no transaction number taken";
    EXPECT_EQ(bytes("POSHEAD.DBF"), heads);
    EXPECT_EQ(bytes("TRSUM100.DBF"), summary);
    EXPECT_EQ(bytes("PLU__100.DBF"), items);
}

// The flags choose what goes wrong: no headers for the layby, a payment row locked by a peer, or
// no number to be had.
struct RefusalCase {
    const char *name;
    bool headers;
    bool paymentLocked;
    bool noNumber;
    const char *box; // null: SilentAbort
};

class LaybyRefusal : public Layby, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LaybyRefusal, ChangesNothing)
{
    const RefusalCase &c = GetParam();
    if (c.headers) {
        layby();
    } else {
        // A header of another layby keeps the table from being empty, so the refusal must come
        // from finding no match.
        addRow(dm->tLaybyHead, {{"NUMBER", "      900"}, {"INVTOTAL", "100"}, {"OWING", "50"}});
        addRow(dm->tPosHead, {{"NUMBER", "      777"}, {"TR_TYPE", "LBY"}});
    }
    // Takes the place of the good reply from SetUp, so no number is given out.
    if (c.noNumber)
        replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    Peer peer;
    if (c.paymentLocked) {
        // The lock is on the payment's header, not on the layby row, which shows that the payments
        // have to be free as well before the first one is changed.
        ASSERT_TRUE(peer.start({"lock", data + "/POSHEAD.DBF", QString::number(recordOf(dm->tPosHead, "NUMBER", "901"))}));
    }
    test::RetryWaits waits;
    const QByteArray heads = bytes("POSHEAD.DBF"), summary = bytes("TRSUM100.DBF");
    if (c.box) {
        EXPECT_FALSE(deleteLayby());
        EXPECT_EQ(boxes, QStringList{c.box});
    } else {
        EXPECT_THROW(deleteLayby(), SilentAbort);
    }
    EXPECT_EQ(bytes("POSHEAD.DBF"), heads);
    EXPECT_EQ(bytes("TRSUM100.DBF"), summary);
    // The helper never opens this table, so DeleteLayby has to close it on each way out, the
    // exception included.
    EXPECT_FALSE(dm->tPosHead.Active());
}

// The first two are refusals with a message and a false result. The last ends in SilentAbort
// without a box of its own, and must leave the files just as untouched.
const RefusalCase refusalCases[] = {
    {"NoHeader", false, false, false, "Delete Failed: Could not find original layby in PosHead.DBF !"},
    {"PaymentLockedElsewhere", true, true, false,
     "Delete Failed: Layby 900 is in use at another terminal. Please try again."},
    {"NoTransactionNumber", true, false, true, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, LaybyRefusal, ::testing::ValuesIn(refusalCases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
