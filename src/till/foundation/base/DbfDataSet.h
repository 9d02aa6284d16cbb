#pragma once

#include "core/base/Currency.h"
#include "dbf/NtxTable.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norvik {

// One table of the data module: a DBF file in a folder, its NTX index files, the active index tag,
// a filter and the event hooks that carry the table's rules. The hooks run when the table is changed
// through this object (Append, Edit, Post, Delete, the field setters); a hook refuses a change by
// throwing (SilentAbort when it has shown its own message). Main thread only.
class TDbfDataSet {
public:
    using Hook = std::function<void(TDbfDataSet &DataSet)>;
    // Sees the new value of a field (as text; dates "YYYYMMDD", logicals "T"/"F") before it is set.
    using FieldValidate =
        std::function<void(TDbfDataSet &DataSet, const QString &Field, const QString &Value)>;
    // The text shown for a field; Text is the stored value as AsString gives it.
    using FieldGetText =
        std::function<QString(TDbfDataSet &DataSet, const QString &Field, const QString &Text)>;
    using Predicate = dbf::NtxTable::Predicate;

    // Index files are file names with their extension ("CAPTN100.NTX"); IndexName a tag ("CAPTN100").
    explicit TDbfDataSet(QString Name, QString TableName = {}, QStringList IndexFiles = {},
                         QString IndexName = {});
    TDbfDataSet(const TDbfDataSet &) = delete;
    TDbfDataSet &operator=(const TDbfDataSet &) = delete;

    // The component name ("tPLU_").
    const QString Name;
    // The folder of the table and its index files; changed only while closed.
    QString DatabaseName;
    QString TableName;
    QStringList IndexFiles;
    // Indexes of the table kept up to date where their file exists (others write the table too and
    // read them), never the active tag: a site without the file opens the table without it.
    QStringList OptionalIndexFiles;

    // The table file and an index file in the folder, found whatever their letter case.
    QString FilePath() const;
    QString IndexPath(const QString &File) const;
    bool TableExists() const;
    // The index files that are not in the folder.
    QStringList MissingIndexFiles() const;

    // Opens the table with its index files, the active tag and the filter, on the first row. On any
    // failure (missing file, damaged index, a lock held elsewhere) the table stays closed and the
    // error is passed on. A table another program holds whole is waited for as a locked row is
    // (LockRetry::Till), then refused with a dbf::DbfLockError naming the table, not its path.
    void Open();
    void OpenExclusive();
    void Close();
    bool Active() const { return m_table.table().isOpen(); }
    bool Exclusive() const { return m_table.table().isExclusive(); }

    // The active tag; applied at once when open (empty: table order).
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString &Tag);

    // Filters: a fixed xBase condition of the module, or a predicate over the current row. Filtered
    // switches the filter on and off.
    void SetFilterText(const QString &Condition);
    void SetFilterPredicate(Predicate Test, const QString &Description);
    void ClearFilter();
    QString Filter() const { return m_filterText; }
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool On);

    // Navigation over the visible rows in the current order.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    // Exact match of the current index's key; false leaves the table at its end.
    bool FindKey(const QString &Key);

    // Reading the current row (pending values while editing). Text is CP1252 in the file.
    bool HasField(const QString &Field) const;
    // C without trailing blanks, N as stored without blanks, D "YYYYMMDD", L "T"/"F"/"", M the memo.
    QString AsString(const QString &Field) const;
    // Exactly as stored, blanks kept.
    QString RawText(const QString &Field) const;
    // Through the field's display hook when it has one.
    QString DisplayText(const QString &Field);
    // Blank or unreadable numbers read as 0.
    Currency AsCurrency(const QString &Field) const;
    // The same by the field's number in the table (DbfTable::fieldIndex), for rows read in bulk.
    Currency AsCurrency(int FieldIndex) const;
    qint64 AsInteger(const QString &Field) const;
    QDate AsDate(const QString &Field) const;
    bool AsBoolean(const QString &Field) const;

    // Editing with the hooks: BeforeInsert, OnNewRecord, AfterInsert; BeforePost, AfterPost;
    // BeforeDelete, AfterDelete. Edit on a shared table needs the row's lock (TDM::RLock) or takes
    // it with one try.
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool Editing() const;

    // Field setters run the field's validate hook first; a refused value leaves the row unchanged.
    void SetAsString(const QString &Field, const QString &Value);
    void SetAsCurrency(const QString &Field, Currency Value);
    void SetAsCurrency(int FieldIndex, Currency Value);
    void SetAsInteger(const QString &Field, qint64 Value);
    void SetAsDate(const QString &Field, const QDate &Value);
    void SetAsBoolean(const QString &Field, bool Value);

    Hook BeforeInsert;
    Hook OnNewRecord;
    Hook AfterInsert;
    Hook BeforePost;
    Hook AfterPost;
    Hook BeforeDelete;
    Hook AfterDelete;
    void SetOnValidate(const QString &Field, FieldValidate Handler);
    void SetOnGetText(const QString &Field, FieldGetText Handler);

    // The table engine itself, for reading and for work the hooks do not watch.
    dbf::NtxTable &Table() { return m_table; }
    const dbf::NtxTable &Table() const { return m_table; }

private:
    void open(dbf::DbfTable::OpenMode mode);
    // Opens the table file at Path with the index files (those of OptionalIndexFiles that exist added).
    void openAt(const std::string &Path, std::vector<std::string> Files, dbf::DbfTable::OpenMode mode);
    void requireOpen(const char *what) const;
    void installFilter();
    void validate(const QString &Field, const QString &Value);

    dbf::NtxTable m_table;
    QString m_indexName;
    QString m_filterText;
    Predicate m_filterPredicate;
    bool m_filtered = false;
    QHash<QString, FieldValidate> m_validate;
    QHash<QString, FieldGetText> m_getText;
    // The files the last open found, when each is the name asked for in its canonical spelling: the
    // resolver finds the same while they are there, so an open looks them up again only after one
    // that failed, or when folder, table or index files changed.
    struct Found {
        QString Folder;
        QString TableName;
        QStringList IndexFiles;
        std::string Path;
        std::vector<std::string> Files;
        bool AsAsked = false; // every file under the name asked for, in its canonical spelling
    };
    std::optional<Found> m_found;
    // The table and index files as the resolver finds them now.
    Found find() const;
};

// A local path of a Qt path for the DBF engine.
std::string LocalPath(const QString &Path);

} // namespace norvik
