// The countdown list of the touch menus copied into a string grid of the sales screen.
#include "till/screen/sales/CountDownGridRows.h"
#include "widgets/QKControls.h"

#include <QtTest>

using namespace norvik;

class CountDownGridTest : public QObject {
    Q_OBJECT

private slots:
    void copiesRowsAndFixesTheHeading()
    {
        TqkStringGrid grid;
        grid.setRowCount(5);
        TCountDownGridRows rows(grid);
        rows.SetSize(2, 4, 1, 0);
        rows.SetCell(1, 0, QStringLiteral("PLU #"));
        rows.SetCell(1, 1, QStringLiteral("A1"));
        rows.SetCell(3, 1, QStringLiteral("3.50"));
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.columnCount(), 4);
        QCOMPARE(grid.item(0, 1)->text(), QStringLiteral("PLU #"));
        QCOMPARE(grid.item(1, 3)->text(), QStringLiteral("3.50"));
        QVERIFY(!(grid.item(0, 1)->flags() & Qt::ItemIsSelectable));
        QVERIFY(grid.item(1, 1)->flags() & Qt::ItemIsSelectable);
        QVERIFY(!(grid.item(1, 1)->flags() & Qt::ItemIsEditable));
        // A second copy with fewer rows leaves nothing of the first.
        rows.SetSize(1, 4, 0, 0);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.item(0, 1), nullptr);
    }
};

QTEST_MAIN(CountDownGridTest)
#include "CountDownGridTest.moc"
