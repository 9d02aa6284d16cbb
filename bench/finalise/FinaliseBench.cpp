// Finalisation: a 5-line cash sale booked through TCalc.FinaliseSale (journal, docket from a link that
// answers at once) into the store's tables (TRSUM 2,000 rows, 100,000 items, 10,000 stock rows), median
// of 200 sales, against the same row changes made straight through the DBF engine: the 6 appends and a
// locked read-add-write of each changed record by number, no journal; same run, same folder. Prints
// both medians, their ratio and the syncs a sale costs.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "site/TillFolders.h"
#include "core/base/Currency.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/journal/FinaliseJournal.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <vector>

using namespace norvik;

namespace {

// The second figure of each pair is the smoke run's. StockRows must not exceed Items, because the
// sales pick their items from the first StockRows numbers and only those items carry a stock code.
const int Sales = bench::sized(200, 5);
const int SummaryRows = bench::sized(2000, 200);
const int Items = bench::sized(100000, 2000);
const int StockRows = bench::sized(10000, 500);
// Shared by the sale and the baseline's POSLINE rows. The amounts in main are written out by hand
// to fit it: 5 lines at 2.00 make the 10.00 total.
constexpr int Lines = 5;

// Fills a table of the data folder with generated rows, then rebuilds its indexes once.
void fill(const QString &Data, const char *Table, const std::vector<const char *> &Indexes, int Rows,
          const std::function<void(dbf::DbfTable &, int)> &Row)
{
    // The rows go in through a plain table with no index attached, so appending 100,000 of them
    // does not update seven indexes each time. That table is closed before the file is opened
    // again with its indexes, which one reindex then builds from the finished rows.
    const std::string path = QString(Data + "/" + Table).toStdString();
    {
        dbf::DbfTable t;
        t.open(path);
        for (int i = 0; i < Rows; ++i) {
            t.append();
            Row(t, i);
            t.post();
        }
        t.close();
    }
    dbf::NtxTable t;
    t.open(path);
    std::vector<std::string> files;
    for (const char *i : Indexes)
        files.push_back(QString(Data + "/" + i).toStdString());
    t.attach(files);
    t.reindex();
    t.close();
}

std::string code(const char *prefix, int n)
{
    // Pads to at least five digits, so code("I", 42) gives I00042. The highest item number of a
    // full run, 99999, just fits; a larger table would yield codes of a different length.
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n, 5, 10, QLatin1Char('0')).toStdString();
}

const std::vector<const char *> TrSumIndexes = {"TRNUM100.NTX"};
const std::vector<const char *> PluIndexes = {"CAPTN100.NTX", "PSTCD100.NTX", "UPDFL100.NTX", "PLNUM100.NTX",
                                              "PLNML100.NTX", "PLNUL100.NTX", "RNDID100.NTX"};
const std::vector<const char *> StockIndexes = {"SDESC10_.NTX", "SGRUP10_.NTX", "SSCDE10_.NTX",
                                                "SSUPC10_.NTX", "STCOD10_.NTX", "SGRDE10_.NTX",
                                                "SSNAM10_.NTX"};

// The row changes of one sale, as its journal recorded them: per table and record, field and amount.
using Changes = std::map<QString, std::map<std::uint32_t, std::vector<std::pair<std::string, Currency>>>>;

// Keeps the journal records that parse as row changes and skips the rest. Two changes to the same
// field of a record stay two entries in journal order, and the baseline adds both. The maps sort
// by table and record number, so the order between records is not the journal's.
Changes changesOf(const QString &Journal)
{
    Changes c;
    for (const auto &r : FinaliseJournal::Read(Journal).Records) {
        QString step;
        BookingWriter::Change change;
        if (FinaliseJournal::ParseChange(r, step, change))
            c[change.Table][change.RecNo].emplace_back(change.Field.toStdString(), change.Amount);
    }
    return c;
}

