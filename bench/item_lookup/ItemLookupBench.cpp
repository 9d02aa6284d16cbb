// Item lookups in the till's item cache: TSQL_PLU::Find plus two getters on a cache of 100,000 items
// (the item database's 51 columns), random keys in mixed case, against a raw prepared
// "SELECT * ... WHERE PLU_NUM=?1 COLLATE NOCASE" reading every column as text, on the same file.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "support/till/ItemCacheSupport.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

using namespace norvik;
using Clock = std::chrono::steady_clock;

namespace {

const int Items = bench::sized(100000, 2000);
const int Lookups = bench::sized(200000, 2000);

using item_test::generatedItem;

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    // Declared before dms, so it is destroyed after it: the folder goes away only once the cache
    // that lives in it is gone.
    QTemporaryDir dir;
    bench::BenchServices pieces;
    // No server link.
    TillLinkServer server([] { return TillLinks{}; });
    UnattendedUi ui;
    TDMS dms(pieces.With(server, ui), nullptr, dir.path());
    item_test::fillGeneratedItems(dms.PosDB, Items);
    dms.Init(false); // not connected: only the item record
    TSQL_PLU &plu = *dms.SQL_PLU();

    // The fixed seed gives the same keys in the same order on each run, so timings of different
    // runs can be compared.
    std::mt19937 random(7);
    std::vector<QString> keys;
    keys.reserve(size_t(Lookups));
    for (int i = 0; i < Lookups; ++i) {
        // The remainder keeps the index in 0 to Items - 1, the range that was filled. The exit
        // check relies on this, since it expects a hit for every key.
        QByteArray k = generatedItem(int(random() % Items));
        k = random() % 2 ? k.toUpper() : k.toLower();
        // About half the keys get a blank in front, so both sides also have to cope with untrimmed
        // input.
        keys.push_back(QString::fromLatin1(random() % 2 ? " " + k : k));
    }

    // Raw: the same statement, every column read as text.
    TSQLQuery raw(&dms.PosDB);
    raw.SetSQL("SELECT * FROM PLU_Item WHERE PLU_NUM=?1 COLLATE NOCASE");
    std::vector<QByteArray> row;
    auto runRaw = [&] {
        qint64 found = 0;
        for (const QString &key : keys) {
            // NOCASE ignores the case of ASCII letters but not blanks, so the key is trimmed and
            // then padded on the left to 16 characters: " ab12" becomes twelve blanks and "ab12".
            // k stays in scope until the columns have been read, as the statement is bound to its
            // text.
            const QByteArray k = key.trimmed().toLatin1().rightJustified(16, ' ');
            raw.Reset();
            raw.BindTextNoCopy(1, k);
            if (raw.Step() == TSQLQuery::Row) {
                sqlite3_stmt *st = raw.Statement();
                const int n = sqlite3_column_count(st);
                row.resize(size_t(n));
                // Each value is copied out, because SQLite's column pointers hold only until the
                // next step or reset.
                for (int c = 0; c < n; ++c)
                    row[size_t(c)] = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                sqlite3_column_bytes(st, c));
                ++found;
            }
        }
        // Ends the last read, so that the statement is not left standing on a row while runFind is
        // timed.
        raw.Reset();
        return found;
    };
    auto runFind = [&] {
        qint64 found = 0;
        for (const QString &key : keys) {
            if (plu.Find(key)) {
                // A hit counts once if its caption is not empty. A negative price adds one more,
                // which pushes the total off Lookups; this also makes both getters' results
                // matter.
                found += plu.Caption().size() > 0;
                found += plu.Price1().raw() >= 0 ? 0 : 1;
            }
        }
        return found;
    };

    // One untimed pass of each, so that the first timed round does not pay for cold caches.
    runRaw();
    runFind();
    double rawSeconds = 1e9, findSeconds = 1e9;
    qint64 rawFound = 0, findFound = 0;
    // The best of three rounds counts, which drops rounds slowed by other work on the machine. The
    // two sides take turns within a round.
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        rawFound = runRaw();
        auto t1 = Clock::now();
        findFound = runFind();
        auto t2 = Clock::now();
        rawSeconds = std::min(rawSeconds, std::chrono::duration<double>(t1 - t0).count());
        findSeconds = std::min(findSeconds, std::chrono::duration<double>(t2 - t1).count());
    }
    std::printf("items %d, lookups %d (found raw %lld, Find %lld)\n", Items, Lookups, (long long)rawFound,
                (long long)findFound);
    // Seconds for the whole pass to microseconds per key: 0.8 s over 200,000 lookups prints 4.00.
    std::printf("raw prepared select, all columns as text: %.2f us per lookup\n",
                rawSeconds / Lookups * 1e6);
    std::printf("TSQL_PLU::Find + Caption + Price1:        %.2f us per lookup\n",
                findSeconds / Lookups * 1e6);
    std::printf("ratio Find / raw: %.2f (target at most 3)\n", findSeconds / rawSeconds);
    // Only the counts decide the exit status; the ratio above is printed for the reader.
    return rawFound == Lookups && findFound == Lookups ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
