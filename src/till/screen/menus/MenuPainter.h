#pragma once

#include "till/sale/menus/ButtonFont.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

class QPainter;

namespace norvik {

class TMyMenuItem;
class TPosMenu;

// The QFont of a stored button font; the application's default font when none was loaded.
QFont ButtonQFont(const TButtonFont &Font);

// Paints the buttons of one set of touch menus: the item's colours, style, shape and picture, the
// menus' button font and the countdown badge or sold-out cross. Each item's face is painted once
// and kept until the item is marked dirty (TMyMenuItem::Dirty). The shape pictures of the Media
// folder beside the menus' local table are read at first use; one that does not decode is logged
// through the menus' Log and skipped. Needs a GUI application; main thread only.
class TMenuPainter {
public:
    explicit TMenuPainter(TPosMenu &Menus);
    TMenuPainter(const TMenuPainter &) = delete;
    TMenuPainter &operator=(const TMenuPainter &) = delete;

    TPosMenu &Menus() const { return m_menus; }
    // One button at Rect.
    void PaintItem(QPainter &Canvas, const QRect &Rect, TMyMenuItem &Item);
    // A shape picture of the Media folder by file name (exact, else ignoring case); null when none.
    const QImage *FindGifImage(const QString &FileName);
    void LoadGifCache();
    // Names (up to the first ".") of the cached pictures whose name has Extension after its first
    // character.
    void GetMediaImageNames(const QString &Extension, QStringList &Strings);

private:
    struct GifImage {
        QImage Bitmap;
        QString FileName; // with its extension, as found on disk
    };
    void paintFace(QPainter &p, const QRect &r, TMyMenuItem &item);
    void paintCaption(QPainter &p, QRect r, TMyMenuItem &item);
    void paintCountDown(QPainter &p, const QRect &r, TMyMenuItem &item);
    void shade(QPainter &p, const QRect &r, QRgb buttonFace, QRgb colour, const QImage *mask,
               const QImage &shading);

    TPosMenu &m_menus;
    // Items come from the process's pool and live as long as it, so the key stays theirs.
    std::unordered_map<const TMyMenuItem *, QImage> m_faces;
    std::vector<GifImage> m_gifCache;
    QImage m_workA;
    QImage m_workB;
};

} // namespace norvik
