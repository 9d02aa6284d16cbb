/*
 * Drives a gradient button through its captions, shortcuts, keys, mouse and frame size, and checks
 * its painting pixel by pixel. The painting cases set two plain colours, grab the button into an
 * image without showing it and compare exact colours, so a change in rounding or in the order of
 * the bands shows up as a failed pixel. Mouse cases send events straight to the button, which lets
 * them leave it held down while an image is taken.
 */
#include "widgets/FormLook.h"
#include "widgets/GradBtn.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace norvik;

class GradBtnTest : public QObject {
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void acceleratorClicks();
    void enterClicks();
    void frameSize_data();
    void frameSize();
    void dragOffAndBack();
    void disabledText();
    void horizontalBands();
    void vertCenterRows();
    void onePixelHigh();
};

namespace {

void mouse(QWidget &w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // In a Qt mouse event the button is the one that changed, and a move changes none. The buttons
    // still held go in separately, so a release is sent with none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// Counts exact matches only; a pixel blended from two colours is not counted for either.
int countColour(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// A plain black-to-white face without caption.
void greyFace(TGradBtn &b, TGradBtn::TGradientStyle style)
{
    b.SetBeginColor(Qt::black);
    b.SetEndColor(Qt::white);
    b.SetGradientStyle(style);
}

} // namespace

void GradBtnTest::captions_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("accelerator") << "&Reports" << "Reports";
    QTest::newRow("doubled") << "Fish && Chips" << "Fish & Chips";
    QTest::newRow("inner") << "Setup / &Options" << "Setup / Options";
    QTest::newRow("plain") << "Quit" << "Quit";
    // A lone ampersand at the end marks no letter and is dropped.
    QTest::newRow("trailing") << "End&" << "End";
}

void GradBtnTest::captions()
{
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    TGradBtn b;
    b.setText(caption);
    QCOMPARE(b.DisplayText(), shown);
}

void GradBtnTest::acceleratorClicks()
{
    QWidget window;
    auto *reports = new TGradBtn(&window);
    reports->setText("&Reports");
    auto *quit = new TGradBtn(&window);
    quit->move(0, 40);
    quit->setText("&Quit");
    window.show();
    // Set at once, so the mnemonics' shortcuts reach this window without waiting for the platform.
    QApplication::setActiveWindow(&window);
    QVERIFY(window.isActiveWindow());
    QSignalSpy reportsClicked(reports, &QAbstractButton::clicked);
    QSignalSpy quitClicked(quit, &QAbstractButton::clicked);
    // The key goes to the window, not to a button, so the click can come only through the shortcut
    // taken from the caption.
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(reportsClicked.count(), 1);
    QCOMPARE(quitClicked.count(), 0);
    // A disabled button must not answer its shortcut, even with its window active.
    quit->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_Q, Qt::AltModifier);
    QCOMPARE(quitClicked.count(), 0);
}

void GradBtnTest::enterClicks()
{
    TGradBtn b;
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    // Return is the main key and Enter the one on the keypad; both must click, once for each
    // stroke.
    QTest::keyClick(&b, Qt::Key_Return);
    QTest::keyClick(&b, Qt::Key_Enter);
    QCOMPARE(clicked.count(), 2);
    QTest::keyClick(&b, Qt::Key_A);
    QCOMPARE(clicked.count(), 2);
}

void GradBtnTest::frameSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("kept");
    // A frame too thick for the button falls back to 1 rather than to the largest that fits: at 25
    // high, 7 is kept but 8 gives 1. The smaller side decides, so a button 20 wide refuses 6
    // although it is 100 high.
    QTest::newRow("too wide for 25 high") << QSize(75, 25) << 20 << 1;
    QTest::newRow("limit of 25 high") << QSize(75, 25) << 7 << 7;
    QTest::newRow("one past") << QSize(75, 25) << 8 << 1;
    QTest::newRow("narrow button") << QSize(20, 100) << 6 << 1;
    QTest::newRow("start screen button") << QSize(220, 55) << 4 << 4;
}

void GradBtnTest::frameSize()
{
    QFETCH(QSize, size);
    QFETCH(int, asked);
    QFETCH(int, kept);
    TGradBtn b;
    // The size comes first because the frame is judged against the button's size when it is set.
    b.resize(size);
    b.SetBtnFrameSize(asked);
    QCOMPARE(b.BtnFrameSize(), kept);
}

