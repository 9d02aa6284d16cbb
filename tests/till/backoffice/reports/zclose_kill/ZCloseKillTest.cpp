// A day Z run by saledrv against the real server, the process killed at each fault point of the
// closing, then an X report of another definition run by a second saledrv (which completes the
// closing first): the tables, archives, kept copy and sales.ecr end as after a clean Z.

#include "core/IniFile.h"
#include "dbf/NtxTable.h"
#include "schema/FieldValues.h"
#include "schema/Indexes.h"
#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"
#include "till/sale/journal/RowClaims.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Driver = norvik::test::binaryDir() + QStringLiteral("/bin/saledrv");
const QString Now = QStringLiteral("2025-03-04 22:30:00");

using Fields = std::vector<std::pair<const char *, const char *>>;

// Every index of the tables the closing writes lists each of their records once, under its key.
void expectIndexesSound(const QString &Data)
{
    struct Indexed {
        const char *table;
        std::span<const IndexSpec> specs;
        const char *suffix;
    };
    for (const Indexed &x : {Indexed{"PLU__100.DBF", PluIndexes(), "100"}, Indexed{"STOCK10_.DBF", StockIndexes(), "10_"},
                             Indexed{"PLUSA100.DBF", PluArchiveIndexes(), "100"},
                             Indexed{"STLOG10_.DBF", StockLogIndexes(), "10_"}}) {
        if (!QFile::exists(Data + "/" + x.table))
            continue;
        std::vector<std::string> files;
        for (const std::string &f : IndexFileNames(x.specs, x.suffix, false))
            if (QFile::exists(Data + "/" + QString::fromStdString(f)))
                files.push_back(QString(Data + "/" + QString::fromStdString(f)).toStdString());
        dbf::NtxTable n;
        n.open(QString(Data + "/" + x.table).toStdString());
        n.attach(files);
        const std::vector<std::string> faults = n.verify();
        EXPECT_TRUE(faults.empty()) << x.table << ": " << (faults.empty() ? std::string() : faults.front());
    }
}

// A claim of a sale at terminal 009 (none of the test's) that died before writing, on each
// sales-summary row of Table whose category and number are one of Keys.
void claimLeftBehind(const QString &Folder, const char *Table, const std::vector<std::string> &Keys)
{
    dbf::DbfTable t;
    t.open(QString(Folder + "/" + Table).toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
    const RowClaims claims(Folder);
    int placed = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        const std::string key = std::string(t.raw("CATEG")) + std::string(t.raw("NUMBR"));
        if (std::find(Keys.begin(), Keys.end(), key) == Keys.end())
            continue;
        const RowClaims::Claim c{"009-000000077#1", {{"DYES", fields::currency(t, "DYES"), Currency::parse("5")}}};
        ASSERT_TRUE(claims.Place(Table, t.recNo(), c));
        ++placed;
    }
    EXPECT_EQ(placed, int(Keys.size()));
}

void emptyTable(const QString &Path)
{
    dbf::DbfTable t;
    t.open(Path.toStdString(), dbf::DbfTable::OpenMode::Exclusive);
    t.zap();
    t.close();
}

const QByteArray ZThenX = "TPosClerk.SetClerk|7\nanswer|yes\nTfPrinter.RunReport|1\nTfPrinter.RunReport|2\n";
const QByteArray OnlyX = "TPosClerk.SetClerk|7\nTfPrinter.RunReport|2\n";

struct DriverRun {
    QStringList Lines;
    bool Killed = false;
};

using Books = std::map<QString, QStringList>;

