// The barcode scanner's input and the item search as saledrv runs them against the real server on a
// copy of the till's fixture data (store 100): codes, price-embedded barcodes, fuel-pump lines and
// their queue, partial blocks and bad input.

#include "core/IniFile.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxIndex.h"
#include "dbf/NtxTable.h"
#include "support/FakeServer.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {


// Each test gets its own copy of the till data, its own server on that copy and an empty state
// folder, so rows and settings written by one test do not reach the next. run() then starts a
// driver process with the state folder and the server's base port.
class ScannerDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        QDir().mkpath(state);
        // The driver's three settings files lead it to the data copy, to the server on this
        // machine, and to store 100, terminal 001.
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\n");
        // Pump 00 is tied to item code 1234, the FUEL item added below; a pump line from P00 is
        // queued under that code.
        writeFile(data + "/Tillex.INI", "[FuelPump]\r\nCount=1\r\nData1=00=1234\r\n");
        // The server must read the same folder as the driver, so its alias is set before it
        // starts.
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
        item("1001", "COLA", "2.50");
        item("1002", "RED WINE", "9.00");
        item("1003", "WINE RED", "8.00");
        item("1004", "50% OFF", "1.00");
        item("1005", "500 G", "1.00");
        item("1234", "FUEL", "1.00");
        // The literals are split after \xA6 because a hex escape takes in as many hex digits as
        // follow: the 1 of 100 or the A of ALL would otherwise become part of the escape.
        const auto reply = Client::request(server.base() + 1, {"STORE\xA6" "100\xA6PLU\xA6" "ALL"});
        // last() may not be called on an empty list, so this check has to come first.
        ASSERT_FALSE(reply.isEmpty());
        ASSERT_TRUE(reply.last().startsWith("STAT\xA6OK")) << reply.last().constData();
    }

    // googletest calls this even when an assertion in SetUp has failed, so a setup error can bring
    // a second failure here.
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    // Appends one item to store 100's PLU table. The index files are attached before the append,
    // and only those present in the data copy are named.
    void item(const char *code, const char *caption, const char *price)
    {
        dbf::NtxTable items;
        items.open(QString(data + "/PLU__100.DBF").toStdString());
        std::vector<std::string> indexes;
        for (const char *name : {"PLNUM100", "PLNML100", "PLNUL100", "PLCHG100", "PSTCD100", "CAPTN100",
                                 "RNDID100", "UPDFL100"})
            if (QFileInfo::exists(data + "/" + name + ".NTX"))
                indexes.push_back(QString(data + "/" + name + ".NTX").toStdString());
        items.attach(indexes);
        dbf::DbfTable &t = items.table();
        t.append();
        t.setText("PLU_NUM", code);
        t.setText("CAPTION", caption);
        t.setText("PRICE1", price);
        t.post();
    }

    // Runs the commands on one driver; what it printed after its start-up, without job notices,
    // beeps and the customer display.
    QStringList run(const QStringList &commands)
    {
        // A bad exit code fails the test but does not stop it; the lines printed up to then are
        // still returned for comparison.
        const SaleDriverRun driven = runSaleDriver(state, server.base(), commands);
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        QStringList lines = driven.lines;
        // An answer with no value is the bare "=" and is dropped too, so a test sees fewer lines
        // than it sent queries: an empty cell or an empty pump queue leaves no trace in the
        // expected text.
        lines.removeIf([](const QString &l) {
            return l.startsWith("event|PrintJob|") || l.startsWith("event|OnRearDisplay|") ||
                   l.startsWith("event|GoodBeep") || l.startsWith("event|BadBeep") || l == "=" ||
                   l.startsWith("event|OnSetStatusMsgEvent");
        });
        return lines;
    }

    // data and state are built from dir.path(), so dir must stay declared above them. server comes
    // last and is therefore destroyed before the folder is removed.
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
};

// The sale's line count, the entry row and the price mark, then the given sale lines as code, quantity
// and price.
QStringList probe(std::initializer_list<int> lines)
{
    // The answers come back in this order. After one scan of 1001, probe({1}) gives "= 1 = 2 =
    // false = 1001 = 1.0000 = 2.5000": one line sold, entry on row 2, no price waiting, then the
    // line itself.
    QStringList out{"TSell.LineCount", "TPosMain.CurrentRow", "TPosMain.PendingPriceOn"};
    for (int i : lines)
        for (const char *field : {"CODE", "QTY", "Prices[0]"})
            out << QString("line?|%1|%2").arg(i).arg(field);
    return out;
}

// expected is the driver's answers joined by single spaces. options is put straight after the
// [Options] heading, so it needs whole lines with their own line ends.
struct ScanCase {
    const char *name;
    QStringList commands;
    const char *expected;
    // Lines of the shared settings' Options section.
    const char *options = "";
};

