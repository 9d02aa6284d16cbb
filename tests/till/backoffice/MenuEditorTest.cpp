// The touch-menu editor's rules without windows over a copy of the till data: opening, the menu
// list's header fields and their loaded copy, adding and deleting menus, button list operations,
// the item-list walks (hidden items never listed), appearance, the button font file and the sales
// grid settings. Menu rows are read back with python3-dbf.
#include "core/IniFile.h"
#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/till/TillData.h"
#include "support/till/DataTestSupport.h"
#include "support/till/MenuFixture.h"
#include "till/backoffice/pages/setup/MenuEdit.h"
#include "till/backoffice/data/ButtonEdit.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/PLUEdit.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/menus/ButtonFont.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/values/SaleOperations.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/menus/ColourGr.h"
#include "till/screen/menus/F_Menu.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

using namespace norvik;
using namespace data_test;
using test::MenuRow;

namespace {

// Fixture for the editor rules. A test writes menu rows with open(), works on the editor and then
// looks at one of two states: the loaded copy through titles() and row(), or the stored table
// through cell(). Button edits stay in the loaded copy until the menu is saved, which happens on a
// change of menu or on Done, so it matters which of the two a check reads.
class MenuEditor : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        store->SetStoreNumber("100");
        // The items are chosen for the walks: mixed, lower and upper case captions, two
        // departments, and 2002 with status "#", which hides it although it shares department 1
        // and contains the letter "a".
        item("1001", "Flat White", 1);
        item("1002", "tea", 2);
        item("2001", "LATTE", 1);
        item("2002", "Hidden Mocha", 1, "#");
    }
    void TearDown() override
    {
        // The editor was built with a reference to the menus object, so it goes first, and both go
        // before the base fixture takes down the tables and stores under them.
        edit.reset();
        menus.reset();
        DataTest::TearDown();
    }
    void item(const QString &number, const QString &caption, int dept, const QString &status = {})
    {
        // Item numbers are stored right-justified in 16 characters, so "1001" has twelve blanks in
        // front. The searches by number in ItemWalks depend on this.
        addRow(dm->tPLU_, {{"PLU_NUM", number.rightJustified(16)},
                           {"CAPTION", caption},
                           {"DEPT", QString::number(dept)},
                           {"PSTATUS", status}});
    }
    // The menu table holds Rows; then the editor opens at MenuNo.
    void open(const QList<MenuRow> &rows, const QString &menuNo = {})
    {
        // The table is written before the menus object and the editor are made, so both start from
        // these rows.
        test::writeMenuTable(data, rows);
        menus = std::make_unique<TPosMenu>(false, services, *ini, *store, SaleDataSource(*dm));
        edit = std::make_unique<TButtonEdit>(TButtonEdit::Parts{*menus, *dm, *ini, *lini, *store, till.Ui, data,
                                                                prog + "/Media"});
        edit->Open(menuNo);
    }
    QList<MenuRow> twoMenus() const
    {
        // Item number "000" marks a menu's header row, the others are its buttons. Menu 00001
        // carries the main flag "64" and links to 00002 through its second button, which is why it
        // cannot be deleted. The order counts too: the header of 00002 is rows[3], record 4 in the
        // file, and Tea has the colours 3 and 7 that other tests expect to see copied.
        return {MenuRow("00001", "000", "Main", false, {}, 0, 0, 0, 1, "64"),
                MenuRow("00001", "001", "Flat White", true, "1001"),
                MenuRow("00001", "002", "Drinks", false, "00002"),
                MenuRow("00002", "000", "Drinks", false, {}, 0, 0, 0, 1),
                MenuRow("00002", "001", "Tea", true, "1002", 3, 7),
                MenuRow("00002", "002", "Latte", true, "2001")};
    }
    // Reads the file anew on each call, so a check sees what has been stored and not what the
    // editor holds in memory.
    test::DbfRows menuRows() const { return test::readDbfRows(data + "/TLEXMENU.DBF"); }
    QString cell(const QString &menu, const QString &no, const QString &field) const
    {
        for (const auto &r : menuRows())
            if (r.value("MENU_NO") == menu && r.value("ITEM_NO") == no)
                return r.value(field);
        // No matching row gives "?", so a test can tell a deleted row from a field that is merely
        // blank.
        return "?";
    }
    QStringList titles() const
    {
        // The header comes first in the loaded list, so button n of the menu is at index n.
        QStringList out;
        for (const TMyMenuItem *i : edit->Loaded())
            out << i->TITLE;
        return out;
    }
    QStringList listed() const
    {
        QStringList out;
        // The padding is trimmed for easier comparison. An item list with nothing in it still has
        // one blank row, so it reads as a single empty string.
        for (const auto &r : edit->ItemRows())
            out << r.Number.trimmed();
        return out;
    }
    // The menu has to be in the list, because its row number is used directly as an index.
    const TButtonEdit::MenuRow &row(const QString &no) const { return edit->MenuRows()[edit->MenuRowOf(no)]; }
    // Sets the reply to a number prompt in advance; it must be called before the editor method
    // that asks. keyboard() does the same for text prompts.
    void keypad(const QString &text) { till.Ui.Answer("KeyBoardClerkNumber", text); }
    void keyboard(const QString &text) { till.Ui.Answer("KeyBoardText", text); }

    std::unique_ptr<TPosMenu> menus;
    std::unique_ptr<TButtonEdit> edit;
};

