/*
 * Builds and runs the modal stock item form, whose four tabs search for an item and show its
 * details, notes and media. A single search hit or a clicked row leads to ShowDetails, which fills
 * the labels and the notes and sets m_code; selling, note printing and the media page work from
 * that code. TB_MediaShow asks for the item's media rules, loads the picture and hands video or
 * sound to players that are made on first use. Media files are read whole into memory, and a
 * player's buffer has to stay alive until giveSource has detached it.
 */
#include "ItemInfo.h"

#include "core/FileResolver.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/NamedButton.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/modules/SaleModules.h"
#include "widgets/ClickFilter.h"
#include "widgets/ColourTabBar.h"
#include "widgets/FormLook.h"

#include <QApplication>
#include <QAudioOutput>
#include <QBuffer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace norvik {

namespace {

// Makes the page without a parent; the tab widget or the media stack it is added to takes
// ownership.
QWidget *page(const char *name)
{
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    return w;
}

// The group list shows the text after "=" of each "number=name" entry.
QListWidgetItem *groupItem(const QString &Entry)
{
    // For an entry "12=Drinks", eq is 2, so the row shows "Drinks" and keeps "12" for the search
    // filter. Without an equals sign indexOf gives -1, and both mid(0) and left(-1) return the
    // whole entry.
    const qsizetype eq = Entry.indexOf(u'=');
    auto *item = new QListWidgetItem(Entry.mid(eq + 1));
    item->setData(Qt::UserRole, Entry.left(eq));
    return item;
}

// These are tab positions and must follow the order of the addTab calls in the constructor.
constexpr int TabSearch = 0, TabDetails = 1, TabNotes = 2, TabMedia = 3;

} // namespace

