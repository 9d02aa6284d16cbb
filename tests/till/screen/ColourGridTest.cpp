// The button editor's colour grid: layout, keys, mouse picks, labels and what assistive tools read.
#include "till/screen/menus/ColourGr.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QtTest>

using namespace norvik;

// Lets QtTest store the enum in a data column and fetch it again. The macro specialises a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(TGridOrdering)

namespace {

// A grid shown in a host, so that resizes reach it at once.
struct Shown {
    explicit Shown(TGridOrdering ordering, QSize size = QSize(400, 200))
    {
        host.resize(500, 300);
        // Owned by host, which deletes it; grid must not be used after host is gone.
        grid = new TColourGrid(&host);
        grid->SetGridOrdering(ordering);
        grid->resize(size);
        // Hooked up after ordering and size are set, so those steps can't be counted. The
        // callbacks hold this, so a Shown has to stay where it was made.
        grid->OnChange = [this] { ++changes; };
        grid->OnClick = [this] { ++clicks; };
        host.show();
        // Key presses and the focus check need an active window.
        QApplication::setActiveWindow(&host);
    }
    QPoint centre(int index) const { return grid->SquareRect(index).center(); }
    // Builds the event itself, so that a test can give the button that caused it and the buttons
    // still held separately. The position is the centre of the square, which needs an index inside
    // the grid.
    void send(QEvent::Type type, int index, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPointF at = centre(index);
        QMouseEvent event(type, at, grid->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid, &event);
    }
    void press(int index, Qt::MouseButton button) { send(QEvent::MouseButtonPress, index, button, button); }
    // Qt reports the buttons held after the event, so a release carries none, while a press
    // includes its own button.
    void release(int index, Qt::MouseButton button) { send(QEvent::MouseButtonRelease, index, button, {}); }
    // A move has no causing button; a drag shows just in the buttons held.
    void move(int index, Qt::MouseButton held) { send(QEvent::MouseMove, index, Qt::NoButton, held); }

    QWidget host;
    TColourGrid *grid;
    int changes = 0;
    int clicks = 0;
};

// True when some pixel of the square's fill (inside its frame) is near colour.
bool squareShows(const QImage &image, const QRect &square, const QColor &colour)
{
    // Leaves four pixels on each side for the frame: in a square 50 wide, x runs from 4 to 45. One
    // pixel is enough, and the three channel differences may add up to 39, so slightly blended
    // text pixels count too.
    for (int y = square.top() + 4; y < square.bottom() - 3; ++y)
        for (int x = square.left() + 4; x < square.right() - 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 40)
                return true;
        }
    return false;
}

} // namespace

class ColourGridTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void keys_data();
    void keys();
    void mousePicksAndChanges();
    void clickEnablesColor();
    void dragFollowsTheSquares();
    void otherButtonsKeepTheMouseUntilReleased();
    void lettersPickAndClick();
    void labels();
    void indexesOutsideTheGrid();
    void accessibleSquares();
};

void ColourGridTest::layout_data()
{
    QTest::addColumn<TGridOrdering>("ordering");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QSize>("shrunk");
    // Orderings are columns by rows, and a cell gets the whole pixels: 83 / 8 = 10, so the grid
    // shrinks to 8 * 10 = 80 wide. At 7 / 8 = 0 the cells, and with them the grid, have no width.
    QTest::newRow("8x5 at 83x50") << TGridOrdering::go8x5 << QSize(83, 50) << QSize(10, 10) << QSize(80, 50);
    QTest::newRow("2x4 at 100x100") << TGridOrdering::go2x4 << QSize(100, 100) << QSize(50, 25) << QSize(100, 100);
    QTest::newRow("1x8 at 30x83") << TGridOrdering::go1x8 << QSize(30, 83) << QSize(30, 10) << QSize(30, 80);
    QTest::newRow("4x4 at 99x99") << TGridOrdering::go4x4 << QSize(99, 99) << QSize(24, 24) << QSize(96, 96);
    QTest::newRow("8x1 at 7x20") << TGridOrdering::go8x1 << QSize(7, 20) << QSize(0, 20) << QSize(0, 20);
}

