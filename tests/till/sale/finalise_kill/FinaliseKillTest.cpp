// Three sales finalised by saledrv against the real server, the process killed at each fault point of
// the finalisation and started again: the tables end as after a clean run, every sale booked once.

#include "core/IniFile.h"
#include "dbf/NtxTable.h"
#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/ShopperFixture.h"
#include "support/till/CheckoutScenarios.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"
#include "support/till/DataTestSupport.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <memory>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Driver = norvik::test::binaryDir() + QStringLiteral("/bin/saledrv");
const QString Now = QStringLiteral("2025-03-04 10:30:00");

// The sales: cash with rounding, two taxed lines of one department (their tax has more places
// than the tax fields keep); card with cash out after a part payment; a refund.
QStringList sale(int N)
{
    switch (N) {
    case 1:
        return {"line|1|CODE=1001|QTY=2|Prices[0]=6.21|LINETOT=12.42|GrossTotal=12.42|"
                "DEPT=5|GROUP=2|CLERK=7|TIME=1005|TAX=1|TaxRate=10",
                "line|2|CODE=1001|QTY=1|Prices[0]=6.21|LINETOT=6.21|GrossTotal=6.21|"
                "DEPT=5|GROUP=2|CLERK=7|TIME=1006|TAX=1|TaxRate=10",
                "hub|GrossTotal=18.63|TaxTotal=1.6936|TaxedTotalNoTax=16.9364", "TPosMoney.SetSaleTotal|18.63",
                "TPosMoney.SetCash|20.00", "TCalc.FinaliseSale|1"};
    case 2:
        return {"line|1|CODE=1002|QTY=1|Prices[0]=30.00|LINETOT=30.00|GrossTotal=30.00|"
                "DEPT=6|GROUP=2|CLERK=7|TIME=1110",
                "pp|1|CODE=PPCASH|DESCR=Cash|Amount=5.00|CLERK=7|TIME=1100",
                "hub|GrossTotal=30.00|TaxTotal=0|TaxedTotalNoTax=0",
                "hub|CardNumbers[0]=4111222233334444", "TPosMoney.SetSaleTotal|30.00",
                "TPosMoney.SetPartPaid|5.00", "TPosMoney.SetTender|1|45.00", "TPosMoney.SetCashOut|20.00",
                "TCalc.FinaliseSale|1"};
    default:
        return {"line|1|CODE=1001|QTY=-1|Prices[0]=6.21|LINETOT=-6.21|GrossTotal=-6.21|"
                "DEPT=5|GROUP=2|CLERK=7|TIME=1215",
                "hub|RefundMode=true|GrossTotal=-6.21|TaxTotal=0|TaxedTotalNoTax=0", "TPosMoney.SetSaleTotal|-6.21",
                "TPosMoney.SetCash|-6.21", "TCalc.FinaliseSale|1"};
    }
}

// Sales From to 3, each followed by a fresh sale.
QByteArray script(int From)
{
    QStringList commands{"TPosClerk.SetClerk|7"};
    for (int n = From; n <= 3; ++n)
        commands << sale(n) << "TSell.Clear" << "TPosMoney.Reset"
                 << "hub|RefundMode=false|GrossTotal=0|CardNumbers[0]=";
    return (commands.join(u'\n') + u'\n').toUtf8();
}

// What is compared: the tables as python3-dbf reads them, docket numbers aside, and how many lines the
// business-intelligence export holds.
using Books = std::map<QString, QStringList>;

