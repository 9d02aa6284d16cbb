// The report run through saledrv against the real server on a copy of the till's fixture data:
// the preview lines as events, the dates asked as prompts, the journal row read back by
// python3-dbf.

#include "core/IniFile.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxIndex.h"
#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Fields = std::vector<std::pair<const char *, const char *>>;

// Fields the caller leaves out are not set here. For the row to enter an index file, the caller
// first registers the index as a hook on the table, as SetUp does with TRNUM100.
void appendRow(dbf::DbfTable &t, const Fields &fields)
{
    t.append();
    for (const auto &[name, value] : fields)
        t.setText(name, value);
    t.post();
}

// Gives a test its own copy of the till's data folder, a server running on it and a state folder
// for the driver. Driver and server are pointed at the same data, so what a run wrote can be read
// back from the tables.
class ReportDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        {
            dbf::DbfTable trsum;
            trsum.open((data + "/TRSUM100.DBF").toStdString());
            const auto index = dbf::NtxIndex::open(trsum, (data + "/TRNUM100.NTX").toStdString());
            trsum.addIndexHook(index.get());
            appendRow(trsum, {{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ANN"}});
            // Gross sales must not be zero, or the report is refused with a message and nothing is
            // printed.
            appendRow(trsum, {{"CATEG", "2"}, {"NUMBR", "   01"}, {"DESCRIP", "Gross Sales"}, {"QYES", "3"},
                              {"DYES", "12.50"}});
            // Three sales worth 12.50 give the average that the preview expects: 12.50 / 3 =
            // 4.1667, printed as 4.17.
            appendRow(trsum, {{"CATEG", "1"}, {"NUMBR", "    5"}, {"DESCRIP", "Food"}, {"QYES", "3"},
                              {"DYES", "12.50"}, {"GSTYES", "1.14"}});
            // The table holds a bare pointer to the index. The index is declared after the table
            // and so is destroyed first, which is why the hook comes off while the index still
            // exists.
            trsum.removeIndexHook(index.get());
            addOlderClerkRights(data, "7");
        }
        {
            dbf::DbfTable reports;
            reports.open((data + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
            // The copied definitions are dropped so that the row below is definition 1, the one
            // that report kind 1 picks.
            reports.zap();
            appendRow(reports, {{"RNAME", "Day"}, {"RTYPE", "D"}, {"XORZ", "X"}, {"DPTSALES", "T"}});
        }
        QDir().mkpath(state);
        // The driver finds the data through this path, written in the file system's own 8-bit
        // encoding. The server gets the same folder through its own configuration below, before it
        // is started.
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
    }

    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    // Runs the commands on a started driver to the end of its input; what it printed after its start-up.
    QStringList runCommands(const QStringList &commands)
    {
        // The clock is fixed, so the proposed dates, the printed time and the journal's TRN_TIME
        // can be compared as constants.
        const SaleDriverRun driven = runSaleDriver(state, server.base(), commands, {"--now", "2024-02-01 13:05:00"});
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        return driven.lines;
    }

    // Members are initialised in this order: data and state are built from dir.path(), so dir
    // comes first. Destruction runs the other way, which ends the server object before the folder
    // is removed.
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
};

TEST_F(ReportDriverTest, ListReportsAndSuppliesThroughTheDriver)
{
    {
        dbf::DbfTable head;
        head.open((data + "/POSHEAD.DBF").toStdString());
        // 31 January lies inside the range of 30 January to 1 February asked below. With no other
        // pay-out in it, 4.50 is both the amount on the line and the total.
        appendRow(head, {{"NUMBER", "41"}, {"TR_TYPE", "PO"}, {"INVDATE", "20240131"}, {"CLERK", "    7"},
                         {"TRN_TIME", "10:30"}, {"CASH_AMT", "4.5"}, {"COMMENT", "MILK"}, {"TERMINAL", "000"},
                         {"STORNUM", "100"}});
    }
    // The two PrintBestWorst calls end in a message for different reasons: "ten" is not a whole
    // number, and a range from 1 February back to 1 January holds nothing. The driver goes on with
    // the next command after both.
    const QStringList out = runCommands({
        "help",
        "TStore.SetPrintOutput|1|Screen",
        "TfPayoutR.Print|2024-01-30|2024-02-01|All",
        "TfBestWorst.PrintBestWorst|0|0|3|2024-02-01|2024-02-01|false|ten",
        "TfBestWorst.PrintBestWorst|0|0|3|2024-02-01|2024-01-01|false|10",
        "TfBestWorst.PrintJournal|2024-01-31|2024-01-31|0|0|24|false",
        "TfSupplies.Print",
    });
    const QString text = out.join('\n');
    for (const char *line :
         {"help|TfPayoutR.Print|From|To|Clerk", "help|TfR_PLU.Print|GroupBy", "help|TfSupplies.Email",
          "help|TfBestWorst.PrintJournal|Start|End|DateAndTime|StartHour|EndHour|Items",
          "event|AddToMemo|MONEY PAID OUT 30/1/2024 - 1/2/2024", "event|AddToMemo|31/01/2024 ANN 10:30 $4.50 MILK",
          "event|AddToMemo|    Total -   $4.50", "box|Sorry|Enter a whole number of items.",
          "box|Sorry|There are no PLU items to print. Try selecting a different date range.",
          "event|AddToMemo|PO 100 41  Cash       $   4.50"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("! saledrv: No supplier")) << text.toStdString();
}

TEST_F(ReportDriverTest, ReportsArePreviewedJournaledAndAskForDates)
{
    // Answers are queued ahead of the command that asks for them: the two dates serve the first
    // kind 6 and cancel serves the second. An answer prints its own "=", as a finished command
    // does.
    const QStringList out = runCommands({
        "TPosClerk.SetClerk|7",
        "TStore.SetPrintOutput|1|Screen",
        "TfPrinter.RunReport|1",
        "answer|2024-01-05",
        "answer|2024-01-31",
        "TfPrinter.RunReport|6",
        "answer|cancel",
        "TfPrinter.RunReport|6",
        "TfPrinter.RunReport|9",
    });
    QStringList expected{"=", "=", "event|ShowPreview", "event|Progress|Printing report"};
    // The last literal is split because C is a hexadecimal digit: written together, it would be
    // read as part of the \xA6 escape. L is not one, so the first literal needs no split.
    for (const char *line : {"\xA6L", "", "Trans No.        1  01/02/2024 13:05", "Store : 100 -  Till 000",
                             "Clerk : ANN             ", "", "                % Ratio   Qty     $",
                             "----------------------------------------", "DEPARTMENT SALES", "",
                             "Food                         3    12.50", "   Avg Sale               4.17",
                             "   Gst Amt                1.14", "                          --------------",
                             "Section Total                3    12.50", "----------------------------------------",
                             "", "Day             X Report", "", "----------- END OF REPORT -------------", "",
                             "", "", "", "\xA6" "C"})
        expected << "event|AddToMemo|" + QString::fromLatin1(line);
    // The finished report shown modally; kind 6 asks both dates (no archived day in the range: the
    // no-records box, nothing printed, no preview); cancelled at the first date; kind 9 runs nothing.
    expected << "event|HidePreview" << "=" << "=" << "=" << "event|ShowPreview" << "ask|Start Date|2024-02-01"
             << "ask|End Date|2024-02-01" << "event|ShowPreview"
             << "box|Sorry, No records!|There were no records to process for the Date to Date report! It reads "
                "only days closed by a Z report: today's sales are in it after the day's Z."
             << "=" << "="
             << "event|ShowPreview"
             << "ask|Start Date|2024-02-01" << "event|ShowPreview" << "=" << "=";
    // Compared as one text, so an extra, missing or misplaced line fails the test.
    EXPECT_EQ(out.join('\n').toStdString(), expected.join('\n').toStdString());

    const DbfRows heads = readDbfRows(data + "/POSHEAD.DBF");
    // Four reports were asked for, but one journal row is expected: the empty range, the cancelled
    // dates and kind 9 add none.
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].value("TR_TYPE"), "X");
    EXPECT_EQ(heads[0].value("CLERK"), "    7");
    EXPECT_EQ(heads[0].value("TRN_TIME"), "13:05");
}

} // namespace

// The electronic journal through the driver: browse, go to date, lines, part payments, a media
// change asked through the gate's prompts and a reprint.
TEST_F(ReportDriverTest, JournalBrowsesMovesAndReprints)
{
    {
        dbf::DbfTable head;
        head.open((data + "/POSHEAD.DBF").toStdString());
        std::vector<std::unique_ptr<dbf::NtxIndex>> indexes;
        for (const char *ntx : {"POSDATE1.NTX", "POSNUMHD.NTX", "LAYBYACC.NTX"}) {
            indexes.push_back(dbf::NtxIndex::open(head, (data + "/" + ntx).toStdString()));
            head.addIndexHook(indexes.back().get());
        }
        // The sale is appended first and so is record 1, which the end of the test reads back.
        // NUMBER is right-aligned in nine characters.
        appendRow(head, {{"NUMBER", "       40"}, {"TR_TYPE", "PUR"}, {"INVDATE", "20240130"}, {"CLERK", "7"},
                         {"TRN_TIME", "09:00"}, {"INVTOTAL", "12.50"}, {"CASH_AMT", "12.50"}});
        // The newest transaction, a day after the sale: the journal opens on it, and GoToDate then
        // moves back to 40.
        appendRow(head, {{"NUMBER", "       41"}, {"TR_TYPE", "PO"}, {"INVDATE", "20240131"}, {"CLERK", "7"},
                         {"TRN_TIME", "10:30"}, {"CASH_AMT", "4.5"}, {"COMMENT", "MILK"}});
        for (const auto &i : indexes)
            head.removeIndexHook(i.get());
        dbf::DbfTable lines;
        lines.open((data + "/POSLINE.DBF").toStdString());
        const auto byNumber = dbf::NtxIndex::open(lines, (data + "/POSNUMLN.NTX").toStdString());
        const auto byCode = dbf::NtxIndex::open(lines, (data + "/POSACNUM.NTX").toStdString());
        lines.addIndexHook(byNumber.get());
        lines.addIndexHook(byCode.get());
        appendRow(lines, {{"TRSNUM", "       40"}, {"CODE", "A1"}, {"DESC", "Apple"}, {"QTY", "1"},
                          {"PRICE", "12.50"}, {"LINETOT", "12.50"}, {"CLERK", "7"}, {"TIME", "0900"}});
        // A payment is a line too, marked PP in PSTATUS and without a CODE. Lines is expected to
        // give the apple, PartPays this row.
        appendRow(lines, {{"TRSNUM", "       40"}, {"DESC", "Cash"}, {"PRICE", "12.50"}, {"CLERK", "7"},
                          {"TIME", "0900"}, {"PSTATUS", "PP"}});
        lines.removeIndexHook(byNumber.get());
        lines.removeIndexHook(byCode.get());
    }
    // The first Move has "ten" as its amount and changes nothing. The answer 7 is queued before
    // the second Move, which asks for the clerk.
    const QStringList out = runCommands({
        "TPosClerk.SetClerk|7",
        "TfJournal.ShowJournal",
        "TfJournal.Kind",
        "TfJournal.GoToDate|2024-01-30",
        "TfJournal.Lines",
        "TfJournal.PartPays",
        "TfJournal.Move|Cash|Cheque|ten",
        "answer|7",
        "TfJournal.Move|Cash|Cheque|$2.50",
        "TfJournal.Print",
        "TfJournal.Close",
    });
    const QString text = out.join('\n');
    for (const char *line : {"= 41", "= PayOut||Pay Out|NoPrint", "= 40", "= A1;Apple;1.000;12.5000;7",
                             "= ANN;0900;Cash$12.50", "= Nothing", "ask|Enter Clerk ID|", "= Moved", "= Printed"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    dbf::DbfTable head;
    head.open((data + "/POSHEAD.DBF").toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
    head.goTo(1);
    // Of the 12.50 paid in cash, 2.50 has moved to cheque: 12.50 - 2.50 = 10.00 is left here.
    EXPECT_EQ(head.text("CASH_AMT"), "10.00");
    EXPECT_EQ(head.text("CHQ_AMT"), "2.50");
}
