// The business-intelligence upload against a loopback pyftpdlib server (plain FTP and explicit FTPS).
#include "core/ExportFile.h"
#include "core/IniFile.h"
#include "server/bi/SrvVardoBI.h"
#include "server/protocol/ServerSettings.h"
#include "server/protocol/StatusLog.h"
#include "core/base/VardoPassword.h"
#include "support/FtpServer.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestPrint.h"
#include "support/TestWait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <thread>

using namespace norvik;
using norvik::test::readFile;
using norvik::test::writeFile;

namespace {

// Exercises the upload of the vbi text files, from a single send up to the timed sender, its
// thread and the whole server program. A test writes Server.Ini and the files into a temporary
// data folder, starts an FTP server, and calls SendVardoFiles or tVardoBISender. It then compares
// what the FTP server received with what is left in the folder, the status log and the
// LastTransfer key. SendVardoFiles reports a failure by throwing, while Pass logs it and keeps to
// a schedule. Time comes from the fixture's clock member, so the schedule is tested without
// waiting.
const QString Password = test::FtpPassword;
using test::FtpServer;

class VardoUpload : public testing::Test {
protected:
    // The order matters: the environment is built from serverSettings, so both paths are set
    // first. The Debug folder has to exist because the status log is read from it.
    void SetUp() override
    {
        // Ends in a slash because the paths below are made by simply joining a file name to it.
        data = dir.path() + "/data/";
        config = dir.path() + "/config";
        QDir().mkpath(data + "Debug");
        QDir().mkpath(config);
        SetStatusLogDataPath(data);
        serverSettings.setDataPath(data);
        serverSettings.setConfigDir(config);
        env = ServerVardoBIEnvironment(serverSettings);
        // Reads the member at the time of the call, so a test moves the sender's time by assigning
        // to clock.
        env.clock = [this] { return clock; };
    }
    // The log path is set for the whole process, so it is cleared before the temporary folder goes
    // away.
    void TearDown() override { SetStatusLogDataPath({}); }

    // Changes the named keys and leaves the others as they are in the file, so a test can call
    // enable first and then replace a single value.
    void settings(const std::map<QString, QString> &keys)
    {
        IniFile ini(data + "Server.Ini");
        for (const auto &[key, value] : keys)
            ini.writeString(QStringLiteral("VardoBI"), key, value);
        ASSERT_TRUE(ini.saveAs(data + "Server.Ini"));
    }
    // Writes the password as plain text; PasswordIsKeptProtected goes through setVardo instead.
    void enable(const FtpServer &ftp)
    {
        settings({{"Enabled", "1"}, {"Server", ftp.address()}, {"Login", "vardo"}, {"Password", Password}});
    }
    QString file(const char *name) const { return data + name; }
    QByteArray status() const { return readFile(data + "Debug/STATUS.TXT"); }
    void fill()
    {
        writeFile(file("vbiTransaction.txt"), "00100242,1,002,,12.5,20240305000000,,7,,,,100\r\n");
        writeFile(file("vbiTransactionDetails.txt"), "00100242,ITEM1,1.5,8.3333,0,,,001\r\n");
        writeFile(file("vbiTransactionPaymentMethods.txt"), "00100242,0,,12.5,001\r\n");
    }
    // The pattern has no extension, so a .sending file left by an interrupted upload is listed as
    // well.
    QStringList leftInData() const
    {
        return QDir(data).entryList({QStringLiteral("vbi*")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    QString data, config;
    ServerSettings serverSettings;
    TVardoBIEnvironment env;
    QDateTime clock = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0));
};

TEST_F(VardoUpload, ThreeFilesInOrderThenNothingLeft)
{
    FtpServer ftp(dir.path() + "/ftp", {});
    ASSERT_GT(ftp.port(), 0);
    enable(ftp);
    fill();
    SendVardoFiles(env);

    const auto up = ftp.uploads();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(up.size(), 3u);
    EXPECT_EQ(up[0], std::make_pair(QStringLiteral("vbiTransaction.txt"),
                                    QByteArray("00100242,1,002,,12.5,20240305000000,,7,,,,100\r\n")));
    EXPECT_EQ(up[1].first, QStringLiteral("vbiTransactionDetails.txt"));
    EXPECT_EQ(up[2], std::make_pair(QStringLiteral("vbiTransactionPaymentMethods.txt"),
                                    QByteArray("00100242,0,,12.5,001\r\n")));
    EXPECT_EQ(leftInData(), QStringList());
    const QByteArray log = status();
    const qsizetype a = log.indexOf("tVardoBISender sent file: vbiTransaction.txt");
    const qsizetype b = log.indexOf("tVardoBISender sent file: vbiTransactionDetails.txt");
    const qsizetype c = log.indexOf("tVardoBISender sent file: vbiTransactionPaymentMethods.txt");
    // indexOf gives -1 for a missing line. With a at 0 or more and strictly rising positions, all
    // three lines are present and in order.
    EXPECT_TRUE(a >= 0 && a < b && b < c) << log.data();
    EXPECT_EQ(IniFile(data + "Server.Ini").readString("VardoBI", "LastTransfer"),
              QStringLiteral("14/12/2026 10:00:00"));

    // Empty and missing files are not sent; a file left from a failed send goes first, then the new lines.
    writeFile(file("vbiTransactionDetails.txt"), "");
    writeFile(file("vbiTransaction.sending"), "old\r\n");
    writeFile(file("vbiTransaction.txt"), "new\r\n");
    SendVardoFiles(env);
    const auto again = ftp.uploads();
    // Three uploads from the first send and one from this one; the empty details file and the
    // missing payments file add none.
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3], std::make_pair(QStringLiteral("vbiTransaction.txt"), QByteArray("old\r\nnew\r\n")));
    // Unlike in the first send, vbiTransaction.txt is still there afterwards but empty: its line
    // went out joined to the older .sending content.
    EXPECT_EQ(leftInData(), (QStringList{"vbiTransaction.txt", "vbiTransactionDetails.txt"}));
    EXPECT_EQ(readFile(file("vbiTransaction.txt")), QByteArray());
    EXPECT_FALSE(status().contains(Password.toUtf8()));
}