class Scans : public ScannerDriver, public testing::WithParamInterface<ScanCase> { };

TEST_P(Scans, LinesSoldFromTheScannersBlocks)
{
    // Written before run() starts the driver; the pump entry is given again along with the case's
    // options.
    writeFile(data + "/Tillex.INI",
              QByteArray("[FuelPump]\r\nCount=1\r\nData1=00=1234\r\n[Options]\r\n") + GetParam().options);
    // The entry starts in the code cell of row 1, since a scan made in another column is ignored.
    const QStringList out = run(QStringList{"cell|1|CODE="} + GetParam().commands);
    EXPECT_EQ(out.join(' ').toStdString(), GetParam().expected);
}

const QStringList Nothing = probe({});

// In 0212340019905, 02 marks a price barcode, digits 3 to 6 are code 1234 and digits 7 to 12 are
// the price in cents: 001990 is 19.90. The thirteenth digit is no part of it, as 0212340001990
// shows with 1.99. With another prefix, a letter in the price or a price start too near the end,
// the line is not split; the whole text is tried as a code, and as no item has it nothing is sold.
INSTANTIATE_TEST_SUITE_P(
    Blocks, Scans,
    testing::Values(
        ScanCase{"OneCode", QStringList{"TScannerInput.Receive|1001\\r"} + probe({1}),
                 "= 1 = 2 = false = 1001 = 1.0000 = 2.5000"},
        ScanCase{"SplitBlocksSellOnce",
                 QStringList{"TScannerInput.Receive|10", "cell?|1|CODE", "TScannerInput.Receive|01\\r"} + probe({1}),
                 "= 10 = 1 = 2 = false = 1001 = 1.0000 = 2.5000"},
        ScanCase{"TwoLinesInOrder", QStringList{"TScannerInput.Receive|1001\\r1234\\n"} + probe({1, 2}),
                 "= 2 = 3 = false = 1001 = 1.0000 = 2.5000 = 1234 = 1.0000 = 1.0000"},
        ScanCase{"PriceBarcode", QStringList{"TScannerInput.Receive|0212340019905\\r"} + probe({1}),
                 "= 1 = 2 = false = 1234 = 1.0000 = 19.9000"},
        ScanCase{"PriceDigitsSevenToTwelve", QStringList{"TScannerInput.Receive|0212340001990\\r"} + probe({1}),
                 "= 1 = 2 = false = 1234 = 1.0000 = 1.9900"},
        ScanCase{"OtherPrefixIsACode", QStringList{"TScannerInput.Receive|2312340019905\\r"} + Nothing,
                 "= 0 = 1 = false"},
        ScanCase{"PriceNotDigitsIsACode", QStringList{"TScannerInput.Receive|021234A019905\\r"} + Nothing,
                 "= 0 = 1 = false"},
        ScanCase{"PriceStartBeyondTheLine", QStringList{"TScannerInput.Receive|0212340019905\\r"} + Nothing,
                 "= 0 = 1 = false", "Price Start=12\r\n"},
        ScanCase{"EmptyLineSellsNothing", QStringList{"TScannerInput.Receive|\\r\\n"} + Nothing, "= 0 = 1 = false"},
        // 9999 is unknown: its barcode's price must not stick to the next item.
        ScanCase{"MarkClearedAfterAFailedSale",
                 QStringList{"TScannerInput.Receive|0299990019903\\r1001\\r"} + probe({1}),
                 "= 1 = 2 = false = 1001 = 1.0000 = 2.5000"},
        ScanCase{"IgnoredOutsideTheCodeColumn",
                 QStringList{"cell|1|QTY=", "TScannerInput.Receive|1001\\r", "cell?|1|CODE"} + Nothing,
                 "= 0 = 1 = false"}),
    [](const testing::TestParamInfo<ScanCase> &row) { return std::string(row.param.name); });

// Without a line end the text only fills the cell. The block of 65536 characters must leave the
// sale empty and the driver able to answer and exit normally.
TEST_F(ScannerDriver, PartialTextStaysInTheCodeCellAndLongBlocksSellNothing)
{
    const QString big(65536, u'7');
    const QStringList out = run({"cell|1|CODE=", "TScannerInput.Receive|1001", "cell?|1|CODE",
                                 "cell|1|CODE=", "TScannerInput.Receive|" + big, "TSell.LineCount"});
    // Only the cell query and the line count leave an answer. The message is cut to 400 characters
    // because the output could hold the big block.
    ASSERT_EQ(out.size(), 2) << out.join('\n').left(400).toStdString();
    EXPECT_EQ(out[0], "= 1001");
    EXPECT_EQ(out[1], "= 0");
}

