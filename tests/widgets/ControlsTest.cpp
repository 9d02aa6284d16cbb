/*
 * Drives the button, the string grid, the gradient fill, the multi-line caption and the click
 * filter with synthetic events or direct calls, and compares painted pixels, click counts and row
 * texts with fixed expectations. The data slots supply rows that the matching test slots fetch by
 * column name, so both sides must agree on names and types. Tests share no widgets or counters:
 * each makes its own, and the common helpers just build a button in a state, read the palette or
 * list a grid's rows. Timer ticks are raised by hand, so the repeat tests don't wait for real
 * time.
 */
#include "widgets/ClickFilter.h"
#include "widgets/QKControls.h"
#include "widgets/WidgetMiscFuncs.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace norvik;

namespace {

// Travels through the test data as an int and is cast back in xpPixels, which spares declaring it
// as a metatype.
enum State { Normal, Hover, PressedHover, Disabled };

// A 75 x 25 "Ok" button brought into a state the way the pointer would.
std::unique_ptr<TqkButton> buttonIn(State state, TqkDrawStyle style = dsXPStyle)
{
    auto b = std::make_unique<TqkButton>();
    b->setCaption(QStringLiteral("Ok"));
    b->setDrawStyle(style);
    if (state == Hover) {
        const QPointF c(37, 12);
        // The enter event is sent straight to the button, so neither a shown window nor a real
        // pointer is needed; (37, 12) is the middle of 75 x 25.
        QEnterEvent enter(c, c, c);
        QCoreApplication::sendEvent(b.get(), &enter);
    } else if (state == PressedHover) {
        // The press lands in the middle of the button and is not released, so the button is
        // returned still held down and hovered.
        QTest::mousePress(b.get(), Qt::LeftButton);
    } else if (state == Disabled) {
        b->setEnabled(false);
    }
    return b;
}

// The palette is asked at run time, so that the expected colour follows the style and platform the
// tests run under.
QColor face()
{
    return QApplication::palette().color(QPalette::Button);
}

// A box that counts the mouse-button releases it is given.
class ReleaseCount : public QWidget {
public:
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release that an event filter keeps back does not get here, which is how clickFilter
        // tells a taken release from a passed one.
        ++releases;
        QWidget::mouseReleaseEvent(e);
    }
};

// Lists column 0 from top to bottom; a cell without an item gives an empty string, so a lost item
// shows up as a difference.
QStringList gridRows(const TqkStringGrid &g)
{
    QStringList rows;
    for (int r = 0; r < g.rowCount(); ++r) {
        const QTableWidgetItem *it = g.item(r, 0);
        rows << (it ? it->text() : QString());
    }
    return rows;
}

} // namespace

// Qt Test runs a slot once for each row made by the slot of the same name ending in _data, and a
// slot without such a partner once.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void xpPixels_data();
    void xpPixels();
    void otherStylesPaint();
    void gradient_data();
    void gradient();
    void gradientBadInput();
    void mouse_data();
    void mouse();
    void keys_data();
    void keys();
    void repeaterHeldOver();
    void repeaterReleasedOutside();
    void modalResultEndsDialog();
    void dialogKeys();
    void accelerator();
    void gridMoves_data();
    void gridMoves();
    void gridOutOfRange();
    void multiLineCaption();
    void clickFilter_data();
    void clickFilter();
    void clickFilterGoesWithItsWidget();
};

