// The frequent-shopper chooser and history as saledrv runs them on a copy of the till's fixture
// data (store 100) against the real server: scans, searches, creation with its prompt answered,
// deletion, the end of the chooser and the history's lines.
#include "core/IniFile.h"
#include "support/SaleDriverRun.h"
#include "support/ShopperFixture.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"
#include "shopper/ShopperRules.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// Builds a throwaway data folder and till state folder for each test, starts the server process
// over them and drives the till's shopper commands through the separate driver program. SetUp lays
// down tables, one log row and the settings files before the server starts, so both sides find the
// same data from their first read. The run helper passes a whole command list in one call and
// returns the output without its noise; the test then looks for the expected lines. Later commands
// build on the rows and page that earlier ones left, so their order is part of the test.
class ShopperDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        makeShopperTables(data, {{"12345", "Smith", "John", ""}, {"1002", "Smithers", "Ann", ""}, {"1003", "Jones", "", ""}},
                          {});
        shopper::LogRow row;
        row.account = "12345";
        row.saleDate = dbf::DbfDate{2026, 12, 14, false, false};
        row.docket = "000000101";
        row.prodCode = "P1";
        row.group = 3;
        row.description = "Tea";
        row.amount = Currency::parse("2.5");
        row.qty = Currency::parse("1");
        // Gives account 12345 the one history line that the last check looks for: docket 000000101
        // of 14/12/2026.
        shopper::ShopperRules(data, LockRetry::Till).appendLogRows({row});
        QDir().mkpath(state);
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\n");
        // The server's alias leads to the same folder as the till's alias above; with two folders,
        // accounts created by one side would be missing for the other.
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
    }
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    QStringList run(const QStringList &commands)
    {
        const SaleDriverRun driven = runSaleDriver(state, server.base(), commands);
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        QStringList lines = driven.lines;
        // Event lines and bare "=" answers are dropped, so only answers with content, boxes and
        // questions remain.
        lines.removeIf([](const QString &l) { return l.startsWith("event|") || l == "="; });
        return lines;
    }

    QTemporaryDir dir;
    // Both paths are built from dir, so dir must stay declared above them: members are initialised
    // in declaration order.
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
};

TEST_F(ShopperDriverTest, ChooserAndHistoryRunHeadless)
{
    // The answer has to be queued before Create, which asks for the account number. Typed as "
    // ab12 ", it comes back as AB12, trimmed and in capitals, and takes the rows from 3 to 4;
    // deleting 1003 brings them back to 3.
    const QStringList out = run({
        "help",
        "TShopperChooser.Begin",
        "TShopperChooser.Scan|X99999",
        "TShopperChooser.Search||smi||",
        "TShopperChooser.Search|||ann|",
        "TShopperChooser.Search||zzz||",
        "answer| ab12 ",
        "TShopperChooser.Create",
        "TShopperChooser.Delete|1003",
        "TShopperChooser.Scan|X12345",
        "TShopperChooser.End|OK",
        "TShopperHistory.Copy|0",
        "TShopperHistory.Lines|1",
    });
    const QString text = out.join(u'\n');
    for (const char *line :
         {"help|TShopperChooser.Begin", "help|TShopperChooser.Scan|Text",
          "help|TShopperChooser.Search|Account|Surname|FirstName|Phone", "help|TShopperChooser.Select",
          "help|TShopperChooser.End|Result", "help|TShopperChooser.Create", "help|TShopperChooser.Delete|Account",
          "help|TShopperHistory.Copy|Count", "help|TShopperHistory.Lines|Count",
          "= Page=Advanced Tab=Search Result=None NotFound=0 Rows=3 Row=1002",
          "= Page=Advanced Tab=Search Result=None NotFound=1 Rows=3 Row=1002",
          "= Page=Advanced Tab=Filter Result=None NotFound=1 Rows=2 Row=1002",
          "= Page=Advanced Tab=Edit Result=None NotFound=1 Rows=3 Row=1002",
          "box|Search Failed|Nobody found on current search !", "ask|Enter Unique A/C Number|",
          "= Page=Advanced Tab=Edit Result=None NotFound=1 Rows=4 Row=AB12", "= true",
          "= Page=Advanced Tab=Edit Result=OK NotFound=1 Rows=3 Row=12345", "= true Account=12345"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    // Only the fixed start of the line is compared, as the print date changes with the day.
    EXPECT_TRUE(text.contains("= - - - PRINTED on ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Sale No: 000000101  - On: 14/12/2026")) << text.toStdString();
}

} // namespace
