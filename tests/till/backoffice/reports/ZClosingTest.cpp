// The Z closing: numbering, clearing by period, the archives, the export file and its hand-on,
// the abort, the counter held elsewhere, rows booked or held by another terminal while the
// question waits, and the journal left by a stop. Tables are read back with python3-dbf.

#include "ReportsFixture.h"
#include "core/FileResolver.h"
#include "support/DbfRows.h"
#include "support/SmtpSink.h"
#include "support/TestFiles.h"
#include "dbf/DbfTable.h"
#include "till/backoffice/reports/SalesArchive.h"
#include "till/backoffice/reports/SalesExport.h"
#include "till/backoffice/reports/ZClosing.h"
#include "till/sale/journal/FinaliseJournal.h"

#include <functional>
#include <string_view>
#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace norvik;
using namespace norvik::reports_test;

namespace {

using Rows = test::DbfRows;

class ZClose : public Reports {
protected:
    // At the question another terminal, Other, locks the records of Table that Held picks (without
    // Held its first record) and keeps them.
    void holdAtTheQuestion(dbf::DbfTable &Other, TDbfDataSet &Table, std::function<bool(dbf::DbfTable &)> Held = {})
    {
        Other.open(LocalPath(Table.FilePath()), dbf::DbfTable::OpenMode::Shared);
        ui.OnAsked = [&Other, Held](const QString &Name, const QStringList &) -> std::optional<QString> {
            if (Name != "MessageYesNo")
                return std::nullopt;
            if (!Held) {
                Other.goTop();
                EXPECT_TRUE(Other.tryLockRecord());
            } else {
                for (Other.goTop(); !Other.eof(); Other.skip())
                    if (Held(Other)) {
                        EXPECT_TRUE(Other.tryLockRecord());
                    }
            }
            return QString("true");
        };
    }

    void SetUp() override
    {
        Reports::SetUp();
        foundation->Clock().SetClock([this] { return now; });
        hooks = ZClosing::Hooks(*printer, [this](ZClosing &z) {
            z.Wait = [this](std::chrono::milliseconds) {
                ++waits;
                if (onWait)
                    onWait();
            };
            z.Account = [this] { return account; };
            closing = &z;
        });
        for (TDbfDataSet *t : {&dm().tStock, &dm().tTRSSA_, &dm().tPLUSA_, &dm().tSTLOG_, &dm().tRpConsec})
            emptyTable(*t);
        data_test::addRow(dm().tRpConsec, {{"CONSEC1", "5"}, {"CONSEC2", "7"}});
        // A day of sales: gross, a department, the tips row of debtors, two items and their stock.
        sum("2", "01", "Gross Sales", "3", "12.50",
            {{"QWTD", "10"}, {"DWTD", "40"}, {"QMTD", "20"}, {"DMTD", "80"}, {"WEEK1", "40"}, {"TIPYES", "2"}});
        sum("1", "5", "Food", "3", "12.50", {{"GSTYES", "1.14"}, {"QWTD", "3"}, {"DWTD", "12.5"}});
        sum("9", "98", "Tips", "1", "5.00");
        sum("9", "3", "Debtor", "1", "-12.50");
        item("100", "Pie", 5, "3", "12.50",
             {{"DCOSTP_YES", "6"}, {"QSALEP_WTD", "3"}, {"DSALEP_WTD", "12.5"}, {"QSALEP_MTD", "3"},
              {"DSALEP_MTD", "12.5"}, {"DSALEP_WK1", "4"}, {"STOKCODE", "S1"}, {"QTYPERSALE", "1"}, {"TAX", "1"}});
        item("200", "Cheese", 5, "0.4", "2.00", {{"STOKCODE", "S2"}});
        data_test::addRow(dm().tStock, {{"STOKCODE", "S1"},
                                        {"QSALES_YES", "3"},
                                        {"DSALES_YES", "12.5"},
                                        {"DCOSTS_YES", "6"},
                                        {"LASTCOST", "2"},
                                        {"UNITSRATIO", "1"},
                                        {"TOTALSTOCK", "50"},
                                        {"AVGCOST", "2"}});
    }

    QString path(const QString &name) { return FileResolver::resolve(foundation->Paths().DataPath, name); }
    Rows rows(TDbfDataSet &t) { return test::readDbfRows(t.FilePath()); }
    QHash<QString, QString> sumRow(const QString &categ, const QString &numbr)
    {
        for (const auto &r : rows(dm().tTrSum))
            if (r.value("CATEG") == categ && r.value("NUMBR").trimmed() == numbr)
                return r;
        return {};
    }
    QString consec(int n) { return rows(dm().tRpConsec).value(0).value(QStringLiteral("CONSEC%1").arg(n)); }
    bool fired(const QString &text) const
    {
        for (const QString &f : ui.Fired)
            if (f.contains(text))
                return true;
        return false;
    }

