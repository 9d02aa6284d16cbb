/*
 * Checks the settings classes kept in ini files against real files in temporary folders. Several
 * tests set a value and then look at it from two sides, through the class's own getter and through
 * a separate IniFile or the raw bytes, so that a mistake shared by writing and reading still
 * shows. The Vardo password spans both folders: its protected text is in Server.Ini under the data
 * folder, its key in a file under the config folder. Each test makes its own folders, so none
 * depends on another.
 */
#include "core/IniFile.h"
#include "server/app/SrvConfig.h"
#include "server/archive/BackupSettings.h"
#include "server/protocol/ServerSettings.h"
#include "core/base/VardoPassword.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// The order of the members matters: dataPath is built from data, and settings from dataPath and
// config, so each must be declared after what it uses.
struct Folders {
    QTemporaryDir data;
    QTemporaryDir config;
    QString dataPath = data.path() + u'/';
    ServerSettings settings{dataPath, config.path()};
};

} // namespace

TEST(ServerSettings, DefaultsWithoutFile)
{
    Folders f;
    EXPECT_FALSE(f.settings.sqlRefresh());
    EXPECT_TRUE(f.settings.autohide());
    const ServerSettings::Vardo v = f.settings.vardo();
    EXPECT_FALSE(v.enabled);
    EXPECT_EQ(v.freq, 0);
    EXPECT_EQ(v.server, QString());
    EXPECT_EQ(v.login, QStringLiteral("Anonymous"));
    EXPECT_EQ(v.password, QString());
    // Asking for values must not create Server.Ini as a side effect.
    EXPECT_TRUE(listTree(f.data.path()).isEmpty());
}

TEST(ServerSettings, BooleansWrittenAsDigitsAndReadBack)
{
    Folders f;
    ASSERT_TRUE(f.settings.setSqlRefresh(true));
    ASSERT_TRUE(f.settings.setAutohide(false));
    EXPECT_TRUE(f.settings.sqlRefresh());
    EXPECT_FALSE(f.settings.autohide());
    IniFile ini(f.dataPath + QStringLiteral("Server.Ini"));
    EXPECT_EQ(ini.readString(QStringLiteral("SQL"), QStringLiteral("Refresh")), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(QStringLiteral("UI"), QStringLiteral("Autohide")), QStringLiteral("0"));
}

TEST(ServerSettings, ExistingSpellingAndMalformedLines)
{
    Folders f;
    // Both the file name and the section differ in case from what the setter would use for a new
    // file. On a case-sensitive file system a second Server.Ini would show up in the listing
    // below.
    writeFile(f.dataPath + QStringLiteral("SERVER.INI"), "[ui]\r\nAutohide\r\n[SQL]\r\nRefresh=yes\r\n");
    EXPECT_TRUE(f.settings.autohide());    // a line without "=" is no key
    EXPECT_FALSE(f.settings.sqlRefresh()); // not a number: the default
    ASSERT_TRUE(f.settings.setAutohide(false));
    EXPECT_EQ(listTree(f.data.path()), QStringList{QStringLiteral("SERVER.INI")});
    EXPECT_FALSE(f.settings.autohide());
}

TEST(ServerSettings, FileChangedOnDiskIsSeen)
{
    Folders f;
    // This read comes before the file exists, so a default remembered from here would fail the
    // second check.
    EXPECT_TRUE(f.settings.autohide());
    writeFile(f.dataPath + QStringLiteral("Server.Ini"), "[UI]\nAutohide=0\n");
    EXPECT_FALSE(f.settings.autohide());
}