TEST_F(MenuEditor, EmptyMenuTableMakesAMainMenuWithOneButton)
{
    // With no rows at all the editor makes a header and one button itself, and both must be in the
    // table already, without a Done.
    open({});
    EXPECT_EQ(edit->CurrentMenu(), "00001");
    EXPECT_EQ(titles(), (QStringList{"Main Menu", "(Item # 1)"}));
    EXPECT_EQ(cell("00001", "000", "TITLE"), "Main Menu");
    EXPECT_EQ(cell("00001", "001", "TITLE"), "(Item # 1)");
    ASSERT_EQ(edit->MenuRows().size(), 1);
}

// The menu made on an empty menu table becomes the terminal's main menu unless one is named.
TEST_F(MenuEditor, TheFirstMenuBecomesTheTerminalsMainMenu)
{
    // An unset main menu takes the new menu's number. A setting that already names one is kept,
    // even though 00007 is not in the table.
    for (const char *before : {"", "00007"}) {
        SaleOperations::SetMainMenu(till.Settings, before);
        open({});
        EXPECT_EQ(SaleOperations::GetMainMenu(till.Settings), *before ? before : "00001") << before;
        // The editor must go before the next open() replaces the menus object it refers to.
        edit.reset();
    }
    open(twoMenus());
    SaleOperations::SetMainMenu(till.Settings, "");
    edit->Open("00002");
    EXPECT_EQ(SaleOperations::GetMainMenu(till.Settings), "") << "a table with menus changes no setting";
}

TEST_F(MenuEditor, OpensTheNamedMenuElseTheFirst)
{
    // The extra characters after the five-digit number do not stop 00002 from being found. An
    // unknown number such as 00009 falls back to the first menu.
    open(twoMenus(), "00002xx");
    EXPECT_EQ(edit->CurrentMenu(), "00002");
    edit->Done();
    edit->Open("00009");
    EXPECT_EQ(edit->CurrentMenu(), "00001");
}

TEST_F(MenuEditor, MainOnTheFirstMenuStaysAndTogglesElsewhere)
{
    open(twoMenus());
    // The first menu's flag cannot be switched off. On another menu the first call sets FLAGS to
    // "64" and the second blanks it again, each time straight in the table.
    EXPECT_FALSE(edit->ToggleMain("00001"));
    EXPECT_EQ(row("00001").Main, "64");
    EXPECT_TRUE(edit->ToggleMain("00002"));
    EXPECT_EQ(cell("00002", "000", "FLAGS"), "64");
    EXPECT_TRUE(edit->ToggleMain("00002"));
    EXPECT_EQ(cell("00002", "000", "FLAGS"), "");
}

// One row of the min/max test: which limit is set, the keypad's answer, the limits before, and in
// min_ and max_ the limits expected afterwards. The name becomes the test's suffix, so it must be
// unique and made of letters, digits or underscores.
struct RepeatCase {
    const char *name;
    bool min;
    const char *answer;
    int startMin, startMax, min_, max_;
};

class MenuRepeats : public MenuEditor, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(MenuRepeats, MinAndMaxKeepEachOtherInOrder)
{
    const RepeatCase &c = GetParam();
    QList<MenuRow> rows = twoMenus();
    // rows[3] is the header of 00002, where a menu's limits are kept.
    rows[3].min = c.startMin;
    rows[3].max = c.startMax;
    open(rows);
    keypad(c.answer);
    c.min ? edit->SetMin("00002") : edit->SetMax("00002");
    EXPECT_EQ(row("00002").Min, QString::number(c.min_));
    EXPECT_EQ(row("00002").Max, QString::number(c.max_));
    // The list row and the stored header are checked separately, since a change has to reach both.
    EXPECT_EQ(cell("00002", "000", "MIN").toInt(), c.min_);
    EXPECT_EQ(cell("00002", "000", "MAX").toInt(), c.max_);
}

// The limit just entered wins and drags the other along. From 0 and 1, a minimum of 5 raises the
// maximum to 5; from 3 and 4, a maximum of 1 lowers the minimum to 1. A maximum of 6 breaks
// nothing and leaves the minimum at 3, and "abc" leaves 2 and 4 as they were.
INSTANTIATE_TEST_SUITE_P(Rows, MenuRepeats,
                         ::testing::Values(RepeatCase{"MinAboveMaxRaisesMax", true, "5", 0, 1, 5, 5},
                                           RepeatCase{"MaxBelowMinLowersMin", false, "1", 3, 4, 1, 1},
                                           RepeatCase{"MaxAboveMin", false, "6", 3, 4, 3, 6},
                                           RepeatCase{"NotANumberIgnored", true, "abc", 2, 4, 2, 4}),
                         [](const ::testing::TestParamInfo<RepeatCase> &p) { return std::string(p.param.name); });

TEST_F(MenuEditor, MenusPageChangesToTheEditedMenuSurviveItsSave)
{
    open(twoMenus(), "00002");
    keyboard("Hot Drinks");
    // Name, limits and flag are changed on the menu that is also loaded. If only the table took
    // them, the save further down would write the old header back over them.
    ASSERT_TRUE(edit->RenMenu("00002"));
    keypad("2");
    ASSERT_TRUE(edit->SetMin("00002"));
    ASSERT_TRUE(edit->ToggleMain("00002"));
    edit->EdMenu("00001"); // saves 00002 from its loaded copy
    EXPECT_EQ(cell("00002", "000", "TITLE"), "Hot Drinks");
    EXPECT_EQ(cell("00002", "000", "MIN"), "2");
    // The maximum was 1 and followed the minimum up to 2.
    EXPECT_EQ(cell("00002", "000", "MAX"), "2");
    edit->Done();
    EXPECT_EQ(cell("00002", "000", "TITLE"), "Hot Drinks");
}

