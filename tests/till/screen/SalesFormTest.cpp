// The sales form over a real item cache, settings store, clerk table and touch menus: layout and
// settings, the status line, keys, the clerk and the answers to the sale controller.
#include "support/till/DataTestSupport.h"
#include "support/till/ItemCacheSupport.h"
#include "support/till/MenuFixture.h"
#include "support/till/SaleBooksFixture.h"
#include "support/till/ScreenTestSupport.h"

#include "support/ScriptedTillUi.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/values/SaleOperations.h"
#include "till/sale/items/ScannerInput.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/prompts/ClerkGate.h"
#include "till/screen/prompts/ClerkLogOn.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/prompts/InputBox.h"
#include "till/screen/prompts/KeyRouter.h"
#include "till/screen/payment/Payment.h"
#include "till/screen/sales/Main.h"
#include "till/screen/prompts/TfProgress.h"

#include "dbf/DbfTable.h"
#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "support/TestWait.h"
#include "till/print/devices/KavCommDrv.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

const QByteArray T0 = "2025-03-01 10:00:00";
// Option rights of clerk 7: nothing but what a test adds.
const QString NoRights(20, u'0');

QString withRights(std::initializer_list<int> rights)
{
    // Rights are counted from 1 and the string from 0, so right 3 sets the third character. A
    // right has to lie within 1 to 20, the length of NoRights.
    QString s = NoRights;
    for (int r : rights)
        s[r - 1] = u'1';
    return s;
}

// The fixture behind nearly all tests here. start() builds the books, item server, cache and menus
// and then the form over them; a derived fixture calls it with other rights or adds its own steps
// after SetUp. What the form would open or beep ends up in boxes, badBeeps, totals and logOns.
class SalesForm : public sale_test::SaleBooksTest {
protected:
    // Among these rights of clerk 7 are discounts (3), deleting a line before the sale is parked
    // (10), leaving the program (13) and refund mode (14).
    void SetUp() override { start(withRights({3, 9, 10, 13, 14})); }

    void start(const QString &rights)
    {
        // The books come first: the clerk row and the options below are written to the tables and
        // settings they set up.
        SetUpBooks(true, rights);
        // Clerk 9 is a manager.
        data_test::addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "    9"}, {"DESCRIP", "MEG"}});
        ini->SetClerkOptions("100    9", withRights({15}));
        server = std::make_unique<item_test::FakeItemServer>(dir.path() + "/POS_SQL.sqd");
        till.Server.Connected = true;
        till.Paths.DataPath = data + "/";
        // The item server, and the store's clerk slots for the log-on screen.
        till.Server.OnSendQuery = [this](TRxTx &rx, int) {
            // Requests for the clerk slots are answered here; the rest goes on to the fake item
            // server.
            if (!rx.RequestLines.value(0).startsWith("CLERK"))
                return server->send(rx);
            // The fields of a reply are parted by the byte A6. The record puts clerk 7, ANN, in
            // slot 2, which is the button the log-on screen test presses.
            const QByteArray bar("\xA6");
            rx.ReplyLines = {"F" + bar + "CLKID" + bar + "NAME" + bar + "ID", "DATA",
                             "7" + bar + "ANN" + bar + "2", bar + "DATA", "STAT" + bar + "OK" + bar + "0"};
            return true;
        };
        // The sale objects' boxes and beeps.
        till.Ui.OnAsked = [this, asked = till.Ui.OnAsked](const QString &name,
                                                          const QStringList &args) -> std::optional<QString> {
            // The handler that was installed before is kept and still answers the other questions.
            // An ESC box is recorded as "title: text" and answered at once, so no test waits on
            // it.
            if (name != u"MessageESC")
                return asked ? asked(name, args) : std::nullopt;
            boxes << args.value(0) + ": " + args.value(1);
            return QStringLiteral("true");
        };
        till.Ui.OnFired = [this, fired = till.Ui.OnFired](const QString &name, const QStringList &args) {
            // The earlier handler runs first, so what it records is not lost.
            if (fired)
                fired(name, args);
            if (name == u"BadBeep")
                ++badBeeps;
        };
        // The form's own boxes and beeps.
        ui.OnFired = [this](const QString &name, const QStringList &args) {
            // Both UIs write to the same list and counter, so a test sees a box or beep whether a
            // sale object or the form raised it.
            if (name == u"MessageESC" || name == u"MessageOk")
                boxes << args.value(0) + ": " + args.value(1);
            else if (name == u"BadBeep")
                ++badBeeps;
        };
        // The names and prices here are what later tests expect in the grid, such as "Coffee" at
        // 4.50.
        for (const auto &[code, caption, price] :
             std::initializer_list<std::tuple<QByteArray, QByteArray, QByteArray>>{
                 {"1001", "Coffee", "4.50"}, {"1002", "Tea", "3.00"}, {"2001", "Chips", "5.00"}})
            item_test::addItem(server->db, "100", code, T0, caption, {"Price1=" + price});
        dms = std::make_unique<TDMS>(till.Services(), store.get(), prog);
        // The cache is pointed at the fake server's path before Init, so item look-ups go to the
        // three items added above.
        dms->SetThreadRequestPath(server->path());
        dms->Init(false);

        // Menu 00001 has two item buttons and, third, a button without the item flag, whose code
        // 00002 names the menu it opens. Entry 0 of a loaded menu is its header, so Coffee is 1,
        // Tea 2 and Sides 3.
        writeMenuTable(data, {{"00001", "000", "Drinks", false, "", 0, 0, 0, 1, "64"},
                              {"00001", "001", "Coffee", true, "1001"},
                              {"00001", "002", "Tea", true, "1002"},
                              {"00001", "003", "Sides", false, "00002"},
                              {"00002", "000", "Sides", false},
                              {"00002", "001", "Chips", true, "2001"}});
        menus = std::make_unique<TPosMenu>(false, services, *ini, *store, SaleDataSource(*dm));
        TKeyRouter::Install();
        // The prompter is set for the whole program and points at a member of this fixture, so
        // TearDown has to take it back.
        setInputPrompter(&inputs);
        makeForm();
    }

    TSalesParts salesParts()
    {
        // Each call gives a fresh set, so a test can take a part away and build a form of its own.
        // The finaliser throws: a test that strays into finalising a sale fails there instead of
        // booking something.
        TSalesParts parts{ui, state, till.Clock, till.Trace, till.Paths, till.Server, *ini, *lini, *store, sale, *tenders, *clerk, *calc,
                          services,
                          [this](const QString &name) {
                              // The callback can run while no form is held, such as during the
                              // form's own construction, when the pointer is still null.
                              if (form)
                                  form->PosMain().SetTableName(name);
                          },
                          [this] { return SaleOperations::GetMainMenu(till.Settings); },
                          []() -> SaleFinaliser & { throw std::logic_error("no finaliser in this fixture"); },
                          [] { return static_cast<TPosPrinter *>(nullptr); },
                          [] { return false; }};
        parts.Dm = *dm;
        parts.ItemCache = *dms;
        // The shopper can be left empty by a test, which gives a till without frequent shoppers.
        parts.Shopper = shopper;
        parts.Menus = *menus;
        return parts;
    }

    void makeForm()
    {
        form = std::make_unique<TfMain>(salesParts());
        // Total is recorded instead of opening the payment; the flag kept is the argument that
        // says whether it was asked from the screen.
        form->PaySeams.Total = [this](bool fromScreen) { totals << fromScreen; };
        // Stands in for the log-on screen and signs clerk 7 on, leaving a note that the screen was
        // wanted.
        form->Gate().SelectClerk = [this] {
            logOns << "Clerk Log On";
            return QStringLiteral("7");
        };
        form->show();
        QApplication::setActiveWindow(form.get());
        // Timer1 is stopped so that its log-on cannot run in the middle of a test; tests that need
        // it call its handler. Since that handler is skipped, the form is enabled here by hand.
        form->Timer1->stop();
        form->setEnabled(true);
        // Brings the grid to an empty entry row, and the focus there lets the first typed key
        // reach it.
        form->PosMain().ResetForNewSale();
        form->FocusGrid();
    }

    void TearDown() override
    {
        // Taken down in the reverse order of use: the prompter first, since it points at a member,
        // then the form before the menus, cache and server it works with, and the books last.
        setInputPrompter(nullptr);
        form.reset();
        menus.reset();
        dms.reset();
        server.reset();
        SaleBooksTest::TearDown();
    }

    QWidget *grid() { return form->ID_Sell; }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Keys go to whatever has the focus, as with a real keyboard, and to the grid when nothing
        // has it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid();
        QTest::keyClick(target, k, m);
    }
    void type(const QString &text)
    {
        for (QChar c : text) {
            // The focus is looked up again for each character, because a typed one can move it,
            // for example into a cell's editor.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid();
            QTest::keyClicks(target, QString(c));
        }
    }
    QString row(int r)
    {
        QStringList cells;
        // The grid has eight columns, from # to Total; they are joined with bars so that one
        // comparison covers the row.
        for (int c = 0; c < 8; ++c)
            cells << form->Cell(c, r);
        return cells.join('|');
    }
    void setTerminal(const char *section, const char *key, const QString &value)
    {
        lini->WriteString(QLatin1String(section), QLatin1String(key), value);
    }
    QString terminal(const char *section, const char *key)
    {
        return lini->ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }

    std::unique_ptr<item_test::FakeItemServer> server;
    std::unique_ptr<TDMS> dms;
    std::unique_ptr<TPosMenu> menus;
    TPosShopper shopper;
    ScriptedTillUi ui;
    std::unique_ptr<TfMain> form;
    ScriptedKeyboard keys;
    ScriptedInput inputs;
    QList<bool> totals;
    QStringList logOns;
    int badBeeps = 0;
};

// ---- layout

// A sales form built without one of its required parts fails at once, naming it.
TEST_F(SalesForm, AMissingRequiredPartIsNamed)
{
    const std::pair<const char *, std::function<void(TSalesParts &)>> cases[] = {
        {"SetTableName", [](TSalesParts &p) { p.SetTableName = {}; }},
        {"MainMenu", [](TSalesParts &p) { p.MainMenu = {}; }},
        {"Finaliser", [](TSalesParts &p) { p.Finaliser = {}; }},
        {"Printer", [](TSalesParts &p) { p.Printer = {}; }}};
    // Each case starts from a full set and drops one part, so the error can only name that part.
    for (const auto &[name, drop] : cases) {
        TSalesParts parts = salesParts();
        drop(parts);
        try {
            TfMain bare(parts);
            ADD_FAILURE() << "built without " << name;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), std::string("Sales parts: the part \"") + name + "\" is not given");
        }
    }
}

