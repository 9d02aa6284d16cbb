/*
 * Drives the server's start-up, its data path change and its menu actions with callbacks that
 * write down what is asked of them. Each test prepares folders and canned replies in a Recorder,
 * then calls ReadDataPath before whatever depends on the path. Prompts, hooks, network and
 * plug-ins append to one shared list, so a comparison covers the order of the steps as well as
 * their presence. The path kept in Halcyon.cfg is read back separately to see whether a choice was
 * really stored.
 */
#include "server/tables/DataPath.h"
#include "IniFile.h"
#include "server/app/ServerStartup.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// A server start-up whose modules, prompts and listeners record what is done to them.
struct Recorder {
    // Members are initialised in the order they are declared: root has to exist before the paths
    // under it, and config and plugins before startup, which is built from them.
    QTemporaryDir root;
    QString config = root.filePath(QStringLiteral("config"));
    // Ends in a slash, as the other folder does, because file names are appended to it directly.
    QString data = root.filePath(QStringLiteral("data")) + u'/';
    QString other = root.filePath(QStringLiteral("other")) + u'/';
    // Handed to startup while still empty and filled by plugAll or by a test later, so a test
    // without plugAll runs with no modules at all.
    TServerPlugins plugins;
    ServerStartup startup{config, plugins};
    QStringList calls;
    QStringList logged;
    QStringList chosen;  // files the folder dialog returns in turn; then it is cancelled
    QList<bool> answers; // answers to questions in turn; then No
    int connections = 0;

    // The callbacks capture this, so a Recorder must stay where it was built and not be copied or
    // moved.
    Recorder()
    {
        QDir().mkpath(config);
        QDir().mkpath(data);
        QDir().mkpath(other);
        ServerStartup::Prompts p;
        p.yesNo = [this](const QString &text, const QString &caption) {
            // Just the first line of the question is recorded, so expected texts end where the
            // first line break would be.
            calls << QStringLiteral("ask %1: %2").arg(caption, text.section(u'\n', 0, 0));
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        p.message = [this](const QString &text, const QString &caption) {
            calls << QStringLiteral("box %1: %2").arg(caption, text);
        };
        p.chooseDataFile = [this](const QString &start) {
            calls << QStringLiteral("dialog ") + start;
            // An empty string means that the dialog was cancelled, which is also what happens once
            // the prepared files run out.
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        };
        startup.setPrompts(p);
        ServerStartup::Hooks h;
        h.statusLog = [this](const QString &t) { logged << t; };
        h.progress = [this](const QString &t) { calls << QStringLiteral("progress ") + t; };
        h.clearLowerLog = [this] { calls << QStringLiteral("clear"); };
        // The two entries enclose whatever the body records, which lets a test see which steps ran
        // under the lock.
        h.underMainLock = [this](const std::function<void()> &body) {
            calls << QStringLiteral("lock");
            body();
            calls << QStringLiteral("unlock");
        };
        startup.setHooks(h);
        ServerStartup::Network n;
        // Read afresh at each call, so a test can let a client connect in the middle of an
        // operation.
        n.activeConnections = [this] { return connections; };
        n.goOnline = [this] { calls << QStringLiteral("online"); };
        n.goOffline = [this] { calls << QStringLiteral("offline"); };
        startup.setNetwork(n);
        // A fixed time keeps the results independent of the day the tests run.
        startup.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0)); });
    }

    void plugAll()
    {
        // Both helpers make a callback that records its name, recS with the argument after a
        // blank. They keep the bare pointer, which is fine for the string literals passed here.
        auto rec = [this](const char *name) { return [this, name] { calls << QString::fromLatin1(name); }; };
        auto recS = [this](const char *name) {
            return [this, name](const QString &s) { calls << QString::fromLatin1(name) + u' ' + s; };
        };
        plugins.generalSetDataPath = recS("general");
        plugins.storesSetDataPath = recS("stores");
        plugins.stockSetDataPath = recS("stock");
        plugins.itemLoaderReopen = recS("loader");
        plugins.checkGeneralTables = rec("checkGeneral");
        plugins.storesReloadAll = rec("reloadStores");
        plugins.stockReloadAll = rec("reloadStock");
        plugins.sqlReconnect = rec("sqlReconnect");
        plugins.loadStore = recS("loadStore");
        plugins.loadStock = recS("loadStock");
        plugins.sqlOpen = rec("sqlOpen");
        plugins.itemLoaderCreate = rec("loaderCreate");
        plugins.createArchiveWindow = rec("archive");
        plugins.spoolerCreate = rec("spooler");
        plugins.senderStart = rec("senderStart");
        plugins.senderStop = rec("senderStop");
        plugins.itemLoaderStop = rec("loaderStop");
        plugins.sqlClose = rec("sqlClose");
        // The flag is recorded as a digit: a forced refresh reads "refreshAll 1", an ordinary one
        // "refreshAll 0".
        plugins.sqlRefreshAll = [this](bool force) { calls << QStringLiteral("refreshAll %1").arg(force); };
        plugins.sqlReloadStore = recS("reloadStore");
        plugins.backupData = rec("backup");
        plugins.reindexAll = [this] {
            calls << QStringLiteral("reindex");
            return reindexError;
        };
    }
    // Empty means that the reindex succeeded. The plug-in reads it when called, so a test can set
    // it after plugAll.
    QString reindexError;

    // The presence of POSSETUP.DBF is what makes a folder acceptable; one byte is enough, so the
    // content need not be a table.
    void makeValid(const QString &folder) { writeFile(folder + QStringLiteral("POSSETUP.DBF"), "x"); }
    void pointAt(const QString &folder) { DataPath::writeDataPath(config, folder); }
    QString halcyon() const { return DataPath::readDataPath(config); }
};