class ZCloseKill : public testing::TestWithParam<QString> {
public:
    static void SetUpTestSuite()
    {
        root = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(root->isValid());
        seed = root->path() + "/seed";
        ASSERT_TRUE(copyFolder(tillData(), seed));
        const std::vector<std::string> sumIndexes{"TRNUM100.NTX", "TRNAM100.NTX"};
        addDbfRows(seed, "TRSUM100.DBF", sumIndexes,
                   {{{"CATEG", "2"}, {"NUMBR", "   01"}, {"DESCRIP", "Gross Sales"}, {"QYES", "3"}, {"DYES", "30"},
                     {"QWTD", "9"}, {"DWTD", "90"}},
                    {{"CATEG", "1"}, {"NUMBR", "    5"}, {"DESCRIP", "Food"}, {"QYES", "2"}, {"DYES", "20"},
                     {"GSTYES", "2.6"}},
                    {{"CATEG", "1"}, {"NUMBR", "    6"}, {"DESCRIP", "Drink"}, {"QYES", "1"}, {"DYES", "10"}},
                    {{"CATEG", "9"}, {"NUMBR", "   98"}, {"DESCRIP", "Tips"}, {"QYES", "1"}, {"DYES", "4"}},
                    {{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ANN"}},
                    {{"CATEG", "2"}, {"NUMBR", "   02"}, {"DESCRIP", "Net Sales"}}});
        // Rows 2/01 and 1/6 carry claims a till killed in the middle of a sale left there: the
        // closing's run of sales-summary rows leaves them to the row-by-row walk, which settles them.
        claimLeftBehind(seed, "TRSUM100.DBF", {"2   01", "1    6"});
        addOlderClerkRights(seed, "7");
        addDbfRows(seed, "PLU__100.DBF", IndexFileNames(PluIndexes(), "100", false),
                   {{{"PLU_NUM", "1001"}, {"CAPTION", "APPLES"}, {"STOKCODE", "S1001"}, {"QTYPERSALE", "1"},
                     {"DEPT", "5"}, {"QSALEP_YES", "2"}, {"DSALEP_YES", "20"}, {"DCOSTP_YES", "8"}},
                    {{"PLU_NUM", "1002"}, {"CAPTION", "BEER"}, {"DEPT", "6"}, {"QSALEP_YES", "1"},
                     {"DSALEP_YES", "10"}}});
        addDbfRows(seed, "STOCK10_.DBF", IndexFileNames(StockIndexes(), "10_", false),
                   {{{"STOKCODE", "S1001"}, {"TOTALSTOCK", "100"}, {"AVGCOST", "2.5"}, {"UNITSRATIO", "1"},
                     {"QSALES_YES", "2"}, {"DSALES_YES", "20"}, {"DCOSTS_YES", "8"}}});
        emptyTable(seed + "/REPORTS.DBF");
        addDbfRows(seed, "REPORTS.DBF", {},
                   {{{"RNAME", "Day Z"}, {"RTYPE", "D"}, {"XORZ", "Z"}, {"DPTSALES", "T"}, {"SALES_SUM", "T"},
                     {"DEBTSALES", "T"}, {"PLUSALES", "T"}},
                    {{"RNAME", "Week X"}, {"RTYPE", "W"}, {"XORZ", "X"}, {"SALES_SUM", "T"}}});
        emptyTable(seed + "/RPCONSEC.DBF");
        addDbfRows(seed, "RPCONSEC.DBF", {}, {{{"CONSEC1", "5"}}});
        server = std::make_unique<ServerProcess>();
        const QString serverData = root->path() + "/server";
        ASSERT_TRUE(copyFolder(seed, serverData));
        writeProfileString(server->configDir() + "/Halcyon.cfg", "Alias", "POSPATH", serverData);
        ASSERT_TRUE(server->start());

        seedBooks = std::make_unique<Books>(books(seed, false));
        // The clean run: the question answered as it is asked (--wait-answers).
        const QString folder = newTill();
        QProcess p;
        start(p, folder, {"--wait-answers"});
        p.write("TPosClerk.SetClerk|7\nTfPrinter.RunReport|1\n");
        QByteArray out;
        while (!out.contains("ask|") && p.state() == QProcess::Running) {
            p.waitForReadyRead(-1);
            out += p.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("Did the report print out correctly ?")) << out.constData();
        p.write("answer|yes\nTfPrinter.RunReport|2\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(120000));
        out += p.readAllStandardOutput();
        ASSERT_EQ(p.exitCode(), 0) << out.constData();
        reference = std::make_unique<Books>(books(folder + "/data", true));
        ASSERT_EQ(reference->at("RPCONSEC").join(""), "CONSEC1=6")
            << out.constData();
        // The day's amounts cleared, on the rows left claimed too; the tips row kept.
        const QString sums = reference->at("TRSUM").join('\n');
        EXPECT_EQ(sums.count("DYES="), 1) << sums.toStdString();
        EXPECT_TRUE(sums.contains("DWTD=90")) << sums.toStdString();
    }
    static void TearDownTestSuite()
    {
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
        server.reset();
        reference.reset();
        seedBooks.reset();
        root.reset();
    }

protected:
    static QString newTill()
    {
        const QString folder = root->path() + QStringLiteral("/till%1").arg(++tills);
        EXPECT_TRUE(copyFolder(seed, folder + "/data"));
        EXPECT_TRUE(copyFolder(seed + "/PENDING", folder + "/data/PENDING"));
        writeTerminalState(folder + "/state", folder + "/data", "001");
        return folder;
    }

    static void start(QProcess &p, const QString &Folder, const QStringList &Options)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NORVIK_PORT_BASE", QString::number(server->base()));
        env.remove("NORVIK_HOME");
        p.setProcessEnvironment(env);
        p.start(Driver, QStringList{"--state-dir", Folder + "/state", "--now", Now} + Options);
        EXPECT_TRUE(p.waitForStarted());
    }

    static DriverRun run(const QString &Folder, const QByteArray &Input, const QStringList &Options = {})
    {
        QProcess p;
        start(p, Folder, Options);
        p.write(Input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000))
            ADD_FAILURE() << "saledrv did not end";
        DriverRun r;
        r.Killed = p.exitStatus() == QProcess::CrashExit;
        r.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return r;
    }

    // The tables of Data as python3-dbf reads them (transaction numbers and times of the journal
    // rows aside), the kept copy and sales.ecr. WithHead: the journal rows too.
    static Books books(const QString &Data, bool WithHead)
    {
        const char *const names[] = {"TRSUM100.DBF", "PLU__100.DBF", "STOCK10_.DBF", "RPCONSEC.DBF",
                                     "TRSSA100.DBF", "PLUSA100.DBF", "STLOG10_.DBF", "POSHEAD.DBF"};
        const char *const keys[] = {"TRSUM", "PLU__", "STOCK", "RPCONSEC", "TRSSA", "PLUSA", "STLOG", "POSHEAD"};
        QStringList paths;
        for (const char *n : names)
            paths << Data + "/" + n;
        const QList<DbfRows> tables = readDbfTables(paths);
        Books b;
        for (int i = 0; i < 8; ++i) {
            if (i == 7 && !WithHead)
                continue;
            QStringList rows;
            for (auto row : tables.value(i)) {
                row.remove("NUMBER");
                row.remove("TRN_TIME");
                QStringList fields;
                for (auto it = row.begin(); it != row.end(); ++it)
                    if (!it.value().isEmpty() && it.value() != "0" && it.value() != "0.00" && it.value() != "0.0000")
                        fields << it.key() + "=" + it.value();
                fields.sort();
                rows << fields.join(u' ');
            }
            b[keys[i]] = rows;
        }
        b["kept"] = {QString::fromLatin1(readFile(Data + "/s040325_5.001"))};
        b["sales.ecr"] = {QString::fromLatin1(readFile(Data + "/sales.ecr"))};
        b["journal"] = {QString::number(QFile::exists(Data + "/ZCLOSE100.JNL"))};
        return b;
    }

    static inline std::unique_ptr<QTemporaryDir> root;
    static inline std::unique_ptr<ServerProcess> server;
    static inline std::unique_ptr<Books> reference, seedBooks;
    static inline QString seed;
    static inline int tills = 0;
};

TEST_P(ZCloseKill, KilledThereAndCompletedByTheNextRunClosesTheDayOnce)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QString folder = newTill();
    const DriverRun killed = run(folder, ZThenX, {"--kill-at", GetParam()});
    ASSERT_TRUE(killed.Killed) << killed.Lines.join('\n').toStdString();
    const DriverRun again = run(folder, OnlyX);
    EXPECT_FALSE(again.Killed);
    // Killed once the journal was gone, the closing was whole.
    EXPECT_EQ(again.Lines.filter("An unfinished Z report closing (No. 5) is being completed.").size(),
              GetParam() == "z.purge.done" ? 0 : 1)
        << again.Lines.join('\n').toStdString();
    const Books b = books(folder + "/data", true);
    for (const auto &[name, rows] : *reference)
        EXPECT_EQ(b.at(name).join('\n').toStdString(), rows.join('\n').toStdString()) << name.toStdString();
    expectIndexesSound(folder + "/data");
}