TEST_F(SalesForm, TitlesAndColumnWidthsFollowTheirWeights)
{
    EXPECT_EQ(row(0), "#|@|Code|Description|Qty|$|-%|Total");
    // The weights add up to 180. A grid 920 wide leaves 900 to share, so Description gets 900 * 75
    // / 180 - 2 = 373 and Code 98. The seat column's weight of 0 would give -2, which is held at
    // 0.
    const QList<int> weights{5, 0, 20, 75, 20, 20, 20, 20};
    const int sum = 180;
    const int gridWidth = form->ID_Sell->width();
    EXPECT_EQ(form->ColumnWeights(), weights);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(form->ID_Sell->columnWidth(c), std::max(0, (gridWidth - 20) * weights[c] / sum - 2)) << c;
}

struct ColumnCase {
    const char *name;
    int industry;
    QString rights;
    bool seat;
    bool discount;
};

// Takes the clerk's rights from the case before the form is built.
class ColumnRules : public SalesForm, public testing::WithParamInterface<ColumnCase> {
protected:
    void SetUp() override { start(GetParam().rights); }
};

TEST_P(ColumnRules, SeatAndDiscountColumns)
{
    // The industry changes after the form was laid out, so FormResize is needed to apply it.
    ini->Industry.SetValue(GetParam().industry);
    form->FormResize();
    EXPECT_EQ(form->ID_Sell->columnWidth(1) > 0, GetParam().seat);
    EXPECT_EQ(form->ID_Sell->columnWidth(6) > 0, GetParam().discount);
}

// The seat column shows for industries 1 and 3, the discount column for a clerk with right 3;
// neither depends on the other.
INSTANTIATE_TEST_SUITE_P(
    Form, ColumnRules,
    testing::Values(ColumnCase{"manual_with_discounts", 0, withRights({3}), false, true},
                    ColumnCase{"fine_dining_without_discounts", 1, NoRights, true, false},
                    ColumnCase{"bistro", 3, withRights({3}), true, true},
                    ColumnCase{"clerk_interrupt", 2, NoRights, false, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SalesForm, OldColumnSettingsUpgradeOneStepPerResize)
{
    // Six weights are the oldest layout. The first resize puts a seat weight of 5 in second place,
    // the next appends a 20 as the eighth, so two steps are needed to reach the present eight
    // columns.
    setTerminal("MainForm", "Columns", "5,20,75,20,20,20");
    form->FormResize();
    EXPECT_EQ(terminal("MainForm", "Columns"), "5,5,20,75,20,20,20");
    form->FormResize();
    EXPECT_EQ(terminal("MainForm", "Columns"), "5,5,20,75,20,20,20,20");
}

TEST_F(SalesForm, JunkColumnSettingGivesTheDefaultAndIsKept)
{
    // One unreadable weight makes the form use all eight default weights, but the stored text is
    // not overwritten.
    setTerminal("MainForm", "Columns", "5,x,20");
    form->FormResize();
    EXPECT_EQ(terminal("MainForm", "Columns"), "5,x,20");
    EXPECT_EQ(form->ColumnWeights(), (QList<int>{5, 0, 20, 75, 20, 20, 20, 20}));
}

// The row height and the idle focus step are stored as read: unset or junk gives the default,
// written back; a stored value is kept.
TEST_F(SalesForm, RowHeightAndIdleFocusAreStoredAsRead)
{
    form->FormResize();
    EXPECT_EQ(terminal("MainForm", "SellRowHeight"), "30");
    EXPECT_EQ(terminal("MainForm", "AllowOnIdle"), "1");
    EXPECT_EQ(form->ID_Sell->verticalHeader()->defaultSectionSize(), 30);
    EXPECT_TRUE(form->AllowOnIdle());

    // A height that is no number is replaced by 30 in the store as well, while the 0 for
    // AllowOnIdle is a proper value and stays.
    setTerminal("MainForm", "SellRowHeight", "tall");
    setTerminal("MainForm", "AllowOnIdle", "0");
    form->FormResize();
    EXPECT_EQ(terminal("MainForm", "SellRowHeight"), "30");
    EXPECT_EQ(terminal("MainForm", "AllowOnIdle"), "0");
    EXPECT_FALSE(form->AllowOnIdle());

    setTerminal("MainForm", "SellRowHeight", "44");
    form->FormResize();
    EXPECT_EQ(terminal("MainForm", "SellRowHeight"), "44");
    EXPECT_EQ(form->ID_Sell->verticalHeader()->defaultSectionSize(), 44);
}

TEST_F(SalesForm, NoMenuColumnsHideTheMenuPanel)
{
    // With no main menu columns the sales grid takes the full width of the form. Showing the form
    // again can start Timer1, so it is stopped once more.
    ini->MainCols.SetValue(0);
    form->FormShow();
    form->Timer1->stop();
    EXPECT_FALSE(form->MenuPanel->isVisible());
    EXPECT_EQ(form->ID_Sell->width(), form->width());
}

TEST_F(SalesForm, NoCashDrawerGreysTotal)
{
    store->SetNoCashDrawer(true);
    form->FormResize();
    EXPECT_FALSE(form->SB_12->isEnabled());
    // The key has to be refused as well as the button, so no total is recorded.
    form->FunctionKeyPress(12);
    EXPECT_TRUE(totals.isEmpty());
}

TEST_F(SalesForm, ClerkPanelAndTrainingMode)
{
    EXPECT_EQ(form->StatusBar->PanelText(1), "Clk:ANN");
    // The options are stored first and the clerk signed on after, so that the new rights take
    // effect. Right 1 puts the clerk in training mode.
    ini->SetClerkOptions("100    7", withRights({1}));
    clerk->SetClerk("7");
    form->FormResize();
    EXPECT_EQ(form->ID_StoreName->text(), "Training Mode");
}

TEST_F(SalesForm, ClockPanelUsesEnglishMonths)
{
    // The day has no leading zero while the hour has one, and the month's name does not follow the
    // system's language.
    EXPECT_EQ(TfMain::ClockText(QDateTime(QDate(2025, 3, 4), QTime(9, 5))), "4 Mar, 09:05");
}

TEST_F(SalesForm, SpeedButtonsShareThePanelWithHalvesRoundedToEven)
{
    const QStringList places{"SB_1", "SB_13", "SB_2", "SB_3", "CM_PrintLast", "SB_Seat", "SB_PriceLevel",
                             "SB_7", "SB_8", "SB_9", "SB_ItemInfo", "SB_10", "SB_11", "SB_12"};
    ASSERT_EQ(form->SpeedButtons.size(), places.size());
    // The 60 are 15 gaps of 4 pixels around 14 buttons. A panel 795 wide gives 52.5 for each;
    // nearbyint rounds a half to the even number, so the width is 52, and the second button starts
    // at 60.5, drawn at 60. A plain round would give 53 and 61.
    const double w = (form->SpeedPanel->width() - 60) / 14.0;
    for (int k = 0; k < places.size(); ++k) {
        QPushButton *b = form->SpeedButtons[k];
        EXPECT_EQ(b->objectName(), places[k]);
        EXPECT_EQ(b->width(), int(std::nearbyint(w)));
        EXPECT_EQ(b->x(), int(std::nearbyint((w + 4) * k + 4)));
    }
}

TEST_F(SalesForm, EscapeAndCloseLeaveTheFormUp)
{
    key(Qt::Key_Escape);
    // Neither the key nor a close request may take the sales form away; leaving goes through the
    // manager menu.
    form->close();
    EXPECT_TRUE(form->isVisible());
}

// ---- status line

TEST_F(SalesForm, EveryStatusShowsItsTextOnGreenUntilTheTimerFires)
{
    for (TStatMsg stat :
         {TStatMsg::ms500Limit, TStatMsg::msPassword, TStatMsg::msFinalise, TStatMsg::msOffer,
          TStatMsg::msNotFound, TStatMsg::msClerkTrain, TStatMsg::msNotPermit, TStatMsg::msOTCSave,
          TStatMsg::msBistro, TStatMsg::msCountDown, TStatMsg::msWeigh, TStatMsg::msNotZeroPrice}) {
        form->PosMain().SetStatusMsg(stat);
        EXPECT_EQ(form->ID_Message->text(), StatMsgText(stat));
        EXPECT_EQ(form->MessageColour(), QColor(0, 128, 0));
        EXPECT_EQ(form->MessageTextColour(), QColor(240, 240, 240));
        EXPECT_TRUE(form->TimerStatus->isActive());
        // The timer's handler is called directly. It has to put back the single blank, the grey
        // ground and msOK, and stop its own timer, or a status would stay or be cleared twice.
        form->TimerStatusTimer();
        EXPECT_EQ(form->ID_Message->text(), " ");
        EXPECT_EQ(form->MessageColour(), QColor(240, 240, 240));
        EXPECT_EQ(form->PosMain().StatusMsg, TStatMsg::msOK);
        EXPECT_FALSE(form->TimerStatus->isActive());
    }
}

TEST_F(SalesForm, IdleTextPrecedence)
{
    // All sources of the idle text are set at once, so each round shows which one wins.
    shopper.TrimmedAccount = "55";
    shopper.Name = "BOB";
    shopper.DOLLAVAIL = Currency::parse("12.5");
    form->PosMain().NoteText = "Note";
    form->PosMain().PriceEnquiryMode = true;
    state.SetTareWeight(Currency::parse("0.25"));
    const QStringList expected{"Tare Weight for Scales: 0.25", "Shopper : BOB [$12.50]", "Note",
                               "Price Enquiry", " "};
    for (const QString &text : expected) {
        form->SetStatMsg(TStatMsg::msOK);
        EXPECT_EQ(form->ID_Message->text(), text);
        // Takes away the source that was just shown, one per round: the tare weight, the shopper,
        // the note and then price enquiry. After that the line is a single blank.
        if (!state.GetTareWeight().isZero())
            state.SetTareWeight(Currency());
        else if (!shopper.TrimmedAccount.isEmpty())
            shopper.TrimmedAccount.clear();
        else if (!form->PosMain().NoteText.isEmpty())
            form->PosMain().NoteText.clear();
        else if (form->PosMain().PriceEnquiryMode) {
            // Price enquiry is the idle text that is expected on the green ground of a status.
            EXPECT_EQ(form->MessageColour(), QColor(0, 128, 0));
            form->PosMain().PriceEnquiryMode = false;
        }
    }
}

TEST_F(SalesForm, FailedShopperSelectionWithTheServerAwaySaysSoAndClearsTheShopper)
{
    struct Case {
        const char *name;
        bool local;
        bool picked;
        bool told;
    };
    // The box comes only when shoppers are kept on a server and none was picked. With a local
    // store an empty choice is a plain cancel, and the shopper chosen before stays.
    const Case cases[] = {{"remote, server down", false, false, true},
                          {"remote, picked", false, true, false},
                          {"local store, nothing picked", true, false, false}};
    shopper.Local = [this] { return ini->GetShopLocal(); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ini->SetShopLocal(c.local);
        shopper.Account = shopper.TrimmedAccount = "55";
        shopper.Name = "BOB";
        ui.Fired.clear();
        // The function passed in plays the selection and returns whether a shopper was picked.
        form->NewFreqShopper([&c] { return c.picked; });
        const QStringList okBoxes = ui.Fired.filter("MessageOk");
        EXPECT_EQ(okBoxes.size(), c.told ? 1 : 0) << ui.Fired.join('\n').toStdString();
        if (c.told) {
            EXPECT_EQ(okBoxes.first(), "MessageOk|Sorry|The Frequent Shopper server is not currently connected, "
                                     "so no frequent shopper transactions may be done at this time.");
            // The old shopper has to go together with the box, or the idle line would still show
            // the name and the available amount.
            EXPECT_TRUE(shopper.TrimmedAccount.isEmpty());
            EXPECT_EQ(form->ID_Message->text(), " ");
        } else {
            EXPECT_EQ(shopper.TrimmedAccount, "55");
        }
    }
    ini->SetShopLocal(true);
}

// Frequent shoppers are a part a till may do without: the shopper key then says so and asks for no
// shopper; with them it asks.
TEST_F(SalesForm, TheShopperKeyIsRefusedOnATillWithoutShoppers)
{
    for (const bool withShoppers : {true, false}) {
        SCOPED_TRACE(withShoppers ? "with shoppers" : "without shoppers");
        // The old form is dropped before the next is built, so two forms do not share the same
        // sale.
        form.reset();
        TSalesParts parts = salesParts();
        if (!withShoppers)
            parts.Shopper = {};
        form = std::make_unique<TfMain>(parts);
        form->PosMain().ResetForNewSale();
        int shopperAsked = 0;
        // Counts the requests for a shopper; on the till without shoppers the key must stop before
        // it gets here.
        form->MenuSeams.SelectShopper = [&shopperAsked] {
            ++shopperAsked;
            return true;
        };
        boxes.clear();
        form->FunctionKeyPress(10);
        EXPECT_EQ(shopperAsked, withShoppers ? 1 : 0);
        EXPECT_EQ(boxes, withShoppers ? QStringList() : QStringList{"Sorry: This till has no frequent shoppers."});
    }
}

TEST_F(SalesForm, NotFoundBeepsAndNamesTheCodeAsTheTerminalSays)
{
    struct Case {
        int mode;
        int beeps;
        bool box;
    };
    // The setting works as two flags: 1 is the beep, 2 is the box, 3 is both and 0 leaves only the
    // status line.
    for (const Case &c : {Case{0, 0, false}, Case{1, 1, false}, Case{2, 0, true}, Case{3, 1, true}}) {
        store->SetPLUNotFound(c.mode);
        badBeeps = 0;
        boxes.clear();
        // The box names the code that stands in the code cell of the current row, so it is put
        // there before the status is set.
        form->SetCell(2, form->CurrentRow(), "9999");
        form->SetStatMsg(TStatMsg::msNotFound);
        EXPECT_EQ(badBeeps, c.beeps) << c.mode;
        EXPECT_EQ(boxes, c.box ? QStringList{"Sorry: PLU Item not found : 9999\r\n\r\nPress ESC to continue."}
                               : QStringList())
            << c.mode;
    }
}

TEST_F(SalesForm, ProgressArgumentsOfMinusOneStay)
{
    form->OnShowProgress(0, 10, 100);
    // The arguments are the lowest value, the position and the highest value. A -1 leaves its
    // value as it was, so only the position moves, from 10 to 40.
    form->OnShowProgress(-1, 40, -1);
    TfProgress *progress = form->Progress();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->P->minimum(), 0);
    EXPECT_EQ(progress->P->maximum(), 100);
    EXPECT_EQ(progress->P->value(), 40);
    form->OnHideProgress();
    EXPECT_FALSE(progress->isVisible());
}

TEST_F(SalesForm, NewSaleResetsTotalsAndQuickPay)
{
    ini->QuickPay.SetValue(true);
    // Everything is given a value other than its reset value first, so the zeros below must come
    // from the reset.
    form->ID_Total->setText("$5.00");
    form->ID_Count->setText("3");
    form->idQuickPay->setText("$20.00");
    tenders->SetQuickCash(Currency::fromInt(20));
    form->PosMain().ResetForNewSale();
    EXPECT_EQ(form->ID_Total->text(), "$0.00");
    EXPECT_EQ(form->ID_Count->text(), "0");
    EXPECT_EQ(form->idQuickPay->text(), "$0.00");
    EXPECT_TRUE(tenders->GetQuickCash().isZero());
    EXPECT_TRUE(form->QuickPayPanel->isVisible());
    // 15713493 is $EFC4D5.
    EXPECT_TRUE(form->bQuick5->styleSheet().contains("#d5c4ef")) << form->bQuick5->styleSheet().toStdString();
}

TEST_F(SalesForm, PartPaidPanelShowsExactlyWhenNotZero)
{
    // The panel follows the tenders by itself: setting the part paid amount shows it, and setting
    // zero hides it, without a call to the form.
    tenders->SetPartPaid(Currency::parse("7.5"));
    EXPECT_TRUE(form->PartPayPanel->isVisible());
    EXPECT_EQ(form->ID_PartPay->text(), "$7.50");
    EXPECT_EQ(form->ID_PartPay->x() - form->CM_PartPay->x(), 163);
    tenders->SetPartPaid(Currency());
    EXPECT_FALSE(form->PartPayPanel->isVisible());
}

// The payment form's OK asks the checkout's closing checks: a room charge entered but not posted
// keeps the payment open; once posted, the payment may close.
TEST_F(SalesForm, PaymentOkWaitsForAnEnteredRoomChargeToBePosted)
{
    TfPayment &payment = form->Payment();
    ASSERT_TRUE(payment.Hooks.ConfirmOK);
    // An amount on the room charge tender counts as entered. Until RoomChargePosted is set the
    // hook answers false, without a box of its own, and the payment stays open.
    tenders->SetAmount(TenderCatalogue::Get("ROOM"), Currency::parse("12.00"));
    payment.RoomChargePosted = false;
    EXPECT_FALSE(payment.Hooks.ConfirmOK());
    payment.RoomChargePosted = true;
    EXPECT_TRUE(payment.Hooks.ConfirmOK());
    EXPECT_EQ(boxes, QStringList());
}

// ---- keys

TEST_F(SalesForm, EnterOnTheEmptyEntryRow)
{
    // Column 4 is the quantity. Enter there on the empty row only goes back to the code column; a
    // second Enter, in the code column, asks for the total.
    form->SetCurrentCol(4);
    key(Qt::Key_Return);
    EXPECT_TRUE(totals.isEmpty());
    EXPECT_EQ(form->CurrentCol(), 2);
    key(Qt::Key_Enter);
    EXPECT_EQ(totals, QList<bool>{true});
}

TEST_F(SalesForm, StarMakesTheTypedCodeTheQuantity)
{
    // The star arrives with the keypad or with Shift, and both have to work. The reset at the head
    // of the loop drops the line sold in the pass before.
    for (const auto &star :
         {std::pair{Qt::Key_Asterisk, Qt::KeypadModifier}, std::pair{Qt::Key_Asterisk, Qt::ShiftModifier}}) {
        form->PosMain().ResetForNewSale();
        type("3");
        key(star.first, star.second);
        // The star moves the 3 from the code cell to the quantity cell and empties the code cell,
        // so that the code typed next is sold three times.
        EXPECT_EQ(form->Cell(4, 1), "3");
        EXPECT_EQ(form->Cell(2, 1), "");
        type("1001");
        key(Qt::Key_Return);
        ASSERT_EQ(sale.LineCount(), 1);
        EXPECT_EQ(sale.GetItem(1).QTY, Currency::fromInt(3));
        EXPECT_EQ(form->Cell(3, 1), "Coffee");
    }
}

TEST_F(SalesForm, UnknownCodeSellsNothing)
{
    type("777");
    key(Qt::Key_Return);
    EXPECT_EQ(sale.LineCount(), 0);
    // The refused code leaves no line behind, only the not-found status.
    EXPECT_EQ(form->ID_Message->text(), StatMsgText(TStatMsg::msNotFound));
}

TEST_F(SalesForm, DeleteInTheCodeColumnDeletesTheLine)
{
    form->MenuActions().SellCode("1001", QString());
    form->MenuActions().SellCode("1002", QString());
    ASSERT_EQ(sale.LineCount(), 2);
    // Row 1 is the first line, below the titles in row 0. Once it is deleted the second line moves
    // up and becomes item 1.
    form->SetCurrentRow(1);
    form->SetCurrentCol(2);
    key(Qt::Key_Delete);
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).CODE.trimmed(), "1002");
}

