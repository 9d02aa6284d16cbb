/*
 * Drives ServerStartup through finding, applying, changing and re-indexing the data folder without
 * the real modules, dialogs or network. Recorder plugs in recording functions for these, and most
 * of them append a line to one shared list, so a test can check the order of steps across them by
 * comparing text. A test first prepares folders and Halcyon.cfg, then calls ReadDataPath and
 * findDataPath, and after that startModules or a menu action. Some tests also compare the folder
 * listing or Halcyon.cfg, to show that a refused or cancelled choice changed nothing.
 */
#include "core/IniFile.h"
#include "server/app/ServerStartup.h"
#include "server/protocol/ServerSettings.h"
#include "server/tables/DataPath.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// Modules that record each step made on them.
struct RecordedModules : ServerStartup::Modules {
    // A reference to the Recorder's list, so module steps fall into one order with prompts, hooks
    // and network steps.
    QStringList &calls;
    // What reindexAll returns; empty means success.
    QString reindexError;
    QStringList stores;
    QStringList updated;

    explicit RecordedModules(QStringList &c) : calls(c) {}
    void rec(const char *name) { calls << QString::fromLatin1(name); }
    void rec(const char *name, const QString &s) { calls << QString::fromLatin1(name) + u' ' + s; }

    void generalSetDataPath(const QString &p) override { rec("general", p); }
    void storesSetDataPath(const QString &p) override { rec("stores", p); }
    void stockSetDataPath(const QString &p) override { rec("stock", p); }
    void itemLoaderReopen(const QString &p) override { rec("loader", p); }
    void checkGeneralTables() override { rec("checkGeneral"); }
    void storesReloadAll() override { rec("reloadStores"); }
    void stockReloadAll() override { rec("reloadStock"); }
    void loadStore(const QString &s) override { rec("loadStore", s); }
    void loadStock(const QString &s) override { rec("loadStock", s); }
    void sqlOpen() override { rec("sqlOpen"); }
    void sqlReconnect() override { rec("sqlReconnect"); }
    // force is written as a digit: "refreshAll 1" is forced, "refreshAll 0" is not.
    void sqlRefreshAll(bool force) override { calls << QStringLiteral("refreshAll %1").arg(force); }
    void sqlReloadStore(const QString &s) override { rec("reloadStore", s); }
    void sqlClose() override { rec("sqlClose"); }
    void itemLoaderCreate() override { rec("loaderCreate"); }
    void itemLoaderStop() override { rec("loaderStop"); }
    void spoolerCreate() override { rec("spooler"); }
    void senderStart() override { rec("senderStart"); }
    void senderStop() override { rec("senderStop"); }
    QString reindexAll() override
    {
        rec("reindex");
        return reindexError;
    }
    QStringList storeList() override { return stores; }
    // Kept apart from calls, so a test of the update sees the progress lines there and the stores
    // here.
    void updateStore(const QString &s) override { updated << s; }
};

// A server start-up whose modules, prompts and listeners record what is done to them.
struct Recorder {
    QTemporaryDir root;
    // Members are initialised in the order they are declared: root comes before the paths built
    // from it, calls before modules, and config, settings and modules before startup, which is
    // built from them.
    QString config = root.filePath(QStringLiteral("config"));
    QString data = root.filePath(QStringLiteral("data")) + u'/';
    QString other = root.filePath(QStringLiteral("other")) + u'/';
    QStringList calls;
    RecordedModules modules{calls};
    QString &reindexError = modules.reindexError;
    ServerSettings settings;
    ServerStartup startup;
    QStringList logged;
    QStringList chosen;  // files the folder dialog returns in turn; then it is cancelled
    QList<bool> answers; // answers to questions in turn; then No
    int connections = 0;