// Creates the widgets first and connects them at the end. The players stay null until a video or
// sound is shown.
TfItemInfo::TfItemInfo(SaleModules &Sale, TMenuActions &Menus, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sale(Sale), m_menus(Menus), m_details(Sale)
{
    setObjectName(QStringLiteral("fItemInfo"));
    setWindowTitle(QStringLiteral("Stock Item Information"));
    setModal(true);
    resize(465, 553);
    setFont(formFont(QStringLiteral("Arial"), 10, false));
    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    ID_StockItem = new QLabel(this);
    ID_StockItem->setObjectName(QStringLiteral("ID_StockItem"));
    ID_StockItem->setFont(formFont(QStringLiteral("Arial"), 12, true));
    ID_StockItem->setWordWrap(true);
    CM_SellItem = namedButton(this, "CM_SellItem", QStringLiteral("Sell This Item"));
    top->addWidget(ID_StockItem, 1);
    top->addWidget(CM_SellItem);
    outer->addLayout(top);

    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    outer->addWidget(PC, 1);
    TB_Search = page("TB_Search");
    TB_Details = page("TB_Details");
    TB_Notes = page("TB_Notes");
    TB_Media = page("TB_Media");
    PC->addTab(TB_Search, QStringLiteral("&Search"));
    PC->addTab(TB_Details, QStringLiteral("Det&ails"));
    PC->addTab(TB_Notes, QStringLiteral("N&otes"));
    PC->addTab(TB_Media, QStringLiteral("Me&dia"));
    ColourPageTabs(PC);

    // Search.
    auto *search = new QVBoxLayout(TB_Search);
    auto *words = new QHBoxLayout;
    ID_Desc = new QLineEdit(TB_Search);
    ID_Desc->setObjectName(QStringLiteral("ID_Desc"));
    ID_Desc->setMaxLength(40);
    CM_SearchD = namedButton(TB_Search, "CM_SearchD", QStringLiteral("Search"));
    words->addWidget(ID_Desc, 1);
    words->addWidget(CM_SearchD);
    search->addLayout(words);
    auto *filters = new QHBoxLayout;
    ID_DeptFilter = new QRadioButton(QStringLiteral("Department"), TB_Search);
    ID_DeptFilter->setObjectName(QStringLiteral("ID_DeptFilter"));
    ID_GroupFilter = new QRadioButton(QStringLiteral("Group"), TB_Search);
    ID_GroupFilter->setObjectName(QStringLiteral("ID_GroupFilter"));
    filters->addWidget(ID_DeptFilter);
    filters->addWidget(ID_GroupFilter);
    search->addLayout(filters);
    ID_Group = new QListWidget(TB_Search);
    ID_Group->setObjectName(QStringLiteral("ID_Group"));
    ID_Group->setMaximumHeight(110);
    search->addWidget(ID_Group);
    search->addWidget(new QLabel(QStringLiteral("Items Found"), TB_Search));
    SrchGrid = new QTableWidget(0, 2, TB_Search);
    SrchGrid->setObjectName(QStringLiteral("SrchGrid"));
    SrchGrid->setColumnWidth(0, 134);
    SrchGrid->setColumnWidth(1, 248);
    SrchGrid->verticalHeader()->setDefaultSectionSize(30);
    SrchGrid->verticalHeader()->hide();
    SrchGrid->horizontalHeader()->hide();
    SrchGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SrchGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    search->addWidget(SrchGrid, 1);

    // Details.
    auto *details = new QFormLayout(TB_Details);
    // Adds a caption and an empty value label to the form and files the label under its name,
    // which is how ShowDetails later finds it. The parent is the widget that carries the form
    // layout, so SPECIAL1 ends up inside GRP_Special and hides with it.
    auto addValue = [&](const QString &name, const QString &caption, QFormLayout *form) {
        auto *value = new QLabel(form->parentWidget());
        value->setObjectName(name);
        value->setAccessibleName(caption);
        form->addRow(caption, value);
        DetailLabels.insert(name, value);
    };
    addValue(QStringLiteral("PLU_NUM"), QStringLiteral("PLU #"), details);
    for (int n = 1; n <= 6; ++n)
        addValue(QStringLiteral("PRICE%1").arg(n), QStringLiteral("Price %1").arg(n), details);
    addValue(QStringLiteral("QSALEP_MTD"), QStringLiteral("Sales MTD -"), details);
    addValue(QStringLiteral("QSALEP_YTD"), QStringLiteral("Sales YTD -"), details);
    GRP_Special = new QGroupBox(QStringLiteral("Special Price"), TB_Details);
    GRP_Special->setObjectName(QStringLiteral("GRP_Special"));
    auto *special = new QFormLayout(GRP_Special);
    addValue(QStringLiteral("SPECIAL1"), QStringLiteral("Special"), special);
    details->addRow(GRP_Special);
    addValue(QStringLiteral("ID_StockCode"), QStringLiteral("Stock Code"), details);
    addValue(QStringLiteral("ID_QtyOnHand"), QStringLiteral("On Hand"), details);
    addValue(QStringLiteral("ID_OnOrder"), QStringLiteral("On Order"), details);
    addValue(QStringLiteral("ID_Supplier"), QStringLiteral("Supplier"), details);
    addValue(QStringLiteral("ID_Location"), QStringLiteral("Location"), details);
    addValue(QStringLiteral("ID_ItemCost"), QStringLiteral("Item Cost"), details);

    // Notes.
    auto *notes = new QVBoxLayout(TB_Notes);
    NotesMemo = new QPlainTextEdit(TB_Notes);
    NotesMemo->setObjectName(QStringLiteral("NOTES"));
    NotesMemo->setReadOnly(true);
    notes->addWidget(NotesMemo, 1);
    auto *noteButtons = new QHBoxLayout;
    CM_PrintNotes = namedButton(TB_Notes, "CM_PrintNotes", QStringLiteral("&Print"));
    NotesPgDown = namedButton(TB_Notes, "NotesPgDown", QStringLiteral("Page Do&wn"));
    NotesPgUp = namedButton(TB_Notes, "NotesPgUp", QStringLiteral("Page &Up"));
    noteButtons->addWidget(CM_PrintNotes);
    noteButtons->addWidget(NotesPgDown);
    noteButtons->addWidget(NotesPgUp);
    notes->addLayout(noteButtons);

    // Media.
    auto *media = new QVBoxLayout(TB_Media);
    MediaBook = new QStackedWidget(TB_Media);
    MediaBook->setObjectName(QStringLiteral("MediaBook"));
    media->addWidget(MediaBook, 1);
    NoMedia = page("NoMedia");
    auto *none = new QLabel(QStringLiteral("There is no picture or instructional media available for this PLU item."),
                            NoMedia);
    none->setWordWrap(true);
    (new QVBoxLayout(NoMedia))->addWidget(none);
    Picture = page("Picture");
    Picture->setStyleSheet(QStringLiteral("background: black"));
    Image1 = new QLabel(Picture);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(Picture))->addWidget(Image1);
    Movie = page("Movie");
    MoviePanel = new QWidget(Movie);
    MoviePanel->setObjectName(QStringLiteral("MoviePanel"));
    MoviePanel->setFixedSize(345, 300);
    VideoPanel = new QVideoWidget(MoviePanel);
    VideoPanel->setObjectName(QStringLiteral("VideoPanel"));
    VideoPanel->setGeometry(0, 0, 345, 300);
    auto *movie = new QVBoxLayout(Movie);
    movie->addWidget(MoviePanel, 0, Qt::AlignCenter);
    // The lambda reads VideoPlayer at each press, because the player doesn't exist yet while the
    // buttons are being built.
    movie->addLayout(playerButtons(Movie, "Video", QStringLiteral("Previous"), [this] { return VideoPlayer; },
                                   {&VideoPlay, &VideoPause, &VideoStop, &VideoPrev}));
    Sound = page("Sound");
    auto *sound = new QVBoxLayout(Sound);
    sound->addWidget(new QLabel(QStringLiteral("Audio Media"), Sound));
    sound->addLayout(playerButtons(Sound, "Audio", QStringLiteral("Back"), [this] { return AudioPlayer; },
                                   {&AudioPlay, &AudioPause, &AudioStop, &AudioBack}));
    sound->addStretch();
    for (QWidget *w : {NoMedia, Picture, Movie, Sound})
        MediaBook->addWidget(w);
    CM_Video = namedButton(TB_Media, "CM_Video", QStringLiteral("Show Video"));
    CM_Video->hide();
    media->addWidget(CM_Video);

    CM_Done = namedButton(this, "CM_Done", QStringLiteral("&Done"));
    outer->addWidget(CM_Done);

    connect(CM_SearchD, &QPushButton::clicked, this, &TfItemInfo::CM_SearchDClick);
    connect(ID_Desc, &QLineEdit::returnPressed, this, &TfItemInfo::CM_SearchDClick);
    new ClickFilter(ID_Desc, [this] { ID_DescClick(); });
    connect(ID_DeptFilter, &QRadioButton::clicked, this, &TfItemInfo::ID_DeptFilterClick);
    connect(ID_GroupFilter, &QRadioButton::clicked, this, &TfItemInfo::ID_GroupFilterClick);
    connect(SrchGrid, &QTableWidget::cellClicked, this, [this](int Row, int) { SrchGridClick(Row); });
    connect(SrchGrid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) { SrchGridDblClick(Row); });
    connect(CM_SellItem, &QPushButton::clicked, this, &TfItemInfo::CM_SellItemClick);
    connect(CM_PrintNotes, &QPushButton::clicked, this, &TfItemInfo::CM_PrintNotesClick);
    connect(NotesPgDown, &QPushButton::clicked, this, &TfItemInfo::NotesPgDownClick);
    connect(NotesPgUp, &QPushButton::clicked, this, &TfItemInfo::NotesPgUpClick);
    connect(CM_Video, &QPushButton::clicked, this, &TfItemInfo::CM_VideoClick);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the tabs were added, as QTabWidget also reports the first addTab as a
    // change. Leaving the media page for another tab stops playback through TB_MediaHide.
    connect(PC, &QTabWidget::currentChanged, this, [this](int Tab) {
        if (Tab == TabMedia)
            TB_MediaShow();
        else
            TB_MediaHide();
    });
}