// The points are fixed for a 75 x 25 button, whose last pixel is (74, 24). The gradient rows check
// that pressing darkens the top while the bottom stays light, and the disabled corners must show
// the plain face colour around the frame.
void ControlsTest::xpPixels_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    const QColor blue(0, 60, 116), white(Qt::white), orange(248, 179, 48);
    struct Row {
        const char *name;
        State state;
        QPoint at;
        QColor colour;
    };
    const Row rows[] = {
        {"normal outer", Normal, {0, 12}, QColor(214, 211, 211)},
        {"normal border", Normal, {1, 12}, blue},
        {"normal inner frame", Normal, {2, 12}, QColor(188, 212, 246)},
        {"normal left light", Normal, {3, 12}, white},
        {"normal top line", Normal, {37, 2}, QColor(206, 231, 255)},
        {"normal bottom line", Normal, {37, 22}, QColor(105, 130, 238)},
        {"normal bottom border", Normal, {37, 23}, blue},
        {"normal bottom light", Normal, {37, 24}, white},
        {"normal gradient top", Normal, {8, 4}, QColor(253, 253, 253)},
        {"hover left", Hover, {3, 12}, orange},
        {"hover bottom", Hover, {37, 21}, orange},
        {"hover border kept", Hover, {1, 12}, blue},
        {"pressed gradient top", PressedHover, {8, 4}, QColor(205, 204, 223)},
        {"pressed gradient bottom", PressedHover, {8, 20}, QColor(253, 253, 253)},
        {"pressed frame", PressedHover, {3, 12}, orange},
        {"disabled border", Disabled, {1, 12}, QColor(196, 195, 191)},
        {"disabled face", Disabled, {8, 12}, QColor(241, 241, 237)},
        {"disabled corner tl", Disabled, {0, 0}, face()},
        {"disabled corner tr", Disabled, {74, 0}, face()},
        {"disabled corner bl", Disabled, {0, 24}, face()},
        {"disabled corner br", Disabled, {74, 24}, face()},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << int(r.state) << r.at << r.colour;
}

void ControlsTest::xpPixels()
{
    QFETCH(int, state);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    auto b = buttonIn(State(state));
    // Checked first, because at another size the points would fall on different parts of the
    // button and the colour failures would mislead.
    QCOMPARE(b->size(), QSize(75, 25));
    const QImage img = b->grab().toImage();
    // Comparing rgb() values leaves just the 8-bit channels to match, not how the two QColor
    // objects store them.
    QCOMPARE(img.pixelColor(at).rgb(), colour.rgb());
}

void ControlsTest::otherStylesPaint()
{
    // The older style draws a raised frame; pressed it is sunken; flat is plain until hovered.
    for (TqkDrawStyle style : {dsOlderStyle, dsFlat}) {
        const QImage normal = buttonIn(Normal, style)->grab().toImage();
        const QImage pressed = buttonIn(PressedHover, style)->grab().toImage();
        // The images are compared whole, so a difference anywhere is enough; the exact colours are
        // checked at the bottom right corner alone.
        QVERIFY(normal != pressed);
        QCOMPARE(normal.pixelColor(74, 24).rgb(),
                 style == dsFlat ? face().rgb() : QApplication::palette().color(QPalette::Shadow).rgb());
    }
    // Hovering gives the flat button a frame: the corner that had the face colour now has the
    // palette's dark colour.
    const QImage hover = buttonIn(Hover, dsFlat)->grab().toImage();
    QCOMPARE(hover.pixelColor(74, 24).rgb(), QApplication::palette().color(QPalette::Dark).rgb());
}

// Over 25 rows, 8 steps make bands of 25 / 8 = 3 rows. Band i has the start colour plus i eighths
// of the difference, here i times (10, 20, 30), so rows 3 to 5 are (10, 20, 30) and rows 21 to 23
// are (70, 140, 210). Row 24 is left over and takes the end colour. Styles 1 and 3 exchange the
// two colours.
void ControlsTest::gradient_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("at");  // row (styles 0, 1) or column (2, 3)
    QTest::addColumn<QColor>("colour");
    const QColor from(0, 0, 0), to(80, 160, 240);
    QTest::newRow("first band") << 0 << 8 << QSize(10, 25) << 0 << from;
    QTest::newRow("first band end") << 0 << 8 << QSize(10, 25) << 2 << from;
    QTest::newRow("second band") << 0 << 8 << QSize(10, 25) << 3 << QColor(10, 20, 30);
    QTest::newRow("second band end") << 0 << 8 << QSize(10, 25) << 5 << QColor(10, 20, 30);
    QTest::newRow("last band") << 0 << 8 << QSize(10, 25) << 23 << QColor(70, 140, 210);
    QTest::newRow("leftover row") << 0 << 8 << QSize(10, 25) << 24 << to;
    QTest::newRow("reversed") << 1 << 8 << QSize(10, 25) << 0 << to;
    QTest::newRow("reversed leftover") << 1 << 8 << QSize(10, 25) << 24 << from;
    QTest::newRow("across") << 2 << 8 << QSize(25, 10) << 3 << QColor(10, 20, 30);
    QTest::newRow("across reversed") << 3 << 8 << QSize(25, 10) << 24 << from;
    // With more steps than rows a band is one row high: row 1 of 4 lies a quarter of the way, at
    // (20, 40, 60).
    QTest::newRow("more steps than rows") << 0 << 100 << QSize(10, 4) << 1 << QColor(20, 40, 60);
    // A third of (80, 160, 240) is (26.7, 53.3, 80), which must round to (27, 53, 80); cutting off
    // the fraction would give 26.
    QTest::newRow("rounded to nearest") << 0 << 3 << QSize(10, 3) << 1 << QColor(27, 53, 80);
    QTest::newRow("one step") << 0 << 1 << QSize(10, 25) << 24 << from;
    // Zero steps must not divide by zero: the area is filled with the start colour, as with one
    // step.
    QTest::newRow("no steps") << 0 << 0 << QSize(10, 25) << 10 << from;
    // A single row with several steps gets the end colour, unlike one step over 25 rows, which
    // stays in the start colour.
    QTest::newRow("one pixel") << 0 << 8 << QSize(10, 1) << 0 << to;
}

