// The layby form, offscreen over the sale engine's fixture: the shopper's open laybys only, the
// items of the selected one, the history page, the message when there is none, and the cancel
// behind the refund gate.
#include "support/till/SaleHubFixture.h"
#include "support/till/ScreenTestSupport.h"

#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/payment/Layby.h"
#include "till/screen/payment/PaymentDialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using namespace norvik;
using norvik::test::SaleHubTest;

namespace {

// A payment side that refuses or cancels whatever it is asked, for the tests in which nothing is
// paid; CashPayment builds on it and replaces PayAmount alone.
class NoPayment : public TPaymentDialog {
public:
    int PaySale(bool) override { return Cancelled; }
    bool PayAmount(int) override { return false; }
    bool PayDebtor(Currency) override { return false; }
    int ReceiptCopies() const override { return 1; }
};

class LaybyForm : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        // The hub over a till's tables with its data module open.
        openTillData();
        // A fatal failure in SetUp keeps the test body from running, so the rows are added and the
        // form is built only when the parts carry a data module.
        ASSERT_TRUE(SalesPartsOf(*foundation, *sale).Dm);
        // Four headers, two of them to be listed for A1: 900 owes 50 and 903 owes 30. 901 is paid
        // off, and 902 belongs to A10, which a match on the first letters of the account would
        // wrongly take for A1.
        add("LAYBYHED.DBF", {{"NUMBER", "      900"}, {"CUSTOMER", "A1"}, {"INVTOTAL", "100"}, {"OWING", "50"},
                             {"INVDATE", "20250301"}});
        add("LAYBYHED.DBF", {{"NUMBER", "      901"}, {"CUSTOMER", "A1"}, {"INVTOTAL", "40"}, {"OWING", "0"},
                             {"INVDATE", "20250302"}});
        add("LAYBYHED.DBF", {{"NUMBER", "      902"}, {"CUSTOMER", "A10"}, {"INVTOTAL", "40"}, {"OWING", "40"},
                             {"INVDATE", "20250302"}});
        add("LAYBYHED.DBF", {{"NUMBER", "      903"}, {"CUSTOMER", "A1"}, {"INVTOTAL", "30"}, {"OWING", "30"},
                             {"INVDATE", "20250303"}});
        // Another sale's rows before and after the layby's: the grid lists the layby's rows only.
        add("POSLINE.DBF", {{"TRSNUM", "      899"}, {"CODE", "PEAR"}, {"DESC", "Pears"}, {"QTY", "1"}});
        add("POSLINE.DBF", {{"TRSNUM", "      900"}, {"CODE", "APPLE"}, {"DESC", "Apples"}, {"QTY", "2"},
                            {"PRICE", "50"}});
        // 904 lies beyond the last header, which leaves 903 without item rows; the first test
        // selects it to see the item grid go empty.
        add("POSLINE.DBF", {{"TRSNUM", "      904"}, {"CODE", "PLUM"}, {"DESC", "Plums"}, {"QTY", "1"}});
        TPosShopper &s = sale->Shopper();
        s.TrimmedAccount = "A1";
        s.Name = "Ann Smith";
    }
    // Through the data module, which keeps the table's indexes.
    void add(const char *Table, const std::vector<std::pair<const char *, const char *>> &Fields)
    {
        TDM &dm = *foundation->Data().DataModule();
        const QString name = QString::fromLatin1(Table);
        // A name other than POSLINE.DBF or POSHEAD.DBF falls through to the layby headers, so a
        // mistyped table name would write its row there.
        TDbfDataSet &t = name == u"POSLINE.DBF"   ? dm.tPosLine
                         : name == u"POSHEAD.DBF" ? dm.tPosHead
                                                  : dm.tLaybyHead;
        t.Open();
        // The fields are set between Append and Post: Append starts the new row and Post stores it
        // before the table is closed.
        t.Append();
        for (const auto &[f, v] : Fields)
            t.SetAsString(QString::fromLatin1(f), QString::fromLatin1(v));
        t.Post();
        t.Close();
    }
    // A fixture member, so it outlives the forms it is given to, which are locals of the test
    // bodies.
    NoPayment payment;
};

