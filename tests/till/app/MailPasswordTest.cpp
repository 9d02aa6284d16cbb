// The till's command line stores the mail password protected (tests/till/backoffice/reports has the
// mail sender itself): the program's own tests run once, outside the sanitizer run, as its windows do.

#include "core/IniFile.h"
#include "core/base/VardoPassword.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "till/backoffice/reports/MailSender.h"
#include "till/foundation/base/CliConfig.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace norvik;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Norvik_Client --set-mail-password stores the line read from standard input protected with the state
// folder's key, keeping the rest of ClientConfig.ini; the file is its owner's alone, also after the
// till saves its own settings there. No password on the input stores nothing.
TEST(MailPassword, StoredProtectedByTheCommandLine)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/ClientConfig.ini";
    test::writeFile(config, "[Mail]\r\nServer=smtps://mail.example\r\nUser=till\r\n");
    ::chmod(QFile::encodeName(config).constData(), 0644);
    auto setPassword = [&](const QByteArray &input) {
        QProcess p;
        p.setProcessEnvironment([] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            return env;
        }());
        p.start(test::binaryDir() + "/bin/Norvik_Client",
                {QStringLiteral("--state-dir"), dir.path(), QStringLiteral("--set-mail-password")});
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    EXPECT_EQ(setPassword("pass w0rd\r\n"), 0);
    const QString stored = IniFile(config).readString(QStringLiteral("Mail"), QStringLiteral("Password"));
    EXPECT_TRUE(VardoPassword::isProtected(stored)) << stored.toStdString();
    EXPECT_FALSE(test::readFile(config).contains("w0rd"));
    bool ok = false;
    const MailAccount account = MailSender::TerminalAccount(dir.path(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(account.Password, QString("pass w0rd"));
    EXPECT_EQ(account.Server, "smtps://mail.example");
    EXPECT_EQ(account.User, "till");
    EXPECT_EQ(modeOf(config), 0600u);
    EXPECT_EQ(modeOf(VardoPassword::keyFile(dir.path())), 0600u);

    const QByteArray before = test::readFile(config);
    EXPECT_EQ(setPassword(""), 1);
    EXPECT_EQ(test::readFile(config), before);

    // The till's own save keeps the file its owner's.
    ::chmod(QFile::encodeName(config).constData(), 0644);
    ASSERT_TRUE(tConfig(dir.path()).Save());
    EXPECT_EQ(modeOf(config), 0600u);
    EXPECT_EQ(MailSender::TerminalAccount(dir.path()).Password, QString("pass w0rd"));
}

} // namespace
