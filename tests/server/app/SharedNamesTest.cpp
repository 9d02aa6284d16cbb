// Names of the shared data folder that the server side reads and writes, each with something other
// than a regular file planted under it (a link to a file outside, a FIFO, a folder, a link to
// /dev/zero): the real server and shopper programs on loopback and the zip backup refuse it with a
// clear error naming it, follow and wait on nothing, leave the outside file as it was and go on
// serving; SIGTERM still ends them.
#include "core/IniFile.h"
#include "server/app/SignalWatcher.h"
#include "server/protocol/StatusLog.h"
#include "support/FtpServer.h"
#include "support/ShopperFixture.h"
#include "support/TestFiles.h"
#include "support/TestWait.h"
#include "support/server/StoreFixture.h"
#include "upkeep/DataFolderBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// The server's peak over the run: 100 MB, with the address sanitizer's shadow memory on top in the
// sanitized build (a link to /dev/zero read unbounded takes gigabytes either way).
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 PeakLimitKb = 400 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 PeakLimitKb = 400 * 1024;
#else
constexpr qint64 PeakLimitKb = 100 * 1024;
#endif
#else
constexpr qint64 PeakLimitKb = 100 * 1024;
#endif

enum class Kind { Link, Fifo, Folder, DevZero };

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Link: return "LinkOutside";
    case Kind::Fifo: return "Fifo";
    case Kind::Folder: return "Folder";
    case Kind::DevZero: return "LinkToDevZero";
    }
    return "";
}

// Plants kind under path; a link points at target.
bool plantAt(Kind kind, const QString &path, const QString &target)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::Link: return ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0;
    case Kind::Fifo: return ::mkfifo(name.constData(), 0666) == 0;
    case Kind::Folder: return ::mkdir(name.constData(), 0755) == 0;
    case Kind::DevZero: return ::symlink("/dev/zero", name.constData()) == 0;
    }
    return false;
}