    // withModules: the module steps are recorded; without, the start-up has no modules.
    explicit Recorder(bool withModules = false)
        : startup(config, settings, withModules ? &modules : nullptr)
    {
        QDir().mkpath(config);
        // The folders exist but hold no POSSETUP.DBF, so neither data nor other is valid until
        // makeValid is called.
        QDir().mkpath(data);
        QDir().mkpath(other);
        ServerStartup::Prompts p;
        p.yesNo = [this](const QString &text, const QString &caption) {
            // Only the first line of the question is recorded. The answer is taken from the front
            // of answers, and once that is empty the reply is No.
            calls << QStringLiteral("ask %1: %2").arg(caption, text.section(u'\n', 0, 0));
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        p.message = [this](const QString &text, const QString &caption) {
            calls << QStringLiteral("box %1: %2").arg(caption, text);
        };
        p.chooseDataFile = [this](const QString &start) {
            calls << QStringLiteral("dialog ") + start;
            // An empty string stands for a cancelled dialog.
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        };
        startup.setPrompts(p);
        ServerStartup::Hooks h;
        h.statusLog = [this](const QString &t) { logged << t; };
        h.progress = [this](const QString &t) { calls << QStringLiteral("progress ") + t; };
        h.clearLowerLog = [this] { calls << QStringLiteral("clear"); };
        // Runs the body at once between the two records, so anything listed between "lock" and
        // "unlock" was done under the lock.
        h.underMainLock = [this](const std::function<void()> &body) {
            calls << QStringLiteral("lock");
            body();
            calls << QStringLiteral("unlock");
        };
        if (withModules) {
            h.createArchiveWindow = [this] { calls << QStringLiteral("archive"); };
            h.backupData = [this] { calls << QStringLiteral("backup"); };
        }
        startup.setHooks(h);
        ServerStartup::Network n;
        // Read on each call, so a test can change connections while a step is under way.
        n.activeConnections = [this] { return connections; };
        n.goOnline = [this] { calls << QStringLiteral("online"); };
        n.goOffline = [this] { calls << QStringLiteral("offline"); };
        startup.setNetwork(n);
        startup.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); });
    }


    void makeValid(const QString &folder) { writeFile(folder + QStringLiteral("POSSETUP.DBF"), "x"); }
    void pointAt(const QString &folder) { DataPath::writeDataPath(config, folder); }
    QString halcyon() const { return DataPath::readDataPath(config); }
};

// The records of one application of the data path. The whole of it runs under the main lock: the
// four modules get the path, the general tables are checked before anything is reloaded, and the
// stores of PreLoad.Txt, 101 and 102, are loaded last, each with its stock after it.
QStringList applySteps(const QString &data)
{
    return {QStringLiteral("lock"),
            QStringLiteral("progress Set Data Path : ") + data,
            QStringLiteral("general ") + data,
            QStringLiteral("stores ") + data,
            QStringLiteral("stock ") + data,
            QStringLiteral("loader ") + data,
            QStringLiteral("checkGeneral"),
            QStringLiteral("reloadStores"),
            QStringLiteral("reloadStock"),
            QStringLiteral("sqlReconnect"),
            QStringLiteral("loadStore 101"),
            QStringLiteral("loadStock 101"),
            QStringLiteral("loadStore 102"),
            QStringLiteral("loadStock 102"),
            QStringLiteral("unlock")};
}

constexpr bool WithModules = true;

} // namespace

TEST(ServerStartup, StartsModulesInOrder)
{
    Recorder r(WithModules);
    r.makeValid(r.data);
    writeFile(r.data + QStringLiteral("PreLoad.Txt"), "101\r\n102\r\n");
    r.pointAt(r.data);

    r.startup.ReadDataPath();
    ASSERT_TRUE(r.startup.findDataPath());
    r.startup.announceStarted();
    r.startup.startModules();

    // The path is applied twice. The first time is before startModules; the second comes inside
    // it, once sqlOpen and itemLoaderCreate have run, and the archive window, spooler and sender
    // follow only then.
    QStringList expected = applySteps(r.data);
    expected << QStringLiteral("sqlOpen") << QStringLiteral("loaderCreate") << applySteps(r.data)
             << QStringLiteral("archive") << QStringLiteral("spooler") << QStringLiteral("senderStart");
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(r.logged, QStringList{QStringLiteral("Server Started : V07.19.09")});
    for (const char *f : {"Print", "Table", "Debug", "Hirum"})
        EXPECT_TRUE(QFileInfo(r.data + QString::fromLatin1(f)).isDir()) << f;
    EXPECT_EQ(r.startup.shownPath(), r.data);

    r.calls.clear();
    r.startup.stopModules();
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("senderStop"), QStringLiteral("loaderStop"),
                                    QStringLiteral("sqlClose")}));
}