    QDateTime now{QDate(2024, 2, 1), QTime(13, 5, 0)};
    ZClosing *closing = nullptr;
    int waits = 0;
    std::function<void()> onWait;
    MailAccount account;
};

const Row DayZ{{"RNAME", "Day Z"}, {"RTYPE", "D"}, {"XORZ", "Z"}};

// ---- archive records ---------------------------------------------------------------------------

// Records are made as an append of the table stores them: the template's values, texts cut or
// padded, numbers in the field's decimals, a text for a numeric field converted by the table; a
// value the field cannot hold is refused as the table refuses it, and nothing is appended.
TEST(ArchiveRecords, AreMadeAsTheTableStoresThem)
{
    QTemporaryDir dir;
    const std::string file = QString(dir.path() + "/ARCHIVE.DBF").toStdString();
    dbf::DbfTable::create(file, {"CODE;C;5;0", "AMT;N;8;2", "DAY;D;8;0", "OK;L;1;0", "QTY;N;4;0", "NOTE;C;8;0"},
                          false);
    dbf::DbfTable t;
    t.open(file);
    {
        SalesArchive::RecordWriter w(t, {"CODE", "AMT", "DAY", "OK", "QTY", "NOTE", "GONE"});
        w.Text(5, std::string_view("POS"));
        std::string out;
        w.Begin(out);
        w.Text(0, std::string_view("ABCDEFG"));
        w.Amount(1, Currency::parse("12.345"));
        w.Date(2, QDate(2024, 2, 1));
        w.Logical(3, true);
        w.Text(4, std::string_view(" 42 "));
        w.Amount(6, Currency::parse("1"));
        w.Begin(out);
        w.Amount(1, Currency::parse("-0.004"));
        w.Text(5, QStringLiteral("Caf\u00e9"));
        EXPECT_EQ(out, std::string(" ABCDE   12.3520240201T  42POS     ") +
                           std::string("          0.00             Caf\xe9    "));
        EXPECT_THROW(w.Amount(1, Currency::parse("1000000")), dbf::DbfError);
        EXPECT_THROW(w.Amount(0, Currency::parse("1")), dbf::DbfError);
    }
    EXPECT_EQ(t.recordCount(), 0u);
}

// An item's stored number (its price here) goes to the item archive as Currency reads the stored
// text: sign, point or comma, rounded to four places; what is no number as 0.
class ArchivedItemNumber : public testing::TestWithParam<std::pair<const char *, const char *>> {};

TEST_P(ArchivedItemNumber, IsReadAsCurrencyReadsIt)
{
    QTemporaryDir dir;
    const std::string file = QString(dir.path() + "/PLUSA.DBF").toStdString();
    dbf::DbfTable::create(file, {"PRICE1;N;20;4"}, false);
    dbf::DbfTable t;
    t.open(file);
    SalesArchive::ItemRows rows(t, QDate(2024, 2, 1), "1305", "100", "01");
    ArchiveItem item;
    item.Price1 = GetParam().first;
    std::string out;
    rows.Add(out, item);
    EXPECT_EQ(out.substr(1), GetParam().second) << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ArchivedItemNumber,
    testing::Values(std::pair{"50.99", "             50.9900"}, std::pair{"-0.5", "             -0.5000"},
                    std::pair{"+7", "              7.0000"}, std::pair{".25", "              0.2500"},
                    std::pair{"5.", "              5.0000"}, std::pair{"1.23455", "              1.2346"},
                    std::pair{"1,5", "              1.5000"}, std::pair{"12345678901234", " 12345678901234.0000"},
                    std::pair{"123456789012345", "123456789012345.0000"}, std::pair{"abc", "              0.0000"},
                    std::pair{"-", "              0.0000"}, std::pair{"12 3", "              0.0000"},
                    std::pair{"", "              0.0000"}));

// ---- the export text --------------------------------------------------------------------------

TEST(SalesExportText, FieldsAndNames)
{
    EXPECT_EQ(SalesExport::Field(Currency::parse("1250"), 10), QByteArray("0000001250"));
    EXPECT_EQ(SalesExport::Field(Currency::parse("-1250"), 10), QByteArray("00000-1250"));
    EXPECT_EQ(SalesExport::Field(Currency::parse("1234.5"), 10), QByteArray("00001234.5"));
    EXPECT_EQ(SalesExport::Field(Currency::parse("12345678901"), 10), QByteArray("12345678901"));
    EXPECT_EQ(SalesExport::SectionLine("1", "    5", Currency::parse("12.50"), Currency::parse("3"),
                                       Currency::parse("1.14")),
              QByteArray("01" "00005" "0000001250" "000300" "0000000114\r\n"));
    EXPECT_EQ(SalesExport::SectionLine("2", "   01", Currency::parse("-12.50"), Currency::parse("1"), {}),
              QByteArray("02" "00001" "00000-1250" "000100\r\n"));
    EXPECT_EQ(SalesExport::ItemLine("  100", Currency::parse("12.345"), Currency::parse("3")),
              QByteArray("17" "                100" "00001234.5" "00000300\r\n"));
    EXPECT_EQ(SalesExport::ItemLine("12345678901234567890", Currency::parse("-1"), Currency::parse("-0.5")),
              QByteArray("17" "12345678901234567890" "000000-100" "00000-50\r\n"));
    EXPECT_EQ(SalesExport::BusinessDate(QDateTime(QDate(2024, 2, 1), QTime(1, 30))), QDate(2024, 1, 31));
    EXPECT_EQ(SalesExport::BusinessDate(QDateTime(QDate(2024, 2, 1), QTime(5, 0))), QDate(2024, 2, 1));
    EXPECT_EQ(SalesExport::KeptName(QDate(2024, 1, 31), "99999", "001"), QString("s310124_99999.001"));
    EXPECT_TRUE(SalesExport::IsKeptName("s310124_99999.001"));
    for (const char *bad : {"POSHEAD.DBF", "s310124_5.DBF.tmp", "../s310124_5.001", "s310124_0.001", "s3101_5.001"})
        EXPECT_FALSE(SalesExport::IsKeptName(bad)) << bad;
    EXPECT_TRUE(SalesExport::ValidStoreId("a_-"));
    for (const char *bad : {"", "01", "0011", "a/b", "a.b", "a b"})
        EXPECT_FALSE(SalesExport::ValidStoreId(bad)) << bad;
}

// ---- the closing by period ----------------------------------------------------------------------

struct PeriodCase {
    const char *name;
    const char *rtype;
    const char *xorz;
    bool items;
    const char *cleared;    // TRSUM 2/01 column now 0
    const char *kept;       // TRSUM 2/01 column that keeps its value
    const char *keptValue;
    const char *itemCleared; // item 100 column now 0 (empty: untouched)
    bool stockCleared;
    int salesArchive, itemArchive, stockLog;
    bool exported;
};

void PrintTo(const PeriodCase &c, std::ostream *os)
{
    *os << c.name;
}

class Period : public ZClose, public testing::WithParamInterface<PeriodCase> { };

TEST_P(Period, ClearsItsColumnsOnly)
{
    const PeriodCase &c = GetParam();
    Row def{{"RNAME", "Report"}, {"RTYPE", c.rtype}, {"XORZ", c.xorz}};
    definitions({with(def, c.items ? std::initializer_list<const char *>{"DPTSALES", "SALES_SUM", "DEBTSALES", "PLUSALES"}
                                   : std::initializer_list<const char *>{"DPTSALES", "SALES_SUM", "DEBTSALES"})});
    run(1);
    EXPECT_TRUE(fired("Did the report print out correctly ?"));
    const auto gross = sumRow("2", "01");
    EXPECT_EQ(gross.value(c.cleared).toDouble(), 0.0) << c.cleared;
    EXPECT_EQ(gross.value(c.kept), c.keptValue);
    EXPECT_EQ(gross.value("TIPYES"), "2.00");
    EXPECT_EQ(gross.value("WEEK1").toDouble(), QString(c.rtype) == "M" ? 0.0 : 40.0);
    // The tips row keeps its day columns on a day Z (and a week or month Z never clears them).
    EXPECT_EQ(sumRow("9", "98").value("DYES").toDouble(), 5.0);
    const Rows items = rows(dm().tPLU_);
    if (*c.itemCleared) {
        EXPECT_EQ(items.value(0).value(c.itemCleared).toDouble(), 0.0);
        if (QString(c.rtype) == "D") {
            EXPECT_EQ(items.value(1).value("QSALEP_YES").toDouble(), 0.0); // 0.4 kg cleared
            EXPECT_EQ(items.value(0).value("DSALEP_WTD").toDouble(), 12.5);
        }
        if (QString(c.rtype) == "M") {
            EXPECT_EQ(items.value(0).value("DSALEP_WK1").toDouble(), 0.0);
        }
    } else {
        EXPECT_EQ(items.value(0).value("QSALEP_YES").toDouble(), 3.0);
        EXPECT_EQ(items.value(0).value("QSALEP_WTD").toDouble(), 3.0);
    }
    EXPECT_EQ(rows(dm().tStock).value(0).value("QSALES_YES").toDouble(), c.stockCleared ? 0.0 : 3.0);
    EXPECT_EQ(rows(dm().tTRSSA_).size(), c.salesArchive);
    EXPECT_EQ(rows(dm().tPLUSA_).size(), c.itemArchive);
    EXPECT_EQ(rows(dm().tSTLOG_).size(), c.stockLog);
    EXPECT_EQ(QFile::exists(path("s010224_5.001")), c.exported);
    EXPECT_EQ(QFile::exists(path("sales.ecr")), c.exported);
    EXPECT_FALSE(QFile::exists(path("temp100.ecr")));
    EXPECT_FALSE(QFile::exists(closing->JournalPath()));
    EXPECT_EQ(consec(1), "6");
    EXPECT_TRUE(jobs().size() >= 2);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, Period,
    testing::Values(PeriodCase{"day", "D", "Z", true, "DYES", "DWTD", "40.00", "QSALEP_YES", true, 4, 2, 1, true},
                    PeriodCase{"week", "W", "Z", true, "DWTD", "DYES", "12.50", "QSALEP_WTD", false, 0, 0, 0, false},
                    PeriodCase{"month", "M", "Z", true, "DMTD", "DYES", "12.50", "QSALEP_MTD", false, 0, 0, 0, false},
                    PeriodCase{"day without items", "D", "Z", false, "DYES", "DWTD", "40.00", "", false, 4, 0, 0, true}),
    [](const testing::TestParamInfo<PeriodCase> &i) {
        QString n = i.param.name;
        n.replace(' ', '_');
        return n.toStdString();
    });

TEST_F(ZClose, DayZArchivesExportsAndNumbers)
{
    definitions({with(DayZ, {"DPTSALES", "SALES_SUM", "DEBTSALES", "PLUSALES"})});
    run(1);
    const QByteArray kept = test::readFile(path("s010224_5.001"));
    EXPECT_EQ(kept, "77010000000" "0102241305" "000000000000200000\r\n"
                    "*** Sales from POS 01/02/2024 ***      \r\n"
                    "01" "00005" "0000001250" "000300" "0000000114\r\n"
                    "02" "00001" "0000001250" "000300\r\n"
                    "02" "00002" "0000000000" "000000\r\n" // net sales, added by the run
                    "09" "00003" "00000-1250" "000100\r\n"
                    "09" "00098" "0000000500" "000100\r\n"
                    "17" "                100" "0000001250" "00000300\r\n"
                    "17" "                200" "0000000200" "00000040\r\n"
                    "999999999999999999999999999999999999999\r\n") << kept.toStdString();
    EXPECT_EQ(test::readFile(path("sales.ecr")), kept) << kept.toStdString();
    const Rows sales = rows(dm().tTRSSA_);
    ASSERT_EQ(sales.size(), 4);
    EXPECT_EQ(sales[0].value("CATEG"), "1");
    EXPECT_EQ(sales[0].value("DYES"), "12.50");
    EXPECT_EQ(sales[0].value("TR_TIME"), "1305");
    const Rows plusa = rows(dm().tPLUSA_);
    // 0.4 kg sold is archived: the test is "not zero", not "not zero as a whole number".
    ASSERT_EQ(plusa.size(), 2);
    EXPECT_EQ(plusa[0].value("PLU_NUM"), "100");
    EXPECT_EQ(plusa[0].value("LASTCOST").toDouble(), 2.0);
    const Rows log = rows(dm().tSTLOG_);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].value("COMMENT"), "POS READ");
    EXPECT_EQ(log[0].value("QUANTITY").toDouble(), 3.0);
    // The report number and the Z journal row.
    EXPECT_EQ(consec(1), "6");
    const Rows head = rows(dm().tPosHead);
    ASSERT_EQ(head.size(), 1);
    EXPECT_EQ(head[0].value("TR_TYPE"), "Z");
    EXPECT_EQ(head[0].value("CLERK"), "    7");
    // The progress panel through the clearing and the purge, hidden at the end.
    for (const char *step :
         {"Processing PLUs|0", "Processing PLUs|100", "Deleting old data from PosHead and PosLine|0"})
        EXPECT_TRUE(host.gauges.contains(step)) << step << "\n" << host.gauges.join('\n').toStdString();
    EXPECT_EQ(host.gauges.value(host.gauges.size() - 1), "|-1");
}