// The site: a server on loopback over a seeded data folder, and fresh tills on copies of the seed.
class KillSite : public testing::Test {
public:
    static void SetUpSite()
    {
        root = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(root->isValid());
        seed = root->path() + "/seed";
        ASSERT_TRUE(copyFolder(tillData(), seed));
        addDbfRows(seed, "TRSUM100.DBF", {"TRNUM100.NTX", "TRNAM100.NTX"},
                   {{{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ANN"}}});
        addDbfRows(seed, "PLU__100.DBF",
                   {"CAPTN100.NTX", "PSTCD100.NTX", "UPDFL100.NTX", "PLNUM100.NTX", "PLNML100.NTX",
                    "PLNUL100.NTX", "RNDID100.NTX"},
                   {{{"PLU_NUM", "1001"}, {"CAPTION", "APPLES"}, {"STOKCODE", "S1001"}, {"QTYPERSALE", "1"},
                     {"PQTYONHAND", "5000"}, {"DEPT", "5"}, {"GROUP", "2"}},
                    {{"PLU_NUM", "1002"}, {"CAPTION", "BASKET"}, {"DEPT", "6"}, {"GROUP", "2"}}});
        addDbfRows(seed, "STOCK10_.DBF",
                   {"SDESC10_.NTX", "SGRUP10_.NTX", "SSCDE10_.NTX", "SSUPC10_.NTX", "STCOD10_.NTX",
                    "SGRDE10_.NTX", "SSNAM10_.NTX"},
                   {{{"STOKCODE", "S1001"}, {"TOTALSTOCK", "100"}, {"AVGCOST", "2.5"}, {"UNITSRATIO", "1"}}});
        writeFile(seed + "/Tillex.INI", "[Options]\r\nExportToVardo=1\r\n");
        // Clerk 7's rights: two more rows the till's first start appends when it imports the site's
        // settings, which the append counts of the kill points take in.
        addOlderClerkRights(seed, "7");
        server = std::make_unique<ServerProcess>();
        const QString serverData = root->path() + "/server";
        ASSERT_TRUE(copyFolder(seed, serverData));
        writeProfileString(server->configDir() + "/Halcyon.cfg", "Alias", "POSPATH", serverData);
        ASSERT_TRUE(server->start());
    }
    static void TearDownSite()
    {
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
        server.reset();
        root.reset();
    }

protected:
    // A till of its own: a copy of the seeded data and a state folder pointing at it.
    static QString newTill()
    {
        const QString folder = root->path() + QStringLiteral("/till%1").arg(++tills);
        EXPECT_TRUE(copyFolder(seed, folder + "/data"));
        addTerminal(folder, folder, "001");
        return folder;
    }
    // A terminal's state folder below Folder, on the data folder of Site.
    static void addTerminal(const QString &Folder, const QString &Site, const char *Terminal)
    {
        writeTerminalState(Folder + "/state", Site + "/data", Terminal);
    }

    // A data folder of the seed with terminals 001 ("a") and 002 ("b") on it.
    static QString newSite()
    {
        const QString site = root->path() + QStringLiteral("/site%1").arg(++tills);
        EXPECT_TRUE(copyFolder(seed, site + "/data"));
        addTerminal(site + "/a", site, "001");
        addTerminal(site + "/b", site, "002");
        return site;
    }

    // What is wrong with any index of the tables the sale writes, walked against its table.
    static QStringList indexFaults(const QString &Site)
    {
        const QString data = Site + "/data/";
        const std::pair<const char *, std::vector<const char *>> tables[] = {
            {"POSHEAD.DBF", {"POSDATE1.NTX", "POSNUMHD.NTX", "LAYBYACC.NTX"}},
            {"POSLINE.DBF", {"POSNUMLN.NTX", "POSACNUM.NTX"}},
            {"TRSUM100.DBF", {"TRNUM100.NTX", "TRNAM100.NTX"}},
            {"PLU__100.DBF", {"CAPTN100.NTX", "PSTCD100.NTX", "PLNUM100.NTX", "PLNML100.NTX"}},
            {"STOCK10_.DBF", {"STCOD10_.NTX", "SDESC10_.NTX"}},
        };
        QStringList faults;
        for (const auto &[table, indexes] : tables) {
            dbf::NtxTable t;
            t.open((data + table).toStdString());
            std::vector<std::string> files;
            for (const char *i : indexes)
                if (QFile::exists(data + i))
                    files.push_back((data + i).toStdString());
            t.attach(files);
            for (const std::string &f : t.verify())
                faults << QString::fromStdString(f);
        }
        return faults;
    }

    static DriverRun run(const QString &Folder, const QByteArray &Input, const QStringList &Options = {})
    {
        DriverRun r = runKillableSaleDriver(Folder + "/state", server->base(), Input,
                                            QStringList{"--now", Now} + Options);
        if (!r.Killed) {
            EXPECT_EQ(r.ExitCode, 0) << r.Lines.join('\n').toStdString() << r.Errors.constData();
        }
        return r;
    }

    // Rows in file order, or sorted where tills interleave (the order of appends is theirs).
    static QStringList table(const DbfRows &Rows, const QString &Docket, bool Sorted = false)
    {
        QStringList rows;
        for (auto row : Rows) {
            row.remove(Docket);
            for (const char *time : {"TRN_TIME", "LASTSOLD"})
                if (Sorted)
                    row.remove(time);
            QStringList fields;
            for (auto it = row.begin(); it != row.end(); ++it)
                fields << it.key() + "=" + it.value();
            fields.sort();
            rows << fields.join(u' ');
        }
        if (Sorted)
            rows.sort();
        return rows;
    }

    static Books books(const QString &Folder, bool Sorted = false)
    {
        const QString data = Folder + "/data/";
        const char *const names[] = {"TRSUM", "POSHEAD", "POSLINE", "PLU__", "STOCK"};
        const char *const dockets[] = {"", "NUMBER", "TRSNUM", "", ""};
        const QList<DbfRows> tables =
            readDbfTables({data + "TRSUM100.DBF", data + "POSHEAD.DBF", data + "POSLINE.DBF",
                           data + "PLU__100.DBF", data + "STOCK10_.DBF"});
        Books b;
        for (int i = 0; i < 5; ++i)
            b[names[i]] = table(tables.value(i), QLatin1String(dockets[i]), Sorted);
        for (const char *file :
             {"vbiTransaction.txt", "vbiTransactionDetails.txt", "vbiTransactionPaymentMethods.txt"})
            b[file] = {QString::number(readFile(data + file).count('\n'))};
        return b;
    }

    // Every table of Reference as it is in B.
    static void expectSameBooks(const Books &B, const Books &Reference)
    {
        for (const auto &[name, rows] : Reference)
            EXPECT_EQ(B.at(name).join('\n').toStdString(), rows.join('\n').toStdString()) << name.toStdString();
    }
    // Started again after a kill: the pending work resumed at start-up, nothing left pending, and
    // the books Read finds in Folder as the clean run's.
    static void expectResumedOnce(const QString &Folder, Books (*Read)(const QString &), const Books &Reference,
                                  const char *Pending)
    {
        const DriverRun again = run(Folder, "TPosClerk.SetClerk|7\n");
        EXPECT_FALSE(again.Killed);
        EXPECT_TRUE(QDir(Folder + "/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty()) << Pending;
        expectSameBooks(Read(Folder), Reference);
    }

    static inline std::unique_ptr<QTemporaryDir> root;
    static inline std::unique_ptr<ServerProcess> server;
    static inline QString seed;
    static inline int tills = 0;
};

class FinaliseKill : public KillSite, public testing::WithParamInterface<QString> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        reference = std::make_unique<Books>();
        const QString folder = newTill();
        const DriverRun clean = run(folder, script(1));
        ASSERT_EQ(clean.Lines.filter("= Booked").size(), 3) << clean.Lines.join('\n').toStdString();
        *reference = books(folder);
    }
    static void TearDownTestSuite()
    {
        reference.reset();
        TearDownSite();
    }

protected:
    static inline std::unique_ptr<Books> reference;
};

TEST_P(FinaliseKill, KilledThereAndStartedAgainBooksEverySaleOnce)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QString folder = newTill();
    const DriverRun killed = run(folder, script(1), {"--kill-at", GetParam()});
    const int booked = int(killed.Lines.filter("= Booked").size());
    // The sale being finalised when the process died is resumed at start-up; the others follow.
    const DriverRun again = run(folder, script(booked + (killed.Killed ? 2 : 4)));
    EXPECT_FALSE(again.Killed);
    EXPECT_EQ(again.Lines.filter("= Booked").size(), killed.Killed ? 3 - booked - 1 : 0)
        << again.Lines.join('\n').toStdString();
    EXPECT_TRUE(QDir(folder + "/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty())
        << "no sale left pending";
    EXPECT_TRUE(again.Lines.filter("not booked").isEmpty()) << again.Lines.join('\n').toStdString();
    expectSameBooks(books(folder), *reference);
}

// A state folder restored from before a sale was booked brings the sale's pending journal back
// after the sale was booked and its journal filed (the till killed between filing the journal and
// noting it, or not): the start-up sets the copy aside and says so once; it is never booked.
TEST_F(FinaliseKill, RestoredJournalOfABookedSaleIsSetAsideNotBookedAgain)
{
    ASSERT_TRUE(reference && !reference->empty());
    const struct {
        int copyNumber;
        bool killedAtFiling;
    } cases[] = {{7, true}, {1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.killedAtFiling ? "killed at filing" : "filed whole");
        const QString folder = newTill();
        const QString journals = folder + "/state/finalise";
        ASSERT_TRUE(run(folder, script(1), {"--kill-at", "fin.10.written"}).Killed);
        const QByteArray copy = readFile(journals + "/1.jnl");
        ASSERT_FALSE(copy.isEmpty());
        // The start-up books sale 1 and files its journal.
        const DriverRun resumed =
            run(folder, script(2), c.killedAtFiling ? QStringList{"--kill-at", "fin.filed"} : QStringList{});
        EXPECT_EQ(resumed.Killed, c.killedAtFiling);
        ASSERT_TRUE(QFile::exists(journals + "/done/1.jnl"));

        writeFile(journals + QStringLiteral("/%1.jnl").arg(c.copyNumber), copy);
        const DriverRun again = run(folder, c.killedAtFiling ? script(2) : QByteArray("TPosClerk.SetClerk|7\n"));
        EXPECT_FALSE(again.Killed);
        EXPECT_EQ(again.Lines.filter("repeats the journal").size(), 1) << again.Lines.join('\n').toStdString();
        EXPECT_TRUE(QFile::exists(journals + QStringLiteral("/bad/%1.jnl").arg(c.copyNumber)));
        EXPECT_TRUE(QDir(journals).entryList({"*.jnl"}, QDir::Files).isEmpty());
        const Books b = books(folder);
        for (const auto &[name, rows] : *reference)
            EXPECT_EQ(b.at(name).join('\n').toStdString(), rows.join('\n').toStdString()) << name.toStdString();
    }
}

std::vector<QString> points()
{
    std::vector<QString> p;
    for (int step = 3; step <= 27; ++step) {
        if (step == 9 || step == 26)
            continue;
        for (const char *at : {"begin", "written", "done"})
            p.push_back(QStringLiteral("fin.%1.%2").arg(step).arg(QLatin1String(at)));
    }
    // The same points in the second and third sale, where part payments fold and a refund books.
    for (const char *later : {"fin.7.done#2", "fin.10.begin#2", "fin.10.written#3", "fin.18.written#2",
                              "fin.21.begin#2", "fin.27.written#2", "fin.10.begin#3", "fin.16.written#3",
                              "fin.27.done#3"})
        p.push_back(QLatin1String(later));
    // Between an export line's append and the journal's note of it (detail, header, payment lines).
    for (const char *exported : {"fin.export.appended#1", "fin.export.appended#2", "fin.export.appended#3",
                                 "fin.export.appended#6"})
        p.push_back(QLatin1String(exported));
    // The second line's stock row written, its index not: both lines of the first sale are on one row.
    p.push_back(QStringLiteral("post:before-index#6"));
    return p;
}

std::string pointName(const testing::TestParamInfo<QString> &info)
{
    QString name = info.param;
    return name.replace(u'.', u'_').replace(u'#', u'_').replace(u':', u'_').replace(u'-', u'_').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Points, FinaliseKill, testing::ValuesIn(points()), pointName);

// A part payment taken by card or cash, the till killed once it is held (before the drawer opens)
// or once the drawer opened (before the docket): started again, the sale is open with its part
// payment, the rest is paid, and the part payment is booked once.
struct PartPayPoint {
    const char *tender;
    const char *point;
};

void PrintTo(const PartPayPoint &P, std::ostream *Os)
{
    *Os << P.tender << " at " << P.point;
}

class PartPayKill : public KillSite, public testing::WithParamInterface<PartPayPoint> {
public:
    static void SetUpTestSuite() { SetUpSite(); }
    static void TearDownTestSuite() { TearDownSite(); }
};

TEST_P(PartPayKill, KilledAfterAPartPaymentBooksItOnce)
{
    const QString tender = QLatin1String(GetParam().tender);
    const QString folder = newTill();
    QStringList line{"line|1|CODE=1002|QTY=1"};
    for (int slot = 0; slot < 7; ++slot)
        line << QStringLiteral("Prices[%1]=30.00").arg(slot);
    QStringList partPay{"TPosClerk.SetClerk|7",
                        "TPaymentSettings.Load",
                        "TPaymentSettings.Set|ID_Card1|VISA",
                        "TPaymentSettings.Set|ID_OptPartPay|1",
                        "TPaymentSettings.Save",
                        line.join(u'|'),
                        "TPosMain.CalcTotals",
                        "TCheckout.StartSale",
                        "TCheckout.StartAmount|PartPay|3.00", "TCheckout.SetAmount|CASH|0",
                        "TCheckout.SetAmount|" + tender + "|3.00"};
    // The clerk confirms the card.
    if (tender != u"CASH")
        partPay << "answer|true";
    partPay << "TCheckout.Pay|1";
    const DriverRun killed =
        run(folder, (partPay.join(u'\n') + u'\n').toUtf8(), {"--kill-at", GetParam().point});
    ASSERT_TRUE(killed.Killed) << killed.Lines.join('\n').toStdString();

    const QString restored =
        QStringLiteral("A sale part paid before the till stopped is open again: 3.00 of it is paid.");
    const DriverRun again = run(folder, "TPosClerk.SetClerk|7\nTCheckout.StartSale\nTCheckout.Pay|1\n");
    EXPECT_EQ(again.Lines.filter(restored).size(), 1) << again.Lines.join('\n').toStdString();
    EXPECT_EQ(again.Lines.filter("= Booked").size(), 1) << again.Lines.join('\n').toStdString();
    // Booked, it is held no more: a third start opens nothing.
    const DriverRun third = run(folder, "TPosClerk.SetClerk|7\nTSell.LineCount\n");
    EXPECT_TRUE(third.Lines.filter(restored).isEmpty()) << third.Lines.join('\n').toStdString();
    EXPECT_EQ(third.Lines.filter(QRegularExpression("^=")).join(u' ').toStdString(), "= ready = = 0");

    QStringList heads, lines;
    for (const auto &row : readDbfRows(folder + "/data/POSHEAD.DBF"))
        heads << checkoutHeadRow(row);
    // The lines, each part payment (the rest is folded into one at the end) with its amount.
    for (const auto &row : readDbfRows(folder + "/data/POSLINE.DBF"))
        lines << row.value("CODE").trimmed() + ' ' + checkoutNumber(row.value("PRICE"));
    const QString paid =
        tender == u"CASH" ? QStringLiteral("CASH=30.00") : QStringLiteral("CASH=27.00 CARD1=3.00");
    EXPECT_EQ(heads.join('\n').toStdString(), ("PUR 30.00 change 0.00 out 0.00 " + paid).toStdString());
    EXPECT_EQ(lines.join('\n').toStdString(),
              "1002 30.00\nPP" + tender.toStdString() + " 3.00\nPPCASH 27.00");
}

INSTANTIATE_TEST_SUITE_P(Tenders, PartPayKill,
                         testing::Values(PartPayPoint{"CARD1", "pp.held"}, PartPayPoint{"CASH", "pp.held"},
                                         PartPayPoint{"CARD1", "pp.drawer"},
                                         PartPayPoint{"CASH", "pp.drawer"}),
                         [](const testing::TestParamInfo<PartPayPoint> &row) {
                             return std::string(row.param.tender) + '_' +
                                    QString::fromLatin1(row.param.point).replace('.', '_').toStdString();
                         });

// Two terminals on one data folder: the first is killed in its sale, the second books a sale of
// the same rows while the first lies dead, then the first starts again and resumes.
enum class Between { Nothing, SameSale, OtherAmounts, Refund };
const char *const BetweenNames[] = {"Nothing", "SameSale", "OtherAmounts", "Refund"};

QByteArray oneSale(const QStringList &Sale)
{
    return (QStringList{"TPosClerk.SetClerk|7"} + Sale).join(u'\n').toUtf8() + '\n';
}

QStringList between(Between B)
{
    switch (B) {
    case Between::SameSale: return sale(1);
    case Between::OtherAmounts:
        return {"line|1|CODE=1001|QTY=3|Prices[0]=6.00|LINETOT=18.00|GrossTotal=18.00|"
                "DEPT=5|GROUP=2|CLERK=7|TIME=1020",
                "hub|GrossTotal=18.00|TaxTotal=0|TaxedTotalNoTax=0", "TPosMoney.SetSaleTotal|18.00",
                "TPosMoney.SetCash|18.00",
                "TCalc.FinaliseSale|1"};
    case Between::Refund: return sale(3);
    case Between::Nothing: break;
    }
    return {};
}

class SharedKill : public KillSite, public testing::WithParamInterface<std::tuple<QString, Between>> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        for (Between b : {Between::Nothing, Between::SameSale, Between::OtherAmounts, Between::Refund}) {
            const QString site = newSite();
            ASSERT_EQ(run(site + "/a", oneSale(sale(1))).Lines.filter("= Booked").size(), 1);
            if (b != Between::Nothing) {
                ASSERT_EQ(run(site + "/b", oneSale(between(b))).Lines.filter("= Booked").size(), 1);
            }
            references[int(b)] = books(site, true);
        }
    }
    static void TearDownTestSuite() { TearDownSite(); }

protected:
    static inline Books references[4];
};

TEST_P(SharedKill, KilledWhileAnotherTerminalSellsBooksEachSaleOnce)
{
    const auto &[point, other] = GetParam();
    ASSERT_FALSE(references[int(other)].empty());
    const QString site = newSite();
    const DriverRun killed = run(site + "/a", oneSale(sale(1)), {"--kill-at", point});
    QStringList lines = killed.Lines;
    if (other != Between::Nothing) {
        const DriverRun b = run(site + "/b", oneSale(between(other)));
        EXPECT_EQ(b.Lines.filter("= Booked").size(), 1) << b.Lines.join('\n').toStdString();
        lines << b.Lines;
    }
    // The start-up resumes the sale the kill stopped; a kill before the sale was journalled (an
    // engine point reached at start-up) lost only the sale on screen, which is rung up again.
    const bool journalled =
        !killed.Killed || !QDir(site + "/a/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty();
    const DriverRun again = run(site + "/a", journalled ? QByteArray("TPosClerk.SetClerk|7\n") : oneSale(sale(1)));
    EXPECT_FALSE(again.Killed);
    lines << again.Lines;
    EXPECT_TRUE(lines.filter("not booked").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(QDir(site + "/a/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty());
    const Books b = books(site, true);
    for (const auto &[name, rows] : references[int(other)])
        EXPECT_EQ(b.at(name).join('\n').toStdString(), rows.join('\n').toStdString()) << name.toStdString();
    EXPECT_EQ(indexFaults(site).join('\n').toStdString(), "");
}

// The one change a resume cannot book: a row its claim is on was written meanwhile by a program
// that keeps no claims. The box names docket, table, row, field and amount; the rest is booked.
TEST_F(SharedKill, RowWrittenOutsideTheClaimsIsReportedNotBooked)
{
    const QString site = newSite();
    // The first row write of the sale is the item's statistics row, killed before its index entries.
    const DriverRun killed = run(site + "/a", oneSale(sale(1)), {"--kill-at", "post:before-index#1"});
    ASSERT_TRUE(killed.Killed);
    {
        dbf::NtxTable t;
        t.open((site + "/data/PLU__100.DBF").toStdString());
        dbf::DbfTable &d = t.table();
        for (d.goTop(); !d.eof() && QString::fromStdString(d.text("PLU_NUM")).trimmed() != "1001"; d.skip())
            ;
        ASSERT_FALSE(d.eof());
        d.edit();
        d.setText("QSALEP_YTD", "7");
        d.post();
    }
    const DriverRun again = run(site + "/a", "TPosClerk.SetClerk|7\n");
    const QStringList boxes = again.Lines.filter("not booked");
    ASSERT_FALSE(boxes.isEmpty()) << again.Lines.join('\n').toStdString();
    EXPECT_TRUE(boxes.front().contains("PLU__100.DBF row 1001 field QSALEP_")) << boxes.front().toStdString();
    EXPECT_TRUE(boxes.front().contains("(2.00)")) << boxes.front().toStdString();
    EXPECT_TRUE(QDir(site + "/a/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty());
    EXPECT_EQ(readDbfRows(site + "/data/POSHEAD.DBF").size(), 1);
}

// Two terminals selling at once on one data folder, each killed now and then at a random fault
// point and started again; now and then the same sale is rung several times in a row, and in two
// or three rounds the server is killed while both sell and started again on its ports (the sales
// left pending booked when the link is back or at the next start); every sale rung up is booked
// once. The sales each terminal booked (its journals, finished or pending, counted) are then
// booked again without kills, in a fresh site: both sites' tables must agree, every index walk
// must equal its table and every sale has a docket number of its own. The seed is printed;
// NORVIK_SOAK_SEED repeats a run.
TEST_F(SharedKill, TwoTerminalSoakBooksEverySaleOnce)
{
    bool fromEnvironment = false;
    const quint32 soakSeed = quint32(qEnvironmentVariableIntValue("NORVIK_SOAK_SEED", &fromEnvironment));
    std::mt19937 random(fromEnvironment ? soakSeed : 5610u);
    std::printf("soak seed %u\n", fromEnvironment ? soakSeed : 5610u);
    SCOPED_TRACE("soak seed " + std::to_string(fromEnvironment ? soakSeed : 5610u));
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList kinds[] = {sale(1), sale(2), sale(3), between(Between::OtherAmounts)};
    constexpr int Rounds = 12, Batch = 10;
    // The rounds that lose the server.
    std::set<int> serverKills;
    for (const int kills = 2 + pick(2); int(serverKills.size()) < kills;)
        serverKills.insert(pick(Rounds));

    const QString site = newSite();
    const QString terminals[] = {site + "/a", site + "/b"};
    std::vector<int> queue[2], booked[2];
    auto journals = [](const QString &Terminal) {
        const QString folder = Terminal + "/state/finalise";
        return QDir(folder).entryList({"*.jnl"}, QDir::Files).size() +
               QDir(folder + "/done").entryList({"*.jnl"}, QDir::Files).size();
    };
    QStringList everything;
    for (int round = 0; round < Rounds; ++round) {
        // In a round that loses the server, the server is killed after the n-th sale one till booked
        // in the round (or when that till ended), both tills selling. It comes back on its ports at
        // once, the tills ringing their sales from the split on once their link is back, or after
        // the round, its pending sales resumed at the next start.
        const bool serverKilled = serverKills.count(round) != 0;
        const int killer = serverKilled ? pick(2) : 0, atOnce = serverKilled ? pick(2) : 0;
        const int split = atOnce ? 1 + pick(Batch - 1) : Batch, n = serverKilled ? pick(split + 1) : 0;
        std::unique_ptr<QProcess> runs[2];
        QByteArray rest[2];
        for (int t = 0; t < 2; ++t) {
            while (queue[t].size() < size_t(Batch)) {
                // One sale, or the same sale rung two to four times in a row (a queue at the counter).
                const int k = pick(4);
                const size_t times = std::min(pick(2) == 0 ? 2 + size_t(pick(3)) : 1, Batch - queue[t].size());
                queue[t].insert(queue[t].end(), times, k);
            }
            QStringList commands{"TPosClerk.SetClerk|7"}, later;
            for (size_t i = 0; i < queue[t].size(); ++i)
                (int(i) < split ? commands : later)
                    << kinds[queue[t][i]] << "TSell.Clear" << "TPosMoney.Reset"
                    << "hub|RefundMode=false|GrossTotal=0|CardNumbers[0]=";
            if (!later.isEmpty())
                rest[t] = (later.join(u'\n') + u'\n').toUtf8();
            // A lost link is tried again soon, so that a till still selling gets it back.
            QStringList options{"--state-dir", terminals[t] + "/state", "--now", Now, "--retry-base", "10"};
            if (pick(3) != 0) {
                const int at = pick(4);
                const QString point = at == 0   ? QStringLiteral("fin.%1.%2#%3")
                                                    .arg(3 + pick(25))
                                                    .arg(QLatin1String(pick(2) ? "written" : "begin"))
                                                    .arg(1 + pick(Batch))
                                      : at == 1 ? QStringLiteral("append:before-index#%1").arg(1 + pick(120))
                                      : at == 2 ? QStringLiteral("post:before-index#%1").arg(1 + pick(300))
                                                : QStringLiteral("fin.export.appended#%1").arg(1 + pick(40));
                options << "--kill-at" << point;
                everything << QStringLiteral("round %1 terminal %2: %3").arg(round).arg(t).arg(point);
            }
            runs[t] = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NORVIK_PORT_BASE", QString::number(server->base()));
            env.remove("NORVIK_HOME");
            runs[t]->setProcessEnvironment(env);
            runs[t]->start(Driver, options);
            runs[t]->write((commands.join(u'\n') + u'\n').toUtf8());
            if (rest[t].isEmpty())
                runs[t]->closeWriteChannel();
        }
        QByteArray outs[2];
        // Reads what a till says until Enough holds of it or the till ended.
        const auto readUntil = [&](int T, const auto &Enough) {
            while (!Enough(outs[T])) {
                const bool more = runs[T]->waitForReadyRead(int(HangGuard.count()));
                outs[T] += runs[T]->readAllStandardOutput();
                if (!more)
                    break;
            }
        };
        // Ended (perhaps while it was read).
        const auto ended = [](QProcess &P) { return P.state() == QProcess::NotRunning || P.waitForFinished(120000); };
        if (serverKilled) {
            for (QByteArray &out : outs)
                out = "\n";
            for (int u = 0; u < 2; ++u)
                readUntil(u, [](const QByteArray &Out) { return Out.contains("\n= ready\n"); });
            readUntil(killer, [n](const QByteArray &Out) { return Out.count("\n= Booked\n") >= n; });
            everything << QStringLiteral("round %1: server killed after %2 sales of terminal %3, back %4")
                              .arg(round)
                              .arg(n)
                              .arg(killer)
                              .arg(atOnce ? QStringLiteral("at once, sales from %1 on rung then").arg(split)
                                          : QStringLiteral("after the round"));
            server->process().kill();
            ASSERT_TRUE(server->process().waitForFinished(int(HangGuard.count())));
            if (!atOnce) {
                for (const auto &r : runs)
                    ASSERT_TRUE(ended(*r));
            }
            ASSERT_TRUE(server->restart()) << "the server's ports taken";
            for (int u = 0; u < 2 && atOnce; ++u) {
                // Connected again since its start-up.
                readUntil(u, [](const QByteArray &Out) {
                    return Out.indexOf("\nevent|Connect|Server\n", Out.indexOf("\n= ready\n")) >= 0;
                });
                if (runs[u]->state() == QProcess::Running)
                    runs[u]->write(rest[u]);
                runs[u]->closeWriteChannel();
            }
        }
        for (int t = 0; t < 2; ++t) {
            const qsizetype before = booked[t].size();
            ASSERT_TRUE(ended(*runs[t]));
            const QString out = QString::fromUtf8(outs[t] + runs[t]->readAllStandardOutput());
            everything << out;
            EXPECT_FALSE(out.contains("not booked")) << out.toStdString();
            // Without a server, a sale waits for its number.
            if (!serverKilled) {
                EXPECT_FALSE(out.contains("= Pending")) << out.toStdString();
            }
            // Each sale journalled is a sale rung up: booked, or pending until the next start.
            const qsizetype taken = journals(terminals[t]) - before;
            ASSERT_LE(size_t(taken), queue[t].size());
            booked[t].insert(booked[t].end(), queue[t].begin(), queue[t].begin() + taken);
            queue[t].erase(queue[t].begin(), queue[t].begin() + taken);
        }
    }
    // The last pending sales are resumed at a start.
    for (const QString &t : terminals) {
        const DriverRun last = run(t, "TPosClerk.SetClerk|7\n");
        EXPECT_FALSE(last.Killed);
        EXPECT_TRUE(QDir(t + "/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty());
    }
    EXPECT_EQ(indexFaults(site).join('\n').toStdString(), "");

    const QString clean = newSite();
    for (int t = 0; t < 2; ++t) {
        QStringList commands{"TPosClerk.SetClerk|7"};
        for (int k : booked[t])
            commands << kinds[k] << "TSell.Clear" << "TPosMoney.Reset"
                     << "hub|RefundMode=false|GrossTotal=0|CardNumbers[0]=";
        const DriverRun r = run(clean + (t == 0 ? "/a" : "/b"), (commands.join(u'\n') + u'\n').toUtf8());
        EXPECT_EQ(size_t(r.Lines.filter("= Booked").size()), booked[t].size());
    }
    // Half the sales at least: how many a round rang before a kill depends on when the link came back.
    EXPECT_GE(booked[0].size() + booked[1].size(), size_t(Rounds * Batch));
    const Books soaked = books(site, true), expected = books(clean, true);
    for (const auto &[name, rows] : expected)
        EXPECT_EQ(soaked.at(name).join('\n').toStdString(), rows.join('\n').toStdString())
            << name.toStdString() << "\n" << everything.filter("round").join('\n').toStdString();
    QStringList numbers;
    for (const auto &head : readDbfRows(site + "/data/POSHEAD.DBF"))
        numbers << head.value("NUMBER").trimmed();
    numbers.sort();
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end())
        << "docket numbers repeated:\n" << numbers.join(' ').toStdString();
}

std::vector<QString> sharedPoints()
{
    std::vector<QString> p;
    for (int step = 3; step <= 27; ++step)
        if (step != 9 && step != 26)
            p.push_back(QStringLiteral("fin.%1.written").arg(step));
    for (const char *at : {"fin.10.begin", "fin.27.begin", "fin.27.done"})
        p.push_back(QLatin1String(at));
    // The table engine's points: a record written without its index entries (the k-th append or
    // row write of the sale; the 4th row write adds the sale's tax, which has more places than its
    // fields keep), and an append whose record count was not yet raised.
    for (int k : {1, 2, 3, 5, 7, 9, 12, 15, 16, 17})
        p.push_back(QStringLiteral("append:before-index#%1").arg(k));
    for (int k : {1, 4, 12, 20})
        p.push_back(QStringLiteral("post:before-index#%1").arg(k));
    p.push_back(QStringLiteral("append:record-written#3"));
    p.push_back(QStringLiteral("fin.export.appended#2"));
    return p;
}

std::string sharedName(const testing::TestParamInfo<std::tuple<QString, Between>> &info)
{
    QString name = std::get<0>(info.param);
    name.replace(u'.', u'_').replace(u'#', u'_').replace(u':', u'_').replace(u'-', u'_');
    return name.toStdString() + "_" + BetweenNames[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Points, SharedKill,
                         testing::Combine(testing::ValuesIn(sharedPoints()),
                                          testing::Values(Between::Nothing, Between::SameSale,
                                                          Between::OtherAmounts, Between::Refund)),
                         sharedName);

// Terminal 001 killed inside an append of its sale, started again (its resume finds the row), then
// terminal 002 sells the same rows: no outcome is left in "PENDING" for a sale that is done (the
// 7th append, after the rows the first start imports from the settings, is a line of the sale, whose
// claim only 002's append would meet).
class AppendClaimKill : public KillSite, public testing::WithParamInterface<QString> {
public:
    static void SetUpTestSuite() { SetUpSite(); }
    static void TearDownTestSuite() { TearDownSite(); }
};

TEST_P(AppendClaimKill, NothingIsLeftPendingForAFinishedSale)
{
    const QString site = newSite();
    ASSERT_TRUE(run(site + "/a", oneSale(sale(1)), {"--kill-at", GetParam()}).Killed);
    const DriverRun again = run(site + "/a", "TPosClerk.SetClerk|7\n");
    EXPECT_TRUE(QDir(site + "/a/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty());
    const DriverRun other = run(site + "/b", oneSale(sale(1)));
    EXPECT_EQ(other.Lines.filter("= Booked").size(), 1) << other.Lines.join('\n').toStdString();
    EXPECT_EQ(QDir(site + "/data/PENDING").entryList({"*.out"}, QDir::Files).join(' ').toStdString(), "");
    EXPECT_EQ(readDbfRows(site + "/data/POSHEAD.DBF").size(), 2);
    EXPECT_EQ(indexFaults(site).join('\n').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Points, AppendClaimKill,
                         testing::Values(QStringLiteral("append:before-index#4"),
                                         QStringLiteral("append:before-index#5"),
                                         QStringLiteral("append:before-index#7"),
                                         QStringLiteral("append:before-index#9")),
                         pointName);

// The same with terminal 002 selling before 001 starts again: 002's appends settle 001's claim,
// and 001's resume, which then meets no claim (at the header's append, the sale's last, its
// writer touches no table), still removes the outcome stored for it.
class AppendClaimSettledFirst : public AppendClaimKill {};

TEST_P(AppendClaimSettledFirst, NothingIsLeftPendingForAFinishedSale)
{
    const QString site = newSite();
    ASSERT_TRUE(run(site + "/a", oneSale(sale(1)), {"--kill-at", GetParam()}).Killed);
    const DriverRun other = run(site + "/b", oneSale(sale(1)));
    EXPECT_EQ(other.Lines.filter("= Booked").size(), 1) << other.Lines.join('\n').toStdString();
    const DriverRun again = run(site + "/a", "TPosClerk.SetClerk|7\n");
    EXPECT_TRUE(QDir(site + "/a/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(site + "/data/PENDING").entryList({"*.out"}, QDir::Files).join(' ').toStdString(), "");
    EXPECT_EQ(readDbfRows(site + "/data/POSHEAD.DBF").size(), 2);
    EXPECT_EQ(indexFaults(site).join('\n').toStdString(), "");
}

// A line of the sale; the header, the sale's 17th and last append.
INSTANTIATE_TEST_SUITE_P(Points, AppendClaimSettledFirst,
                         testing::Values(QStringLiteral("append:before-index#5"),
                                         QStringLiteral("append:before-index#17")),
                         pointName);

// Drawer entries that are no sale, each killed at every fault point of its kind and started again:
// pay-out, pay-out refund, no-sale with reason, open drawer, cancelled sale, shopper deposit by cash
// with change and by card (local shopper mode).
QStringList entry(int N)
{
    switch (N) {
    // Clerk 7 may not pay cash out: the gate lets a manager's ID through.
    case 0: return {"answer|true", "TCalc.FinalisePayout|po|12.50|Petrol for the van"};
    case 1:
        return {"hub|RefundMode=true", "answer|true", "TCalc.FinalisePayout|po|5.00|Float returned",
                "hub|RefundMode=false"};
    case 2: return {"TCalc.FinalisePayout|ns|0|Gave change"};
    case 3: return {"TCalc.FinalisePayout|od|0|"};
    case 4: return {"hub|TableName=OTC", "TCalc.FinalisePayout|c|23.40|Customer left", "hub|TableName="};
    case 5:
        return {"TPosShopper.SetAccount|A1", "TPosMoney.SetSaleTotal|50.00", "TPosMoney.SetCash|60.00",
                "TCalc.FinaliseDeposit|1", "TPosMoney.Reset", "TPosShopper.SetAccount|"};
    default:
        return {"TPosShopper.SetAccount|A1", "TPosMoney.SetSaleTotal|30.00", "TPosMoney.SetTender|1|30.00",
                "TCalc.FinaliseDeposit|1", "TPosMoney.Reset", "TPosShopper.SetAccount|"};
    }
}
constexpr int Entries = 7;

QByteArray entryScript(int From)
{
    QStringList commands{"TPosClerk.SetClerk|7"};
    for (int n = From; n < Entries; ++n)
        commands << entry(n);
    return (commands.join(u'\n') + u'\n').toUtf8();
}

class EntryKill : public KillSite, public testing::WithParamInterface<QString> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        test::makeShopperTables(seed, {{"A1", "SMITH", "ANN", "", "5"}}, {});
        reference = std::make_unique<Books>();
        const QString folder = newTill();
        const DriverRun clean = run(folder, entryScript(0));
        ASSERT_EQ(clean.Lines.filter("= Booked").size(), Entries) << clean.Lines.join('\n').toStdString();
        *reference = entryBooks(folder);
        if (qEnvironmentVariableIsSet("NORVIK_SHOW_BOOKS"))
            for (const auto &[name, rows] : *reference)
                std::printf("%s\n%s\n", qPrintable(name), qPrintable(rows.join('\n')));
    }
    static void TearDownTestSuite()
    {
        reference.reset();
        TearDownSite();
    }

protected:
    static Books entryBooks(const QString &Folder)
    {
        const QString data = Folder + "/data/";
        const char *const names[] = {"TRSUM", "POSHEAD", "AUTOTEXT", "TRACKER", "TRACKLOG"};
        const char *const dockets[] = {"", "NUMBER", "", "", "DOCKET"};
        const QList<DbfRows> tables =
            readDbfTables({data + "TRSUM100.DBF", data + "POSHEAD.DBF", data + "AUTOTEXT.DBF", data + "TRACKER.DBF",
                           data + "TRACKLOG.DBF"});
        Books b;
        for (int i = 0; i < 5; ++i)
            b[names[i]] = table(tables.value(i), QLatin1String(dockets[i]));
        return b;
    }
    static inline std::unique_ptr<Books> reference;
};

TEST_F(EntryKill, CleanRunBooksEachEntryAsItsKindSays)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QStringList heads = reference->at("POSHEAD");
    ASSERT_EQ(heads.size(), 7) << heads.join('\n').toStdString();
    EXPECT_TRUE(heads[0].contains("TR_TYPE=PO") && heads[0].contains("CASH_AMT=12.5")) << heads[0].toStdString();
    EXPECT_TRUE(heads[1].contains("TR_TYPE=PO") && heads[1].contains("CASH_AMT=-5")) << heads[1].toStdString();
    EXPECT_TRUE(heads[2].contains("TR_TYPE=NS") && heads[2].contains("COMMENT=Gave change")) << heads[2].toStdString();
    EXPECT_TRUE(heads[3].contains("TR_TYPE=NS")) << heads[3].toStdString();
    EXPECT_TRUE(heads[4].contains("TR_TYPE=C") && heads[4].contains("CUSTOMER=OTC")) << heads[4].toStdString();
    EXPECT_TRUE(heads[5].contains("TR_TYPE=FSD") && heads[5].contains("CUSTOMER=A1")) << heads[5].toStdString();
    EXPECT_EQ(reference->at("AUTOTEXT").join('\n').toStdString(),
              "CODE=1 REASON=Petrol for the van\nCODE=1 REASON=Float returned\nCODE=2 REASON=Gave change\n"
              "CODE=3 REASON=Customer left");
    ASSERT_EQ(reference->at("TRACKER").size(), 1);
    EXPECT_TRUE(reference->at("TRACKER").front().contains("DOLLAVAIL=85")) << reference->at("TRACKER").front().toStdString();
    EXPECT_EQ(reference->at("TRACKLOG").size(), 2);
}

TEST_P(EntryKill, KilledThereAndStartedAgainBooksEveryEntryOnce)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QString folder = newTill();
    const DriverRun killed = run(folder, entryScript(0), {"--kill-at", GetParam()});
    ASSERT_TRUE(killed.Killed) << GetParam().toStdString() << " never reached";
    const int booked = int(killed.Lines.filter("= Booked").size());
    // The entry being booked when the process died is resumed at start-up; the others follow.
    const DriverRun again = run(folder, entryScript(booked + 1));
    EXPECT_FALSE(again.Killed);
    EXPECT_EQ(again.Lines.filter("= Booked").size(), Entries - booked - 1) << again.Lines.join('\n').toStdString();
    EXPECT_TRUE(QDir(folder + "/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty())
        << "no entry left pending";
    expectSameBooks(entryBooks(folder), *reference);
}

std::vector<QString> entryPoints()
{
    std::vector<QString> p;
    const std::pair<const char *, std::vector<const char *>> kinds[] = {
        {"po", {"5a", "5b", "5c", "6"}}, {"ns", {"5a", "5b", "5c", "6"}}, {"od", {"5b", "5c"}},
        {"c", {"5a", "5b", "6"}},        {"fsd", {"4", "4b", "5", "6", "7"}}};
    for (const auto &[kind, steps] : kinds)
        for (const char *step : steps)
            for (const char *at : {"begin", "written", "done"})
                p.push_back(QStringLiteral("%1.%2.%3").arg(QLatin1String(kind), QLatin1String(step), QLatin1String(at)));
    // The refund pay-out, the deposit by card, and the shopper credit cut off inside (sent, not
    // answered: the shopper log decides).
    for (const char *later : {"po.5b.written#2", "po.5c.written#2", "fsd.4.written#2", "fsd.4b.written#2",
                              "fsd.6.written#2", "shopper:journal-written", "shopper:log-written",
                              "shopper:log-written#2"})
        p.push_back(QLatin1String(later));
    return p;
}

INSTANTIATE_TEST_SUITE_P(Points, EntryKill, testing::ValuesIn(entryPoints()), pointName);

// Debtor ABC owing 200, with open invoices 11 (30) and 12 (40).
void addDebtorWithInvoices(const QString &Seed)
{
    addDbfRows(Seed, "DEBTORS.DBF", {"ACCTNUM.NTX", "SHRTNME.NTX", "LONGNAME.NTX"},
               {{{"ACCOUNTNUM", "             ABC"}, {"SHRTNAME", "ABCLTD"}, {"TNAME", "Abc Ltd"},
                 {"CURRENTBAL", "200"}}});
    addDbfRows(Seed, "INVHEAD.DBF",
               {"INVDATE1.NTX", "INVNUMHD.NTX", "INVOWING.NTX", "INVOICES.NTX", "ALLOWING.NTX"},
               {{{"NUMBER", "11"}, {"CUSTOMER", "             ABC"}, {"TR_TYPE", "INV"}, {"OWING", "30"}},
                {{"NUMBER", "12"}, {"CUSTOMER", "             ABC"}, {"TR_TYPE", "INV"}, {"OWING", "40"}}});
}

// A debtor's payment by cash against two open invoices, killed at every fault point of its kind
// and started again: the tables equal those of a clean run, balance and invoices changed once.
QByteArray debtorPayScript()
{
    return "TPosClerk.SetClerk|7\nTPosDebtors.SetAccount|ABC\nTPosMoney.SetCash|50.00\n"
           "TCalc.FinaliseDebtorPayment|50.00|1\nTPosMoney.Reset\n";
}

class DebtorPayKill : public KillSite, public testing::WithParamInterface<QString> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        addDebtorWithInvoices(seed);
        reference = std::make_unique<Books>();
        const QString folder = newTill();
        const DriverRun clean = run(folder, debtorPayScript());
        ASSERT_EQ(clean.Lines.filter("= Booked").size(), 1) << clean.Lines.join('\n').toStdString();
        *reference = payBooks(folder);
    }
    static void TearDownTestSuite()
    {
        reference.reset();
        TearDownSite();
    }

protected:
    static Books payBooks(const QString &Folder)
    {
        const QString data = Folder + "/data/";
        const char *const names[] = {"TRSUM", "POSHEAD", "DEBTORS", "INVHEAD", "ARPAYLOG", "BANKING"};
        const char *const dockets[] = {"", "NUMBER", "", "", "PAYNUMBER", ""};
        const QList<DbfRows> tables =
            readDbfTables({data + "TRSUM100.DBF", data + "POSHEAD.DBF", data + "DEBTORS.DBF", data + "INVHEAD.DBF",
                           data + "ARPAYLOG.DBF", data + "BANKING.DBF"});
        Books b;
        for (int i = 0; i < 6; ++i)
            b[names[i]] = table(tables.value(i), QLatin1String(dockets[i]));
        return b;
    }
    static inline std::unique_ptr<Books> reference;
};

TEST_F(DebtorPayKill, CleanRunPaysBothInvoices)
{
    ASSERT_TRUE(reference && !reference->empty());
    ASSERT_EQ(reference->at("ARPAYLOG").size(), 3) << reference->at("ARPAYLOG").join('\n').toStdString();
    EXPECT_TRUE(reference->at("DEBTORS").front().contains("CURRENTBAL=150")) << reference->at("DEBTORS").front().toStdString();
    EXPECT_EQ(reference->at("INVHEAD").size(), 3);
}

TEST_P(DebtorPayKill, KilledThereAndStartedAgainBooksThePaymentOnce)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QString folder = newTill();
    const DriverRun killed = run(folder, debtorPayScript(), {"--kill-at", GetParam()});
    ASSERT_TRUE(killed.Killed) << GetParam().toStdString() << " never reached";
    expectResumedOnce(folder, &payBooks, *reference, "no payment left pending");
}

std::vector<QString> debtorPayPoints()
{
    std::vector<QString> p;
    for (const char *step : {"1", "2", "3", "4", "5.0", "5.1", "6", "7", "8", "9", "11"})
        for (const char *at : {"begin", "written", "done"})
            p.push_back(QStringLiteral("pay.%1.%2").arg(QLatin1String(step), QLatin1String(at)));
    for (const char *later : {"pay.1.written#2", "pay.6.written#2", "pay.6.written#3"})
        p.push_back(QLatin1String(later));
    return p;
}

INSTANTIATE_TEST_SUITE_P(Points, DebtorPayKill, testing::ValuesIn(debtorPayPoints()), pointName);

// The final payment of a layby by card on a till booking tax at the payment (GSTMethod 0), killed
// at every fault point of its kind and started again: OWING, tax and payments booked once.
QByteArray laybyPayScript()
{
    return "TPosClerk.SetClerk|7\nTPosMoney.SetSaleTotal|50.00\nTPosMoney.SetTender|1|50.00\n"
           "TCalc.FinaliseLaybyPayment|900|1\nTPosMoney.Reset\n";
}

class LaybyPayKill : public KillSite, public testing::WithParamInterface<QString> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        writeFile(seed + "/Tillex.INI", "[Options]\r\nExportToVardo=1\r\n[Store]\r\nGSTMethod=0\r\n");
        addOlderClerkRights(seed, "7");
        addDbfRows(seed, "LAYBYHED.DBF", {"LYBNUMPD.NTX", "LYBDATE1.NTX", "LYBNUMHD.NTX"},
                   {{{"NUMBER", "      900"}, {"CUSTOMER", "A1"}, {"INVTOTAL", "100"}, {"OWING", "50"},
                     {"GSTAMOUNT", "13.04"}}});
        // The layby's item, and another sale's line that is none of the layby's.
        addDbfRows(seed, "POSLINE.DBF", {"POSNUMLN.NTX", "POSACNUM.NTX"},
                   {{{"TRSNUM", "      900"}, {"CODE", "1001"}, {"DESC", "BASKET"}, {"QTY", "1"}, {"PRICE", "100"},
                     {"LINETOT", "100"}, {"STAX", "1"}},
                    {{"TRSNUM", "      899"}, {"CODE", "1002"}, {"DESC", "OTHER SALE"}, {"QTY", "1"}, {"PRICE", "5"},
                     {"LINETOT", "5"}, {"STAX", "1"}}});
        reference = std::make_unique<Books>();
        const QString folder = newTill();
        const DriverRun clean = run(folder, laybyPayScript());
        ASSERT_EQ(clean.Lines.filter("= Booked").size(), 1) << clean.Lines.join('\n').toStdString();
        *reference = laybyBooks(folder);
        cleanRun = clean.Lines;
    }
    static void TearDownTestSuite()
    {
        reference.reset();
        TearDownSite();
    }
    // What the clean run printed.
    static inline QStringList cleanRun;

protected:
    static Books laybyBooks(const QString &Folder)
    {
        const QString data = Folder + "/data/";
        const char *const names[] = {"TRSUM", "POSHEAD", "LAYBYHED"};
        const char *const dockets[] = {"", "NUMBER", ""};
        const QList<DbfRows> tables =
            readDbfTables({data + "TRSUM100.DBF", data + "POSHEAD.DBF", data + "LAYBYHED.DBF"});
        Books b;
        for (int i = 0; i < 3; ++i)
            b[names[i]] = table(tables.value(i), QLatin1String(dockets[i]));
        return b;
    }
    static inline std::unique_ptr<Books> reference;
};

TEST_F(LaybyPayKill, CleanRunClearsTheLaybyAndBooksItsTax)
{
    ASSERT_TRUE(reference && !reference->empty());
    EXPECT_TRUE(reference->at("LAYBYHED").front().contains("OWING=0")) << reference->at("LAYBYHED").front().toStdString();
    EXPECT_TRUE(reference->at("TRSUM").join('\n').contains("DESCRIP=GST Collected"))
        << reference->at("TRSUM").join('\n').toStdString();
    // The payment's receipt: the layby's row as the payment left it and its own item line only.
    QStringList receipt;
    for (const QString &line : cleanRun.filter("event|AddToMemo|"))
        receipt << line.mid(16).trimmed();
    for (const char *text : {"Layby Number : 900", "BASKET                          100.00",
                             "Original LayBy Total:   $    100.00", "Paid Today:   $     50.00",
                             "Balance Owing:   $      0.00", "Layby paid in full"})
        EXPECT_TRUE(receipt.contains(QLatin1String(text))) << text << "\n" << receipt.join('\n').toStdString();
    EXPECT_TRUE(receipt.filter("OTHER SALE").isEmpty()) << receipt.join('\n').toStdString();
}

TEST_P(LaybyPayKill, KilledThereAndStartedAgainBooksThePaymentOnce)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QString folder = newTill();
    const DriverRun killed = run(folder, laybyPayScript(), {"--kill-at", GetParam()});
    ASSERT_TRUE(killed.Killed) << GetParam().toStdString() << " never reached";
    expectResumedOnce(folder, &laybyBooks, *reference, "no payment left pending");
}

std::vector<QString> laybyPayPoints()
{
    std::vector<QString> p;
    for (const char *step : {"1", "2", "3", "4", "5", "6", "7"})
        for (const char *at : {"begin", "written", "done"})
            p.push_back(QStringLiteral("lpy.%1.%2").arg(QLatin1String(step), QLatin1String(at)));
    p.push_back(QStringLiteral("lpy.5.written#2"));
    return p;
}

INSTANTIATE_TEST_SUITE_P(Points, LaybyPayKill, testing::ValuesIn(laybyPayPoints()), pointName);


// A media change of the journal (cash to card 1 on a past sale), killed at every fault point of its
// kind and started again: the sales summary, the header's tenders and the one memo header equal a
// clean run's.
QByteArray mediaMoveScript()
{
    return "TPosClerk.SetClerk|7\nTfJournal.ShowJournal\nanswer|7\nTfJournal.Move|Cash|C/Card 1|4.00\n"
           "TfJournal.Close\n";
}

// The past cash sale the media change moves.
void addSaleToMove(const QString &Seed)
{
    addDbfRows(Seed, "POSHEAD.DBF", {"POSDATE1.NTX", "POSNUMHD.NTX", "LAYBYACC.NTX"},
               {{{"NUMBER", "       40"}, {"TR_TYPE", "PUR"}, {"INVDATE", "20250303"}, {"CLERK", "7"},
                 {"TRN_TIME", "09:00"}, {"INVTOTAL", "12.50"}, {"CASH_AMT", "12.50"}}});
}

class MediaMoveKill : public KillSite, public testing::WithParamInterface<QString> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        addSaleToMove(seed);
        reference = std::make_unique<Books>();
        const QString folder = newTill();
        const DriverRun clean = run(folder, mediaMoveScript());
        ASSERT_TRUE(clean.Lines.contains("= Moved")) << clean.Lines.join('\n').toStdString();
        *reference = moveBooks(folder);
    }
    static void TearDownTestSuite()
    {
        reference.reset();
        TearDownSite();
    }

    static Books moveBooks(const QString &Folder)
    {
        const QString data = Folder + "/data/";
        const QList<DbfRows> tables = readDbfTables({data + "TRSUM100.DBF", data + "POSHEAD.DBF"});
        Books b;
        b["TRSUM"] = table(tables.value(0), QString());
        b["POSHEAD"] = table(tables.value(1), QStringLiteral("NUMBER"));
        return b;
    }
    static inline std::unique_ptr<Books> reference;
};

TEST_F(MediaMoveKill, CleanRunMovesTheTenderAndWritesOneMemo)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QStringList &heads = reference->at("POSHEAD");
    ASSERT_EQ(heads.size(), 2) << heads.join('\n').toStdString();
    EXPECT_TRUE(heads[0].contains("CASH_AMT=8.5") && heads[0].contains("CCARD1_AMT=4"))
        << heads[0].toStdString();
    EXPECT_TRUE(heads[1].contains("COMMENT=MEDIA Cash>C/Card 1 4.00") && heads[1].contains("CUSTOMER=40"))
        << heads[1].toStdString();
    const QString sums = reference->at("TRSUM").join('\n');
    for (const char *row : {"DESCRIP=Cash Sale", "DESCRIP=Cash in Drawer", "DESCRIP=Credit Cards", "DESCRIP=Media Change"})
        EXPECT_TRUE(sums.contains(QLatin1String(row))) << row << "\n" << sums.toStdString();
}

TEST_P(MediaMoveKill, KilledThereAndStartedAgainMovesOnce)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QString folder = newTill();
    const DriverRun killed = run(folder, mediaMoveScript(), {"--kill-at", GetParam()});
    ASSERT_TRUE(killed.Killed) << GetParam().toStdString() << " never reached";
    expectResumedOnce(folder, &moveBooks, *reference, "no move left pending");
}

std::vector<QString> mediaMovePoints()
{
    std::vector<QString> p;
    for (const char *step : {"b0", "b1", "b2", "b3", "b4", "h", "m", "l"})
        for (const char *at : {"begin", "written", "done"})
            p.push_back(QStringLiteral("mc.%1.%2").arg(QLatin1String(step), QLatin1String(at)));
    return p;
}

INSTANTIATE_TEST_SUITE_P(Points, MediaMoveKill, testing::ValuesIn(mediaMovePoints()), pointName);

// The same move with the card's "Credit Cards" row locked by another process: the cash bookings
// made are taken back. Killed at every point of the take-back and started again (the row free
// then), the take-back completes: the summary as after the refused move, the header untouched,
// no memo.
class MediaTakeBackKill : public KillSite, public testing::WithParamInterface<QString> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        addSaleToMove(seed);
        addDbfRows(seed, "TRSUM100.DBF", {"TRNUM100.NTX", "TRNAM100.NTX"},
                   {{{"CATEG", "2"}, {"NUMBR", "   06"}, {"DESCRIP", "Credit Cards"}}});
        dbf::DbfTable sums;
        sums.open(QString(seed + "/TRSUM100.DBF").toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
        cardRow = sums.recordCount();
        sums.close();
        reference = std::make_unique<Books>();
        const QString folder = newTill();
        data_test::Peer peer;
        ASSERT_TRUE(peer.start(lockArgs(folder)));
        const DriverRun refused = run(folder, mediaMoveScript());
        ASSERT_TRUE(refused.Lines.contains("= Failed")) << refused.Lines.join('\n').toStdString();
        *reference = MediaMoveKill::moveBooks(folder);
    }
    static void TearDownTestSuite()
    {
        reference.reset();
        TearDownSite();
    }

protected:
    static QStringList lockArgs(const QString &Folder)
    {
        return {"lock", Folder + "/data/TRSUM100.DBF", QString::number(cardRow)};
    }
    static inline std::unique_ptr<Books> reference;
    static inline std::uint32_t cardRow = 0;
};

TEST_F(MediaTakeBackKill, RefusedMoveLeavesHeaderAndSummaryAsBefore)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QStringList &heads = reference->at("POSHEAD");
    ASSERT_EQ(heads.size(), 1) << "no memo: " << heads.join('\n').toStdString();
    EXPECT_TRUE(heads[0].contains("CASH_AMT=12.5")) << heads[0].toStdString();
    EXPECT_FALSE(heads[0].contains("CCARD1_AMT=4")) << heads[0].toStdString();
    const QString sums = reference->at("TRSUM").join('\n');
    EXPECT_TRUE(sums.contains("DESCRIP=Cash in Drawer")) << "the booking made before the refusal: " << sums.toStdString();
    for (const QString &row : reference->at("TRSUM")) {
        if (row.contains("DESCRIP=Cash Sale") || row.contains("DESCRIP=Cash in Drawer") ||
            row.contains("DESCRIP=Media Change")) {
            EXPECT_TRUE(row.contains("DYES=0 ") || row.contains("DYES=0.00 ")) << row.toStdString();
        }
    }
}

TEST_P(MediaTakeBackKill, KilledThereAndStartedAgainTakesBackOnce)
{
    ASSERT_TRUE(reference && !reference->empty());
    const QString folder = newTill();
    {
        data_test::Peer peer;
        ASSERT_TRUE(peer.start(lockArgs(folder)));
        const DriverRun killed = run(folder, mediaMoveScript(), {"--kill-at", GetParam()});
        ASSERT_TRUE(killed.Killed) << GetParam().toStdString() << " never reached";
    }
    expectResumedOnce(folder, &MediaMoveKill::moveBooks, *reference, "no move left pending");
}

std::vector<QString> takeBackPoints()
{
    std::vector<QString> p;
    for (const char *step : {"u1", "u0"})
        for (const char *at : {"begin", "written", "done"})
            p.push_back(QStringLiteral("mc.%1.%2").arg(QLatin1String(step), QLatin1String(at)));
    return p;
}

INSTANTIATE_TEST_SUITE_P(Points, MediaTakeBackKill, testing::ValuesIn(takeBackPoints()), pointName);

// The other money paths killed at their booking points while a second terminal on the same data
// folder sells (a cash sale, a card sale with cash out, a refund) into the same sales-summary rows,
// items and stock, then started again: every table ends as the clean work of both terminals, each
// booked once. Points: a row written under its claim before the journal knows (the other terminal
// settles the claim), a step's rows written and not yet noted done, the step after, and appends
// left without their index entries.
struct KindPoint {
    QString Kind;
    QString Point;
};

void PrintTo(const KindPoint &P, std::ostream *Out)
{
    *Out << P.Kind.toStdString() << " at " << P.Point.toStdString();
}

QByteArray kindScript(const QString &Kind)
{
    if (Kind == u"mc")
        return mediaMoveScript();
    if (Kind == u"pay" || Kind == u"pay2")
        return debtorPayScript();
    if (Kind == u"lpy")
        return laybyPayScript();
    const QStringList entries{"po", "po-refund", "ns", "od", "c", "fsd", "fsd-card"};
    return (QStringList{"TPosClerk.SetClerk|7"} + entry(int(entries.indexOf(Kind)))).join(u'\n').toUtf8() + '\n';
}

// "pay2": the second terminal pays the same debtor's account instead of selling (the payment's
// invoice and banking rows carry no docket: another payment of the account writes rows like them).
// No-sale and open drawer book rows of their own, which no sale writes: the single-till tables
// cover them.
const QStringList SharedKinds{"mc", "pay", "lpy", "po", "c", "fsd", "pay2"};

QByteArray otherScript(const QString &Kind)
{
    return Kind == u"pay2" ? debtorPayScript() : script(1);
}
qsizetype otherBooked(const QString &Kind)
{
    return Kind == u"pay2" ? 1 : 3;
}

class SharedKindKill : public KillSite, public testing::WithParamInterface<KindPoint> {
public:
    static void SetUpTestSuite()
    {
        SetUpSite();
        // Every kind's rows in one seed: the layby's tax booked at its payment, the past sale the
        // media change moves, the debtor with two open invoices, the layby, the deposit's shopper.
        writeFile(seed + "/Tillex.INI", "[Options]\r\nExportToVardo=1\r\n[Store]\r\nGSTMethod=0\r\n");
        addOlderClerkRights(seed, "7");
        addSaleToMove(seed);
        addDebtorWithInvoices(seed);
        addDbfRows(seed, "LAYBYHED.DBF", {"LYBNUMPD.NTX", "LYBDATE1.NTX", "LYBNUMHD.NTX"},
                   {{{"NUMBER", "      900"}, {"CUSTOMER", "A1"}, {"INVTOTAL", "100"}, {"OWING", "50"},
                     {"GSTAMOUNT", "13.04"}}});
        addDbfRows(seed, "POSLINE.DBF", {"POSNUMLN.NTX", "POSACNUM.NTX"},
                   {{{"TRSNUM", "      900"}, {"CODE", "1001"}, {"QTY", "1"}, {"PRICE", "100"}, {"LINETOT", "100"},
                     {"STAX", "1"}}});
        test::makeShopperTables(seed, {{"A1", "SMITH", "ANN", "", "5"}}, {});
        // The clean work of both terminals, one site per kind.
        for (const QString &kind : SharedKinds) {
            const QString site = newSite();
            const DriverRun a = run(site + "/a", kindScript(kind));
            ASSERT_EQ(a.Lines.filter(QRegularExpression("^= (Booked|Moved)$")).size(), 1)
                << kind.toStdString() << "\n" << a.Lines.join('\n').toStdString();
            const DriverRun b = run(site + "/b", otherScript(kind));
            ASSERT_EQ(b.Lines.filter("= Booked").size(), otherBooked(kind)) << b.Lines.join('\n').toStdString();
            references[kind] = kindBooks(site);
        }
    }
    static void TearDownTestSuite()
    {
        references.clear();
        TearDownSite();
    }

protected:
    // The sale's tables and export (rows sorted, as the terminals interleave) and those of the kinds.
    static Books kindBooks(const QString &Site)
    {
        Books b = books(Site, true);
        const QString data = Site + "/data/";
        const char *const names[] = {"DEBTORS", "INVHEAD", "ARPAYLOG", "BANKING", "LAYBYHED",
                                     "AUTOTEXT", "TRACKER", "TRACKLOG"};
        const char *const dockets[] = {"", "", "PAYNUMBER", "", "", "", "", "DOCKET"};
        QStringList paths;
        for (const char *n : names)
            paths << data + n + ".DBF";
        const QList<DbfRows> tables = readDbfTables(paths);
        for (int i = 0; i < int(std::size(names)); ++i)
            b[names[i]] = table(tables.value(i), QLatin1String(dockets[i]), true);
        return b;
    }
    static inline std::map<QString, Books> references;
};

TEST_P(SharedKindKill, KilledWhileAnotherTerminalSellsBooksBothOnce)
{
    const KindPoint &p = GetParam();
    ASSERT_TRUE(references.count(p.Kind)) << p.Kind.toStdString();
    const QString site = newSite();
    const DriverRun killed = run(site + "/a", kindScript(p.Kind), {"--kill-at", p.Point});
    ASSERT_TRUE(killed.Killed) << p.Point.toStdString() << " never reached";
    const DriverRun b = run(site + "/b", otherScript(p.Kind));
    EXPECT_EQ(b.Lines.filter("= Booked").size(), otherBooked(p.Kind)) << b.Lines.join('\n').toStdString();
    const DriverRun again = run(site + "/a", "TPosClerk.SetClerk|7\n");
    EXPECT_FALSE(again.Killed);
    const QStringList lines = killed.Lines + b.Lines + again.Lines;
    EXPECT_TRUE(lines.filter("not booked").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(QDir(site + "/a/state/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty()) << "none left pending";
    expectSameBooks(kindBooks(site), references.at(p.Kind));
    EXPECT_EQ(indexFaults(site).join('\n').toStdString(), "");
}

std::string kindPointName(const testing::TestParamInfo<KindPoint> &info)
{
    QString name = info.param.Kind + u'_' + info.param.Point;
    return name.replace(u'.', u'_').replace(u'#', u'_').replace(u':', u'_').replace(u'-', u'_').toStdString();
}

std::vector<KindPoint> kindPoints(const QString &Kind, std::initializer_list<const char *> Points)
{
    std::vector<KindPoint> p;
    for (const char *point : Points)
        p.push_back({Kind, QLatin1String(point)});
    return p;
}


// A fresh site has no summary rows of these tenders: each booking appends its row, then writes its
// counters under a claim ("post:before-index#k" is the k-th such write of the run).
// Media change: cash sale and credit cards (rows the other terminal's sales write), its first row
// appended without index entries, the cash-in-drawer step ended, the header step after the rows.
INSTANTIATE_TEST_SUITE_P(MediaMove, SharedKindKill,
                         testing::ValuesIn(kindPoints("mc", {"post:before-index#1", "post:before-index#3",
                                                             "append:before-index#5", "mc.b1.written#2",
                                                             "mc.h.begin"})),
                         kindPointName);
// Debtor payment by cash: the cash row and its append, the header step after the rows; its invoice
// row ("PAY") half appended, no other append since.
INSTANTIATE_TEST_SUITE_P(DebtorPay, SharedKindKill,
                         testing::ValuesIn(kindPoints("pay", {"post:before-index#1", "append:before-index#5",
                                                              "pay.2.begin", "append:record-written#13"})),
                         kindPointName);
// The same debtor paid at the other terminal while this payment's invoice row ("PAY") or banking
// row lies half appended (its record written, the count not yet raised): the other append takes
// its place.
INSTANTIATE_TEST_SUITE_P(DebtorPayBesidePayment, SharedKindKill,
                         testing::ValuesIn(kindPoints("pay2", {"append:record-written#13",
                                                               "append:record-written#14"})),
                         kindPointName);
// Layby payment by card: the credit-card row, the summary step ended, the layby's row step, the
// tax row.
INSTANTIATE_TEST_SUITE_P(LaybyPay, SharedKindKill,
                         testing::ValuesIn(kindPoints("lpy", {"post:before-index#1", "lpy.1.written#3",
                                                              "lpy.2.begin", "post:before-index#4"})),
                         kindPointName);
// Pay-out: its header appended without index entries among the other terminal's headers, the
// paid-out row, the step ended.
INSTANTIATE_TEST_SUITE_P(PayOut, SharedKindKill,
                         testing::ValuesIn(kindPoints("po", {"append:before-index#6", "post:before-index#1",
                                                             "po.5c.written#3"})),
                         kindPointName);
// Cancelled sale: no summary row; its header appended without index entries.
INSTANTIATE_TEST_SUITE_P(CancelSale, SharedKindKill,
                         testing::ValuesIn(kindPoints("c", {"append:before-index#6"})), kindPointName);
// Shopper deposit by cash: the drawer row, the step ended, the header appended without index entries.
INSTANTIATE_TEST_SUITE_P(Deposit, SharedKindKill,
                         testing::ValuesIn(kindPoints("fsd", {"post:before-index#2", "fsd.4b.written#3",
                                                              "append:before-index#9"})),
                         kindPointName);

} // namespace

namespace {

// Sales rung while the server is away, one terminal. A case's steps: "A" a cash sale, "a" the
// same lines paid by card, "B" another item's sale, each rung as a new sale after the last was
// cleared; "R" the sale on screen finalised again (a retry, nothing cleared); "|" the server back.
// Every sale is booked once, in the order rung, with its own tenders, whether the till stays up
// (the pending sales booked when its link is back) or is killed and started again.
struct AwayCase {
    const char *Name;
    const char *Steps;
    // The sales booked, in order.
    const char *Booked;
};

const AwayCase AwayCases[] = {
    {"SameSaleThrice", "AAA", "AAA"},  {"SameSameOther", "AAB", "AAB"},
    {"SameOtherSame", "ABA", "ABA"},   {"CashThenCard", "Aa", "Aa"},
    {"SameAfterServerBack", "A|A", "AA"}, {"RetryOfTheSaleOnScreen", "AR", "A"},
};

// The total line of a sale's receipt as the driver shows its preview.
const QString ReceiptTotal = QStringLiteral("T O T A L");

// The sales form's reset after a sale's answer, booked or pending.
const QStringList AwayReset{"TSell.Clear", "TPosMoney.Reset", "hub|RefundMode=false|GrossTotal=0|CardNumbers[0]="};

QStringList awaySale(char Kind)
{
    const QString line = Kind == 'B' ? "line|1|CODE=1002|QTY=1|Prices[0]=30.00|LINETOT=30.00|GrossTotal=30.00|"
                                       "DEPT=6|GROUP=2|CLERK=7|TIME=1110"
                                     : "line|1|CODE=1001|QTY=1|Prices[0]=6.21|LINETOT=6.21|GrossTotal=6.21|"
                                       "DEPT=5|GROUP=2|CLERK=7|TIME=1005";
    const QString total = Kind == 'B' ? "30.00" : "6.21";
    QStringList s{line, "hub|GrossTotal=" + total, "TPosMoney.SetSaleTotal|" + total};
    s << (Kind == 'a' ? "TPosMoney.SetTender|1|6.21" : Kind == 'B' ? "TPosMoney.SetCash|30.00" : "TPosMoney.SetCash|10.00");
    return s;
}

// A header's sale as the case names it: item, cash and card amounts.
QString awayKind(const QHash<QString, QString> &Head, const QStringList &Codes)
{
    const auto amount = [&](const char *Field) { return QString::number(Head.value(Field).toDouble(), 'f', 2); };
    const QString amounts = amount("CASH_AMT") + "/" + amount("CCARD1_AMT");
    if (Codes == QStringList{"1002"} && amounts == "30.00/0.00")
        return "B";
    if (Codes == QStringList{"1001"} && amounts == "10.00/0.00")
        return "A";
    if (Codes == QStringList{"1001"} && amounts == "0.00/6.21")
        return "a";
    return "?" + Codes.join(',') + ":" + amounts;
}

class ServerAway : public KillSite, public testing::WithParamInterface<std::tuple<AwayCase, bool>> {
public:
    static void SetUpTestSuite() { SetUpSite(); }
    static void TearDownTestSuite() { TearDownSite(); }

protected:
    // Started on Folder's till; what it printed in its start-up goes to StartUp.
    void start(QProcess &Process, QByteArray &Out, const QString &Folder, QStringList &StartUp)
    {
        Out.clear();
        startSaleDriver(Process, Folder + "/state", server->base(), {"--now", Now, "--retry-base", "10"});
        while (!Out.startsWith("= ready\n") && !Out.contains("\n= ready\n")) {
            ASSERT_TRUE(Process.waitForReadyRead(60000)) << Out.constData();
            Out += Process.readAllStandardOutput();
        }
        const qsizetype ready = Out.indexOf("= ready\n");
        StartUp = QString::fromUtf8(Out.left(ready)).split('\n', Qt::SkipEmptyParts);
        Out.remove(0, ready + 8);
        EXPECT_EQ(saleDriverCommand(Process, Out, "TPosClerk.SetClerk|7").join('\n').toStdString(), "=");
    }
    static QStringList pendingJournals(const QString &Folder)
    {
        return QDir(Folder + "/state/finalise").entryList({"*.jnl"}, QDir::Files);
    }
};

TEST_P(ServerAway, EverySaleRungIsBookedOnceInOrderWithItsTenders)
{
    const AwayCase &c = std::get<0>(GetParam());
    const bool running = std::get<1>(GetParam());
    const QString folder = newTill();
    // The done folder is watched for the journals filed by the resume.
    ASSERT_TRUE(QDir().mkpath(folder + "/state/finalise/done"));
    bool serverUp = true;
    const auto serverBack = qScopeGuard([&] {
        if (!serverUp) {
            EXPECT_TRUE(server->restart());
        }
    });
    QProcess driver;
    QByteArray out;
    QStringList startUp;
    start(driver, out, folder, startUp);
    ASSERT_EQ(server->stop(), 0);
    serverUp = false;
    ASSERT_TRUE(awaitSaleDriverLine(driver, out, "event|Disconnect|Server")) << out.constData();

    QStringList said;
    int rung = 0;
    // Sales kept pending in the journal folder, and what each one's receipt totals.
    qsizetype journalled = 0;
    QStringList journalledTotals;
    // Killed and started again (its pending sales resumed at the start), or left running (booked
    // when its link is back); then the server is up.
    const auto bringBack = [&] {
        if (!running) {
            driver.kill();
            driver.waitForFinished();
            said << QString::fromUtf8(out + driver.readAllStandardOutput()).split('\n');
        }
        ASSERT_TRUE(server->restart());
        serverUp = true;
        if (running) {
            // Filed once booked: the last journal in the done folder.
            EXPECT_TRUE(awaitFileText(folder + QStringLiteral("/state/finalise/done/%1.jnl").arg(rung), "docket"))
                << out.constData();
        } else {
            start(driver, out, folder, startUp);
            said << startUp;
            // Each sale resumed at the start prints its own receipt there, in the order rung.
            const QStringList totals = startUp.filter(ReceiptTotal);
            EXPECT_EQ(totals.size(), journalled) << startUp.join('\n').toStdString();
            for (qsizetype i = 0; i < std::min(totals.size(), journalledTotals.size()); ++i)
                EXPECT_TRUE(totals[i].contains(journalledTotals[i]))
                    << journalledTotals[i].toStdString() << "\n" << startUp.join('\n').toStdString();
        }
        EXPECT_TRUE(pendingJournals(folder).isEmpty()) << pendingJournals(folder).join(' ').toStdString();
        journalled = 0;
        journalledTotals.clear();
    };
    for (const char *step = c.Steps; *step; ++step) {
        if (*step == '|') {
            bringBack();
            continue;
        }
        // Everything the driver says is kept (a resumed sale's receipt comes between commands).
        const auto command = [&](const QString &Line) {
            const QStringList answer = saleDriverCommand(driver, out, Line);
            said << answer;
            return answer;
        };
        if (*step != 'R') {
            for (const QString &line : awaySale(*step))
                EXPECT_EQ(command(line).last().toStdString(), "=") << line.toStdString();
            ++rung;
        }
        const QStringList answer = command("TCalc.FinaliseSale|1");
        // The form resets for the next sale unless the same sale is finalised again.
        if (step[1] != 'R') {
            for (const QString &line : AwayReset)
                EXPECT_EQ(command(line).last().toStdString(), "=") << line.toStdString();
        }
        EXPECT_EQ(answer.last().toStdString(),
                  serverUp ? "= Booked" : "= Pending: No transaction number from the server")
            << answer.join('\n').toStdString();
        if (!serverUp && *step != 'R') {
            ++journalled;
            // The item total (a cash sale's may be cash-rounded).
            journalledTotals << (*step == 'B' ? "30.00" : "6.2");
        }
        // A sale is journalled once, whatever its retries.
        EXPECT_EQ(pendingJournals(folder).size(), journalled) << answer.join('\n').toStdString();
    }
    if (!serverUp)
        bringBack();
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    said << QString::fromUtf8(out + driver.readAllStandardOutput()).split('\n');
    // The outage is told by each sale's own answer, not again at every later sale.
    EXPECT_TRUE(said.filter("not booked").isEmpty()) << said.join('\n').toStdString();
    // One receipt per sale, printed when it is booked.
    EXPECT_EQ(said.filter(ReceiptTotal).size(), qsizetype(std::strlen(c.Booked))) << said.join('\n').toStdString();

    const QList<DbfRows> tables = readDbfTables({folder + "/data/POSHEAD.DBF", folder + "/data/POSLINE.DBF"});
    QStringList booked;
    QStringList numbers;
    for (const auto &head : tables.value(0)) {
        const QString number = head.value("NUMBER").trimmed();
        numbers << number;
        QStringList codes;
        for (const auto &line : tables.value(1))
            if (line.value("TRSNUM").trimmed() == number)
                codes << line.value("CODE").trimmed();
        booked << awayKind(head, codes);
    }
    EXPECT_EQ(booked.join("").toStdString(), c.Booked) << said.join('\n').toStdString();
    QStringList sorted = numbers;
    std::sort(sorted.begin(), sorted.end(), [](const QString &x, const QString &y) { return x.toInt() < y.toInt(); });
    EXPECT_EQ(numbers, sorted) << "booked in the order rung";
    EXPECT_TRUE(pendingJournals(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerAway, testing::Combine(testing::ValuesIn(AwayCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<AwayCase, bool>> &p) {
                             return std::string(std::get<0>(p.param).Name) +
                                    (std::get<1>(p.param) ? "_TillRunning" : "_TillKilled");
                         });

} // namespace