class ZCloseKillUncommitted : public ZCloseKill { };

TEST_P(ZCloseKillUncommitted, ChangesNothing)
{
    ASSERT_TRUE(seedBooks && !seedBooks->empty());
    const QString folder = newTill();
    ASSERT_TRUE(run(folder, ZThenX, {"--kill-at", GetParam()}).Killed);
    const DriverRun again = run(folder, OnlyX);
    EXPECT_FALSE(again.Killed);
    EXPECT_TRUE(again.Lines.filter("unfinished Z report").isEmpty());
    const Books b = books(folder + "/data", false);
    for (const auto &[name, rows] : *seedBooks)
        EXPECT_EQ(b.at(name).join('\n').toStdString(), rows.join('\n').toStdString()) << name.toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/data/temp100.ecr"));
}

std::vector<QString> points()
{
    std::vector<QString> p;
    for (const char *step : {"journal.done", "counter.begin", "counter.written", "counter.done",
                             "head.begin", "head.written", "head.done", "archive.begin", "archive.written",
                             "archive.done", "archive.written#2", "archive.written#3", "export.begin",
                             "export.written", "export.done", "clear.begin", "clear.done", "purge.begin",
                             "purge.written", "purge.done"})
        p.push_back(QStringLiteral("z.") + QLatin1String(step));
    // The clear walk: the run of sales-summary row 1/5, the run of items 1001 and 1002 and the run
    // of stock S1001, then rows 2/01 and 1/6 (claims left there) one by one.
    for (const char *row : {"begin#1", "written#1", "done#1", "written#2"})
        p.push_back(QStringLiteral("z.clear.row.") + QLatin1String(row));
    for (const char *run : {"begin#1", "written#1", "done#1", "begin#2", "written#2", "done#2", "written#3"})
        p.push_back(QStringLiteral("z.clear.block.") + QLatin1String(run));
    // Inside an archive batch: its records written, the count not yet; count written, no index entry.
    // Inside a run of the clear: its records written, their indexes not told yet.
    for (const char *batch : {"append:records-written", "append:records-before-index", "append:records-before-index#2",
                              "write:records-before-index"})
        p.push_back(QLatin1String(batch));
    return p;
}

