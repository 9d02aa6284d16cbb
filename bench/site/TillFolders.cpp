/*
 * Prepares a till's program and data folders on disk and can load store 100's item table in bulk.
 * writeTillFolders has to come first, since writeItems opens an item table that must already
 * exist.
 */
#include "TillFolders.h"

#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "support/till/TillData.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/base/CliConfig.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <string>

namespace norvik::bench {

void writeTillFolders(const QString &prog, const QString &data)
{
    QDir().mkpath(prog);
    test::writeTillData(data);
    SetProgramFolder(prog);
    QFile cfg(prog + "/Halcyon.cfg");
    cfg.open(QIODevice::WriteOnly);
    // The file is opened without text mode, so the line ends are written out as \r\n.
    cfg.write(("[Alias]\r\nPOSPATH=" + data + "/\r\n").toLocal8Bit());
}

void writeItems(const QString &data, int count, bool priced)
{
    const auto local = [&](const QString &name) { return LocalPath(data + "/" + name); };
    std::printf("filling %d items ...\n", count);
    dbf::NtxTable t;
    t.open(local("PLU__100.DBF"), dbf::DbfTable::OpenMode::Exclusive);
    for (int i = 0; i < count; ++i) {
        t.table().append();
        t.table().setText("PLU_NUM", QString::number(100000 + i).rightJustified(16).toStdString());
        // Items 0, 100, 200 and so on carry the marker, so 100,000 items give 1,000 captions with
        // "zqx".
        t.table().setText("CAPTION", (i % 100 == 0 ? "Item zqx " : "Item ") + std::to_string(i));
        if (priced)
            t.table().setText("PRICE1", "1.00");
        t.table().post();
    }
    // Indexes are made once, after the last row is posted.
    for (const IndexSpec &ix : PluIndexes())
        t.createIndex(local(QString::fromLatin1(ix.stem) + "100.NTX"), ix.key);
    t.close();
}

} // namespace norvik::bench
