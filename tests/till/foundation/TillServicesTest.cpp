/*
 * Tests the services that the till's other parts build on: working folders, the trace log, status
 * texts, and the formatting and parsing of amounts. TillTest gives each test a temporary program
 * folder and a set of test services; TraceTest adds a hand-driven clock, so durations in the log
 * are exact. The log tests write through the trace object and read the lines back from the status
 * file. The number tests need no fixture and run mostly from tables.
 */
#include "core/base/Exceptions.h"
#include "core/base/LockSection.h"
#include "core/base/RxTx.h"
#include "support/TestFiles.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/TillLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace norvik;
using norvik::test::readFile;

namespace {

// A program folder of its own for every test, with a fresh ClientConfig.
class TillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/prog");
        QDir().mkpath(dir.path() + "/prog");
        FreeConfig();
    }
    void TearDown() override
    {
        // The configuration and the program folder are process-wide, so both are put back here;
        // otherwise a later test would start on a folder that goes away with dir.
        FreeConfig();
        SetProgramFolder(QString());
    }
    QString statusLog() const { return Config().StatusFileName(); }

    QTemporaryDir dir;
    // The folders, clocks and trace lines under test.
    test::TestServices till;
};

Currency cur(const char *text)
{
    return Currency::parse(text);
}

// ---- kept values ----

TEST_F(TillTest, SetDataPathMakesTheWorkingFoldersOnce)
{
    const QString data = dir.path() + "/data";
    QDir().mkpath(data);
    // One call adds the trailing slash to DataPath and makes four folders: three under the data
    // folder and a Media folder under the program folder.
    till.Paths.SetDataPath(data);
    EXPECT_EQ(till.Paths.DataPath, data + "/");
    for (const char *sub : {"/data/Print", "/data/Table", "/data/Media", "/prog/Media"})
        EXPECT_TRUE(QFileInfo(dir.path() + sub).isDir()) << sub;
    EXPECT_EQ(till.Paths.GetPrintPath(), data + "/Print/");
    EXPECT_EQ(till.Paths.GetTablePath(), data + "/Table/");
    EXPECT_EQ(till.Paths.GetMediaPath(), data + "/Media/");
    EXPECT_EQ(till.Paths.GetExePath(), dir.path() + "/prog/");

    // The same folder again makes nothing, even when a folder went missing meanwhile.
    QDir(data + "/Print").removeRecursively();
    till.Paths.SetDataPath(data);
    // The path with its slash counts as the same folder as the path without it, so Print stays
    // missing. A caller cannot use SetDataPath to repair a folder tree it has already set.
    till.Paths.SetDataPath(data + "/");
    EXPECT_FALSE(QFileInfo(data + "/Print").exists());
    EXPECT_TRUE(till.Ui.Fired.isEmpty());
    // A blank path is ignored and the earlier value stays in force.
    till.Paths.SetDataPath("  ");
    EXPECT_EQ(till.Paths.DataPath, data + "/");
}

TEST_F(TillTest, SetDataPathKeepsLongFoldersWhole)
{
    // A folder name of 120 characters must come through without being cut.
    QString data = dir.path() + "/" + QString(120, 'd');
    QDir().mkpath(data);
    till.Paths.SetDataPath(data);
    EXPECT_EQ(till.Paths.DataPath, data + "/");
    EXPECT_TRUE(QFileInfo(data + "/Table").isDir());
}

TEST_F(TillTest, AFolderThatCannotBeMadeIsReportedThroughTheModulesUserSide)
{
    // The modules are given till.Ui, so the messages about their own Paths end up in
    // till.Ui.Fired.
    FoundationModules foundation(dir.path(), till.Server, till.Ui);
    // A file where the data folder should be: none of its three folders can be made.
    const QString data = dir.path() + "/plainfile";
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    foundation.Paths().SetDataPath(data);
    // One message for each of Print, Table and Media: the first failure does not stop the other
    // attempts.
    ASSERT_EQ(till.Ui.Fired.size(), 3);
    EXPECT_EQ(till.Ui.Fired[0], "MessageOk|Program Failure|Could not make directory : " + data + "/Print\r\n"
                                "Check permissions and read-only status of the path.");
}