TEST_F(ZClose, ARunAtHalfPastOneFilesYesterday)
{
    now = QDateTime(QDate(2024, 2, 1), QTime(1, 30));
    data_test::addRow(dm().tRpConsec, {});
    emptyTable(dm().tRpConsec);
    data_test::addRow(dm().tRpConsec, {{"CONSEC1", "99999"}});
    definitions({with(DayZ, {"DPTSALES"})});
    run(1);
    const QByteArray kept = test::readFile(path("s310124_99999.001"));
    EXPECT_TRUE(kept.startsWith("77010000000" "0102240130" "000000000000200000\r\n*** Sales from POS 31/01/2024 ***"))
        << kept.toStdString();
    EXPECT_EQ(rows(dm().tTRSSA_).value(0).value("TR_DATE"), "2024-01-31");
    EXPECT_EQ(consec(1), "1");
}

struct CounterCase {
    const char *stored, *printed, *next;
};

class Counter : public ZClose, public testing::WithParamInterface<CounterCase> { };

TEST_P(Counter, PrintsItAndStoresTheNext)
{
    emptyTable(dm().tRpConsec);
    data_test::addRow(dm().tRpConsec, {{"CONSEC2", GetParam().stored}});
    definitions({with(DayZ, {"DPTSALES"}), with(DayZ, {"DPTSALES"})});
    run(2);
    EXPECT_EQ(consec(2), GetParam().next);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("s010224_%1.001").arg(GetParam().printed))));
}