TEST_F(VardoUpload, RefusedLoginTouchesNothingAndRetriesAMinuteLater)
{
    FtpServer ftp(dir.path() + "/ftp", {});
    ASSERT_GT(ftp.port(), 0);
    enable(ftp);
    // Replaces the password alone; server and login stay as enable wrote them.
    settings({{"Password", "wrong-" + Password}});
    fill();
    const QStringList before = leftInData();

    tVardoBISender sender(env);
    sender.Pass();
    EXPECT_EQ(status().count("tVardoBISender error: "), 1) << status().data();
    EXPECT_EQ(leftInData(), before);
    EXPECT_EQ(readFile(file("vbiTransaction.txt")),
              QByteArray("00100242,1,002,,12.5,20240305000000,,7,,,,100\r\n"));
    EXPECT_TRUE(ftp.uploads().empty());
    // A failed send must not count as a transfer, so the key is still unset.
    EXPECT_EQ(IniFile(data + "Server.Ini").readString("VardoBI", "LastTransfer"), QString());

    // After the failure at 10:00:00 a pass at 10:00:59 does nothing, and the one at 10:01:00 tries
    // again. The count of error lines, 1 and then 2, shows which passes made an attempt.
    clock = clock.addSecs(59);
    sender.Pass();
    EXPECT_EQ(status().count("tVardoBISender error: "), 1);
    clock = clock.addSecs(1);
    sender.Pass();
    EXPECT_EQ(status().count("tVardoBISender error: "), 2);
    // The server notes a failed login just after it answered.
    ftp.awaitNotes([&] { return ftp.log().filter("login failed").size() >= 2; });
    EXPECT_EQ(ftp.log().filter("login failed").size(), 2);
    EXPECT_FALSE(status().contains(Password.toUtf8()));
}

TEST_F(VardoUpload, PasswordIsKeptProtected)
{
    FtpServer ftp(dir.path() + "/ftp", {});
    ASSERT_GT(ftp.port(), 0);
    ServerSettings::Vardo v;
    v.enabled = true;
    v.server = ftp.address();
    v.login = QStringLiteral("vardo");
    v.password = Password;
    // Stores the settings through the server's own code, which protects the password with a key
    // file in the config folder; the Ini file must not show it in clear.
    ASSERT_TRUE(serverSettings.setVardo(v));
    EXPECT_FALSE(readFile(data + "Server.Ini").contains(Password.toUtf8()));
    fill();
    SendVardoFiles(env);
    EXPECT_EQ(ftp.uploads().size(), 3u);

    // Without its key the protected value cannot be used: a clear error before any login.
    fill();
    ASSERT_TRUE(QFile::remove(VardoPassword::keyFile(config)));
    // A plain try is used instead of EXPECT_THROW because the text matters too: it has to name the
    // key file.
    try {
        SendVardoFiles(env);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("VardoBI.key"), std::string::npos) << e.what();
    }
    // The one login belongs to the first send, so the second one gave up before logging in.
    EXPECT_EQ(ftp.log().filter("login").size(), 1);
    EXPECT_EQ(leftInData().size(), 3);
}