// Stops playback while the video widget and the buffers the players read from still exist; as
// children of the form they are deleted after this body. A player that was never needed is null.
TfItemInfo::~TfItemInfo()
{
    for (QMediaPlayer *player : {VideoPlayer, AudioPlayer})
        if (player)
            player->stop();
}

void TfItemInfo::runModal(int Tab)
{
    PC->setCurrentIndex(Tab);
    if (Tab == TabMedia)
        TB_MediaShow();
    exec();
}

// Fills the form first, since the choice of tab depends on the notes just loaded: text other than
// white space opens the notes tab, blank notes open the details.
void TfItemInfo::ShowItem(const QString &Code)
{
    ShowDetails(Code);
    runModal(NotesMemo->toPlainText().trimmed().isEmpty() ? TabDetails : TabNotes);
}

void TfItemInfo::ShowSearch()
{
    runModal(TabSearch);
}

// Copies the name and text pairs that m_details returns into the widgets. The heading and the
// special price box are handled by name, other names are looked up in DetailLabels, and a name
// with no label there is skipped.
void TfItemInfo::ShowDetails(const QString &Code)
{
    const TItemDetails::TLabels labels = m_details.Show(Code);
    QString tab;
    for (const auto &label : labels) {
        if (label.first == QLatin1String("ID_StockItem"))
            ID_StockItem->setText(label.second);
        else if (label.first == QLatin1String("GRP_Special"))
            GRP_Special->setVisible(label.second == QLatin1String("true"));
        else if (QLabel *value = DetailLabels.value(label.first))
            value->setText(label.second);
        // The current code comes from the PLU_NUM text and not from the Code argument, so later
        // steps use the number that is on display.
        if (label.first == QLatin1String("PLU_NUM"))
            m_code = label.second;
    }
    NotesMemo->setPlainText(m_details.Notes(m_code).join(u'\n'));
    // With the media page already open no tab change will occur, so the new item's media is loaded
    // directly.
    if (PC->currentIndex() == TabMedia)
        TB_MediaShow();
}

