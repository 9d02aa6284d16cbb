// The screen map of the process tests: a page control's tabs are found by caption, each at the place
// a click selects it; a table's cells at the place a click selects them; a drop-down list's choice; the
// entries a widget paints, at their places.
#include "widgets/UiMap.h"

#include "support/TestWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QWindow>
#include <QtTest>

using namespace norvik;

// Each test shows a window, waits until the platform exposes it, parses the JSON of
// UiMap::snapshot() and picks its own control out of the listed windows by class or object name.
// Places are listed in global coordinates, so a test maps them back into a widget before clicking,
// or maps a widget's corner out to compare. The widgets live on each test's stack, so its windows
// are gone before the next test takes its snapshot.
class UiMapTest : public QObject {
    Q_OBJECT

private slots:
    void tabsAreListedWithTheirPlaces();
    void tableCellsAreFoundByRowAndColumn();
    void paintedEntriesAreListedWithTheirPlaces();
};

void UiMapTest::tabsAreListedWithTheirPlaces()
{
    QTabWidget pages;
    pages.setWindowTitle(QStringLiteral("Pages"));
    // addTab gives the label to the tab widget, which deletes it. The first page added becomes the
    // current one.
    for (const char *caption : {"Kitchen", "Prices", "Notes"})
        pages.addTab(new QLabel(QString::fromLatin1(caption)), QString::fromLatin1(caption));
    pages.resize(600, 300);
    pages.show();
    // Exposure arrives as an event of the platform.
    QVERIFY(test::EventWait([&pages] { return pages.windowHandle() && pages.windowHandle()->isExposed(); }).run());

    const QJsonObject map = QJsonDocument::fromJson(UiMap::snapshot()).object();
    QJsonObject bar;
    // The last match wins. Without one, bar stays empty and the size check below ends the test
    // before an entry is read.
    for (const QJsonValue &w : map[QStringLiteral("windows")].toArray())
        for (const QJsonValue &c : w[QStringLiteral("controls")].toArray())
            if (c[QStringLiteral("class")].toString() == QLatin1String("QTabBar"))
                bar = c.toObject();
    const QJsonArray items = bar[QStringLiteral("items")].toArray();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[1][QStringLiteral("text")].toString(), QStringLiteral("Prices"));
    // Tab 0 must be current before the click, or index 1 afterwards would prove nothing.
    QCOMPARE(bar[QStringLiteral("current")].toArray()[0].toInt(), 0);

    // A click at the middle of the listed place selects that tab.
    const QJsonArray r = items[1][QStringLiteral("rect")].toArray();
    auto *tabs = pages.findChild<QTabBar *>();
    // rect holds x, y, width and height: [110, 60, 80, 30] gives the middle (150, 75). mouseClick
    // wants it relative to the tab bar.
    const QPoint middle = tabs->mapFromGlobal(QPoint(r[0].toInt() + r[2].toInt() / 2, r[1].toInt() + r[3].toInt() / 2));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, middle);
    QCOMPARE(pages.currentIndex(), 1);
}