TEST_F(MenuEditor, SaveRefusedByAnotherTillKeepsTheLoadedMenu)
{
    open(twoMenus(), "00002");
    ASSERT_TRUE(edit->Select(1));
    edit->ButtonText("Green Tea");
    {
        Peer peer; // another till holds the menu's header row (record 4)
        ASSERT_TRUE(peer.start({"lock", data + "/TLEXMENU.DBF", "4"}));
        // Leaving a menu saves it first. When that fails the editor stays on 00002, tells the user
        // once and leaves the stored title alone, so the edit is still there to be saved later.
        EXPECT_FALSE(edit->SetCurrentMenu("00001"));
        EXPECT_EQ(edit->CurrentMenu(), "00002");
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith("Sorry: The menu could not be saved: ")) << boxes[0].toStdString();
        EXPECT_EQ(cell("00002", "001", "TITLE"), "Tea");
    }
    // The peer ended with the block above and its lock with it, so the same unsaved edit now goes
    // through on the way to 00001.
    edit->EdMenu("00001");
    EXPECT_EQ(edit->CurrentMenu(), "00001");
    EXPECT_EQ(cell("00002", "001", "TITLE"), "Green Tea");
}

TEST_F(MenuEditor, DeleteRefusals)
{
    open(twoMenus());
    // Two different refusals: 00077 does not exist, and 00001 has a button that opens 00002.
    // Neither may remove anything, so both menus are still listed.
    EXPECT_FALSE(edit->DelMenu("00077"));
    EXPECT_FALSE(edit->DelMenu("00001"));
    EXPECT_EQ(boxes, (QStringList{"Try Again !: A menu needs to be selected before it can be deleted !",
                                  "Try Again !: Selected menu has submenu items, delete these first before "
                                  "deleting this menu!"}));
    EXPECT_EQ(edit->MenuRows().size(), 2);
}

TEST_F(MenuEditor, MenuWithBlankLinksDeletesAndTheEditedOneStaysDeleted)
{
    QList<MenuRow> rows = twoMenus();
    // "Nowhere" is not an item and its link is blank. It must not count as a submenu, or this menu
    // could never be deleted.
    rows << MenuRow("00003", "000", "Spare", false) << MenuRow("00003", "001", "Nowhere", false, "");
    open(rows, "00003");
    // Queues a yes for the confirmation question, which has to be there before DelMenu asks.
    answers << true;
    ASSERT_TRUE(edit->DelMenu("00003"));
    EXPECT_EQ(asked, QStringList{"Are you sure ?: Are you sure you want to delete the selected menu ?"});
    EXPECT_EQ(edit->CurrentMenu(), "00001");
    // Changing menu and Done both save the loaded menu. Neither may bring back the rows of the
    // deleted one, so both lookups must end in "?".
    edit->EdMenu("00002");
    edit->Done();
    EXPECT_EQ(cell("00003", "000", "TITLE"), "?");
    EXPECT_EQ(cell("00003", "001", "TITLE"), "?");
}

TEST_F(MenuEditor, AddNewReturnsToThePreviousMenu)
{
    open(twoMenus(), "00002");
    keyboard("Cakes");
    // The new menu takes the next number, 00003, and gets its first button at once, but the editor
    // goes back to the menu it was on before.
    edit->AddMenu();
    EXPECT_EQ(edit->CurrentMenu(), "00002");
    EXPECT_EQ(row("00003").Name, "Cakes");
    EXPECT_EQ(cell("00003", "001", "TITLE"), "(Item # 1)");
}

TEST_F(MenuEditor, InsertMoveAndDeleteButtons)
{
    open(twoMenus(), "00002");
    // Fills the item list with 1001, 1002 and 2001 in that order, so row 0 in the next call is
    // Flat White.
    edit->AllAdd();
    ASSERT_TRUE(edit->InsertItemButton(1, 0)); // before Tea: its colours copied
    EXPECT_EQ(titles(), (QStringList{"Drinks", "Flat White", "Tea", "Latte"}));
    EXPECT_EQ(edit->Loaded()[1]->FG_COLOUR, 3);
    EXPECT_EQ(edit->Loaded()[1]->BG_COLOUR, 7);
    ASSERT_TRUE(edit->InsertMenuButton(99, "00001")); // past the end appends
    EXPECT_EQ(titles().last(), "Main");
    EXPECT_FALSE(edit->Loaded().last()->L_PLU);
    // Moving a button to its own place is no move and reports false.
    EXPECT_FALSE(edit->MoveButton(2, 2));
    ASSERT_TRUE(edit->MoveButton(1, 50)); // past the end: the last place
    EXPECT_EQ(titles(), (QStringList{"Drinks", "Tea", "Latte", "Main", "Flat White"}));
    // Flat White was moved to the end, so it is button 4 that gets deleted.
    edit->Select(4);
    answers << true;
    ASSERT_TRUE(edit->DeleteItem());
    edit->EdMenu("00001");
    QStringList stored;
    // Reads one number more than there are buttons. The rest must be numbered 001 to 003 without a
    // gap, and the deleted button's row must be gone.
    for (const char *no : {"001", "002", "003", "004"})
        stored << cell("00002", no, "TITLE");
    EXPECT_EQ(stored, (QStringList{"Tea", "Latte", "Main", "?"}));
}