TEST_F(LaybyForm, ListsTheShoppersOpenLaybysWithTheirItems)
{
    TfLayby form(SalesPartsOf(*foundation, *sale), payment);
    // The checks sit inside the RunModal hook and would pass unseen if the form were not run; the
    // count at the end proves that it was, once.
    int timesShown = 0;
    // The hook stands in for the modal loop: it is called with the form already filled, and
    // ShowShopperLaybys goes on when it returns. An ASSERT in here leaves the lambda only, not the
    // test.
    form.Hooks.RunModal = [&](TfLayby &f) {
        ++timesShown;
        EXPECT_EQ(f.ID_Cust->text(), "Customer : Ann Smith");
        ASSERT_EQ(f.LaybyGrid->rowCount(), 2) << "completed laybys and other accounts left out";
        EXPECT_EQ(f.LaybyGrid->item(0, 0)->text(), "900");
        EXPECT_EQ(f.LaybyGrid->item(1, 0)->text(), "903");
        // The first layby is already selected when the form is shown, so the grid holds the one
        // line of 900 and neither neighbour, 899 or 904.
        ASSERT_EQ(f.ItemGrid->rowCount(), 1);
        EXPECT_EQ(f.ItemGrid->item(0, 1)->text(), "Apples");
        // Moving the current cell to 903 must refill the item grid at once, as no event loop runs
        // here.
        f.LaybyGrid->setCurrentCell(1, 0);
        EXPECT_EQ(f.ItemGrid->rowCount(), 0) << "a layby without POSLINE rows lists no items";
        f.CM_History->click();
        EXPECT_EQ(f.Book->currentIndex(), 1);
        // The history follows the selected row, not the first one. 903 still owes 30 of its 30,
        // and its page shows no deposit.
        EXPECT_TRUE(f.Memo->toPlainText().startsWith("Layby Number : 903"));
        EXPECT_FALSE(f.Memo->toPlainText().contains("D E P O S I T"));
        f.CM_Items->click();
        EXPECT_EQ(f.Book->currentIndex(), 0);
    };
    form.ShowShopperLaybys();
    EXPECT_EQ(timesShown, 1);
}

// The cancel ("Delete") is offered only with the bookings it runs through.
TEST_F(LaybyForm, TheCancelIsOfferedOnlyWithTheBookings)
{
    for (const bool withBookings : {true, false}) {
        SCOPED_TRACE(withBookings ? "with bookings" : "without bookings");
        TSalesParts parts = SalesPartsOf(*foundation, *sale);
        if (!withBookings)
            parts.Bookings = {};
        TfLayby form(parts, payment);
        // The form is not shown, so isVisible() would be false in both rounds; isVisibleTo tells
        // whether the button would appear with the form.
        EXPECT_EQ(form.CM_Delete->isVisibleTo(&form), withBookings);
    }
}

TEST_F(LaybyForm, NoOpenLaybyShowsTheMessage)
{
    // No header carries B9. The name stays Ann Smith, which is why the message below still names
    // her.
    sale->Shopper().TrimmedAccount = "B9";
    TfLayby form(SalesPartsOf(*foundation, *sale), payment);
    int timesShown = 0;
    form.Hooks.RunModal = [&](TfLayby &) { ++timesShown; };
    form.ShowShopperLaybys();
    EXPECT_EQ(timesShown, 0);
    EXPECT_EQ(ui.Fired.filter("There are no laybys recorded for Ann Smith").size(), 1) << ui.Fired.join('\n').toStdString();
}

TEST_F(LaybyForm, CancelRefusedByTheGateChangesNothing)
{
    TfLayby form(SalesPartsOf(*foundation, *sale), payment);
    // The gate must be asked before the question: with its refusal no "DELETE this Layby" box may
    // appear.
    form.Hooks.RefundGate = [] { return false; };
    ASSERT_TRUE(form.Load());
    form.CM_Delete->click();
    EXPECT_TRUE(ui.Fired.filter("DELETE this Layby").isEmpty());
    // Loading again compares with what the tables hold, not with what the form kept from its first
    // load; 900 and 903 must both still be there.
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(form.Laybys().size(), 2u);
}

// Pays by cash when paying is set; records what it was asked.
class CashPayment : public NoPayment {
public:
    CashPayment(TPosMoney &Money, QStringList &Events) : m_money(Money), m_events(Events) {}
    bool PayAmount(int Mode) override
    {
        // Noted before the answer is chosen, so a payment that is turned down shows in the events
        // too.
        m_events << QStringLiteral("pay %1").arg(Mode);
        if (paying) {
            // The amount to pay and the cash are the same 20, a part of the 50 owing on 900.
            m_money.SetPaymentAmount(Currency::parse("20"));
            m_money.SetCash(Currency::parse("20"));
        }
        return paying;
    }
    bool paying = true;

private:
    TPosMoney &m_money;
    QStringList &m_events;
};

