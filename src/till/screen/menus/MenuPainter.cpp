/*
 * Paints a touch-menu button: face, caption and picture go into an image kept for each item, and
 * the countdown mark is drawn over it at every paint. PaintItem renders the image again only when
 * the item is Dirty or the size has changed, so code that changes what a button shows must set
 * Dirty. Shaped faces take their picture and mask from a cache of the Media folder, loaded at
 * first need, and shade tints them in the button's colour.
 */
#include "MenuPainter.h"

#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"

#include "core/FileResolver.h"
#include "MenuColours.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <cstddef>

namespace norvik {

namespace {

QRgb buttonFaceColour()
{
    return QGuiApplication::palette().color(QPalette::Button).rgb();
}

bool shadedStyle(const QString &style)
{
    // "3" is a shape style of the button editor and paints as "2".
    return style == QLatin1String("2") || style == QLatin1String("3");
}

// The mask shares the shape's base name: round.gib gives round.gim, and a name without a dot gets
// .gim added.
QString maskName(const QString &shape)
{
    const qsizetype dot = shape.lastIndexOf(u'.');
    return (dot < 0 ? shape : shape.left(dot)) + QStringLiteral(".gim");
}

void frameLine(QPainter &p, int x, int y, int w, int h, QRgb colour)
{
    if (w > 0 && h > 0)
        p.fillRect(QRect(x, y, w, h), QColor::fromRgb(colour));
}

} // namespace

// Size counts only when Height is 0. Height 16 gives 12 pixels, -13 gives 13, and 1 would round
// down to 0, which Qt does not accept, so it stays 1. A font not loaded gives the application's
// default.
QFont ButtonQFont(const TButtonFont &Font)
{
    QFont font;
    if (!Font.Loaded)
        return font;
    if (!Font.Name.isEmpty())
        font.setFamily(Font.Name);
    // The stored height is at 96 pixels per inch; a negative one is the character height.
    if (Font.Height != 0)
        font.setPixelSize(Font.Height < 0 ? -Font.Height : qMax(1, Font.Height * 3 / 4));
    else if (Font.Size > 0)
        font.setPointSize(Font.Size);
    font.setBold(Font.Bold);
    font.setItalic(Font.Italic);
    font.setUnderline(Font.Underline);
    font.setStrikeOut(Font.StrikeOut);
    return font;
}

TMenuPainter::TMenuPainter(TPosMenu &Menus) : m_menus(Menus) {}

void TMenuPainter::PaintItem(QPainter &Canvas, const QRect &Rect, TMyMenuItem &Item)
{
    QImage &cached = m_faces[&Item];
    if (cached.size() != Rect.size()) {
        cached = QImage(Rect.size(), QImage::Format_RGB32);
        // The new image has undefined contents, so the face must be painted even if the item is
        // unchanged.
        Item.Dirty = true;
    }
    if (Item.Dirty) {
        QPainter p(&cached);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        const QRect face(0, 0, Rect.width(), Rect.height());
        paintFace(p, face, Item);
        Item.Dirty = false;
    }
    Canvas.drawImage(Rect.topLeft(), cached);
    // Drawn on the canvas, not into the cached face, so a new quantity shows without setting
    // Dirty.
    paintCountDown(Canvas, Rect, Item);
}

// Chooses between a shape picture, a plain raised frame and a picture button. A shape whose file
// is not found falls back to the plain frame, and with PaintPictures off every style gets that
// frame.
void TMenuPainter::paintFace(QPainter &p, const QRect &r, TMyMenuItem &item)
{
    const QRgb colour = MenuFaceColour(item.BG_COLOUR);
    QRect caption = r;
    const QImage *shading = nullptr;
    const QImage *mask = nullptr;
    if (m_menus.PaintPictures && shadedStyle(item.STYLE) && !item.SHAPE.trimmed().isEmpty()) {
        shading = FindGifImage(item.SHAPE.trimmed());
        if (shading)
            mask = FindGifImage(maskName(item.SHAPE.trimmed()));
    }
    if (shading) {
        if (mask)
            p.fillRect(r, QColor::fromRgb(buttonFaceColour()));
        shade(p, r, buttonFaceColour(), colour, mask, *shading);
    } else if (!m_menus.PaintPictures || item.STYLE.trimmed().isEmpty() || shadedStyle(item.STYLE)) {
        // Plain: the face colour in a raised frame 2 pixels wide.
        p.fillRect(r, QColor::fromRgb(colour));
        const int w = r.width();
        const int h = r.height();
        // Black is drawn after white, so the top right and bottom left corners end up black.
        for (int k = 0; k < 2; ++k) {
            frameLine(p, r.left() + k, r.top() + k, w - 2 * k, 1, 0xFFFFFFFF);
            frameLine(p, r.left() + k, r.top() + k, 1, h - 2 * k, 0xFFFFFFFF);
            frameLine(p, r.left() + k, r.bottom() - k, w - 2 * k, 1, 0xFF000000);
            frameLine(p, r.right() - k, r.top() + k, 1, h - 2 * k, 0xFF000000);
        }
        caption = r.adjusted(3, 3, -3, -3);
    } else {
        // A picture button: the picture covers the face; the colour shows where it does not.
        p.fillRect(r, QColor::fromRgb(colour));
    }
    paintCaption(p, caption, item);
}

void TMenuPainter::shade(QPainter &p, const QRect &r, QRgb buttonFace, QRgb colour, const QImage *mask,
                     const QImage &shading)
{
    double h = 0, s = 0, l = 0;
    RGBToHSL(colour, h, s, l);
    // The shades are multiples of the lightness, so black would stay black at every value and
    // white could get no lighter; both are moved inwards.
    if (l < 0.05)
        l = 0.1;
    else if (l > 0.95)
        l = 0.9;
    QRgb table[256];
    for (int v = 0; v < 256; ++v) {
        double lightness = l * (1 + 0.3 * (v - 128) / 128.0);
        if (lightness > 1)
            lightness = 1;
        table[v] = HSLToRGB(lightness, s, h);
    }
    const QSize size = r.size();
    // Cached pictures are 32-bit already; a picture of the button's size needs no stretching.
    auto stretched = [&size](const QImage &picture) {
        return picture.size() == size ? picture
                                      : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    m_workA = stretched(shading);
    if (mask) {
        m_workB = stretched(*mask);
        for (int y = 0; y < size.height(); ++y) {
            // m_workA may share its pixels with the cached picture; the non-const scanLine
            // detaches it first, so the cache is not tinted.
            auto *a = reinterpret_cast<QRgb *>(m_workA.scanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(m_workB.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // Full red in the mask marks the area outside the shape, which gets the
                // button-face colour.
                if (qRed(b[x]) == 255)
                    a[x] = buttonFace;
                else
                    a[x] = qRgb(qRed(table[qRed(a[x])]), qGreen(table[qGreen(a[x])]), qBlue(table[qBlue(a[x])]));
            }
        }
    }
    p.drawImage(r.topLeft(), m_workA);
}

void TMenuPainter::paintCaption(QPainter &p, QRect r, TMyMenuItem &item)
{
    QString text = item.TITLE;
    if (!item.ExtraText.isEmpty())
        text += u'\n' + item.ExtraText;
    QImage picture;
    QByteArray bytes;
    QString error;
    // A picture that cannot be read (or is past any button's size) leaves the caption alone.
    constexpr std::size_t pictureLimit = 8 * 1024 * 1024;
    if (!item.PicturePath.isEmpty() && FileResolver::readInSubfolder(item.PicturePath, pictureLimit, bytes, error)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        picture = reader.read();
    }
    const QFont font = ButtonQFont(m_menus.ButtonFont);
    p.setFont(font);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    const QRect measured = QFontMetrics(font).boundingRect(r, flags, text);
    if (!picture.isNull() && item.STYLE != QLatin1String("1")) {
        const int x = r.left() + (r.width() - picture.width()) / 2;
        // With a title, the free height is split equally above the picture, between picture and
        // text, and below. In 80 pixels, a picture of 32 and text of 15 give a gap of 11: the
        // picture starts at 11, the text at 54. Without a title the picture is centred.
        const int gap = item.TITLE.trimmed().isEmpty()
                            ? (r.height() - picture.height()) / 2
                            : (r.height() - measured.height() - picture.height()) / 3;
        p.drawImage(QPoint(x, r.top() + gap), picture);
        r.setTop(r.top() + picture.height() + 2 * gap);
        p.setPen(QColor::fromRgb(MenuTextColour(item.FG_COLOUR)));
        p.drawText(r, flags | Qt::AlignTop, text);
        return;
    }
    // Style 1 stretches the picture over the whole rectangle and centres the caption on top of it.
    if (!picture.isNull())
        p.drawImage(r, picture);
    p.setPen(QColor::fromRgb(MenuTextColour(item.FG_COLOUR)));
    p.drawText(r, flags | Qt::AlignVCenter, text);
}

void TMenuPainter::paintCountDown(QPainter &p, const QRect &r, TMyMenuItem &item)
{
    Currency qty;
    if (!m_menus.GetCountDownQty(item.PLU_NUM, qty))
        return;
    // The pen and the inverting mode set below must not carry over to buttons painted later.
    p.save();
    if (qty > Currency()) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        font.setBold(true);
        const QString text = u' ' + QString::number(qty.raw() / Currency::Scale) + u' ';
        const QFontMetrics metrics(font);
        const QRect badge(r.left() + 5, r.top() + 4, metrics.horizontalAdvance(text), metrics.height());
        p.fillRect(badge, Qt::white);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(badge, Qt::AlignLeft | Qt::AlignTop, text);
    } else {
        // Sold out: a cross of inverted pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        QPen pen(Qt::black);
        pen.setWidth(5);
        p.setPen(pen);
        // Where the two lines cross, pixels are inverted twice and show the face again.
        p.drawLine(r.left() + 8, r.top() + 8, r.right() - 8, r.bottom() - 8);
        p.drawLine(r.right() - 8, r.top() + 8, r.left() + 8, r.bottom() - 8);
    }
    p.restore();
}

// ---- shape pictures ----

void TMenuPainter::LoadGifCache()
{
    const QString media = FileResolver::resolve(m_menus.LocalFolder(), QStringLiteral("Media"));
    for (const QString &mask : {QStringLiteral("*.gib"), QStringLiteral("*.gim")}) {
        for (const QString &name : FileResolver::match(media, mask)) {
            // The format is named because the extensions .gib and .gim do not tell that these are
            // GIF files.
            QImageReader reader(FileResolver::join(media, name), "gif");
            const QImage image = reader.read();
            if (image.isNull()) {
                m_menus.log(QStringLiteral("Menu picture %1 cannot be read: %2").arg(name, reader.errorString()));
                continue;
            }
            // shade reads the pixels as QRgb, which needs 32 bits per pixel.
            m_gifCache.push_back({image.convertToFormat(QImage::Format_RGB32), name});
        }
    }
}

// An exact name wins over one differing only in case; null when neither is found. The pointer
// leads into the cache, which is filled only while empty, so a shape stays valid while its mask is
// looked up.
const QImage *TMenuPainter::FindGifImage(const QString &FileName)
{
    if (m_gifCache.empty())
        LoadGifCache();
    for (const GifImage &entry : m_gifCache)
        if (entry.FileName == FileName)
            return &entry.Bitmap;
    for (const GifImage &entry : m_gifCache)
        if (entry.FileName.compare(FileName, Qt::CaseInsensitive) == 0)
            return &entry.Bitmap;
    return nullptr;
}

// Appends to Strings without clearing it. The extension must start after the first character, and
// names are cut at the first dot: round.gib gives round.
void TMenuPainter::GetMediaImageNames(const QString &Extension, QStringList &Strings)
{
    if (m_gifCache.empty())
        LoadGifCache();
    for (const GifImage &entry : m_gifCache) {
        if (entry.FileName.indexOf(Extension, 1, Qt::CaseInsensitive) >= 1)
            Strings << entry.FileName.left(entry.FileName.indexOf(u'.'));
    }
}

} // namespace norvik
