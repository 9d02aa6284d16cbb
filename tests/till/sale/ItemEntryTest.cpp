// Item entry of the sale controller over a real item cache: codes, price barcodes, follow-up menus,
// countdowns, withdrawals, edited code cells and bad input.
#include "support/till/ControllerParts.h"
#include "support/till/DataTestSupport.h"
#include "support/till/ItemCacheSupport.h"

#include "core/base/Exceptions.h"
#include "support/till/SaleEventScript.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/sale/values/EnquiryPrompt.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/TextSalesView.h"

using namespace norvik;
using namespace item_test;
using norvik::test::SaleEventScript;

namespace {

const QByteArray T0 = "2025-03-01 10:00:00";

// Keeps each enquiry text and returns the preset answer, Sell unless a test changes it.
class ScriptedEnquiry : public TPriceEnquiry {
public:
    TAnswer Ask(const QString &Text) override
    {
        texts << Text;
        return answer;
    }
    TAnswer answer = Sell;
    QStringList texts;
};

// Builds a real TPosMain on a TDMS whose queries go to FakeItemServer. Tests queue answers in
// floats, texts, moneys and replies, then read the results from sale, the scripted view and the
// lists the handlers fill: boxes, prompts, reductions and the kit's Popups.
class ItemEntry : public data_test::DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        server = std::make_unique<FakeItemServer>(dir.path() + "/POS_SQL.sqd");
        till.Server.Connected = true;
        till.Paths.DataPath = data + "/";
        till.Server.OnSendQuery = [this](TRxTx &rx, int) { return server->send(rx); };
        // Boxes recorded; prompts recorded and answered from floats, texts and moneys (none left:
        // what they were given).
        till.Ui.OnAsked = [this, asked = till.Ui.OnAsked](const QString &name,
                                                          const QStringList &args) -> std::optional<QString> {
            const auto amount = [](Currency value) {
                return QString::fromStdString(value.toFixed(4, Rounding::HalfAwayFromZero));
            };
            if (name == u"MessageESC") {
                boxes << args.value(0) + ": " + args.value(1);
                return QStringLiteral("true");
            }
            if (name == u"KeyBoardFloat") {
                prompts << args.value(2);
                return floats.isEmpty() ? std::nullopt : std::optional<QString>(amount(floats.takeFirst()));
            }
            if (name == u"KeyBoardText") {
                prompts << args.value(2);
                return texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.takeFirst());
            }
            if (name == u"KeyBoardMoney") {
                prompts << args.value(1);
                return moneys.isEmpty() ? std::nullopt : std::optional<QString>(amount(moneys.takeFirst()));
            }
            // The init capture took the former handler before this one replaced it, so other
            // questions still reach it.
            return asked ? asked(name, args) : std::nullopt;
        };

        // ZERO and FREE both cost nothing, but ZeroPrice=1 lets FREE be sold. COUNT and FOLLOW
        // share their two menus, and CountDown=1 sets COUNT apart. PLAIN has the status M alone,
        // DRINKS has MX.
        item("1234", "Cheese", {"Price1=4.00"});
        item("FOLLOW", "Meal", {"Price1=10.00", "Menu1=SIDES", "Menu2=DRINKS"});
        item("COUNT", "Pie", {"Price1=3.00", "CountDown=1", "Menu1=SIDES", "Menu2=DRINKS"});
        item("ZERO", "Nothing", {"Price1=0"});
        item("FREE", "Water", {"Price1=0", "ZeroPrice=1"});
        item("SCALE", "Apples", {"Price1=2.00", "WeighItem=1", "CountDown=1"});
        item("ZEROCD", "Nothing", {"Price1=0", "CountDown=1"});
        item("PICK", "Picked", {"Price1=1.50", "AskPrice=1"});
        item("SET", "Set menu", {"Price1=20.00", "PStatus=S", "Menu1=MAINS"});
        item("PLAIN", "Plain", {"Price1=5.00", "PStatus=M"});
        item("DRINKS", "Drinks menu", {"Price1=1.00", "PStatus=MX"});
        item("NAMED", "Named", {"Price1=1.00", "AskDesc=1", "AskQty=1"});
        dms = std::make_unique<TDMS>(till.Services(), store.get(), prog);
        dms->SetThreadRequestPath(server->path());
        dms->Init(false);

        money = std::make_unique<TPosMoney>(*ini);
        // The till's clerk, none signed on yet.
        clerk = std::make_unique<TPosClerk>(*dm, *ini, *store);
        kit = std::make_unique<norvik::test::ControllerKit>(services, sale, *money, *ini, *store,
                                                            SaleDataSource(*dm, dms.get()));
        main = std::make_unique<TPosMain>(nullptr, kit->Parts(*clerk, kit->KitchenCancel), view, kit->Collaborators);
        main->ItemCache = dms->SQL_PLU();
        main->Data = SaleDataSource(*dm, dms.get());
        main->PriceEnquiry = &enquiry;
        view.AnswerGate(*main);
        // The hook answers in raw Currency units with the amount granted. With no scripted reply
        // it grants all that was asked; a reply of 0 refuses the sale.
        kit->Collaborators.Hooks.ReduceCountDown = [this](const QString &code, Currency qty) {
            reductions << code + "=" + QString::fromStdString(qty.toFixed(2));
            return replies.isEmpty() ? qty.raw() : replies.takeFirst();
        };
        main->ResetForNewSale();
    }
    void TearDown() override
    {
        // Users go before what they use: main was built on the kit and clerk, the kit on money,
        // and the TDMS queries the server. The base class comes last because dm, ini and store
        // were handed to these objects.
        main.reset();
        kit.reset();
        money.reset();
        clerk.reset();
        dms.reset();
        server.reset();
        DataTest::TearDown();
    }

    void item(const QByteArray &code, const QByteArray &caption, const QList<QByteArray> &extra)
    {
        addItem(server->db, "100", code, T0, caption, extra);
    }

    // Types a code (and quantity) into the entry row as the sales form reports it.
    void type(const QString &code, const QString &qty = QString())
    {
        const int row = view.CurrentRow();
        view.SetCell(view.Layout.Qty, row, qty);
        view.SetCell(view.Layout.Code, row, code);
        // The row is not moved on here. After a sold line a test calls sold() or nextQueued()
        // before it types the next one.
        main->CodeCellEdited(row, code, qty);
    }
    // After a sold line, what the popup stack does once it empties: on to the next queued row.
    bool nextQueued()
    {
        // Advancing comes first, or the queued item would be entered on the line just sold.
        // FOLLOW=2 is split at its first equals sign into the code FOLLOW and the quantity 2.
        // QueuedRows must not be empty here.
        main->AdvanceRow();
        const QString row = main->QueuedRows.takeFirst();
        const QString code = row.left(row.indexOf('=')), qty = row.mid(row.indexOf('=') + 1);
        view.SetCell(view.Layout.Qty, view.CurrentRow(), qty);
        view.SetCell(view.Layout.Code, view.CurrentRow(), code);
        return main->EnterCode(code, qty);
    }
    void sold() { main->AdvanceRow(); }
    TISell &line(int i) { return sale.GetItem(i); }

    std::unique_ptr<FakeItemServer> server;
    std::unique_ptr<TDMS> dms;
    TSell sale;
    std::unique_ptr<TPosClerk> clerk;
    std::unique_ptr<TPosMoney> money;
    SaleEventScript view;
    SaleEventScript *script = &view;
    ScriptedEnquiry enquiry;
    std::unique_ptr<norvik::test::ControllerKit> kit;
    std::unique_ptr<TPosMain> main;
    QStringList prompts, texts, reductions;
    QList<Currency> floats;
    QList<Currency> moneys;
    QList<qint64> replies;
};

