/*
 * Walks the test table in index order and inserts its rows in batches, holding the writer lock
 * from before the database is opened until the last commit. The hooks are called on the loading
 * thread between batches.
 */
#include "server/itemdb/Unit1.h"

#include "core/FileResolver.h"
#include "dbf/NtxTable.h"
#include "server/itemdb/DataSQL.h"
#include "server/itemdb/SQL_PLU.h"

#include <QFile>

namespace norvik {

namespace {

constexpr int CommitEvery = 150;
const QByteArray TestStore("100");

} // namespace

void TestLoadPLU100(TSrvDMS &dms, const TTestLoadHooks &hooks)
{
    std::lock_guard lock(dms.WriterLock());
    if (!dms.Connected())
        dms.Open(nullptr);
    const QString folder = dms.DataPath();
    dbf::NtxTable items;
    auto native = [&folder](const char *name) {
        return QFile::encodeName(FileResolver::resolve(folder, QString::fromLatin1(name))).toStdString();
    };
    items.open(native("PLU__100.DBF"));
    items.attach({native("PLNML100.NTX")});
    items.setOrder("PLNML100");
    const qint64 total = std::max<qint64>(1, items.table().recordCount());

    TSQLiteDB &db = dms.Writer();
    TItemInserter inserts(db, items.table());
    TSQLTransaction transaction(db);
    qint64 seen = 0;
    int sinceCommit = 0;
    for (items.goTop(); !items.eof(); items.skip()) {
        // Tested before a row is inserted, so 300 rows restart once, after 150, and the final
        // Commit takes the other 150. The hooks run before Restart: one that throws loses the
        // batch still open.
        if (sinceCommit == CommitEvery) {
            // Rounds to the nearest percent: 150 of 400 rows gives (30000 + 400) / 800 = 38.
            if (hooks.progress)
                hooks.progress(int((seen * 200 + total) / (2 * total)));
            if (hooks.yield)
                hooks.yield();
            transaction.Restart();
            sinceCommit = 0;
        }
        ++seen;
        ++sinceCommit;
        inserts.InsertItem(TestStore);
    }
    transaction.Commit();
    if (hooks.progress)
        hooks.progress(100);
}

} // namespace norvik
