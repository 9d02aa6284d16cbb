#pragma once

// Merging an update drop file (PLUPD<store>.DBF, STUPD<key>.DBF with their memo files) into its
// table: the exclusive hold of the drop file and the copy of its rows' fields.

#include <QByteArray>
#include <QString>
#include <vector>

namespace norvik {

namespace dbf {
class DbfTable;
}

// Opens the drop file for exclusive use, trying as long as a record lock is tried (LockRetry::Server);
// false when another program still has it open. Other failures throw.
bool OpenDropFile(dbf::DbfTable &table, const QString &path);

// Removes the drop file and its memo file; the caller still holds the table exclusively, so no
// writer can have it open meanwhile.
void DeleteDropFiles(const QString &path);

// The fields an update table shares with its target, sorted into memos, numbers and the rest.
class TFieldCopier {
public:
    TFieldCopier(const dbf::DbfTable &from, const dbf::DbfTable &to);
    // Copies the shared fields of from's current row into the row to is editing or appending:
    // numbers as numbers (a blank one as 0), memos as their bytes, the others as text.
    void Copy(const dbf::DbfTable &from, dbf::DbfTable &to) const;

private:
    struct Pair {
        int from;
        int to;
    };
    std::vector<Pair> m_memos, m_numbers, m_others;
};

} // namespace norvik
