// Painting of touch-menu buttons on 80 x 50 images (offscreen).
#include "support/TestFiles.h"
#include "support/till/MenuFixture.h"
#include "support/till/SaleHubFixture.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/menus/KavMenu.h"
#include "till/screen/menus/MenuColours.h"
#include "till/screen/menus/MenuPainter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace norvik::test {
namespace {

constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb black = 0xFF000000;

// Has the size of the button that paint() draws, so a pixel in a shape picture and the same pixel
// in the result share their coordinates.
QImage uniform(QRgb colour)
{
    QImage image(80, 50, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Red 0 inside, red 255 in a border 2 pixels wide.
QImage borderMask()
{
    QImage image = uniform(black);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x)
            if (x < 2 || y < 2 || x >= 78 || y >= 48)
                image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

class MenuPaint : public SaleHubTest {
protected:
    // The base fixture goes first, because prog, services and foundation are used right after it.
    void SetUp() override
    {
        SaleHubTest::SetUp();
        const QString media = prog + "/Media/";
        writeGif(media + "flat.gib", uniform(white));
        writeGif(media + "flat.gim", borderMask());
        writeGif(media + "grey.gib", uniform(qRgb(128, 128, 128)));
        writeGif(media + "grey.gim", borderMask());
        writeGif(media + "nomask.gib", uniform(qRgb(10, 200, 30)));
        // Starts with a GIF signature but holds no image, so the name and the first bytes look
        // right and only decoding fails.
        writeFile(media + "bad.gib", "GIF89a not really");
        QImage dot(10, 10, QImage::Format_RGB32);
        dot.fill(qRgb(0, 255, 0));
        writeGif(media + "dot.gif", dot);
        menu = std::make_unique<TPosMenu>(true, *services, foundation->Ini(), foundation->Store());
        menu->Log = [this](const QString &line) { logged << line; };
        painter = std::make_unique<TMenuPainter>(*menu);
        // The item is borrowed from the shared cache and goes back in TearDown(). The fields are
        // set one by one so that no test depends on what Acquire() leaves in them; face colour 9
        // is the red that the tests expect.
        item = MenuItemCache().Acquire();
        item->TITLE.clear();
        item->STYLE.clear();
        item->SHAPE.clear();
        item->PLU_NUM.clear();
        item->PicturePath.clear();
        item->ExtraText.clear();
        item->FG_COLOUR = 0;
        item->BG_COLOUR = 9;
    }
    // Takes things down in reverse: the painter was built on *menu and so goes before it, and the
    // base fixture goes last.
    void TearDown() override
    {
        MenuItemCache().Release(item);
        painter.reset();
        menu.reset();
        SaleHubTest::TearDown();
    }
    // Paints the item over the whole canvas. The odd ground colour (1, 2, 3) matches no expected
    // value, so a pixel the painter leaves out makes a check fail. The QPainter is ended before
    // the image is handed back, since it must not be active on an image that moves away.
    QImage paint()
    {
        QImage canvas(80, 50, QImage::Format_RGB32);
        canvas.fill(qRgb(1, 2, 3));
        QPainter p(&canvas);
        painter->PaintItem(p, QRect(0, 0, 80, 50), *item);
        p.end();
        return canvas;
    }
    // Sets the countdown list to one code and its quantity text.
    void countDown(const QString &code, const QString &qty)
    {
        // Answers whatever query comes next. The texts are captured by value because the handler
        // stays installed after this method returns.
        siteServer.OnSendQuery = [code, qty](TRxTx &rx, int) {
            // The last literal is split because a hex escape takes in all hex digits that follow:
            // "\xA6DATA" in one piece would read D and A as part of the number.
            rx.ReplyLines = {"STAT\xA6OK", "DATA", code.toLatin1() + "\xA6X\xA6" + qty.toLatin1(), "\xA6" "DATA"};
            return true;
        };
        menu->RefreshCountDown();
    }
    std::unique_ptr<TPosMenu> menu;
    std::unique_ptr<TMenuPainter> painter;
    TMyMenuItem *item = nullptr;
};

// The button colour depends on the platform and its palette, so it is asked for and not written
// down as a number.
QRgb face()
{
    return QGuiApplication::palette().color(QPalette::Button).rgb();
}

TEST_F(MenuPaint, PlainFaceHasARaisedFrame)
{
    const QImage image = paint();
    // Both pixels of each edge are checked: white at 0 and 1 on the left and top, black at 78 and
    // 79 on the right and at 48 and 49 at the bottom. (2, 25) is the first pixel inside the frame.
    const struct {
        int x, y;
        QRgb colour;
    } pixels[] = {
        {0, 25, white},  {1, 25, white},  {40, 0, white},  {40, 1, white},          {79, 25, black},
        {78, 25, black}, {40, 49, black}, {40, 48, black}, {40, 25, qRgb(255, 0, 0)}, {2, 25, qRgb(255, 0, 0)},
    };
    for (const auto &p : pixels)
        EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(MenuPaint, ColoursOutsideTheTableTakeThoseOfANewButton)
{
    // Numbers past either end of the table must not be used as an index: they give a light grey
    // face and black text.
    item->BG_COLOUR = 45;
    EXPECT_EQ(paint().pixel(40, 25), qRgb(192, 192, 192));
    EXPECT_EQ(MenuTextColour(255), qRgb(0, 0, 0));
    EXPECT_EQ(MenuFaceColour(-1), qRgb(192, 192, 192));
}

TEST_F(MenuPaint, ShadedFaces)
{
    // Red has lightness 0.5, and the expected (255, 76, 76) has (255 + 76) / 2 / 255, about 0.65,
    // so a white picture lightens the face by about 1.3. The last column is the pixel at (0, 25),
    // inside the mask's border, where a masked button shows the palette's button colour.
    const struct {
        const char *style;
        const char *shape;
        int bg;
        QRgb inside;
        QRgb border;
    } cases[] = {
        {"2", "flat.gib", 9, qRgb(255, 76, 76), face()},
        {"3", "flat.gib", 9, qRgb(255, 76, 76), face()},
        // Black is shaded as if its lightness were 0.1.
        {"2", "grey.gib", 0, qRgb(26, 26, 26), face()},
        // Without a mask the picture keeps its own colours.
        {"2", "nomask.gib", 9, qRgb(10, 200, 30), qRgb(10, 200, 30)},
        // A picture that does not decode, or none: the plain look.
        {"2", "bad.gib", 9, qRgb(255, 0, 0), white},
        {"2", "missing.gib", 9, qRgb(255, 0, 0), white},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        item->STYLE = c.style;
        item->SHAPE = c.shape;
        item->BG_COLOUR = c.bg;
        // The cases share one item and its face is cached, so without this each case would see the
        // picture of the one before.
        item->Invalidate();
        const QImage image = paint();
        EXPECT_EQ(image.pixel(40, 25), c.inside);
        EXPECT_EQ(image.pixel(0, 25), c.border);
    }
    EXPECT_TRUE(logged.join('|').contains("bad.gib cannot be read")) << logged.join('|').toStdString();
    QStringList names;
    // Names come without their extension. "bad" is not listed although bad.gib is in the folder,
    // and dot.gif has another extension.
    painter->GetMediaImageNames(".gib", names);
    EXPECT_EQ(names, (QStringList{"flat", "grey", "nomask"}));
}

TEST_F(MenuPaint, Pictures)
{
    const QString media = prog + "/Media/";
    const QRgb green = qRgb(0, 255, 0);
    // The dot is 10 x 10, so centred on 80 x 50 it covers x 35 to 44 and y 20 to 29. The centre
    // pixel (40, 25) is then green, while (33, 25) lies just left of the dot and shows the face,
    // unless the picture is stretched. Stretching also covers the frame, hence the green corner.
    const struct {
        const char *name;
        QString path;
        const char *style;
        QRgb centre;
        QRgb corner;
    } cases[] = {
        // At its own size in the middle of a plain face.
        {"plain", media + "dot.gif", "", green, white},
        // Stretched over the whole button.
        {"picture style", media + "dot.gif", "1", green, green},
        // A file that does not decode: no picture.
        {"undecodable", media + "bad.gib", "", qRgb(255, 0, 0), white},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        item->PicturePath = c.path;
        item->STYLE = c.style;
        item->Invalidate();
        const QImage image = paint();
        EXPECT_EQ(image.pixel(40, 25), c.centre);
        EXPECT_EQ(image.pixel(0, 0), c.corner);
        EXPECT_EQ(image.pixel(33, 25), c.style[0] ? green : qRgb(255, 0, 0));
    }
}

TEST_F(MenuPaint, CountDownBadgeAndCross)
{
    countDown("A1", "3.5");
    item->PLU_NUM = "A1";
    QImage image = paint();
    EXPECT_EQ(image.pixel(5, 4), white);
    QFont font("Arial");
    font.setPointSize(8);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The area is measured for " 3 ", the quantity without its fraction. Only the presence of dark
    // pixels is checked, not their shape, so the test does not hang on how the font is rendered.
    const QRect badge(5, 4, metrics.horizontalAdvance(" 3 "), metrics.height());
    int ink = 0;
    for (int y = badge.top(); y <= badge.bottom(); ++y)
        for (int x = badge.left(); x <= badge.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 0);
    EXPECT_EQ(image.pixel(40, 25), qRgb(255, 0, 0));

    // The item is not invalidated here: a new quantity has to show at the next paint by itself. At
    // zero the cross takes the place of the badge.
    countDown("A1", "0");
    image = paint();
    // A quarter along the diagonal from (8, 8) to (71, 41) the face is inverted; the centre is
    // crossed twice and keeps it.
    EXPECT_EQ(image.pixel(24, 16), qRgb(0, 255, 255));
    EXPECT_EQ(image.pixel(40, 25), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 4), qRgb(255, 0, 0)); // no badge
}

TEST_F(MenuPaint, AmpersandIsDrawn)
{
    // On a white face the text is the only dark thing inside the frame, and the loops below stay
    // clear of the frame by starting at 3.
    item->BG_COLOUR = 15;
    item->TITLE = "&";
    QImage image = paint();
    int ink = 0;
    for (int y = 3; y < 47; ++y)
        for (int x = 3; x < 77; ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 0);

    item->TITLE = "Fish & Chips";
    item->Invalidate();
    image = paint();
    // Draws the same title directly and compares pixel by pixel. Font, rectangle, flags and the
    // lack of antialiasing must all agree with the painter's. Qt::TextShowMnemonic is left out, as
    // it would turn the ampersand into a shortcut mark.
    QImage expected = uniform(white);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(ButtonQFont(menu->ButtonFont));
        p.setPen(Qt::black);
        p.drawText(QRect(3, 3, 74, 44), Qt::AlignHCenter | Qt::TextWordWrap | Qt::AlignVCenter, "Fish & Chips");
    }
    EXPECT_EQ(image.copy(3, 3, 74, 44), expected.copy(3, 3, 74, 44));
}

TEST_F(MenuPaint, FaceIsCachedUntilInvalidated)
{
    EXPECT_EQ(paint().pixel(40, 25), qRgb(255, 0, 0));
    // A changed field alone has no effect: the red face is kept until Invalidate(), and only then
    // does colour 12, blue, appear. InvalidateAll() further down does the same through the cache
    // the item came from.
    item->BG_COLOUR = 12;
    EXPECT_EQ(paint().pixel(40, 25), qRgb(255, 0, 0));
    item->Invalidate();
    EXPECT_EQ(paint().pixel(40, 25), qRgb(0, 0, 255));
    MenuItemCache().InvalidateAll();
    item->BG_COLOUR = 10;
    EXPECT_EQ(paint().pixel(40, 25), qRgb(0, 255, 0));
}

TEST(MenuColours, TheFortyColoursRoundTripThroughHsl)
{
    for (int i = 0; i < MenuColourCount; ++i) {
        double h = 0, s = 0, l = 0;
        RGBToHSL(MenuColour(i, 0), h, s, l);
        // HSLToRGB takes lightness first and hue last, the reverse of the order in which RGBToHSL
        // gives them. The comparison is exact, so rounding may not shift a channel even by one.
        EXPECT_EQ(HSLToRGB(l, s, h), MenuColour(i, 0)) << i;
    }
}

} // namespace
} // namespace norvik::test

// Fonts and the palette need a QGuiApplication, so it is made before the tests run and outlives
// them.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
