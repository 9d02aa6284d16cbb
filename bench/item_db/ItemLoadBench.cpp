// Full load of a generated 100,000-item store (PLU__101.DBF through its PLNML index into POS_SQL.sqd,
// seed included) against a raw SQLite bulk insert of the same rows into the same schema, one
// transaction, prepared statements, values already in memory. Rounds alternate; the best of each.
#include "BenchTiming.h"
#include "server/itemdb/DataSQL.h"
#include "server/itemdb/SQL_PLU.h"
#include "support/server/ItemFixtures.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

using namespace norvik;
using namespace norvik::bench;

namespace {

const int Items = sized(100000, 2000);
const int Rounds = sized(3, 1);

std::vector<test::ItemRow> generate()
{
    std::vector<test::ItemRow> rows;
    rows.reserve(size_t(Items));
    for (int i = 0; i < Items; ++i) {
        const std::string n = std::to_string(100000 + i * 7);
        rows.push_back(test::itemRow(n, "Generated item " + n,
                                     {{"STOKCODE", "S" + n},
                                      {"GROUP", std::to_string(i % 50)},
                                      {"DEPT", std::to_string(i % 200)},
                                      {"PRICE2", "2.25"},
                                      {"COST", "0.8125"},
                                      {"QTYPERSALE", "1"},
                                      {"PQTYONHAND", std::to_string(i % 40)},
                                      {"DSALEP_YTD", "123.45"},
                                      {"STARTDATE", "20260101"},
                                      {"COUNTDOWN", i % 100 == 0 ? "T" : "F"},
                                      {"NOTES", i % 10 == 0 ? "Note of item " + n : ""}}));
    }
    return rows;
}

// The rows the loader stored, read back as column texts in insert order.
struct RawRows {
    QByteArray itemSql, stockSql;
    std::vector<std::vector<QByteArray>> items, stocks;
};

RawRows captureRows(const QString &file)
{
    RawRows raw;
    TSQLiteDB db(file, TSQLiteDB::OpenMode::Existing);
    for (auto [table, target, sql] : {std::tuple{"PLU_Item", &raw.items, &raw.itemSql},
                                      std::tuple{"PLU_Stock", &raw.stocks, &raw.stockSql}}) {
        TSQLQuery q(&db);
        if (!q.Open("SELECT * FROM " + QByteArray(table)))
            continue;
        QList<QByteArray> marks(q.ColumnCount(), "?");
        *sql = "INSERT INTO " + QByteArray(table) + " VALUES(" + marks.join(", ") + ")";
        do {
            std::vector<QByteArray> row;
            for (int i = 0; i < q.ColumnCount(); ++i)
                row.push_back(q.ColumnText(i));
            target->push_back(std::move(row));
        } while (q.Step() == TSQLQuery::Row);
    }
    return raw;
}

// Wall seconds; cpu gets the process's CPU seconds of the same span.
double rawInsert(const QString &folder, const RawRows &raw, double *cpu)
{
    {
        TSrvDMS schema;
        schema.SetDataPath(folder);
        schema.Open(nullptr);
        schema.Close();
    }
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(folder + QStringLiteral("/POS_SQL.sqd")).constData(), &db);
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto [sql, rows] : {std::pair{&raw.itemSql, &raw.items}, std::pair{&raw.stockSql, &raw.stocks}}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql->constData(), -1, &st, nullptr);
        for (const auto &row : *rows) {
            sqlite3_reset(st);
            for (size_t i = 0; i < row.size(); ++i)
                sqlite3_bind_text(st, int(i + 1), row[i].constData(), int(row[i].size()), SQLITE_STATIC);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double took = seconds(Clock::now() - start);
    *cpu = processCpuSeconds() - cpuStart;
    sqlite3_close(db);
    return took;
}

} // namespace

// build/bench/item_load_bench [folder]: the data folder is made inside folder (default: the temp folder).
int main(int argc, char *argv[])
try {
    const QString parent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir data(parent + QStringLiteral("/item_load_bench-XXXXXX"));
    const auto genStart = Clock::now();
    test::writeItemTable(data.path(), QStringLiteral("101"), generate());
    std::printf("generated %d items in %.1f s\n", Items, seconds(Clock::now() - genStart));

    // Wall and CPU seconds: the load commits every 500 rows to a write-ahead log and folds the log
    // into the file at the end (the raw insert commits once), so on a busy disk its wall time waits
    // on the log's and the fold's syncs, which its CPU time leaves out.
    double bestLoad = 1e9, bestRaw = 1e9, bestLoadCpu = 1e9, bestRawCpu = 1e9;
    RawRows raw;
    for (int round = 0; round < Rounds; ++round) {
        {
            QFile::remove(data.filePath(QStringLiteral("POS_SQL.sqd")));
            QFile::remove(data.filePath(QStringLiteral("CLNT_101.SQD")));
            TSrvDMS dms;
            dms.SetDataPath(data.path());
            dms.Open(nullptr);
            TS_PLU loader(dms, {});
            const auto start = Clock::now();
            const double cpuStart = processCpuSeconds();
            loader.LoadStore(nullptr, "101");
            bestLoad = std::min(bestLoad, seconds(Clock::now() - start));
            bestLoadCpu = std::min(bestLoadCpu, processCpuSeconds() - cpuStart);
            dms.Close();
        }
        if (raw.items.empty())
            raw = captureRows(data.filePath(QStringLiteral("POS_SQL.sqd")));
        QTemporaryDir baseline(parent + QStringLiteral("/item_load_bench-XXXXXX"));
        double rawCpu = 0;
        bestRaw = std::min(bestRaw, rawInsert(baseline.path(), raw, &rawCpu));
        bestRawCpu = std::min(bestRawCpu, rawCpu);
    }
    const bool complete = raw.items.size() == size_t(Items) && raw.stocks.size() == size_t(Items);
    std::printf(
        "full load: %.2f s (%.0f items/s); raw sqlite3 insert of the same rows: %.2f s; ratio %.2f (limit 2)\n"
        "CPU: full load %.2f s, raw insert %.2f s, ratio %.2f%s\n",
        bestLoad, Items / bestLoad, bestRaw, bestLoad / bestRaw, bestLoadCpu, bestRawCpu, bestLoadCpu / bestRawCpu,
        complete ? "" : "; ROWS MISSING");
    return complete ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