TEST_F(MenuEditor, LastButtonCannotBeDeleted)
{
    open({MenuRow("00001", "000", "Main", false), MenuRow("00001", "001", "Only", true, "1001")});
    ASSERT_TRUE(edit->Select(1));
    // The refusal is about the count alone: the button is selected and valid, but it is the only
    // one.
    EXPECT_FALSE(edit->DeleteItem());
    EXPECT_EQ(boxes, QStringList{"Sorry: At least one menu item needs to remain on the menu."});
}

TEST_F(MenuEditor, ItemWalks)
{
    open(twoMenus());
    edit->PLUAdd(TButtonEdit::ItemField::PluNum, TButtonEdit::Condition::StartsWith, "100");
    EXPECT_EQ(listed(), QStringList{""}); // the stored number is right-justified
    // Twelve blanks and "100" match the start of the 16-character number, so 1001 and 1002 are
    // found. The bare "100" above matched nothing and left the single blank row.
    edit->PLUAdd(TButtonEdit::ItemField::PluNum, TButtonEdit::Condition::StartsWith, "            100");
    EXPECT_EQ(listed(), (QStringList{"1001", "1002"}));
    edit->AllRem();
    // The search ignores case: "a" finds Flat White, tea and LATTE.
    edit->PLUAdd(TButtonEdit::ItemField::Caption, TButtonEdit::Condition::Contains, "a");
    EXPECT_EQ(listed(), (QStringList{"1001", "1002", "2001"})); // never the hidden mocha
    edit->AllRem();
    edit->PLUAdd(TButtonEdit::ItemField::Caption, TButtonEdit::Condition::StartsWith, "la");
    EXPECT_EQ(listed(), QStringList{"2001"}); // only upper-case captions match
    edit->AllAdd();
    EXPECT_EQ(listed(), (QStringList{"1001", "1002", "2001"}));
    // A walk appends without looking for items already listed, so 1001 and 2001 now appear twice.
    // The removal by the ending "1" then takes out both copies of each.
    edit->DepAdd(1);
    EXPECT_EQ(listed(), (QStringList{"1001", "1002", "2001", "1001", "2001"}));
    EXPECT_TRUE(edit->PLURem(TButtonEdit::ItemField::PluNum, TButtonEdit::Condition::EndsWith, "1"));
    EXPECT_EQ(listed(), QStringList{"1002"});
    EXPECT_FALSE(edit->PLURem(TButtonEdit::ItemField::MixMatch, TButtonEdit::Condition::Contains, "x"));
    EXPECT_EQ(boxes, QStringList{"Sorry: Sorry, can only remove fields on the basis of Plu_Num and Caption."});
    edit->Done();
    edit->Open("00001");
    edit->AllAdd();
    EXPECT_FALSE(listed().contains("2002"));
    // The item editor's view keeps hiding it afterwards.
    ItemNotices notices(*dm, *store, till.Server);
    // A second editor over the same item table. The walks must leave the table in a state where
    // the hidden item still cannot be reached by number.
    TPLUEdit items(TPLUEdit::Parts{*dm, *store, *ini, till.Ui, notices, {}});
    items.Open();
    EXPECT_TRUE(items.GoToNumber("2001"));
    EXPECT_FALSE(items.GoToNumber("2002"));
    items.Close();
}

TEST_F(MenuEditor, StyleShapeAndPicture)
{
    QDir().mkpath(prog + "/Media");
    // An empty file is enough, as shapes are listed by file name. The extension is dropped in the
    // list but kept in the button's SHAPE field.
    QFile(prog + "/Media/Round.gib").open(QIODevice::WriteOnly);
    open(twoMenus());
    ASSERT_TRUE(edit->Select(1));
    EXPECT_EQ(edit->ShapeNames(), (QStringList{"Original", "Round"}));
    edit->SetShape("Round");
    EXPECT_EQ(edit->SelectedItem()->SHAPE, "Round.gib");
    // STYLE follows the choice: "2" with a shape, blank with Original and "1" with a picture as
    // background, which also disables the shape choice.
    EXPECT_EQ(edit->SelectedItem()->STYLE, "2");
    EXPECT_EQ(edit->ShapeShown(), "Round");
    edit->SetShape("Original");
    EXPECT_EQ(edit->SelectedItem()->SHAPE, "");
    EXPECT_EQ(edit->SelectedItem()->STYLE, "");
    edit->SetPictureBack(true);
    EXPECT_EQ(edit->SelectedItem()->STYLE, "1");
    EXPECT_FALSE(edit->ShapeEnabled());
    // 27 letters and ".gif" make 31 characters, one more than the limit. The folder is not
    // counted, only the file name.
    EXPECT_FALSE(edit->AddPicture(prog + "/Media/" + QString(27, 'p') + ".gif"));
    EXPECT_EQ(boxes, QStringList{"Sorry!: Image file names are limited to 30 chars."});
    EXPECT_TRUE(edit->AddPicture(prog + "/Media/Cup.gif"));
    EXPECT_TRUE(edit->SetColours(4, 9));
    edit->Done();
    EXPECT_EQ(cell("00001", "001", "IMAGE"), "Cup.gif");
    EXPECT_EQ(cell("00001", "001", "STYLE"), "1");
    EXPECT_EQ(cell("00001", "001", "BG_COLOUR"), "9");
}