void ControlsTest::gradient()
{
    QFETCH(int, style);
    QFETCH(int, steps);
    QFETCH(QSize, size);
    QFETCH(int, at);
    QFETCH(QColor, colour);
    // The image is four pixels larger each way and the fill starts at (2, 2), which leaves a white
    // margin of two pixels to catch painting outside.
    QImage img(size.width() + 4, size.height() + 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&img);
        GradientFill(p, QRect(QPoint(2, 2), size), QColor(0, 0, 0), QColor(80, 160, 240), style, steps);
    }
    // Styles 2 and 3 change along x, so the position counts columns there and rows otherwise; the
    // other coordinate is the middle.
    const bool across = style >= 2;
    const QPoint pt = across ? QPoint(2 + at, 2 + size.height() / 2) : QPoint(2 + size.width() / 2, 2 + at);
    QCOMPARE(img.pixelColor(pt).rgb(), colour.rgb());
    // Nothing outside the rectangle.
    QCOMPARE(img.pixelColor(1, 1).rgb(), QColor(Qt::white).rgb());
    // This is the first pixel diagonally beyond the bottom right corner, where a fill one pixel
    // too large would show.
    QCOMPARE(img.pixelColor(2 + size.width(), 2 + size.height()).rgb(), QColor(Qt::white).rgb());
}

void ControlsTest::gradientBadInput()
{
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    // QImage shares its data until one copy is written to, so this copy stays white even if the
    // fills paint on the other.
    const QImage before = img;
    {
        QPainter p(&img);
        // Zero width, zero height and negative width must paint nothing, whether the fill runs
        // down or across and with one step or several.
        GradientFill(p, QRect(2, 2, 0, 5), Qt::black, Qt::red, 0, 8);
        GradientFill(p, QRect(2, 2, 5, 0), Qt::black, Qt::red, 0, 1);
        GradientFill(p, QRect(5, 5, -3, 4), Qt::black, Qt::red, 2, 8);
    }
    QCOMPARE(img, before);
}

// Where the button is let go decides the click: leaving and coming back still clicks. The second
// row has no move, so the position of the release itself must count, not just the last hover
// state.
void ControlsTest::mouse_data()
{
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("clicks");
    const QPoint in(37, 12), out(120, 40);
    QTest::newRow("press and release inside") << QList<QPoint>{} << in << 1;
    QTest::newRow("released outside") << QList<QPoint>{} << out << 0;
    QTest::newRow("moved out, released outside") << QList<QPoint>{out} << out << 0;
    QTest::newRow("moved out and back") << QList<QPoint>{out, in} << in << 1;
    QTest::newRow("moved within") << QList<QPoint>{QPoint(5, 5), QPoint(70, 20)} << in << 1;
}

void ControlsTest::mouse()
{
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(int, clicks);
    TqkButton b;
    int count = 0;
    connect(&b, &TqkButton::OnClick, [&] { ++count; });
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(37, 12));
    QVERIFY(b.pressed());
    QVERIFY(b.hover());
    for (const QPoint &m : moves) {
        QTest::mouseMove(&b, m);
        // While the button is held, hover follows the pointer out and back in.
        QCOMPARE(b.hover(), b.rect().contains(m));
    }
    // Moving about, even out and back in, does not click; that waits for the release.
    QCOMPARE(count, 0);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, release);
    QCOMPARE(count, clicks);
    QVERIFY(!b.pressed());

    // The right button does nothing.
    QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(37, 12));
    QCOMPARE(count, clicks);
}

void ControlsTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("space") << int(Qt::Key_Space) << 1;
    QTest::newRow("return") << int(Qt::Key_Return) << 1;
    QTest::newRow("enter") << int(Qt::Key_Enter) << 1;
    QTest::newRow("letter") << int(Qt::Key_A) << 0;
}

void ControlsTest::keys()
{
    QFETCH(int, key);
    QFETCH(int, clicks);
    TqkButton b;
    int count = 0;
    connect(&b, &TqkButton::OnClick, [&] { ++count; });
    QTest::keyPress(&b, Qt::Key(key));
    // The expected clicks also tell whether the key works the button: Space, Return and Enter
    // press it, a letter leaves it alone.
    QCOMPARE(b.pressed(), clicks > 0);
    // As with the mouse, the key press shows the button down and the click waits for the key
    // release.
    QCOMPARE(count, 0);
    QTest::keyRelease(&b, Qt::Key(key));
    QCOMPARE(count, clicks);
    QVERIFY(!b.pressed());
    // A release without its press does not click.
    QTest::keyRelease(&b, Qt::Key(key));
    QCOMPARE(count, clicks);
}

// A repeater clicks on the press instead of the release, then on timer ticks, the first after 400
// ms and later ones 50 ms apart. Two ticks here bring the count from 1 to 3, and the release adds
// none.
void ControlsTest::repeaterHeldOver()
{
    TqkButton b;
    b.setRepeater(true);
    int count = 0;
    connect(&b, &TqkButton::OnClick, [&] { ++count; });
    // The timer is made on the first press, so repeatTimer() gives null until then and callers
    // must expect that.
    QVERIFY(!b.repeatTimer());
    QTest::mousePress(&b, Qt::LeftButton);
    QCOMPARE(count, 1);
    QTimer *timer = b.repeatTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 400);
    // Invoking the signal by name stands in for the elapsed interval; QTimer's timeout is a
    // private signal that other code cannot emit directly.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(count, 2);
    QCOMPARE(timer->interval(), 50);
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(count, 3);
    QTest::mouseRelease(&b, Qt::LeftButton);
    QCOMPARE(count, 3);
    QVERIFY(!timer->isActive());

    // A second press starts over at 400 ms.
    QTest::mousePress(&b, Qt::LeftButton);
    QCOMPARE(count, 4);
    QCOMPARE(timer->interval(), 400);
    QTest::mouseRelease(&b, Qt::LeftButton);
}

// The timer goes on while the pointer is away but its ticks do not click; once the pointer is back
// the next tick clicks again. The release stops the timer wherever it happens.
void ControlsTest::repeaterReleasedOutside()
{
    TqkButton b;
    b.setRepeater(true);
    int count = 0;
    connect(&b, &TqkButton::OnClick, [&] { ++count; });
    QTest::mousePress(&b, Qt::LeftButton);
    QCOMPARE(count, 1);
    QTest::mouseMove(&b, QPoint(200, 200));
    QVERIFY(QMetaObject::invokeMethod(b.repeatTimer(), "timeout"));
    QCOMPARE(count, 1); // held away from the button: no repeat
    QTest::mouseMove(&b, QPoint(10, 10));
    QVERIFY(QMetaObject::invokeMethod(b.repeatTimer(), "timeout"));
    QCOMPARE(count, 2);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(200, 200));
    QCOMPARE(count, 2);
    QVERIFY(!b.repeatTimer()->isActive());
}

void ControlsTest::modalResultEndsDialog()
{
    QDialog dialog;
    auto *b = new TqkButton(&dialog);
    b->setModalResult(6);
    bool openDuringClick = false;
    connect(b, &TqkButton::OnClick, [&] { openDuringClick = dialog.isVisible(); });
    // Queued before exec(), which blocks until the dialog ends; the click runs once the dialog's
    // event loop turns.
    QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), 6);
    // OnClick comes before the modal result closes the dialog, so a handler still finds its dialog
    // open.
    QVERIFY(openDuringClick);
    QVERIFY(!dialog.isVisible());

    // Without a modal result the dialog stays.
    b->setModalResult(0);
    dialog.show();
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
}