// The same work straight through the engine: tables opened with their indexes, each changed record
// locked, read, added to and written, the header and line rows appended.
void baseline(const QString &Data, const Changes &All, int Docket)
{
    // Whatever is neither TRSUM nor PLU__ is taken for the stock table, so a sale that changed a
    // further table would need its own index list here.
    auto indexesOf = [](const QString &Table) {
        if (Table.startsWith(QLatin1String("TRSUM"), Qt::CaseInsensitive))
            return TrSumIndexes;
        if (Table.startsWith(QLatin1String("PLU__"), Qt::CaseInsensitive))
            return PluIndexes;
        return StockIndexes;
    };
    // The changes are grouped by table, so each table is opened and closed once per sale however
    // many of its records changed.
    for (const auto &[table, rows] : All) {
        dbf::NtxTable t;
        t.open(QString(Data + "/" + table).toStdString());
        std::vector<std::string> files;
        for (const char *i : indexesOf(table))
            files.push_back(QString(Data + "/" + i).toStdString());
        t.attach(files);
        dbf::DbfTable &d = t.table();
        for (const auto &[recNo, fields] : rows) {
            d.goTo(recNo);
            // A refused lock throws and ends the whole run through main's catch; skipping the row
            // would time less work than the sale did.
            if (!d.tryLockRecord())
                throw std::runtime_error("row locked");
            d.edit();
            for (const auto &[field, amount] : fields) {
                // The journal holds amounts to add, not new values, so the current text is read
                // and summed. The result is written with the field's own number of decimals: with
                // two, 1000 and an amount of -1 become 999.00.
                const int places = d.field(field).decimals;
                const Currency now =
                    Currency::parse(QString::fromStdString(d.text(field)).trimmed().toStdString());
                d.setText(field, (now + amount).toFixed(places));
            }
            d.post();
            d.unlockRecord();
        }
        t.close();
    }
    const std::string number = std::to_string(Docket);
    // The row count also tells the two tables apart below: 1 means the header and its field names,
    // anything else the lines. Lines must therefore stay above 1. Together they make the 5 + 1
    // appends.
    for (const auto &[table, indexes, rows] :
         {std::tuple{"POSLINE.DBF", std::vector<const char *>{"POSNUMLN.NTX", "POSACNUM.NTX"}, Lines},
          std::tuple{"POSHEAD.DBF", std::vector<const char *>{"POSDATE1.NTX", "POSNUMHD.NTX", "LAYBYACC.NTX"},
                     1}}) {
        dbf::NtxTable t;
        t.open(QString(Data + "/" + table).toStdString());
        std::vector<std::string> files;
        for (const char *i : indexes)
            files.push_back(QString(Data + "/" + i).toStdString());
        t.attach(files);
        for (int i = 0; i < rows; ++i) {
            t.table().append();
            t.table().setText(rows == 1 ? "NUMBER" : "TRSNUM", number);
            t.table().setText(rows == 1 ? "INVTOTAL" : "LINETOT", "10.00");
            t.table().post();
        }
        t.close();
    }
}

} // namespace

namespace {

// Questions are answered no; a yield does nothing.
class NoUi : public UnattendedUi {
public:
    bool MessageYesNo(const QString &, const QString &) override { return false; }
    // Returning at once keeps waiting time out of the measured sale.
    void YieldFor(int) override {}
};

// A site server that hands out docket numbers from 1001 on; no link, nothing else answers.
class DocketServer : public TillServer {
public:
    // The query is not looked at: each call uses up a number and gets the same two-line answer,
    // the number first and the status last. The counter is raised before use, so the first sale
    // gets 1001.
    bool SendQuery(TRxTx &RxTx, int) override
    {
        const QByteArray ok = QByteArray("STAT\xA6OK\xA6") + '0';
        RxTx.ReplyLines = {QByteArray("NUMBER\xA6") + QByteArray::number(++m_docket), ok};
        return true;
    }
    bool Tx(const QString &, int, bool) override { return false; }
    bool ServerConnected() override { return false; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }

private:
    int m_docket = 1000;
};

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    // Declared ahead of all that works on its files, so it is destroyed, and the folder removed,
    // after them.
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    const QString data = dir.path() + "/data";
    bench::writeTillFolders(prog, data);

    std::printf("filling the tables ...\n");
    // Row 0 is the single row of category 5 and has number 7, the one passed to SetClerk below.
    // Row 7 has the same number under category 9, so the number alone does not identify a row.
    fill(data, "TRSUM100.DBF", TrSumIndexes, SummaryRows, [](dbf::DbfTable &t, int i) {
        t.setText("CATEG", i == 0 ? "5" : "9");
        t.setText("NUMBR", i == 0 ? "    7" : QString::number(i).rightJustified(5).toStdString());
        t.setText("DESCRIP", i == 0 ? "ANN" : "Row");
    });
    // Item and stock row share their number: I00042 sells from S00042, one unit per sale, and lies
    // in department 3 and group 3. Items from StockRows on have no stock code.
    fill(data, "PLU__100.DBF", PluIndexes, Items, [](dbf::DbfTable &t, int i) {
        t.setText("PLU_NUM", code("I", i));
        t.setText("CAPTION", code("Item ", i));
        t.setText("DEPT", std::to_string(1 + i % 20));
        t.setText("GROUP", std::to_string(1 + i % 10));
        if (i < StockRows) {
            t.setText("STOKCODE", code("S", i));
            t.setText("QTYPERSALE", "1");
        }
    });
    fill(data, "STOCK10_.DBF", StockIndexes, StockRows, [](dbf::DbfTable &t, int i) {
        t.setText("STOKCODE", code("S", i));
        t.setText("TOTALSTOCK", "1000");
        t.setText("AVGCOST", "2.5");
        t.setText("UNITSRATIO", "1");
    });

