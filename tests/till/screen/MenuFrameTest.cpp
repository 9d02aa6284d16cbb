/*
 * Checks how a menu frame places items and page buttons in its grid of cells, and what clicks,
 * drops and painting do there. Each test builds a shown frame with a chosen number of columns,
 * rows and items, sets its offset where paging matters, and compares the index found for a cell or
 * pixel with a worked-out number. A positive index is a place in the item list, 0 means nothing
 * there, -1 is the previous-page button and -2 the next-page button. The stage, the item list and
 * the frame live for one test only and have to be taken down in the reverse order of use.
 */
#include "support/ScriptedTillUi.h"
#include "support/till/MenuFixture.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/screen/menus/F_Menu.h"
#include "widgets/UiMap.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace norvik;
using namespace norvik::test;

namespace {

// Buttons 60 x 40 with a gap of 2: columns 62 wide, rows 42 high.
constexpr int Gap = 2;
constexpr int ColWidth = 62;
constexpr int RowHeight = 42;

// Height that leaves room for exactly the given rows, used to steer RowCount. For 3 rows it is 2 +
// 4 + 126 = 132.
int heightForRows(int rows)
{
    return Gap + 4 + RowHeight * rows;
}

} // namespace

class MenuFrameTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, and again for each data row,
    // so no row sees the offset or selection of another.
    void init();
    void cleanup();
    // Qt Test pairs a slot with the one of the same name plus _data; the test slot then runs once
    // per row of that table.
    void itemIndexOfCells_data();
    void itemIndexOfCells();
    void threeItemsInTwoByThree();
    void pageClicks_data();
    void pageClicks();
    void dropIndex_data();
    void dropIndex();
    void columnsFromTheStore_data();
    void columnsFromTheStore();
    void itemClickSellsAfterTheGoodBeep();
    void pressedCellInverts();
    void screenMapNamesTheButtonsAtTheirCells();

private:
    // A shown frame of FrameNo laid out with Cols (Store:MainCols or SecCols) and room for Rows,
    // showing a header and Count - 1 buttons.
    TMenuFrame &frame(int frameNo, int cols, int rows, int count);
    // Middle pixel of a cell in grid coordinates, for example (93, 63) for cell (1, 1). It does no
    // range check, so a cell beyond the grid gives a point outside it.
    QPoint centre(int col, int row) const
    {
        return QPoint(col * ColWidth + ColWidth / 2, row * RowHeight + RowHeight / 2);
    }

    std::unique_ptr<MenuStage> m_stage;
    test::ScriptedTillUi m_ui;
    std::unique_ptr<TMenuFrame> m_frame;
    // The frame is given the address of this list, so the list must outlive the frame and is a
    // member rather than a local of frame().
    QList<TMyMenuItem *> m_items;
};

void MenuFrameTest::init()
{
    m_stage = std::make_unique<MenuStage>(QStringList());
    TPosMenu &menu = m_stage->menu();
    menu.SetAllSame(true);
    // The menu takes the button size without the gap, while the constants hold the cell pitch: 62
    // - 2 = 60 wide and 42 - 2 = 40 high.
    menu.SetButWid(ColWidth - Gap);
    menu.SetButHgt(RowHeight - Gap);
    menu.SetButGap(Gap);
}

void MenuFrameTest::cleanup()
{
    // The handler captures a local of the test that has just returned, so it is dropped before the
    // teardown could fire it.
    m_ui.OnFired = nullptr;
    // The frame goes first because it points to m_items and to the stage's menu. The items go back
    // to the menu next, while the stage that owns the menu still exists.
    m_frame.reset();
    m_stage->menu().ReleaseItems(m_items);
    m_items.clear();
    m_stage.reset();
}

TMenuFrame &MenuFrameTest::frame(int frameNo, int cols, int rows, int count)
{
    TIni &ini = m_stage->foundation().Ini();
    // Both keys get the same value, so a test can ask for columns without knowing which key its
    // frame number reads. They are set before the frame is built and laid out.
    ini.MainCols.SetValue(cols);
    ini.SecCols.SetValue(cols);
    // Entry 0 takes the header's place, so a count of 8 leaves items 1 to 7.
    for (int i = 0; i < count; ++i)
        m_items << m_stage->button(i % 40);
    m_frame = std::make_unique<TMenuFrame>(frameNo, &m_stage->menu(), m_stage->foundation().Store(), m_ui);
    m_frame->resize(400, heightForRows(rows));
    m_frame->show();
    // Items, size and column keys are all in place before LayoutGrid, and the tests read ColCount
    // and RowCount only after it.
    m_frame->SetItems(&m_items);
    m_frame->LayoutGrid();
    return *m_frame;
}

