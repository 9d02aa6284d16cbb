// The backup settings window and the Data menu's zip backup with scripted answers.
#include "core/base/Prompter.h"
#include "upkeep/DataFolderBackup.h"
#include "server/ui/BackupForm.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;

// Tests the backup settings window and the menu's zip backup without a person at the screen.
// Message boxes go to a prompter that notes their text and answers yes, and file choosers are
// replaced by lambdas that return a fixed path or an empty one. The prompter is installed once for
// the whole run and shared by the test methods, so those that count boxes depend on the list being
// empty when they begin.
class RecordingPrompter : public Prompter
{
public:
    QStringList boxes;
    int ask(MsgKind, const QString &text, const QString &caption) override
    {
        boxes << caption + QStringLiteral(": ") + text;
        return mrYes;
    }
    // Wait notices are dropped, so boxes holds what was passed to ask and nothing else.
    void showWait(const QString &, const QString &) override {}
    void hideWait() override {}
};

class BackupFormTest : public QObject
{
    Q_OBJECT

    RecordingPrompter m_prompter;

private slots:
    void initTestCase() { setPrompter(&m_prompter); }
    // Takes the pointer back before the test object, which owns the prompter, is destroyed.
    void cleanupTestCase() { setPrompter(nullptr); }

    void settingsWindowReadsAndWritesBackupIni()
    {
        QTemporaryDir config;
        QString chosenStart;
        // Stands in for the file chooser: it notes the start folder it was given and returns a
        // file in another one. chosenStart is captured by reference and declared first, so it
        // outlives the form.
        TfBackup form(config.path(), nullptr, [&chosenStart](const QString &start) {
            chosenStart = start;
            return QStringLiteral("/srv/backups/any.zip");
        });
        QCOMPARE(form.windowTitle(), QStringLiteral("Server Backup Task"));
        QVERIFY(!form.ID_Primary->isChecked());
        QVERIFY(!form.ID_Backup->isChecked());
        QCOMPARE(form.ID_Path->text(), QDir::homePath() + u'/');
        // A child of a window that is not shown is not visible either, so the later checks that
        // the panel and button appear need the form on screen.
        form.show();
        QVERIFY(!form.BackupPanel->isVisible());

        form.ID_Primary->click();
        QVERIFY(form.BackupPanel->isVisible());
        QVERIFY(form.CM_Path->isVisible());
        form.CM_Path->click();
        QCOMPARE(chosenStart, QDir::homePath() + u'/');
        // The chooser returned a file, yet the field keeps just its folder with the closing slash:
        // /srv/backups/any.zip becomes /srv/backups/.
        QCOMPARE(form.ID_Path->text(), QStringLiteral("/srv/backups/"));
        form.ID_Backup->click();
        QVERIFY(!form.CM_Path->isVisible());
        form.CM_Hide->click();
        QVERIFY(!form.isVisible());

        BackupSettings saved(config.path());
        QVERIFY(saved.primary());
        QVERIFY(saved.backup());
        QCOMPARE(saved.path(), QStringLiteral("/srv/backups/"));
        // A new window starts from the file.
        TfBackup again(config.path());
        QVERIFY(again.ID_Primary->isChecked());
        again.show();
        QVERIFY(again.BackupPanel->isVisible());
        QVERIFY(!again.CM_Path->isVisible());
    }

    void backupMenuProposesNameCancelsAndReportsFailure()
    {
        QTemporaryDir data, out;
        QFile table(data.filePath(QStringLiteral("POSHEAD.DBF")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("rows");
        table.close();

        QString proposed;
        // An empty name from the chooser means cancel: the call returns false, writes no zip and
        // shows no box.
        QVERIFY(!RunBackupData(data.path(), nullptr, [&proposed](const QString &name) {
            proposed = name;
            return QString();
        }));
        QCOMPARE(QFileInfo(proposed).fileName(), BackupFileName(QDate::currentDate()));
        QVERIFY(QDir(out.path()).isEmpty());
        QVERIFY(m_prompter.boxes.isEmpty());

        const QString zip = out.filePath(QStringLiteral("b.zip"));
        QVERIFY(RunBackupData(data.path(), nullptr, [&zip](const QString &) { return zip; }));
        QVERIFY(QFile::exists(zip));

        // A target that cannot be written: the message, no file.
        const QString missing = out.filePath(QStringLiteral("missing/c.zip"));
        QVERIFY(!RunBackupData(data.path(), nullptr, [&missing](const QString &) { return missing; }));
        // The cancelled call added nothing, so index 0 is the success and index 1 the failure.
        QCOMPARE(m_prompter.boxes.size(), 2);
        QCOMPARE(m_prompter.boxes[0], QStringLiteral("Backup Data: The backup was written to ") + zip + u'.');
        QVERIFY2(m_prompter.boxes[1].startsWith(QStringLiteral("Sorry!: The backup was not written: Cannot write in ") +
                                                out.filePath(QStringLiteral("missing"))),
                 qPrintable(m_prompter.boxes[1]));
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("b.zip")});
        m_prompter.boxes.clear();
    }

    // The backup's outcome as the boxes say it: where the zip went, or why there is none.
    void backupSaysItsOutcome_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("box");
        // %1 stands for the full target path and %2 for its folder. The test fills them in, since
        // the temporary folder's name differs from run to run.
        QTest::newRow("written") << "b.zip" << true << "Backup Data: The backup was written to %1.";
        QTest::newRow("folder missing") << "missing/b.zip" << false
                                        << "Sorry!: The backup was not written: Cannot write in %2";
        QTest::newRow("target is a folder") << "taken" << false
                                            << "Sorry!: The backup was not written: Cannot rename the new zip file to %1";
    }

    void backupSaysItsOutcome()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        QFETCH(QString, box);
        m_prompter.boxes.clear();
        QTemporaryDir data, out;
        QFile table(data.filePath(QStringLiteral("POSHEAD.DBF")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("rows");
        table.close();
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("taken")));
        // The entry inside keeps the folder from being empty, and a folder with content can
        // neither be removed by a plain rmdir nor replaced by a rename.
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("taken/inside")));
        const QString path = out.filePath(target);
        QCOMPARE(RunBackupData(data.path(), nullptr, [&path](const QString &) { return path; }), written);
        QCOMPARE(m_prompter.boxes.size(), 1);
        const QString expected = QString(box).replace("%1", path).replace("%2", QFileInfo(path).absolutePath());
        QVERIFY2(m_prompter.boxes[0].startsWith(expected), qPrintable(m_prompter.boxes[0] + " / " + expected));
        m_prompter.boxes.clear();
    }
};

// Supplies main with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(BackupFormTest)
#include "BackupFormTest.moc"
