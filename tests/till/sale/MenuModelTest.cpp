// The touch-menu model: menu table, numbering, geometry, countdown and the local table copy.
// No GUI application: the model needs none.
#include "core/base/Cp1252.h"
#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/TestFiles.h"
#include "support/till/MenuFixture.h"
#include "support/till/SaleHubFixture.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/menus/KavMenu.h"

#include "dbf/NtxTable.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <functional>

namespace norvik::test {
namespace {

// Menu 00001 has a header and three items, 00002 a header and one item, and 00003 two items but no
// header, so it must be neither listed nor loaded.
QList<MenuRow> drinksAndSides()
{
    return {
        {"00001", "000", "Drinks", false, "", 0, 0, 0, 1, "64"},
        {"00001", "001", "Cola", true, "A1", 0, 9},
        {"00001", "002", "Lemonade", true, "B2", 0, 10},
        {"00001", "003", "Water", true, "C3", 0, 11},
        {"00002", "000", "Sides", false, "", 0, 0, 0, 2, ""},
        {"00002", "001", "Chips", true, "D4"},
        // A menu without its header row.
        {"00003", "001", "Lost", true, "E5"},
        {"00003", "002", "Found", true, "F6"},
    };
}

class MenuModel : public SaleHubTest {
protected:
    std::unique_ptr<TPosMenu> makeMenu()
    {
        auto menu = std::make_unique<TPosMenu>(false, *services, foundation->Ini(), foundation->Store());
        // The hook is set after the constructor has run, so messages from creation do not reach
        // "logged". Tests of creation read statusLog() instead, and tests of later calls read
        // "logged".
        menu->Log = [this](const QString &line) { logged << line; };
        return menu;
    }
    // The till's own copy lives in the program folder, the shared table in the data folder. Copy
    // tests compare the two.
    QString local(const QString &name) const { return prog + "/" + name; }
    // The till's status log, where the menus write what happens at creation.
    static QString statusLog() { return QString::fromLatin1(readFile(Config().StatusFileName())); }
    QString shared(const QString &name) const { return data + "/" + name; }
    // Plain pointers to pooled items. LoadMenu gives back what the list still holds before it
    // fills it again, and ReleaseItems gives them back at the end of a test.
    QList<TMyMenuItem *> items;
};

TEST_F(MenuModel, NewMenuTakesTheFirstGapInTheNumbering)
{
    auto menu = makeMenu();
    // The lowest unused number wins, not the highest plus one: with 1, 2 and 4 taken the result is
    // 00003, and with only 2 taken it is 00001.
    const struct {
        QStringList menus;
        const char *expected;
    } cases[] = {
        {{"00001=A", "00002=B", "00004=D"}, "00003"},
        {{"00001=A", "00002=B", "00003=C"}, "00004"},
        {{}, "00001"},
        {{"00002=B"}, "00001"},
    };
    for (const auto &c : cases) {
        QString number;
        menu->NewMenu(c.menus, items, number, "Fresh");
        EXPECT_EQ(number, c.expected) << c.menus.join(',').toStdString();
        // The same list goes through every case, so a size of 2 each time shows that NewMenu
        // replaces the old contents and does not append.
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->ITEM_NO, "000");
        EXPECT_EQ(items[0]->TITLE, "Fresh");
        EXPECT_FALSE(items[0]->L_PLU);
        EXPECT_EQ(items[0]->MAX, 1);
        EXPECT_EQ(items[1]->TITLE, "(Item # 1)");
        EXPECT_TRUE(items[1]->L_PLU);
        EXPECT_EQ(items[1]->BG_COLOUR, 7);
        EXPECT_EQ(items[1]->MENU_NO, number);
    }
    // The same from the table's own list.
    writeMenuTable(data, {{"00001", "000", "A", false}, {"00002", "000", "B", false}, {"00004", "000", "D", false}});
    // The shared table was written after the menu was made, so the local copy must be refreshed
    // before the list can show the new numbers.
    menu->UpdateLocalMenuTable();
    QStringList list;
    menu->GetMenuList(list, false, false);
    QString number;
    menu->NewMenu(list, items, number, "Fresh");
    EXPECT_EQ(number, "00003");
    menu->ReleaseItems(items);
}

TEST_F(MenuModel, MenuListAndLoading)
{
    writeMenuTable(data, drinksAndSides());
    auto menu = makeMenu();
    QStringList list;
    // The second argument adds three tab-separated fields to each entry. Sides has an empty last
    // field, so its entry ends in a tab.
    menu->GetMenuList(list, true, false);
    EXPECT_EQ(list, (QStringList{"00001=Drinks\t0\t1\t64", "00002=Sides\t0\t2\t"}));
    menu->GetMenuList(list, false, true);
    EXPECT_EQ(list, QStringList{"00001=Drinks"});

    menu->LoadMenu("00001", items);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->ITEM_NO, "000");
    EXPECT_EQ(items[2]->TITLE, "Lemonade");
    EXPECT_EQ(items[2]->PLU_NUM, "B2");
    EXPECT_EQ(items[2]->BG_COLOUR, 10);
    EXPECT_TRUE(items[2]->L_PLU);
    // Taken while the list still holds the four items of menu 00001, so the later count must be
    // exactly 4 higher.
    const int freeBefore = MenuItemCache().FreeCount();
    // A menu without its header loads nothing, and the list's items go back to the pool.
    menu->LoadMenu("00003", items);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(MenuItemCache().FreeCount(), freeBefore + 4);
}