// dialogKey passes a key pressed in the form to one of its buttons and tells whether one took it:
// Return goes to the default button, Escape to the cancel button. The form is not shown here, so a
// button counts as hidden when it was hidden itself, not because its window is off the screen.
void ControlsTest::dialogKeys()
{
    QWidget form;
    auto *ok = new TqkButton(&form);
    auto *cancel = new TqkButton(&form);
    auto *plain = new TqkButton(&form);
    ok->setDefault(true);
    cancel->setCancel(true);
    int oks = 0, cancels = 0, plains = 0;
    connect(ok, &TqkButton::OnClick, [&] { ++oks; });
    connect(cancel, &TqkButton::OnClick, [&] { ++cancels; });
    connect(plain, &TqkButton::OnClick, [&] { ++plains; });
    QVERIFY(TqkButton::dialogKey(&form, Qt::Key_Return));
    QVERIFY(TqkButton::dialogKey(&form, Qt::Key_Escape));
    QVERIFY(!TqkButton::dialogKey(&form, Qt::Key_Space));
    QCOMPARE(oks, 1);
    QCOMPARE(cancels, 1);
    // Hidden or disabled buttons take no keys.
    ok->hide();
    cancel->setEnabled(false);
    QVERIFY(!TqkButton::dialogKey(&form, Qt::Key_Enter));
    QVERIFY(!TqkButton::dialogKey(&form, Qt::Key_Escape));
    QCOMPARE(oks, 1);
    QCOMPARE(cancels, 1);
    // The button that is neither default nor cancel got none of the keys, even when the other two
    // could not take them.
    QCOMPARE(plains, 0);
}

void ControlsTest::accelerator()
{
    QWidget form;
    auto *b = new TqkButton(&form);
    b->setCaption(QStringLiteral("&Ok"));
    int count = 0;
    connect(b, &TqkButton::OnClick, [&] { ++count; });
    form.show();
    QApplication::setActiveWindow(&form);
    // The Alt keys go to the form and not to the button, so the form must be the active window
    // before they are sent.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(count, 1);
    QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
    QCOMPARE(count, 1);
    // A new caption must replace the accelerator, not add one: Alt+K now clicks and Alt+O no
    // longer does.
    b->setCaption(QStringLiteral("O&k"));
    QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
    QCOMPARE(count, 2);
    QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(count, 2);
}

// A swap gives the same result whichever row is named first. For a move, b is the place the row
// has afterwards: moving 1 to 4 shifts r2, r3 and r4 up by one and puts r1 at index 4, while
// moving 4 to 1 shifts r1, r2 and r3 down.
void ControlsTest::gridMoves_data()
{
    QTest::addColumn<bool>("swap");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("swap 5 2") << true << 5 << 2 << QStringList{"r0", "r1", "r5", "r3", "r4", "r2", "r6"};
    QTest::newRow("swap 2 5") << true << 2 << 5 << QStringList{"r0", "r1", "r5", "r3", "r4", "r2", "r6"};
    QTest::newRow("swap neighbours") << true << 4 << 3
                                     << QStringList{"r0", "r1", "r2", "r4", "r3", "r5", "r6"};
    QTest::newRow("swap ends") << true << 0 << 6 << QStringList{"r6", "r1", "r2", "r3", "r4", "r5", "r0"};
    QTest::newRow("swap same") << true << 3 << 3 << QStringList{"r0", "r1", "r2", "r3", "r4", "r5", "r6"};
    QTest::newRow("move down") << false << 1 << 4 << QStringList{"r0", "r2", "r3", "r4", "r1", "r5", "r6"};
    QTest::newRow("move up") << false << 4 << 1 << QStringList{"r0", "r4", "r1", "r2", "r3", "r5", "r6"};
    QTest::newRow("move to end") << false << 0 << 6 << QStringList{"r1", "r2", "r3", "r4", "r5", "r6", "r0"};
}