void ColourGridTest::layout()
{
    QFETCH(TGridOrdering, ordering);
    QFETCH(QSize, size);
    QFETCH(QSize, cell);
    QFETCH(QSize, shrunk);
    Shown s(ordering, size);
    QCOMPARE(QSize(s.grid->CellWidth(), s.grid->CellHeight()), cell);
    QCOMPARE(s.grid->size(), shrunk);
    QCOMPARE(s.grid->sizeHint(), shrunk);
    // A press where a cell has no size picks nothing.
    s.grid->SetForegroundIndex(3);
    // Index 3 makes the click on square 0 a real change; the counter is then cleared so that just
    // the click is counted.
    s.changes = 0;
    QTest::mouseClick(s.grid, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(s.changes, cell.width() > 0 ? 1 : 0);
}

// Left and right run through the squares in order and wrap at the ends. Up from the top row goes
// to the bottom of the column before, and down from the bottom row to the top of the next: in 8x5,
// 3 goes up to 4 * 8 + 2 = 34, and 34 goes down to 3.
void ColourGridTest::keys_data()
{
    QTest::addColumn<TGridOrdering>("ordering");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    const auto row = [](const char *name, TGridOrdering o, int from, Qt::Key key, int to) {
        QTest::newRow(name) << o << from << int(key) << to;
    };
    const TGridOrdering g85 = TGridOrdering::go8x5;
    row("right on the last", g85, 39, Qt::Key_Right, 0);
    row("space", g85, 5, Qt::Key_Space, 6);
    row("left on 0", g85, 0, Qt::Key_Left, 39);
    row("up on 0", g85, 0, Qt::Key_Up, 39);
    row("up in the top row", g85, 3, Qt::Key_Up, 34);
    row("up", g85, 12, Qt::Key_Up, 4);
    row("down in the bottom row", g85, 34, Qt::Key_Down, 3);
    row("down on the last", g85, 39, Qt::Key_Down, 0);
    row("down", g85, 5, Qt::Key_Down, 13);
    row("home", g85, 17, Qt::Key_Home, 0);
    row("end", g85, 17, Qt::Key_End, 39);
    row("2x4 up in the top row", TGridOrdering::go2x4, 1, Qt::Key_Up, 6);
    row("2x4 down in the bottom row", TGridOrdering::go2x4, 6, Qt::Key_Down, 1);
    row("8x1 up", TGridOrdering::go8x1, 3, Qt::Key_Up, 2);
    row("8x1 down", TGridOrdering::go8x1, 3, Qt::Key_Down, 4);
    // 20 lies beyond the 16 squares of 4x4. From there the keys return to a square of the grid:
    // right gives the first one, up the last.
    row("4x4 right from outside", TGridOrdering::go4x4, 20, Qt::Key_Right, 0);
    row("4x4 up from outside", TGridOrdering::go4x4, 20, Qt::Key_Up, 15);
    row("other key", g85, 17, Qt::Key_X, 17);
}

void ColourGridTest::keys()
{
    QFETCH(TGridOrdering, ordering);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    Shown s(ordering);
    s.grid->SetSelection(from);
    QTest::keyClick(s.grid, Qt::Key(key));
    QCOMPARE(s.grid->Selection(), to);
    // Moving the selection leaves both colours alone, so OnChange stays silent.
    QCOMPARE(s.changes, 0);
}

// The left button picks the foreground and counts as a click; the right one picks the background
// without OnClick. OnChange follows a pick that alters an index.
void ColourGridTest::mousePicksAndChanges()
{
    Shown s(TGridOrdering::go8x5);
    s.press(9, Qt::LeftButton);
    s.release(9, Qt::LeftButton);
    QCOMPARE(s.grid->ForegroundIndex(), 9);
    QCOMPARE(s.grid->Selection(), 9);
    QCOMPARE(s.changes, 1);
    QCOMPARE(s.clicks, 1);
    QVERIFY(s.grid->hasFocus());
    s.press(12, Qt::RightButton);
    s.release(12, Qt::RightButton);
    QCOMPARE(s.grid->BackgroundIndex(), 12);
    QCOMPARE(s.grid->ForegroundIndex(), 9);
    QCOMPARE(s.changes, 2);
    QCOMPARE(s.clicks, 1);
    // The same square again changes nothing; a disabled colour is not picked.
    s.press(9, Qt::LeftButton);
    s.release(9, Qt::LeftButton);
    QCOMPARE(s.changes, 2);
    s.grid->SetBackgroundEnabled(false);
    s.press(20, Qt::RightButton);
    s.release(20, Qt::RightButton);
    QCOMPARE(s.grid->BackgroundIndex(), 12);
    QCOMPARE(s.changes, 2);
    // The selection follows the press even where its colour is disabled.
    QCOMPARE(s.grid->Selection(), 20);
}

void ColourGridTest::clickEnablesColor()
{
    Shown s(TGridOrdering::go8x5);
    s.grid->ClickEnablesColor = true;
    s.grid->SetForegroundEnabled(false);
    // The square of the old index is taken too.
    s.press(0, Qt::LeftButton);
    s.release(0, Qt::LeftButton);
    // The foreground index was already 0, so the index can't account for the change: switching the
    // colour on is what OnChange reports.
    QVERIFY(s.grid->ForegroundEnabled());
    QCOMPARE(s.grid->ForegroundIndex(), 0);
    QCOMPARE(s.changes, 1);
}

void ColourGridTest::dragFollowsTheSquares()
{
    Shown s(TGridOrdering::go8x5);
    s.press(1, Qt::LeftButton);
    s.move(2, Qt::LeftButton);
    s.move(10, Qt::LeftButton);
    s.release(10, Qt::LeftButton);
    QCOMPARE(s.grid->ForegroundIndex(), 10);
    QCOMPARE(s.grid->Selection(), 10);
    // One change for each square entered: from 0 to 1, then 2, then 10. The release on 10 adds
    // none.
    QCOMPARE(s.changes, 3);
    // A move without a press picks nothing.
    s.move(11, Qt::NoButton);
    QCOMPARE(s.grid->ForegroundIndex(), 10);
    // Past the edge the nearest square is taken.
    s.press(5, Qt::RightButton);
    // With a grid 400 wide this is x = 450, y = -20. Each coordinate is pulled back to the edge on
    // its own, which gives column 7 of row 0, so square 7.
    const QPointF outside(s.grid->width() + 50, -20);
    QMouseEvent away(QEvent::MouseMove, outside, s.grid->mapToGlobal(outside), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(s.grid, &away);
    QCOMPARE(s.grid->BackgroundIndex(), 7);
    s.release(7, Qt::RightButton);
}

// The middle button picks the background like the right one. For it the grid grabs the mouse
// itself and must let go at the release of that same button, or the other widgets would get no
// more mouse events.
void ColourGridTest::otherButtonsKeepTheMouseUntilReleased()
{
    Shown s(TGridOrdering::go8x5);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    s.press(3, Qt::MiddleButton);
    QCOMPARE(s.grid->BackgroundIndex(), 3);
    QCOMPARE(QWidget::mouseGrabber(), s.grid);
    // Another button's release does not end the press.
    s.release(3, Qt::RightButton);
    QCOMPARE(QWidget::mouseGrabber(), s.grid);
    s.release(3, Qt::MiddleButton);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    s.press(4, Qt::LeftButton);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    s.release(4, Qt::LeftButton);
}

// F and B give the selected square to the foreground or the background. Each counts as a click,
// even when the square already has that colour, as the second F shows: three clicks, two changes.
void ColourGridTest::lettersPickAndClick()
{
    Shown s(TGridOrdering::go8x5);
    s.grid->SetSelection(5);
    QTest::keyClick(s.grid, Qt::Key_F);
    QCOMPARE(s.grid->ForegroundIndex(), 5);
    QCOMPARE(s.clicks, 1);
    QTest::keyClicks(s.grid, "b");
    QCOMPARE(s.grid->BackgroundIndex(), 5);
    QCOMPARE(s.clicks, 2);
    QCOMPARE(s.changes, 2);
    QTest::keyClick(s.grid, Qt::Key_F);
    QCOMPARE(s.clicks, 3);
    QCOMPARE(s.changes, 2);
}

void ColourGridTest::labels()
{
    Shown s(TGridOrdering::go8x5);
    s.grid->SetForegroundIndex(4);
    s.grid->SetBackgroundIndex(4);
    QStringList shown;
    for (int i = 0; i < 40; ++i)
        if (!s.grid->LabelOf(i).isEmpty())
            shown << QStringLiteral("%1 %2").arg(i).arg(s.grid->LabelOf(i));
    // A square that holds both colours gets one joint label, and squares without a colour have
    // none.
    QCOMPARE(shown, QStringList{"4 FB"});
    s.grid->SetBackgroundEnabled(false);
    // A disabled colour loses its label but keeps its index, so it is back on 4 once enabled
    // again.
    QCOMPARE(s.grid->LabelOf(4), QStringLiteral("FG"));
    s.grid->SetBackgroundEnabled(true);

    // White on navy (0 + 0 + 128), black on grey (128 * 3 = 384).
    s.grid->SetBackgroundIndex(8);
    // Taken after the background has moved to 8, so one picture holds FG on the dark square and BG
    // on the light one. The label colour follows the sum of the channels of the square.
    const QImage image = s.grid->grab().toImage();
    QVERIFY(squareShows(image, s.grid->SquareRect(4), Qt::white));
    QVERIFY(!squareShows(image, s.grid->SquareRect(4), Qt::black));
    QVERIFY(squareShows(image, s.grid->SquareRect(8), Qt::black));
    QVERIFY(!squareShows(image, s.grid->SquareRect(8), Qt::white));
    QVERIFY(squareShows(image, s.grid->SquareRect(17), QColor(0, 128, 255)));
}

void ColourGridTest::indexesOutsideTheGrid()
{
    Shown s(TGridOrdering::go4x4, QSize(200, 200));
    const QImage before = s.grid->grab().toImage();
    s.grid->SetForegroundEnabled(false);
    s.grid->SetBackgroundEnabled(false);
    // With both colours disabled no label is drawn, which makes this the picture to expect for
    // indexes outside the grid.
    const QImage bare = s.grid->grab().toImage();
    s.grid->SetForegroundEnabled(true);
    s.grid->SetBackgroundEnabled(true);
    // 20 would fit 8x5 but not 4x4; 44 and -1 fit neither. The index is kept as given, not cut to
    // the range, and simply has no square to show.
    for (const int index : {20, 44, -1}) {
        s.grid->SetForegroundIndex(index);
        s.grid->SetBackgroundIndex(index);
        QCOMPARE(s.grid->ForegroundIndex(), index);
        QCOMPARE(s.grid->BackgroundIndex(), index);
        QVERIFY(s.grid->SquareRect(index).isEmpty());
        QCOMPARE(s.grid->LabelOf(index), QString());
        // The grid shows its sixteen squares and no label.
        QCOMPARE(s.grid->grab().toImage(), bare);
    }
    // Shows that labels do alter the picture; without this the comparisons in the loop would prove
    // nothing.
    QVERIFY(before != bare);
    s.grid->SetGridOrdering(TGridOrdering::go8x5);
    s.grid->SetForegroundIndex(39);
    QCOMPARE(TColourGrid::SquareColour(39), QColor(64, 64, 192));
    // Squares beyond the colours share one fallback colour, whichever side the index is off.
    QCOMPARE(TColourGrid::SquareColour(44), TColourGrid::SquareColour(-1));
}

void ColourGridTest::accessibleSquares()
{
    Shown s(TGridOrdering::go8x5);
    s.grid->SetForegroundIndex(4);
    s.grid->SetBackgroundIndex(9);
    // Qt owns the interface and its children, so nothing is deleted here.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(s.grid);
    QVERIFY(grid);
    QCOMPARE(grid->childCount(), 40);
    QCOMPARE(grid->child(0)->text(QAccessible::Name), QStringLiteral("0"));
    QCOMPARE(grid->child(4)->text(QAccessible::Name), QStringLiteral("4 FG"));
    QCOMPARE(grid->child(9)->text(QAccessible::Name), QStringLiteral("9 BG"));
    QCOMPARE(grid->indexOfChild(grid->child(9)), 9);
    // An index past the last square gives a null pointer, so callers have to check it.
    QCOMPARE(grid->child(40), nullptr);
    QCOMPARE(grid->child(9)->parent(), grid);
    s.grid->SetBackgroundIndex(4);
    // The name is worked out when it is read, so a label change shows without a new interface.
    QCOMPARE(grid->child(4)->text(QAccessible::Name), QStringLiteral("4 FB"));
    s.grid->SetGridOrdering(TGridOrdering::go2x4);
    // The children follow the ordering as well: 2 * 4 = 8 squares remain.
    QCOMPARE(grid->childCount(), 8);
    // childAt() takes screen coordinates, hence the mapping from the grid.
    const QPoint at = s.grid->mapToGlobal(s.centre(5));
    QCOMPARE(grid->childAt(at.x(), at.y())->text(QAccessible::Name), QStringLiteral("5"));
}

QTEST_MAIN(ColourGridTest)
#include "ColourGridTest.moc"