TEST_F(MenuModel, PicturesAreBareNamesInTheMediaFolder)
{
    QList<MenuRow> rows = drinksAndSides();
    // Row 0 is the header, so rows 1 to 3 line up with items 1 to 3 after loading.
    rows[1].image = "cola.gif";
    rows[2].image = "missing.gif";
    rows[3].image = "../Media/cola.gif";
    writeMenuTable(data, rows);
    // The file's name is in capitals while the table says "cola.gif", so the match must ignore
    // case and return the name as it is on disk.
    writeFile(prog + "/Media/COLA.GIF", "picture");
    auto menu = makeMenu();
    menu->LoadMenu("00001", items);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1]->PicturePath, prog + "/Media/COLA.GIF");
    EXPECT_EQ(items[2]->PicturePath, "");
    // The name would lead back to the same folder and an existing picture, but it has a folder
    // part, so it gives no path.
    EXPECT_EQ(items[3]->PicturePath, "");
    menu->ReleaseItems(items);
}

TEST_F(MenuModel, SaveMenuRenumbersDeletesRemovedRowsAndKeepsFlags)
{
    writeMenuTable(data, drinksAndSides());
    auto menu = makeMenu();
    menu->LoadMenu("00001", items);
    ASSERT_EQ(items.size(), 4);
    // The item moves to a second list, because SaveMenu needs the removed rows to delete them from
    // the table. Afterwards Water is at index 2.
    QList<TMyMenuItem *> removed{items.takeAt(2)}; // Lemonade
    // Changed in memory only: the saved header is still expected to have a MAX of 1.
    items[0]->MAX = 3;
    items[2]->L_PLU = false; // Water now opens menu 00002
    items[2]->PLU_NUM = "00002";
    menu->SaveMenu(items, removed);
    EXPECT_TRUE(removed.isEmpty());

    QList<QHash<QString, QString>> rows;
    // Read straight from the shared table, so the check does not lean on the local copy or on the
    // menu's own loading.
    for (const auto &row : readDbfRows(shared("TLEXMENU.DBF")))
        if (row["MENU_NO"] == "00001")
            rows << row;
    // Records may lie in the table in another order than their item numbers, so they are sorted
    // before being checked by position.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a["ITEM_NO"] < b["ITEM_NO"]; });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["ITEM_NO"], "000");
    EXPECT_EQ(rows[0]["MIN"].toInt(), 0);
    EXPECT_EQ(rows[0]["MAX"].toInt(), 1);
    EXPECT_EQ(rows[0]["FLAGS"].trimmed(), "64");
    EXPECT_EQ(rows[1]["TITLE"].trimmed(), "Cola");
    // Water was 003. With Lemonade gone it takes 002, its place in the list, so the numbering has
    // no gap.
    EXPECT_EQ(rows[2]["ITEM_NO"], "002");
    EXPECT_EQ(rows[2]["TITLE"].trimmed(), "Water");
    EXPECT_EQ(rows[2]["PLU_NUM"].trimmed(), "00002");

    // The local copy follows at once.
    menu->LoadMenu("00001", items);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2]->TITLE, "Water");
    EXPECT_FALSE(items[2]->L_PLU);

    // Deleting takes the header and the items together. Only Sides stays in the list, as menu
    // 00003 has no header.
    menu->DeleteMenu("00001");
    menu->LoadMenu("00001", items);
    EXPECT_TRUE(items.isEmpty());
    QStringList list;
    menu->GetMenuList(list, false, false);
    EXPECT_EQ(list, QStringList{"00002=Sides"});
}