void MenuFrameTest::itemIndexOfCells_data()
{
    QTest::addColumn<int>("frameNo");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("index");

    // 2 x 3: six cells, counted down the columns; count includes the header.
    QTest::newRow("first page, cell 0") << 1 << 2 << 3 << 8 << 0 << 0 << 0 << 1;
    // Cell (1, 1) is number 1 * 3 + 1 = 4 counted from 0, and the first page shows item number +
    // 1, here 5.
    QTest::newRow("first page, inner cell") << 1 << 2 << 3 << 8 << 0 << 1 << 1 << 5;
    QTest::newRow("first page, last cell: more follow") << 1 << 2 << 3 << 8 << 0 << 1 << 2 << -2;
    // With a count of 7 exactly one item is left for the last cell, so it shows item 6 itself
    // instead of a page button.
    QTest::newRow("first page, last cell: the last item") << 1 << 2 << 3 << 7 << 0 << 1 << 2 << 6;
    QTest::newRow("first page, last cell: nothing left") << 1 << 2 << 3 << 6 << 0 << 1 << 2 << 0;
    QTest::newRow("second page, cell 0") << 1 << 2 << 3 << 8 << 6 << 0 << 0 << -1;
    // Later pages give cell 0 to the previous-page button, so a cell shows item number + offset -
    // 1: 1 + 6 - 1 = 6.
    QTest::newRow("second page starts at item E") << 1 << 2 << 3 << 8 << 6 << 0 << 1 << 6;
    QTest::newRow("second page, past the end") << 1 << 2 << 3 << 8 << 6 << 1 << 0 << 0;
    QTest::newRow("second page, last cell: nothing") << 1 << 2 << 3 << 8 << 6 << 1 << 2 << 0;
    QTest::newRow("second page, last cell: more follow") << 1 << 2 << 3 << 12 << 6 << 1 << 2 << -2;
    QTest::newRow("second page, inner cell") << 1 << 2 << 3 << 12 << 6 << 1 << 1 << 9;
    QTest::newRow("second page, last cell: the last item") << 1 << 2 << 3 << 11 << 6 << 1 << 2 << 10;
    QTest::newRow("third page, inner cell") << 1 << 2 << 3 << 14 << 10 << 1 << 1 << 13;
    // Cell number 5 would be item 5 + 10 - 1 = 14, but a count of 14 ends at item 13.
    QTest::newRow("third page, last cell: nothing") << 1 << 2 << 3 << 14 << 10 << 1 << 2 << 0;
    QTest::newRow("no items") << 1 << 2 << 3 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("header only") << 1 << 2 << 3 << 1 << 0 << 0 << 0 << 0;
    QTest::newRow("Menu2, 3 x 2, inner cell") << 2 << 3 << 2 << 10 << 0 << 1 << 0 << 3;
    QTest::newRow("Menu2, 3 x 2, last cell") << 2 << 3 << 2 << 10 << 0 << 2 << 1 << -2;
    // Other frames: two columns of ten-ish rows, no page buttons, item n + offset + 1.
    QTest::newRow("other frame, first cell") << 3 << 2 << 9 << 12 << 0 << 0 << 0 << 1;
    QTest::newRow("other frame, second column") << 3 << 2 << 9 << 12 << 0 << 1 << 0 << 10;
    QTest::newRow("other frame, offset") << 3 << 2 << 9 << 12 << 4 << 0 << 0 << 5;
    // Cell number 1 * 9 + 8 = 17 gives item 18, although more items follow.
    QTest::newRow("other frame, last cell is no page button") << 3 << 2 << 9 << 30 << 0 << 1 << 8 << 18;
    QTest::newRow("other frame, past the end") << 3 << 2 << 9 << 12 << 4 << 1 << 0 << 0;
}

void MenuFrameTest::itemIndexOfCells()
{
    QFETCH(int, frameNo);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, count);
    QFETCH(int, offset);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, index);
    TMenuFrame &f = frame(frameNo, cols, rows, count);
    // A count of 0 also covers a frame with no list at all, not just an empty one.
    if (count == 0)
        f.SetItems(nullptr);
    QCOMPARE(f.ColCount(), cols);
    QCOMPARE(f.RowCount(), rows);
    // Offset is set after frame() has handed over the items and laid out the grid, so it is the
    // last thing to decide the page.
    f.Offset = offset;
    QCOMPARE(f.ItemIndexAt(col, row), index);
    if (frameNo != 3)
        QCOMPARE(f.IndexAtPoint(centre(col, row).x(), centre(col, row).y()), index);
}