INSTANTIATE_TEST_SUITE_P(Numbers, Counter,
                         testing::Values(CounterCase{"99999", "99999", "1"}, CounterCase{"0", "1", "2"},
                                         CounterCase{"", "1", "2"}, CounterCase{"41", "41", "42"}));

TEST_F(ZClose, AbortedChangesNothing)
{
    definitions({with(DayZ, {"DPTSALES", "PLUSALES"})});
    ui.Answer("MessageYesNo", "false");
    const QByteArray before = test::readFile(dm().tTrSum.FilePath());
    run(1);
    EXPECT_EQ(test::readFile(dm().tTrSum.FilePath()), before);
    EXPECT_EQ(consec(1), "5");
    EXPECT_EQ(rows(dm().tPLU_).value(0).value("QSALEP_YES").toDouble(), 3.0);
    EXPECT_TRUE(rows(dm().tTRSSA_).isEmpty());
    EXPECT_FALSE(QFile::exists(path("temp100.ecr")));
    EXPECT_FALSE(QFile::exists(path("sales.ecr")));
    // The report run's own row.
    EXPECT_EQ(rows(dm().tPosHead).value(0).value("TR_TYPE"), "X");
    EXPECT_EQ(rows(dm().tPosHead).value(0).value("CLERK"), "    7");
}