// Searches by the words typed, narrowed by the chosen department or group. No filter is passed as
// 0 with number -1; with Group checked and "12=Drinks" current, Search receives 'G' and 12. A
// checked filter with no current row still passes its letter, with -1 as the number.
void TfItemInfo::CM_SearchDClick()
{
    int number = -1;
    char filter = 0;
    if (ID_DeptFilter->isChecked() || ID_GroupFilter->isChecked()) {
        filter = ID_DeptFilter->isChecked() ? 'D' : 'G';
        if (QListWidgetItem *item = ID_Group->currentItem())
            number = item->data(Qt::UserRole).toInt();
    }
    const QList<TItemDetails::TFound> found = m_details.Search(ID_Desc->text(), filter, number);
    SrchGrid->setRowCount(0);
    SrchGrid->setRowCount(int(found.size()));
    for (int r = 0; r < found.size(); ++r) {
        SrchGrid->setItem(r, 0, new QTableWidgetItem(found[r].Code));
        SrchGrid->setItem(r, 1, new QTableWidgetItem(found[r].Caption));
    }
    if (found.isEmpty()) {
        m_sale.Services().Ui.MessageOk(QStringLiteral("No matching items found !"), QStringLiteral("Caption Search"));
    } else if (found.size() == 1) {
        ShowDetails(found[0].Code);
        PC->setCurrentIndex(TabDetails);
    }
}

// With a touch screen, a click in the box opens the keyboard prompt, given the present text and
// the box's limit of 40 characters, and the search follows at once. Without one, the click is left
// to ordinary typing.
void TfItemInfo::ID_DescClick()
{
    if (!m_sale.Foundation().Store().GetTouchScreen())
        return;
    ID_Desc->setText(keyboardPrompter().text(ID_Desc->text(), ID_Desc->maxLength(), QStringLiteral("Enter String")));
    CM_SearchDClick();
}

void TfItemInfo::ID_DeptFilterClick()
{
    ID_Group->clear();
    for (const QString &entry : m_details.FilterEntries('D'))
        ID_Group->addItem(groupItem(entry));
    // Picks the first row so that a search has a number to filter by straight away; in an empty
    // list this selects nothing and the number stays -1.
    ID_Group->setCurrentRow(0);
}

void TfItemInfo::ID_GroupFilterClick()
{
    ID_Group->clear();
    for (const QString &entry : m_details.FilterEntries('G'))
        ID_Group->addItem(groupItem(entry));
    ID_Group->setCurrentRow(0);
}

void TfItemInfo::SrchGridClick(int Row)
{
    if (QTableWidgetItem *code = SrchGrid->item(Row, 0))
        ShowDetails(code->text());
}