TEST(ServerStartup, UnpluggedStepsAreSkipped)
{
    // No modules are passed here, so the start-up works with a null pointer for them: starting,
    // going online and stopping must pass without one, and the menu actions that need modules
    // report that they cannot run.
    Recorder r;
    r.makeValid(r.data);
    r.pointAt(r.data);
    r.startup.ReadDataPath();
    ASSERT_TRUE(r.startup.findDataPath());
    r.startup.startModules();
    EXPECT_TRUE(r.startup.goOnline());
    r.startup.stopModules();
    EXPECT_FALSE(r.startup.canUpdateStockAndPlus());
    EXPECT_FALSE(r.startup.canRefreshStoreData());
}

struct BadFolderCase {
    const char *name;
    const char *halcyon; // "$" is the data folder; nullptr: no Halcyon.cfg
};

class NoValidDataFolder : public ::testing::TestWithParam<BadFolderCase> {};

TEST_P(NoValidDataFolder, EndsWithoutMakingAnything)
{
    Recorder r(WithModules);
    writeFile(r.data + QStringLiteral("Debug/keep"), ""); // even a Debug folder gets no log
    // "$" becomes the data path with its closing slash, so "$gone" names a folder "gone" inside
    // data that does not exist.
    if (GetParam().halcyon)
        writeFile(r.config + QStringLiteral("/Halcyon.cfg"),
                  QString::fromLatin1(GetParam().halcyon).replace(u'$', r.data).toLatin1());
    const QStringList before = listTree(r.root.path());

    r.startup.ReadDataPath();
    EXPECT_FALSE(r.startup.findDataPath());
    // The listing was taken after the set-up, so equality means no folder, log or Halcyon.cfg was
    // added.
    EXPECT_EQ(listTree(r.root.path()), before);
    // Only the folder dialog was offered; no module was touched.
    ASSERT_EQ(r.calls.size(), 1);
    EXPECT_TRUE(r.calls[0].startsWith(QStringLiteral("dialog ")));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoValidDataFolder,
                         ::testing::Values(BadFolderCase{"NoHalcyon", nullptr},
                                           BadFolderCase{"NoKey", "[Alias]\r\n"},
                                           BadFolderCase{"EmptyKey", "[Alias]\r\nPOSPATH=\r\n"},
                                           BadFolderCase{"NoPossetup", "[Alias]\r\nPOSPATH=$\r\n"},
                                           BadFolderCase{"MissingFolder", "[Alias]\r\nPOSPATH=$gone\r\n"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(ServerStartup, ChooseWritesHalcyonOnlyForAValidFolder)
{
    Recorder r;
    r.makeValid(r.other);
    // The first choice has no POSSETUP.DBF and is turned down; the one Yes in answers leads to a
    // second dialog, whose choice is valid.
    r.chosen = {r.data + QStringLiteral("PosSetup.dbf"), r.other + QStringLiteral("PosSetup.dbf")};
    r.answers = {true};
    r.startup.ReadDataPath();
    ASSERT_TRUE(r.startup.findDataPath());
    EXPECT_EQ(r.calls.mid(0, 2), (QStringList{QStringLiteral("dialog "),
                                              QStringLiteral("ask Cannot find data path: "
                                                             "A valid data path has not been found.")}));
    EXPECT_EQ(r.halcyon(), r.other);
    EXPECT_EQ(r.startup.dataPath(), r.other);
    // The folder turned down did not even get a Debug folder.
    EXPECT_TRUE(listTree(r.data).isEmpty());
    EXPECT_TRUE(QFileInfo(r.other + QStringLiteral("Debug")).isDir());
}

TEST(ServerStartup, GivingUpKeepsHalcyon)
{
    Recorder r;
    r.pointAt(r.data);
    // other is not valid here either, and with answers empty the question gets No, which ends the
    // search with the old entry still in Halcyon.cfg.
    r.chosen = {r.other + QStringLiteral("x.dbf")};
    r.startup.ReadDataPath();
    EXPECT_FALSE(r.startup.findDataPath());
    EXPECT_EQ(r.halcyon(), r.data);
    EXPECT_EQ(r.calls.last(),
              QStringLiteral("ask Cannot find data path: A valid data path has not been found."));
}

TEST(ServerStartup, SameFolderAsShownFails)
{
    Recorder r;
    r.pointAt(r.data);
    r.chosen = {r.data + QStringLiteral("PosSetup.dbf")};
    r.startup.ReadDataPath();
    EXPECT_FALSE(r.startup.findDataPath());
    // Choosing the folder already shown ends the search without a question, unlike another invalid
    // folder, which leads to one.
    EXPECT_EQ(r.calls, QStringList{QStringLiteral("dialog ") + r.data});
}

TEST(ServerStartup, SqlRefreshWhenSetRunsOnlyOnceTheItemDatabaseIsOpen)
{
    Recorder r(WithModules);
    r.makeValid(r.data);
    r.pointAt(r.data);
    writeFile(r.data + QStringLiteral("Server.Ini"), "[SQL]\r\nRefresh=1\r\n[UI]\r\nAutohide=0\r\n");
    r.startup.ReadDataPath();
    ASSERT_TRUE(r.startup.findDataPath());
    // The path is already applied by now, but sqlOpen has not been called, so the forced refresh
    // has to wait for startModules.
    EXPECT_FALSE(r.calls.contains(QStringLiteral("refreshAll 1"))) << r.calls.join(u'|').toStdString();
    r.calls.clear();
    r.startup.startModules();
    const qsizetype refresh = r.calls.indexOf(QStringLiteral("refreshAll 1"));
    ASSERT_GE(refresh, 0) << r.calls.join(u'|').toStdString();
    EXPECT_LT(r.calls.indexOf(QStringLiteral("sqlOpen")), refresh);
    EXPECT_LT(r.calls.indexOf(QStringLiteral("sqlReconnect")), refresh);
    r.calls.clear();
    EXPECT_FALSE(r.startup.goOnline());
    // Going online makes an unforced refresh of its own before the network is opened.
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("refreshAll 0"), QStringLiteral("online")}));
}

