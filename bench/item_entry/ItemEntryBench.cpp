// Item entry: random codes in mixed case rung up through TPosMain::EnterCode as the 10th line of a
// sale (a new sale every 10 items) on a cache of 100,000 items, against a raw prepared
// "SELECT * ... WHERE PLU_NUM=?1 COLLATE NOCASE" reading every column, same codes and file; then the
// 500th line of a long sale. Prints the 10th line's time as a ratio to the raw select and the 500th
// line's as a ratio to the 10th's; fails when either is over its goal.
#include "BenchTiming.h"
#include "core/Halcyon.h"
#include "support/till/FakeCollaborators.h"
#include "support/till/ItemCacheSupport.h"
#include "support/till/TillData.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/TextSalesView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

using namespace norvik;
using norvik::bench::Clock;

namespace {

const int Items = bench::sized(100000, 2000);
const int Codes = bench::sized(20000, 200);
const int LongSale = bench::sized(500, 50);
const int LongRuns = bench::sized(20, 2);
// Entering a line costs at most this many raw selects, and no more on a long sale than on a short one
// within this factor.
constexpr double TenthToRaw = 3.0;
constexpr double LongToTenth = 2.0;

// Generated items ask for weights, quantities, prices and descriptions: the clerk accepts.
class AcceptingUi : public UnattendedUi {
public:
    Currency KeyBoardFloat(Currency, bool, const QString &) override { return Currency::fromInt(1); }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    AcceptingUi ui;
    // The till's data folder of the tests.
    const QString data = dir.path() + "/data";
    test::writeTillData(data);
    // The till without a server link or menus; the item cache is this benchmark's own.
    TillSeams seams;
    seams.Ui = &ui;
    seams.Links = [] { return TillLinks{}; };
    TillModules modules(seams, data, false);
    // A new sale reads the day's surcharge from the data module, opened as the start-up opens it
    // (Halcyon.cfg names the data folder).
    Halcyon::writePosPath(prog, data + u'/');
    modules.Foundation().Data().OpenDataModules();
    TStore &store = modules.Foundation().Store();

    TDMS dms(modules.Foundation().Services(), &store, dir.path());
    item_test::fillGeneratedItems(dms.PosDB, Items);
    dms.Init(false); // not connected: only the item record

    test::QuietSalesView view;
    // The controller over the sale's objects, as the sales form and saledrv make it.
    test::FakeOutlets outlets;
    TSaleController controller(modules.Sale(), view, outlets);
    TPosMain &main = controller.Main;
    main.ItemCache = dms.SQL_PLU();
    view.NewSale = [&main] { main.OpenedPopups.clear(); };

    std::mt19937 random(7);
    std::vector<QString> codes;
    for (int i = 0; i < Codes; ++i) {
        QByteArray k = item_test::generatedItem(int(random() % Items));
        codes.push_back(QString::fromLatin1(random() % 2 ? k.toUpper() : k.toLower()));
    }

    // Rings a code into the entry row; the form then moves on.
    int sold = 0;
    auto ring = [&](const QString &code) {
        view.SetCell(view.Layout.Qty, view.CurrentRow(), QString());
        view.SetCell(view.Layout.Code, view.CurrentRow(), code);
        const auto start = Clock::now();
        sold += main.EnterCode(code, QString()) ? 1 : 0;
        main.AdvanceRow();
        return bench::micros(Clock::now() - start);
    };

    std::vector<double> entry;
    main.ResetForNewSale();
    for (int i = 0; i < Codes; ++i) {
        if (i % 10 == 0)
            main.ResetForNewSale();
        const double us = ring(codes[size_t(i)]);
        if (i % 10 == 9)
            entry.push_back(us);
    }

    TSQLQuery raw(&dms.PosDB);
    raw.SetSQL("SELECT * FROM PLU_Item WHERE PLU_NUM=?1 COLLATE NOCASE");
    std::vector<QByteArray> row;
    std::vector<double> baseline;
    int found = 0;
    for (int i = 9; i < Codes; i += 10) {
        const auto start = Clock::now();
        const QByteArray k = codes[size_t(i)].trimmed().toLatin1().rightJustified(16, ' ');
        raw.Reset();
        raw.BindTextNoCopy(1, k);
        if (raw.Step() == TSQLQuery::Row) {
            sqlite3_stmt *st = raw.Statement();
            const int n = sqlite3_column_count(st);
            row.resize(size_t(n));
            for (int c = 0; c < n; ++c)
                row[size_t(c)] = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                            sqlite3_column_bytes(st, c));
            ++found;
        }
        baseline.push_back(bench::micros(Clock::now() - start));
    }
    raw.Reset();

    std::vector<double> longLine;
    for (int run = 0; run < LongRuns; ++run) {
        main.ResetForNewSale();
        for (int i = 1; i < LongSale; ++i)
            ring(codes[size_t((run * LongSale + i) % Codes)]);
        longLine.push_back(ring(codes[size_t(run)]));
    }

    const double e = median(entry), b = median(baseline), l = median(longLine);
    std::printf("items %d, codes %d (sold %d, raw found %d)\n", Items, Codes, sold, found);
    std::printf("raw prepared select, all columns: median %8.2f us\n", b);
    std::printf("EnterCode, 10th line of a sale:   median %8.2f us\n", e);
    std::printf("EnterCode, 500th line of a sale:  median %8.2f us\n", l);
    std::printf("10th line / raw select:   %5.2f (goal at most %.1f)\n", e / b, TenthToRaw);
    std::printf("500th line / 10th line:   %5.2f (goal at most %.1f)\n", l / e, LongToTenth);
    const bool withinGoals = e / b <= TenthToRaw && l / e <= LongToTenth;
    return found == int(baseline.size()) && bench::goalMet(withinGoals) ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