void TfItemInfo::SrchGridDblClick(int Row)
{
    SrchGridClick(Row);
    PC->setCurrentIndex(TabDetails);
}

void TfItemInfo::CM_SellItemClick()
{
    // accept() hides the form, but exec() returns only after this handler has ended, so SellCode
    // still runs inside the form's modal loop. The code is copied beforehand, and with no item
    // shown yet it is empty and nothing is sold.
    const QString code = m_code;
    accept();
    if (!code.isEmpty())
        m_menus.SellCode(code, QString());
}

void TfItemInfo::CM_PrintNotesClick()
{
    const QList<QByteArray> lines =
        m_details.NotesLines(m_code, [](const QString &s) { return PrintMarkup::plain(s); });
    if (PrintLines)
        PrintLines(lines);
}

void TfItemInfo::NotesPgDownClick()
{
    QScrollBar *bar = NotesMemo->verticalScrollBar();
    bar->setValue(bar->value() + bar->pageStep());
}

void TfItemInfo::NotesPgUpClick()
{
    QScrollBar *bar = NotesMemo->verticalScrollBar();
    bar->setValue(bar->value() - bar->pageStep());
}

// Reloads the media page for m_code: silences what was playing, loads the picture if there is one,
// prepares video or sound as the page name asks, then turns the stack to that page. It runs on
// entry to the tab and again when the item changes while the tab is open.
void TfItemInfo::TB_MediaShow()
{
    for (QMediaPlayer *player : {VideoPlayer, AudioPlayer})
        if (player)
            player->stop();
    m_media = m_details.Media(m_code);
    Image1->clear();
    QByteArray picture;
    // The picture is loaded whatever page is due, so CM_VideoClick can turn to it without reading
    // the file.
    if (!m_media.Picture.isEmpty() && readMedia(m_media.Picture, TItemDetails::PictureLimit, picture)) {
        QBuffer bytes(&picture);
        bytes.open(QIODevice::ReadOnly);
        QImageReader reader(&bytes);
        reader.setAutoTransform(true);
        // The picture is fitted into the fixed 345 by 300 panel size: 1380 by 600 pixels is drawn
        // as 345 by 150.
        const QImage image = reader.read();
        // An unreadable picture leaves the page black.
        if (!image.isNull())
            Image1->setPixmap(QPixmap::fromImage(image).scaled(MoviePanel->size(), Qt::KeepAspectRatio));
    }
    if (m_media.Page == QLatin1String("Movie"))
        openVideo();
    if (m_media.Page == QLatin1String("Sound")) {
        if (!AudioPlayer) {
            AudioPlayer = new QMediaPlayer(this);
            AudioPlayer->setObjectName(QStringLiteral("AudioPlayer"));
            m_audioOut = new QAudioOutput(this);
            AudioPlayer->setAudioOutput(m_audioOut);
        }
        QByteArray sound;
        if (readMedia(m_media.Sound, TItemDetails::SoundLimit, sound))
            giveSource(AudioPlayer, m_audioBytes, m_media.Sound, sound);
    }
    // A page name other than these three falls through to the page that says there is no media.
    MediaBook->setCurrentWidget(m_media.Page == QLatin1String("Picture") ? Picture
                                : m_media.Page == QLatin1String("Movie") ? Movie
                                : m_media.Page == QLatin1String("Sound") ? Sound
                                                                         : NoMedia);
    // Resets the caption, since CM_VideoClick may have left "Show Picture" on the button for the
    // previous item.
    CM_Video->setText(QStringLiteral("Show Video"));
    CM_Video->setVisible(m_media.ShowVideo);
}

void TfItemInfo::TB_MediaHide()
{
    CM_Video->hide();
    for (QMediaPlayer *player : {VideoPlayer, AudioPlayer})
        if (player)
            player->stop();
}

