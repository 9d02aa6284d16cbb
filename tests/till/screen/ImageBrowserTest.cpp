// The button editor's picture browser on a folder of pictures in mixed letter cases.
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/base/TillClock.h"
#include "till/screen/start/ImageBrowser.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/start/TfWelcome.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;

namespace {

// A 1 x 1 GIF (Qt reads GIF but does not write it).
const QByteArray Gif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001"
                                           "000002024401003b");

// The QVERIFY returns from this helper alone, so after a failed open the caller still runs on. The
// file is closed, and its bytes flushed, when f goes out of scope.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The tests share one folder of pictures, made once in initTestCase. They only read it; damaged
// files go into a folder of their own, so the expected listing stays the same whatever runs first.
class ImageBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listsTheMaskInAnyCase();
    void selecting_data();
    void selecting();
    void okGivesTheFullPathAndCancelRejects();
    void madeWithTheStartUpsForms();

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

void ImageBrowserTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path() + "/Media";
    QVERIFY(QDir().mkpath(m_folder));
    // The 80 x 50 size turns up again in the caption expected for a.bmp.
    QImage bitmap(80, 50, QImage::Format_RGB32);
    bitmap.fill(QColor(200, 30, 30));
    QVERIFY(bitmap.save(m_folder + "/a.bmp", "BMP"));
    write(m_folder + "/B.GIF", Gif);
    QVERIFY(bitmap.save(m_folder + "/c.jpeg", "JPG"));
    write(m_folder + "/d.txt", "text");
    // A placeholder metafile: nothing here reads WMF.
    write(m_folder + "/e.wmf", QByteArray::fromHex("d7cdc69a0000") + QByteArray(40, '\0'));
    // A folder whose name fits the picture mask: it must not be listed as a file.
    QVERIFY(QDir().mkpath(m_folder + "/sub.bmp"));
}

void ImageBrowserTest::listsTheMaskInAnyCase()
{
    TfImageBrowser browser;
    QCOMPARE(browser.windowTitle(), QStringLiteral("Image"));
    browser.SetFolder(m_folder);
    QStringList listed;
    for (int i = 0; i < browser.FileListBox1->count(); ++i)
        listed << browser.FileListBox1->item(i)->text();
    // The order ignores case, as plain byte order would put B.GIF first. The mask passes over
    // c.jpeg and d.txt, and the folder sub.bmp is left out.
    QCOMPARE(listed, (QStringList{"a.bmp", "B.GIF", "e.wmf"}));
    // Filling the list selects nothing, so there is no file name yet.
    QCOMPARE(browser.FileName(), QString());
    QVERIFY(browser.CM_OK->isDefault());
    QCOMPARE(browser.CM_OK->font().pointSize(), 12);
}

// The preview column says whether a picture can be shown. The caption gives the size for the
// bitmap but not for the GIF, although both have a preview; a file that cannot be read still gets
// its name in the caption.
void ImageBrowserTest::selecting_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("preview");
    QTest::newRow("bitmap") << "a.bmp" << "Image - a.bmp (80 x 50)" << true;
    QTest::newRow("gif") << "B.GIF" << "Image - B.GIF" << true;
    QTest::newRow("metafile") << "e.wmf" << "Image - e.wmf" << false;
    QTest::newRow("damaged bitmap") << "f.bmp" << "Image - f.bmp" << false;
    QTest::newRow("empty jpg") << "g.jpg" << "Image - g.jpg" << false;
}

void ImageBrowserTest::selecting()
{
    QFETCH(QString, file);
    QFETCH(QString, caption);
    QFETCH(bool, preview);
    // The damaged pictures in a folder of their own.
    QTemporaryDir damaged;
    // Starts with the bitmap signature and goes on with junk, so the file looks like a bitmap but
    // cannot be decoded.
    write(damaged.path() + "/f.bmp", "BM" + QByteArray(60, '\x7f'));
    write(damaged.path() + "/g.jpg", QByteArray());
    // The good bitmap is copied too, because the test selects a.bmp first in whichever folder it
    // uses.
    QFile::copy(m_folder + "/a.bmp", damaged.path() + "/a.bmp");
    TfImageBrowser browser;
    browser.resize(560, 380);
    browser.show();
    // The rows for f.bmp and g.jpg are told apart by their first letter; a new row whose file
    // starts with f or g would also look in the damaged folder.
    browser.SetFolder(file.startsWith(u'f') || file.startsWith(u'g') ? damaged.path() : m_folder);
    // A picture shown first, so that an unreadable one is seen to empty the preview.
    const auto bitmap = browser.FileListBox1->findItems("a.bmp", Qt::MatchExactly);
    QCOMPARE(bitmap.size(), 1);
    browser.FileListBox1->setCurrentItem(bitmap.first());
    // Makes sure there is a preview to lose, or the empty preview expected later would prove
    // nothing.
    QVERIFY(!browser.Image1->pixmap().isNull());
    const auto items = browser.FileListBox1->findItems(file, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    browser.FileListBox1->setCurrentItem(items.first());
    QCOMPARE(browser.windowTitle(), caption);
    QCOMPARE(!browser.Picture().isNull(), preview);
    QCOMPARE(!browser.Image1->pixmap().isNull(), preview);
}

void ImageBrowserTest::okGivesTheFullPathAndCancelRejects()
{
    TfImageBrowser browser;
    browser.SetFolder(m_folder);
    for (const bool ok : {true, false}) {
        // Set up before exec(), which blocks until the dialog closes.
        norvik::test::onNextModal([&browser, ok](QDialog *) {
            // Row 1 is B.GIF, the second of a.bmp, B.GIF and e.wmf.
            browser.FileListBox1->setCurrentRow(1);
            (ok ? browser.CM_OK : browser.CM_Cancel)->click();
        });
        QCOMPARE(browser.exec(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The name is a full path and can still be read after Cancel, so a caller has to go by the
        // result of exec() to tell the two apart.
        QCOMPARE(browser.FileName(), QDir(m_folder).filePath("B.GIF"));
    }
}

void ImageBrowserTest::madeWithTheStartUpsForms()
{
    TillClock clock;
    norvik::test::ShelledStartScreen start(clock);
    TfWelcome &welcome = start.screen;
    StartUpForms forms;
    TfImageBrowser::Register(forms);
    QVERIFY(StartUpForms::Group(2).contains("TfImageBrowser"));
    QVERIFY(forms.MakeGroup(2, start.shell).contains("TfImageBrowser"));
    TfImageBrowser *browser = TfImageBrowser::Of(&welcome);
    QVERIFY(dynamic_cast<TfImageBrowser *>(browser));
    // Making the group a second time must find the browser already there instead of adding
    // another.
    forms.MakeGroup(2, start.shell);
    // Counted by C++ type: the form has no meta-object of its own, so findChildren would count
    // every dialog of the start screen.
    int browsers = 0;
    // children() gives direct children only, so the browser must belong to the welcome screen
    // itself.
    for (QObject *child : welcome.children())
        browsers += dynamic_cast<TfImageBrowser *>(child) != nullptr;
    QCOMPARE(browsers, 1);
    QCOMPARE(TfImageBrowser::Of(&welcome), browser);
}

QTEST_MAIN(ImageBrowserTest)
#include "ImageBrowserTest.moc"