TEST_F(SalesForm, UpAboveTheFirstLinePassesTheModifySaleGate)
{
    ini->SetClerkOptions("100    7", NoRights);
    clerk->SetClerk("7");
    form->MenuActions().SellCode("1001", QString());
    form->MenuActions().SellCode("1002", QString());
    form->SetCurrentRow(2);
    // The clerk's own ID does not open the gate and the cursor stays on row 2; the manager's 9
    // moves it to row 1.
    keys.answers = {"7"};
    key(Qt::Key_Up);
    EXPECT_EQ(keys.asked, QStringList{"Enter Manager ID"});
    EXPECT_EQ(form->CurrentRow(), 2);
    keys.answers = {"9"};
    key(Qt::Key_Up);
    EXPECT_EQ(form->CurrentRow(), 1);
    keys.asked.clear();
    // Row 1 is the top line, so a further Up goes nowhere and must not ask for an ID either.
    key(Qt::Key_Up);
    EXPECT_TRUE(keys.asked.isEmpty());
    EXPECT_EQ(form->CurrentRow(), 1);
}

TEST_F(SalesForm, F5AsksTheSeatAtTablesAndOpensItemExtrasElsewhere)
{
    int extras = 0;
    ScriptedSeats seats;
    form->MenuSeams.ItemExtras = [&] { ++extras; };
    key(Qt::Key_F5);
    EXPECT_EQ(extras, 1);
    EXPECT_TRUE(seats.asked.isEmpty());
    // Industry 1 serves at tables, where the same key asks for a seat. The count of extras stays
    // at 1, so the two actions exclude each other.
    ini->Industry.SetValue(1);
    seats.seats = {"4"};
    key(Qt::Key_F5);
    EXPECT_EQ(extras, 1);
    EXPECT_EQ(seats.asked, QStringList{"seat"});
    // The seat is kept right-aligned in three characters: "4" becomes two blanks and the 4.
    EXPECT_EQ(form->PosMain().CurrentSeat, "  4");
    EXPECT_EQ(form->SB_Seat->text(), "Seat =   4");
}