// Both lines agree with themselves, 1.50 x 10.00 = 15.00 and 2.00 x 5.00 = 10.00, so neither
// raises a question.
const char *const PumpA = "P00 1 2 3 4 @ $1.50/L 10.00L $15.00";
const char *const PumpB = "P00 1 2 3 4 @ $2.00/L 5.00L $10.00";

TEST_F(ScannerDriver, PumpLinesWaitForTheTotalLine)
{
    const QStringList out =
        run({"cell|1|CODE=", QString("TScannerInput.Receive|%1\\r%2\\r").arg(PumpA, PumpB), "TSell.LineCount",
             "TScannerInput.PumpQueue", "TScannerInput.Receive|Total\\r", "TScannerInput.PumpQueue",
             "TSell.LineCount", "line?|1|QTY", "line?|1|Prices[0]", "line?|2|QTY", "line?|2|Prices[0]",
             "TPosMain.PendingPriceOn"});
    // Queue entries read code;price;litres;total. The second queue query leaves no line, because
    // Total has emptied the queue and run() drops empty answers.
    EXPECT_EQ(out.join('\n').toStdString(), "= 0\n"
                                            "= 1234;1.50;10.00;15.00,1234;2.00;5.00;10.00\n"
                                            "= 2\n"
                                            "= 10.0000\n= 1.5000\n= 5.0000\n= 2.0000\n= false");
}

struct PumpCase {
    const char *name;
    const char *line;
    QStringList answers;
    QString expected;
};

class PumpLines : public ScannerDriver, public testing::WithParamInterface<PumpCase> { };

TEST_P(PumpLines, QuestionsAndFallThrough)
{
    // The answers go in ahead of the scan, because the question comes up while Receive is still
    // running.
    const QStringList out = run(QStringList{"cell|1|CODE="} + GetParam().answers +
                                QStringList{QString("TScannerInput.Receive|%1\\r").arg(GetParam().line),
                                            "TScannerInput.PumpQueue", "TSell.LineCount"});
    EXPECT_EQ(out.join('\n').toStdString(), GetParam().expected.toStdString());
}

const char *const Mismatch = "ask|Help . . .: The total price from the fuel pump is not the same as the amount "
                             "purchased multiplied by the purchase price. Do you still want it?";

// 1.50 x 10.00 is 15.00, so a total of 15.01 is within the one cent allowed and 15.02 asks. After
// "no" the queue stays empty and the line sells nothing, being no known code. For the unmapped
// pump 07 the manager's answer decides only whether the pump page opens; the false printed after
// OnManagerPassword is the same in both cases and is not the answer.
INSTANTIATE_TEST_SUITE_P(
    Pumps, PumpLines,
    testing::Values(
        PumpCase{"OffByOneCentIsQueued", "P00 1 2 3 4 @ $1.50/L 10.00L $15.01", {}, "= 1234;1.50;10.00;15.01\n= 0"},
        PumpCase{"OffByTwoCentsAsksAndNoSellsTheCode",
                 "P00 1 2 3 4 @ $1.50/L 10.00L $15.02",
                 {"answer|no"},
                 QString(Mismatch) + "|no\n= 0"},
        PumpCase{"UnreadableNumbersAreACode", "P00 1 2 3 4 @ $1.x0/L 10.00L $15.00", {}, "= 0"},
        PumpCase{"UnknownPumpAsksAManagerThenThePage",
                 "P07 1 2 3 4 @ $1.50/L 10.00L $15.00",
                 {"answer|true"},
                 "box|Sorry|Sorry, but Pump with ID \"07\" does not have a PLU entry.\n"
                 "ask|OnManagerPassword|false\n"
                 "event|EditFuelPumps\n= 0"},
        PumpCase{"UnknownPumpWithoutAManager",
                 "P07 1 2 3 4 @ $1.50/L 10.00L $15.00",
                 {"answer|false"},
                 "box|Sorry|Sorry, but Pump with ID \"07\" does not have a PLU entry.\n"
                 "ask|OnManagerPassword|false\n= 0"}),
    [](const testing::TestParamInfo<PumpCase> &row) { return std::string(row.param.name); });

// Both word orders match "red wine". The percent sign is plain text: as a wildcard, "50%" would
// also find "500 G". The third search finds nothing, so its empty answer is missing from the
// expected text.
TEST_F(ScannerDriver, SearchFindsEveryWordLiterally)
{
    const QStringList out = run({"TDMS.SearchItems|red wine", "TDMS.SearchItems|50%", "TDMS.SearchItems|zzz"});
    EXPECT_EQ(out.join('\n').toStdString(), "= 1002=RED WINE;1003=WINE RED\n= 1004=50% OFF");
}

} // namespace
