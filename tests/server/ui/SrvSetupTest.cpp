/*
 * Exercises the setup dialog on settings kept in two temporary folders, and the heap and splash
 * windows by themselves. Some tests build TfSrvSetup directly, call load() and work its controls
 * by object name. Others call RunSetupDialog(), which blocks, so they first queue a zero-delay
 * timer that operates the dialog from inside its own event loop. Results are read back from the
 * widgets, from PreLoad.Txt and Server.Ini on disk, and from the boxes recorded by the scripted
 * prompter that init() installs.
 */
#include "core/IniFile.h"
#include "core/base/Prompter.h"
#include "server/ui/HeapStatus.h"
#include "server/ui/SrvSetup.h"
#include "server/ui/SrvSplash.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

using namespace norvik;
using namespace norvik::test;

// Records every box and answers questions from a script (then No).
class ScriptedPrompter : public Prompter {
public:
    QStringList boxes;
    QList<bool> answers;
    int ask(MsgKind kind, const QString &text, const QString &caption) override
    {
        // Keeps the full text, so expected strings must contain any further lines too.
        boxes << caption + QStringLiteral(": ") + text;
        if (kind != MsgKind::YesNo)
            return mrYes;
        // The emptiness test guards takeFirst(); with no scripted answer left the reply is No.
        return !answers.isEmpty() && answers.takeFirst() ? mrYes : mrNo;
    }
    void showWait(const QString &, const QString &) override {}
    void hideWait() override {}
};

class SrvSetupTest : public QObject {
    Q_OBJECT

    QTemporaryDir *m_data = nullptr;
    QTemporaryDir *m_config = nullptr;
    // Built on the two folders above, so it is created after them and deleted before them.
    ServerSettings *m_settings = nullptr;
    ScriptedPrompter m_prompter;
    QStringList &m_boxes = m_prompter.boxes;