TEST(ServerStartup, GeneralTablesThatCannotBeCheckedAreTheStartFailure)
{
    struct Failing : RecordedModules {
        using RecordedModules::RecordedModules;
        void checkGeneralTables() override { throw std::runtime_error("Cannot open POSSETUP.DBF"); }
    };
    Recorder r;
    Failing failing{r.calls};
    // A start-up of its own, since the one in Recorder was built without modules. It borrows the
    // Recorder's prompts, so its boxes are recorded in r.calls too, and r has to outlive it.
    ServerStartup startup(r.config, r.settings, &failing);
    startup.setPrompts(r.startup.prompts());
    r.makeValid(r.data);
    r.pointAt(r.data);
    startup.ReadDataPath();
    // The search still succeeds, as the folder itself is valid; the error is kept in failure() and
    // also shown in a box.
    ASSERT_TRUE(startup.findDataPath());
    EXPECT_EQ(startup.failure(), QStringLiteral("Cannot open POSSETUP.DBF"));
    EXPECT_TRUE(r.calls.contains(QStringLiteral("box ApplyDataPath: Cannot open POSSETUP.DBF")));
}

namespace {

// Brings r to the point where data is in use and other is a valid folder to change to, then clears
// the records so a test sees its own steps only. The pointer returned lets a test set one more
// field in the same statement.
Recorder *running(Recorder &r)
{
    r.makeValid(r.data);
    r.makeValid(r.other);
    r.pointAt(r.data);
    r.startup.ReadDataPath();
    r.startup.findDataPath();
    r.calls.clear();
    return &r;
}

} // namespace

TEST(ServerStartup, ChangeRefusedWhileConnected)
{
    Recorder r(WithModules);
    running(r)->connections = 1;
    r.startup.changeDataPath();
    // The refusal comes before all else: no backup question, no going offline, no dialog.
    EXPECT_EQ(r.calls, QStringList{QStringLiteral(
                           "box Sorry: You cannot change the data path while clients are connected.")});
}

