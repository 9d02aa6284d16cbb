/*
 * Drives a popup list that stands in for a QMenu and checks its size, position, row mapping and
 * ways of choosing. Qt Test runs the private slots on one object, calling init before and cleanup
 * after each test and each data row, so a case starts with a new window, menu and popup. A choice
 * travels from a simulated key or click on MenuList through the popup to the matching QAction,
 * whose triggered signal adds its text to m_triggered. The tests compare that list and the popup's
 * visibility with what they expect.
 */
#include "support/ScriptedTillUi.h"
#include "support/till/ScreenTestSupport.h"
#include "till/screen/menus/BigPopupMenu.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

class BigMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void heightAndHiddenItems();
    void choosing_data();
    void choosing();
    void keptInsideTheScreen_data();
    void keptInsideTheScreen();
    void noVisibleItemsShowsNothing();
    void tallMenuScrolls();
    void takesInputOverAModalDialog();

private:
    QWidget *m_window = nullptr;
    QMenu *m_menu = nullptr;
    TfBigMenu *m_big = nullptr;
    test::ScriptedTillUi m_ui;
    // Holds QAction::text() as it stands, so an ampersand in a caption would show up here although
    // the popup's row drops it.
    QStringList m_triggered;
};

void BigMenuTest::init()
{
    m_window = new QWidget;
    m_window->resize(400, 300);
    m_window->show();
    m_menu = new QMenu(m_window);
    for (const char *caption : {"&Void Sale", "Hidden", "-", "Table Plan", "Exit"}) {
        // The dash becomes a separator, which still takes up an action index: Void Sale is 0,
        // Hidden 1, the separator 2, Table Plan 3 and Exit 4.
        QAction *a = QString(caption) == "-" ? m_menu->addSeparator() : m_menu->addAction(caption);
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, a] { m_triggered << a->text(); });
    }
    m_menu->actions()[1]->setVisible(false);
    m_big = new TfBigMenu(m_ui, [] { return true; }, m_window);
    // The test object outlives each case, so choices recorded earlier would otherwise leak into
    // this one.
    m_triggered.clear();
}

void BigMenuTest::cleanup()
{
    // The menu goes with the window as its child.
    delete m_window;
}

void BigMenuTest::heightAndHiddenItems()
{
    m_big->Popup(m_window, 10, m_menu, true, 10);
    QVERIFY(m_big->isVisible());
    QCOMPARE(m_big->MenuList->count(), 4);
    // Three captions of 42 pixels and one separator of 14 make 140.
    QCOMPARE(m_big->MenuList->height(), 3 * 42 + 14);
    // Maps list rows to action indexes. Action 1 is hidden, so row 1 is action 2 and row 3 is
    // action 4.
    QCOMPARE(m_big->ItemRefList, (QList<int>{0, 2, 3, 4}));
    QCOMPARE(m_big->MenuList->item(0)->text(), QStringLiteral("Void Sale"));
    const int widest = QFontMetrics(m_big->MenuList->font()).horizontalAdvance("Table Plan");
    QCOMPARE(m_big->MenuList->width(), widest + 23);
    QCOMPARE(m_big->MenuList->currentRow(), 0);
    // Above the point: its client height above y.
    m_big->Popup(m_window, 10, m_menu, false, 400);
    // With false the given y is the bottom edge, so the top lands at 400 - 140 = 260.
    QCOMPARE(m_big->y(), 400 - 140);
}

void BigMenuTest::choosing_data()
{
    QTest::addColumn<bool>("touch");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("triggered");
    QTest::addColumn<bool>("visible");
    // The row counts visible entries, not actions: row 2 is Table Plan, which is action 3.
    QTest::newRow("enter") << false << 2 << "enter" << "Table Plan" << false;
    QTest::newRow("double click") << false << 3 << "dclick" << "Exit" << false;
    QTest::newRow("click, touch screen") << true << 2 << "click" << "Table Plan" << false;
    QTest::newRow("click, no touch screen") << false << 2 << "click" << "" << true;
    // Choosing a separator triggers nothing and leaves the menu open, even on a touch screen.
    QTest::newRow("separator") << true << 1 << "enter" << "" << true;
    QTest::newRow("escape") << true << 0 << "escape" << "" << false;
}

