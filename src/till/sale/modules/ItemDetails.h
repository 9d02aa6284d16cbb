#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>

namespace norvik {

class SaleModules;

// What the item information dialog shows without its window: one item's details from the store's
// item and stock tables, the caption search of the item cache with a department or group filter, the
// item's media files and the lines of its notes for printing. The tables are opened for each call
// and closed again when this call opened them (also on failure). Main thread.
class TItemDetails {
public:
    explicit TItemDetails(SaleModules &Sale);

    // The Details labels, in their order on the page, as name and text: ID_StockItem (the heading),
    // PLU_NUM, PRICE1..PRICE6, QSALEP_MTD, QSALEP_YTD, SPECIAL1, GRP_Special ("true" shown, "false"
    // hidden), ID_StockCode, ID_QtyOnHand, ID_OnOrder, ID_Supplier, ID_Location, ID_ItemCost, and
    // StartTab ("Details" with blank notes, else "Notes"). A code not in the item table shows its
    // first item; an empty table gives no rows.
    using TLabels = QList<QPair<QString, QString>>;
    TLabels Show(const QString &Code);
    // The item's notes, one line per element (empty when none).
    QStringList Notes(const QString &Code);

    // Items whose caption holds every word of Words (split at blanks, each matched literally),
    // narrowed by Filter 'D' (department) or 'G' (group) to Number (-1: no filter): code and caption,
    // both trimmed.
    struct TFound {
        QString Code;
        QString Caption;
    };
    QList<TFound> Search(const QString &Words, char Filter, int Number);
    // "number=description" pairs of the departments or groups, "-1=No Filter" first.
    QStringList FilterEntries(char Filter);

    // The media page for an item, a pure function of which files exist in the media folder: the
    // picture (".jpg", else ".bmp"), the video (".avi", else ".wmv"), the sound (".wav"). Page
    // "Picture", "Movie", "Sound" or "NoMedia"; ShowVideo with both a picture and a video. A code
    // holding "/", "\" or ".." has no media.
    struct TMedia {
        QString Page = QStringLiteral("NoMedia");
        QString Picture;
        QString Video;
        QString Sound;
        bool ShowVideo = false;
    };
    static TMedia Media(const QString &MediaFolder, const QString &Code);
    TMedia Media(const QString &Code) const;
    // Media files are read whole into memory through the shared-file helper before a player or an
    // image reader gets them; a file past its bound is refused unread.
    static constexpr std::size_t PictureLimit = 16 * 1024 * 1024;
    static constexpr std::size_t SoundLimit = 16 * 1024 * 1024;
    static constexpr std::size_t VideoLimit = 64 * 1024 * 1024;
    // The frame size in the RIFF "avih" header at the start of an AVI file's bytes; false for a
    // short or malformed one (Size untouched).
    static bool AviFrameSize(const QByteArray &Head, QSize &Size);
    // Frame shrunk (aspect kept) to fit Panel; a frame that fits is kept.
    static QSize FitFrame(QSize Frame, QSize Panel);

    // The notes print: "¦T1" + heading + "¦T0", an empty line and the note lines, each text made
    // safe by Plain so that only the builder's codes are markup.
    QList<QByteArray> NotesLines(const QString &Code, const std::function<QByteArray(const QString &)> &Plain);

private:
    SaleModules &m_sale;
};

} // namespace norvik