// The peak resident memory of a running process in kB; -1 when unknown.
qint64 peakMemoryKb(qint64 pid)
{
    for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Zip entry names as Python's zipfile lists them.
QStringList zipEntries(const QString &zip)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import zipfile,sys\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"), zip});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

class SharedNames : public StoreServer, public testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        outsideFile = outside.filePath(QStringLiteral("outside.txt"));
        outsideFolder = outside.filePath(QStringLiteral("folder"));
        writeFile(outsideFile, OutsideBytes);
        ASSERT_TRUE(QDir().mkpath(outsideFolder));
        makeSite(dir(), {"101"});
        makeStore101();
        addRows(file("SUSP_101.DBF"), {{{"NAME", "T1"}, {"CODE", "A"}, {"QTY", "1"}, {"PRICE", "4"}}});
    }
    void TearDown() override { SetStatusLogDataPath({}); }

    // Nothing reached through a link: the outside file and folder as they were.
    void expectOutsideIntact(const char *where)
    {
        EXPECT_EQ(readFile(outsideFile), OutsideBytes) << where;
        EXPECT_TRUE(QDir(outsideFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << where;
    }

    Reply cmd(const QByteArray &line) { return ask(port(), QList<QByteArray>{bar(line)}); }
    QByteArray statusLog() const { return readFile(dir() + "/Debug/STATUS.TXT"); }

    QTemporaryDir outside;
    QString outsideFile, outsideFolder;
};

TEST_P(SharedNames, AreRefusedByNameAndTheProgramsGoOn)
{
    const Kind kind = GetParam();

    // The site server: the BI upload's left-over file, the parked replace journal, the transfer folder.
    QTemporaryDir ftpDir;
    FtpServer ftp(ftpDir.path(), {});
    ASSERT_GT(ftp.port(), 0);
    QDir().mkpath(dir() + "/Debug");
    IniFile ini(dir() + "/Server.Ini");
    ini.writeString("VardoBI", "Enabled", "1");
    ini.writeString("VardoBI", "Server", ftp.address());
    ini.writeString("VardoBI", "Login", "vardo");
    ini.writeString("VardoBI", "Password", FtpPassword);
    ASSERT_TRUE(ini.saveAs(dir() + "/Server.Ini"));
    writeFile(file("vbiTransaction.txt"), "line\r\n");
    ASSERT_TRUE(plantAt(kind, dir() + "/vbiTransaction.sending", outsideFile));
    ASSERT_TRUE(plantAt(kind, dir() + "/SUSP_101.JNL", outsideFile));
    // A folder is what Table should be: that row leaves it as the site made it.
    const bool tableBroken = kind != Kind::Folder;
    if (tableBroken) {
        QDir(dir() + "/Table").removeRecursively();
        ASSERT_TRUE(plantAt(kind, dir() + "/Table", outsideFolder));
    }
    server.setDebug(true);
    start();

    EXPECT_TRUE(awaitFileText(dir() + "/Debug/STATUS.TXT", "vbiTransaction.sending is not a regular file"))
        << statusLog().toStdString();
    EXPECT_TRUE(ftp.uploads().empty());
    EXPECT_EQ(readFile(file("vbiTransaction.txt")), QByteArray("line\r\n"));

    const Reply journal = cmd("TABLE|101|VALUE|T1");
    EXPECT_FALSE(journal.ok());
    EXPECT_TRUE(journal.status().contains("SUSP_101.JNL is not a regular file; removed"))
        << journal.status().toStdString();
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|4"));

    const QByteArray stateBefore = getTable("T1").value(5);
    const Reply resumed = cmd("TABLE|101|RESUME|T1");
    if (tableBroken) {
        EXPECT_FALSE(resumed.ok());
        EXPECT_TRUE(resumed.status().contains("The transfer folder Table is not a folder"))
            << resumed.status().toStdString();
        EXPECT_EQ(getTable("T1").value(5), stateBefore);
    } else {
        EXPECT_TRUE(resumed.ok()) << resumed.status().toStdString();
    }
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|4"));

    // The zip backup of the same folder: a planted .sqd and .DBF are named and left out.
    SetStatusLogDataPath(dir());
    ASSERT_TRUE(plantAt(kind, dir() + "/PLANTED.sqd", outsideFile));
    ASSERT_TRUE(plantAt(kind, dir() + "/PLANTED.DBF", outsideFile));
    QTemporaryDir backups;
    const QString zip = backups.filePath(QStringLiteral("backup.zip"));
    BackupData(dir(), zip, {});
    const QStringList packed = zipEntries(zip);
    EXPECT_TRUE(packed.contains(QStringLiteral("SUSP_101.DBF"))) << packed.join(u' ').toStdString();
    EXPECT_FALSE(packed.contains(QStringLiteral("PLANTED.sqd")));
    EXPECT_FALSE(packed.contains(QStringLiteral("PLANTED.DBF")));
    EXPECT_TRUE(statusLog().contains("PLANTED.sqd is not a regular file; not packed"));
    EXPECT_TRUE(statusLog().contains("PLANTED.DBF is not a regular file; not packed"));

    const qint64 peak = peakMemoryKb(server.process().processId());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, PeakLimitKb);
    EXPECT_EQ(server.stop(), 0);
    expectOutsideIntact("site server");

    // The shopper server: the change journal of shopper 1001 (row 1).
    ServerProcess shopper(ServerProcess::Program::Shopper);
    makeShopperTables(shopper.dataDir(), {{"1001", "Smith", "John", "", "20.00", "0", 0, 0}}, {});
    ASSERT_TRUE(plantAt(kind, shopper.dataDir() + "/TRK1.JNL", outsideFile));
    ASSERT_TRUE(shopper.start());
    const QList<QByteArray> deposit = {bar("SHOPPER|DOLLARS|1001|0|-5.00|0|K1")};
    const QByteArray refused = Client::request(shopper.base() + 1, deposit).value(0);
    EXPECT_FALSE(refused.startsWith(bar("STAT|OK|")));
    EXPECT_TRUE(refused.contains("TRK1.JNL is not a regular file; removed")) << refused.toStdString();
    EXPECT_TRUE(Client::request(shopper.base() + 1, deposit).value(0).startsWith(bar("STAT|OK|")));
    EXPECT_EQ(shopper.stop(), 0);
    expectOutsideIntact("shopper server");
}

INSTANTIATE_TEST_SUITE_P(Planted, SharedNames, testing::Values(Kind::Link, Kind::Fifo, Kind::Folder, Kind::DevZero),
                         [](const testing::TestParamInfo<Kind> &row) { return std::string(kindName(row.param)); });

// A program whose end is stuck (a thread that never finishes holds up its main thread) is ended by
// the stop signal's hard stop all the same, with the status of a program ended by SIGTERM.
TEST(StopSignal, EndsAProgramWhoseEndIsStuck)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        int argc = 1;
        char name[] = "stuck";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        SignalWatcher watcher;
        if (::write(ready[1], "1", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause(); // never back in the event loop
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

} // namespace