    // The parts below are wired together by address, so they are declared in order of dependence
    // and all live until main ends.
    bench::BenchServices pieces;
    DocketServer server;
    NoUi ui;
    const TillServices till = pieces.With(server, ui);
    SaleState state;
    const SaleServices services{till, state};
    TIni ini(till, prog);
    ini.SetFileName(data + "/Tillex.INI");
    TLIni lini(till, prog);
    lini.SetFileName(prog + "/TillexL.INI");
    TStore store(ini, lini, till);
    TDM dm(till, &store, nullptr);
    TPosClerk clerk(dm, ini, store);
    clerk.SetClerk("7");
    TPosMoney money(ini);
    TSell sale;
    sale.Tenders = &money;
    sale.Clerk = &clerk;
    sale.Ini = &ini;
    sale.Store = &store;
    sale.Services = &services;
    TCalc calc(dm, ini);
    calc.Services = &services;
    calc.Store = &store;
    calc.Clerk = &clerk;
    calc.Money = &money;
    calc.Sell = &sale;
    const QDateTime now(QDate(2025, 3, 4), QTime(10, 30));
    // A fixed time for both the calculation and the finaliser, matching the 1030 on the lines, so
    // that every sale is booked to the same day and minute.
    calc.Clock = [now] { return now; };
    SaleFinaliser finaliser(calc, dm, services, clerk, money, sale, store, dir.path() + "/state");
    finaliser.Clock = [now] { return now; };
    // Reports success without printing, which leaves the receipt out of the timing.
    finaliser.Print = [](const SaleView &, const QString &, int) { return true; };

    std::vector<double> engine, straight;
    long syncs = 0;
    Changes changes;
    for (int s = 0; s < Sales; ++s) {
        // The same sale, money and state objects serve every round, so what the last sale left in
        // them, its docket number included, is cleared first.
        sale.Clear();
        money.Reset();
        state.StampDocket(QString());
        for (int l = 0; l < Lines; ++l) {
            TISell line(&sale);
            line.Clear();
            line.CODE = QString::fromStdString(code("I", (s * Lines + l) % StockRows));
            line.QTY = Currency::fromInt(1);
            line.SetAllPrices(Currency::parse("2.00"));
            line.LINETOT = line.GrossTotal = Currency::parse("2.00");
            // Five departments and one group per sale, whatever the item's own row says.
            line.DEPT = 1 + l;
            line.GROUP = 1;
            line.CLERK = "7";
            line.TIME = "1030";
            sale.AddItem(line);
        }
        // The totals are set by hand and must agree with the lines: gross and sale total 10.00,
        // and 20.00 in cash, so 10.00 of change is due.
        SaleState::Totals totals = state.GetTotals();
        totals.Gross = Currency::parse("10.00");
        state.RecordTotals(totals);
        money.SetSaleTotal(Currency::parse("10.00"));
        money.SetCash(Currency::parse("20.00"));
        const long before = FinaliseJournal::Syncs();
        SaleFinaliser::Result r;
        // Only the finalising is timed; building the sale above and reading its journal below are
        // not. The sync counter is a running total, hence the difference, and the last sale's
        // figure is the one printed.
        engine.push_back(bench::timed([&] { r = finaliser.FinaliseSale(1); }));
        syncs = FinaliseJournal::Syncs() - before;
        if (r.Answer != SaleFinaliser::Outcome::Booked) {
            std::fprintf(stderr, "sale %d not booked: %s\n", s, qPrintable(r.Reason));
            return 1;
        }
        // The journal of a booked sale is read from the done folder. The baseline then repeats its
        // changes on the same tables, so each amount is added there a second time. Its docket
        // numbers start at 900000, well clear of those the server hands out.
        changes = changesOf(finaliser.Journal().Folder() + QStringLiteral("/done/%1.jnl").arg(r.Journal));
        straight.push_back(bench::timed([&] { baseline(data, changes, 900000 + s); }));
    }
    // Counts the distinct records of the last sale only, as each round replaces the changes.
    size_t rows = 0;
    for (const auto &[table, changed] : changes)
        rows += changed.size();
    const double e = bench::median(engine), b = bench::median(straight);
    std::printf("finalise  median %8.3f ms   (%d sales of %d lines)\n", e * 1000, Sales, Lines);
    std::printf("baseline  median %8.3f ms   (%zu records read-add-written, %d appends)\n", b * 1000, rows,
                Lines + 1);
    std::printf("ratio %.2f (target 4, limit 8)   syncs per sale %ld\n", e / b, syncs);
    // The limit of 8 decides the exit code and the target of 4 is only printed. 1 stands for a
    // sale that was not booked, 2 for a missed limit.
    return bench::goalMet(e / b <= 8) ? 0 : 2;
} catch (...) {
    return norvik::bench::endedBy();
}
