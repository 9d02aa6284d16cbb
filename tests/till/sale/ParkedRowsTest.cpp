// A sale's lines and part payments written to a transfer file of the parked-sale layout and read
// back, with the file checked by python3-dbf.
#include "support/till/DataTestSupport.h"

#include "support/DbfRows.h"
#include "support/FakeTenders.h"
#include "support/TestFiles.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/tables/ParkedRows.h"
#include "till/sale/values/KavSellItem.h"

#include <QDir>

using namespace norvik;
using namespace data_test;
using norvik::test::FakeTenders;
using norvik::test::readDbfRows;

namespace {

Currency cur(const char *text)
{
    return Currency::parse(text);
}

// Two sales share one set of helpers and one sale state: `sale` is filled and written, `back` is
// filled by reading the file. Because the state and the tenders are shared, a test that checks
// them after a read must first change what the write left there.
class ParkedRows : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        clerk = std::make_unique<TPosClerk>(SaleDataSource(), *ini, *store);
        for (TSell *s : {&sale, &back}) {
            s->Ini = ini.get();
            s->Store = store.get();
            s->Tenders = &tenders;
            s->Clerk = clerk.get();
            s->Services = &services;
            // The clock stands at 12:30 on 4 March 2025, the same day that the lines and part
            // payments carry, so results do not depend on when the test runs.
            s->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(12, 30)); };
        }
        store->TaxRatesLoaded = true;
        state.SetTableName("T5");
        state.SetOrderNo("042");
        state.SetCovers(4);
        // The folder must exist before write() creates PARK.DBF in it, and a failure here stops
        // the test at once.
        ASSERT_TRUE(QDir().mkpath(data + "/Table"));
    }

    // Adds a cleared line to the end of `sale` and returns it by reference, so that a test can
    // change single fields afterwards. The line total is worked out here from quantity and price,
    // 2 x 3.5 = 7, and is not updated if a test changes QTY later.
    TISell &line(const char *code, const char *time, const char *qty, const char *price)
    {
        TISell &l = sale.GetItem(sale.AddLine());
        l.Clear();
        l.SetCode(code);
        l.SetDescr(QStringLiteral("Item ") + code);
        l.QTY = cur(qty);
        l.SetAllPrices(cur(price));
        l.SetLineTotal(Currency::mul(cur(qty), cur(price)));
        l.DATE = "20250304";
        l.TIME = time;
        l.CLERK = "   12";
        l.LEVEL = 1;
        return l;
    }

    TIPartPay &partPay(const char *code, const char *time, const char *amount)
    {
        // Part payments count from 1: the counter is raised first and its new value is the index
        // of the new entry.
        TIPartPay &p = sale.GetPartPay(++sale.PartPayCount);
        p.Clear();
        p.CODE = code;
        p.DESCR = code;
        p.Amount = cur(amount);
        p.DATE = "20250304";
        p.TIME = time;
        p.CLERK = "   12";
        return p;
    }

    // Writes the sale to a fresh transfer file made from the store's parked-sale table.
    void write()
    {
        dbf::DbfTable layout;
        layout.open(LocalPath(data + "/SUSP_100.DBF"));
        layout.copyStructure(LocalPath(path()), true);
        layout.close();
        TDbfDataSet t("tGeneric", "PARK.DBF");
        t.DatabaseName = data + "/Table";
        t.OpenExclusive();
        // The callback gets the number of rows written so far, which the first test checks as 1,
        // 2, 3, 4.
        SaveParkedSale(sale, t, [this](int rows) { progress << rows; });
        t.Close();
    }

    // Loads the file left by write() into `back`, so write() has to run first. `back` is not
    // cleared here; `append` tells the loader to add to what it already holds.
    void read(bool append = false)
    {
        TDbfDataSet t("tGeneric", "PARK.DBF");
        t.DatabaseName = data + "/Table";
        t.Open();
        LoadParkedSale(back, t, append);
        t.Close();
    }

    QString path() const { return data + "/Table/PARK.DBF"; }

    TSell sale;
    TSell back;
    FakeTenders tenders;
    std::unique_ptr<TPosClerk> clerk;
    QList<int> progress;
};