TEST_F(MenuEditor, ButtonFontWrittenAndReadBack)
{
    // A font file that cannot be read must not stop the menus from opening; they go on with the
    // default font and Loaded stays false.
    test::writeFile(data + "/Font1.bin", "TPF0 damaged");
    open(twoMenus());
    EXPECT_FALSE(menus->ButtonFont.Loaded); // the default font
    ASSERT_TRUE(edit->ChangeFont("Liberation Sans", 12, true, false, true, false));
    QFile f(data + "/Font1.bin");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TButtonFont font = ReadButtonFont(f.readAll());
    // Liberation Sans is stored under the name Arial. The 12 points become a height of -16, since
    // 12 * 96 / 72 = 16 pixels, and the negative sign marks a character height in the Windows
    // convention.
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Height, -16);
    EXPECT_TRUE(font.Bold);
    EXPECT_TRUE(font.Underline);
    EXPECT_FALSE(font.Italic);
    EXPECT_EQ(font.Color, 0xFF000000u);
    // The running menus take the new font at once, without reading the file again.
    EXPECT_EQ(menus->ButtonFont.Name, "Arial");
}

TEST_F(MenuEditor, ButtonFontWriteFailureKeepsTheOldFile)
{
    open(twoMenus());
    test::writeFile(data + "/Font1.bin", "damaged");
    // A folder with something in it occupies the name of the new file, so writing fails before the
    // old Font1.bin is touched.
    QDir().mkpath(data + "/Font1.bin.new/x"); // the new file cannot be made
    EXPECT_FALSE(edit->ChangeFont("Liberation Mono", 10, false, false, false, false));
    EXPECT_EQ(readFile(data + "/Font1.bin"), QByteArray("damaged"));
    EXPECT_EQ(boxes, QStringList{"Sorry: The button font could not be saved."});
}

// One row of the column test: the setting as found and as it must read after loading. The name is
// the test's suffix, as in RepeatCase.
struct ColumnsCase {
    const char *name;
    const char *stored;
    const char *written;
};

class SellColumns : public MenuEditor, public ::testing::WithParamInterface<ColumnsCase> {};

TEST_P(SellColumns, StoredColumnsBecomeEightFields)
{
    open(twoMenus());
    // Written after the editor has opened, so it is LoadColumns that finds and converts this
    // value.
    lini->WriteString("MainForm", "Columns", GetParam().stored);
    edit->LoadColumns();
    EXPECT_EQ(lini->ReadString("MainForm", "Columns", ""), GetParam().written);
}

// Six fields gain a 5 near the front and a 20 at the end, seven gain only the last 20. Another
// count or text that is not numeric gives the default row, while eight numbers are kept exactly as
// they are.
INSTANTIATE_TEST_SUITE_P(Rows, SellColumns,
                         ::testing::Values(ColumnsCase{"SixGetASeat", "5,20,75,20,20,20", "5,5,20,75,20,20,20,20"},
                                           ColumnsCase{"SevenGetATotal", "5,5,20,75,20,20,20", "5,5,20,75,20,20,20,20"},
                                           ColumnsCase{"FiveDefault", "5,5,20,75,20", "5,5,20,75,20,20,20,20"},
                                           ColumnsCase{"NotNumbers", "a,b", "5,5,20,75,20,20,20,20"},
                                           ColumnsCase{"EightKept", "1,2,3,4,5,6,7,8", "1,2,3,4,5,6,7,8"}),
                         [](const ::testing::TestParamInfo<ColumnsCase> &p) { return std::string(p.param.name); });

TEST_F(MenuEditor, ShadingSizesAndLayout)
{
    open(twoMenus());
    // The percentage darkens white: 0 gives 255 per channel and 100 gives 0. For 10 the result is
    // 255 * 0.9 = 229.5, cut to 229, which is E5 in hex.
    EXPECT_EQ(TButtonEdit::ShadingColour(0), 0xFFFFFF);
    EXPECT_EQ(TButtonEdit::ShadingColour(100), 0);
    EXPECT_EQ(TButtonEdit::ShadingColour(10), 0xE5E5E5); // 229, the default
    edit->SetShading(100);
    EXPECT_EQ(lini->GetBkResumed(), 0);
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3, where plain integer division
    // would give 2 and -2.
    EXPECT_EQ(TButtonEdit::MulDiv(5, 1, 2), 3);
    EXPECT_EQ(TButtonEdit::MulDiv(-5, 1, 2), -3);
    // Sizes for index 1 count on their own only while "all the same" is off, so it is switched off
    // first.
    edit->SetAllSame(false);
    edit->SetSizes(1, 60, 40, 3);
    EXPECT_EQ(menus->GetSecButWid(), 60);
    edit->SetSizes(0, 100, 70, 8);
    // Switching it on copies the sizes of index 0 over the others. They stay after it is switched
    // off again, so the secondary width reads 100 and not the earlier 60.
    edit->SetAllSame(true);
    edit->SetAllSame(false);
    EXPECT_EQ(menus->GetSecButWid(), 100);
    EXPECT_EQ(menus->GetPopButHgt(), 70);
    EXPECT_EQ(menus->GetPopButGap(), 8);
    const auto buttons = TButtonEdit::SpeedButtons(1038); // (1038 - 78) / 12 = 80
    // Twelve buttons with thirteen gaps of 6 take up the 78. Each step is 80 + 6 = 86, so the last
    // button starts at 952, ends at 1032 and leaves the final gap up to 1038.
    EXPECT_EQ(buttons[0], qMakePair(6, 80));
    EXPECT_EQ(buttons[11], qMakePair(11 * 86 + 6, 80));
    EXPECT_EQ(TButtonEdit::SampleColumns(220, {1, 1}), (QList<int>{98, 98}));
}