TEST_F(ZClose, CounterHeldElsewhereIsTheAbortPath)
{
    definitions({with(DayZ, {"DPTSALES"})});
    dbf::DbfTable other;
    other.open(LocalPath(dm().tRpConsec.FilePath()), dbf::DbfTable::OpenMode::Shared);
    other.goTop();
    ASSERT_TRUE(other.tryLockRecord());
    run(1);
    EXPECT_TRUE(fired("The report counter is in use at another terminal. The Z report was not closed; run it again."));
    EXPECT_EQ(sumRow("2", "01").value("DYES"), "12.50");
    EXPECT_FALSE(QFile::exists(closing->JournalPath()));
    EXPECT_FALSE(QFile::exists(path("temp100.ecr")));
}

// Another terminal books 22.50 more into the gross row, the first item and its stock (its own
// handles and locks) after the run's cut: while the question waits, or as the closing begins.
// The closing clears and archives what the cut read; the sale stays for the next Z.
class BookedAfterTheCut : public ZClose, public testing::WithParamInterface<const char *> {
protected:
    void bookElsewhere()
    {
        const struct {
            QString path;
            const char *field;
            std::int64_t cents;
        } bookings[] = {{dm().tTrSum.FilePath(), "DYES", 2250},
                        {dm().tPLU_.FilePath(), "DSALEP_YES", 2250},
                        {dm().tStock.FilePath(), "DSALES_YES", 2250}};
        for (const auto &b : bookings) {
            dbf::DbfTable other;
            other.open(LocalPath(b.path), dbf::DbfTable::OpenMode::Shared);
            other.goTop();
            EXPECT_TRUE(other.tryLockRecord()) << b.field;
            other.edit();
            other.setNumber(b.field, b.cents, 2);
            other.post();
            other.unlockRecord();
        }
    }
};

TEST_P(BookedAfterTheCut, SalesBookedMeanwhileRemain)
{
    definitions({with(DayZ, {"DPTSALES", "SALES_SUM", "PLUSALES"})});
    if (std::string_view(GetParam()) == "question") {
        ui.OnAsked = [this](const QString &Name, const QStringList &) -> std::optional<QString> {
            if (Name != "MessageYesNo")
                return std::nullopt;
            bookElsewhere();
            return QString("true");
        };
    } else {
        hooks.FinishZReport = [this, closing = hooks.FinishZReport](TfP_EndOfDay &Run, int Kind) {
            bookElsewhere();
            return closing(Run, Kind);
        };
    }
    run(1);
    EXPECT_EQ(sumRow("2", "01").value("DYES"), "10.00");
    EXPECT_EQ(rows(dm().tPLU_).value(0).value("DSALEP_YES"), "10.00");
    EXPECT_EQ(rows(dm().tStock).value(0).value("DSALES_YES"), "10.00");
    // The stock log takes the stock the closing cleared.
    const Rows log = rows(dm().tSTLOG_);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].value("QUANTITY").toDouble(), 3.0);
    EXPECT_EQ(log[0].value("SELL").toDouble(), 12.5);
    EXPECT_EQ(waits, 0);
}

INSTANTIATE_TEST_SUITE_P(When, BookedAfterTheCut, testing::Values("question", "closing"));

TEST_F(ZClose, ARowHeldThroughoutStaysOpenUntilTheNextRun)
{
    definitions({with(DayZ, {"DPTSALES", "SALES_SUM"}), with({{"RNAME", "X"}, {"RTYPE", "D"}, {"XORZ", "X"}}, {"DPTSALES"})});
    dbf::DbfTable other;
    holdAtTheQuestion(other, dm().tTrSum, [](dbf::DbfTable &t) { return std::string(t.raw("CATEG")) == "1"; });
    run(1);
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(fired("1 records were in use at other terminals and are not cleared yet; they are cleared before "
                      "the next report."));
    EXPECT_TRUE(QFile::exists(closing->JournalPath()));
    EXPECT_EQ(sumRow("2", "01").value("DYES"), "0.00");
    EXPECT_EQ(sumRow("1", "5").value("DYES"), "12.50");
    ui.OnAsked = {};
    other.unlockAll();
    ui.Fired.clear();
    run(2);
    EXPECT_TRUE(fired("An unfinished Z report closing (No. 5) is being completed."));
    EXPECT_EQ(sumRow("1", "5").value("DYES"), "0.00");
    EXPECT_FALSE(QFile::exists(closing->JournalPath()));
    EXPECT_EQ(consec(1), "6");
    EXPECT_EQ(rows(dm().tTRSSA_).size(), 2);
}