// What applying a data path must record, from taking the lock to letting it go: the modules get
// the new folder before anything is reloaded from it. Stores 101 and 102 are there because the
// caller lists them in PreLoad.Txt.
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

} // namespace

TEST(ServerStartup, StartsModulesInOrder)
{
    Recorder r;
    r.plugAll();
    r.makeValid(r.data);
    writeFile(r.data + QStringLiteral("PreLoad.Txt"), "101\r\n102\r\n");
    r.pointAt(r.data);

    r.startup.ReadDataPath();
    ASSERT_TRUE(r.startup.findDataPath());
    r.startup.announceStarted();
    r.startup.startModules();

    QStringList expected = applySteps(r.data);
    // The path is applied a second time within the sequence, after the SQL and item loader modules
    // have been created and before the archive window, spooler and sender are started.
    expected << QStringLiteral("sqlOpen") << QStringLiteral("loaderCreate") << applySteps(r.data)
             << QStringLiteral("archive") << QStringLiteral("spooler") << QStringLiteral("senderStart");
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(r.logged, QStringList{QStringLiteral("Server Started : V07.19.09")});
    for (const char *f : {"Print", "Table", "Debug", "Hirum"})
        EXPECT_TRUE(QFileInfo(r.data + QString::fromLatin1(f)).isDir()) << f;
    EXPECT_EQ(r.startup.shownPath(), r.data);

    // Cleared so that the list below holds the stop calls alone: the sender goes first and SQL is
    // closed last.
    r.calls.clear();
    r.startup.stopModules();
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("senderStop"), QStringLiteral("loaderStop"),
                                    QStringLiteral("sqlClose")}));
}

// plugAll is left out, so each module callback is empty and calling one unchecked would throw. The
// two menu questions answer no because nothing is plugged in to do the work.
TEST(ServerStartup, UnpluggedStepsAreSkipped)
{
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
    Recorder r;
    r.plugAll();
    writeFile(r.data + QStringLiteral("Debug/keep"), ""); // even a Debug folder gets no log
    // The $ becomes the data folder, slash included, so "$gone" names a folder called gone inside
    // it that does not exist. With nullptr the config folder stays empty.
    if (GetParam().halcyon)
        writeFile(r.config + QStringLiteral("/Halcyon.cfg"),
                  QString::fromLatin1(GetParam().halcyon).replace(u'$', r.data).toLatin1());
    // Taken after the setup and compared after the failed search, so a folder, log or config file
    // made on the way would show up as a difference.
    const QStringList before = listTree(r.root.path());

    r.startup.ReadDataPath();
    EXPECT_FALSE(r.startup.findDataPath());
    EXPECT_EQ(listTree(r.root.path()), before);
    // Only the folder dialog was offered; no module was touched.
    ASSERT_EQ(r.calls.size(), 1);
    // Just the start is compared because the dialog's opening folder depends on the case: it is
    // empty when no path is set and the data folder when Halcyon.cfg names it.
    EXPECT_TRUE(r.calls[0].startsWith(QStringLiteral("dialog ")));
}