std::string pointName(const testing::TestParamInfo<QString> &info)
{
    QString name = info.param;
    return name.replace(u'.', u'_').replace(u'#', u'_').replace(u':', u'_').replace(u'-', u'_').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Points, ZCloseKill, testing::ValuesIn(points()), pointName);
// Before the answer, and after it while the journal is written.
INSTANTIATE_TEST_SUITE_P(Points, ZCloseKillUncommitted,
                         testing::Values(QString("z.question.begin"), QString("z.journal.begin")), pointName);

// Another terminal on the same data folder sells into the day's rows, items and stock while the
// closing lies killed; the next report run completes it. The closing clears what it read, once;
// the sale made after its snapshot stays.
class ZCloseKillWhileSelling : public ZCloseKill {
protected:
    // A cash sale of item 1001 (stock S1001, department 5) at terminal 002 on Folder's data.
    static void sellAtOtherTerminal(const QString &Folder)
    {
        const QString other = Folder + "/b";
        writeTerminalState(other + "/state", Folder + "/data", "002");
        const DriverRun sold =
            run(other, "TPosClerk.SetClerk|7\n"
                       "line|1|CODE=1001|QTY=3|Prices[0]=6.00|LINETOT=18.00|GrossTotal=18.00|DEPT=5|GROUP=2|"
                       "CLERK=7|TIME=2300\n"
                       "hub|GrossTotal=18.00\nTPosMoney.SetSaleTotal|18.00\nTPosMoney.SetCash|20.00\n"
                       "TCalc.FinaliseSale|1\n");
        EXPECT_FALSE(sold.Killed);
        EXPECT_EQ(sold.Lines.filter("= Booked").size(), 1) << sold.Lines.join('\n').toStdString();
    }
    // Rows sorted: the closing's head and the sale's interleave as the terminals ran.
    static Books sortedBooks(const QString &Data)
    {
        Books b = books(Data, true);
        for (auto &[name, rows] : b)
            rows.sort();
        return b;
    }
    static inline std::unique_ptr<Books> cleanThenSold;
};