// An item held at another terminal keeps its run of records from being locked as one: the other
// item of the run is cleared on its own, the held one stays open until the next run.
TEST_F(ZClose, AnItemHeldThroughoutLeavesTheRestOfItsRunCleared)
{
    definitions({with(DayZ, {"PLUSALES"}), with({{"RNAME", "X"}, {"RTYPE", "D"}, {"XORZ", "X"}}, {"DPTSALES"})});
    dbf::DbfTable other;
    holdAtTheQuestion(other, dm().tPLU_);
    run(1);
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(fired("1 records were in use at other terminals and are not cleared yet; they are cleared before "
                      "the next report."));
    EXPECT_EQ(rows(dm().tPLU_).value(0).value("QSALEP_YES").toDouble(), 3.0);
    EXPECT_EQ(rows(dm().tPLU_).value(1).value("QSALEP_YES").toDouble(), 0.0);
    EXPECT_EQ(rows(dm().tStock).value(0).value("QSALES_YES").toDouble(), 0.0);
    ui.OnAsked = {};
    other.unlockAll();
    ui.Fired.clear();
    run(2);
    EXPECT_TRUE(fired("An unfinished Z report closing (No. 5) is being completed."));
    EXPECT_EQ(rows(dm().tPLU_).value(0).value("QSALEP_YES").toDouble(), 0.0);
    EXPECT_FALSE(QFile::exists(closing->JournalPath()));
}

// Item codes beyond ASCII (stored in CP1252): one is cleared with its run, a held one is journalled
// and cleared by the next run's resume.
TEST_F(ZClose, ItemCodesBeyondAsciiAreClearedInRunsAndOnResume)
{
    item("CAF\u00c9", "Coffee", 5, "2", "7.00");
    item("\u20ac5", "Five", 5, "1", "5.00");
    definitions({with(DayZ, {"PLUSALES"}), with({{"RNAME", "X"}, {"RTYPE", "D"}, {"XORZ", "X"}}, {"DPTSALES"})});
    dbf::DbfTable other;
    holdAtTheQuestion(other, dm().tPLU_,
                      [](dbf::DbfTable &t) { return std::string(t.raw("PLU_NUM")).find('\xc9') != std::string::npos; });
    auto sold = [this](const QString &Code) {
        for (const auto &r : rows(dm().tPLU_))
            if (r.value("PLU_NUM").trimmed() == Code)
                return r.value("QSALEP_YES").toDouble();
        return -1.0;
    };
    run(1);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(sold(QStringLiteral("\u20ac5")), 0.0);
    EXPECT_EQ(sold(QStringLiteral("CAF\u00c9")), 2.0);
    EXPECT_EQ(sold(QStringLiteral("100")), 0.0);
    ui.OnAsked = {};
    other.unlockAll();
    ui.Fired.clear();
    run(2);
    EXPECT_TRUE(fired("An unfinished Z report closing (No. 5) is being completed."));
    EXPECT_EQ(sold(QStringLiteral("CAF\u00c9")), 0.0);
    EXPECT_FALSE(QFile::exists(closing->JournalPath()));
}

TEST_F(ZClose, ADamagedJournalIsSetAsideAndStopsRuns)
{
    definitions({with(DayZ, {"DPTSALES"})});
    test::writeFile(closing->JournalPath(), "garbage\n");
    run(1);
    EXPECT_TRUE(fired("ZCLOSE100.BAD must be checked before the next report."));
    EXPECT_TRUE(QFile::exists(closing->BadPath()));
    EXPECT_EQ(sumRow("2", "01").value("DYES"), "12.50");
    ui.Fired.clear();
    run(1);
    EXPECT_TRUE(fired("ZCLOSE100.BAD must be checked before the next report."));
    QFile::remove(closing->BadPath());
    run(1);
    EXPECT_EQ(sumRow("1", "5").value("DYES"), "0.00");
}

