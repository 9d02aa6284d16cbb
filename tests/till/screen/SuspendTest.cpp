// The table plan's form (offscreen): layout, the painted cells as accessible children, the fitted
// customer names, the pointer's cursors and the modal run with its status timer.
#include "core/base/Exceptions.h"
#include "support/TestText.h"
#include "support/till/SaleHubFixture.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/screen/sales/Suspend.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

namespace norvik::test {
namespace {

// Maps a cell number, counted from 0, to a point inside that cell: seven cells to a row, 112
// pixels apart, with rows 60 pixels apart. Cell 10 is column 3 of row 1, so the point is (386,
// 90).
QPoint slotPoint(int n)
{
    return {(n % 7) * 112 + 50, (n / 7) * 60 + 30};
}

// Delivers the event through sendEvent, so the widget has handled it when this returns and the
// caller can check at once. The changed button is the left one throughout; buttons tells which are
// still held, hence NoButton for a release.
void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Builds a table plan over an opened data module and a scripted site server, fresh for each test.
class SuspendForm : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        openTillData();
        // Answers on the third bar-separated field of the first request line: GROUP gets three
        // table rows between DATA and |DATA, anything else just an OK status. The line is recorded
        // before the answer, so tests can count requests.
        siteServer.OnSendQuery = [this](TRxTx &rx, int) {
            const QString line = piped(rx.RequestLines.value(0));
            requests << line;
            if (line.section(u'|', 2, 2) == "GROUP")
                rx.ReplyLines = {"DATA", bar("1|T1|U||12.50|SMITH"), bar("2|T2|B||0|"),
                                 bar("3|T3| |R|0|a very long customer name text"), bar("|DATA"), bar("STAT|OK|0")};
            else
                rx.ReplyLines = {bar("STAT|OK|0")};
            return true;
        };
        // Built in order of need: the menu and table actions take the main by reference, and the
        // form takes both of them.
        main = std::make_unique<TPosMain>(nullptr, sale->MainParts(), salesView, collaborators);
        menus = std::make_unique<TMenuActions>(*main);
        tables = std::make_unique<TTableActions>(*main);
        form = std::make_unique<TfSuspend>(*sale, *tables, *menus);
    }
    void TearDown() override
    {
        // The reverse of SetUp, so nothing outlives what it refers to; the base fixture, whose
        // sale the form was built on, goes last.
        form.reset();
        tables.reset();
        menus.reset();
        main.reset();
        SaleHubTest::TearDown();
    }
    // Uses isVisibleTo because the form need not be on screen, where isVisible would be false for
    // every cell. Names come in child order, so the expected string fixes that order as well.
    QStringList cellNames() const
    {
        QStringList names;
        for (QWidget *cell : form->Box->findChildren<QWidget *>())
            if (cell->isVisibleTo(form->Box))
                names << cell->accessibleName();
        return names;
    }

    QStringList requests;
    std::unique_ptr<TPosMain> main;
    std::unique_ptr<TMenuActions> menus;
    std::unique_ptr<TTableActions> tables;
    std::unique_ptr<TfSuspend> form;
};

// The plan works over the data module, which the till opens before any sale: a plan made before
// it is open stops at once, naming it.
using SuspendWithoutData = SaleHubTest;

TEST_F(SuspendWithoutData, ThePlanNamesTheMissingDataModule)
{
    // Uses the base fixture as it stands, without openTillData, so the form's constructor has to
    // throw. Should it return, ADD_FAILURE reports it.
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TMenuActions menus(main);
    TTableActions tables(main);
    try {
        TfSuspend form(*sale, tables, menus);
        ADD_FAILURE() << "a plan without the data module";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), "The table plan without the data module");
    }
}

TEST_F(SuspendForm, LayoutAndNamedCells)
{
    EXPECT_EQ(form->Box->size(), QSize(786, 472));
    EXPECT_EQ(form->CM_Cash->size(), QSize(98, 46));
    EXPECT_EQ(form->ID_Tab->count(), 5);
    // Five tabs share the bar's width less 54 pixels, rounded down.
    EXPECT_EQ(form->ID_Tab->tabRect(0).width(), (form->ID_Tab->width() - 54) / 5);
    EXPECT_EQ(form->ID_Tab->tabText(1), "Bar");
    EXPECT_EQ(form->CM_Cash->text(), "OTC");
    EXPECT_FALSE(form->StatusPanel->isVisibleTo(form.get()));

    form->Plan().Open(false);
    form->Sync();
    // A cell's name is the table and its status letter: the row "1|T1|U" gives "T1 U", while T3
    // has a blank third field and takes the R after it. The customer names of the rows are not
    // part of it.
    EXPECT_EQ(cellNames().join(',').toStdString(), "T1 U,T2 B,T3 R,OK,Kitchen,Bill,Pay,Status,Times,Copy,Covers");
    EXPECT_TRUE(form->StatusTimer->isActive());
    EXPECT_EQ(form->StatusTimer->interval(), 3000);
    // Called directly to spare the three-second wait; the two GROUP requests are counted over the
    // opening and this tick together.
    form->StatusTimerTimer();
    EXPECT_EQ(requests.filter("|GROUP|").size(), 2);
    form->Plan().Finish();
}