TEST(ServerStartup, ChangeAppliesReindexesAndGoesOnline)
{
    Recorder r(WithModules);
    running(r)->answers = {true};
    r.chosen = {r.other + QStringLiteral("PosSetup.dbf")};
    r.startup.changeDataPath();
    EXPECT_EQ(r.calls.mid(0, 4),
              (QStringList{
                  QStringLiteral("ask Warning: It is recommended to make backup before changing the data "
                                 "path. Will you backup your data now?"),
                  QStringLiteral("backup"), QStringLiteral("offline"), QStringLiteral("dialog ") + r.data}));
    // The steps of applying the path lie between the two compared parts. Going online is the last
    // step, after the re-index, the refresh and the box.
    EXPECT_EQ(r.calls.mid(r.calls.size() - 6),
              (QStringList{
                  QStringLiteral("reindex"), QStringLiteral("refreshAll 0"), QStringLiteral("progress  "),
                  QStringLiteral("progress * * * All Done * * *"),
                  QStringLiteral("box Configuration: Please restart POS Server to avoid possible problems"),
                  QStringLiteral("online")}));
    EXPECT_EQ(r.halcyon(), r.other);
    EXPECT_EQ(r.startup.dataPath(), r.other);
}

TEST(ServerStartup, FailedReindexStaysOffline)
{
    Recorder r(WithModules);
    running(r)->chosen = {r.other + QStringLiteral("PosSetup.dbf")};
    r.reindexError = QStringLiteral("Failed to re-build index : POSLINE.DBF");
    r.startup.changeDataPath();
    EXPECT_EQ(r.calls.last(), QStringLiteral("box Reindex Failed: Failed to re-build index : POSLINE.DBF"));
    // After a failed re-index the server must not go online with indexes that were not rebuilt.
    EXPECT_FALSE(r.calls.contains(QStringLiteral("online")));
    EXPECT_FALSE(r.calls.contains(QStringLiteral("backup")));
}

TEST(ServerStartup, CancelledChangeGoesBackOnline)
{
    Recorder r(WithModules);
    running(r);
    r.startup.changeDataPath();
    EXPECT_EQ(r.calls.mid(1), (QStringList{QStringLiteral("offline"), QStringLiteral("dialog ") + r.data,
                                           QStringLiteral("online")}));
    EXPECT_EQ(r.halcyon(), r.data);
}

TEST(ServerStartup, ConnectionDuringDialogStopsTheChange)
{
    Recorder r(WithModules);
    running(r);
    // The three functions follow the order of the fields in Prompts: yesNo, message,
    // chooseDataFile. This yesNo records nothing, so calls begins with "offline".
    r.startup.setPrompts({[&](const QString &, const QString &) { return false; },
                          [&](const QString &text, const QString &caption) {
                              r.calls << caption + QStringLiteral(": ") + text;
                          },
                          [&](const QString &) {
                              r.connections = 1; // a terminal connected while the dialog was open
                              return r.other + QStringLiteral("PosSetup.dbf");
                          }});
    // The choice itself is valid, so it is the second look at the connections, after the dialog,
    // that stops the change.
    r.startup.changeDataPath();
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("offline"),
                                    QStringLiteral("Sorry: You cannot change the data path while clients "
                                                   "are connected."),
                                    QStringLiteral("online")}));
    EXPECT_EQ(r.halcyon(), r.data);
    EXPECT_EQ(r.startup.dataPath(), r.data);
}

TEST(ServerStartup, MenuActions)
{
    Recorder r(WithModules);
    running(r);
    QStringList &updated = r.modules.updated;
    r.modules.stores = QStringList{QStringLiteral("101"), QStringLiteral("102")};
    ASSERT_TRUE(r.startup.canUpdateStockAndPlus());
    r.startup.updateStockAndPlus();
    EXPECT_EQ(updated, (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("progress Start Update"),
                                    QStringLiteral("progress Finished Update")}));

    r.calls.clear();
    // The ampersand is dropped from the label, so "1&01" means store 101, and "All Active Stores"
    // becomes one forced refreshAll.
    r.startup.refreshStoreData(QStringLiteral("1&01"));
    r.startup.refreshStoreData(QStringLiteral("All Active Stores"));
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("reloadStore 101"), QStringLiteral("refreshAll 1")}));

    r.calls.clear();
    r.startup.reindexMenu();
    // The first run had an empty error and reported success; this one makes the second run fail.
    r.reindexError = QStringLiteral("bad");
    r.startup.reindexMenu();
    EXPECT_EQ(r.calls,
              (QStringList{QStringLiteral("clear"), QStringLiteral("reindex"),
                           QStringLiteral("box Reindex: Reindex successful !"), QStringLiteral("clear"),
                           QStringLiteral("reindex"), QStringLiteral("box Reindex Failed: bad")}));
}