TEST_P(ZCloseKillWhileSelling, ClearsTheSnapshotOnceAndKeepsTheSaleMadeMeanwhile)
{
    if (!cleanThenSold) {
        const QString clean = newTill();
        ASSERT_FALSE(run(clean, ZThenX).Killed);
        sellAtOtherTerminal(clean);
        cleanThenSold = std::make_unique<Books>(sortedBooks(clean + "/data"));
        // The sale's amounts are all the day's rows hold of item 1001 after the closing.
        EXPECT_TRUE(cleanThenSold->at("PLU__").join('\n').contains("DSALEP_YES=18"))
            << cleanThenSold->at("PLU__").join('\n').toStdString();
    }
    const QString folder = newTill();
    ASSERT_TRUE(run(folder, ZThenX, {"--kill-at", GetParam()}).Killed);
    sellAtOtherTerminal(folder);
    const DriverRun again = run(folder, OnlyX);
    EXPECT_FALSE(again.Killed);
    EXPECT_EQ(again.Lines.filter("An unfinished Z report closing (No. 5) is being completed.").size(), 1)
        << again.Lines.join('\n').toStdString();
    const Books b = sortedBooks(folder + "/data");
    for (const auto &[name, rows] : *cleanThenSold)
        EXPECT_EQ(b.at(name).join('\n').toStdString(), rows.join('\n').toStdString()) << name.toStdString();
    expectIndexesSound(folder + "/data");
}

// Committed with nothing cleared yet; the run of sales-summary rows, then the run of items,
// written under their claims, not yet noted (the sale settles the claims it finds on department 5
// and on item 1001).
INSTANTIATE_TEST_SUITE_P(Points, ZCloseKillWhileSelling,
                         testing::Values(QString("z.clear.begin"), QString("z.clear.block.written#1"),
                                         QString("z.clear.block.written#2")),
                         pointName);

// Terminal 002 sells item 1001 (stock S1001) twice while a day Z runs: once as the Z starts
// (before, inside or after its cut, as the terminals happen to run) and once while its question
// waits; then a second Z closes what the first left. Each sale is wholly in one Z: each printed Z's
// gross equals its item total, the day's figures left by the first Z agree with each other, and
// the two Zs archive every item sold once with its stock log.
class ZCloseWhileSelling : public ZCloseKill {
protected:
    // The value a printed line of the run ends with ("Gross Sales   3   30.00"); -1 without one.
    static double printed(const QStringList &Lines, const QString &Label)
    {
        for (const QString &line : Lines)
            if (line.startsWith("event|AddToMemo|" + Label + " "))
                return line.section(u' ', -1).toDouble();
        return -1;
    }
    // The sum of Field over the rows of Rows that hold Having.
    static double total(const QStringList &Rows, const QString &Field, const QString &Having = {})
    {
        double sum = 0;
        const QRegularExpression value("(?:^| )" + Field + "=(-?[0-9.]+)");
        for (const QString &row : Rows)
            if (Having.isEmpty() || row.split(u' ').contains(Having))
                sum += value.match(row).captured(1).toDouble();
        return sum;
    }
    static void startSale(QProcess &Sale, const QString &Terminal)
    {
        start(Sale, Terminal, {});
        Sale.write("TPosClerk.SetClerk|7\n"
                   "line|1|CODE=1001|QTY=3|Prices[0]=6.00|LINETOT=18.00|GrossTotal=18.00|DEPT=5|GROUP=2|"
                   "CLERK=7|TIME=2300\n"
                   "hub|GrossTotal=18.00\nTPosMoney.SetSaleTotal|18.00\nTPosMoney.SetCash|20.00\n"
                   "TCalc.FinaliseSale|1\n");
        Sale.closeWriteChannel();
    }
    static void expectBooked(QProcess &Sale)
    {
        ASSERT_TRUE(Sale.state() == QProcess::NotRunning || Sale.waitForFinished(120000));
        const QString out = QString::fromUtf8(Sale.readAllStandardOutput());
        EXPECT_EQ(out.count("= Booked"), 1) << out.toStdString();
    }
};