void UiMapTest::tableCellsAreFoundByRowAndColumn()
{
    // Declared before its children, so they are destroyed first and detach themselves; the window
    // would otherwise delete objects on the stack.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Sale"));
    QComboBox tenders(&window);
    tenders.setObjectName(QStringLiteral("Tenders"));
    tenders.addItems({QStringLiteral("Cash"), QStringLiteral("VISA")});
    // The second entry is chosen because a combo box starts on its first, which would hide a map
    // that ignores the choice.
    tenders.setCurrentIndex(1);
    tenders.move(0, 310);
    QTextEdit note(&window);
    note.setObjectName(QStringLiteral("Note"));
    note.setPlainText(QStringLiteral("Pay at the counter"));
    note.setReadOnly(true);
    note.setGeometry(200, 310, 200, 30);
    QTableWidget table(6, 4, &window);
    table.setObjectName(QStringLiteral("Lines"));
    // Hiding a column leaves the indexes of the later ones unchanged.
    table.setColumnHidden(1, true);
    table.resize(500, 300);
    window.resize(500, 340);
    window.show();
    QVERIFY(test::EventWait([&window] { return window.windowHandle() && window.windowHandle()->isExposed(); }).run());

    const QJsonObject map = QJsonDocument::fromJson(UiMap::snapshot()).object();
    QJsonObject grid, box, noteShown;
    for (const QJsonValue &w : map[QStringLiteral("windows")].toArray())
        for (const QJsonValue &c : w[QStringLiteral("controls")].toArray()) {
            if (c[QStringLiteral("name")].toString() == QLatin1String("Lines"))
                grid = c.toObject();
            if (c[QStringLiteral("name")].toString() == QLatin1String("Tenders"))
                box = c.toObject();
            if (c[QStringLiteral("name")].toString() == QLatin1String("Note"))
                noteShown = c.toObject();
        }
    // A drop-down list shows its choice as its text, a read-only text view its text.
    QCOMPARE(box[QStringLiteral("text")].toString(), QStringLiteral("VISA"));
    QCOMPARE(noteShown[QStringLiteral("text")].toString(), QStringLiteral("Pay at the counter"));
    const QJsonArray rows = grid[QStringLiteral("rowPlaces")].toArray();
    const QJsonArray cols = grid[QStringLiteral("colPlaces")].toArray();
    QCOMPARE(rows.size(), 6);
    QCOMPARE(cols.size(), 4);
    // The hidden column keeps its slot, with -1 as its start, so a position in colPlaces is still
    // the table's column number.
    QCOMPARE(cols[1].toArray()[0].toInt(), -1);

    // A click at the middle of row 3, column 2 as listed selects that cell.
    const QJsonArray y = rows[3].toArray(), x = cols[2].toArray();
    // Each place is a start and a length: column [250, 100] and row [190, 30] give (300, 205). The
    // viewport, not the table, receives clicks on cells, and its origin lies inside the headers.
    const QPoint middle = table.viewport()->mapFromGlobal(
        QPoint(x[0].toInt() + x[1].toInt() / 2, y[0].toInt() + y[1].toInt() / 2));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, middle);
    // Row and column differ, so swapped axes would fail here.
    QCOMPARE(table.currentRow(), 3);
    QCOMPARE(table.currentColumn(), 2);
}

namespace {

// Two buttons painted side by side, no widget of their own.
class PaintedButtons : public QWidget, public UiMapEntries {
public:
    // The rectangles are in the widget's own coordinates and touch: Coffee covers x 0 to 49, Tea
    // 50 to 99.
    QList<QPair<QString, QRect>> MapEntries() const override
    {
        return {{QStringLiteral("Coffee"), QRect(0, 0, 50, 40)}, {QStringLiteral("Tea"), QRect(50, 0, 50, 40)}};
    }
};

} // namespace

void UiMapTest::paintedEntriesAreListedWithTheirPlaces()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Menu"));
    PaintedButtons buttons;
    buttons.setParent(&window);
    // Without Q_OBJECT the class reports itself as QWidget, so the test finds it by object name.
    buttons.setObjectName(QStringLiteral("Buttons"));
    buttons.setGeometry(30, 20, 100, 40);
    window.resize(200, 100);
    window.show();
    QVERIFY(test::EventWait([&window] { return window.windowHandle() && window.windowHandle()->isExposed(); }).run());

    const QJsonObject map = QJsonDocument::fromJson(UiMap::snapshot()).object();
    QJsonArray items;
    for (const QJsonValue &w : map[QStringLiteral("windows")].toArray())
        for (const QJsonValue &c : w[QStringLiteral("controls")].toArray())
            if (c[QStringLiteral("name")].toString() == QLatin1String("Buttons"))
                items = c[QStringLiteral("items")].toArray();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[1][QStringLiteral("text")].toString(), QStringLiteral("Tea"));
    // Tea's corner in the widget, moved to the screen: with the widget at global (130, 120) the
    // entry must read [180, 120, 50, 40].
    const QPoint at = buttons.mapToGlobal(QPoint(50, 0));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(items[1][QStringLiteral("rect")].toArray(), (QJsonArray{at.x(), at.y(), 50, 40}));
}

QTEST_MAIN(UiMapTest)
#include "UiMapTest.moc"