void MenuFrameTest::threeItemsInTwoByThree()
{
    TMenuFrame &f = frame(1, 2, 3, 4);
    QList<int> shown;
    for (int col = 0; col < f.ColCount(); ++col)
        for (int row = 0; row < f.RowCount(); ++row)
            shown << f.ItemIndexAt(col, row);
    QCOMPARE(shown, QList<int>({1, 2, 3, 0, 0, 0}));
    // Clicking an empty cell selects nothing and sells nothing.
    QSignalSpy clicked(&f, &TMenuFrame::itemClicked);
    QTest::mouseClick(f.Grid(), Qt::LeftButton, {}, centre(1, 0));
    QCOMPARE(f.SelectedIndex(), 0);
    QCOMPARE(clicked.count(), 0);
    // Outside every cell.
    QCOMPARE(f.IndexAtPoint(2 * ColWidth + Gap + 1, 1), 0);
    QCOMPARE(f.IndexAtPoint(1, 3 * RowHeight + Gap + 1), 0);
    // The last column and row take the gap too.
    QCOMPARE(f.IndexAtPoint(ColWidth - 1, 3 * RowHeight + Gap - 1), 3);
}

void MenuFrameTest::pageClicks_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("next");
    QTest::addColumn<int>("newOffset");

    // 2 x 3 of 29 items: pages start at 0, 6, 10, 14, ... (E - 2 items after the first page).
    QTest::newRow("next from the first page") << 0 << true << 6;
    QTest::newRow("next from a later page") << 6 << true << 10;
    // The limit is 2 * 6 - 2 = 10. Offset 8 is below it, and stepping back by 4 would not land on
    // a page start, so the result is 0.
    QTest::newRow("previous below 2E - 2 goes to the start") << 8 << false << 0;
    QTest::newRow("previous to the second page") << 10 << false << 6;
    QTest::newRow("previous from the fourth page") << 14 << false << 10;
}

void MenuFrameTest::pageClicks()
{
    QFETCH(int, offset);
    QFETCH(bool, next);
    QFETCH(int, newOffset);
    TMenuFrame &f = frame(1, 2, 3, 30);
    QSignalSpy clicked(&f, &TMenuFrame::itemClicked);
    int beeps = 0;
    // Adds 1 for GoodBeep and 0 for other names; turning a page must neither beep nor emit
    // itemClicked.
    m_ui.OnFired = [&beeps](const QString &name, const QStringList &) { beeps += name == "GoodBeep"; };
    f.Offset = offset;
    const int col = next ? 1 : 0;
    const int row = next ? 2 : 0;
    const int expected = next ? -2 : -1;
    QCOMPARE(f.MGridClick(col, row), expected);
    QCOMPARE(f.SelectedIndex(), expected);
    QCOMPARE(f.Offset, newOffset);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(beeps, 0);
    // The page that follows shows the item after the last one seen.
    if (next)
        QCOMPARE(f.ItemIndexAt(0, 1), offset == 0 ? 6 : offset + 4);
    f.FirstPage();
    QCOMPARE(f.Offset, 0);
}

void MenuFrameTest::dropIndex_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<int>("position");

    QTest::newRow("item cell") << 8 << 0 << QPoint(0, 1) << 2;
    QTest::newRow("next page on the first page") << 8 << 0 << QPoint(1, 2) << 6;
    // A drop on an empty cell gives the count itself, the position after the last item.
    QTest::newRow("empty cell") << 4 << 0 << QPoint(1, 1) << 4;
    // The position is the last item of the page before: 5, as the page at offset 6 starts with
    // item 6.
    QTest::newRow("previous page") << 12 << 6 << QPoint(0, 0) << 5;
    // The next-page button stands for the item it covers: 5 + 6 - 1 = 10.
    QTest::newRow("next page on a later page") << 12 << 6 << QPoint(1, 2) << 10;
    QTest::newRow("outside the cells") << 8 << 0 << QPoint(5, 5) << 8;
}

void MenuFrameTest::dropIndex()
{
    QFETCH(int, count);
    QFETCH(int, offset);
    QFETCH(QPoint, cell);
    QFETCH(int, position);
    TMenuFrame &f = frame(1, 2, 3, count);
    f.Offset = offset;
    const QPoint at = centre(cell.x(), cell.y());
    QCOMPARE(f.DropIndexAt(at.x(), at.y()), position);
}