// An item sold after the seat was chosen carries the seat and the seat text the kitchen docket
// prints, from the first docket on.
TEST_F(SalesForm, ItemsSoldAtASeatCarryItsSeatText)
{
    ScriptedSeats seats;
    ini->Industry.SetValue(1);
    seats.seats = {"4"};
    // The seat has to be chosen before the sale, since a line takes the seat that is current when
    // it is sold.
    key(Qt::Key_F5);
    form->MenuActions().SellCode("1001", QString());
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).SEAT, "  4");
    EXPECT_EQ(sale.GetItem(1).SeatText, "4,");
}

// The seat button is found by what it reads, whichever caption it shows.
TEST_F(SalesForm, TheSeatButtonIsNamedAsItReads)
{
    // Looks the buttons up by their accessible name, so the test notices when a caption changes
    // and the name does not.
    const auto named = [this](const QString &Name) {
        QList<QPushButton *> found;
        for (QPushButton *b : form->findChildren<QPushButton *>())
            if (b->accessibleName() == Name)
                found << b;
        return found;
    };
    EXPECT_EQ(named("Item Extras"), QList<QPushButton *>{form->SB_Seat});
    ini->Industry.SetValue(1);
    ScriptedSeats seats;
    seats.seats = {"-"};
    key(Qt::Key_F5);
    EXPECT_EQ(form->SB_Seat->text(), "Seat =   -");
    EXPECT_EQ(named("Seat =   -"), QList<QPushButton *>{form->SB_Seat});
    EXPECT_TRUE(named("Item Extras").isEmpty());
    // The reset may change the caption, so the name is compared with the caption as it now stands.
    form->ResetForNewSale();
    EXPECT_EQ(form->SB_Seat->accessibleName(), form->SB_Seat->text());
}

TEST_F(SalesForm, TheCoversAreAskedFromNoneWithTheTerminalsTouchScreen)
{
    ScriptedSeats seats;
    // Only one answer is scripted, so the second question gets none and gives 0 covers. In the
    // recorded texts the first number is the starting count and the last one the touch screen
    // setting.
    seats.covers = {6};
    EXPECT_EQ(form->OnGetCovers(), 6);
    store->SetTouchScreen(false);
    EXPECT_EQ(form->OnGetCovers(), 0);
    EXPECT_EQ(seats.asked, (QStringList{"covers|0|1", "covers|0|0"}));
}

TEST_F(SalesForm, ASecondFunctionKeyWhileOneRunsIsIgnored)
{
    int cancels = 0;
    // The seam presses other keys while F2 is still being handled, which must have no effect. The
    // F12 after it shows that the block ends together with the first key.
    form->PaySeams.CancelSale = [&] {
        ++cancels;
        form->FunctionKeyPress(12);
        form->FunctionKeyPress(2);
        form->ID_TotalClick();
    };
    key(Qt::Key_F2);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(totals.isEmpty());
    key(Qt::Key_F12);
    EXPECT_EQ(totals, QList<bool>{true});
}

TEST_F(SalesForm, RefundOnAPartPaidSaleIsRefused)
{
    // The part paid amount decides before anything else: the box is shown, and the mode and its
    // label stay off.
    tenders->SetPartPaid(Currency::fromInt(5));
    key(Qt::Key_F8);
    EXPECT_EQ(boxes.last(), "Sorry: A Part Paid sale may NOT be changed.");
    EXPECT_FALSE(state.InRefundMode());
    EXPECT_FALSE(form->RefundLabel->isVisible());
}

TEST_F(SalesForm, RefundTogglesAfterTheGate)
{
    // The refund label takes the place of the total label while the mode is on; the second F8
    // swaps them back.
    keys.answers = {"7"};
    key(Qt::Key_F8);
    EXPECT_TRUE(state.InRefundMode());
    EXPECT_TRUE(form->RefundLabel->isVisible());
    EXPECT_FALSE(form->tlTotal->isVisible());
    key(Qt::Key_F8);
    EXPECT_FALSE(state.InRefundMode());
    EXPECT_TRUE(form->tlTotal->isVisible());
}

TEST_F(SalesForm, ManagerMenuOffersExitOnlyWithItsRight)
{
    // No report rights (the shift and open-sales reports).
    ini->SetClerkReports("100    7", "00000000000000");
    clerk->SetClerk("7");
    int exits = 0;
    form->PaySeams.Exit = [&] { ++exits; };
    key(Qt::Key_F1);
    ASSERT_TRUE(form->BigMenu->isVisible());
    QStringList shown;
    for (int i = 0; i < form->BigMenu->MenuList->count(); ++i)
        shown << form->BigMenu->MenuList->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"Synchronise Data", "SCALE", "-", "Exit"}));
    // Row 3 is Exit, after the separator in row 2. Without the right both of them are gone, and
    // two entries are left.
    form->BigMenu->MenuList->setCurrentRow(3);
    QTest::keyClick(form->BigMenu->MenuList, Qt::Key_Return);
    EXPECT_EQ(exits, 1);

    ini->SetClerkOptions("100    7", NoRights);
    clerk->SetClerk("7");
    key(Qt::Key_F1);
    EXPECT_EQ(form->BigMenu->MenuList->count(), 2);
}

TEST_F(SalesForm, TouchingTheEntryRowQuantityAsksForIt)
{
    keys.answers = {"2"};
    // The click goes to the middle of the quantity cell in the entry row, as the view has placed
    // it.
    const QRect cell = form->ID_Sell->visualRect(form->ID_Sell->model()->index(form->EntryRow(), 4));
    QTest::mouseClick(form->ID_Sell->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(keys.asked, QStringList{"Enter Quantity"});
    // With the quantity given the cursor goes back to the code column, so the code typed next is
    // sold with it.
    EXPECT_EQ(form->CurrentCol(), 2);
    type("1002");
    key(Qt::Key_Return);
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).QTY, Currency::fromInt(2));
}

// The sky-blue line and the drawn current cell are the line the keys act on, touched or moved to,
// on a touch screen and a keyboard till alike.
class TouchOrKeys : public SalesForm, public testing::WithParamInterface<bool> {};

TEST_P(TouchOrKeys, TheHighlightedLineIsTheOneTheKeysActOn)
{
    store->SetTouchScreen(GetParam());
    // Three lines are sold, so that touching the second leaves one line above it and one below.
    for (const char *code : {"1001", "1002", "2001"})
        form->MenuActions().SellCode(code, QString());
    const QColor skyBlue(0xA6, 0xCA, 0xF0);
    const QRect line2 = form->ID_Sell->visualRect(form->ID_Sell->model()->index(2, 2));
    QTest::mouseClick(form->ID_Sell->viewport(), Qt::LeftButton, {}, line2.center());
    EXPECT_EQ(form->CurrentRow(), 2);
    EXPECT_EQ(form->CellLook(3, 2, false).Back, skyBlue);
    EXPECT_TRUE(form->IsCurrentCell(2, 2));

    // The click may have left the focus elsewhere, and the Up key has to reach the grid.
    form->FocusGrid();
    keys.answers = {"7"}; // the clerk confirms the change to the sale
    key(Qt::Key_Up);
    ASSERT_EQ(form->CurrentRow(), 1);
    EXPECT_EQ(form->CellLook(3, 1, false).Back, skyBlue);
    EXPECT_EQ(form->CellLook(3, 2, false).Back, QColor(Qt::white));
    EXPECT_TRUE(form->IsCurrentCell(2, 1));
    EXPECT_NE(form->CellLook(2, 1, true).Back, skyBlue) << "the current cell is drawn apart from its line";

    key(Qt::Key_Delete);
    ASSERT_EQ(sale.LineCount(), 2);
    EXPECT_EQ(sale.GetItem(1).CODE.trimmed(), "1002");
    EXPECT_EQ(sale.GetItem(2).CODE.trimmed(), "2001");
}

INSTANTIATE_TEST_SUITE_P(Grid, TouchOrKeys, testing::Bool(), [](const testing::TestParamInfo<bool> &row) {
    return row.param ? "Touch" : "Keys";
});

// After a line's editor closes, whatever it did, the next item tapped or scanned is a new line on
// the entry row and Total pays. The editor is played through its seam with the outcome of each
// action as the real one leaves the sale: Done changes nothing, a refused Delete Item leaves the
// line, a discount or a typed price is followed up by the line's redraw and repricing.
struct LineActionCase {
    // Together with action and scanned this gives one run: what the line's editor does, and
    // whether the next item is scanned or tapped.
    const char *name;
    const char *action;
    bool scanned;
};

// GoogleTest finds this overload by its argument type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const LineActionCase &c, std::ostream *os)
{
    *os << c.name;
}

// Clerk 7 without the right to delete items before a sale is parked (10).
class LineDialogThenNextItem : public SalesForm, public testing::WithParamInterface<LineActionCase> {
protected:
    // The same rights as the base fixture without 10, so deleting the line needs a manager.
    void SetUp() override { start(withRights({3, 9, 13, 14})); }
};

