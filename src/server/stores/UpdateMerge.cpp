/*
 * Opens a DBF table for exclusive use, deletes a table together with its memo file, and copies
 * records between tables by field name. TFieldCopier matches the columns once, and Copy reuses
 * those index pairs for each record, so both tables must keep the layouts it was built from.
 */
#include "server/stores/UpdateMerge.h"

#include "core/LockRetry.h"
#include "core/UnixFile.h"
#include "dbf/DbfTable.h"

#include <QFile>
#include <cerrno>

namespace norvik {

bool OpenDropFile(dbf::DbfTable &table, const QString &path)
{
    const std::string native = QFile::encodeName(path).toStdString();
    return LockRetry::Server.run([&] {
        try {
            table.open(native, dbf::DbfTable::OpenMode::Exclusive);
            return true;
        } catch (const dbf::DbfLockError &) {
            // Only a lock conflict becomes false; other errors leave the lambda as exceptions.
            return false;
        }
    });
}

void DeleteDropFiles(const QString &path)
{
    const QString memo = QFile::decodeName(
        QByteArray::fromStdString(dbf::DbfTable::memoPath(QFile::encodeName(path).toStdString())));
    if (RemoveSharedName(QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("Cannot delete " + path.toStdString());
    // A table may have no memo file, so ENOENT is accepted here but not for the table itself.
    if (RemoveSharedName(QFile::encodeName(memo).constData()) != 0 && errno != ENOENT)
        throw std::runtime_error("Cannot delete " + memo.toStdString());
}

TFieldCopier::TFieldCopier(const dbf::DbfTable &from, const dbf::DbfTable &to)
{
    const std::vector<dbf::DbfField> &fields = from.fields();
    for (int i = 0; i < int(fields.size()); ++i) {
        // Columns the target lacks are left out of the copy.
        const int target = to.fieldIndex(fields[size_t(i)].name);
        if (target < 0)
            continue;
        switch (fields[size_t(i)].type) {
        case 'M': m_memos.push_back({i, target}); break;
        case 'N': m_numbers.push_back({i, target}); break;
        default: m_others.push_back({i, target}); break;
        }
    }
}

void TFieldCopier::Copy(const dbf::DbfTable &from, dbf::DbfTable &to) const
{
    for (const Pair &p : m_numbers) {
        const dbf::DbfNumber n = from.number(p.from);
        // Thrown before any memo or text is copied, though earlier numbers may already be set in
        // the target.
        if (n.invalid)
            throw dbf::DbfError("Field " + from.fields()[size_t(p.from)].name + " of " + from.path()
                                + " does not hold a number");
        // An empty number is written as 0.
        to.setNumber(p.to, n.empty ? 0 : n.mantissa, n.empty ? 0 : n.decimals);
    }
    for (const Pair &p : m_memos)
        to.setMemo(p.to, from.memo(p.from));
    for (const Pair &p : m_others)
        to.setText(p.to, from.text(p.from));
}

} // namespace norvik