void BigMenuTest::choosing()
{
    QFETCH(bool, touch);
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QString, triggered);
    QFETCH(bool, visible);
    m_big->TouchScreen = [touch] { return touch; };
    m_big->Popup(m_window, 10, m_menu, true, 10);
    m_big->MenuList->setCurrentRow(row);
    // visualItemRect gives viewport coordinates, so the clicks below go to the viewport while keys
    // go to the list itself.
    const QPoint at = m_big->MenuList->visualItemRect(m_big->MenuList->item(row)).center();
    if (how == "enter")
        QTest::keyClick(m_big->MenuList, Qt::Key_Return);
    else if (how == "escape")
        QTest::keyClick(m_big->MenuList, Qt::Key_Escape);
    else if (how == "click")
        QTest::mouseClick(m_big->MenuList->viewport(), Qt::LeftButton, {}, at);
    else {
        // A real double click begins with a single one. Without a touch screen that first click
        // must not choose, or the menu would close too early.
        QTest::mouseClick(m_big->MenuList->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m_big->MenuList->viewport(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(m_triggered.join(','), triggered);
    QCOMPARE(m_big->isVisible(), visible);
}

void BigMenuTest::keptInsideTheScreen_data()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTest::addColumn<QPoint>("point");
    // Starting five pixels from an edge leaves no room for the menu, so it has to be shifted to
    // fit.
    QTest::newRow("right edge") << QPoint(screen.right() - 5, 20);
    QTest::newRow("bottom edge") << QPoint(20, screen.bottom() - 5);
    QTest::newRow("negative") << QPoint(-50, -50);
}

void BigMenuTest::keptInsideTheScreen()
{
    QFETCH(QPoint, point);
    m_big->Popup(m_window, point.x(), m_menu, true, point.y());
    QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(m_big->geometry()));
}

void BigMenuTest::noVisibleItemsShowsNothing()
{
    QMenu empty;
    empty.addAction("Gone")->setVisible(false);
    m_big->Popup(m_window, 10, &empty, true, 10);
    QVERIFY(!m_big->isVisible());
    QCOMPARE(m_big->MenuList->count(), 0);
}

// A menu taller than the screen is cut to it and widened for the scroll bar.
void BigMenuTest::tallMenuScrolls()
{
    QMenu tall;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Always exceeds the screen height: at 1080 pixels, 1080 / 42 + 3 = 28 items need 1176.
    const int count = screen.height() / 42 + 3;
    for (int i = 0; i < count; ++i)
        tall.addAction(QStringLiteral("Item %1").arg(i, 2, 10, QChar('0')));
    m_big->Popup(m_window, 10, &tall, true, 10);
    QVERIFY(screen.contains(m_big->geometry()));
    QVERIFY(m_big->MenuList->height() < count * 42);
    const int widest = QFontMetrics(m_big->MenuList->font()).horizontalAdvance("Item 00");
    // Adds 20 pixels for the scroll bar to the usual 23 and tolerates one pixel less.
    QVERIFY(m_big->MenuList->width() >= widest + 23 + 20 - 1);
    QCOMPARE(m_big->MenuList->count(), count);
}

// Opened from a modal dialog, the menu is that dialog's child window and takes the click.
void BigMenuTest::takesInputOverAModalDialog()
{
    QDialog dialog(m_window);
    dialog.setWindowTitle("Payment");
    ModalDriver driver;
    driver.expect("Payment", "", [&](QWidget *) {
        m_big->TouchScreen = [] { return true; };
        m_big->Popup(&dialog, 10, m_menu, true, 10);
    });
    // Runs while dialog.exec() is still on the stack; accepting the dialog here is what lets
    // exec() return.
    driver.expect("Menu", "", [&](QWidget *w) {
        QVERIFY(w == m_big);
        QCOMPARE(m_big->parentWidget(), &dialog);
        const QPoint at = m_big->MenuList->visualItemRect(m_big->MenuList->item(3)).center();
        QTest::mouseClick(m_big->MenuList->viewport(), Qt::LeftButton, {}, at);
        dialog.accept();
    });
    dialog.exec();
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QCOMPARE(m_triggered, QStringList{"Exit"});
}

QTEST_MAIN(BigMenuTest)
#include "BigMenuTest.moc"