void ControlsTest::gridMoves()
{
    QFETCH(bool, swap);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QStringList, rows);
    TqkStringGrid grid(7, 2);
    for (int r = 0; r < 7; ++r) {
        grid.setItem(r, 0, new QTableWidgetItem(QStringLiteral("r%1").arg(r)));
        // The second column carries the same number as the first, so that a cell left behind by
        // its row can be noticed.
        grid.setItem(r, 1, new QTableWidgetItem(QStringLiteral("c%1").arg(r)));
    }
    if (swap)
        grid.SwapRows(a, b);
    else
        grid.MoveRow(a, b);
    QCOMPARE(gridRows(grid), rows);
    // Every cell of a row moves with it.
    for (int r = 0; r < 7; ++r)
        QCOMPARE(grid.item(r, 1)->text().mid(1), grid.item(r, 0)->text().mid(1));
}

// Index 3 is the first one past a grid of three rows. The indexes must be checked before rows are
// touched, since the grid has to be unchanged after the exceptions.
void ControlsTest::gridOutOfRange()
{
    TqkStringGrid grid(3, 1);
    for (int r = 0; r < 3; ++r)
        grid.setItem(r, 0, new QTableWidgetItem(QStringLiteral("r%1").arg(r)));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, grid.MoveRow(0, 3));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, grid.MoveRow(-1, 1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, grid.SwapRows(1, 5));
    QCOMPARE(gridRows(grid), (QStringList{"r0", "r1", "r2"}));
}

// A bar in the caption becomes a line break and makes the button ask for more height; a caption
// without one keeps its text.
void ControlsTest::multiLineCaption()
{
    QPushButton one(QStringLiteral("A"));
    QPushButton two(QStringLiteral("A|B"));
    KavMiscFuncs::SetMultiLineCaption(&two);
    QCOMPARE(two.text(), QStringLiteral("A\nB"));
    QVERIFY(two.sizeHint().height() > one.sizeHint().height());
    QPushButton plain(QStringLiteral("AB"));
    KavMiscFuncs::SetMultiLineCaption(&plain);
    QCOMPARE(plain.text(), QStringLiteral("AB"));
}

// Taken keeps the release from the widget and Passed lets it through after the action. When the
// condition answers false the filter stands aside: the action does not run and the widget gets the
// release even under Taken.
void ControlsTest::clickFilter_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("when"); // -1: no When; 0/1: its answer
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("releases");
    QTest::newRow("passed") << false << -1 << 1 << 1;
    QTest::newRow("taken") << true << -1 << 1 << 0;
    QTest::newRow("taken while When holds") << true << 1 << 1 << 0;
    QTest::newRow("taken, When false: nothing") << true << 0 << 0 << 1;
    QTest::newRow("passed, When false: nothing") << false << 0 << 0 << 1;
}

void ControlsTest::clickFilter()
{
    QFETCH(bool, taken);
    QFETCH(int, when);
    QFETCH(int, actions);
    QFETCH(int, releases);
    ReleaseCount box;
    int ran = 0;
    // Left empty for -1, which the filter must treat as no condition and not try to call.
    std::function<bool()> asked;
    if (when >= 0)
        asked = [when] { return when == 1; };
    // No pointer is kept, as the filter goes with its widget; clickFilterGoesWithItsWidget checks
    // that.
    new ClickFilter(&box, [&ran] { ++ran; }, taken ? ClickFilter::Release::Taken : ClickFilter::Release::Passed,
                    asked);
    QTest::mousePress(&box, Qt::LeftButton);
    QCOMPARE(ran, 0); // a press alone runs nothing
    QTest::mouseRelease(&box, Qt::LeftButton);
    QCOMPARE(ran, actions);
    QCOMPARE(box.releases, releases);
    QTest::mouseClick(&box, Qt::LeftButton);
    // A second whole click runs the action again, so the filter is not used up by the first.
    QCOMPARE(ran, 2 * actions);
}

void ControlsTest::clickFilterGoesWithItsWidget()
{
    auto *box = new QWidget;
    // QPointer turns null when its object is destroyed, so the filter's end can be checked without
    // touching freed memory.
    QPointer<ClickFilter> filter = new ClickFilter(box, [] {});
    delete box;
    QVERIFY(filter.isNull());
}

// Makes the QApplication that the widgets and the palette need, then runs the private slots.
QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