// The editor as saledrv runs it over a copy of the till data against the real server.
TEST(MenuEditorDriver, OpensEditsAndSavesThroughTheDriver)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString state = dir.path() + "/state";
    ASSERT_TRUE(test::copyFolder(test::tillData(), data));
    test::writeMenuTable(data, {MenuRow("00001", "000", "Main", false, {}, 0, 0, 0, 1, "64"),
                                MenuRow("00001", "001", "Tea", true, "1002", 3, 7)});
    QDir().mkpath(state);
    // The driver gets its own folder of settings, separate from the data, naming the data folder,
    // the server address and the terminal's main menu.
    test::writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
    test::writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    test::writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\nMainMenu=00001\r\n");
    test::ServerProcess server;
    // The server is pointed at the same data folder before it starts, so that it and the driver
    // work on the same files.
    writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
    ASSERT_TRUE(server.start());
    const test::SaleDriverRun run = test::runSaleDriver(
        state, server.base(),
        {"TButtonEdit.Open|", "TButtonEdit.Current", "answer|Cakes", "TButtonEdit.AddMenu", "TButtonEdit.Menus",
         "TButtonEdit.Select|1", "TButtonEdit.ButtonText|Green Tea", "TButtonEdit.InsertMenuButton|-1|00002",
         "TButtonEdit.Buttons", "TButtonEdit.Shading|0", "TButtonEdit.SpeedButtons|1038", "TButtonEdit.Done"});
    const QString out = run.lines.join('\n');
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData() << out.toStdString();
    EXPECT_TRUE(run.lines.contains("= 00001,1")) << out.toStdString();
    // Each menu is listed as number, name, minimum, maximum and flag, so the new menu ends in a
    // comma with no flag after it.
    EXPECT_TRUE(run.lines.contains("= 00001,Main,0,1,64;00002,Cakes,0,1,")) << out.toStdString();
    EXPECT_TRUE(run.lines.contains("= 255,255,255")) << out.toStdString();
    EXPECT_TRUE(out.contains("= 6+80;92+80;")) << out.toStdString();
    QStringList stored;
    for (const auto &r : test::readDbfRows(data + "/TLEXMENU.DBF"))
        if (r.value("MENU_NO") == "00001")
            stored << r.value("ITEM_NO") + "=" + r.value("TITLE") + "," + r.value("PLU_NUM");
    // Sorted because the order of the records in the file does not matter here. For a button that
    // opens a menu, PLU_NUM holds that menu's number, hence 00002 behind Cakes.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"000=Main,", "001=Green Tea,1002", "002=Cakes,00002"}));
    EXPECT_EQ(server.stop(), 0);
}

// The window offscreen over the same rules.
class MenuEditorForm : public MenuEditor {
protected:
    void openForm(const QString &menuNo)
    {
        test::writeMenuTable(data, twoMenus());
        menus = std::make_unique<TPosMenu>(false, services, *ini, *store, SaleDataSource(*dm));
        // The form builds its own editor from these parts, so the inherited edit stays empty and
        // the tests go through form->Editor(). Item numbers passed to the callback are collected
        // in editedItems.
        form = std::make_unique<TfButtonEdit>(
            TButtonEdit::Parts{*menus, *dm, *ini, *lini, *store, till.Ui, data, prog + "/Media"}, 0,
            [this](const QString &n) { editedItems << n; });
        form->Start(menuNo);
        form->show();
        // Lays the button area out right away, so pointOf() can find the buttons without waiting
        // for events.
        form->FormResize();
    }
    void TearDown() override
    {
        // The form refers to the menus object, which the base TearDown releases, so the form has
        // to go first.
        form.reset();
        MenuEditor::TearDown();
    }
    // A point of the button area's grid showing list index Index.
    QPoint pointOf(int Index) const
    {
        // Tries every third pixel from the top left and returns the first that belongs to the
        // index. (-1, -1) means the index is not shown, so tests check the point or rely on a
        // visible button.
        QWidget *g = form->Menu1MGrid->Grid();
        for (int y = 1; y < g->height(); y += 3)
            for (int x = 1; x < g->width(); x += 3)
                if (form->Menu1MGrid->IndexAtPoint(x, y) == Index)
                    return {x, y};
        return {-1, -1};
    }
    void drop(const QPoint &at, const QByteArray &what)
    {
        QMimeData mime;
        // The payload names the source and its position: "items:" with a row of the item list,
        // "area:" with a button of the menu, "menus:" with a menu number.
        mime.setData("application/x-norvik-menu-button", what);
        // Qt delivers a drop to the widget that accepted the drag's entry.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->Menu1MGrid->Grid(), &enter);
        QDropEvent e(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->Menu1MGrid->Grid(), &e);
    }
    QStringList formTitles() const
    {
        QStringList out;
        // The same as titles(), but read from the form's own editor, with the header again at
        // index 0.
        for (const TMyMenuItem *i : form->Editor().Loaded())
            out << i->TITLE;
        return out;
    }
    std::unique_ptr<TfButtonEdit> form;
    QStringList editedItems;
};

