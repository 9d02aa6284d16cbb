/*
 * Shows a modal dialog that lists the picture files of one folder and previews the one picked.
 * SetFolder fills the list and empties the preview; a change of the current row runs
 * FileListBox1Click, which decodes the file into m_picture and writes the caption. showPicture
 * draws from m_picture, both then and whenever the preview is resized, so the full-size image
 * stays the one source. The caller sets the folder, runs the dialog and then reads FileName.
 */
#include "ImageBrowser.h"

#include "till/screen/sales/StartUpForms.h"
#include "till/screen/sales/StartScreen.h"
#include "widgets/FormLook.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstddef>
#include <functional>
#include <string>

namespace norvik {

namespace {

// The preview: the picture shrunk to the panel whenever the panel's size changes.
class PreviewLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnResize;

protected:
    // The base class goes first. OnResize then scales from the full picture again, so repeated
    // resizing does not wear the preview down.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        if (OnResize)
            OnResize();
    }
};

// A picture previewed is read whole into memory: none larger.
constexpr std::size_t PictureLimit = 16 * 1024 * 1024;

} // namespace

// Decides what SetFolder lists. FileListBox1Click keeps its own list of the same six extensions: a
// type added only here would be listed, but picking it would leave the previous preview and
// caption standing.
const QStringList TfImageBrowser::Mask{QStringLiteral("*.bmp"), QStringLiteral("*.ico"), QStringLiteral("*.wmf"),
                                       QStringLiteral("*.emf"), QStringLiteral("*.gif"), QStringLiteral("*.jpg")};

TfImageBrowser::TfImageBrowser(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fImageBrowser"));
    setWindowTitle(QStringLiteral("Image"));
    m_prefix = windowTitle() + QStringLiteral(" - ");
    setModal(true);
    resize(560, 380);

    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setFixedWidth(200);
    // Bound to the current row rather than to a mouse click, so moving through the list with the
    // arrow keys previews too.
    connect(FileListBox1, &QListWidget::currentRowChanged, this, [this] { FileListBox1Click(); });

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *preview = new PreviewLabel(panel);
    preview->OnResize = [this] { showPicture(); };
    Image1 = preview;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // The picture does not size the panel.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(Image1);

    const auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        QPalette look = b->palette();
        look.setColor(QPalette::Button, sysColour(SysColour::BtnFace));
        look.setColor(QPalette::ButtonText, sysColour(SysColour::WindowText));
        b->setPalette(look);
        b->setFont(formFont(QStringLiteral("Arial"), 12));
        b->setMinimumSize(100, 36);
        return b;
    };
    CM_OK = button(QStringLiteral("CM_OK"), QStringLiteral("&OK"));
    CM_Cancel = button(QStringLiteral("CM_Cancel"), QStringLiteral("&Cancel"));
    CM_OK->setDefault(true);
    // Otherwise Cancel would become the default button while it has the focus, and Enter would no
    // longer mean OK.
    CM_Cancel->setAutoDefault(false);
    connect(CM_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(CM_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(FileListBox1);
    top->addWidget(panel, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CM_OK);
    buttons->addWidget(CM_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

void TfImageBrowser::Register(StartUpForms &forms)
{
    if (forms.IsRegistered(QStringLiteral("TfImageBrowser")))
        return;
    // The maker may run more than once: it makes a browser only when the screen has none. The
    // screen, as Qt parent, deletes it.
    forms.Register(QStringLiteral("TfImageBrowser"), [](TStartScreen &screen) {
        if (!Of(screen.ScreenWidget()))
            new TfImageBrowser(screen.ScreenWidget());
    });
}

TfImageBrowser *TfImageBrowser::Of(QWidget *screen)
{
    return DirectChildForm<TfImageBrowser>(screen);
}

void TfImageBrowser::SetFolder(const QString &folder)
{
    m_folder = folder;
    // Holds to the end of the function, so that emptying and refilling the list cannot run
    // FileListBox1Click halfway through.
    const QSignalBlocker quiet(FileListBox1);
    FileListBox1->clear();
    m_picture = QImage();
    showPicture();
    // Cuts the " - " off again: "Image - " becomes "Image", the caption with no file picked.
    setWindowTitle(m_prefix.left(m_prefix.size() - 3));
    // Regular files only: a link or a FIFO planted in the folder is not offered.
    const SharedFolder dir(FileResolver::nativePath(folder));
    QStringList names;
    for (const std::string &native : dir.names()) {
        const QString name = QFile::decodeName(native.c_str());
        if (QDir::match(Mask, name) && dir.isRegular(native))
            names << name;
    }
    names.sort(Qt::CaseInsensitive);
    FileListBox1->addItems(names);
}

QString TfImageBrowser::FileName() const
{
    const QListWidgetItem *item = FileListBox1->currentItem();
    // An item can be current without being selected, for example when the list only got the focus;
    // that does not count as a choice.
    return item && item->isSelected() ? QDir(m_folder).filePath(item->text()) : QString();
}

void TfImageBrowser::FileListBox1Click()
{
    const QListWidgetItem *item = FileListBox1->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    // Upper case, and the dot with at most three letters: "Menu.Bmp" gives ".BMP".
    const QString ext = (u'.' + QFileInfo(name).suffix()).toUpper().left(4);
    static const QStringList previewed{".BMP", ".ICO", ".WMF", ".EMF", ".GIF", ".JPG"};
    if (!previewed.contains(ext))
        return;
    QByteArray bytes;
    QString error;
    // Emptied before the read, so that a file that fails to load clears the preview instead of
    // leaving the previous picture under the new name.
    m_picture = QImage();
    if (FileResolver::readInSubfolder(QDir(m_folder).filePath(name), PictureLimit, bytes, error)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The bytes decide the format, not the file name: a PNG named x.bmp is still shown, and
        // the caption gives its size because that test looks only at the extension.
        reader.setDecideFormatFromContent(true);
        m_picture = reader.read();
    }
    showPicture();
    QString caption = m_prefix + name;
    if (ext == u".BMP" && !m_picture.isNull())
        caption += QStringLiteral(" (%1 x %2)").arg(m_picture.width()).arg(m_picture.height());
    setWindowTitle(caption);
}

// Works from m_picture and the label's present size, and may be called at any time. A 600 x 400
// picture in a 300 x 300 panel is shown as 300 x 200; one of 80 x 50 stays as it is. A label
// without width or height gets the picture unscaled.
void TfImageBrowser::showPicture()
{
    if (m_picture.isNull()) {
        Image1->clear();
        return;
    }
    // Shrunk to the panel when larger, never enlarged.
    QPixmap shown = QPixmap::fromImage(m_picture);
    if (Image1->width() > 0 && Image1->height() > 0 &&
        (shown.width() > Image1->width() || shown.height() > Image1->height()))
        shown = shown.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image1->setPixmap(shown);
}

} // namespace norvik