    // Ends in a slash because callers append file names directly.
    QString data() const { return m_data->path() + u'/'; }
    // Finds a control by type and object name. A missing one ends the whole run through qFatal(),
    // which is why callers use the result without a null check.
    template <typename T>
    static T *child(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // Copies the texts in display order, so comparisons also check sorting.
    static QStringList items(QListWidget *l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // Closes the next modal dialog with the named button.
    static void clickLater(const char *button)
    {
        // Has to be queued before the blocking call: it fires once the dialog's event loop is
        // running, when the dialog is the active modal widget. The lambda keeps the bare pointer,
        // so pass a string literal.
        QTimer::singleShot(0, [button] {
            QWidget *w = QApplication::activeModalWidget();
            QVERIFY(w);
            child<QPushButton>(w, button)->click();
        });
    }

private slots:
    // Runs before each test and each data row, so no settings file carries over.
    void init()
    {
        m_data = new QTemporaryDir;
        m_config = new QTemporaryDir;
        m_settings = new ServerSettings(data(), m_config->path());
        m_boxes.clear();
        setPrompter(&m_prompter);
    }
    void cleanup()
    {
        // Uninstalls the prompter, then deletes the settings ahead of the folders, whose
        // destructors remove them from disk.
        setPrompter(nullptr);
        delete m_settings;
        delete m_config;
        delete m_data;
    }

    void freshFolderDefaults()
    {
        // The second argument is the send action; it can stay empty because this test does not
        // send.
        TfSrvSetup d(*m_settings, {});
        d.load({});
        QCOMPARE(d.windowTitle(), QStringLiteral("fSrvSetup"));
        QVERIFY(!child<QCheckBox>(&d, "cbSQLRefresh")->isChecked());
        QVERIFY(child<QCheckBox>(&d, "chAutohide")->isChecked());
        QVERIFY(!child<QCheckBox>(&d, "chVardoBI")->isChecked());
        QCOMPARE(child<QComboBox>(&d, "cbVardoFreq")->currentText(), QStringLiteral("Each hour"));
        QCOMPARE(child<QLineEdit>(&d, "eVardoLogin")->text(), QStringLiteral("Anonymous"));
        QCOMPARE(child<QLineEdit>(&d, "eVardoPassword")->echoMode(), QLineEdit::Password);
        // Disabled while Vardo BI is off. sendNow() ticks the box first, since click() on a
        // disabled button does nothing.
        QVERIFY(!child<QPushButton>(&d, "CM_SendNow")->isEnabled());
    }

    void cancelWritesNothing()
    {
        clickLater("CM_Cancel");
        QVERIFY(!RunSetupDialog(*m_settings, {QStringLiteral("101")}, {}));
        // Both folders must still be empty, so opening the dialog may not write default values
        // either.
        QVERIFY(listTree(m_data->path()).isEmpty());
        QVERIFY(listTree(m_config->path()).isEmpty());
    }

    // An entry is trimmed first and must then be exactly three characters: " 101 " is accepted as
    // "101", while "12" and "1234" add nothing.
    void addEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("two digits") << "12" << QStringList{};
        QTest::newRow("four digits") << "1234" << QStringList{};
        QTest::newRow("blanks around") << " 101 " << QStringList{QStringLiteral("101")};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void addEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        TfSrvSetup d(*m_settings, {});
        d.load({});
        child<QLineEdit>(&d, "ID_PreItem")->setText(typed);
        child<QPushButton>(&d, "CM_Add")->click();
        QCOMPARE(d.preloadStores(), listed);
    }

    void addActiveNeverDuplicates()
    {
        // Gives load() a saved list of 102, separate from the active stores passed to it.
        writeFile(data() + QStringLiteral("PreLoad.Txt"), "102\r\n");
        TfSrvSetup d(*m_settings, {});
        // Passed out of order on purpose; the list has to show them sorted.
        d.load({QStringLiteral("103"), QStringLiteral("101"), QStringLiteral("102")});
        QCOMPARE(items(child<QListWidget>(&d, "ID_Active")),
                 (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")}));
        child<QLineEdit>(&d, "ID_PreItem")->setText(QStringLiteral("101"));
        child<QPushButton>(&d, "CM_Add")->click();
        // Adding by hand does allow duplicates: two clicks on the same text put 101 in twice,
        // sorted ahead of 102.
        child<QPushButton>(&d, "CM_Add")->click();
        QCOMPARE(d.preloadStores(),
                 (QStringList{QStringLiteral("101"), QStringLiteral("101"), QStringLiteral("102")}));
        // Adding the active stores skips those already listed. 101 and 102 are present, so the
        // first click adds 103 and the second adds nothing.
        child<QPushButton>(&d, "CM_Active")->click();
        child<QPushButton>(&d, "CM_Active")->click();
        QCOMPARE(d.preloadStores(), (QStringList{QStringLiteral("101"), QStringLiteral("101"),
                                                 QStringLiteral("102"), QStringLiteral("103")}));
        auto *list = child<QListWidget>(&d, "ID_Preload");
        // Rows count from 0, so row 2 of 101, 101, 102, 103 is 102.
        list->setCurrentRow(2);
        child<QPushButton>(&d, "CM_Delete")->click();
        QCOMPARE(d.preloadStores(),
                 (QStringList{QStringLiteral("101"), QStringLiteral("101"), QStringLiteral("103")}));
    }

    void doneSavesEverything()
    {
        // Queued before RunSetupDialog() blocks; it fills in all three kinds of settings and then
        // closes the dialog.
        QTimer::singleShot(0, [] {
            QWidget *w = QApplication::activeModalWidget();
            QVERIFY(w);
            child<QCheckBox>(w, "cbSQLRefresh")->setChecked(true);
            child<QCheckBox>(w, "chAutohide")->setChecked(false);
            child<QCheckBox>(w, "chVardoBI")->setChecked(true);
            // The file stores the index of the choice and not its label, hence Freq is "2" below.
            child<QComboBox>(w, "cbVardoFreq")->setCurrentIndex(2);
            child<QLineEdit>(w, "eVardoServer")->setText(QStringLiteral("ftp.test"));
            child<QLineEdit>(w, "eVardoPassword")->setText(QStringLiteral("pw"));
            child<QLineEdit>(w, "ID_PreItem")->setText(QStringLiteral("102"));
            child<QPushButton>(w, "CM_Add")->click();
            // Adds active store 101 after 102 was typed, yet PreLoad.Txt must come out as 101,
            // 102.
            child<QPushButton>(w, "CM_Active")->click();
            // Must be the last click, because it saves and closes the dialog.
            child<QPushButton>(w, "CM_Done")->click();
        });
        QVERIFY(RunSetupDialog(*m_settings, {QStringLiteral("101")}, {}));
        QCOMPARE(readFile(data() + QStringLiteral("PreLoad.Txt")), QByteArray("101\r\n102\r\n"));
        IniFile ini(data() + QStringLiteral("Server.Ini"));
        QCOMPARE(ini.readString(QStringLiteral("SQL"), QStringLiteral("Refresh")), QStringLiteral("1"));
        QCOMPARE(ini.readString(QStringLiteral("UI"), QStringLiteral("Autohide")), QStringLiteral("0"));
        QCOMPARE(ini.readString(QStringLiteral("VardoBI"), QStringLiteral("Enabled")), QStringLiteral("1"));
        QCOMPARE(ini.readString(QStringLiteral("VardoBI"), QStringLiteral("Freq")), QStringLiteral("2"));
        // The login was not touched, so this checks that the default is written out as well.
        QCOMPARE(ini.readString(QStringLiteral("VardoBI"), QStringLiteral("Login")),
                 QStringLiteral("Anonymous"));
        // The password is stored in encoded form behind a prefix, while the settings object still
        // returns the text that was typed.
        QVERIFY(ini.readString(QStringLiteral("VardoBI"), QStringLiteral("Password")).startsWith("enc1:"));
        QCOMPARE(m_settings->vardo().password, QStringLiteral("pw"));
        QVERIFY(m_boxes.isEmpty());
    }

    // The error row expects the exception's message to be appended to the fixed text.
    void sendNow_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("box");
        QTest::newRow("ok") << false << "Vardo BI: Sending successful";
        QTest::newRow("error") << true << "Vardo BI: Sending error: 530 Login incorrect.";
    }
    void sendNow()
    {
        QFETCH(bool, fails);
        QFETCH(QString, box);
        int sent = 0;
        // Stands in for the real transfer: it counts the calls and, in the error row, throws for
        // the dialog to catch and report.
        TfSrvSetup d(*m_settings, [&] {
            ++sent;
            QVERIFY(m_settings->vardo().enabled); // saved before sending
            if (fails)
                throw std::runtime_error("530 Login incorrect.");
        });
        d.load({});
        child<QCheckBox>(&d, "chVardoBI")->setChecked(true);
        child<QPushButton>(&d, "CM_SendNow")->click();
        QCOMPARE(sent, 1);
        QCOMPARE(m_boxes, QStringList{box});
        // Leaves without Done. Sending has already saved the Vardo keys, and those remain, but the
        // preload list is not written.
        d.reject();
        QVERIFY(m_settings->vardo().enabled); // the Vardo keys stay written
        QVERIFY(!QFile::exists(data() + QStringLiteral("PreLoad.Txt")));
    }

    void heapWindowShowsNumbers()
    {
        TfHeapStatus h;
        QCOMPARE(h.windowTitle(), QStringLiteral("fHeapStatus"));
        bool ok = false;
        // Heap figures vary from run to run, so the test checks that the text parses as a number
        // and not its value.
        child<QLineEdit>(&h, "ID_Allocated")->text().toULongLong(&ok);
        QVERIFY(ok);
        child<QLineEdit>(&h, "ID_Free")->text().toULongLong(&ok);
        QVERIFY(ok);
    }

    void splashStatus()
    {
        SetSplashStatus(QStringLiteral("ignored")); // no splash: nothing happens
        auto *splash = new TSrvSplashForm;
        // Registers the splash as the one SetSplashStatus() writes to.
        SetSrvSplashForm(splash);
        QCOMPARE(splash->statusText(), QStringLiteral("Loading..."));
        SetSplashStatus(QStringLiteral("Set Data Path : /srv/pos/"));
        QCOMPARE(splash->statusText(), QStringLiteral("Set Data Path : /srv/pos/"));
        delete splash;
        // Deleting the splash must also clear the registered pointer, so that a later status call
        // finds none instead of a dead object.
        QVERIFY(!SrvSplashForm());
    }
};

QTEST_MAIN(SrvSetupTest)
#include "SrvSetupTest.moc"
