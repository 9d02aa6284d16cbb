/*
 * Wraps a DBF table and its index files as a dataset with a cursor, a filter, typed field access
 * and event hooks. Opening resolves the file names, opens the table, attaches the indexes, then
 * applies the order and filter, which may be set while the table is closed. Setters by field name
 * pass through validate() before they change the row, and Post() or Cancel() ends the edit. Text
 * crosses to the table as CP1252 bytes, while file paths use the system's file name encoding.
 */
#include "DbfDataSet.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "schema/FieldValues.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace norvik {

namespace {

std::string bytes(const QString &text)
{
    // Field names and most values are plain ASCII, the same bytes in CP1252: copied as they are.
    std::string out(size_t(text.size()), '\0');
    const QChar *from = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = from[i].unicode();
        // One character outside ASCII sends the whole text through the converter, because its
        // CP1252 byte can differ from its code: the euro sign U+20AC is the byte 0x80.
        if (c >= 0x80)
            return Cp1252::fromUnicode(text).toStdString();
        out[size_t(i)] = char(c);
    }
    return out;
}

QString text(const std::string &bytes)
{
    return Cp1252::toUnicode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

std::string LocalPath(const QString &Path)
{
    return QFile::encodeName(Path).toStdString();
}

TDbfDataSet::TDbfDataSet(QString name, QString tableName, QStringList indexFiles, QString IndexName)
    : Name(std::move(name))
    , TableName(std::move(tableName))
    , IndexFiles(std::move(indexFiles))
    , m_indexName(std::move(IndexName))
{}

// Throws without a data folder, which is why TableExists() tests DatabaseName before it calls
// this.
QString TDbfDataSet::FilePath() const
{
    if (DatabaseName.isEmpty())
        throw std::runtime_error("Table " + Name.toStdString() + " has no data folder");
    return FileResolver::resolve(DatabaseName, TableName);
}

QString TDbfDataSet::IndexPath(const QString &File) const
{
    if (DatabaseName.isEmpty())
        throw std::runtime_error("Table " + Name.toStdString() + " has no data folder");
    return FileResolver::resolve(DatabaseName, File);
}

bool TDbfDataSet::TableExists() const
{
    return !DatabaseName.isEmpty() && !TableName.isEmpty() && QFileInfo(FilePath()).isFile();
}

// Reports the required index files only; the optional ones may be absent and are not listed.
QStringList TDbfDataSet::MissingIndexFiles() const
{
    QStringList missing;
    for (const QString &file : IndexFiles)
        if (!QFileInfo(IndexPath(file)).isFile())
            missing << file;
    return missing;
}

void TDbfDataSet::Open()
{
    open(dbf::DbfTable::OpenMode::Shared);
}

void TDbfDataSet::OpenExclusive()
{
    open(dbf::DbfTable::OpenMode::Exclusive);
}

// Resolves the table and its required indexes without opening them. AsAsked stays true only if
// each one sits at the plain joined path of its canonical name; a single file found elsewhere
// turns it false, and open() then does not remember the result.
TDbfDataSet::Found TDbfDataSet::find() const
{
    Found found{DatabaseName, TableName, IndexFiles, {}, {}, true};
    const auto asAsked = [&](const QString &At, const QString &File) {
        return At == FileResolver::join(DatabaseName, FileResolver::canonicalName(File));
    };
    const QString table = FilePath();
    found.AsAsked = asAsked(table, TableName);
    found.Path = LocalPath(table);
    for (const QString &file : IndexFiles) {
        const QString at = IndexPath(file);
        found.AsAsked = found.AsAsked && asAsked(at, file);
        found.Files.push_back(LocalPath(at));
    }
    return found;
}

void TDbfDataSet::open(dbf::DbfTable::OpenMode mode)
{
    // An open table keeps the mode it has: OpenExclusive() on a table opened shared changes
    // nothing.
    if (Active())
        return;
    // The remembered paths count only while folder, table name and index list are the same as when
    // they were found.
    if (m_found && m_found->Folder == DatabaseName && m_found->TableName == TableName &&
        m_found->IndexFiles == IndexFiles) {
        try {
            openAt(m_found->Path, m_found->Files, mode);
            return;
        } catch (...) {
            // The files are looked up again: found where they were, the failure stands.
            Found again = find();
            if (again.Path == m_found->Path && again.Files == m_found->Files)
                throw;
            // The files have moved since, so the old paths are dropped and the normal lookup below
            // gets its turn.
            m_found.reset();
        }
    }
    Found found = find();
    openAt(found.Path, found.Files, mode);
    if (found.AsAsked)
        m_found = std::move(found);
}

// Files is taken by value because the optional indexes are added to it. The remembered list stays
// free of them, and each open checks anew which ones exist.
void TDbfDataSet::openAt(const std::string &Path, std::vector<std::string> Files,
                         dbf::DbfTable::OpenMode mode)
{
    for (const QString &file : OptionalIndexFiles)
        if (const QString at = IndexPath(file); QFileInfo(at).isFile())
            Files.push_back(LocalPath(at));
    if (mode == dbf::DbfTable::OpenMode::Shared) {
        // Only a lock error counts as a failed try and is repeated; other errors leave the lambda
        // as exceptions. An exclusive open below is tried once.
        const bool opened = LockRetry::Till.run([&] {
            try {
                m_table.open(Path, mode);
                return true;
            } catch (const dbf::DbfLockError &) {
                return false;
            }
        });
        if (!opened) {
            const QString table = TableName.isEmpty() ? Name : QFileInfo(TableName).fileName();
            throw dbf::DbfLockError("The table " + table.toStdString() +
                                    " is in use by another program: try again when it is free");
        }
    } else {
        m_table.open(Path, mode);
    }
    // If an index, the order or the filter fails, the table is closed again, so a caller that
    // catches the error is not left with an open table lacking its order or filter.
    try {
        if (!Files.empty())
            m_table.attach(Files);
        m_table.setOrder(m_indexName.toStdString());
        installFilter(); // ends on the first row
    } catch (...) {
        m_table.close();
        throw;
    }
}

void TDbfDataSet::Close()
{
    m_table.close();
}

void TDbfDataSet::requireOpen(const char *what) const
{
    if (!Active())
        throw std::runtime_error("Cannot " + std::string(what) + ": table " + Name.toStdString() +
                                 " is closed");
}

// On a closed table the tag is just kept; openAt() applies it.
void TDbfDataSet::SetIndexName(const QString &Tag)
{
    m_indexName = Tag;
    if (Active())
        m_table.setOrder(Tag.toStdString());
}

void TDbfDataSet::SetFilterText(const QString &Condition)
{
    m_filterText = Condition;
    // The predicate is cleared because installFilter() prefers it to the text.
    m_filterPredicate = nullptr;
    installFilter();
}

// Description is kept as the filter text but is not evaluated while a predicate is set. The filter
// works only once filtering is switched on.
void TDbfDataSet::SetFilterPredicate(Predicate Test, const QString &Description)
{
    m_filterText = Description;
    m_filterPredicate = std::move(Test);
    installFilter();
}

void TDbfDataSet::ClearFilter()
{
    m_filterText.clear();
    m_filterPredicate = nullptr;
    installFilter();
}

void TDbfDataSet::SetFiltered(bool On)
{
    m_filtered = On;
    installFilter();
}

void TDbfDataSet::installFilter()
{
    if (!Active())
        return;
    if (!m_filtered || (!m_filterPredicate && m_filterText.isEmpty()))
        m_table.clearFilter();
    else if (m_filterPredicate)
        m_table.setFilter(m_filterPredicate);
    else
        m_table.setFilter(bytes(m_filterText));
    // A new filter puts the cursor on the first row, except during an edit, where moving would
    // leave the row being changed.
    if (!Editing())
        m_table.goTop();
}

void TDbfDataSet::First()
{
    requireOpen("move");
    m_table.goTop();
}

void TDbfDataSet::Last()
{
    requireOpen("move");
    m_table.goBottom();
}

void TDbfDataSet::Next()
{
    requireOpen("move");
    m_table.skip(1);
}

void TDbfDataSet::Prior()
{
    requireOpen("move");
    m_table.skip(-1);
}

// A closed table reports both Eof and Bof, so a loop that runs until Eof ends at once instead of
// throwing.
bool TDbfDataSet::Eof() const
{
    return !Active() || m_table.eof();
}

bool TDbfDataSet::Bof() const
{
    return !Active() || m_table.bof();
}

// The key is passed on as given, without trimming or padding, and is matched in Exact mode.
bool TDbfDataSet::FindKey(const QString &Key)
{
    requireOpen("search");
    return m_table.seek(bytes(Key), dbf::NtxTable::SeekMode::Exact);
}

bool TDbfDataSet::HasField(const QString &Field) const
{
    return Active() && m_table.table().fieldIndex(bytes(Field)) >= 0;
}

QString TDbfDataSet::AsString(const QString &Field) const
{
    requireOpen("read a field");
    const dbf::DbfTable &t = m_table.table();
    const dbf::DbfField &f = t.field(bytes(Field));
    std::string value = t.text(bytes(Field));
    // Character fields lose their trailing blanks, so "AB   " reads as "AB" and an all-blank field
    // as empty; leading blanks stay. RawText() keeps them all.
    if (f.type == 'C') {
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    return text(value);
}

QString TDbfDataSet::RawText(const QString &Field) const
{
    requireOpen("read a field");
    return text(std::string(m_table.table().raw(bytes(Field))));
}

// A display hook gets the stored text already trimmed and its result is returned; without a hook
// the stored text is. Hooks are found by the upper-case field name, so spelling in any case works.
QString TDbfDataSet::DisplayText(const QString &Field)
{
    const QString stored = AsString(Field);
    const auto it = m_getText.constFind(Field.toUpper());
    return it == m_getText.constEnd() ? stored : it.value()(*this, Field, stored);
}

Currency TDbfDataSet::AsCurrency(const QString &Field) const
{
    requireOpen("read a field");
    return fields::currency(m_table.table(), bytes(Field));
}

Currency TDbfDataSet::AsCurrency(int FieldIndex) const
{
    requireOpen("read a field");
    return fields::currency(m_table.table(), FieldIndex);
}

qint64 TDbfDataSet::AsInteger(const QString &Field) const
{
    requireOpen("read a field");
    return fields::integer(m_table.table(), bytes(Field));
}

QDate TDbfDataSet::AsDate(const QString &Field) const
{
    requireOpen("read a field");
    return fields::date(m_table.table(), bytes(Field));
}

bool TDbfDataSet::AsBoolean(const QString &Field) const
{
    requireOpen("read a field");
    return m_table.table().logical(bytes(Field));
}

// A new row counts as editing too, so Edit(), Post() and Cancel() treat both states alike.
bool TDbfDataSet::Editing() const
{
    const auto state = m_table.table().state();
    return state == dbf::DbfTable::State::Edit || state == dbf::DbfTable::State::Append;
}

// BeforeInsert runs before the row exists and can stop the append by throwing. OnNewRecord can
// fill the new row; if it throws, the row is cancelled. The row still needs Post() afterwards.
void TDbfDataSet::Append()
{
    requireOpen("append");
    if (BeforeInsert)
        BeforeInsert(*this);
    m_table.table().append();
    try {
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        m_table.table().cancel();
        throw;
    }
    if (AfterInsert)
        AfterInsert(*this);
}

void TDbfDataSet::Edit()
{
    requireOpen("edit");
    // Does nothing during an edit, so a freshly appended row remains an append.
    if (!Editing())
        m_table.table().edit();
}

void TDbfDataSet::Post()
{
    requireOpen("post");
    if (!Editing())
        return;
    // A throw here stops the post and leaves the row in its edit state, with the changes still
    // pending.
    if (BeforePost)
        BeforePost(*this);
    m_table.table().post();
    if (AfterPost)
        AfterPost(*this);
}

void TDbfDataSet::Cancel()
{
    if (Active() && Editing())
        m_table.table().cancel();
}

void TDbfDataSet::Delete()
{
    requireOpen("delete");
    // Pending changes are dropped before the row is deleted, and the check for a current row comes
    // after that, on the cursor as the cancel left it.
    if (Editing())
        m_table.table().cancel();
    if (m_table.eof())
        throw std::runtime_error("Cannot delete: table " + Name.toStdString() + " has no current row");
    if (BeforeDelete)
        BeforeDelete(*this);
    m_table.table().deleteRecord();
    // While deleted rows are hidden, the cursor steps to the next row, so AfterDelete sees that
    // one. While they are shown, it stays on the deleted row.
    if (!m_table.table().showDeleted())
        m_table.skip(1);
    if (AfterDelete)
        AfterDelete(*this);
}

// One handler per field: a second call for the same name, in any case, replaces the first.
void TDbfDataSet::SetOnValidate(const QString &Field, FieldValidate Handler)
{
    m_validate.insert(Field.toUpper(), std::move(Handler));
}

void TDbfDataSet::SetOnGetText(const QString &Field, FieldGetText Handler)
{
    m_getText.insert(Field.toUpper(), std::move(Handler));
}

// Runs before the value reaches the row. A handler refuses by throwing, since nothing it returns
// is looked at, and the field then keeps its old value.
void TDbfDataSet::validate(const QString &Field, const QString &Value)
{
    requireOpen("set a field");
    m_table.table().field(bytes(Field)); // names a missing field before any hook runs
    if (m_validate.isEmpty())
        return;
    const auto it = m_validate.constFind(Field.toUpper());
    if (it != m_validate.constEnd())
        it.value()(*this, Field, Value);
}

void TDbfDataSet::SetAsString(const QString &Field, const QString &Value)
{
    validate(Field, Value);
    m_table.table().setText(bytes(Field), bytes(Value));
}

void TDbfDataSet::SetAsCurrency(const QString &Field, Currency Value)
{
    // The value's text is made only for a table with validate hooks.
    validate(Field, m_validate.isEmpty() ? QString() : QString::fromStdString(Value.toPlain()));
    fields::setCurrency(m_table.table(), bytes(Field), Value);
}

void TDbfDataSet::SetAsCurrency(int FieldIndex, Currency Value)
{
    requireOpen("set a field");
    // Hooks are stored by name, so the index is turned into a field name, but only when there are
    // hooks to look up.
    if (!m_validate.isEmpty())
        validate(QString::fromLatin1(m_table.table().fields().at(std::size_t(FieldIndex)).name),
                 QString::fromStdString(Value.toPlain()));
    fields::setCurrency(m_table.table(), FieldIndex, Value);
}

void TDbfDataSet::SetAsInteger(const QString &Field, qint64 Value)
{
    validate(Field, QString::number(Value));
    m_table.table().setNumber(bytes(Field), Value, 0);
}

void TDbfDataSet::SetAsDate(const QString &Field, const QDate &Value)
{
    validate(Field, fields::dateText(Value));
    fields::setDate(m_table.table(), bytes(Field), Value);
}

void TDbfDataSet::SetAsBoolean(const QString &Field, bool Value)
{
    // A hook sees the logical value as "T" or "F".
    validate(Field, Value ? QStringLiteral("T") : QStringLiteral("F"));
    m_table.table().setLogical(bytes(Field), Value);
}

} // namespace norvik