TEST_F(MenuEditorForm, ShowsTheMenuAndItsList)
{
    openForm("00002");
    EXPECT_EQ(form->MenuName->text(), "Drinks");
    ASSERT_EQ(form->MenuGrid->rowCount(), 2);
    EXPECT_EQ(form->MenuGrid->item(0, 0)->text(), "1"); // leading zeros blank
    EXPECT_EQ(form->MenuGrid->item(0, 1)->text(), "Main");
    EXPECT_EQ(form->MenuGrid->accessibleName(), "MenuGrid");
    // The single row is the blank one that an empty item list shows.
    EXPECT_EQ(form->PLUGrid->rowCount(), 1);
}

// As the setup menu runs it: Start, then shown, nothing laid out by hand. The button area takes
// the width of its columns of buttons, not the frame's bare size before it was ever laid out.
TEST_F(MenuEditorForm, ButtonAreaIsLaidOutWhenTheEditorShows)
{
    openForm("00002");
    // The form from openForm() was laid out by hand, so it is replaced by a new one that is only
    // started and shown. The table and menus object stay in use.
    form.reset();
    form = std::make_unique<TfButtonEdit>(
        TButtonEdit::Parts{*menus, *dm, *ini, *lini, *store, till.Ui, data, prog + "/Media"}, 0,
        [](const QString &) {});
    form->Start("00002");
    form->show();
    // Two columns of buttons, each a gap and a button wide. The frame adds one more gap in front
    // and 2 pixels.
    const int columns = 2 * (menus->GetPopButGap() + menus->GetPopButWid());
    EXPECT_EQ(form->Menu1MGrid->FrameWidth(), menus->GetPopButGap() + columns + 2);
    EXPECT_EQ(form->Menu1MGrid->width(), form->Menu1MGrid->FrameWidth());
    EXPECT_GE(form->Menu1MGrid->Grid()->width(), columns);
}

TEST_F(MenuEditorForm, DropsInsertAndMoveButtons)
{
    openForm("00002");
    // Only the editor's list is needed here, not the grid: "items:2" refers to the third item,
    // LATTE.
    form->Editor().AllAdd();
    const QPoint tea = pointOf(1);
    ASSERT_GE(tea.x(), 0);
    drop(tea, "items:2"); // LATTE before Tea
    EXPECT_EQ(formTitles(), (QStringList{"Drinks", "LATTE", "Tea", "Latte"}));
    drop(pointOf(2), "area:2"); // its own place: nothing
    EXPECT_EQ(formTitles(), (QStringList{"Drinks", "LATTE", "Tea", "Latte"}));
    // LATTE now holds place 1, so the button that opens Main goes in before it and the others move
    // down.
    drop(pointOf(1), "menus:00001");
    EXPECT_EQ(formTitles(), (QStringList{"Drinks", "Main", "LATTE", "Tea", "Latte"}));
}

TEST_F(MenuEditorForm, MainMenuPopupListsTheMainMenus)
{
    openForm("00002");
    form->SB_1Click(1);
    auto *big = form->findChild<TfBigMenu *>();
    ASSERT_TRUE(big);
    // Only 00001 carries the main flag, so the popup has a single entry although there are two
    // menus.
    ASSERT_EQ(big->MenuList->count(), 1);
    EXPECT_EQ(big->MenuList->item(0)->text(), "Main");
    auto *popup = form->findChild<QMenu *>();
    ASSERT_TRUE(popup);
    // Triggering the menu action does what a tap on the entry would do, without a visible popup
    // waiting for input.
    popup->actions().value(0)->trigger();
    EXPECT_EQ(form->Editor().CurrentMenu(), "00001");
    EXPECT_EQ(form->MenuName->text(), "Main");
    EXPECT_EQ(cell("00002", "000", "TITLE"), "Drinks"); // saved on the way
}

TEST_F(MenuEditorForm, TouchScreenAsksForTheButtonTextOnTheKeyboard)
{
    // Set before the form is built, so the form comes up as on a touch till.
    store->SetTouchScreen(true);
    openForm("00002");
    ASSERT_TRUE(form->Editor().Select(1));
    // Select() was called on the editor and not through the form, so the field is enabled by hand;
    // a disabled widget ignores mouse presses.
    form->ID_ButtonText->setEnabled(true);
    keyboard("Chai");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(form->ID_ButtonText, &press);
    EXPECT_EQ(form->ID_ButtonText->text(), "Chai");
    EXPECT_EQ(formTitles().value(1), "Chai");
}