// The last argument names each case after its first field, so those names must be unique and fit
// for a test name.
INSTANTIATE_TEST_SUITE_P(Cases, NoValidDataFolder,
                         ::testing::Values(BadFolderCase{"NoHalcyon", nullptr},
                                           BadFolderCase{"NoKey", "[Alias]\r\n"},
                                           BadFolderCase{"EmptyKey", "[Alias]\r\nPOSPATH=\r\n"},
                                           BadFolderCase{"NoPossetup", "[Alias]\r\nPOSPATH=$\r\n"},
                                           BadFolderCase{"MissingFolder", "[Alias]\r\nPOSPATH=$gone\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ServerStartup, ChooseWritesHalcyonOnlyForAValidFolder)
{
    Recorder r;
    r.makeValid(r.other);
    // The first file lies in a folder without POSSETUP.DBF, so it is refused and the question
    // follows; the prepared Yes brings the dialog back for the second. What counts is the chosen
    // file's folder, not the spelling of the file.
    r.chosen = {r.data + QStringLiteral("PosSetup.dbf"), r.other + QStringLiteral("PosSetup.dbf")};
    r.answers = {true};
    r.startup.ReadDataPath();
    ASSERT_TRUE(r.startup.findDataPath());
    EXPECT_EQ(r.calls.mid(0, 2), (QStringList{QStringLiteral("dialog "),
                                              QStringLiteral("ask Cannot find data path: "
                                                             "A valid data path has not been found.")}));
    EXPECT_EQ(r.halcyon(), r.other);
    EXPECT_EQ(r.startup.dataPath(), r.other);
    // The refused folder must be left as empty as it was, with nothing created while it was tried.
    EXPECT_TRUE(listTree(r.data).isEmpty());
    EXPECT_TRUE(QFileInfo(r.other + QStringLiteral("Debug")).isDir());
}

// No answer is prepared, so the question after the unsuitable choice gets No. The path in
// Halcyon.cfg has to survive that, although it leads to no valid folder either.
TEST(ServerStartup, GivingUpKeepsHalcyon)
{
    Recorder r;
    r.pointAt(r.data);
    r.chosen = {r.other + QStringLiteral("x.dbf")};
    r.startup.ReadDataPath();
    EXPECT_FALSE(r.startup.findDataPath());
    EXPECT_EQ(r.halcyon(), r.data);
    EXPECT_EQ(r.calls.last(),
              QStringLiteral("ask Cannot find data path: A valid data path has not been found."));
}

// Picking the folder that is already shown ends the search at once: the dialog is the one entry,
// with no question after it.
TEST(ServerStartup, SameFolderAsShownFails)
{
    Recorder r;
    r.pointAt(r.data);
    r.chosen = {r.data + QStringLiteral("PosSetup.dbf")};
    r.startup.ReadDataPath();
    EXPECT_FALSE(r.startup.findDataPath());
    EXPECT_EQ(r.calls, QStringList{QStringLiteral("dialog ") + r.data});
}

TEST(ServerStartup, HousekeepingRefreshesSqlWhenSet)
{
    Recorder r;
    r.plugAll();
    r.makeValid(r.data);
    r.pointAt(r.data);
    writeFile(r.data + QStringLiteral("Server.Ini"), "[SQL]\r\nRefresh=1\r\n[UI]\r\nAutohide=0\r\n");
    r.startup.ReadDataPath();
    // Needs no findDataPath first: reading the path is enough for it to find Server.Ini. The
    // refresh here is forced, while the one goOnline makes below is not.
    r.startup.Housekeeping();
    EXPECT_EQ(r.calls, QStringList{QStringLiteral("refreshAll 1")});
    r.calls.clear();
    EXPECT_FALSE(r.startup.goOnline());
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("refreshAll 0"), QStringLiteral("online")}));
}

