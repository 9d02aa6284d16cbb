/*
 * Checks when the path form appears, which entries it accepts and what it writes to Server.INI and
 * Halcyon.cfg. Every test builds its form on a program folder that init() has just emptied. A
 * runner takes the place of the modal loop: ShowModal() calls it when the form has to appear, and
 * it can fill in fields, click buttons and return the result. Messages go to a scripted prompter
 * that records them, so a refusal can be checked without a dialog. The results are 1 for OK, 3 for
 * abort and 0 as long as neither has gone through.
 */
#include "core/IniFile.h"
#include "support/TestFiles.h"
#include "support/till/ScreenTestSupport.h"
#include "till/screen/start/TfPathForm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

namespace {

} // namespace

class PathFormTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void decision_data();
    void decision();
    void okWritesBothFiles();
    void abortLeavesTheFiles();
    void overlongFolderIsRefused();
    void emptyFolderIsRefused();
    void blankServerIsRefused_data();
    void blankServerIsRefused();
    void findPutsTheFolderOfTheChosenFile();
    void looksAsMade();

private:
    // Only stores the runner. A form gets it through SetRunner(m_runner), so this has to be called
    // before that.
    void setRunner(TfPathForm::Runner runner) { m_runner = std::move(runner); }
    TfPathForm::Runner m_runner;
    QString prog() const { return m_dir.path() + "/S"; }
    QString data() const { return m_dir.path() + "/D"; }
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    int m_shown = 0;
};

// Qt Test calls this before each test and each data row. The temporary directory is shared by all
// of them, so files of an earlier row would otherwise decide whether the form appears. The default
// runner only counts and returns 3, which differs from the 1 that ShowModal() gives when no form
// is needed.
void PathFormTest::init()
{
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(prog());
    QDir().mkpath(data());
    m_prompter.asked.clear();
    setPrompter(&m_prompter);
    m_shown = 0;
    setRunner([this](TfPathForm &) {
        ++m_shown;
        return 3;
    });
}

// The prompter is a member of this object, so the global pointer to it must not outlive the test.
void PathFormTest::cleanup()
{
        setPrompter(nullptr);
}

void PathFormTest::decision_data()
{
    // An empty server means that Server.INI is not written at all, and an empty setupFile that no
    // setup file is made. The folder is relative to the temporary directory; "D/gone" is never
    // created.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("setupFile");
    QTest::addColumn<bool>("shown");
    QTest::newRow("all present") << "127.0.0.1" << "D" << "PosSetup.DBF" << false;
    QTest::newRow("setup in lower case") << "127.0.0.1" << "D" << "possetup.dbf" << false;
    QTest::newRow("server empty") << "" << "D" << "PosSetup.DBF" << true;
    QTest::newRow("folder empty") << "127.0.0.1" << "" << "PosSetup.DBF" << true;
    QTest::newRow("setup missing") << "127.0.0.1" << "D" << "" << true;
    QTest::newRow("folder missing") << "127.0.0.1" << "D/gone" << "" << true;
}

void PathFormTest::decision()
{
    QFETCH(QString, server);
    QFETCH(QString, folder);
    QFETCH(QString, setupFile);
    QFETCH(bool, shown);
    if (!setupFile.isEmpty())
        writeFile(data() + "/" + setupFile, "");
    // An empty folder has to stay empty: with the prefix it would name the temporary directory,
    // which exists.
    const QString path = folder.isEmpty() ? QString() : m_dir.path() + "/" + folder;
    if (!server.isEmpty())
        writeFile(prog() + "/Server.INI", "[Store]\r\nServer=" + server.toUtf8() + "\r\n");
    writeFile(prog() + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + path.toUtf8() + "\r\n");

    TfPathForm form(prog());
    form.SetRunner(m_runner);
    const int result = form.ShowModal();
    QCOMPARE(m_shown, shown ? 1 : 0);
    // With everything in place ShowModal() returns 1 as if OK had been clicked, without calling
    // the runner. The fields are filled from the files in both cases.
    QCOMPARE(result, shown ? 3 : 1);
    QCOMPARE(form.ID_DataPath->text(), path);
    QCOMPARE(form.ID_Server->text(), server);
}

void PathFormTest::okWritesBothFiles()
{
    writeFile(data() + "/PosSetup.DBF", "");
    writeFile(prog() + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + data().toUtf8() + "\r\n");
    // Only the server is missing, which is enough to bring up the form; the folder comes from
    // Halcyon.cfg. click() runs its handler before it returns, so result() can be read straight
    // away.
    setRunner([this](TfPathForm &form) {
        ++m_shown;
        form.ID_Server->setText("10.0.0.5");
        form.CM_OK->click();
        return form.result();
    });
    TfPathForm form(prog());
    form.SetRunner(m_runner);
    QCOMPARE(form.ShowModal(), 1);
    QCOMPARE(m_shown, 1);
    QCOMPARE(IniFile(prog() + "/Server.INI").readString("Store", "Server"), QStringLiteral("10.0.0.5"));
    QCOMPARE(IniFile(prog() + "/Halcyon.cfg").readString("Alias", "POSPATH"), data());
    QCOMPARE(form.Values().dataPath, data());
}