TEST_F(TillTest, TheFoundationNeedsTheDataPath)
{
    test::TestServices services;
    // An empty data path is refused at construction, before any module can be used with it.
    EXPECT_THROW((FoundationModules{QString(), services.Server, services.Ui}), AssertionFailure);
    FoundationModules foundation(dir.path(), services.Server, services.Ui);
    EXPECT_EQ(foundation.Ini().MasterPath(), dir.path() + "/Tillex.DBF");
}

TEST_F(TillTest, SetTermIDNamesTheStatusLog)
{
    // The terminal id is cut to its first three characters, so "0012" becomes "001" and the log is
    // STATUS001.TXT. Setting the id also makes the debug folder.
    till.Paths.SetTermID("0012");
    EXPECT_EQ(till.Paths.TermID, "001");
    EXPECT_EQ(statusLog(), dir.path() + "/prog/debug/STATUS001.TXT");
    EXPECT_TRUE(QFileInfo(dir.path() + "/prog/debug").isDir());
}

// ---- trace ----

class TraceTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // This must follow the base SetUp, which calls FreeConfig; a flag set earlier would be
        // lost with the old configuration.
        Config().DebugEnabled = true;
        till.Paths.SetTermID("001");
        // The clock reads the member at each call, so a test moves time on by adding to now.
        till.Clock.SetTickSource([this] { return now.load(); });
    }
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out;
        // The newline at the end of the file yields an empty last piece, which is skipped.
        for (const QByteArray &l : readFile(statusLog()).split('\n'))
            if (!l.isEmpty())
                out << l.mid(22); // after "dd/mm/yy hh:nn:ss:zzz "
        return out;
    }
    // Atomic because a test stops the trace on a worker thread, where the clock reads it too.
    std::atomic<qint64> now{1000};
};

TEST_F(TraceTest, LinesAndTimes)
{
    till.Trace.TraceTitle("Sale");
    now += 5;
    till.Trace.TraceStart("X");
    till.Trace.TracePoint("Y");
    now += 15;
    till.Trace.TraceStop("");
    till.Trace.TraceStop("Z");
    // TracePoint replaced the name X with Y but left the start time alone. The start is at tick
    // 1005 and both stops are at 1020, so each reports 15 ms; the first stop does not reset the
    // start.
    EXPECT_EQ(till.Trace.GetTraceName(), "Y");
    EXPECT_EQ(lines(), (QList<QByteArray>{" +------------ Sale", " +--Start: X", " +--->>>>: Y",
                                          " +---Stop: Y [15ms]", " +---Stop: Z [15ms]"}));
}

TEST_F(TraceTest, StopWithEmptyNameReportsTheStartedName)
{
    till.Trace.TraceStart("X");
    now += 15;
    till.Trace.TraceStop("");
    EXPECT_EQ(lines().last(), " +---Stop: X [15ms]");
}

TEST_F(TraceTest, StopFromAnotherThread)
{
    till.Trace.TraceStart("X");
    now += 15;
    // The name and start time belong to the trace object and not to the thread, so a stop on the
    // worker still finds X and its 15 ms.
    std::thread worker([this] { till.Trace.TraceStop(""); });
    worker.join();
    EXPECT_EQ(lines().last(), " +---Stop: X [15ms]");
}

TEST_F(TraceTest, LinesCarryTheClerkName)
{
    SetLogClerkName("MARY");
    till.Trace.TraceStart("X");
    // The clerk name is set through a free function and outlives the fixture, so it is cleared
    // before the check. With no name, lines begin with the blank that would follow it.
    SetLogClerkName(QString());
    EXPECT_EQ(lines().last(), "MARY +--Start: X");
}

TEST_F(TraceTest, NothingIsWrittenWithDebugOff)
{
    Config().DebugEnabled = false;
    till.Trace.TraceTitle("A");
    till.Trace.TraceStart("B");
    till.Trace.TracePoint("C");
    till.Trace.TraceStop("");
    // With debug off the file itself is not made, not even empty.
    EXPECT_FALSE(QFileInfo::exists(statusLog()));
}