// On a touch till: a tap chooses the button, a double tap on a row of the item list puts that item
// on it, a tap on the text asks a new one; Done stores the item with its caption and the new text.
TEST_F(MenuEditorForm, ItemDoubleTappedOntoTheButtonThenRenamed)
{
    store->SetTouchScreen(true);
    openForm("00002");
    // Sends the signal a tap would send, so the form itself selects the button and enables the
    // text field.
    emit form->Menu1MGrid->itemClicked(1);
    ASSERT_TRUE(form->ID_ButtonText->isEnabled());
    form->Editor().AllAdd();
    // AllAdd changes only the editor's list. The grid has to be filled from it before its rows can
    // be searched.
    form->fillItemGrid();
    int row = -1;
    for (int r = 0; r < form->PLUGrid->rowCount(); ++r)
        if (form->PLUGrid->item(r, 0)->text().trimmed() == "1001")
            row = r;
    ASSERT_GE(row, 0);
    // Item views receive their mouse events on the viewport, and the rectangle of a cell is given
    // in its coordinates too.
    QWidget *rows = form->PLUGrid->viewport();
    const QPointF at = form->PLUGrid->visualItemRect(form->PLUGrid->item(row, 1)).center();
    // Qt reports a double click as press, release, double click, release. The whole series is
    // sent, so the single tap it contains is handled as well.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, rows->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rows, &e);
    }
    EXPECT_EQ(formTitles().value(1), "Flat White");
    EXPECT_EQ(form->ID_ButtonText->text(), "Flat White");
    EXPECT_EQ(form->Editor().Selected(), 1);
    keyboard("Chai");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(form->ID_ButtonText, &press);
    EXPECT_EQ(formTitles().value(1), "Chai");
    form->SB_1Click(12);
    // Putting an item on the button replaces its number and caption, while the new text changes
    // only the title, so the caption still reads Flat White.
    EXPECT_EQ(cell("00002", "001", "PLU_NUM").trimmed(), "1001");
    EXPECT_EQ(cell("00002", "001", "CAPTION"), "Flat White");
    EXPECT_EQ(cell("00002", "001", "TITLE"), "Chai");
}

TEST_F(MenuEditorForm, EscapeAndCloseDoNothingDoneSaves)
{
    openForm("00002");
    form->Editor().AllAdd();
    // Leaves an unsaved change behind, so the final check can show that Done alone stores it.
    drop(pointOf(1), "items:0");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A QDialog normally closes on Escape. Here neither that nor close() may hide the window, so
    // it is left only through Done, which is button 12.
    QCoreApplication::sendEvent(form.get(), &esc);
    form->close();
    EXPECT_TRUE(form->isVisible());
    form->SB_1Click(12);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(cell("00002", "001", "TITLE"), "Flat White");
}

// A tap on a square is the selected button's colour at once, also when that square was the last
// one tapped for another button; Done stores both.
TEST_F(MenuEditorForm, TappedColoursAreTheButtonsColours)
{
    openForm("00002");
    // The tab is looked up by its text and brought to the front, so the colour grids on it are
    // laid out and their squares have a size.
    for (int i = 0; i < form->PG_Main->count(); ++i)
        if (form->PG_Main->tabText(i) == "Colour")
            form->PG_Main->setCurrentIndex(i);
    const auto tap = [](TColourGrid *grid, int square) {
        // An empty rectangle would send the tap to a meaningless point. The assertion leaves only
        // this lambda, but still marks the test as failed.
        ASSERT_FALSE(grid->SquareRect(square).isEmpty());
        const QPointF at = grid->SquareRect(square).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, grid->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid, &e);
        }
    };
    struct Step {
        int button;
        int text;
        int back;
    };
    // Tea starts at 3 on 7, Latte at 0 on 0; Latte's text then takes the square tapped for Tea.
    for (const Step &step : {Step{1, 9, 12}, Step{2, 9, 11}, Step{2, 15, 11}}) {
        emit form->Menu1MGrid->itemClicked(step.button);
        // Makes sure the tap on the button really moved the selection, as otherwise the colours
        // would be set on the button before it.
        ASSERT_EQ(form->Editor().SelectedItem(), form->Editor().Loaded()[step.button]);
        // In the second step text square 9 is tapped again, this time for Latte. It must count
        // although the grid's last tapped square is the same one.
        tap(form->ID_ColText, step.text);
        tap(form->ID_ColBack, step.back);
        EXPECT_EQ(form->Editor().SelectedItem()->FG_COLOUR, step.text) << step.button;
        EXPECT_EQ(form->Editor().SelectedItem()->BG_COLOUR, step.back) << step.button;
    }
    form->SB_1Click(12);
    EXPECT_EQ(cell("00002", "001", "FG_COLOUR"), "9");
    EXPECT_EQ(cell("00002", "001", "BG_COLOUR"), "12");
    // Latte was coloured twice and keeps the last choice, 15 on 11, while Tea keeps 9 on 12 from
    // the first step.
    EXPECT_EQ(cell("00002", "002", "FG_COLOUR"), "15");
    EXPECT_EQ(cell("00002", "002", "BG_COLOUR"), "11");
}

TEST_F(MenuEditorForm, EditPluDetailsSavesAndOpensTheItemEditor)
{
    openForm("00002");
    form->Editor().ButtonText("ignored"); // nothing selected
    ASSERT_TRUE(form->Editor().Select(1));
    form->Editor().ButtonText("Green Tea");
    form->Editor().Select(1);
    // Button 4 saves the menu before it hands the item's number to the callback, so the new title
    // is already in the table. The editor then still shows the same menu with the new text.
    form->SB_1Click(4);
    EXPECT_EQ(editedItems, QStringList{"1002"});
    EXPECT_EQ(cell("00002", "001", "TITLE"), "Green Tea");
    EXPECT_EQ(form->Editor().CurrentMenu(), "00002");
    EXPECT_EQ(formTitles().value(1), "Green Tea");
}

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen from outside is kept; otherwise the tests run without a display. Either
    // way this must come before QApplication, which reads the variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