TEST_F(MenuModel, GeometryFollowsTheMainValuesWhileAllSame)
{
    // What the settings table holds for a key of section Menu (the store's cache aside).
    auto stored = [this](const QString &key) {
        // The table joins section and key into one field, as in "Menu:ButWid". A missing key gives
        // "absent", which keeps it apart from a key stored with an empty value.
        for (const auto &row : readDbfRows(foundation->Ini().MasterPath()))
            if (row["SECTION"].trimmed() == "Menu:" + key)
                return row["VALUE"].trimmed();
        return QString("absent");
    };
    // Written before the menu is made, since the menu reads its sizes at creation. Height and gap
    // are not set here and come out as 50 and 5.
    foundation->Ini().WriteInteger("Menu", "ButWid", 90);
    foundation->Ini().ClearCache();
    auto menu = makeMenu();
    EXPECT_EQ(menu->GetButWid(), 90);
    EXPECT_EQ(menu->GetButHgt(), 50);
    EXPECT_EQ(menu->GetButGap(), 5);
    EXPECT_TRUE(menu->GetAllSame());
    EXPECT_EQ(menu->GetPopButWid(), 90);
    // While all menus share one size, the popup setter neither changes the value nor stores it.
    // Only after SetAllSame(false) does the same call take effect.
    menu->SetPopButWid(120);
    EXPECT_EQ(menu->GetPopButWid(), 90);
    EXPECT_EQ(stored("PopButWid"), "absent");

    menu->SetAllSame(false);
    EXPECT_EQ(stored("AllSame"), "0");
    EXPECT_EQ(menu->GetPopButWid(), 90); // read at creation from the main value
    menu->SetPopButWid(120);
    EXPECT_EQ(menu->GetPopButWid(), 120);
    EXPECT_EQ(stored("PopButWid"), "120");

    // A setter writes only on a change: the stored key keeps what another writer put there.
    foundation->Ini().WriteInteger("Menu", "ButWid", 77);
    // The menu still holds 90, so setting 90 is no change and the 77 in the table stays. Setting
    // 95 differs from 90 and is written.
    menu->SetButWid(90);
    EXPECT_EQ(stored("ButWid"), "77");
    menu->SetButWid(95);
    EXPECT_EQ(stored("ButWid"), "95");
}

