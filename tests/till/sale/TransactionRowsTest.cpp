// Transaction headers and lines: the sale header with its tenders, the lines and part payments of
// a sale, memo and open-drawer headers, read back with python3-dbf and seen by the BI export.
#include "support/DbfRows.h"
#include "support/till/SaleBooksFixture.h"

#include "support/TestMoney.h"
#include "support/TestPrint.h"
#include "till/foundation/VardoBI.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"

#include <QProcess>

using namespace norvik;
using namespace data_test;
using norvik::test::money;

namespace {

// Stamps one known docket, time, store and terminal for each test, then reads the header and line
// tables back from disk along with the export files.
class TransactionRows : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        SetUpBooks(true, "11111111111111011111", {{"P4", "Drawer2"}});
        till.Paths.TermID = "002";
        state.SetTableName("OTC");
        // Docket numbers are right-aligned in nine characters, and the rows are compared with that
        // padding.
        state.StampDocket("     1234");
        state.StampTime(QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)));
        bi.enabled = true;
        bi.storeId = "100";
        bi.termId = "002";
        bi.dataPath = data;
        // The export asks this function for its settings, so a test may change bi at any time
        // before it writes.
        VardoBI::SetContextSource([this] { return bi; });
    }
    void TearDown() override
    {
        // The function set above holds a pointer to this fixture, so it must be taken out before
        // the fixture goes.
        VardoBI::SetContextSource({});
        SaleBooksTest::TearDown();
    }

    QList<QHash<QString, QString>> heads() { return test::readDbfRows(data + "/POSHEAD.DBF"); }
    QList<QHash<QString, QString>> lines() { return test::readDbfRows(data + "/POSLINE.DBF"); }
    QByteArray biFile(const QString &name) { return readFile(data + "/" + name); }

    // Its data path is the folder biFile reads from; the two must stay the same for the export
    // checks to find anything.
    VardoBI::TContext bi;
};

struct TenderCase {
    const char *name;
    // Takes both objects because a tender is split between them: amounts go to the money, card and
    // cheque numbers to the sale state.
    std::function<void(TPosMoney &, SaleState &)> pay;
    // Fields that must hold these texts; every other tender field stays empty.
    std::vector<std::pair<const char *, const char *>> want;
};

class HeaderTenders : public TransactionRows, public ::testing::WithParamInterface<TenderCase> {};

TEST_P(HeaderTenders, WriteOnlyTheTendersUsed)
{
    const TenderCase &c = GetParam();
    // Each case pays against this 10.00, so 20.00 in cash leaves 10.00 change and a card for 30.00
    // leaves 20.00 to hand out.
    tenders->SetSaleTotal(money("10.00"));
    c.pay(*tenders, state);
    calc->WritePosHead(QString(), QString());
    const auto rows = heads();
    ASSERT_EQ(rows.size(), 1);
    const auto &row = rows[0];
    EXPECT_EQ(row.value("NUMBER"), "     1234");
    EXPECT_EQ(row.value("TR_TYPE"), "PUR");
    EXPECT_EQ(row.value("SALE_ID"), "OTC");
    EXPECT_EQ(row.value("INVTOTAL"), "10.00");
    EXPECT_EQ(row.value("TRN_TIME"), "09:30");
    EXPECT_EQ(row.value("INVDATE"), "2025-03-04");
    EXPECT_EQ(row.value("CLERK"), "    7");
    EXPECT_EQ(row.value("DRAWER"), "Drawer2");
    EXPECT_EQ(row.value("STORNUM"), "100");
    EXPECT_EQ(row.value("TERMINAL"), "002");
    // Looking up a field that is not in here gives an empty text, which is how the loop below
    // demands that unused tenders stay blank and are not written as 0.00.
    QHash<QString, QString> want;
    for (const auto &[field, text] : c.want)
        want.insert(field, text);
    // A field named in a case but missing from this list would never be compared, so a new tender
    // field has to be added here too.
    for (const char *field :
         {"CASHOUT", "CHANGE_AMT", "CASH_AMT", "FS_AMT", "VOUCH_AMT", "SURCH_AMT", "TIP_AMT", "CHQ_AMT",
          "CHQ_NUM", "CCARD1_AMT", "CCARD1_NUM", "CCARD3_AMT", "CCARD3_NUM"})
        EXPECT_EQ(row.value(field), want.value(field)) << field;
    EXPECT_TRUE(biFile(VardoBI::TransactionFile).contains("1234"));
}