void PathFormTest::abortLeavesTheFiles()
{
    // The program folder starts without either file, so finding none afterwards proves that abort
    // wrote nothing, not even the server already typed in.
    setRunner([](TfPathForm &form) {
        form.ID_Server->setText("10.0.0.5");
        form.CM_Abort->click();
        return form.result();
    });
    TfPathForm form(prog());
    form.SetRunner(m_runner);
    QCOMPARE(form.ShowModal(), 3);
    QVERIFY(!QFile::exists(prog() + "/Server.INI"));
    QVERIFY(!QFile::exists(prog() + "/Halcyon.cfg"));
}

void PathFormTest::overlongFolderIsRefused()
{
    // 301 characters with the slash, well over the limit of 255.
    const QString longFolder = "/" + QString(300, 'x');
    setRunner([&](TfPathForm &form) {
        form.ID_Server->setText("srv");
        form.ID_DataPath->setText(longFolder);
        form.CM_OK->click();
        // The result after the refused click is kept, because the second click overwrites it. If
        // the long folder had been accepted, the runner returns -1 and the check on ShowModal()
        // fails.
        const int first = form.result();
        // This folder exists but holds no PosSetup.DBF, and OK accepts it all the same.
        form.ID_DataPath->setText(data());
        form.CM_OK->click();
        return first == 1 ? -1 : form.result();
    });
    TfPathForm form(prog());
    form.SetRunner(m_runner);
    QCOMPARE(form.ShowModal(), 1);
    QCOMPARE(m_prompter.asked.size(), 1);
    QVERIFY(m_prompter.asked[0].contains("longer than 255 characters"));
    QCOMPARE(IniFile(prog() + "/Halcyon.cfg").readString("Alias", "POSPATH"), data());
}

void PathFormTest::emptyFolderIsRefused()
{
    // No file names a folder, so the field is still empty when OK is clicked. Abort must still
    // work after the refusal.
    setRunner([&](TfPathForm &form) {
        form.ID_Server->setText("srv");
        form.CM_OK->click();
        const int first = form.result();
        form.CM_Abort->click();
        return first == 1 ? -1 : form.result();
    });
    TfPathForm form(prog());
    form.SetRunner(m_runner);
    QCOMPARE(form.ShowModal(), 3);
    QCOMPARE(m_prompter.asked.size(), 1);
    QVERIFY(m_prompter.asked[0].contains("Please locate the data base"));
    QVERIFY(!QFile::exists(prog() + "/Server.INI"));
}

void PathFormTest::blankServerIsRefused_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("tab") << "\t ";
}

void PathFormTest::blankServerIsRefused()
{
    QFETCH(QString, server);
    // Folder and setup file are in order, so the blank server is the only reason left for a
    // refusal.
    writeFile(data() + "/PosSetup.DBF", "");
    const QByteArray serverIni = "[Store]\r\nServer=\r\nShopServer=shop\r\n";
    writeFile(prog() + "/Server.INI", serverIni);
    // Starts at a value the form does not give, so the check for 0 also fails if the runner was
    // never called.
    int refusedWith = -1;
    setRunner([&](TfPathForm &form) {
        form.ID_DataPath->setText(data());
        form.ID_Server->setText(server);
        form.CM_OK->click();
        refusedWith = form.result();
        form.CM_Abort->click();
        return form.result();
    });
    TfPathForm form(prog());
    form.SetRunner(m_runner);
    QCOMPARE(form.ShowModal(), 3);
    QCOMPARE(refusedWith, 0);
    QCOMPARE(m_prompter.asked.size(), 1);
    QVERIFY(m_prompter.asked[0].contains("Enter the server's name or address."));
    // Compared byte for byte, so that a rewrite with the same values would be noticed as well.
    // Neither file may be touched once one entry is refused.
    QCOMPARE(readFile(prog() + "/Server.INI"), serverIni);
    QVERIFY(!QFile::exists(prog() + "/Halcyon.cfg"));
}

void PathFormTest::findPutsTheFolderOfTheChosenFile()
{
    TfPathForm form(prog());
    form.SetRunner(m_runner);
    // The chooser returns a file, but the field gets only its folder, with the slash at the end:
    // ".../D/PosSetup.dbf" gives ".../D/". An empty name, as from a cancelled choice, leaves the
    // field as it was.
    form.SetFileChooser([&](QWidget *) { return data() + "/PosSetup.dbf"; });
    form.CM_Find->click();
    QCOMPARE(form.ID_DataPath->text(), data() + "/");
    form.SetFileChooser([&](QWidget *) { return QString(); });
    form.CM_Find->click();
    QCOMPARE(form.ID_DataPath->text(), data() + "/");
}

void PathFormTest::looksAsMade()
{
    TfPathForm form(prog());
    form.SetRunner(m_runner);
    QCOMPARE(form.windowTitle(), QStringLiteral("Path Form"));
    // Read-only stops typing but not setText(), so the tests above can still fill in the field.
    QVERIFY(form.ID_DataPath->isReadOnly());
    QCOMPARE(form.CM_OK->text(), QStringLiteral("&OK"));
    QCOMPARE(form.CM_Abort->text(), QStringLiteral("&Abort"));
    QCOMPARE(form.CM_Find->text(), QStringLiteral("..."));
    QCOMPARE(form.CM_OK->font().pointSize(), 12);
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(PathFormTest)
#include "PathFormTest.moc"
