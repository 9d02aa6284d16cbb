/*
 * Checks how the till's settings are read from ClientConfig.ini and written back. Constructing a
 * tConfig on a folder loads the file, with defaults for what is absent or unusable, and Save
 * stores the result. Each test works in its own temporary folder, and inner blocks end a tConfig's
 * life before the file is examined. The last test drives the shared object behind Config(), which
 * takes its folder from SetProgramFolder and is written by FreeConfig.
 */
#include "core/IniFile.h"
#include "support/TestFiles.h"
#include "till/foundation/base/CliConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::readFile;
using norvik::test::writeFile;

namespace {

class CliConfigTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without a
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file() const { return dir.path() + "/ClientConfig.ini"; }
    QTemporaryDir dir;
};

// The names are spelled out as they stand in the file. Renaming one in the code would lose the
// values that tills have already stored, and this list makes such a change fail.
const char *const allKeys[][2] = {
    {"Debug", "Enabled"},
    {"Debug", "Path"},
    {"HospitalityDone", "TimeOut"},
    {"MainMenu", "ShowItemCountPanel"},
    {"MainMenu", "DisableOnPay"},
    {"MainMenu", "DisableOnProcessMenu"},
    {"SellGrid", "AllowManualWeighItem"},
    {"Payment", "FreqShopCredAccrue"},
    {"ClerkDefaults", "AllowPriceLevelChange"},
    {"ClerkDefaults", "CheckCurrentClerkID"},
    {"General", "PriceBreak_Enabled"},
};

TEST_F(CliConfigTest, MissingFileGivesDefaultsAndIsWrittenWhole)
{
    {
        tConfig c(dir.path());
        EXPECT_FALSE(c.DebugEnabled);
        EXPECT_EQ(c.DebugPath, dir.path() + "/debug/");
        EXPECT_EQ(c.HospitalityTimeOut, 10000);
        EXPECT_FALSE(c.ShowItemCountPanel);
        EXPECT_TRUE(c.DisableOnPay);
        EXPECT_TRUE(c.DisableOnProcessMenu);
        EXPECT_FALSE(c.AllowManualWeighItem);
        EXPECT_FALSE(c.FreqShopCredAccrue);
        EXPECT_FALSE(c.AllowPriceLevelChange);
        EXPECT_TRUE(c.CheckCurrentClerkID);
        EXPECT_TRUE(c.PriceBreakEnabled);
        EXPECT_EQ(c.StatusFileName(), dir.path() + "/debug/STATUS.TXT");
        // The debug folder is there before Save has been called.
        EXPECT_TRUE(QFileInfo(dir.path() + "/debug").isDir());
        EXPECT_TRUE(c.Save());
    }
    IniFile ini(file());
    for (const auto &k : allKeys)
        EXPECT_TRUE(ini.hasKey(k[0], k[1])) << k[0] << "/" << k[1];
    const QByteArray bytes = readFile(file());
    // The raw bytes are compared as well, because reading back through IniFile would not show line
    // ends or the exact section names.
    EXPECT_TRUE(bytes.contains("\r\n[General]\r\nPriceBreak_Enabled=1\r\n"));
    // QSettings writes a group named General as %General; here the plain name must reach the file.
    EXPECT_FALSE(bytes.contains("%General"));
    EXPECT_TRUE(bytes.contains("[Debug]\r\nEnabled=0\r\nPath=" + dir.path().toUtf8() + "/debug/\r\n"));
    EXPECT_TRUE(bytes.contains("[HospitalityDone]\r\nTimeOut=10000\r\n"));
}

TEST_F(CliConfigTest, StoredValuesAndOtherLinesAreKept)
{
    QDir().mkpath(dir.path() + "/logs");
    // Lower-case section and key names must still be found. The path has no closing slash:
    // StatusFileName supplies it, while the stored value stays as typed.
    writeFile(file(), "; till settings\r\n[debug]\r\nenabled=1\r\npath=" + dir.path().toUtf8()
                          + "/logs\r\n[HospitalityDone]\r\nTimeOut=2500\r\n[Extra]\r\nKeep=me\r\n");
    {
        tConfig c(dir.path());
        EXPECT_TRUE(c.DebugEnabled);
        EXPECT_EQ(c.HospitalityTimeOut, 2500);
        EXPECT_EQ(c.StatusFileName(), dir.path() + "/logs/STATUS.TXT");
        // The argument goes between STATUS and the extension; folder and extension stay.
        c.SetStatusFileName("001");
        EXPECT_EQ(c.StatusFileName(), dir.path() + "/logs/STATUS001.TXT");
        c.FreqShopCredAccrue = true;
        EXPECT_TRUE(c.Save());
    }
    IniFile ini(file());
    EXPECT_EQ(ini.readString("Extra", "Keep"), "me");
    EXPECT_EQ(ini.readString("Debug", "Path"), dir.path() + "/logs");
    EXPECT_TRUE(ini.readBool("Payment", "FreqShopCredAccrue", false));
    EXPECT_TRUE(readFile(file()).startsWith("; till settings\r\n"));
    tConfig again(dir.path());
    EXPECT_TRUE(again.FreqShopCredAccrue);
    EXPECT_EQ(again.HospitalityTimeOut, 2500);
}

TEST_F(CliConfigTest, GarbageValuesGiveDefaults)
{
    writeFile(file(), "[Debug]\r\nEnabled=maybe\r\nPath=c:\\o7pos\\client\\debug\\\r\n"
                      "[HospitalityDone]\r\nTimeOut=ten\r\n[MainMenu]\r\nDisableOnPay=\r\n"
                      "\x01\xff garbage line\r\n");
    tConfig c(dir.path());
    EXPECT_FALSE(c.DebugEnabled);
    EXPECT_EQ(c.DebugPath, dir.path() + "/debug/");
    EXPECT_EQ(c.HospitalityTimeOut, 10000);
    // An empty value counts as absent, not as false, so the default of true holds.
    EXPECT_TRUE(c.DisableOnPay);
    EXPECT_TRUE(c.Save());
    IniFile ini(file());
    // Save has replaced "ten" by the default. The fallback of 0 shows that 10000 really comes from
    // the file.
    EXPECT_EQ(ini.readInteger("HospitalityDone", "TimeOut", 0), 10000);
}

TEST_F(CliConfigTest, UnreadableFileIsNeverOverwritten)
{
    // A folder where the file should be cannot be read as a file.
    QDir().mkpath(file());
    tConfig c(dir.path());
    EXPECT_TRUE(c.CheckCurrentClerkID);
    // Defaults may be used after a failed read, but saving them would destroy settings that could
    // not be seen, so Save refuses.
    EXPECT_FALSE(c.Save());
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST_F(CliConfigTest, ConfigIsMadeOnFirstUseAndWrittenWhenFreed)
{
    SetProgramFolder(dir.path());
    // Drops an object that an earlier test may have made, so that the next Config() starts in the
    // new folder.
    FreeConfig();
    Config().HospitalityTimeOut = 1234;
    EXPECT_EQ(Config().FileName(), file());
    // Changing a field touches no file; the write comes with FreeConfig.
    EXPECT_FALSE(QFileInfo::exists(file()));
    FreeConfig();
    EXPECT_EQ(IniFile(file()).readInteger("HospitalityDone", "TimeOut", 0), 1234);
    // This is a new object, so 1234 has made the trip through the file.
    EXPECT_EQ(Config().HospitalityTimeOut, 1234);
    FreeConfig();
    SetProgramFolder(QString());
}

} // namespace