const TenderCase tenderCases[] = {
    {"CashWithChange",
     [](TPosMoney &m, SaleState &) { m.SetCash(money("20.00")); },
     {{"CASH_AMT", "20.00"}, {"CHANGE_AMT", "10.00"}}},
    {"CashExact", [](TPosMoney &m, SaleState &) { m.SetCash(money("10.00")); }, {{"CASH_AMT", "10.00"}}},
    {"CardWithCashOut",
     [](TPosMoney &m, SaleState &h) {
         // The 30.00 covers the sale of 10.00 and the 20.00 cash out. Change is then written as
         // 0.00, where the exact cash case leaves it blank.
         m.SetAmount(*TenderCatalogue::ByCard(1), money("30.00"));
         m.SetCashOut(money("20.00"));
         // All but the last four digits are masked: sixteen digits become twelve stars and 1111.
         // The three digits 987 in the next case are stored as they are.
         h.RecordCardNumber(1, "4111111111111111");
     },
     {{"CCARD1_AMT", "30.00"},
      {"CCARD1_NUM", "************1111"},
      {"CASHOUT", "20.00"},
      {"CHANGE_AMT", "0.00"}}},
    {"ChequeAndShortCard",
     [](TPosMoney &m, SaleState &h) {
         // The cheque's 6.00 and the card's 4.00 make up the total together, so two tenders share
         // one header row.
         m.SetAmount(TenderCatalogue::Get("CHEQUE"), money("6.00"));
         h.RecordCheque({"000123", QString(), QString(), QString()});
         m.SetAmount(*TenderCatalogue::ByCard(3), money("4.00"));
         h.RecordCardNumber(3, "987");
     },
     {{"CHQ_AMT", "6.00"}, {"CHQ_NUM", "000123"}, {"CCARD3_AMT", "4.00"}, {"CCARD3_NUM", "987"}}},
};

// Test names come from the case names, which therefore must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Tenders, HeaderTenders, ::testing::ValuesIn(tenderCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TransactionRows, LinesWithACodeThenPartPaymentsReachTheTableAndTheExport)
{
    // Sale items are counted from 1.
    TISell &a = sale.GetItem(1);
    a.CODE = "APPLE";
    a.DESCR = "Apples";
    a.QTY = money("1.5");
    a.SetAllPrices(money("2.00"));
    a.LINETOT = money("3.00");
    a.DEPT = 7;
    a.CLERK = "7";
    a.TIME = "0930";
    // This line has a description but no code, so it gets no row: three items and two part
    // payments make four rows.
    TISell &blank = sale.GetItem(2);
    blank.DESCR = "a note";
    TISell &fuel = sale.GetItem(3);
    fuel.CODE = "FUEL";
    fuel.LCALC = true;
    // The row must carry this unit price and not the 20.00 set as the item's prices. 10.532 at
    // 1.899 comes to 20.00 after rounding.
    fuel.ValueUnitPrice = money("1.899");
    fuel.SetAllPrices(money("20.00"));
    fuel.QTY = money("10.532");
    fuel.LINETOT = money("20.00");
    fuel.DISCOUNT = money("5");
    fuel.DISCRATE = 2;
    fuel.PSTATUS = "N";
    // Brings the line count up to the three items filled in above, so that all of them are within
    // the sale when it is written.
    while (sale.LineCount() < 3)
        sale.AddLine();
    for (int i = 1; i <= 2; ++i) {
        TIPartPay &p = sale.GetPartPay(i);
        p.CODE = i == 1 ? "PPCASH" : "PPCARD1";
        p.DESCR = "Part";
        p.Amount = money(i == 1 ? "5.00" : "2.50");
        p.CLERK = "7";
        p.TIME = "0931";
    }
    sale.PartPayCount = 2;
    calc->WritePosLines();
    const auto rows = lines();
    ASSERT_EQ(rows.size(), 4);
    struct Want {
        const char *code, *qty, *price, *linetot, *pstatus;
    };
    // Part payments follow the items. Their amount stands in PRICE, quantity and line total stay
    // empty, and PP marks them.
    const Want want[] = {{"APPLE", "1.500", "2.0000", "3.00", ""},
                         {"FUEL", "10.532", "1.8990", "20.00", "N"},
                         {"PPCASH", "", "5.0000", "", "PP"},
                         {"PPCARD1", "", "2.5000", "", "PP"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].value("CODE"), want[i].code);
        EXPECT_EQ(rows[i].value("TRSNUM"), "     1234") << i;
        EXPECT_EQ(rows[i].value("QTY"), want[i].qty) << i;
        EXPECT_EQ(rows[i].value("PRICE"), want[i].price) << i;
        EXPECT_EQ(rows[i].value("LINETOT"), want[i].linetot) << i;
        EXPECT_EQ(rows[i].value("PSTATUS"), want[i].pstatus) << i;
        EXPECT_EQ(rows[i].value("STORENUM"), "100") << i;
    }
    EXPECT_EQ(rows[0].value("DEPT"), "7");
    EXPECT_EQ(rows[1].value("DISCOUNT"), "5.00");
    EXPECT_EQ(rows[1].value("DISCRATE"), "2");
    const QByteArray details = biFile(VardoBI::DetailsFile);
    EXPECT_TRUE(details.contains("APPLE")) << details.toStdString();
    EXPECT_TRUE(details.contains("FUEL")) << details.toStdString();
}