// Rows are merged by time, not by kind. The part payment and line B both have 1205, and on that
// tie the part payment comes first, which gives A, PPCASH, B, C.
TEST_F(ParkedRows, RowsFollowTheTimeOfEachLineAndPartPayment)
{
    state.ApplySaleDiscount(3);
    state.MarkVIP(true);
    // Stands in for the lookup of the shopper's account; its result is expected in ACCOUNT on all
    // four rows.
    sale.Park.ShopperAccount = [] { return QStringLiteral("CLUB77"); };
    line("A", "1200", "2", "3.5").SetSeat("1");
    line("B", "1205", "1", "4").Flags = 2;
    line("C", "1210", "1", "1");
    partPay("PPCASH", "1205", "5");
    write();
    EXPECT_EQ(progress, (QList<int>{1, 2, 3, 4}));

    const auto rows = readDbfRows(path());
    ASSERT_EQ(rows.size(), 4);
    struct Expect {
        const char *code;
        const char *status;
        const char *pstatus;
        const char *price;
        const char *itemnum;
    };
    // STATUS packs sale and line marks into one number. Discount 3 in bits 12-14 is 3 x 4096 =
    // 12288, the VIP mark adds 32768, together 45056; line B adds its own Flags of 2, giving
    // 45058. The part payment row carries the sale marks too, and B is still item 2 after it, so a
    // part payment uses up no item number.
    const Expect expected[] = {{"A", "45056", "", "3.5000", "1"},
                               {"PPCASH", "45056", "PP", "5.0000", "1"},
                               {"B", "45058", "", "4.0000", "2"},
                               {"C", "45056", "", "1.0000", "3"}};
    for (int i = 0; i < 4; ++i) {
        const auto &r = rows[i];
        EXPECT_EQ(r.value("CODE").trimmed(), expected[i].code) << i;
        EXPECT_EQ(r.value("STATUS").trimmed(), expected[i].status) << i;
        EXPECT_EQ(r.value("PSTATUS").trimmed(), expected[i].pstatus) << i;
        EXPECT_EQ(r.value("PRICE").trimmed(), expected[i].price) << i;
        EXPECT_EQ(r.value("ITEMNUM").trimmed(), expected[i].itemnum) << i;
        // Values of the whole sale, such as table, order number and covers, are repeated on each
        // row, part payment included.
        EXPECT_EQ(r.value("NAME").trimmed(), "T5") << i;
        EXPECT_EQ(r.value("TAKEAWAY").trimmed(), "042") << i;
        EXPECT_EQ(r.value("ACCOUNT").trimmed(), "CLUB77") << i;
        EXPECT_EQ(r.value("COVERS").trimmed(), "4") << i;
    }
    EXPECT_EQ(rows[0].value("SEAT").trimmed(), "1");
    EXPECT_EQ(rows[0].value("QTY").trimmed(), "2.0000");
    EXPECT_EQ(rows[0].value("LINETOT").trimmed(), "7.0000");
}

TEST_F(ParkedRows, ReadingBackRestoresTheSale)
{
    state.ApplySaleDiscount(3);
    state.MarkVIP(true);
    line("A", "1200", "2", "3.5").SetSeat("1");
    line("B", "1205", "1", "4").Flags = 2;
    TISell &valued = line("V", "1206", "4", "10");
    // A line priced by value: its price is 10 but its unit value is 2.5, and both must survive the
    // trip through the file.
    valued.LCALC = true;
    valued.ValueUnitPrice = cur("2.5");
    partPay("PPCASH", "1201", "20");
    partPay("PPCASHOUT", "1202", "5");
    partPay("PPTIP", "1203", "1");
    partPay("PPTIP", "1204", "2");
    write();

    // The state is shared by both sales, so it is blanked here; otherwise the checks below would
    // pass on values left over from before the write.
    state.ApplySaleDiscount(0);
    state.MarkVIP(false);
    state.SetOrderNo(QString());
    state.SetCovers(0);
    // Starts as a text the loader would not pass, so the blank expected below proves that the hook
    // was called with an empty account.
    QString shopper = "none";
    back.Park.SetFrequentShopper = [&](const QString &account) { shopper = account; };
    // Runs for each line being loaded. The caption "Grill A" checked below shows that CODE is
    // already filled in when the hook is called.
    back.Park.ItemExtras = [](TISell &l) {
        l.SetQtyBreak(1, cur("6"));
        l.KPCAPTION = "Grill " + l.CODE;
    };
    read();

    ASSERT_EQ(back.LineCount(), 3);
    ASSERT_EQ(back.PartPayCount, 4);
    EXPECT_EQ(state.GetSaleDiscount(), 3);
    EXPECT_TRUE(state.IsVIPSale());
    EXPECT_EQ(state.GetOrderNo(), "042");
    EXPECT_EQ(state.GetCovers(), 4);
    EXPECT_EQ(shopper, "");
    // Cash out is taken off the cash paid, 20 - 5 = 15, and tips are kept apart. Of the two tips
    // the second stands, 2 and not the sum 3.
    EXPECT_EQ(tenders.partPaid, cur("15"));
    EXPECT_EQ(tenders.tip, cur("2"));

    const TISell &a = back.GetItem(1);
    EXPECT_EQ(a.CODE, "A");
    EXPECT_EQ(a.SEAT, "  1");
    EXPECT_EQ(a.QTY, cur("2"));
    EXPECT_EQ(a.GetPrice(0), cur("3.5"));
    EXPECT_EQ(a.GetBasePrice(2), cur("3.5"));
    EXPECT_EQ(a.GetQtyBreak(1), cur("6"));
    EXPECT_EQ(a.KPCAPTION, "Grill A");
    EXPECT_TRUE(a.Suspended);
    EXPECT_TRUE(a.PRTPRICE);
    EXPECT_EQ(a.OfferID, "");

    const TISell &b = back.GetItem(2);
    EXPECT_EQ(b.Flags, 2);
    // A line parked with Flags 2 comes back with "?" as its offer and its own price of 4 as the
    // offer price, whereas line A, without the flag, has a blank offer.
    EXPECT_EQ(b.OfferID, "?");
    EXPECT_EQ(b.OfferPrice, cur("4"));

    const TISell &v = back.GetItem(3);
    EXPECT_TRUE(v.LCALC);
    EXPECT_EQ(v.GetPrice(0), cur("10"));
    EXPECT_EQ(v.GetPrice(1), cur("10"));
    EXPECT_EQ(v.GetValueBasePrice(1), cur("2.5"));
    EXPECT_EQ(v.GetValueBasePrice(6), cur("2.5"));

    // Appending a second file keeps the first one's shopper and covers.
    state.SetCovers(9);
    // The same file is read again, so the three lines become six. Covers must stay 9 although the
    // file says 4, and `shopper` would change if the hook were called.
    shopper = "kept";
    read(true);
    EXPECT_EQ(back.LineCount(), 6);
    EXPECT_EQ(state.GetCovers(), 9);
    EXPECT_EQ(shopper, "kept");
}