void GradBtnTest::dragOffAndBack()
{
    TGradBtn b;
    b.resize(75, 25);
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    const QPoint inside(10, 10), outside(200, 10);
    mouse(b, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    QVERIFY(b.isDown());
    // With the button still held, leaving the face lets it up and coming back presses it again;
    // neither may count as a click.
    mouse(b, QEvent::MouseMove, outside, Qt::LeftButton);
    QVERIFY(!b.isDown());
    mouse(b, QEvent::MouseMove, inside, Qt::LeftButton);
    QVERIFY(b.isDown());
    mouse(b, QEvent::MouseMove, outside, Qt::LeftButton);
    // Released outside the face, the press is given up without a click.
    mouse(b, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!b.isDown());
    mouse(b, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(b, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    QCOMPARE(clicked.count(), 1);
}

// Disabled, the text is inset in DisabledColor whatever the text style.
void GradBtnTest::disabledText()
{
    TGradBtn b;
    b.resize(160, 50);
    QFont f = b.font();
    f.setPixelSize(30);
    f.setBold(true);
    // Without smoothing, the strokes keep the pure text colour, which the exact counts below
    // depend on.
    f.setStyleStrategy(QFont::NoAntialias);
    b.setFont(f);
    b.setText("HHH");
    greyFace(b, TGradBtn::gsNone);
    b.SetTextStyle(TGradBtn::tsNormal);
    b.SetDisabledColor(Qt::red);
    // Red, green and blue are absent from the grey face, so a count above zero can come only from
    // the text.
    b.SetTxtHiliteClr(Qt::green);
    b.SetFontColor(Qt::blue);

    QImage enabled = b.grab().toImage();
    QVERIFY(countColour(enabled, Qt::blue) > 0);
    QCOMPARE(countColour(enabled, Qt::green), 0);
    QCOMPARE(countColour(enabled, Qt::red), 0);

    b.setEnabled(false);
    QImage disabled = b.grab().toImage();
    QVERIFY(countColour(disabled, Qt::red) > 0);
    QVERIFY(countColour(disabled, Qt::green) > 0);
    QCOMPARE(countColour(disabled, Qt::blue), 0);
}

// 256 bands across a 256-pixel face: band i is grey i.
void GradBtnTest::horizontalBands()
{
    TGradBtn b;
    b.resize(256, 30);
    greyFace(b, TGradBtn::gsHorizontal);
    const QImage image = b.grab().toImage();
    // The outermost columns are left out; between them column x must be exactly grey x.
    for (int x = 1; x < 255; ++x)
        QCOMPARE(image.pixelColor(x, 15), QColor(x, x, x));
    // Down, the colours change places.
    mouse(b, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    const QImage down = b.grab().toImage();
    // Swapped, the ramp runs from white to black, so column 10 is 255 - 10 = 245.
    QCOMPARE(down.pixelColor(10, 15), QColor(245, 245, 245));
}

// Rows run from the start colour at the edges to the end colour in the middle, truncating.
void GradBtnTest::vertCenterRows()
{
    TGradBtn b;
    b.resize(40, 21);
    // Keeps a focus mark from covering the rows that are compared.
    b.SetShowFocus(false);
    greyFace(b, TGradBtn::gsVertCenter);
    b.SetEndColor(QColor(100, 100, 100));
    const QImage image = b.grab().toImage();
    // With 21 rows the middle is row 10, so there are 10 steps from either edge: i = 3 gives grey
    // 30 in rows 3 and 17, and i = 10 reads the middle row twice.
    for (int i = 1; i <= 10; ++i) {
        const int grey = i * 100 / 10;
        QCOMPARE(image.pixelColor(20, i), QColor(grey, grey, grey));
        QCOMPARE(image.pixelColor(20, 20 - i), QColor(grey, grey, grey));
    }
    b.SetEndColor(QColor(7, 7, 7));
    const QImage odd = b.grab().toImage();
    QCOMPARE(odd.pixelColor(20, 3), QColor(2, 2, 2)); // 3 * 7 / 10 = 2.1
}

void GradBtnTest::onePixelHigh()
{
    TGradBtn b;
    b.resize(40, 1);
    b.SetFancyFrame(true);
    greyFace(b, TGradBtn::gsVertCenter);
    const QImage image = b.grab().toImage();
    // A single row has no distance from edge to middle to spread the colours over. The whole row
    // must be the plain button face, 40 pixels of it, even with the fancy frame asked for.
    QCOMPARE(countColour(image, sysColour(SysColour::BtnFace)), 40);
}

QTEST_MAIN(GradBtnTest)
#include "GradBtnTest.moc"