// A price barcode is cut by position. In 0212340012505 the prefix 02 is followed by the code 1234,
// then by 001250, the price in cents, and one last digit, so Cheese sells at 12.50 and not at its
// own 4.00. 2212340000995 gives 0.99 the same way. The entry cheese is a caption and not a code,
// so it is not found.
TEST_F(ItemEntry, CodesAndBarcodesBecomePricedLines)
{
    struct Case {
        const char *code;
        bool sold;
        const char *price;
        TStatMsg status;
    };
    const Case cases[] = {
        {"1234", true, "4.0000", TStatMsg::msOK},
        {"cheese", false, "", TStatMsg::msNotFound},
        {"0212340012505", true, "12.5000", TStatMsg::msOK},
        {"2212340000995", true, "0.9900", TStatMsg::msOK},
        {"9912340012505", false, "", TStatMsg::msNotFound}, // no prefix: looked up unchanged
        {"FREE", true, "0.0000", TStatMsg::msOK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        main->ResetForNewSale();
        // Set by hand so that a status left by the case before cannot pass for the result of this
        // one.
        main->StatusMsg = TStatMsg::msOK;
        type(c.code);
        EXPECT_EQ(sale.LineCount(), c.sold ? 1 : 0);
        EXPECT_EQ(main->StatusMsg, c.status);
        // Sold or not, no barcode price may stay behind for the next code.
        EXPECT_FALSE(main->PendingPriceOn);
        if (c.sold) {
            EXPECT_EQ(line(1).GetPrice(0), Currency::parse(c.price));
        } else {
            EXPECT_EQ(view.Cell(view.Layout.Code, 1), "");
        }
    }
}

// A rung-up line carries the clerk's number.
TEST_F(ItemEntry, TheLineCarriesTheClerkWhoRangItUp)
{
    clerk->ShortNumber = "07";
    type("1234");
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(line(1).CLERK, "07");
}

TEST_F(ItemEntry, CodeAndQuantityAreTheArgumentsNotTheCells)
{
    // What the grid's cells hold is the form's business: item entry sells what it is handed.
    struct Case {
        const char *code;
        const char *qty;
        bool sold;
        const char *lineQty;
    };
    // Blanks around either argument are dropped. A quantity that cannot be read, or is 0, sells 1,
    // while -1 stays -1. An empty or blank code sells nothing, even with a quantity.
    const Case cases[] = {
        {"1234", "", true, "1"},       {"1234", "2", true, "2"},     {" 1234 ", " 2.5 ", true, "2.5"},
        {"1234", "x", true, "1"},      {"1234", "0", true, "1"},     {"1234", "-1", true, "-1"},
        {"", "2", false, "0"},         {"   ", "", false, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + "*" + c.qty);
        main->ResetForNewSale();
        view.SetCell(view.Layout.Code, 1, "FREE");
        view.SetCell(view.Layout.Qty, 1, "7");
        EXPECT_EQ(main->EnterCode(c.code, c.qty), c.sold);
        ASSERT_EQ(sale.LineCount(), c.sold ? 1 : 0);
        if (c.sold) {
            EXPECT_EQ(line(1).CODE, "1234");
            EXPECT_EQ(line(1).QTY, Currency::parse(c.lineQty));
        }
    }
}

TEST_F(ItemEntry, SearchCodeOpensTheSearchAndSellsNothing)
{
    type("?chick");
    EXPECT_TRUE(script->Fired.contains("OnSearchPLU|chick"));
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(view.Cell(view.Layout.Code, 1), "");
}

// An item with follow-up menus is sold one unit at a time, so that the menus come up for each
// unit, and the rest is queued under the same code. 3 becomes a line of 1 and FOLLOW=2; -3 keeps
// its sign as -1 and -2; 1,5 is read with a decimal comma and leaves 0.5.
TEST_F(ItemEntry, FollowUpMenusSplitTheQuantity)
{
    struct Case {
        const char *qty;
        const char *lineQty;
        const char *queued;
    };
    for (const Case &c : {Case{"3", "1", "FOLLOW=2"}, Case{"-3", "-1", "FOLLOW=-2"}, Case{"1,5", "1", "FOLLOW=0.5"}}) {
        SCOPED_TRACE(c.qty);
        main->ResetForNewSale();
        kit->Collaborators.Popups.clear();
        type("FOLLOW", c.qty);
        ASSERT_EQ(sale.LineCount(), 1);
        EXPECT_EQ(line(1).QTY, Currency::parse(c.lineQty));
        EXPECT_EQ(main->QueuedRows, QStringList{c.queued});
        EXPECT_TRUE(main->PopupQueue.isEmpty());
        // Menu1 is opened last, so it is on top.
        EXPECT_EQ(kit->Collaborators.Popups, (QStringList{"DRINKS", "SIDES"}));
    }
}

// Typing 3 sells one and queues COUNT=2. The first nextQueued() sells one and queues COUNT=1, the
// second sells the last. That makes three lines and three reductions of 1.00, not one of 3.00.
TEST_F(ItemEntry, CountdownReducesEachSoldUnit)
{
    type("COUNT", "3");
    ASSERT_TRUE(nextQueued());
    ASSERT_TRUE(nextQueued());
    EXPECT_EQ(sale.LineCount(), 3);
    EXPECT_EQ(reductions, (QStringList{"COUNT=1.00", "COUNT=1.00", "COUNT=1.00"}));
    EXPECT_TRUE(main->QueuedRows.isEmpty());
}

// A line refused for a zero price or a zero weight must be withdrawn before the countdown is
// touched. ZEROCD and SCALE have CountDown=1, so a reduction sent too early would show in the
// list; ZERO is the same refusal without a countdown.
TEST_F(ItemEntry, WithdrawnLinesSendNoReduction)
{
    struct Case {
        const char *code;
        const char *weight;
        TStatMsg status;
        const char *box;
    };
    const Case cases[] = {
        {"ZEROCD", "0", TStatMsg::msNotZeroPrice, "Zero Price Error: Attempt to sell non-zero priced item for $0.00"},
        {"ZERO", "0", TStatMsg::msNotZeroPrice, "Zero Price Error: Attempt to sell non-zero priced item for $0.00"},
        {"SCALE", "0", TStatMsg::msWeigh, "Scale Error: Scale Error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        main->ResetForNewSale();
        boxes.clear();
        script->Answer("OnGetWeight", c.weight);
        floats = {Currency()};
        type(c.code);
        EXPECT_EQ(sale.LineCount(), 0);
        EXPECT_EQ(main->StatusMsg, c.status);
        EXPECT_EQ(boxes, QStringList{c.box});
    }
    EXPECT_TRUE(reductions.isEmpty());
}

// The weight 0.75 from the scale becomes the line's quantity, and the countdown is reduced by that
// weight and not by a whole unit.
TEST_F(ItemEntry, WeighedLineIsReducedByOne)
{
    script->Answer("OnGetWeight", "0.75");
    type("SCALE");
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(line(1).QTY, Currency::parse("0.75"));
    EXPECT_EQ(reductions, QStringList{"SCALE=0.75"});
}

// A sale of three COUNT would queue a rest of 2 and bring up two menus. When the hook grants 0,
// the line goes and both queues must again hold exactly what was in them before, or an earlier
// popup or row would be lost.
TEST_F(ItemEntry, RefusedCountdownRestoresTheQueues)
{
    main->PopupQueue = {"EARLIER"};
    main->QueuedRows = {"X=1"};
    replies = {0};
    type("COUNT", "3");
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(main->StatusMsg, TStatMsg::msCountDown);
    EXPECT_EQ(main->PopupQueue, QStringList{"EARLIER"});
    EXPECT_EQ(main->QueuedRows, QStringList{"X=1"});
}

TEST_F(ItemEntry, LocalModeWarnsAndSells)
{
    // Without the server the countdown cannot be kept, so the hook stays unused and a box tells
    // the clerk to check the item.
    till.Server.Connected = false;
    type("COUNT");
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_TRUE(reductions.isEmpty());
    EXPECT_TRUE(boxes.contains("Local Mode Operation: Countdown Items do NOT work in local mode operation. "
                               "Please check that the item is available!"));
}

// The first barcode has a letter in its price part and throws; the second has a good price but an
// unknown code, 9999. Neither may leave its price pending: 1234 typed next has to sell at 4.00,
// not at the second's 12.50.
TEST_F(ItemEntry, PendingPriceBelongsToItsOwnBarcode)
{
    struct Case {
        const char *barcode;
        bool throws;
    };
    for (const Case &c : {Case{"021234" "00A250" "5", true}, Case{"029999" "001250" "5", false}}) {
        SCOPED_TRACE(c.barcode);
        main->ResetForNewSale();
        if (c.throws)
            EXPECT_THROW(type(c.barcode), ConversionError);
        else
            type(c.barcode);
        EXPECT_EQ(sale.LineCount(), 0);
        EXPECT_FALSE(main->PendingPriceOn);
        view.SetCell(view.Layout.Code, 1, "");
        type("1234");
        ASSERT_EQ(sale.LineCount(), 1);
        EXPECT_EQ(line(1).GetPrice(0), Currency::parse("4"));
    }
}

// PLU Start 20 lies beyond the 13 characters of the barcode, which sells nothing but does not
// throw. Price Length 0 leaves no price digits to convert, and that throws.
TEST_F(ItemEntry, BadBarcodeSettings)
{
    struct Case {
        const char *key;
        int value;
        bool throws;
    };
    for (const Case &c : {Case{"PLU Start", 20, false}, Case{"Price Length", 0, true}}) {
        SCOPED_TRACE(c.key);
        main->ResetForNewSale();
        ini->WriteInteger("Options", c.key, c.value);
        if (c.throws)
            EXPECT_THROW(type("0212340012505"), ConversionError);
        else
            type("0212340012505");
        EXPECT_EQ(sale.LineCount(), 0);
        EXPECT_FALSE(main->PendingPriceOn);
        // Restores 3 or 6. The QString makes this a comparison of text; two char pointers would
        // compare addresses.
        ini->WriteInteger("Options", c.key, c.key == QString("PLU Start") ? 3 : 6);
    }
    main->ResetForNewSale();
    type(QString(200, 'A'));
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(main->StatusMsg, TStatMsg::msNotFound);
}

// A comma serves as decimal point, so 1,5 sells 1.5. The text 1e5 is not taken as 100000: the
// second line gets the quantity 1, and not the 1.5 of the line above.
TEST_F(ItemEntry, UnreadableQuantityTakesTheRowAbove)
{
    type("1234", "1,5");
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(line(1).QTY, Currency::parse("1.5"));
    sold();
    type("1234", "1e5");
    ASSERT_EQ(sale.LineCount(), 2);
    EXPECT_EQ(line(2).QTY, Currency::fromInt(1));
}

TEST_F(ItemEntry, PriceEnquiry)
{
    // A manager gives the deletion of a cancelled enquiry.
    main->OnManagerPassword = [](const TRightRequest &) -> TRightAnswer { return true; };
    for (auto answer : {TPriceEnquiry::Sell, TPriceEnquiry::Cancel}) {
        main->ResetForNewSale();
        enquiry.texts.clear();
        enquiry.answer = answer;
        // The mode lasts for one enquiry, so it is switched on again for each answer.
        main->PriceEnquiryMode = true;
        type("1234");
        EXPECT_EQ(enquiry.texts, QStringList{"Cheese     $4.00   "});
        EXPECT_FALSE(main->PriceEnquiryMode);
        // Cancelled: the line is deleted again.
        EXPECT_EQ(sale.LineCount(), answer == TPriceEnquiry::Sell ? 1 : 0);
    }
}

// The 2.25 entered replaces the stored 1.50 and is set for prices 0 and 1 alike. AskPrice is then
// off on the line.
TEST_F(ItemEntry, AskedPriceReplacesThePrices)
{
    moneys = {Currency::parse("2.25")};
    type("PICK");
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_TRUE(prompts.contains("Enter Money"));
    EXPECT_EQ(line(1).GetPrice(0), Currency::parse("2.25"));
    EXPECT_EQ(line(1).GetPrice(1), Currency::parse("2.25"));
    EXPECT_FALSE(line(1).AskPrice);
}

TEST_F(ItemEntry, EditedCodeOfAnExistingLine)
{
    type("1234");
    sold();
    type("FREE");
    sold();
    // Another code is refused: the line's own code shows again.
    view.SetCell(view.Layout.Code, 1, "FREE");
    main->CodeCellEdited(1, "FREE", QString());
    EXPECT_EQ(view.Cell(view.Layout.Code, 1), "1234");
    EXPECT_EQ(sale.LineCount(), 2);
    // Blanked: the line is deleted (a manager gives it).
    main->OnManagerPassword = [](const TRightRequest &) -> TRightAnswer { return true; };
    view.SetCell(view.Layout.Code, 1, "");
    main->CodeCellEdited(1, "", QString());
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(line(1).CODE.trimmed(), "FREE");
}

TEST_F(ItemEntry, SetMenuMakesSetParts)
{
    type("SET", "3");
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(line(1).PSTATUS, "SP");
    EXPECT_TRUE(main->SetInProgress);
    EXPECT_TRUE(main->QueuedRows.isEmpty()); // a set item queues no rest
    struct Case {
        const char *code;
        int lines;
        TStatMsg status;
    };
    for (const Case &c : {Case{"1234", 1, TStatMsg::msNotZeroPrice}, Case{"FREE", 2, TStatMsg::msOK}}) {
        SCOPED_TRACE(c.code);
        main->StatusMsg = TStatMsg::msOK;
        sold();
        type(c.code);
        EXPECT_EQ(sale.LineCount(), c.lines);
        EXPECT_EQ(main->StatusMsg, c.status);
    }
    EXPECT_EQ(line(2).PSTATUS, "S");
}

TEST_F(ItemEntry, MenuStatus)
{
    // Exactly "M" sells an ordinary line; "M" beside another character opens the popup menu named by
    // the code and sells nothing itself, typed or entered: the entry row stays for the popup's item.
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed);
        main->ResetForNewSale();
        kit->Collaborators.Popups.clear();
        type("PLAIN");
        ASSERT_EQ(sale.LineCount(), 1);
        EXPECT_EQ(line(1).PSTATUS, "");
        sold();
        EXPECT_FALSE(main->EnterCode(QString(), QString()));
        const int row = view.CurrentRow();
        const int rows = view.RowCount();
        if (typed) {
            type("DRINKS");
        } else {
            view.SetCell(view.Layout.Code, row, "DRINKS");
            EXPECT_FALSE(main->EnterCode("DRINKS", QString()));
        }
        EXPECT_EQ(kit->Collaborators.Popups, QStringList{"DRINKS"});
        EXPECT_EQ(sale.LineCount(), 1);
        EXPECT_EQ(view.CurrentRow(), row);
        EXPECT_EQ(view.RowCount(), rows);
        EXPECT_EQ(view.Cell(view.Layout.Code, row), "");
        EXPECT_EQ(view.Cell(view.Layout.Descr, row), "");
        type("1234");
        ASSERT_EQ(sale.LineCount(), 2);
        EXPECT_EQ(line(2).CODE, "1234");
        EXPECT_EQ(view.Cell(view.Layout.Descr, row), "Cheese");
    }
}