TEST_F(TraceTest, LockSectionWritesTheModulesTraceLines)
{
    FoundationModules foundation(dir.path(), till.Server, till.Ui);
    // The modules have their own clock, so it needs the same tick source; the 0 ms expected below
    // relies on a time that stands still.
    foundation.Clock().SetTickSource([this] { return now.load(); });
    TLockSection section;
    // Nobody holds the new section, so Locked answers false, and that answer is part of the stop
    // line.
    EXPECT_FALSE(section.Locked("Total"));
    const QList<QByteArray> l = lines();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0], " +--Start: LockSection.Locked:Total");
    EXPECT_EQ(l[1], " +---Stop: LockSection.Locked:Total result:FALSE [0ms]");
}

// ---- status messages ----

TEST(StatMsg, Texts)
{
    // The text for msOK is one blank, not an empty string.
    EXPECT_EQ(StatMsgText(TStatMsg::msOK), " ");
    // The limit named in the text is 1000, whatever the identifier suggests.
    EXPECT_EQ(StatMsgText(TStatMsg::ms500Limit), "Only 1000 items may be sold in a single sale");
    EXPECT_EQ(StatMsgText(TStatMsg::msPassword), "Clerk Password is not valid");
    EXPECT_EQ(StatMsgText(TStatMsg::msFinalise), "Finalise Sale");
    EXPECT_EQ(StatMsgText(TStatMsg::msOffer), "Split Qty for Offer Items");
    EXPECT_EQ(StatMsgText(TStatMsg::msNotFound), "Item not found in PLU database");
    EXPECT_EQ(StatMsgText(TStatMsg::msClerkTrain), "Not allowed for training clerks");
    EXPECT_EQ(StatMsgText(TStatMsg::msNotPermit), "Function not Permitted for Clerk");
    EXPECT_EQ(StatMsgText(TStatMsg::msOTCSave), "Save OTC items before using this function");
    EXPECT_EQ(StatMsgText(TStatMsg::msBistro), "Bistro sale must first be finalised");
    EXPECT_EQ(StatMsgText(TStatMsg::msCountDown), "Countdown PLU item not available");
    EXPECT_EQ(StatMsgText(TStatMsg::msWeigh), "Could not weigh scaled item");
    EXPECT_EQ(StatMsgText(TStatMsg::msNotZeroPrice), "Can't sell non-zero priced item for free");
}

// ---- number helpers ----

struct FormatCase {
    // The input is kept as text and parsed by cur, so no binary floating point touches the
    // expected digits.
    const char *value;
    const char *quantity;
    const char *money;
    const char *moneyNoSign;
    const char *percent;
};

class NumberFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormat, DefaultPlaces)
{
    const FormatCase &c = GetParam();
    const Currency v = cur(c.value);
    // Settings with nothing written to them, which make FormatDollars agree with FormatMoney's two
    // places.
    HubSettings defaults;
    EXPECT_EQ(FormatQuantity(defaults, v), c.quantity);
    EXPECT_EQ(FormatMoney(true, v), c.money);
    EXPECT_EQ(FormatDollars(defaults, true, v), c.money);
    EXPECT_EQ(FormatMoney(false, v), c.moneyNoSign);
    EXPECT_EQ(FormatPercent(true, v), QString(c.percent) + "%");
    EXPECT_EQ(FormatPercent(false, v), c.percent);
}

// Halves round away from zero: 10.005 gives 10.01 and -0.125 gives -0.13. Quantities drop trailing
// zeros, money keeps two places and percentages one, so 2.50 reads 2.5, $2.50 and 2.5. A minus
// sign goes before the dollar sign.
INSTANTIATE_TEST_SUITE_P(
    Helpers, NumberFormat,
    ::testing::Values(FormatCase{"-1234.5", "-1234.5", "-$1234.50", "-1234.50", "-1234.5"},
                      FormatCase{"-5", "-5", "-$5.00", "-5.00", "-5.0"},
                      FormatCase{"2.50", "2.5", "$2.50", "2.50", "2.5"},
                      FormatCase{"1.0", "1", "$1.00", "1.00", "1.0"},
                      FormatCase{"3", "3", "$3.00", "3.00", "3.0"},
                      FormatCase{"0", "0", "$0.00", "0.00", "0.0"},
                      FormatCase{"10.005", "10.01", "$10.01", "10.01", "10.0"},
                      FormatCase{"-0.125", "-0.13", "-$0.13", "-0.13", "-0.1"},
                      FormatCase{"0.05", "0.05", "$0.05", "0.05", "0.1"},
                      FormatCase{"1234567.8999", "1234567.9", "$1234567.90", "1234567.90", "1234567.9"}));

