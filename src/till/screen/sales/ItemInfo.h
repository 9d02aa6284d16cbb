#pragma once

#include "till/sale/modules/ItemDetails.h"

#include <QDialog>
#include <QHash>
#include <array>
#include <cstddef>
#include <functional>

class QAudioOutput;
class QBuffer;
class QGroupBox;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QListWidget;
class QMediaPlayer;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QVideoWidget;

namespace norvik {

class SaleModules;
class TMenuActions;

// "Stock Item Information": an item looked up by words of its caption (with a department or group
// filter) in the item cache, its prices, stock, supplier, sales to date, cost, notes and media from
// the store's tables and media folder (TItemDetails), and "Sell This Item". Pictures load through
// QImageReader; video and sound through Qt Multimedia, and a file the platform cannot play leaves
// its player stopped. Made for one show over the till's sale modules and the controller's menu
// actions; main thread.
class TfItemInfo : public QDialog {
public:
    TfItemInfo(SaleModules &Sale, TMenuActions &Menus, QWidget *parent = nullptr);
    ~TfItemInfo() override;

    // The details of Code, on "Det&ails" (blank notes) or "N&otes", modal.
    void ShowItem(const QString &Code);
    // The search page, modal.
    void ShowSearch();
    // Fills the heading and the details page.
    void ShowDetails(const QString &Code);

    // Handlers.
    void CM_SearchDClick();
    void ID_DescClick();
    void ID_DeptFilterClick();
    void ID_GroupFilterClick();
    void SrchGridClick(int Row);
    void SrchGridDblClick(int Row);
    void CM_SellItemClick();
    void CM_PrintNotesClick();
    void NotesPgDownClick();
    void NotesPgUpClick();
    void TB_MediaShow();
    void TB_MediaHide();
    void CM_VideoClick();

    // The notes print (the sales form hands the start screen's printer); unset: not printed.
    std::function<void(const QList<QByteArray> &Lines)> PrintLines;

    QLabel *ID_StockItem;
    QPushButton *CM_SellItem, *CM_Done;
    QTabWidget *PC;
    QWidget *TB_Search, *TB_Details, *TB_Notes, *TB_Media;
    QLineEdit *ID_Desc;
    QRadioButton *ID_DeptFilter, *ID_GroupFilter;
    QListWidget *ID_Group;
    QPushButton *CM_SearchD;
    QTableWidget *SrchGrid;
    QGroupBox *GRP_Special;
    // The details page's value labels by field or label name (PLU_NUM, PRICE1, ID_QtyOnHand, ...).
    QHash<QString, QLabel *> DetailLabels;
    QPlainTextEdit *NotesMemo;
    QPushButton *CM_PrintNotes, *NotesPgDown, *NotesPgUp;
    QStackedWidget *MediaBook;
    QWidget *NoMedia, *Picture, *Movie, *Sound;
    QLabel *Image1;
    QWidget *MoviePanel;
    QVideoWidget *VideoPanel;
    QPushButton *CM_Video;
    // The players' buttons: play, pause, stop and back to the start, of the video and the sound.
    QPushButton *VideoPlay, *VideoPause, *VideoStop, *VideoPrev;
    QPushButton *AudioPlay, *AudioPause, *AudioStop, *AudioBack;
    // The players, made at the first video or sound shown.
    QMediaPlayer *VideoPlayer = nullptr;
    QMediaPlayer *AudioPlayer = nullptr;

    // The media rules of the current item (TItemDetails::Media).
    const TItemDetails::TMedia &MediaShown() const { return m_media; }
    QString ShownCode() const { return m_code; }

private:
    void openVideo();
    // The whole of a media file through the shared-file helper; a refusal is logged naming it.
    bool readMedia(const QString &Path, std::size_t Limit, QByteArray &Bytes);
    // Hands Player the bytes of the file at Path from memory, in place of those it held.
    void giveSource(QMediaPlayer *Player, QBuffer *&Held, const QString &Path, const QByteArray &Bytes);
    // A row of play, pause, stop and back buttons for the player that Player gives when pressed.
    QHBoxLayout *playerButtons(QWidget *Page, const char *Prefix, const QString &BackCaption,
                               const std::function<QMediaPlayer *()> &Player,
                               std::array<QPushButton **, 4> Buttons);
    void runModal(int Tab);

    SaleModules &m_sale;
    TMenuActions &m_menus;
    TItemDetails m_details;
    TItemDetails::TMedia m_media;
    QString m_code;
    QAudioOutput *m_audioOut = nullptr;
    // The bytes each player plays from.
    QBuffer *m_videoBytes = nullptr;
    QBuffer *m_audioBytes = nullptr;
};

} // namespace norvik
