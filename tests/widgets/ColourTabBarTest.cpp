// Page tabs coloured by their index, read back from the painted tab bar.
#include "widgets/ColourTabBar.h"

#include <QLabel>
#include <QTabWidget>
#include <QtTest>

using namespace norvik;

class ColourTabBarTest : public QObject {
    Q_OBJECT

private slots:
    void tabsArePaintedByIndex_data();
    void tabsArePaintedByIndex();
    void pagesStayAsTheyWere();
};

// The rows show the colours starting over after nine: tab 9 expects tab 0's colour and tab 10 that
// of tab 1.
void ColourTabBarTest::tabsArePaintedByIndex_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("tab 0") << 0 << QColor(234, 233, 215);
    QTest::newRow("tab 1") << 1 << QColor(249, 212, 228);
    QTest::newRow("tab 3 (current)") << 3 << QColor(255, 242, 167);
    QTest::newRow("tab 8") << 8 << QColor(255, 255, 255);
    QTest::newRow("tab 9") << 9 << QColor(234, 233, 215);
    QTest::newRow("tab 10") << 10 << QColor(249, 212, 228);
}

void ColourTabBarTest::tabsArePaintedByIndex()
{
    QFETCH(int, tab);
    QFETCH(QColor, colour);
    QTabWidget pages;
    // The width gives the eleven short tabs room, so that tab 10 can be read from the grabbed bar
    // too.
    pages.resize(1000, 200);
    for (int i = 0; i < 11; ++i)
        pages.addTab(new QLabel(QStringLiteral("page %1").arg(i)), QStringLiteral("P%1").arg(i));
    // Page 3 is current, and its row still expects the colour of index 3 rather than a highlight.
    pages.setCurrentIndex(3);
    ColourPageTabs(&pages);
    pages.show();
    QTabBar *bar = pages.tabBar();
    const QImage image = bar->grab().toImage();
    const QRect r = bar->tabRect(tab);
    QVERIFY(r.isValid());
    // Two points just inside opposite corners are read, away from the tab's edge and its text.
    QCOMPARE(image.pixelColor(r.left() + 4, r.top() + 4), colour);
    QCOMPARE(image.pixelColor(r.right() - 4, r.bottom() - 3), colour);
}

// Fills the tab widget before its bar is exchanged, then checks that order, texts, tip, disabled
// page and current page came through the exchange.
void ColourTabBarTest::pagesStayAsTheyWere()
{
    QTabWidget pages;
    QList<QWidget *> widgets;
    for (int i = 0; i < 4; ++i) {
        widgets << new QLabel(QStringLiteral("page %1").arg(i));
        pages.addTab(widgets.last(), QStringLiteral("P%1").arg(i));
    }
    pages.setTabToolTip(2, QStringLiteral("tip"));
    pages.setTabEnabled(1, false);
    pages.setCurrentIndex(2);
    int changes = 0;
    // Connected after page 2 is made current, so the count covers ColourPageTabs alone; a
    // page-change handler must not run because of the colouring.
    connect(&pages, &QTabWidget::currentChanged, this, [&changes] { ++changes; });
    ColourPageTabs(&pages);
    QTabBar *bar = pages.tabBar();
    QVERIFY(dynamic_cast<ColourTabBar *>(bar));
    // Named as a tab widget's own bar: the screen map lists its tabs under that name.
    QCOMPARE(bar->objectName(), QStringLiteral("qt_tabwidget_tabbar"));
    QCOMPARE(pages.count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(pages.widget(i), widgets[i]);
        QCOMPARE(pages.tabText(i), QStringLiteral("P%1").arg(i));
    }
    QCOMPARE(pages.tabToolTip(2), QStringLiteral("tip"));
    QVERIFY(!pages.isTabEnabled(1));
    QCOMPARE(pages.currentIndex(), 2);
    QCOMPARE(changes, 0);
    // Again: the bar stays; pages added later are coloured by their place.
    ColourPageTabs(&pages);
    // The same pointer shows that a second call keeps the bar it finds.
    QCOMPARE(pages.tabBar(), bar);
    pages.addTab(new QLabel, QStringLiteral("P4"));
    QCOMPARE(ColourTabBar::TabColour(4), QColor(199, 226, 242));
}

QTEST_MAIN(ColourTabBarTest)
#include "ColourTabBarTest.moc"