TEST(NumberFormat, PlacesFromTheSharedSettings)
{
    HubSettings settings;
    settings.writeString(HubSettings::Shared, "Decimals", "Quantity", "3");
    settings.writeString(HubSettings::Shared, "Decimals", "Dollars", "0");
    // Three places round 2.1255 to 2.126; the next check shows that they are an upper limit, as
    // 2.5 is not padded to 2.500.
    EXPECT_EQ(FormatQuantity(settings, cur("2.1255")), "2.126");
    EXPECT_EQ(FormatQuantity(settings, cur("2.5")), "2.5");
    EXPECT_EQ(FormatDollars(settings, true, cur("-7.5")), "-$8");
    settings.writeString(HubSettings::Shared, "Decimals", "Quantity", "0");
    EXPECT_EQ(FormatQuantity(settings, cur("120.5")), "121");
    // Dropping trailing zeros must stop at the decimal point, or 120 would turn into 12.
    EXPECT_EQ(FormatQuantity(settings, cur("120")), "120");
    settings.writeString(HubSettings::Shared, "Decimals", "Quantity", "garbage");
    // Text that is no number must not count as zero places, which would give 3 here.
    EXPECT_EQ(FormatQuantity(settings, cur("2.50")), "2.5");
}

struct ParseCase {
    // The raw value counts ten-thousandths, so 12.50 is 125000.
    const char *text;
    int64_t raw;
};

class MoneyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MoneyParse, Raw)
{
    EXPECT_EQ(ParseMoney(GetParam().text).raw(), GetParam().raw) << GetParam().text;
}

// One dollar sign is accepted, before or after the minus sign, and blanks around the number are
// ignored. Text that does not parse gives 0 and no error: "$$5", "1,000" and a number too large to
// hold all do. A fifth decimal rounds away from zero, so 1.00005 becomes 10001.
INSTANTIATE_TEST_SUITE_P(Helpers, MoneyParse,
                         ::testing::Values(ParseCase{"", 0}, ParseCase{"$abc", 0}, ParseCase{"abc", 0},
                                           ParseCase{"$12.50", 125000}, ParseCase{"12.5", 125000},
                                           ParseCase{"-$3", -30000}, ParseCase{"$-3", -30000},
                                           ParseCase{" 7 ", 70000}, ParseCase{"$$5", 0},
                                           ParseCase{"1,000", 0}, ParseCase{"1.00005", 10001},
                                           ParseCase{"-1.00005", -10001}, ParseCase{"$", 0},
                                           ParseCase{"99999999999999999999", 0}));

class PercentParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PercentParse, Raw)
{
    EXPECT_EQ(ParsePercent(GetParam().text).raw(), GetParam().raw) << GetParam().text;
}

// Reading stops at the percent sign, so "10% off" is 10 and a lone "%" is 0. The smallest step is
// one ten-thousandth: 0.00005 rounds up to a raw value of 1.
INSTANTIATE_TEST_SUITE_P(Helpers, PercentParse,
                         ::testing::Values(ParseCase{"12.5%", 125000}, ParseCase{"12.5", 125000},
                                           ParseCase{"10% off", 100000}, ParseCase{"%", 0},
                                           ParseCase{"abc%", 0}, ParseCase{"", 0},
                                           ParseCase{"-2.5%", -25000}, ParseCase{"0.00005%", 1}));

TEST(Helpers, IndexOfText)
{
    const QStringList values{"Cash", "CHEQUE", "Card", "cash"};
    EXPECT_EQ(IndexOfText(values, "cheque"), 1);
    // Case is ignored and the first match wins, so CASH finds entry 0 and not the "cash" at 3.
    EXPECT_EQ(IndexOfText(values, "CASH"), 0);
    EXPECT_EQ(IndexOfText(values, "EFTPOS"), -1);
    EXPECT_EQ(IndexOfText({}, "x"), -1);
}

} // namespace