// Stands in for a grid and keeps the cells in one row-by-row list, so a cell's place is its row
// times the column count plus its column. SetSize must come first, because it sets the column
// count and makes the room.
class FakeRows : public TCountDownRows {
public:
    void SetSize(int Rows, int Cols, int FixedRows, int FixedCols) override
    {
        size = {Rows, Cols, FixedRows, FixedCols};
        cells.assign(size_t(Rows * Cols), QString());
    }
    void SetCell(int Col, int Row, const QString &Text) override { cells[size_t(Row * size[1] + Col)] = Text; }
    std::array<int, 4> size{};
    std::vector<QString> cells;
};

TEST_F(MenuModel, CountDownFollowsTheServersSummary)
{
    auto menu = makeMenu();
    QByteArrayList requests;
    QList<QByteArrayList> replies;
    bool ok = true;
    siteServer.OnSendQuery = [&](TRxTx &rx, int) {
        requests << rx.RequestLines.join('\n');
        // Each request uses up one queued reply, so a reply must be queued before every call that
        // asks the server. "ok" is captured by reference, which lets the test turn failure on and
        // off between calls.
        rx.ReplyLines = replies.takeFirst();
        return ok;
    };
    auto codes = [&] {
        QStringList out;
        // Row 0 holds the headings, so the codes start at row 1.
        for (size_t r = 1; r < menu->CountDownGrid().size(); ++r)
            out << menu->CountDownGrid()[r][1];
        return out;
    };
    // The literals are split where a hex digit follows the escape: the C of "Chips" or the 3 of
    // "3.50" would otherwise be read as part of the \x number. "Peas" can follow directly, because
    // P is no hex digit.
    replies << QByteArrayList{"STAT\xA6OK", "DATA", "A1\xA6" "Fish\xA6" "3.50", "B2\xA6" "Chips\xA6" "0", "\xA6" "DATA"};
    menu->RefreshCountDown();
    EXPECT_EQ(requests.last(), "STORE\xA6" "100\xA6" "COUNTDOWN\xA6SUMMARY");
    EXPECT_EQ(codes(), (QStringList{"A1", "B2"}));
    Currency qty;
    // The spaces around the code are ignored. The quantity 3.50 has the raw value 35000, because
    // Currency counts in ten-thousandths.
    EXPECT_TRUE(menu->GetCountDownQty(" A1 ", qty));
    EXPECT_EQ(qty.raw(), 35000);
    EXPECT_TRUE(menu->IsCountDownItem("B2"));
    // An empty code finds nothing and gives false, just like a code that is not listed.
    EXPECT_FALSE(menu->GetCountDownQty("", qty));
    EXPECT_FALSE(menu->IsCountDownItem("Z9"));

    // A1 is no longer listed; C3 is new and goes at the end.
    replies << QByteArrayList{"STAT\xA6OK", "DATA", "C3\xA6Peas\xA6" "2.00", "B2\xA6" "Chips\xA6" "1", "\xA6" "DATA"};
    menu->RefreshCountDown();
    // The reply names C3 before B2, yet B2 comes first: rows already held keep their order and new
    // ones follow.
    EXPECT_EQ(codes(), (QStringList{"B2", "C3"}));
    EXPECT_FALSE(menu->IsCountDownItem("A1"));

    // A failed refresh keeps the rows and logs the server's status.
    ok = false;
    replies << QByteArrayList{"STAT\xA6No server"};
    menu->RefreshCountDown();
    EXPECT_EQ(codes(), (QStringList{"B2", "C3"}));
    EXPECT_TRUE(logged.contains("No server")) << logged.join('|').toStdString();

    ok = true;
    replies << QByteArrayList{"STAT\xA6OK", "DATA", "C3\xA6Peas\xA6" "2.00", "\xA6" "DATA"};
    FakeRows rows;
    // The copy asks the server first and uses up the queued reply. That reply lists only C3, so
    // the grid gets two rows, the headings and one item.
    menu->CopyCountDownTo(rows);
    EXPECT_EQ(rows.size, (std::array<int, 4>{2, 4, 1, 0}));
    EXPECT_EQ(rows.cells[1], "PLU #");
    EXPECT_EQ(rows.cells[4], "1");
    // With four columns, cells 4 to 7 are row 1: the row number, the code, the name and the
    // quantity.
    EXPECT_EQ(rows.cells[5], "C3");
    EXPECT_EQ(rows.cells[7], "2.00");

    replies << QByteArrayList{"STAT\xA6OK", "QTY\xA6" "5.00"};
    // Reducing by -2 sends "-2.00", which adds to the count. The result is the quantity from the
    // server's reply, 5.00 or raw 50000, not a sum made at the till.
    EXPECT_EQ(menu->ReduceCountDown("A1", Currency::fromInt(-2)).raw(), 50000);
    EXPECT_EQ(requests.last(), "STORE\xA6" "100\xA6" "COUNTDOWN\xA6REDUCEBY\xA6" "A1\xA6-2.00");
    ok = false;
    replies << QByteArrayList{"STAT\xA6Timed out"};
    // A failed request gives 0, the same as a count that has run out, so only the log tells the
    // two apart.
    EXPECT_EQ(menu->ReduceCountDown("A1", Currency::fromInt(1)).raw(), 0);
    EXPECT_TRUE(logged.contains("Timed out"));
}