// One row of the payment test: the events in the order they must come and the number of LPY
// headers booked.
struct PayCase {
    const char *Name;
    bool Paying;
    QStringList Events;
    int Headers;
};

class LaybyPayCases : public LaybyForm, public ::testing::WithParamInterface<PayCase> {};

TEST_P(LaybyPayCases, TheDisplayShowsWhatIsOwingAndTheSalesFormTheChange)
{
    const PayCase &c = GetParam();
    siteServer.Connected = true;
    siteServer.OnSendQuery = [](TRxTx &rx, int) {
        // The literals are split after \xA6 because a hex escape takes each hex digit that
        // follows: "\xA6501" would be read as one oversized character.
        rx.ReplyLines = {"NUMBER\xA6" "501", "STAT\xA6OK\xA6" "0"};
        return true;
    };
    // Payment, rear display, receipt and change write to this one list, so comparing it checks
    // their order across the objects as well.
    QStringList events;
    CashPayment cash(sale->Money(), events);
    cash.paying = c.Paying;
    TfLayby form(SalesPartsOf(*foundation, *sale), cash);
    form.Hooks.RearDisplay = [&](const QString &Top, const QString &Bottom) { events << Top + "|" + Bottom; };
    form.Hooks.ShowChange = [&] { events << "change"; };
    sale->Finaliser().PrintLaybyReceipt = [&](int) {
        events << "receipt";
        return true;
    };
    ASSERT_TRUE(form.Load());
    form.CM_Pay->click();
    EXPECT_EQ(events, c.Events) << ui.Fired.join('\n').toStdString();
    // Counted from the table on disk after the click: one LPY row when the payment went through,
    // none when it was refused.
    int headers = 0;
    dbf::DbfTable heads;
    heads.open((data + "/POSHEAD.DBF").toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
    for (heads.goTop(); !heads.eof(); heads.skip())
        headers += heads.text("TR_TYPE") == "LPY";
    EXPECT_EQ(headers, c.Headers);
}

INSTANTIATE_TEST_SUITE_P(
    , LaybyPayCases,
    ::testing::Values(PayCase{"Paid", true, {"Amount Owing|$50.00", "pay 2", "receipt", "change"}, 1},
                      PayCase{"NotPaid", false, {"Amount Owing|$50.00", "pay 2"}, 0}),
    [](const ::testing::TestParamInfo<PayCase> &row) { return std::string(row.param.Name); });

struct ReportCase {
    const char *Name;
    bool Owing;
    QStringList Printed;
    int Boxes;
};

class LaybyReportCases : public LaybyForm, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(LaybyReportCases, OutstandingReportGoesToThePrintForm)
{
    const ReportCase &c = GetParam();
    // For the empty report OWING is set to 0 in each header, and the table is closed again before
    // the form reads it.
    if (!c.Owing) {
        dbf::DbfTable t;
        t.open((data + "/LAYBYHED.DBF").toStdString());
        for (t.goTop(); !t.eof(); t.skip()) {
            t.edit();
            t.setText("OWING", "0");
            t.post();
        }
        t.close();
    }
    TfLayby form(SalesPartsOf(*foundation, *sale), payment);
    QStringList printed;
    form.Hooks.PrintLines = [&](const QList<QByteArray> &Lines) {
        for (const QByteArray &l : Lines)
            printed << QString::fromLatin1(l);
    };
    form.PrintOutstanding("JOHN");
    for (const QString &line : c.Printed)
        EXPECT_TRUE(printed.contains(line)) << line.toStdString() << " in\n" << printed.join('\n').toStdString();
    // Checks the other direction too: with nothing owing, not even a heading may reach the print
    // hook.
    EXPECT_EQ(printed.isEmpty(), c.Printed.isEmpty());
    EXPECT_EQ(ui.Fired.filter("No Laybys|There are no outstanding laybys.").size(), c.Boxes)
        << ui.Fired.join('\n').toStdString();
}

// The report covers all accounts, not just the shopper's: 50 for 900, 40 for 902 and 30 for 903
// make the 120.00, while 901 owes nothing. With nothing owing a single box takes the report's
// place.
INSTANTIATE_TEST_SUITE_P(
    , LaybyReportCases,
    ::testing::Values(ReportCase{"Owing", true,
                                 {"Clerk : JOHN", "900         Ann Smith", "902         Unknown Shopper",
                                  "Total Outstanding          $     120.00"},
                                 0},
                      ReportCase{"NoneOwing", false, {}, 1}),
    [](const ::testing::TestParamInfo<ReportCase> &row) { return std::string(row.param.Name); });

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication, so it is made before the tests run and stays until they have
    // returned.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