TEST_F(ZCloseWhileSelling, SalesMadeDuringTheRunAreEachInOneZWithTheirStockLog)
{
    const QString folder = newTill();
    const QString other = folder + "/b";
    writeTerminalState(other + "/state", folder + "/data", "002");

    QProcess z, first, second;
    start(z, folder, {"--wait-answers"});
    z.write("TPosClerk.SetClerk|7\nTfPrinter.RunReport|1\n");
    startSale(first, other);
    QByteArray said;
    const auto asked = [&said] { return said.contains("ask|") && said.contains("Did the report print out correctly ?"); };
    while (!asked() && z.state() == QProcess::Running && z.waitForReadyRead(-1))
        said += z.readAllStandardOutput();
    ASSERT_TRUE(asked()) << said.constData();
    expectBooked(first);
    startSale(second, other);
    expectBooked(second);
    z.write("answer|yes\n");
    z.closeWriteChannel();
    ASSERT_TRUE(z.waitForFinished(120000));
    said += z.readAllStandardOutput();
    ASSERT_EQ(z.exitCode(), 0) << said.constData();
    const QStringList firstZ = QString::fromUtf8(said).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(printed(firstZ, "Gross Sales"), printed(firstZ, "Grand Total")) << said.constData();

    // What the first Z left is one set of sales: the gross row, the items and the stock records
    // hold the same of them.
    const Books left = books(folder + "/data", false);
    const double grossLeft = total(left.at("TRSUM"), "DYES", "DESCRIP=Gross"),
                 itemsLeft = total(left.at("PLU__"), "DSALEP_YES"),
                 soldLeft = total(left.at("PLU__"), "QSALEP_YES", "PLU_NUM=1001");
    EXPECT_TRUE(grossLeft == 18 || grossLeft == 36) << left.at("TRSUM").join('\n').toStdString();
    EXPECT_EQ(itemsLeft, grossLeft) << left.at("PLU__").join('\n').toStdString();
    EXPECT_EQ(total(left.at("STOCK"), "QSALES_YES"), soldLeft) << left.at("STOCK").join('\n').toStdString();
    EXPECT_EQ(total(left.at("STOCK"), "DSALES_YES"), itemsLeft) << left.at("STOCK").join('\n').toStdString();

    const DriverRun next = run(folder, "TPosClerk.SetClerk|7\nanswer|yes\nTfPrinter.RunReport|1\n");
    EXPECT_FALSE(next.Killed);
    EXPECT_EQ(printed(next.Lines, "Gross Sales"), grossLeft) << next.Lines.join('\n').toStdString();
    EXPECT_EQ(printed(next.Lines, "Grand Total"), grossLeft) << next.Lines.join('\n').toStdString();
    EXPECT_EQ(printed(firstZ, "Gross Sales") + grossLeft, 30 + 36);
    const Books after = books(folder + "/data", true);
    EXPECT_EQ(total(after.at("STOCK"), "QSALES_YES"), 0) << after.at("STOCK").join('\n').toStdString();
    // Seed 2 and the two sales' 3 each of item 1001, in one stock-log row and one archive row per Z.
    EXPECT_EQ(after.at("STLOG").size(), 2) << after.at("STLOG").join('\n').toStdString();
    EXPECT_EQ(total(after.at("STLOG"), "QUANTITY"), 8) << after.at("STLOG").join('\n').toStdString();
    EXPECT_EQ(total(after.at("PLUSA"), "QSALEP_YES", "PLU_NUM=1001"), 8)
        << after.at("PLUSA").join('\n').toStdString();
    // Each Z's stock-log row holds what its stock clearing took.
    if (after.at("STLOG").size() == 2) {
        EXPECT_EQ(total(after.at("STLOG").mid(0, 1), "QUANTITY"), 8 - soldLeft);
        EXPECT_EQ(total(after.at("STLOG").mid(1, 1), "QUANTITY"), soldLeft);
    }
    expectIndexesSound(folder + "/data");
}

} // namespace
