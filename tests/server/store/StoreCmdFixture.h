#pragma once

// Store 101 (and 102) with items, stock and update drop files for the STORE and STOCK command tests.

#include "support/server/StoreFixture.h"

#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "server/tables/SrvDM.h"

#include <QFile>
#include <QProcess>

namespace norvik::test {

inline std::string nativeOf(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Rows with memo fields: field=value, memo values written as memos.
inline void appendMemoRows(const QString &path, const QList<Row> &rows)
{
    dbf::DbfTable t;
    t.open(nativeOf(path));
    for (const Row &row : rows) {
        t.append();
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (t.field(it.key().toStdString()).type == 'M')
                t.setMemo(it.key().toStdString(), it.value().toStdString());
            else
                t.setText(it.key().toStdString(), it.value().toStdString());
        }
        t.post();
    }
}

// A drop file (with its memo file) of the given fields and rows.
inline void makeDropFile(const QString &path, const std::vector<std::string> &specs, const QList<Row> &rows)
{
    dbf::DbfTable::create(nativeOf(path), specs, true);
    appendMemoRows(path, rows);
}

inline const QStringList &pluIndexStems()
{
    static const QStringList stems = {"CAPTN", "PSTCD", "UPDFL", "PLNUM",
                                      "PLNML", "PLNUL", "RNDID", "PLCHG"};
    return stems;
}

inline const QStringList &stockIndexStems()
{
    static const QStringList stems = {"STCOD", "SDESC", "SSUPC", "SGRUP", "SGRDE", "SSCDE", "SSNAM"};
    return stems;
}

class StoreCmdServer : public StoreServer {
protected:
    Client push;

    void makeStock10()
    {
        TSrvDM dm;
        dm.SetDataPath(dir());
        dm.CreateFromSite(*FindTableDef("tStock"), QStringLiteral("STOCK10_.DBF"));
    }

    void startWithPush()
    {
        start();
        ASSERT_TRUE(push.connectTo(server.base()));
    }

    // What every index of the table gets wrong; empty when all are sound.
    std::vector<std::string> indexFaults(const QString &table, const QStringList &stems,
                                         const QString &suffix)
    {
        dbf::NtxTable t;
        t.open(nativeOf(file(table)));
        std::vector<std::string> files;
        for (const QString &stem : stems)
            files.push_back(nativeOf(file(stem + suffix + ".NTX")));
        t.attach(files);
        return t.verify();
    }

    // Seeks key through the named index; true when a live row has it.
    bool seekKey(const QString &table, const QString &index, const QByteArray &key)
    {
        dbf::NtxTable t;
        t.open(nativeOf(file(table)));
        t.attach({nativeOf(file(index + ".NTX"))});
        t.setOrder(index.toStdString());
        return t.seek(key.toStdString());
    }
};

} // namespace norvik::test