TEST_F(MenuModel, FailedCopiesKeepTheOldPair)
{
    writeMenuTable(data, drinksAndSides());
    auto menu = makeMenu();
    // Taken after makeMenu, which made the first local copy. These bytes are the reference for
    // every failed copy below.
    const QByteArray oldTable = readFile(local("TLEXMENU.DBF"));
    const QByteArray oldIndex = readFile(local("TLEXMENU.NTX"));
    ASSERT_FALSE(oldTable.isEmpty());
    QList<MenuRow> changed = drinksAndSides();
    changed[1].title = "Cola Zero";
    changed << MenuRow{"00004", "000", "Desserts", false};

    int pauses = 0;
    // The replaced pause only counts, so the locked case goes through its retries without really
    // waiting. It is global to the dbf code, which is why it is set back after the loop.
    dbf::setRetryPause([&pauses](std::chrono::milliseconds) { ++pauses; });
    dbf::DbfTable holder;
    const QString elsewhere = local("elsewhere.txt");
    writeFile(elsewhere, "not a menu index");
    // Each fault stops the copy at another stage, from finding the source to the two renames. The
    // write fault strikes only once some bytes are out, so a partial ".new" file has to be cleared
    // away.
    const struct {
        const char *name;
        std::function<void()> fault;
        const char *reason;
    } cases[] = {
        {"missing source", [&] { QFile::remove(shared("TLEXMENU.DBF")); }, "no TLEXMENU.DBF in the data folder"},
        {"locked elsewhere",
         [&] {
             // A second handle on the shared table plays the other user. It is declared outside
             // the lambda so that the lock outlasts the fault call and is still held during the
             // copy.
             holder.open(LocalPath(shared("TLEXMENU.DBF")));
             ASSERT_TRUE(holder.lockFile());
         },
         "locked by another user"},
        {"write fails",
         [&] { menu->CopySeams.WriteFails = [](const QString &t, qint64 done) { return t.endsWith("DBF.new") && done > 0; }; },
         "write failed"},
        {"index rename fails",
         [&] { menu->CopySeams.RenameFails = [](const QString &from, const QString &) { return from.endsWith("NTX.new"); }; },
         "cannot rename"},
        {"table rename fails",
         [&] { menu->CopySeams.RenameFails = [](const QString &from, const QString &) { return from.endsWith("DBF.new"); }; },
         "cannot rename"},
        // Last: the planted link stays until the loop ends.
        {"link planted at the index",
         [&] {
             // The real index is set aside under another name, so it can be put back once the loop
             // is over.
             QFile::rename(shared("TLEXMENU.NTX"), shared("TLEXMENU.NTX.keep"));
             QFile::link(elsewhere, shared("TLEXMENU.NTX"));
         },
         "TLEXMENU.NTX is not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case, which also brings back the table that the first case removed.
        // The new content differs from the old, so a copy that slipped through would show in the
        // comparison.
        writeMenuTable(data, changed);
        logged.clear();
        pauses = 0;
        c.fault();
        menu->UpdateLocalMenuTable();
        // Table and index are compared byte for byte, because a new table beside an old index
        // would be as wrong as a lost file.
        EXPECT_EQ(readFile(local("TLEXMENU.DBF")), oldTable);
        EXPECT_EQ(readFile(local("TLEXMENU.NTX")), oldIndex);
        EXPECT_FALSE(QFile::exists(local("TLEXMENU.DBF.new")));
        EXPECT_FALSE(QFile::exists(local("TLEXMENU.NTX.new")));
        // One failure gives exactly one line, with no extra line for the retries or the cleaning
        // up.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].startsWith("Menu table copy failed: ")) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(c.reason)) << logged[0].toStdString();
        // Lets go of the lock before the next case writes the shared table again.
        holder.close();
        menu->CopySeams = {};
    }
    // Ten tries for the lock, nine waits between them (the locked case ran second).
    dbf::setRetryPause({});
    // The link's target must be unchanged, so nothing was written through the link.
    EXPECT_EQ(readFile(elsewhere), "not a menu index");
    // Removes the link itself, not the file it points to, and frees the name for the real index.
    QFile::remove(shared("TLEXMENU.NTX"));
    QFile::rename(shared("TLEXMENU.NTX.keep"), shared("TLEXMENU.NTX"));

    // With the faults gone the same menu object copies normally, so the earlier failures left
    // nothing behind that blocks a later refresh.
    menu->UpdateLocalMenuTable();
    EXPECT_EQ(readFile(local("TLEXMENU.DBF")), readFile(shared("TLEXMENU.DBF")));
    EXPECT_EQ(readFile(local("TLEXMENU.NTX")), readFile(shared("TLEXMENU.NTX")));
    QStringList list;
    menu->GetMenuList(list, false, false);
    EXPECT_EQ(list.last(), "00004=Desserts");
}

TEST_F(MenuModel, RefreshesWhileAnotherTerminalSavesLeaveASoundPair)
{
    writeMenuTable(data, drinksAndSides());
    auto menu = makeMenu();
    QProcess writer;
    // Ends the writer however the test leaves.
    struct EndWriter {
        // A failed ASSERT leaves the test at once, so the clean-up sits in a destructor. The guard
        // is declared after the process and is therefore destroyed first, while the process object
        // still exists.
        QProcess &p;
        ~EndWriter()
        {
            // Closing its input is the signal for the writer to stop. On the normal path the test
            // has already done so and waited, and this second round changes nothing.
            p.closeWriteChannel();
            p.waitForFinished(60000);
        }
    } endWriter{writer};
    writer.start(norvik::test::binaryDir() + QStringLiteral("/tests/till_menu_writer"), {data});
    ASSERT_TRUE(writer.waitForStarted());
    // The bound only guards against a hang.
    ASSERT_TRUE(writer.waitForReadyRead(60000)) << writer.readAllStandardError().constData();
    // The refreshes begin only after the writer has reported that it is ready.
    ASSERT_EQ(writer.readAllStandardOutput(), "ready\n");
    int copied = 0;
    for (int i = 0; i < 200; ++i) {
        logged.clear();
        menu->UpdateLocalMenuTable();
        // A refresh that logs nothing counts as a copy. One that meets the writer at work may
        // fail, so the test asks only for at least one success over the 200 rounds.
        copied += logged.isEmpty() ? 1 : 0;
        dbf::NtxTable t;
        t.open(LocalPath(local("TLEXMENU.DBF")));
        t.attach({LocalPath(local("TLEXMENU.NTX"))});
        // Checked in each round, also after a failed refresh: whatever happened, the local index
        // must fit the local table.
        const std::vector<std::string> faults = t.verify();
        ASSERT_TRUE(faults.empty()) << "refresh " << i << ": " << faults.front();
    }
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
    EXPECT_GT(copied, 0);
    QStringList list;
    menu->GetMenuList(list, false, false);
    // The number of the last round copied depends on timing, so only the start of the title is
    // checked.
    EXPECT_TRUE(list.contains("00009=Round 0") || list.join(',').contains("00009=Round ")) << list.join(',').toStdString();
}

TEST_F(MenuModel, NoMenuTableMeansNoMenus)
{
    logged.clear();
    auto menu = makeMenu();
    // Starts with an old entry to show that GetMenuList empties the list even when there is
    // nothing to put in it.
    QStringList list{"stale"};
    menu->GetMenuList(list, true, false);
    EXPECT_TRUE(list.isEmpty());
    menu->LoadMenu("00001", items);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(statusLog().contains("Menu table copy failed: no TLEXMENU.DBF in the data folder")) << statusLog().toStdString();
    EXPECT_TRUE(statusLog().contains("the till starts without menus")) << statusLog().toStdString();
}

TEST_F(MenuModel, WithoutTheSharedTableTheLocalCopyServes)
{
    writeMenuTable(data, drinksAndSides());
    // This menu is destroyed at once. It is made only for the local copy it leaves in the program
    // folder, which the second menu must then live on.
    makeMenu();
    ASSERT_TRUE(QFile::remove(shared("TLEXMENU.DBF")));
    ASSERT_TRUE(QFile::remove(shared("TLEXMENU.NTX")));
    auto menu = makeMenu();
    QStringList list;
    menu->GetMenuList(list, false, false);
    EXPECT_EQ(list, (QStringList{"00001=Drinks", "00002=Sides"}));
    EXPECT_TRUE(statusLog().contains("the till uses its local copy of TLEXMENU.DBF")) << statusLog().toStdString();
}

TEST_F(MenuModel, DamagedFontFileGivesTheDefaultFont)
{
    // The font name announces five characters but only two follow, so the stream ends in the
    // middle of a value.
    writeFile(shared("Font1.bin"), "TPF0\x06TLabel\x0b" "ButtonLabel\x09" "Font.Name\x06\x05" "Ar");
    logged.clear();
    auto menu = makeMenu();
    EXPECT_FALSE(menu->ButtonFont.Loaded);
    EXPECT_TRUE(statusLog().contains("Font1.bin is damaged")) << statusLog().toStdString();
}

TEST_F(MenuModel, FontFileGivesTheLabelsFont)
{
    QByteArray stream("TPF0\x06TLabel\x0b" "ButtonLabel");
    auto prop = [&stream](const QByteArray &name, const QByteArray &value) {
        // A property is one length byte, the name and then the value, so names must be short
        // enough for that byte.
        stream += char(name.size()) + name + value;
    };
    // Left, like Caption further down, is no font property. The reader has to step over such
    // values to reach the ones it wants.
    prop("Left", QByteArray("\x02\x10", 2));
    prop("Font.Charset", QByteArray("\x07\x0f" "DEFAULT_CHARSET"));
    prop("Font.Color", QByteArray("\x07\x05" "clRed"));
    // The byte F3 is read as signed: 243 - 256 = -13, the height expected below.
    prop("Font.Height", QByteArray("\x02\xf3", 2));
    prop("Font.Name", QByteArray("\x06\x07" "Verdana"));
    // The length of 18 is given because the set ends in a zero byte, which would be lost if the
    // text were taken only up to its first zero.
    prop("Font.Style", QByteArray("\x0b\x06" "fsBold\x08" "fsItalic\x00", 18));
    prop("Caption", QByteArray("\x06\x03" "Abc"));
    stream += QByteArray("\x00\x00", 2);
    writeFile(shared("Font1.bin"), stream);
    auto menu = makeMenu();
    ASSERT_TRUE(menu->ButtonFont.Loaded);
    EXPECT_EQ(menu->ButtonFont.Name, "Verdana");
    EXPECT_EQ(menu->ButtonFont.Height, -13);
    EXPECT_TRUE(menu->ButtonFont.Bold);
    EXPECT_TRUE(menu->ButtonFont.Italic);
    EXPECT_FALSE(menu->ButtonFont.Underline);
    // The named colour clRed comes out with full opacity in the top byte, followed by red, green
    // and blue.
    EXPECT_EQ(menu->ButtonFont.Color, 0xFFFF0000u);
}

// What another user of the shared folder may put at Font1.bin, and a file far past any font's size:
// refused unread with a line naming it, the menus still made, the default font.
struct FontPlant {
    const char *name;
    std::function<bool(const QString &path, const QString &outside)> plant;
    const char *refusal;
};

// Binding the kind in front leaves a call with the path and the outside file, the two arguments
// that a FontPlant takes.
bool plantKind(Planted kind, const QString &path, const QString &outside)
{
    return plant(kind, path, outside);
}

const FontPlant FontPlants[] = {
    {"Link", std::bind_front(plantKind, Planted::Link), "Font1.bin is not a regular file"},
    {"Fifo", std::bind_front(plantKind, Planted::Fifo), "Font1.bin is not a regular file"},
    {"Folder", std::bind_front(plantKind, Planted::Folder), "Font1.bin is not a regular file"},
    {"LinkToZero", std::bind_front(plantKind, Planted::LinkToZero), "Font1.bin is not a regular file"},
    {"Huge",
     [](const QString &path, const QString &) {
         // Resizing to 2 to the power of 30, or 1,073,741,824 bytes, gives the file its size
         // without the time or disk space of writing it.
         QFile f(path);
         return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30); // sparse: nothing written
     },
     "Font1.bin: File too large"},
};