void MenuFrameTest::columnsFromTheStore_data()
{
    QTest::addColumn<int>("frameNo");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("laidOut");

    QTest::newRow("MainCols 0 gives two columns") << 1 << 0 << 2;
    QTest::newRow("MainCols 3") << 1 << 3 << 3;
    QTest::newRow("SecCols 0 gives two columns") << 2 << 0 << 2;
    // The stored 4 is ignored by a frame that is neither 1 nor 2.
    QTest::newRow("other frames have two") << 3 << 4 << 2;
}

void MenuFrameTest::columnsFromTheStore()
{
    QFETCH(int, frameNo);
    QFETCH(int, cols);
    QFETCH(int, laidOut);
    TMenuFrame &f = frame(frameNo, cols, 3, 4);
    QCOMPARE(f.ColCount(), laidOut);
    // Three columns give 2 + 186 + 2 = 190.
    QCOMPARE(f.FrameWidth(), Gap + ColWidth * laidOut + 2);
}

void MenuFrameTest::itemClickSellsAfterTheGoodBeep()
{
    TMenuFrame &f = frame(1, 2, 3, 8);
    QStringList order;
    m_ui.OnFired = [&order](const QString &name, const QStringList &) {
        if (name == "GoodBeep")
            order << "beep";
    };
    connect(&f, &TMenuFrame::itemClicked, this, [&order](int index) { order << QString::number(index); });
    connect(&f, &TMenuFrame::gridPressed, this, [&order] { order << "down"; });
    connect(&f, &TMenuFrame::gridReleased, this, [&order] { order << "up"; });

    // A direct MGridClick bypasses the mouse, so neither "down" nor "up" is recorded.
    QCOMPARE(f.MGridClick(1, 1), 5);
    QCOMPARE(order, QStringList({"beep", "5"}));

    // A press and release of the mouse on a cell is a click on it; an empty cell does nothing.
    order.clear();
    QTest::mouseClick(f.Grid(), Qt::LeftButton, {}, centre(0, 2));
    // The sale falls between press and release, so gridReleased must come after itemClicked.
    QCOMPARE(order, QStringList({"down", "beep", "3", "up"}));
    QCOMPARE(f.SelectedIndex(), 3);
}

void MenuFrameTest::pressedCellInverts()
{
    TMenuFrame &f = frame(1, 2, 3, 4);
    // The press picks the cell to invert. With a count of 4 this cell holds no item, so inversion
    // does not depend on one.
    QTest::mousePress(f.Grid(), Qt::LeftButton, {}, centre(1, 1));
    const QPoint at = centre(1, 1);
    const QColor normal = f.Grid()->grab().toImage().pixelColor(at);
    f.SetPressed(true);
    const QColor pressed = f.Grid()->grab().toImage().pixelColor(at);
    // The mask drops alpha, which ~ would turn from 0xFF to 0; only red, green and blue are
    // compared.
    QCOMPARE(pressed.rgb() & 0xFFFFFF, ~normal.rgb() & 0xFFFFFF);
    // In edit mode only a border stays inverted.
    f.EditMode = true;
    f.Grid()->update();
    QCOMPARE(f.Grid()->grab().toImage().pixelColor(at).rgb(), normal.rgb());
    // Balances the press above, so that no button is still held when cleanup destroys the frame.
    QTest::mouseRelease(f.Grid(), Qt::LeftButton, {}, at);
}

// The screen map's entries of the grid: each item's title and the next-page button, each at the cell
// a click there picks.
void MenuFrameTest::screenMapNamesTheButtonsAtTheirCells()
{
    TMenuFrame &f = frame(1, 2, 3, 8);
    // Starts at 1 to skip the header, which has no cell.
    for (int i = 1; i < m_items.size(); ++i)
        m_items[i]->TITLE = QStringLiteral("Item %1").arg(i);
    auto *painted = dynamic_cast<UiMapEntries *>(f.Grid());
    QVERIFY(painted);
    const auto entries = painted->MapEntries();
    QCOMPARE(entries.size(), 6);
    QStringList texts;
    for (const auto &[text, box] : entries) {
        const int index = f.IndexAtPoint(box.center().x(), box.center().y());
        // On the first page no cell yields -1, so an index other than -2 can be used in the list
        // directly.
        QCOMPARE(text, index == -2 ? QStringLiteral(">") : m_items.at(index)->TITLE);
        texts << text;
    }
    // Items are numbered down the columns but the entries come row by row, hence 1, 4, 2, 5, 3 and
    // then the page button.
    QCOMPARE(texts, (QStringList{"Item 1", "Item 4", "Item 2", "Item 5", "Item 3", ">"}));
}

// The Q_OBJECT class is defined in this .cpp, so its moc output is included at the end, where the
// class is already complete.
QTEST_MAIN(MenuFrameTest)
#include "MenuFrameTest.moc"