TEST_P(LineDialogThenNextItem, TheNextItemIsANewLineAndTotalPays)
{
    const LineActionCase &c = GetParam();
    const QString action = c.action;
    store->SetTouchScreen(true);
    int opened = 0;
    form->LineSeams.EditLineAt = [&](int, int Row) {
        ++opened;
        TPosMain &pm = form->PosMain();
        if (action == "DeleteRefused") {
            // Both prompts are left empty, so no manager agrees and DeleteItem refuses. The redraw
            // below is skipped, as the line has not changed.
            inputs.answers = {""}; // no manager
            keys.answers = {""};
            pm.DeleteItem(Row, false);
            return;
        }
        TISell &line = sale.GetItem(Row);
        if (action == "Discount")
            line.SetDiscount(Currency::fromInt(10));
        else if (action == "PriceEdit")
            line.SetAllPrices(Currency::parse("5.00"));
        if (action != "Done") {
            // The line is drawn and then repriced, the two steps that follow a change in the
            // editor.
            pm.DrawLine(Row);
            pm.LineChanged(Row);
        }
    };
    form->PosMain().CurrentMenu = "00001";
    form->LoadMenus();
    // The buttons are looked up by their code from entry 1 on, since entry 0 is the header; the
    // test does not rely on their order.
    int coffee = -1, tea = -1;
    for (int i = 1; i < form->Menu1Items().size(); ++i) {
        const QString code = form->Menu1Items()[i]->PLU_NUM.trimmed();
        if (code == "1001")
            coffee = i;
        else if (code == "1002")
            tea = i;
    }
    ASSERT_GT(coffee, 0);
    ASSERT_GT(tea, 0);
    form->Menu1Click(coffee);
    ASSERT_EQ(sale.LineCount(), 1);

    const int code = TfMain::GridLayout.Code;
    const QRect cell = form->ID_Sell->visualRect(form->ID_Sell->model()->index(1, code));
    // A touch on a sold line opens its editor through the seam above.
    QTest::mouseClick(form->ID_Sell->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(opened, 1);
    ASSERT_EQ(sale.LineCount(), 1) << "the delete was refused";
    EXPECT_EQ(form->CurrentRow(), 2);
    EXPECT_EQ(form->CurrentCol(), code);

    if (c.scanned) {
        // The form has to be the active one for the scan to be sold here; the carriage return ends
        // the code.
        form->ActivateForm();
        ASSERT_TRUE(form->IsActiveForm());
        form->ScannerInput().Receive("1002\r");
    } else {
        form->Menu1Click(tea);
    }
    ASSERT_EQ(sale.LineCount(), 2);
    EXPECT_EQ(sale.GetItem(1).CODE.trimmed(), "1001");
    EXPECT_EQ(sale.GetItem(2).CODE.trimmed(), "1002");
    EXPECT_EQ(form->Cell(code, 1).trimmed(), "1001");
    EXPECT_EQ(form->Cell(code, 2).trimmed(), "1002");
    // Both lines are kept and the entry row moved down to 3, where Enter asks for the total.
    EXPECT_EQ(form->CurrentRow(), 3);
    form->FocusGrid();
    key(Qt::Key_Enter);
    EXPECT_EQ(totals, QList<bool>{true});
}

// Each of the four outcomes is run twice, once followed by a tap and once by a scan.
INSTANTIATE_TEST_SUITE_P(
    Actions, LineDialogThenNextItem,
    testing::Values(LineActionCase{"DoneThenTapped", "Done", false}, LineActionCase{"DoneThenScanned", "Done", true},
                    LineActionCase{"DeleteRefusedThenTapped", "DeleteRefused", false},
                    LineActionCase{"DeleteRefusedThenScanned", "DeleteRefused", true},
                    LineActionCase{"DiscountThenTapped", "Discount", false},
                    LineActionCase{"DiscountThenScanned", "Discount", true},
                    LineActionCase{"PriceEditThenTapped", "PriceEdit", false},
                    LineActionCase{"PriceEditThenScanned", "PriceEdit", true}),
    [](const testing::TestParamInfo<LineActionCase> &row) { return std::string(row.param.name); });

// After log-on the grid has the focus, whichever control had it before the form was shown.
struct LogOnCase {
    const char *name;
    // True asks for the clerk's ID on the keypad, false opens the log-on screen.
    bool simpleClerk;
    bool touch;
};

// Prints the case's name in a failing run.
void PrintTo(const LogOnCase &c, std::ostream *os)
{
    *os << c.name;
}

class FocusAfterLogOn : public SalesForm, public testing::WithParamInterface<LogOnCase> {};

TEST_P(FocusAfterLogOn, GridHasTheFocus)
{
    const LogOnCase &c = GetParam();
    ini->SimpleClerk.SetValue(c.simpleClerk);
    store->SetTouchScreen(c.touch);
    store->SetPopClerk(true);
    keys.answers = {"7"};
    // The focus is put on the menu first, so the grid can have it at the end only because the
    // log-on gave it back.
    form->Menu1->setFocus();
    form->FormShow();
    form->Timer1->stop();
    // The timer's handler does the log-on; it is called directly so that the test need not wait
    // for it.
    form->Timer1Timer();
    EXPECT_EQ(keys.asked, c.simpleClerk ? QStringList{"Enter Clerk ID"} : QStringList());
    EXPECT_EQ(logOns, c.simpleClerk ? QStringList() : QStringList{"Clerk Log On"});
    EXPECT_TRUE(form->ID_Sell->HasFocusWithin())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

INSTANTIATE_TEST_SUITE_P(Clerk, FocusAfterLogOn,
                         testing::Values(LogOnCase{"LogOnScreen", false, true},
                                         LogOnCase{"LogOnScreenKeyboard", false, false},
                                         LogOnCase{"SimpleClerk", true, true},
                                         LogOnCase{"SimpleClerkKeyboard", true, false}),
                         [](const testing::TestParamInfo<LogOnCase> &row) { return row.param.name; });

TEST_F(SalesForm, KeyboardMovesNeedTheRights)
{
    store->SetTouchScreen(false);
    ini->SetClerkOptions("100    7", NoRights);
    clerk->SetClerk("7");
    form->MenuActions().SellCode("1001", QString());
    // From the code column of a sold line, Right would lead to the description. Without the rights
    // the cursor stays where it is, with a status and one bad beep.
    form->SetCurrentRow(1);
    form->SetCurrentCol(2);
    key(Qt::Key_Right);
    EXPECT_EQ(form->CurrentCol(), 2);
    EXPECT_EQ(form->ID_Message->text(), StatMsgText(TStatMsg::msNotPermit));
    EXPECT_EQ(badBeeps, 1);
}

// ---- the clerk

TEST_F(SalesForm, Timer1InAManualStoreSignsAClerkOnAtTheLogOnScreen)
{
    store->SetPopClerk(true);
    // Without the seam the gate opens the real log-on screen, which the driver below answers while
    // it is modal.
    form->Gate().SelectClerk = nullptr;
    ModalDriver driver;
    driver.expect("Clerk Log On", QString(), [](QWidget *w) {
        auto *logOn = dynamic_cast<TfClerkLogOn *>(w);
        ASSERT_TRUE(logOn);
        // The buttons are filled from the scripted reply to the CLERK request, which put ANN,
        // clerk 7, in slot 2.
        logOn->updatebuttons();
        logOn->Buttons.at(2)->click();
    });
    form->Timer1Timer();
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join('\n').toStdString();
    EXPECT_EQ(clerk->Number.trimmed(), "7");
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(SalesForm, F3WithSimpleClerkAsksAgainAfterAnUnknownCode)
{
    ini->SimpleClerk.SetValue(true);
    // No clerk has the ID 55, so the prompt comes again and takes 9, which signs MEG on.
    keys.answers = {"55", "9"};
    key(Qt::Key_F3);
    EXPECT_EQ(keys.asked, (QStringList{"Enter Clerk ID", "Enter Clerk ID"}));
    EXPECT_EQ(clerk->Number.trimmed(), "9");
    EXPECT_EQ(form->StatusBar->PanelText(1), "Clk:MEG");
}

TEST_F(SalesForm, F3ThroughTheLogOnScreen)
{
    // SimpleClerk is not set here, so the key goes to the log-on screen's seam and not to the
    // keypad.
    key(Qt::Key_F3);
    EXPECT_EQ(logOns, QStringList{"Clerk Log On"});
}

// ---- drawing and bad input

TEST_F(SalesForm, CellRules)
{
    form->MenuActions().SellCode("1001", QString());
    form->MenuActions().SellCode("1002", QString());
    form->MenuActions().SellCode("2001", QString());
    // Each line gets its own mark: the first is suspended, the second has a negative quantity, and
    // the third has a flag and a condition.
    sale.GetItem(1).Suspended = true;
    sale.GetItem(2).SetQty(Currency::fromInt(-1));
    sale.GetItem(3).Flags = 1;
    sale.GetItem(3).LCOND = true;
    form->PosMain().CalcTotals();
    const QColor resumed(0xE5, 0xE5, 0xE5);
    EXPECT_EQ(form->CellLook(3, 1, false).Back, resumed);
    EXPECT_EQ(form->CellLook(3, 2, false).Back, QColor(0xFF, 0xE5, 0xE5));
    EXPECT_EQ(form->CellLook(5, 3, false).Back, QColor(0xB0, 0xFF, 0xFF));
    EXPECT_EQ(form->CellLook(3, 3, false).Back, Qt::white);
    EXPECT_EQ(form->CellLook(3, 3, false).Fore, Qt::red);
    EXPECT_EQ(form->CellLook(4, 1, false).Text, "1.00");
    EXPECT_EQ(form->CellLook(5, 1, false).Text, "4.50");
    EXPECT_EQ(form->CellLook(6, 1, false).Text, "0.0%");
    // Text that is no number is drawn as 0.00, and drawing it also sets the cell itself to "0".
    form->SetCell(5, 1, "abc");
    EXPECT_EQ(form->CellLook(5, 1, false).Text, "0.00");
    EXPECT_EQ(form->Cell(5, 1), "0");
    // The current line's sky blue wins over the pink of its negative quantity.
    form->GridTag = 2;
    EXPECT_EQ(form->CellLook(3, 2, false).Back, QColor(0xA6, 0xCA, 0xF0));
}

TEST_F(SalesForm, EditedCellsOfASaleLine)
{
    // The grid's columns reach the controller's line edits (their rules: tests/till/sale).
    store->SetTouchScreen(false);
    form->MenuActions().SellCode("1001", QString());
    // The column comes first: 4 is the quantity, 3 the description and 5 the price. The quantity
    // cell then shows what was stored, with four decimals.
    form->CellEdited(4, 1, "3");
    form->CellEdited(3, 1, "Long black");
    EXPECT_EQ(sale.GetItem(1).QTY, Currency::fromInt(3));
    EXPECT_EQ(sale.GetItem(1).DESCR.trimmed(), "Long black");
    EXPECT_EQ(form->Cell(4, 1), "3.0000");
    EXPECT_NE(form->ID_Message->text(), StatMsgText(TStatMsg::msNotPermit));
    // A price that is no number is turned away with the not-permitted status; the two edits before
    // it were accepted.
    form->CellEdited(5, 1, "x");
    EXPECT_EQ(form->ID_Message->text(), StatMsgText(TStatMsg::msNotPermit));
}

// ---- menus

TEST_F(SalesForm, PressingAMenuItemSellsIt)
{
    SaleOperations::SetMainMenu(till.Settings, "00001");
    // Hiding and showing runs the form's show step again, which loads the main menu that was just
    // set. Timer1 is stopped after it, as in the fixture.
    form->hide();
    form->show();
    form->Timer1->stop();
    ASSERT_GE(form->Menu1Items().size(), 2);
    EXPECT_EQ(form->ID_MenuNameLeft->text(), "Drinks");
    int col = -1, row = -1;
    // Looks for the cell that shows entry 1, the first button. The break leaves only the inner
    // loop; the test of col in the outer one ends the search.
    for (int c = 0; c < form->Menu1->ColCount() && col < 0; ++c)
        for (int r = 0; r < form->Menu1->RowCount(); ++r)
            if (form->Menu1->ItemIndexAt(c, r) == 1) {
                col = c;
                row = r;
                break;
            }
    ASSERT_GE(col, 0);
    form->Menu1->MGridClick(col, row);
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).CODE.trimmed(), "1001");
    EXPECT_EQ(form->Cell(3, 1), "Coffee");
}

// A button the menu editor adds and saves (to the shared TLEXMENU, copied to the local table) is on
// the sales screen when it shows again, without a restart, and sells.
TEST_F(SalesForm, SavedMenuButtonShowsAndSells)
{
    SaleOperations::SetMainMenu(till.Settings, "00001");
    form->hide();
    form->show();
    form->Timer1->stop();
    // The count includes the header, so it is also the index that a button added at the end will
    // get.
    const qsizetype before = form->Menu1Items().size();
    ASSERT_GE(before, 2);

    QList<TMyMenuItem *> items;
    QList<TMyMenuItem *> removed;
    // The test holds the loaded items and the new one until ReleaseItems. The list of removed
    // items stays empty, so the save only adds.
    menus->LoadMenu("00001", items);
    TMyMenuItem *chips = menus->NewItem();
    chips->MENU_NO = "00001";
    chips->TITLE = "Chips";
    chips->L_PLU = true;
    chips->PLU_NUM = "2001";
    items.append(chips);
    menus->SaveMenu(items, removed);
    menus->ReleaseItems(items);

    // Showing the form again has to be enough for it to pick up the saved menu.
    form->hide();
    form->show();
    form->Timer1->stop();
    ASSERT_EQ(form->Menu1Items().size(), before + 1);
    const int index = int(before);
    EXPECT_EQ(form->Menu1Items()[index]->TITLE.trimmed(), "Chips");
    int col = -1, row = -1;
    // The same search as for the first button, now for the last entry. It also proves that the
    // button has a cell and is not merely in the list.
    for (int c = 0; c < form->Menu1->ColCount() && col < 0; ++c)
        for (int r = 0; r < form->Menu1->RowCount(); ++r)
            if (form->Menu1->ItemIndexAt(c, r) == index) {
                col = c;
                row = r;
                break;
            }
    ASSERT_GE(col, 0) << "the new button is not on the screen";
    form->Menu1->MGridClick(col, row);
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).CODE.trimmed(), "2001");
}