// A link, FIFO or folder put at the journal's name: the run sets it aside unread, without waiting,
// and closes nothing; a link's target keeps its bytes.
TEST_F(ZClose, APlantedJournalIsSetAsideWithoutWaiting)
{
    definitions({with(DayZ, {"DPTSALES"})});
    for (const test::Planted kind : {test::Planted::Link, test::Planted::Fifo, test::Planted::Folder}) {
        const QString outside = path("outside.txt");
        ASSERT_TRUE(test::plant(kind, closing->JournalPath(), outside)) << test::plantedName(kind);
        ui.Fired.clear();
        run(1);
        EXPECT_TRUE(fired("ZCLOSE100.BAD must be checked before the next report.")) << test::plantedName(kind);
        EXPECT_TRUE(test::plantedIntact(kind, closing->BadPath(), outside)) << test::plantedName(kind);
        EXPECT_EQ(sumRow("2", "01").value("DYES"), "12.50");
        if (kind == test::Planted::Folder)
            QDir().rmdir(closing->BadPath());
        else
            QFile::remove(closing->BadPath());
        QFile::remove(outside);
    }
}

TEST_F(ZClose, AJournalMissingARecordInTheMiddleIsBad)
{
    definitions({with(DayZ, {"DPTSALES", "SALES_SUM"})});
    dbf::DbfTable other;
    holdAtTheQuestion(other, dm().tTrSum);
    run(1);
    ui.OnAsked = {};
    other.unlockAll();
    // One record of the closing's plan spoilt: its checksum no longer holds.
    QByteArray journal = test::readFile(closing->JournalPath());
    const qsizetype at = journal.indexOf("clear");
    ASSERT_GT(at, 0);
    journal[at + 8] = journal[at + 8] == 'X' ? 'Y' : 'X';
    test::writeFile(closing->JournalPath(), journal);
    ui.Fired.clear();
    run(1);
    EXPECT_TRUE(fired("ZCLOSE100.BAD must be checked before the next report."));
    EXPECT_TRUE(QFile::exists(closing->BadPath()));
}

// A closing stopped after sales.ecr was written but before the journal said so: the resume looks
// for the kept bytes anywhere after the size the plan journalled (another store may have
// appended in between) and appends them only when they are not there.
class ZCloseExportResume : public ZClose, public testing::WithParamInterface<bool> { };

TEST_P(ZCloseExportResume, AppendsTheExportOnceWhereverItLandedAfterItsSize)
{
    const bool written = GetParam();
    definitions({with(DayZ, {"DPTSALES"}), with({{"RNAME", "X"}, {"RTYPE", "D"}, {"XORZ", "X"}}, {"DPTSALES"})});
    test::writeFile(path("sales.ecr"), "EARLIER DAY\r\n");
    // A row held throughout keeps the closing open after its export.
    dbf::DbfTable other;
    holdAtTheQuestion(other, dm().tTrSum, [](dbf::DbfTable &t) { return std::string(t.raw("CATEG")) == "1"; });
    run(1);
    ui.OnAsked = {};
    other.unlockAll();
    ASSERT_TRUE(QFile::exists(closing->JournalPath()));
    const QByteArray kept = test::readFile(path("s010224_5.001"));
    ASSERT_EQ(test::readFile(path("sales.ecr")), "EARLIER DAY\r\n" + kept);
    // The record saying the export was done never reached the journal; another store appended.
    QByteArray journal = test::readFile(closing->JournalPath());
    const qsizetype done = journal.indexOf(" done\texport\n");
    ASSERT_GT(done, 0);
    journal.remove(done - 8, 8 + qsizetype(std::strlen(" done\texport\n")));
    test::writeFile(closing->JournalPath(), journal);
    const QByteArray another = "OTHER STORE\r\n";
    test::writeFile(path("sales.ecr"), "EARLIER DAY\r\n" + another + (written ? kept : QByteArray()));
    run(2);
    EXPECT_TRUE(fired("An unfinished Z report closing (No. 5) is being completed."));
    EXPECT_FALSE(QFile::exists(closing->JournalPath()));
    EXPECT_EQ(test::readFile(path("sales.ecr")), "EARLIER DAY\r\n" + another + kept);
}

INSTANTIATE_TEST_SUITE_P(Export, ZCloseExportResume, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "Written" : "NotWritten"; });

// A link, FIFO or folder planted in the data folder under a name the closing writes: the closing
// stops there with an error naming the file, the planted name (and what a link points at) stays as it
// was, and nothing waits on the FIFO. Planted under the journal's temporary, nothing is committed.
struct PlantedZCase {
    const char *name;
    const char *file; // empty: the journal's temporary
    test::Planted kind;
};

class ZClosePlanted : public ZClose, public testing::WithParamInterface<PlantedZCase> { };