// ParkMisfit is asked directly and no file is written. An empty message means that the sale fits;
// otherwise the message names the field and the row.
TEST_F(ParkedRows, ValuesThatDoNotFitAreRefused)
{
    struct Case {
        const char *name;
        // Changes one value in a sale that would otherwise fit, so that the message can only come
        // from that value.
        std::function<void(TSell &, SaleState &)> spoil;
        const char *message;
    };
    const QList<Case> cases = {
        {"fits", [](TSell &, SaleState &) {}, ""},
        // Bits 12-14 hold presets 0-7: a higher one parks as none.
        {"discount number 9", [](TSell &, SaleState &h) { h.ApplySaleDiscount(9); }, ""},
        {"quantity 10000", [](TSell &s, SaleState &) { s.GetItem(2).QTY = cur("10000"); },
         "Sale cannot be parked: QTY of line 2 does not fit."},
        {"discount rate 10", [](TSell &s, SaleState &) { s.GetItem(1).DISCRATE = 10; }, ""},
        {"discount rate 100", [](TSell &s, SaleState &) { s.GetItem(1).DISCRATE = 100; },
         "Sale cannot be parked: DISCRATE of line 1 does not fit."},
        {"part payment", [](TSell &s, SaleState &) { s.GetPartPay(1).Amount = cur("100000"); },
         "Sale cannot be parked: PRICE of line 3 does not fit."},
    };
    for (const Case &c : cases) {
        sale.Clear();
        state.ApplySaleDiscount(0);
        line("A", "1200", "1", "1");
        line("B", "1201", "1", "1");
        partPay("PPCASH", "1202", "1");
        c.spoil(sale, state);
        EXPECT_EQ(ParkMisfit(sale), c.message) << c.name;
    }
}

// Every field of the records of a two-line sale with one part payment, as a golden file.
TEST_F(ParkedRows, RecordsMatchTheGoldenFile)
{
    state.ApplySaleDiscount(2);
    TISell &soup = line("SOUP", "1200", "2", "4.5");
    soup.SetSeat("3");
    soup.KP1 = true;
    soup.MENU = "00012";
    soup.DEPT = 4;
    soup.GROUP = 7;
    soup.TAX = 1;
    soup.SetDiscount(cur("10"));
    soup.SetDiscRate(3);
    soup.STARTDATE = QDateTime(QDate(2025, 3, 1), QTime(0, 0));
    soup.ENDDATE = QDateTime(QDate(2025, 3, 9), QTime(0, 0));
    TISell &wine = line("WINE", "1210", "1", "9");
    wine.LCOND = true;
    wine.MIX = "M1";
    wine.W_USER1 = "note";
    partPay("PPCASH", "1205", "5");
    write();

    // Each record becomes one text line of NAME=value pairs. Blank fields are dropped and the rest
    // sorted, so the golden file does not depend on the field order of the layout, but a field
    // that gains or loses a value shows up.
    QStringList records;
    for (const auto &row : readDbfRows(path())) {
        QStringList fields;
        for (auto it = row.begin(); it != row.end(); ++it)
            if (!it.value().trimmed().isEmpty())
                fields << it.key() + "=" + it.value().trimmed();
        fields.sort();
        records << fields.join(u' ');
    }
    const QString golden = QString::fromLatin1(
        readFile(QStringLiteral(NORVIK_SOURCE_DIR "/tests/till/sale/fixtures/parked_sale.golden")));
    // The golden file must end with a line break, because one is added after the last record. Its
    // records are in time order: SOUP, PPCASH, WINE.
    EXPECT_EQ(records.join(u'\n') + u'\n', golden);
}

} // namespace