// A typed code sells from no menu; the buttons stay when the menus are drawn again (as the sale's
// end does), for the next sale.
TEST_F(SalesForm, ATypedCodeKeepsTheMenuShown)
{
    SaleOperations::SetMainMenu(till.Settings, "00001");
    form->hide();
    form->show();
    form->Timer1->stop();
    const qsizetype shown = form->Menu1Items().size();
    ASSERT_GE(shown, 2);
    // Enters the code in the first row as if typed, so the line has an empty MENU. Drawing the
    // menus again must not take that for the menu to show.
    form->PosMain().CodeCellEdited(1, "1001", "1");
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).MENU.trimmed(), "");
    form->LoadMenus();
    EXPECT_EQ(form->Menu1Items().size(), shown);
    EXPECT_EQ(form->ID_MenuNameLeft->text(), "Drinks");
}

TEST_F(SalesForm, SubMenuFillsTheSecondColumn)
{
    // With two columns for the second menu, a sub-menu opens beside the first instead of taking
    // its place.
    ini->SecCols.SetValue(2);
    form->PosMain().CurrentMenu = "00001";
    form->LoadMenus();
    int sub = -1;
    // A button without the item flag leads to a menu; pressing it fills the right side and sells
    // nothing.
    for (int i = 1; i < form->Menu1Items().size(); ++i)
        if (!form->Menu1Items()[i]->L_PLU)
            sub = i;
    ASSERT_GT(sub, 0);
    form->Menu1Click(sub);
    EXPECT_EQ(form->SecondMenu, "00002");
    EXPECT_EQ(form->ID_MenuNameRight->text(), "Sides");
    EXPECT_EQ(sale.LineCount(), 0);
}

} // namespace