TEST_F(ItemEntry, DescriptionAndQuantityPrompts)
{
    texts = {"Special"};
    floats = {Currency::parse("2.5")};
    type("NAMED");
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(prompts, (QStringList{"Enter Description", "Enter Quantity"}));
    EXPECT_EQ(line(1).DESCR, "Special");
    EXPECT_EQ(line(1).QTY, Currency::parse("2.5"));
}

// A queued row and a waiting popup mean that a submenu is being worked through. The quantity
// prompt of NAMED is then passed over unless Allow submenu AskQty is on.
TEST_F(ItemEntry, QuantityPromptWhileRowsArePending)
{
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        main->ResetForNewSale();
        ini->WriteBool("Options", "Allow submenu AskQty", allow);
        prompts.clear();
        main->QueuedRows = {"1234=1"};
        main->PopupQueue = {"LATER"};
        type("NAMED");
        EXPECT_EQ(prompts.contains("Enter Quantity"), allow);
    }
}

TEST_F(ItemEntry, SoldLineGoesToTheCustomerDisplay)
{
    type("1234");
    EXPECT_TRUE(script->Fired.contains("OnRearDisplay|Cheese|$4.00")) << script->Fired.join('\n').toStdString();
}

TEST_F(ItemEntry, RowLimits)
{
    main->CodeCellEdited(501, "1234", QString());
    EXPECT_EQ(main->StatusMsg, TStatMsg::ms500Limit);

    // Menu buttons and queued rows may sell up to row 1000.
    for (int i = 1; i <= 1000; ++i)
        sale.GetItem(i).Clear();
    struct Case {
        int lines;
        bool sold;
    };
    // With 999 lines the next goes to row 1000 and is sold; with 1000 lines it would need row 1001
    // and is refused.
    for (const Case &c : {Case{999, true}, Case{1000, false}}) {
        SCOPED_TRACE(c.lines);
        main->StatusMsg = TStatMsg::msOK;
        while (sale.LineCount() < c.lines)
            sale.AddLine();
        // Rows count from 0, so the entry row after the last line, lines + 1, needs a row count of
        // lines + 2.
        view.SetRowCount(c.lines + 2);
        view.SetCurrentRow(c.lines + 1);
        EXPECT_EQ(main->SellPLU("1234", QString()), c.sold);
        EXPECT_EQ(main->StatusMsg, c.sold ? TStatMsg::msOK : TStatMsg::ms500Limit);
        EXPECT_EQ(sale.LineCount(), c.sold ? c.lines + 1 : c.lines);
    }
}

// SellPLU() may be called only on the row after the last line and not while Busy is set. In an
// empty sale that row is 1, so row 3 throws.
TEST_F(ItemEntry, SellingAnywhereButTheEntryRowIsAnError)
{
    view.SetRowCount(4);
    view.SetCurrentRow(3);
    EXPECT_THROW(main->SellPLU("1234", QString()), AssertionFailure);
    // Row 1 is the right row, so the second exception comes from Busy alone.
    main->Busy = true;
    view.SetCurrentRow(1);
    EXPECT_THROW(main->SellPLU("1234", QString()), AssertionFailure);
    EXPECT_EQ(sale.LineCount(), 0);
}

} // namespace
