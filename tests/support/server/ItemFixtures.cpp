/*
 * Puts item rows into DBF tables on disk and reads query results back as plain text, so a test can
 * compare what went into a load with what came out. Rows start as field-to-text maps, are appended
 * to a store's table, and the index is built in a second pass over the closed table. The two query
 * helpers share no state and finalize their own query.
 */
#include "ItemFixtures.h"

#include "schema/Indexes.h"

#include <string_view>

namespace norvik::test {

ItemRow itemRow(const std::string &plu, const std::string &caption, ItemRow extra)
{
    // Values in extra replace the defaults: an extra of PRICE1 "2.0" gives a row priced 2.0, not
    // 1.5.
    ItemRow row{{"PLU_NUM", plu}, {"CAPTION", caption}, {"PRICE1", "1.5"}, {"DISC", "T"}, {"DESC", "T"}};
    for (auto &[k, v] : extra)
        row[k] = v;
    return row;
}

std::string nativeName(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

void writeItemTable(const QString &folder, const QString &store, const std::vector<ItemRow> &rows)
{
    const TableDef *def = FindTableDef("tPLU__");
    if (!def)
        throw std::runtime_error("no item table definition");
    const QString path = QDir(folder).filePath(QStringLiteral("PLU__") + store + QStringLiteral(".DBF"));
    dbf::DbfTable::create(nativeName(path), def->site, true);
    {
        // This scope ends the exclusive use of the table before the index pass opens the same file
        // again.
        dbf::DbfTable table;
        table.open(nativeName(path), dbf::DbfTable::OpenMode::Exclusive);
        for (const ItemRow &row : rows) {
            table.append();
            for (const auto &[field, value] : row) {
                // Memo fields, such as NOTES, need setMemo; the others take their value as text.
                if (table.field(field).type == 'M')
                    table.setMemo(field, value);
                else
                    table.setText(field, value);
            }
            table.post();
        }
        table.close();
    }
    dbf::NtxTable items;
    items.open(nativeName(path));
    // The item number index the loader reads by, with the site's key.
    const QString index = QDir(folder).filePath(QStringLiteral("PLNML") + store + QStringLiteral(".NTX"));
    for (const IndexSpec &spec : PluIndexes())
        if (std::string_view(spec.stem) == "PLNML")
            items.createIndex(nativeName(index), spec.key);
    items.close();
}

QList<QByteArray> rows(TSQLiteDB &db, const QByteArray &sql)
{
    TSQLQuery q(&db);
    QList<QByteArray> out;
    if (!q.Open(sql))
        return out;
    // The columns are read before the first Step, so this relies on Open leaving the query on its
    // first row.
    do {
        QList<QByteArray> values;
        for (int i = 0; i < q.ColumnCount(); ++i)
            values << q.ColumnText(i);
        out << values.join('|');
    } while (q.Step() == TSQLQuery::Row);
    q.Finalize();
    return out;
}

qint64 count(TSQLiteDB &db, const QByteArray &sql)
{
    TSQLQuery q(&db);
    // A failed query gives -1, which a test can tell from a real count of 0.
    const qint64 n = q.Open(sql) ? q.ColumnText(0).toLongLong() : -1;
    q.Finalize();
    return n;
}
} // namespace norvik::test