namespace {

// ---- long press, popups and devices

// The cell of a frame that shows item Index.
bool cellOf(TMenuFrame *frame, int index, int &col, int &row)
{
    // The caller's col and row are the loop variables, so they hold the cell when true is
    // returned. After a false they do not name a cell.
    for (col = 0; col < frame->ColCount(); ++col)
        for (row = 0; row < frame->RowCount(); ++row)
            if (frame->ItemIndexAt(col, row) == index)
                return true;
    return false;
}

// One press: who presses which column for how long, how the box is answered, and what should come
// of it.
struct PressCase {
    const char *name;
    const char *clerk;   // 9 is a manager
    int column;          // 1 or 2
    qint64 ms;
    const char *answer;  // the box's answer; empty: no box expected
    int sold;            // lines after the press
    bool edited;
};

class LongPress : public SalesForm, public testing::WithParamInterface<PressCase> {
protected:
    void SetUp() override
    {
        SalesForm::SetUp();
        // The till's clock counts from a member, so a press lasts exactly as long as the test adds
        // to it.
        till.Clock.SetTickSource([this] { return ticks; });
        form->MenuSeams.EditItem = [this](TMyMenuItem *item) { edits << "item " + item->PLU_NUM.trimmed(); };
        form->MenuSeams.EditMenu = [this](const QString &menu) { edits << "menu " + menu; };
        ui.OnAsked = [this](const QString &name, const QStringList &args) -> std::optional<QString> {
            // Only the two edit questions are recorded and answered; other questions keep the UI's
            // own default.
            if (name != u"MessageYesNo" && name != u"MessageCancelYesNo")
                return std::nullopt;
            asked << args.value(0) + ": " + args.value(1);
            return QString::fromLatin1(GetParam().answer);
        };
    }
    qint64 ticks = 100000;
    QStringList edits;
    QStringList asked;
};

TEST_P(LongPress, ManagersAreAskedToEditFromEightHundredMilliseconds)
{
    const PressCase &c = GetParam();
    clerk->SetClerk(c.clerk);
    ini->SecCols.SetValue(2);
    // Both columns are loaded and laid out, so the cell is found in whichever frame the case
    // names.
    form->PosMain().CurrentMenu = "00001";
    form->SecondMenu = "00002";
    form->LoadMenus();
    form->LayoutMenuPanel();
    TMenuFrame *frame = c.column == 1 ? form->Menu1 : form->Menu2;
    int col = 0, row = 0;
    ASSERT_TRUE(cellOf(frame, 1, col, row));
    // The signal marks the start of the press and the grid click its end; the ticks added in
    // between are its length.
    emit frame->gridPressed();
    ticks += c.ms;
    frame->MGridClick(col, row);
    const QString caption = c.column == 1 ? "Coffee" : "Chips";
    EXPECT_EQ(asked, *c.answer ? QStringList{"Edit?: Do you wish to edit: " + caption} : QStringList());
    EXPECT_EQ(sale.LineCount(), c.sold);
    const QString code = c.column == 1 ? "1001" : "2001";
    EXPECT_EQ(edits, c.edited ? QStringList{"item " + code} : QStringList());
}

// The limit is 800 ms: a press of 799 sells without asking. Column 1 asks yes or no. In column 2
// the answer 6 edits, 7 sells, and 2 does neither. A clerk who is no manager sells however long
// the press.
INSTANTIATE_TEST_SUITE_P(
    Presses, LongPress,
    testing::Values(PressCase{"Manager799Sells", "9", 1, 799, "", 1, false},
                    PressCase{"Manager800YesEdits", "9", 1, 800, "true", 0, true},
                    PressCase{"Manager800NoSells", "9", 1, 800, "false", 1, false},
                    PressCase{"ClerkSellsWithoutABox", "7", 1, 900, "", 1, false},
                    PressCase{"Menu2CancelDoesNothing", "9", 2, 800, "2", 0, false},
                    PressCase{"Menu2NoSells", "9", 2, 800, "7", 1, false},
                    PressCase{"Menu2YesEdits", "9", 2, 800, "6", 0, true}),
    [](const testing::TestParamInfo<PressCase> &row) { return std::string(row.param.name); });

TEST_F(SalesForm, ALongPressWithoutAnEditorSells)
{
    clerk->SetClerk("9");
    qint64 ticks = 0;
    till.Clock.SetTickSource([&ticks] { return ticks; });
    // The press is far beyond the limit and made by a manager, but no edit seam is set, so there
    // is nothing to offer and the item is sold.
    form->PosMain().CurrentMenu = "00001";
    form->LoadMenus();
    int col = 0, row = 0;
    ASSERT_TRUE(cellOf(form->Menu1, 1, col, row));
    emit form->Menu1->gridPressed();
    ticks += 5000;
    form->Menu1->MGridClick(col, row);
    EXPECT_EQ(sale.LineCount(), 1);
}

TEST_F(SalesForm, AHeldPageCellPages)
{
    clerk->SetClerk("9");
    qint64 ticks = 0;
    till.Clock.SetTickSource([&ticks] { return ticks; });
    QStringList questions;
    ui.OnAsked = [&questions](const QString &name, const QStringList &) -> std::optional<QString> {
        questions << name;
        return std::nullopt;
    };
    // An editor is available, so the question stays away only because the pressed cell is no item.
    form->MenuSeams.EditItem = [](TMyMenuItem *) {};
    QList<MenuRow> rows{{"00001", "000", "Drinks", false, "", 0, 0, 0, 1, "64"}};
    // Sixty buttons do not fit on one page, so the frame has a paging cell.
    for (int i = 1; i <= 60; ++i)
        rows.append({"00001", QString::number(i).rightJustified(3, u'0'), "Coffee", true, "1001"});
    writeMenuTable(data, rows);
    menus->UpdateLocalMenuTable();
    form->PosMain().CurrentMenu = "00001";
    // Another kind forgets the menu that the show may have loaded already.
    form->LoadMenus(4);
    form->LayoutMenuPanel();
    int col = 0, row = 0;
    // The frame gives -2 for the cell that pages forward; pressing it raises Offset, however long
    // it was held.
    ASSERT_TRUE(cellOf(form->Menu1, -2, col, row)) << form->Menu1Items().size() << " items";
    emit form->Menu1->gridPressed();
    ticks += 900;
    form->Menu1->MGridClick(col, row);
    EXPECT_GT(form->Menu1->Offset, 0);
    EXPECT_EQ(questions, QStringList());
    EXPECT_EQ(sale.LineCount(), 0);
}

TEST_F(SalesForm, AMenuEditReloadsBothMenus)
{
    clerk->SetClerk("9");
    qint64 ticks = 0;
    till.Clock.SetTickSource([&ticks] { return ticks; });
    ini->SecCols.SetValue(0);
    QStringList edits;
    // The seam plays the menu editor: it writes a changed table and takes it over, as a save
    // would.
    form->MenuSeams.EditMenu = [&](const QString &menu) {
        edits << menu;
        writeMenuTable(data, {{"00001", "000", "Hot drinks", false, "", 0, 0, 0, 1, "64"},
                              {"00001", "001", "Coffee", true, "1001"},
                              {"00001", "002", "Sides", false, "00002"}});
        menus->UpdateLocalMenuTable();
    };
    form->PosMain().CurrentMenu = "00001";
    form->LoadMenus();
    int col = 0, row = 0;
    // Entry 3 is "Sides", which opens a menu, so the long press edits menu 00002 and not an item.
    ASSERT_TRUE(cellOf(form->Menu1, 3, col, row));
    emit form->Menu1->gridPressed();
    ticks += 800;
    form->Menu1->MGridClick(col, row);
    EXPECT_EQ(edits, QStringList{"00002"});
    // The new title and the 3 entries, the header and two buttons, show that the left menu was
    // read again even though the other one was edited.
    EXPECT_EQ(form->ID_MenuNameLeft->text(), "Hot drinks");
    EXPECT_EQ(form->Menu1Items().size(), 3);
    EXPECT_EQ(sale.LineCount(), 0);
}

// The visible captions of a popup, separators as "-".
QStringList visibleItems(QMenu *menu)
{
    // Hidden entries are left out, so a test compares just what the clerk sees, in order.
    QStringList out;
    for (QAction *a : menu->actions())
        if (a->isVisible())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QAction *item(QMenu *menu, const QString &caption)
{
    // Hidden entries are found as well, so a test can ask whether one is visible. Null means that
    // the popup has no entry of that caption.
    for (QAction *a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// The clerk's option rights and report rights, whether a calculator is set up, and the captions
// the menu should then show.
struct ManagerCase {
    const char *name;
    QList<int> options;
    const char *reports;
    bool calculator;
    QStringList items;
};

class ManagerMenu : public SalesForm, public testing::WithParamInterface<ManagerCase> { };

TEST_P(ManagerMenu, ItemsFollowTheClerksRights)
{
    const ManagerCase &c = GetParam();
    QString rights = NoRights;
    for (int r : c.options)
        rights[r - 1] = u'1';
    ini->SetClerkOptions("100    7", rights);
    ini->SetClerkReports("100    7", QLatin1String(c.reports));
    // The clerk signs on again after both settings are stored, so that the menu follows the new
    // rights.
    clerk->SetClerk("7");
    if (c.calculator) {
        const QString program = dir.path() + "/calc";
        writeFile(program, "#!/bin/sh\n");
        // The file must be executable, or the Calculator entry would stay hidden.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        setTerminal("Programs", "Calculator", program);
    }
    form->ShowManagerMenu();
    EXPECT_EQ(visibleItems(form->PopupManager).join(',').toStdString(), c.items.join(',').toStdString());
}

// The report rights go by position: a 1 in first place offers End of Shift, one in tenth place
// Open Sales. The separator appears only together with Exit.
INSTANTIATE_TEST_SUITE_P(
    Rights, ManagerMenu,
    testing::Values(ManagerCase{"NoRights", {}, "00000000000000", false, {"Synchronise Data", "SCALE"}},
                    ManagerCase{"ExitRight", {13}, "00000000000000", false, {"Synchronise Data", "SCALE",
                                                                             "-", "Exit"}},
                    ManagerCase{"ShiftRight", {}, "10000000000000", false, {"Synchronise Data",
                                                                            "End of Shift", "SCALE"}},
                    ManagerCase{"JournalRight", {}, "00000000010000", false, {"Synchronise Data",
                                                                              "Open Sales", "SCALE"}},
                    ManagerCase{"Calculator", {}, "00000000000000", true, {"Synchronise Data",
                                                                           "Calculator", "SCALE"}}),
    [](const testing::TestParamInfo<ManagerCase> &row) { return std::string(row.param.name); });

struct CalculatorCase {
    const char *name;
    const char *program; // as set; with create, a file of that name in the test folder
    bool create;
    bool executable;
};

class CalculatorSetting : public SalesForm, public testing::WithParamInterface<CalculatorCase> { };

TEST_P(CalculatorSetting, OnlyAnExecutableAbsolutePathShows)
{
    const CalculatorCase &c = GetParam();
    QString program = QLatin1String(c.program);
    // Only these cases get a real file, under an absolute path in the test folder; the others keep
    // the setting as it is written.
    if (c.create) {
        program = dir.path() + "/" + program;
        writeFile(program, "#!/bin/sh\n");
        QFile::setPermissions(program, c.executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    setTerminal("Programs", "Calculator", program);
    // Anything but an executable file under an absolute path gives an empty program.
    EXPECT_EQ(form->CalculatorProgram(), c.executable ? program : QString());
    form->ShowManagerMenu();
    // The entry exists in each case; only its visibility changes.
    QAction *calcItem = item(form->PopupManager, "Calculator");
    ASSERT_TRUE(calcItem);
    EXPECT_EQ(calcItem->isVisible(), c.executable);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CalculatorSetting,
    testing::Values(CalculatorCase{"Empty", "", false, false}, CalculatorCase{"Relative", "calc", false,
                                                                              false},
                    CalculatorCase{"Missing", "/nonexistent/calc", false, false},
                    CalculatorCase{"NotExecutable", "plain", true, false},
                    CalculatorCase{"Executable", "mycalc", true, true}),
    [](const testing::TestParamInfo<CalculatorCase> &row) { return std::string(row.param.name); });

TEST_F(SalesForm, WithoutAStartScreenThereIsNoSetupPos)
{
    form->ShowManagerMenu();
    // The entry is in the popup but hidden.
    EXPECT_FALSE(item(form->PopupManager, "Setup POS")->isVisible());
}

TEST_F(SalesForm, ScaleShowsTheLastStatusAgain)
{
    form->SetStatMsg(TStatMsg::msFinalise);
    form->ShowManagerMenu();
    // Choosing SCALE repeats the last status on the line and gives the focus back to the grid.
    item(form->PopupManager, "SCALE")->trigger();
    EXPECT_EQ(form->ID_Message->text(), StatMsgText(TStatMsg::msFinalise));
    EXPECT_TRUE(form->ID_Sell->HasFocusWithin());
}

TEST_F(SalesForm, TheMenuListSelectsAndReloadsMenu1)
{
    // The whole table is written anew, so the list has to offer just these two menus by their
    // header names.
    writeMenuTable(data, {{"00001", "000", "Drinks", false, "", 0, 0, 0, 1, "64"},
                          {"00001", "001", "Coffee", true, "1001"},
                          {"00007", "000", "Lunch", false, "", 0, 0, 0, 1, "64"},
                          {"00007", "001", "Chips", true, "2001"}});
    menus->UpdateLocalMenuTable();
    form->ShowMenuList();
    EXPECT_EQ(visibleItems(form->PopupMainMenu), (QStringList{"Drinks", "Lunch"}));
    QAction *lunch = item(form->PopupMainMenu, "Lunch");
    ASSERT_TRUE(lunch);
    // The choice does three things: it changes the current menu, stores it as the main menu for
    // the next start, and loads its buttons.
    lunch->trigger();
    EXPECT_EQ(form->PosMain().CurrentMenu, "00007");
    EXPECT_EQ(SaleOperations::GetMainMenu(till.Settings), "00007");
    EXPECT_EQ(form->ID_MenuNameLeft->text(), "Lunch");
}

TEST_F(SalesForm, AHeldLevelShowsItsCaptionInPanelTwo)
{
    // The price-level button is only for a clerk with the right.
    ini->SetClerkOptions("100    7", withRights({18}));
    clerk->SetClerk("7");
    {
        // The block closes the table before the form reads the level's name from it.
        dbf::DbfTable setup;
        setup.open(QString(data + "/O7SETUP.DBF").toStdString());
        setup.goTop();
        setup.edit();
        setup.setText("NAMEPRICE3", "Trade");
        setup.post();
    }
    form->ShowPriceLevelMenu();
    QAction *level = item(form->PriceLevelPopup, "Price Level 3: Trade");
    ASSERT_TRUE(level);
    // Choosing a level only opens the second popup; the level takes hold once its scope is picked
    // there.
    level->trigger();
    item(form->PriceLevelOptionsPopup, "This sale only")->trigger();
    EXPECT_TRUE(form->PosMain().HeldLevelOn);
    EXPECT_EQ(form->PosMain().HeldLevelScope, 1);
    EXPECT_EQ(form->PosMain().HeldLevel, 3);
    EXPECT_EQ(form->StatusBar->PanelText(2), "Price Level 3: Trade");
    // The panel is as wide as its text and 10 pixels more, and shrinks to 0 when the level is
    // cleared.
    EXPECT_EQ(form->StatusBar->PanelWidth(2),
              form->StatusBar->fontMetrics().horizontalAdvance("Price Level 3: Trade") + 10);
    form->ShowPriceLevelMenu();
    item(form->PriceLevelPopup, "Clear")->trigger();
    EXPECT_FALSE(form->PosMain().HeldLevelOn);
    EXPECT_EQ(form->StatusBar->PanelWidth(2), 0);
}

TEST_F(SalesForm, TheDiscountMenuIsGatedAndAppliesTheChoice)
{
    ini->Discounts(1).SetName("Staff");
    ini->Discounts(1).SetRate(10);
    ini->Discounts(2).SetName("Never");
    // A discount valid on no day is not offered, so "Never" does not appear in the list.
    ini->Discounts(2).SetDays(0);
    clerk->SetClerk("7");
    ini->WriteBool("Options", "SimpleClerk", true);
    form->ShowDiscountMenu();
    EXPECT_EQ(visibleItems(form->PopupDisc), (QStringList{"Remove Discounts", "Staff"}));
    item(form->PopupDisc, "Staff")->trigger();
    // The state keeps the number of the discount and the sale its rate, here number 1 at 10
    // percent.
    EXPECT_EQ(state.GetSaleDiscount(), 1);
    EXPECT_EQ(form->PosMain().SaleDiscount, Currency::fromInt(10));
}

// The discount and refund keys as the clerk meets them: one prompt of the gate (a manager's ID
// without the right), none again when the discount is picked, nothing changed when refused.
struct WindowGateCase {
    const char *name;
    bool refundKey;
    bool hasRight;
    const char *typed; // the ID typed at the prompt; empty: none asked
    bool done;
};

class WindowGate : public SalesForm, public testing::WithParamInterface<WindowGateCase> {};

TEST_P(WindowGate, OnePromptAndARefusalChangesNothing)
{
    const WindowGateCase &c = GetParam();
    ini->Discounts(1).SetName("Staff");
    ini->Discounts(1).SetRate(10);
    ini->SetClerkOptions("100    7", c.hasRight ? withRights({3, 14}) : NoRights);
    clerk->SetClerk("7");
    ini->WriteBool("Options", "SimpleClerk", true);
    if (*c.typed)
        keys.answers = {c.typed};
    if (c.refundKey) {
        form->RefundClick();
    } else {
        form->ShowDiscountMenu();
        // After a refusal the popup may have no such entry, so a null is passed over and the
        // checks below decide.
        if (QAction *staff = item(form->PopupDisc, "Staff"))
            staff->trigger();
    }
    // Picking the discount must not ask a second time, so at most one prompt is recorded.
    EXPECT_EQ(keys.asked, *c.typed ? QStringList{"Enter Manager ID"} : QStringList());
    if (c.refundKey)
        EXPECT_EQ(state.InRefundMode(), c.done);
    else
        EXPECT_EQ(state.GetSaleDiscount(), c.done ? 1 : 0);
    // The box belongs to a refusal: a clerk with the right or a manager's ID brings none.
    EXPECT_EQ(boxes.filter("Contact Store Manager").size(), c.done || c.hasRight ? 0 : 1)
        << boxes.join('\n').toStdString();
}

// Each refused operation of a clerk without its right, answered with the clerk's own ID at "Enter
// Manager ID": one box, which names the missing right (the drawer's refusals in their own words).
class Refusal;
// Each case has a function that runs one operation on the fixture and the text its box must
// contain. The fixture is declared ahead because the function takes it as its argument.
struct RefusalCase {
    const char *name;
    std::function<void(Refusal &)> run;
    const char *says;
};

class Refusal : public SalesForm, public testing::WithParamInterface<RefusalCase> {
public:
    // A drawer object over the form's own gate, so its refusals go through the same prompt. The
    // finaliser throws, so an operation that got past the gate would fail the test instead of
    // booking.
    TDrawerEntries drawer()
    {
        return TDrawerEntries(&form->PosMain().Gate, *clerk, ui,
                              []() -> SaleFinaliser & { throw std::logic_error("nothing is booked here"); });
    }
    void sellAndDeleteTheLine()
    {
        // The line is sold first, since the refused delete needs a line to act on.
        form->MenuActions().SellCode("1001", QString());
        form->SetCurrentRow(1);
        form->SetCurrentCol(2);
        key(Qt::Key_Delete);
    }
    void discount()
    {
        ini->Discounts(1).SetName("Staff");
        ini->Discounts(1).SetRate(10);
        form->ShowDiscountMenu();
    }
    void refund() { form->RefundClick(); }
};

TEST_P(Refusal, OneBoxNamesTheMissingRight)
{
    const RefusalCase &c = GetParam();
    ini->SetClerkOptions("100    7", NoRights);
    clerk->SetClerk("7");
    ini->WriteBool("Options", "SimpleClerk", true);
    // Two answers are scripted although one prompt is expected, so that a second prompt would be
    // recorded instead of running out of answers.
    keys.answers = {"7", "7"};
    c.run(*this);
    EXPECT_EQ(keys.asked, QStringList{"Enter Manager ID"});
    // The manager's keypad may be given up with a tap.
    EXPECT_EQ(keys.withCancelKey, QStringList{"Enter Manager ID"});
    // Just one box is allowed; it names the right and sends the clerk to the manager.
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.first().contains(QLatin1String(c.says))) << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains(QLatin1String("Contact Store Manager"))) << boxes.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, Refusal,
    testing::Values(
        RefusalCase{"LineDelete", [](Refusal &r) { r.sellAndDeleteTheLine(); },
                    "\"Allow Item Delete Before Suspend\""},
        RefusalCase{"Discount", [](Refusal &r) { r.discount(); }, "\"Allow Discounts\""},
        RefusalCase{"RefundMode", [](Refusal &r) { r.refund(); }, "\"Allow Refund Mode\""},
        RefusalCase{"OpenDrawer", [](Refusal &r) { (void)r.drawer().OpenDrawer(); },
                    TDrawerEntries::OpenDrawerRefusedText},
        RefusalCase{"PayCashOut", [](Refusal &r) { (void)r.drawer().PayCashOut(); },
                    TDrawerEntries::CashOutRefusedText},
        RefusalCase{"InvoicePayment", [](Refusal &r) { (void)r.drawer().PayInvoice(); },
                    "\"Allow Debtor Payments\""}),
    [](const auto &row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowGate,
    testing::Values(WindowGateCase{"DiscountWithTheRight", false, true, "", true},
                    WindowGateCase{"DiscountByAManager", false, false, "9", true},
                    WindowGateCase{"DiscountRefused", false, false, "7", false},
                    WindowGateCase{"RefundWithTheRight", true, true, "", true},
                    WindowGateCase{"RefundByAManager", true, false, "9", true},
                    WindowGateCase{"RefundRefused", true, false, "7", false}),
    [](const testing::TestParamInfo<WindowGateCase> &row) { return std::string(row.param.name); });

TEST_F(SalesForm, ItemExtrasShowsOnlyFormsThatExist)
{
    form->ShowItemExtras();
    EXPECT_EQ(visibleItems(form->PopupItems), (QStringList{"SCALE", "Price Enquiry"}));
    // Setting a seam makes its form available: Warranty appears at once, while Certificate also
    // needs a line in the sale.
    form->MenuSeams.Warranty = [](bool) {};
    form->MenuSeams.Certificate = [] {};
    form->ShowItemExtras();
    // Certificate only with lines.
    EXPECT_EQ(visibleItems(form->PopupItems), (QStringList{"Warranty", "SCALE", "Price Enquiry"}));
    item(form->PopupItems, "Price Enquiry")->trigger();
    EXPECT_TRUE(form->PosMain().PriceEnquiryMode);
}

// ---- devices

class SalesDevices : public SalesForm {
protected:
    void SetUp() override
    {
        SalesForm::SetUp();
        ASSERT_FALSE(pty.path.isEmpty());
        // The port file maps COM3 to the pseudo-terminal, and TPortMap has to be pointed at its
        // folder before the devices are opened.
        writeFile(prog + "/Ports.ini", "[Ports]\nCOM3=" + pty.path.toLocal8Bit() + "\n");
        TPortMap::SetFolder(prog);
        setTerminal("Scanner", "Enabled", "1");
        setTerminal("Scanner", "Port", "COM3");
    }
    void TearDown() override
    {
        // The devices are closed while the form still lives, and the port folder is set back
        // because it is shared by the whole program.
        if (form)
            form->CloseDevices();
        TPortMap::SetFolder(QString());
        SalesForm::TearDown();
    }
    PtyPair pty;
};

TEST_F(SalesDevices, TheScannerHoldsItsPortWhileTheFormIsOpen)
{
    form->OpenDevices();
    EXPECT_TRUE(PortUsage().Entries().contains("COM3 Barcode Scanner"))
        << PortUsage().Entries().join(',').toStdString();
    ASSERT_TRUE(form->Scanner());
    const termios line = pty.settings();
    // The port has to be opened at 9600 baud, which is read back from the terminal itself.
    EXPECT_EQ(cfgetospeed(&line), speed_t(B9600));
    // Without the scanner handler the bytes are dropped; with it they reach it.
    QByteArray scanned;
    form->MenuSeams.ScannerData = [&](QIODevice &scanner) { scanned += scanner.readAll(); };
    ASSERT_EQ(::write(pty.master, "9400\r", 5), 5);
    ASSERT_TRUE(waitForSignal(form->Scanner(), &QIODevice::readyRead, [&] { return scanned == "9400\r"; }));
    // Closing drops the scanner and gives the port back, so another device could claim it.
    form->CloseDevices();
    EXPECT_FALSE(form->Scanner());
    EXPECT_FALSE(PortUsage().Entries().join(',').contains("COM3"));
}

TEST_F(SalesDevices, AScanSellsItsLineAndAPartialOneWaitsInTheCodeCell)
{
    form->OpenDevices();
    ASSERT_TRUE(form->Scanner());
    form->show();
    form->ActivateForm();
    ASSERT_TRUE(form->IsActiveForm());
    // The carriage return ends the first code, which is sold. The 10 after it has no end yet, so
    // it waits in the code cell of row 2.
    ASSERT_EQ(::write(pty.master, "1001\r10", 7), 7);
    ASSERT_TRUE(waitForSignal(form->Scanner(), &QIODevice::readyRead, [&] {
        return sale.LineCount() == 1 && form->Cell(TfMain::GridLayout.Code, 2) == "10";
    }));
    EXPECT_EQ(sale.GetItem(1).CODE, "1001");
    // The 02 joins the waiting 10 to make 1002, and a line feed ends a code just as a carriage
    // return does.
    ASSERT_EQ(::write(pty.master, "02\n", 3), 3);
    ASSERT_TRUE(waitForSignal(form->Scanner(), &QIODevice::readyRead, [&] { return sale.LineCount() == 2; }));
    EXPECT_EQ(sale.GetItem(2).CODE, "1002");
}

TEST_F(SalesDevices, OpeningTheDevicesEmptiesThePumpQueue)
{
    ini->WriteInteger("FuelPump", "Count", 1);
    // Maps pump 00 to item 1001.
    ini->WriteString("FuelPump", "Data1", "00=1001");
    form->OpenDevices();
    form->show();
    form->ActivateForm();
    form->ScannerInput().Receive("P00 1 2 3 4 @ $1.50/L 10.00L $15.00\r");
    // A pump's line is queued and not sold: the item code, the price per litre, the litres and the
    // amount, parted by semicolons.
    EXPECT_EQ(form->ScannerInput().PumpQueue(), QStringList{"1001;1.50;10.00;15.00"});
    EXPECT_EQ(sale.LineCount(), 0);
    form->CloseDevices();
    // Opening the devices again starts with an empty queue.
    form->OpenDevices();
    EXPECT_TRUE(form->ScannerInput().PumpQueue().isEmpty());
}

TEST_F(SalesDevices, APortHeldByAnotherOwnerRaisesTheRegistrysMessage)
{
    // The port is claimed under another name first, so opening the scanner has to fail with a
    // message that names both owners.
    PortUsage().Claim("COM3", "Scales");
    try {
        form->OpenDevices();
        ADD_FAILURE() << "no error";
    } catch (const EKavCommDriver &e) {
        EXPECT_STREQ(e.what(), "COM3 already owned by Scales when Barcode Scanner tried to connect.");
    }
    EXPECT_FALSE(form->Scanner());
    // The test gives its own claim back, so COM3 can be gone from the list only if the failed open
    // left no claim behind.
    PortUsage().Release("COM3", "Scales", false);
    // Closing after the failed open undoes what was done.
    form->CloseDevices();
    EXPECT_EQ(PortUsage().Entries().join(',').contains("COM3"), false);
}

TEST_F(SalesDevices, ADisabledScannerOpensNothing)
{
    // The port stays configured, so it is the switch alone that keeps the scanner closed.
    setTerminal("Scanner", "Enabled", "0");
    form->OpenDevices();
    EXPECT_FALSE(form->Scanner());
    EXPECT_FALSE(PortUsage().Entries().join(',').contains("COM3"));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is made, so it has to be set before that;
    // the tests then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