TEST_F(TransactionRows, MemoTakesANewDocketAndOpenDrawerKeepsIt)
{
    // The number server gives 77 to the open-drawer header, yet the sale keeps docket 1234.
    replies.insert("GLOBAL", {bar("NUMBER|77"), bar("STAT|OK|0")});
    calc->OpenDrawer();
    EXPECT_EQ(state.GetDocketNo(), "     1234");
    // The memo takes 78, and this time the number stays with the sale.
    replies.insert("GLOBAL", {bar("NUMBER|78"), bar("STAT|OK|0")});
    calc->AddMemoHead("Table 4", "SALE CANCELED");
    EXPECT_EQ(state.GetDocketNo(), "       78");
    const auto rows = heads();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("NUMBER"), "       77");
    EXPECT_EQ(rows[0].value("TR_TYPE"), "NS");
    EXPECT_EQ(rows[0].value("CASH_AMT"), "0.00");
    // The sale was stamped 09:30, so this header does not take its time from that stamp.
    EXPECT_EQ(rows[0].value("TRN_TIME"), "14:05");
    EXPECT_EQ(rows[0].value("CLERK"), "    7");
    EXPECT_EQ(rows[1].value("TR_TYPE"), "M");
    EXPECT_EQ(rows[1].value("CLERK"), "    7");
    // The first argument of AddMemoHead lands in COMMENT and the second in CUSTOMER.
    EXPECT_EQ(rows[1].value("COMMENT"), "Table 4");
    EXPECT_EQ(rows[1].value("CUSTOMER"), "SALE CANCELED");
    EXPECT_EQ(rows[1].value("INVDATE"), "2025-03-04");
}

// A sale type and order reference, followed by the texts expected in the header's customer fields.
struct HeadCase {
    const char *name;
    const char *type;
    const char *orderRef;
    const char *debtor, *orderNo, *customer, *comment, *laybyAcc;
};

class HeaderKinds : public TransactionRows, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeaderKinds, NameTheirCustomer)
{
    const HeadCase &c = GetParam();
    state.SetSaleType(c.type);
    state.SetOrderRef(c.orderRef);
    // The room, debtor, shopper and layby values are supplied in every case, whatever the sale
    // type. The blanks expected in the cases thus prove that a type leaves out what does not
    // belong to it.
    state.RecordRoomGuest("1207AB", state.GetGuestName());
    calc->DebtorAccount = [] { return QStringLiteral("ACME01"); };
    calc->Shopper = [] { return std::pair<QString, QString>("900123", "Jo Bloggs"); };
    tenders->SetSaleTotal(money("5.00"));
    calc->WritePosHead("L000012", "17");
    const auto rows = heads();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("TR_TYPE"), c.type);
    EXPECT_EQ(rows[0].value("DEBTOR_ACC"), c.debtor);
    EXPECT_EQ(rows[0].value("ORDERNO"), c.orderNo);
    EXPECT_EQ(rows[0].value("CUSTOMER"), c.customer);
    EXPECT_EQ(rows[0].value("COMMENT"), c.comment);
    EXPECT_EQ(rows[0].value("LAYBY_ACC"), c.laybyAcc);
}

// DEBTOR_ACC holds the debtor for CHG and the room for RCH. The shopper's number and name fill
// CUSTOMER and COMMENT, except that for LPY the second argument, 17, replaces the name and the
// first becomes LAYBY_ACC. The order reference keeps its leading blanks.
const HeadCase headCases[] = {
    {"Purchase", "PUR", "", "", "", "900123", "Jo Bloggs", ""},
    {"Charge", "CHG", "   4711", "ACME01", "   4711", "900123", "Jo Bloggs", ""},
    {"Room", "RCH", "", "1207AB", "", "900123", "Jo Bloggs", ""},
    {"LaybyPayment", "LPY", "", "", "", "900123", "17", "L000012"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, HeaderKinds, ::testing::ValuesIn(headCases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