TEST(ServerSettings, VardoPasswordIsStoredProtected)
{
    Folders f;
    ServerSettings::Vardo v;
    v.enabled = true;
    v.freq = 2;
    v.server = QStringLiteral("ftp.example.test");
    v.login = QStringLiteral("shop");
    v.password = QStringLiteral("s3cret pässword");
    ASSERT_TRUE(f.settings.setVardo(v));

    const QByteArray raw = readFile(f.dataPath + QStringLiteral("Server.Ini"));
    // Only the ASCII start is searched for, as the bytes of the umlaut depend on the encoding.
    EXPECT_FALSE(raw.contains("s3cret"));
    const QString stored = IniFile(f.dataPath + QStringLiteral("Server.Ini"))
                               .readString(QStringLiteral("VardoBI"), QStringLiteral("Password"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));

    QFileInfo key(VardoPassword::keyFile(f.config.path()));
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(key.filePath()).constData(), &st), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const ServerSettings::Vardo back = f.settings.vardo();
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.freq, 2);
    EXPECT_EQ(back.server, v.server);
    EXPECT_EQ(back.login, v.login);
    EXPECT_EQ(back.password, v.password);
    EXPECT_TRUE(back.passwordOk);

    // Two saves of one password differ (fresh nonce) and keep the key.
    ASSERT_TRUE(f.settings.setVardo(v));
    EXPECT_NE(IniFile(f.dataPath + QStringLiteral("Server.Ini"))
                  .readString(QStringLiteral("VardoBI"), QStringLiteral("Password")),
              stored);
    EXPECT_EQ(f.settings.vardo().password, v.password);
}

TEST(ServerSettings, VardoPasswordPlainAcceptedAndLostKeyReported)
{
    Folders f;
    writeFile(f.dataPath + QStringLiteral("Server.Ini"), "[VardoBI]\r\nPassword=plain\r\n");
    EXPECT_EQ(f.settings.vardo().password, QStringLiteral("plain"));
    EXPECT_TRUE(f.settings.vardo().passwordOk);

    ServerSettings::Vardo v;
    v.password = QStringLiteral("x");
    // Replaces the plain text by a protected one, which needs the key file. With that file removed
    // the stored text can't be read back, and passwordOk tells this from a password that is simply
    // empty.
    ASSERT_TRUE(f.settings.setVardo(v));
    QFile::remove(VardoPassword::keyFile(f.config.path()));
    EXPECT_FALSE(f.settings.vardo().passwordOk);
    EXPECT_EQ(f.settings.vardo().password, QString());

    // Starts as true, so the check below shows that unprotect itself cleared it.
    bool ok = true;
    EXPECT_EQ(VardoPassword::unprotect(QStringLiteral("enc1:!!!"), f.config.path(), &ok), QString());
    EXPECT_FALSE(ok);
}

TEST(ServerSettings, NoDataFolderWritesNothing)
{
    ServerSettings s;
    EXPECT_FALSE(s.setAutohide(false));
    // The refused value must not linger in memory either: the default still holds.
    EXPECT_TRUE(s.autohide());
}

TEST(SrvConfig, SaveWritesDebugSwitch)
{
    QTemporaryDir config;
    {
        TConfig c(config.path());
        EXPECT_FALSE(c.DebugEnabled());
        ASSERT_TRUE(c.save());
    }
    const QString file = config.filePath(QStringLiteral("ServerConfig.ini"));
    EXPECT_EQ(IniFile(file).readString(QStringLiteral("Debug"), QStringLiteral("Enabled")),
              QStringLiteral("0"));
    // The spelling differs in case from what save wrote, and the switch must be found all the
    // same.
    writeFile(file, "[DEBUG]\r\nenabled=1\r\n");
    TConfig c(config.path());
    EXPECT_TRUE(c.DebugEnabled());
}

TEST(BackupSettings, DefaultsAndWrites)
{
    QTemporaryDir config;
    BackupSettings b(config.path());
    EXPECT_FALSE(b.primary());
    EXPECT_FALSE(b.backup());
    EXPECT_EQ(b.path(), QDir::homePath() + u'/');
    ASSERT_TRUE(b.setPrimary(true));
    ASSERT_TRUE(b.setBackup(true));
    ASSERT_TRUE(b.setPath(QStringLiteral("/srv/backup/")));
    // A second object on the same folder can only know the values from the file.
    BackupSettings again(config.path());
    EXPECT_TRUE(again.primary());
    EXPECT_TRUE(again.backup());
    EXPECT_EQ(again.path(), QStringLiteral("/srv/backup/"));
    EXPECT_EQ(IniFile(again.fileName()).readString(QStringLiteral("Backup"), QStringLiteral("Primary")),
              QStringLiteral("1"));
}