TEST_F(VardoUpload, ExplicitFtpsVerifiesTheCertificate)
{
    const QString cert = dir.path() + "/cert.pem";
    const QString key = dir.path() + "/key.pem";
    QProcess openssl;
    // Makes a self-signed certificate with an unencrypted key. The address is also given as
    // subjectAltName, since a client that connects to an IP address compares it with that entry.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // The FTP server is given one PEM file, which holds the key and the certificate together.
    writeFile(dir.path() + "/both.pem", readFile(key) + readFile(cert));

    FtpServer ftp(dir.path() + "/ftp", {Password, false, dir.path() + "/both.pem", 0});
    ASSERT_GT(ftp.port(), 0);
    enable(ftp);
    settings({{"TLS", "1"}});
    fill();
    // The self-signed certificate is not trusted by default.
    EXPECT_THROW(SendVardoFiles(env), std::runtime_error);
    // The refusal comes before any file is renamed or sent, so the next attempt finds all three.
    EXPECT_EQ(leftInData().size(), 3);
    EXPECT_TRUE(ftp.uploads().empty());

    // A self-signed certificate is its own issuer, so naming it as the CA file is enough to make
    // it trusted.
    settings({{"CAFile", cert}});
    SendVardoFiles(env);
    EXPECT_EQ(ftp.uploads().size(), 3u);
    EXPECT_EQ(leftInData(), QStringList());
}

TEST_F(VardoUpload, LinesAppendedDuringAThrottledUploadArriveOnce)
{
    FtpServer ftp(dir.path() + "/ftp", {Password, false, {}, 4000});
    ASSERT_GT(ftp.port(), 0);
    enable(ftp);
    QByteArray first;
    for (int i = 0; i < 200; ++i)
        first += "first," + QByteArray::number(i) + "\r\n";
    writeFile(file("vbiTransaction.txt"), first);

    QProcess appender;
    const int count = 300;
    // A separate process adds its 300 lines to the file while this one is uploading it, so the two
    // meet only through the file system.
    appender.start(norvik::test::binaryDir() + QStringLiteral("/tests/vbi_appender"),
                   {file("vbiTransaction.txt"), QString::number(count), "second", "5"});
    ASSERT_TRUE(appender.waitForStarted(10000));
    int sends = 0;
    // Sends over and over while the appender runs. The limit of 50 keeps a stuck appender from
    // holding the test here for ever.
    while (appender.state() != QProcess::NotRunning && sends < 50) {
        SendVardoFiles(env);
        ++sends;
    }
    ASSERT_TRUE(appender.waitForFinished(60000));
    EXPECT_EQ(appender.exitCode(), 0) << appender.readAllStandardError().toStdString();
    // Picks up lines written after the last send in the loop began.
    SendVardoFiles(env);
    // At least two sends show that uploads really ran while lines were still being added.
    EXPECT_GE(sends, 2);

    std::map<QByteArray, int> seen;
    for (const auto &[name, bytes] : ftp.uploads()) {
        EXPECT_EQ(name, QStringLiteral("vbiTransaction.txt"));
        // An upload that ended in the middle of a line would mean the line had been cut in two
        // between sends.
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        for (const QByteArray &line : bytes.split('\n'))
            if (!line.isEmpty())
                ++seen[line];
    }
    // 200 first lines and 300 appended ones make 500 different lines. A lost line lowers this
    // number, and one sent twice shows in the counts below.
    EXPECT_EQ(seen.size(), size_t(200 + count));
    for (const auto &[line, times] : seen)
        EXPECT_EQ(times, 1) << line.toStdString();
    EXPECT_EQ(leftInData(), QStringList());
}