TEST_P(ZClosePlanted, StopsWithAClearErrorAndLeavesIt)
{
    const PlantedZCase &c = GetParam();
    definitions({with(DayZ, {"DPTSALES"})});
    const QString planted = *c.file ? foundation->Paths().DataPath + "/" + c.file : closing->JournalPath() + ".tmp";
    const QString outside = foundation->Paths().DataPath + "/OUTSIDE.TXT";
    ASSERT_TRUE(test::plant(c.kind, planted, outside));
    std::string error;
    try {
        run(1);
    } catch (const std::exception &e) {
        error = e.what();
    }
    EXPECT_TRUE(QString::fromStdString(error).endsWith(QFileInfo(planted).fileName() + " is not a regular file"))
        << error;
    EXPECT_TRUE(test::plantedIntact(c.kind, planted, outside));
    if (!*c.file) {
        EXPECT_EQ(consec(1), "5");
        EXPECT_EQ(sumRow("2", "01").value("DYES"), "12.50");
        EXPECT_FALSE(QFile::exists(closing->JournalPath()));
    } else {
        // Committed: the journal stays for the closing to be completed once the name is free.
        EXPECT_TRUE(QFile::exists(closing->JournalPath()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ZClosePlanted,
    testing::ValuesIn([] {
        std::vector<PlantedZCase> cases;
        for (const test::Planted kind : {test::Planted::Link, test::Planted::Fifo, test::Planted::Folder})
            for (const auto &[name, file] : {std::pair{"JournalTmp", ""}, std::pair{"KeptExportTmp", "s010224_5.001.tmp"},
                                             std::pair{"SalesEcr", "sales.ecr"}})
                cases.push_back({name, file, kind});
        return cases;
    }()),
    [](const testing::TestParamInfo<PlantedZCase> &i) {
        return std::string(i.param.name) + test::plantedName(i.param.kind);
    });

// A journal planted in the shared folder to have the resume write its export copy over a table: the
// kept name must be one an export file has, else the journal is set aside and the table untouched.
TEST_F(ZClose, AResumedJournalNamingAnotherFileIsSetAside)
{
    definitions({with(DayZ, {"DPTSALES"})});
    dbf::DbfTable other;
    holdAtTheQuestion(other, dm().tTrSum, [](dbf::DbfTable &t) { return std::string(t.raw("CATEG")) == "1"; });
    run(1);
    ui.OnAsked = {};
    other.unlockAll();
    ASSERT_TRUE(QFile::exists(closing->JournalPath()));
    QByteArray planted;
    for (FinaliseJournal::Record r : FinaliseJournal::Read(closing->JournalPath()).Records) {
        if (r.Kind == "z")
            r.Fields[10] = "POSHEAD.DBF";
        // As if the export had not been written yet.
        if (!r.Fields.contains("export"))
            planted += FinaliseJournal::Encode(r);
    }
    test::writeFile(closing->JournalPath(), planted);
    const QByteArray head = test::readFile(dm().tPosHead.FilePath());
    ui.Fired.clear();
    run(1);
    EXPECT_TRUE(fired("ZCLOSE100.BAD must be checked before the next report."));
    EXPECT_FALSE(fired("is being completed"));
    EXPECT_TRUE(QFile::exists(closing->BadPath()));
    EXPECT_EQ(test::readFile(dm().tPosHead.FilePath()), head);
    EXPECT_FALSE(QFile::exists(dm().tPosHead.FilePath() + ".tmp"));
}

TEST_F(ZClose, AStoreIdUnfitForAFileNameStopsADayZ)
{
    foundation->Ini().WriteString("Store", "ID", "a/b");
    definitions({with(DayZ, {"DPTSALES"})});
    run(1);
    EXPECT_TRUE(fired("The Store ID setting cannot be used in a file name."));
    EXPECT_EQ(sumRow("2", "01").value("DYES"), "12.50");
    EXPECT_TRUE(jobs().isEmpty());
}

TEST_F(ZClose, MissingArchiveFilesWriteNoRows)
{
    for (TDbfDataSet *t : {&dm().tTRSSA_, &dm().tPLUSA_, &dm().tSTLOG_})
        QFile::remove(t->FilePath());
    definitions({with(DayZ, {"DPTSALES", "PLUSALES"})});
    run(1);
    EXPECT_EQ(sumRow("1", "5").value("DYES"), "0.00");
    EXPECT_FALSE(QFile::exists(closing->JournalPath()));
}

TEST_F(ZClose, WithAnEmailTheReportAndKeptCopyAreMailed)
{
    test::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0);
    account.Server = sink.Url();
    account.From = "till@shop.example";
    foundation->Store().SetEmail("boss@shop.example;acc@shop.example");
    definitions({with(DayZ, {"DPTSALES"})});
    run(1);
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0]["subject"].toString(), "s010224_5.001");
    EXPECT_EQ(messages[0]["rcpt"].toArray().size(), 2);
    EXPECT_TRUE(messages[0]["body"].toString().contains("Day Z      Z Report No. 5"));
    EXPECT_EQ(QByteArray::fromBase64(messages[0]["attachments"].toArray()[0].toObject()["content"].toString().toLatin1()),
              test::readFile(path("s010224_5.001")));
    EXPECT_FALSE(QFile::exists(path("sales.ecr")));
}

TEST_F(ZClose, WithAnEmailSalesEcrIsNotTouched)
{
    foundation->Store().SetEmail("a@example.com");
    definitions({with(DayZ, {"DPTSALES"})});
    run(1);
    EXPECT_TRUE(QFile::exists(path("s010224_5.001")));
    EXPECT_FALSE(QFile::exists(path("sales.ecr")));
    // No server set: libcurl's 3 and the Part's message.
    EXPECT_TRUE(fired("Error sending mail (3), client was \"unknown\""));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