namespace {

// Brings the Recorder to the point where the data path has been found, with both folders valid,
// and clears the list so that a test sees its own calls. The modules are not started. The pointer
// returned is to the same object, so a setting can be chained on.
Recorder *running(Recorder &r)
{
    r.plugAll();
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
    Recorder r;
    // One client is enough. The refusal comes before the backup question, so the box is the single
    // entry and the server is never taken offline.
    running(r)->connections = 1;
    r.startup.changeDataPath();
    EXPECT_EQ(r.calls, QStringList{QStringLiteral(
                           "box Sorry: You cannot change the data path while clients are connected.")});
}

TEST(ServerStartup, ChangeAppliesReindexesAndGoesOnline)
{
    Recorder r;
    running(r)->answers = {true};
    r.chosen = {r.other + QStringLiteral("PosSetup.dbf")};
    r.startup.changeDataPath();
    // The backup is offered and made before the server goes offline, and the dialog opens after
    // that, starting at the current folder.
    EXPECT_EQ(r.calls.mid(0, 4),
              (QStringList{
                  QStringLiteral("ask Warning: It is recommended to make backup before changing the data "
                                 "path. Will you backup your data now?"),
                  QStringLiteral("backup"), QStringLiteral("offline"), QStringLiteral("dialog ") + r.data}));
    // Counted from the end, since the steps of applying the new path come between. "progress  "
    // has two blanks: the recorder's own and a progress text that is a single blank. Going online
    // must be the very last step.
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
    Recorder r;
    // No answers are set, so the backup question gets No, which is why no backup entry may appear
    // below.
    running(r)->chosen = {r.other + QStringLiteral("PosSetup.dbf")};
    r.reindexError = QStringLiteral("Failed to re-build index : POSLINE.DBF");
    r.startup.changeDataPath();
    // The error text reaches the user unchanged, and the message is the last thing to happen: no
    // refresh, no success box and no return online.
    EXPECT_EQ(r.calls.last(), QStringLiteral("box Reindex Failed: Failed to re-build index : POSLINE.DBF"));
    EXPECT_FALSE(r.calls.contains(QStringLiteral("online")));
    EXPECT_FALSE(r.calls.contains(QStringLiteral("backup")));
}

TEST(ServerStartup, CancelledChangeGoesBackOnline)
{
    Recorder r;
    running(r);
    r.startup.changeDataPath();
    // The backup question is skipped in the comparison. With no file prepared the dialog counts as
    // cancelled, and the server has to come back online without a reindex.
    EXPECT_EQ(r.calls.mid(1), (QStringList{QStringLiteral("offline"), QStringLiteral("dialog ") + r.data,
                                           QStringLiteral("online")}));
    EXPECT_EQ(r.halcyon(), r.data);
}

TEST(ServerStartup, ConnectionDuringDialogStopsTheChange)
{
    Recorder r;
    running(r);
    // Replaces the prompts set by the Recorder. The question is answered No and not recorded, so
    // the expected list starts with going offline.
    r.startup.setPrompts({[&](const QString &, const QString &) { return false; },
                          [&](const QString &text, const QString &caption) {
                              r.calls << caption + QStringLiteral(": ") + text;
                          },
                          [&](const QString &) {
                              r.connections = 1; // a terminal connected while the dialog was open
                              return r.other + QStringLiteral("PosSetup.dbf");
                          }});
    r.startup.changeDataPath();
    // Nobody was connected when the change began, so the count has to be looked at again once the
    // dialog closes. The valid folder just chosen is then dropped and no step of applying it may
    // appear.
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("offline"),
                                    QStringLiteral("Sorry: You cannot change the data path while clients "
                                                   "are connected."),
                                    QStringLiteral("online")}));
    EXPECT_EQ(r.halcyon(), r.data);
    EXPECT_EQ(r.startup.dataPath(), r.data);
}

TEST(ServerStartup, MenuActions)
{
    Recorder r;
    running(r);
    QStringList updated;
    // Set after running has plugged in the rest, since plugAll leaves these two empty and
    // canUpdateStockAndPlus depends on them.
    r.plugins.storeList = [] { return QStringList{QStringLiteral("101"), QStringLiteral("102")}; };
    r.plugins.updateStore = [&](const QString &s) { updated << s; };
    ASSERT_TRUE(r.startup.canUpdateStockAndPlus());
    r.startup.updateStockAndPlus();
    EXPECT_EQ(updated, (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
    // The stores' own updates go to the separate list, so this one shows what surrounds them: the
    // log is cleared, then a progress text marks the start and the end.
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("progress Start Update"),
                                    QStringLiteral("progress Finished Update")}));

    r.calls.clear();
    // The argument is a menu caption, where an ampersand marks the shortcut key. It is removed, so
    // "1&01" reloads store 101, while the caption for all stores leads to one forced refresh.
    r.startup.refreshStoreData(QStringLiteral("1&01"));
    r.startup.refreshStoreData(QStringLiteral("All Active Stores"));
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("reloadStore 101"), QStringLiteral("refreshAll 1")}));

    r.calls.clear();
    r.startup.reindexMenu();
    // The same menu action again with an error to report: the log is cleared both times, but the
    // success box gives way to one with the error text.
    r.reindexError = QStringLiteral("bad");
    r.startup.reindexMenu();
    EXPECT_EQ(r.calls,
              (QStringList{QStringLiteral("clear"), QStringLiteral("reindex"),
                           QStringLiteral("box Reindex: Reindex successful !"), QStringLiteral("clear"),
                           QStringLiteral("reindex"), QStringLiteral("box Reindex Failed: bad")}));
}