TEST_F(SuspendForm, LongNamesShrinkThenLoseTheirEnd)
{
    QFont font(QStringLiteral("Liberation Sans Narrow"), 12);
    // With a substituted font the widths below would measure something else, so a missing font
    // fails here first.
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans Narrow");
    for (const QString &name : {QStringLiteral("ANN"), QStringLiteral("A VERY LONG CUSTOMER NAME"),
                                QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWW")}) {
        QFont f = font;
        QString text = name;
        // Changes both arguments in place, which is why each name starts from a fresh copy of font
        // and text.
        TTableBox::FitText(f, text);
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(text), 110) << name.toStdString();
        EXPECT_GE(f.pointSize(), 7) << name.toStdString();
        EXPECT_TRUE(name.startsWith(text)) << name.toStdString();
    }
    QFont f = font;
    QString text = "ANN";
    TTableBox::FitText(f, text);
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_EQ(text, "ANN");
    // Grabbing renders the form without showing it, so the painting code runs too.
    EXPECT_FALSE(form->grab().isNull());
}

TEST_F(SuspendForm, CursorsFollowTheDrag)
{
    form->Plan().Open(false);
    QWidget *box = form->Box;
    // The drag starts on T1, is refused over T2 (status B) and allowed again over T3 (status R).
    // Cell 10 has no table in the scripted rows, and a release there ends the drag but leaves the
    // plan open.
    mouse(box, QEvent::MouseButtonPress, slotPoint(1), Qt::LeftButton);
    EXPECT_EQ(box->cursor().shape(), Qt::DragMoveCursor);
    mouse(box, QEvent::MouseMove, slotPoint(2), Qt::LeftButton);
    EXPECT_EQ(box->cursor().shape(), Qt::ForbiddenCursor);
    mouse(box, QEvent::MouseMove, slotPoint(3), Qt::LeftButton);
    EXPECT_EQ(box->cursor().shape(), Qt::DragMoveCursor);
    mouse(box, QEvent::MouseButtonRelease, slotPoint(10), Qt::NoButton);
    EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(form->Plan().Closed());
    form->Plan().Finish();
}

TEST_F(SuspendForm, SelectTableRunsModallyAndStopsTheTimer)
{
    bool timerDuring = false;
    // Queued before the blocking call, so it fires inside SelectTable's modal loop; the click is
    // what ends that loop.
    QTimer::singleShot(0, form.get(), [&] {
        timerDuring = form->StatusTimer->isActive();
        form->CM_Cash->click();
    });
    EXPECT_EQ(form->SelectTable(false), "OTC");
    EXPECT_TRUE(timerDuring);
    EXPECT_FALSE(form->StatusTimer->isActive());

    // For a destination table the OTC button is off, so this run ends by a press and release on
    // the same cell.
    QTimer::singleShot(0, form.get(), [&] {
        EXPECT_FALSE(form->CM_Cash->isEnabled());
        EXPECT_EQ(form->windowTitle(), "Select Destination Table for Counter Sale");
        mouse(form->Box, QEvent::MouseButtonPress, slotPoint(1), Qt::LeftButton);
        mouse(form->Box, QEvent::MouseButtonRelease, slotPoint(1), Qt::NoButton);
    });
    EXPECT_EQ(form->SelectTable(true), "T1");
    EXPECT_FALSE(form->StatusTimer->isActive());

    // Escape after an action that named a table: nothing selected.
    QTimer::singleShot(0, form.get(), [&] {
        // The point (442, 440) lies near the foot of the 472-pixel box, below the table cells used
        // here. T1 is still selected when reject runs, so the empty result has to come from the
        // rejection.
        form->Plan().Press(4 * 98 + 50, 440);
        form->Plan().Press(slotPoint(1).x(), slotPoint(1).y());
        form->Plan().Release(slotPoint(1).x(), slotPoint(1).y());
        EXPECT_EQ(form->Plan().Selected(), "T1");
        form->reject();
    });
    EXPECT_EQ(form->SelectTable(false), "");
    EXPECT_FALSE(form->StatusTimer->isActive());
}

} // namespace
} // namespace norvik::test

int main(int argc, char **argv)
{
    // Widgets need the application object, so it is made before any test runs and outlives them
    // all.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