TEST_F(VardoUpload, Schedule)
{
    FtpServer ftp(dir.path() + "/ftp", {Password, true, {}, 0});
    ASSERT_GT(ftp.port(), 0);
    // Disabled: nothing, whatever else is set.
    settings({{"Enabled", "0"}, {"Server", ftp.address()}, {"Freq", "0"}});
    fill();
    // One sender serves the whole test, because it has to remember between passes what it already
    // reported.
    tVardoBISender sender(env);
    sender.Pass();
    EXPECT_TRUE(ftp.log().isEmpty());

    // Each day, last sent yesterday at 10:00: due at the first pass after 10:00 today. Without a Login
    // key the client logs in as Anonymous.
    settings({{"Enabled", "1"}, {"Freq", "2"}, {"LastTransfer", "13/12/2026 10:00:00"}});
    clock = QDateTime(QDate(2026, 12, 14), QTime(9, 59, 59));
    sender.Pass();
    EXPECT_TRUE(ftp.log().isEmpty());
    // Moves the time from 09:59:59 to 10:00:01, which is then stored as the new LastTransfer and
    // shifts the next due time by a second.
    clock = clock.addSecs(2);
    sender.Pass();
    EXPECT_EQ(ftp.log().value(0), QStringLiteral("login Anonymous"));
    EXPECT_EQ(ftp.uploads().size(), 3u);
    EXPECT_EQ(IniFile(data + "Server.Ini").readString("VardoBI", "LastTransfer"),
              QStringLiteral("14/12/2026 10:00:01"));
    fill();
    // At 11:00:01 on the same day nothing is due, and neither is it at 10:00:01 the next day,
    // exactly 24 hours after the last transfer. One second later it is: the interval must be
    // exceeded, not just reached.
    clock = clock.addSecs(3600);
    sender.Pass();
    clock = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 1));
    sender.Pass();
    EXPECT_EQ(ftp.uploads().size(), 3u);
    clock = clock.addSecs(1);
    sender.Pass();
    EXPECT_EQ(ftp.uploads().size(), 6u);

    // An ISO time is read too; an unreadable one counts as never. Freq out of range: each hour, said once.
    fill();
    settings({{"Freq", "7"}, {"LastTransfer", "2026-12-15T09:30:00"}});
    // Counted from 09:30:00, an hour has not passed at 10:29:00; the 61 seconds added below give
    // 10:30:01, and the files go out.
    clock = QDateTime(QDate(2026, 12, 15), QTime(10, 29, 0));
    sender.Pass();
    EXPECT_EQ(ftp.uploads().size(), 6u);
    clock = clock.addSecs(61);
    sender.Pass();
    EXPECT_EQ(ftp.uploads().size(), 9u);
    fill();
    settings({{"LastTransfer", "yesterday"}});
    // Just 61 seconds after the last upload, far less than an hour, so a send here can only come
    // from the unreadable time counting as never.
    clock = clock.addSecs(61);
    sender.Pass();
    EXPECT_EQ(ftp.uploads().size(), 12u);
    // Three passes ran with this value, yet it is reported once.
    EXPECT_EQ(status().count("Freq 7"), 1) << status().data();
}

TEST_F(VardoUpload, ThreadSendsAndStopsPromptly)
{
    FtpServer ftp(dir.path() + "/ftp", {});
    ASSERT_GT(ftp.port(), 0);
    enable(ftp);
    fill();
    // Removes the scripted clock, which stands still and would be read from the sender's thread.
    env.clock = {};
    tVardoBISender sender(env);
    sender.Start();
    ftp.awaitNotes([&] { return ftp.uploads().size() >= 3; });
    EXPECT_EQ(ftp.uploads().size(), 3u);
    // The stop wakes the thread from its pause: it returns while a watcher still waits for it.
    std::atomic<bool> stopped{false};
    test::Notice stopNotice;
    // Stop blocks this thread, so a second one has to notice when it takes too long. It reports
    // with ADD_FAILURE, which records the failure without needing to leave the function.
    std::thread watcher([&] {
        if (!stopNotice.waitUntil([&] { return stopped.load(); }))
            ADD_FAILURE() << "the sender did not stop";
    });
    sender.Stop();
    // Set before the notice, so that the watcher finds the condition true when it wakes.
    stopped = true;
    stopNotice.notify();
    // The watcher refers to local variables, so it must have ended before they go out of scope.
    watcher.join();
}

// The sender starts with the program; with debugging on, the trace holds no password either.
TEST(VardoServer, SenderStartsWithTheProgram)
{
    test::ServerProcess server;
    QTemporaryDir ftpDir;
    FtpServer ftp(ftpDir.path(), {});
    ASSERT_GT(ftp.port(), 0);
    QDir().mkpath(server.dataDir() + "/Debug");
    // The Ini file and the data file are both written before the start, so the upload needs no
    // request from a client.
    IniFile ini(server.dataDir() + "/Server.Ini");
    ini.writeString("VardoBI", "Enabled", "1");
    ini.writeString("VardoBI", "Server", ftp.address());
    ini.writeString("VardoBI", "Login", "vardo");
    ini.writeString("VardoBI", "Password", Password);
    ASSERT_TRUE(ini.saveAs(server.dataDir() + "/Server.Ini"));
    writeFile(server.dataDir() + "/vbiTransaction.txt", "line\r\n");
    server.setDebug(true);
    ASSERT_TRUE(server.start());
    // Leaves a known request in the debug trace; finding it below proves that tracing was on when
    // the log is searched for the password.
    test::Client::request(server.base() + 1, {"NOW"});

    ftp.awaitNotes([&] { return !ftp.uploads().empty(); });
    ASSERT_EQ(ftp.uploads().size(), 1u);
    EXPECT_EQ(ftp.uploads()[0].second, QByteArray("line\r\n"));
    // The log is read after the process has ended, when nothing more can be added to it.
    EXPECT_EQ(server.stop(), 0);
    const QByteArray log = readFile(server.dataDir() + "/Debug/STATUS.TXT");
    EXPECT_TRUE(log.contains("tVardoBISender sent file: vbiTransaction.txt")) << log.data();
    EXPECT_TRUE(log.contains("RX:======= NOW"));
    EXPECT_FALSE(log.contains(Password.toUtf8()));
}

} // namespace
