/*
 * Creates tables and indexes in a test folder from the shared schema definitions. The table must
 * be in the folder before createSiteIndex() is called, since the index is built over that file.
 */
#include "SchemaTables.h"

#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"

#include <QFile>
#include <stdexcept>

namespace norvik::test {

std::string createSiteTable(const QString &folder, const QString &file)
{
    const TableDef *def = FindTableDefForFile(file.toStdString());
    if (!def)
        throw std::runtime_error("No site table is called " + file.toStdString());
    const std::string path = QFile::encodeName(folder + u'/' + file).toStdString();
    CreateTable(*def, path, true);
    return path;
}

void createSiteIndex(const QString &folder, const QString &indexFile)
{
    auto local = [&](const std::string &name) {
        return QFile::encodeName(folder + u'/' + QString::fromStdString(name)).toStdString();
    };
    // The index name is matched without regard to case, but both files are opened under the
    // definition's spelling. Asking for "traknum.ntx" therefore writes the name as the definition
    // has it.
    for (const TableIndexes &t : GeneralIndexes())
        for (const IndexDef &i : t.indexes)
            if (QString::fromStdString(i.file).compare(indexFile, Qt::CaseInsensitive) == 0) {
                dbf::NtxTable table;
                table.open(local(t.table));
                table.createIndex(local(i.file), i.key, i.forCondition);
                return;
            }
    throw std::runtime_error("No site index is called " + indexFile.toStdString());
}

} // namespace norvik::test