// Reads the video, fits its frame into the panel and gives it to the player without starting it. A
// file that can't be read returns before the widget or the player is touched.
void TfItemInfo::openVideo()
{
    QSize frame = MoviePanel->size();
    QByteArray video;
    if (!readMedia(m_media.Video, TItemDetails::VideoLimit, video))
        return;
    if (m_media.Video.toUpper().contains(QLatin1String(".AVI"))) {
        // A file that cannot be read as AVI ends this step: no player.
        if (!TItemDetails::AviFrameSize(video, frame))
            return;
    }
    // Centres the fitted frame in the 345 by 300 panel: a frame of 345 by 194 goes to x 0, y 53.
    const QSize fitted = TItemDetails::FitFrame(frame, MoviePanel->size());
    VideoPanel->setGeometry((MoviePanel->width() - fitted.width()) / 2, (MoviePanel->height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
    if (!VideoPlayer) {
        VideoPlayer = new QMediaPlayer(this);
        VideoPlayer->setObjectName(QStringLiteral("VideoPlayer"));
        VideoPlayer->setVideoOutput(VideoPanel);
    }
    // The first frame shows once the player has it; a format it cannot play leaves it stopped.
    giveSource(VideoPlayer, m_videoBytes, m_media.Video, video);
    VideoPlayer->setPosition(0);
}

// Bytes is usable only when the result is true; on false the reason has already been logged and
// the caller just leaves the file out.
bool TfItemInfo::readMedia(const QString &Path, std::size_t Limit, QByteArray &Bytes)
{
    QString error;
    if (FileResolver::readInSubfolder(Path, Limit, Bytes, error))
        return true;
    TillLog(QStringLiteral("Item media: %1; not shown").arg(error));
    return false;
}

// Held is a reference to the form's own pointer, so the caller's m_videoBytes or m_audioBytes
// follows the new buffer. The player doesn't own the device it reads, so the buffer is a child of
// the form and is replaced only after the player has been detached. The path serves as a hint to
// the format; the data comes from memory.
void TfItemInfo::giveSource(QMediaPlayer *Player, QBuffer *&Held, const QString &Path, const QByteArray &Bytes)
{
    // The player lets go of the old bytes before they go.
    Player->setSourceDevice(nullptr);
    delete Held;
    Held = new QBuffer(this);
    Held->setData(Bytes);
    Held->open(QIODevice::ReadOnly);
    Player->setSourceDevice(Held, QUrl::fromLocalFile(Path));
}

// Builds the buttons and stores each one through Buttons, whose order has to match the actions:
// play, pause, stop, back. Object names join the prefix and the caption, so "Video" gives
// VideoPlay and "Audio" with "Back" gives AudioBack.
QHBoxLayout *TfItemInfo::playerButtons(QWidget *Page, const char *Prefix, const QString &BackCaption,
                                       const std::function<QMediaPlayer *()> &Player,
                                       std::array<QPushButton **, 4> Buttons)
{
    auto *row = new QHBoxLayout;
    const QString prefix = QLatin1String(Prefix);
    const QList<std::pair<QString, std::function<void(QMediaPlayer &)>>> actions = {
        {QStringLiteral("Play"), [](QMediaPlayer &p) { p.play(); }},
        {QStringLiteral("Pause"), [](QMediaPlayer &p) { p.pause(); }},
        {QStringLiteral("Stop"), [](QMediaPlayer &p) { p.stop(); }},
        {BackCaption, [](QMediaPlayer &p) { p.setPosition(0); }}};
    for (int i = 0; i < 4; ++i) {
        const QString name = prefix + actions[i].first;
        auto *b = namedButton(Page, name.toLatin1().constData(), actions[i].first);
        b->setMinimumHeight(40);
        connect(b, &QPushButton::clicked, this, [Player, act = actions[i].second] {
            // No player yet (no file, or one that could not be opened): nothing to do.
            if (QMediaPlayer *player = Player())
                act(*player);
        });
        row->addWidget(b);
        *Buttons[size_t(i)] = b;
    }
    return row;
}

// Switches between the picture and the movie page. Turning to the movie loads the video again
// through openVideo, from its start; turning back stops it first so that it doesn't play on
// unseen.
void TfItemInfo::CM_VideoClick()
{
    if (MediaBook->currentWidget() == Picture) {
        MediaBook->setCurrentWidget(Movie);
        CM_Video->setText(QStringLiteral("Show Picture"));
        openVideo();
    } else {
        if (VideoPlayer)
            VideoPlayer->stop();
        MediaBook->setCurrentWidget(Picture);
        CM_Video->setText(QStringLiteral("Show Video"));
    }
}

} // namespace norvik