class PlantedMenuFont : public MenuModel, public testing::WithParamInterface<FontPlant> {};

TEST_P(PlantedMenuFont, IsRefusedByNameAndTheMenusStillStart)
{
    writeMenuTable(data, drinksAndSides());
    // The planting comes before makeMenu, because the font file is read while the menu is being
    // made.
    ASSERT_TRUE(GetParam().plant(shared("Font1.bin"), prog + "/outside.txt"));
    auto menu = makeMenu();
    EXPECT_FALSE(menu->ButtonFont.Loaded);
    EXPECT_TRUE(statusLog().contains(QString::fromLatin1(GetParam().refusal) +
                                     "; buttons use the default font"))
        << statusLog().toStdString();
    QStringList list;
    // The list shows that creation did not stop at the refused font file and that the table was
    // still copied and opened.
    menu->GetMenuList(list, false, false);
    EXPECT_EQ(list, (QStringList{"00001=Drinks", "00002=Sides"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedMenuFont, testing::ValuesIn(FontPlants),
                         [](const testing::TestParamInfo<FontPlant> &i) { return std::string(i.param.name); });

TEST(ButtonFontStream, NumericColourIsStoredBlueGreenRed)
{
    // The length of 35 is counted by hand and must change with the text. It covers everything up
    // to and including the type byte before the four colour bytes.
    const QByteArray stream = QByteArray("TPF0\x06TLabel\x0b" "ButtonLabel\x0a" "Font.Color\x04", 35)
                              + QByteArray("\x99\x66\x33\x00", 4) + QByteArray("\x00\x00", 2);
    // The four bytes form the number 00336699, lowest byte first, with blue 33, green 66 and red
    // 99. Turned round to red, green, blue and made opaque, that is FF996633.
    EXPECT_EQ(ReadButtonFont(stream).Color, 0xFF996633u);
}

} // namespace
} // namespace norvik::test
