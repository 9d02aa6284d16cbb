/*
 * Runs SQL through the SQLite C library and turns its failing result codes into exceptions. The
 * connection opens itself on first use, and its steps, binds and prepares pass their codes through
 * Check, which raises EXRSQL; misuse, such as stepping a query without a statement, raises
 * AssertionFailure instead. A read goes from SetSQL to Open, which already takes the first step,
 * then to the field getters and further steps on the same statement. A transaction object rolls
 * back on destruction what was not committed. Queries and transactions hold a bare pointer or
 * reference to the connection object, which must outlive them.
 */
#include "XRSQLite.h"

#include "core/base/Exceptions.h"
#include "core/UnixFile.h"
#include <cerrno>

#include <QFile>
#include <sqlite3.h>

namespace norvik {

namespace {

const char *const Module = "XRSQLite";

// Copies by length, so bytes after an embedded NUL are kept. The copy is needed because SQLite's
// own buffer is valid only until the statement moves on or the value is converted.
QByteArray copyText(const unsigned char *text, int bytes)
{
    return text ? QByteArray(reinterpret_cast<const char *>(text), bytes) : QByteArray();
}

} // namespace

bool IsSqlIdentifier(const QByteArray &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (char ch : name) {
        // The ranges are spelled out so that accented CP1252 letters fail whatever the locale:
        // "tax_2" passes, "2tax" fails at the last test.
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')
                        || ch == '_';
        if (!ok)
            return false;
    }
    return !(name[0] >= '0' && name[0] <= '9');
}

// The exception text joins both parts, as in "5 - database is locked", while code and message are
// also kept apart for callers that decide by them.
EXRSQL::EXRSQL(int code, const QByteArray &sqliteMessage)
    : std::runtime_error((QByteArray::number(code) + " - " + sqliteMessage).toStdString()),
      m_code(code),
      m_message(sqliteMessage)
{
}

// ---------------------------------------------------------------------------------------------
// TSQLiteDB

TSQLiteDB::TSQLiteDB(QString databaseFile, OpenMode mode) : m_file(std::move(databaseFile)), m_mode(mode)
{
}

TSQLiteDB::~TSQLiteDB()
{
    Close();
}

void TSQLiteDB::SetDatabaseFile(const QString &file)
{
    if (IsOpen())
        throw AssertionFailure(Module, "Database file changed while the connection is open");
    m_file = file;
}

void TSQLiteDB::Open()
{
    if (m_db)
        return;
    // Before the library's first use: no memory statistics, so that an allocation takes no global lock.
    // Once SQLite is initialised the call is refused, which changes nothing.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    // NOMUTEX drops SQLite's own locking of the connection, which is why only one thread at a time
    // may use it.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (m_mode == OpenMode::Create)
        flags |= SQLITE_OPEN_CREATE;
    // A database file in a shared folder: a link, a FIFO or a folder under its name is refused before
    // SQLite opens it (SQLite would follow the link or wait on the FIFO).
    const QByteArray name = QFile::encodeName(m_file);
    // Names such as ":memory:" or those starting with "file:" are not plain paths and skip the
    // check. The refusal is raised with SQLite's "cannot open" code, so callers handle one kind of
    // open error.
    if (!name.isEmpty() && !name.startsWith(':') && !name.startsWith("file:") && CheckReplaceable(name.constData()) != 0)
        throw EXRSQL(SQLITE_CANTOPEN, QByteArray::fromStdString(SharedFileError(name.toStdString(), errno)));
    sqlite3 *db = nullptr;
    const int code = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails; it holds the message and
        // must still be closed. It is null only when memory ran out, and closing null does
        // nothing.
        const QByteArray message = db ? QByteArray(sqlite3_errmsg(db)) : QByteArray("out of memory");
        sqlite3_close(db);
        throw EXRSQL(code, message);
    }
    // Check passes codes of 100 and above as success, so extended codes must stay off: a busy
    // error reported as 517 instead of 5 would go unnoticed.
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, DefaultBusyTimeoutMs);
    // Set before the hook runs, so that the hook can call Exec or Prepare: their call to Open then
    // returns at once instead of opening again.
    m_db = db;
    if (m_openHook) {
        try {
            m_openHook(*this);
        } catch (...) {
            // A connection whose hook failed is not kept half configured; the next use opens it
            // afresh and runs the hook again.
            Close();
            throw;
        }
    }
}

void TSQLiteDB::Close()
{
    if (!m_db)
        return;
    // The cached statements belong to the connection, and no one else finalizes them, so they go
    // before it is closed.
    for (sqlite3_stmt *statement : std::as_const(m_cached))
        sqlite3_finalize(statement);
    m_cached.clear();
    // Statements still prepared (an owner that forgot them) are finalized with the connection.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3 *TSQLiteDB::Handle()
{
    Open();
    return m_db;
}

int TSQLiteDB::Check(int code)
{
    // SQLITE_ROW is 100 and SQLITE_DONE is 101, the two normal results of a step; codes 1 to 99
    // are errors.
    if (code == SQLITE_OK || code >= SQLITE_ROW)
        return code;
    throw EXRSQL(code, m_db ? QByteArray(sqlite3_errmsg(m_db)) : QByteArray(sqlite3_errstr(code)));
}

void TSQLiteDB::Exec(const QByteArray &sql)
{
    Open();
    char *error = nullptr;
    const int code = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error);
    if (error) {
        // The message is copied first because SQLite allocated it and it has to be released with
        // sqlite3_free before the exception leaves.
        const QByteArray message(error);
        sqlite3_free(error);
        if (code != SQLITE_OK)
            throw EXRSQL(code, message);
    }
    Check(code);
}

void TSQLiteDB::BeginTransaction()
{
    // IMMEDIATE takes the write lock at the start, so a busy database is reported here and not at
    // a later write. SQLite does not nest transactions: a second BEGIN raises an error.
    Exec("BEGIN IMMEDIATE");
}

void TSQLiteDB::Commit()
{
    Exec("COMMIT");
}

void TSQLiteDB::Rollback()
{
    Exec("ROLLBACK");
}

bool TSQLiteDB::InTransaction()
{
    // Autocommit is off between BEGIN and its end. SQLite turns it on again when it rolls back by
    // itself after some errors, so this shows the real state. A closed connection gives false and
    // is not opened.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

sqlite3_stmt *TSQLiteDB::Prepare(const QByteArray &sql, QByteArray *tail)
{
    Open();
    sqlite3_stmt *statement = nullptr;
    const char *rest = nullptr;
    Check(sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, &rest));
    // The rest points into the caller's text and is copied out: "SELECT 1; SELECT 2" leaves "
    // SELECT 2". Blank text or a lone comment is no error but gives a null statement, which
    // callers have to test.
    if (tail)
        *tail = rest ? QByteArray(rest, sql.constData() + sql.size() - rest) : QByteArray();
    return statement;
}

sqlite3_stmt *TSQLiteDB::PrepareCached(const QByteArray &sql)
{
    constexpr qsizetype MaxCached = 16;
    // A reset keeps the old bindings, so the caller must bind every parameter again or the last
    // values are reused.
    if (sqlite3_stmt *statement = m_cached.value(sql)) {
        // A step that failed last time has already been reported.
        sqlite3_reset(statement);
        return statement;
    }
    sqlite3_stmt *statement = Prepare(sql);
    if (!statement)
        throw EXRSQL(SQLITE_MISUSE, "No statement in the text");
    // The new statement is prepared before this, so a text that fails to prepare leaves the cache
    // as it was. With 16 texts held, a 17th finalizes them all and is then the only entry.
    if (m_cached.size() >= MaxCached) {
        for (sqlite3_stmt *old : std::as_const(m_cached))
            sqlite3_finalize(old);
        m_cached.clear();
    }
    m_cached.insert(sql, statement);
    return statement;
}

void TSQLiteDB::SetStopCheck(std::function<bool()> stop)
{
    sqlite3 *h = Handle();
    m_stop = std::move(stop);
    if (!m_stop) {
        sqlite3_progress_handler(h, 0, nullptr, nullptr);
        return;
    }
    // SQLite calls back about every 4000 instructions of its virtual machine, and a nonzero answer
    // interrupts the statement. The callback gets this object's address, which stays valid because
    // the class cannot be copied.
    sqlite3_progress_handler(
        h, 4000, [](void *self) { return static_cast<TSQLiteDB *>(self)->m_stop() ? 1 : 0; }, this);
}

int TSQLiteDB::Step(sqlite3_stmt *statement)
{
    return Check(sqlite3_step(statement));
}

void TSQLiteDB::Reset(sqlite3_stmt *statement)
{
    // After a failed step sqlite3_reset returns that step's error again, so this raises it a
    // second time although the statement has been reset.
    Check(sqlite3_reset(statement));
}

void TSQLiteDB::Finalize(sqlite3_stmt *statement)
{
    // The result repeats the statement's last error, which its caller has already seen.
    sqlite3_finalize(statement);
}

void TSQLiteDB::BindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so text may be a
    // temporary.
    Check(sqlite3_bind_text(statement, index, text.isNull() ? "" : text.constData(), int(text.size()),
                            SQLITE_TRANSIENT));
}

void TSQLiteDB::BindTextNoCopy(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    Check(sqlite3_bind_text(statement, index, text.isNull() ? "" : text.constData(), int(text.size()),
                            SQLITE_STATIC));
}

void TSQLiteDB::BindTextNoCopy(sqlite3_stmt *statement, int index, std::string_view text)
{
    // An empty text is still text, never NULL.
    Check(sqlite3_bind_text(statement, index, text.data() ? text.data() : "", int(text.size()),
                            SQLITE_STATIC));
}

int TSQLiteDB::BindParameterCount(sqlite3_stmt *statement)
{
    return sqlite3_bind_parameter_count(statement);
}

QByteArray TSQLiteDB::BindParameterName(sqlite3_stmt *statement, int index)
{
    return QByteArray(sqlite3_bind_parameter_name(statement, index));
}

int TSQLiteDB::ColumnCount(sqlite3_stmt *statement)
{
    return sqlite3_column_count(statement);
}

QByteArray TSQLiteDB::ColumnName(sqlite3_stmt *statement, int index)
{
    return QByteArray(sqlite3_column_name(statement, index));
}

QByteArray TSQLiteDB::ColumnDeclType(sqlite3_stmt *statement, int index)
{
    return QByteArray(sqlite3_column_decltype(statement, index));
}

int TSQLiteDB::ColumnType(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_type(statement, index);
}

qint64 TSQLiteDB::ColumnInt(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_int64(statement, index);
}

QByteArray TSQLiteDB::ColumnText(sqlite3_stmt *statement, int index)
{
    // The text must be fetched before its length: fetching may convert the value, a number for
    // example, and the byte count then belongs to the converted text.
    const unsigned char *text = sqlite3_column_text(statement, index);
    return copyText(text, sqlite3_column_bytes(statement, index));
}

qint64 TSQLiteDB::Changes()
{
    return m_db ? sqlite3_changes64(m_db) : 0;
}

QByteArray TSQLiteDB::ErrorMessage()
{
    return m_db ? QByteArray(sqlite3_errmsg(m_db)) : QByteArray();
}

void TSQLiteDB::SetBusyTimeout(int ms)
{
    // Holds for the current connection only; after a Close the next Open starts again from the
    // default.
    sqlite3_busy_timeout(Handle(), ms);
}

void TSQLiteDB::Attach(const QString &file, const QByteArray &name)
{
    if (!IsSqlIdentifier(name))
        throw AssertionFailure(Module, "Bad database name " + name.toStdString());
    // The file is bound, so quotes in a path need no escaping. The name is joined into the SQL
    // text, hence the identifier check above.
    sqlite3_stmt *statement = Prepare("ATTACH DATABASE ? AS " + name);
    try {
        BindText(statement, 1, QFile::encodeName(file));
        Step(statement);
    } catch (...) {
        Finalize(statement);
        throw;
    }
    Finalize(statement);
}

void TSQLiteDB::Detach(const QByteArray &name)
{
    if (!IsSqlIdentifier(name))
        throw AssertionFailure(Module, "Bad database name " + name.toStdString());
    Exec("DETACH DATABASE " + name);
}

// ---------------------------------------------------------------------------------------------
// TSQLTransaction

TSQLTransaction::TSQLTransaction(TSQLiteDB &db) : m_db(db)
{
    m_db.BeginTransaction();
    m_open = true;
}

TSQLTransaction::~TSQLTransaction()
{
    // SQLite may already have ended the transaction itself, and a ROLLBACK without one would fail.
    if (m_open && m_db.InTransaction()) {
        try {
            m_db.Rollback();
        } catch (...) {
            // The connection keeps the error; nothing else can be done in a destructor.
        }
    }
}

void TSQLTransaction::Commit()
{
    m_db.Commit();
    // Cleared only after COMMIT succeeded; when it raises, for example because the database is
    // busy, the destructor still rolls back.
    m_open = false;
}

void TSQLTransaction::Restart()
{
    // If the new BEGIN fails, the committed work stays and the flag stays false, so the destructor
    // has nothing to undo.
    Commit();
    m_db.BeginTransaction();
    m_open = true;
}

void TSQLTransaction::Rollback()
{
    m_open = false;
    if (m_db.InTransaction())
        m_db.Rollback();
}

// ---------------------------------------------------------------------------------------------
// TSQLQuery

TSQLQuery::TSQLQuery(TSQLiteDB *connection) : m_db(connection)
{
}

TSQLQuery::~TSQLQuery()
{
    if (m_statement && m_db)
        m_db->Finalize(m_statement);
}

void TSQLQuery::requireStatement(const char *what) const
{
    if (!m_db)
        throw AssertionFailure(Module, std::string(what) + " without a connection");
    if (!m_statement)
        throw AssertionFailure(Module, std::string(what) + " without a prepared statement");
}

void TSQLQuery::SetSQL(const QByteArray &sql)
{
    m_sql = sql;
    Prepare();
}

void TSQLQuery::Prepare()
{
    if (!m_db)
        throw AssertionFailure(Module, "Prepare without a connection");
    // The old statement goes first, so a text that fails to prepare leaves the query with none,
    // not with the previous one.
    Finalize();
    m_statement = m_db->Prepare(m_sql);
    if (!m_statement)
        throw AssertionFailure(Module, "No statement in the text");
}

void TSQLQuery::Reset()
{
    requireStatement("Reset");
    m_db->Reset(m_statement);
}

int TSQLQuery::Step()
{
    requireStatement("Step");
    return m_db->Step(m_statement);
}

void TSQLQuery::Finalize()
{
    if (m_statement && m_db)
        m_db->Finalize(m_statement);
    m_statement = nullptr;
}

void TSQLQuery::ReadParamNames()
{
    requireStatement("ReadParamNames");
    m_paramNames.clear();
    const int count = m_db->BindParameterCount(m_statement);
    for (int i = 1; i <= count; ++i) {
        const QByteArray name = m_db->BindParameterName(m_statement, i);
        // A bare "?" has no name and is refused. So is "?3" alone, since positions 1 and 2 then
        // exist without names.
        if (name.isEmpty())
            throw AssertionFailure(Module, "Statement has an unnamed parameter");
        // Drops the prefix character, so ":Account" becomes "Account". The name of position i
        // lands at list index i - 1.
        m_paramNames.append(name.mid(1).left(80));
    }
}

void TSQLQuery::BindText(int index, const QByteArray &text)
{
    requireStatement("BindText");
    m_db->BindText(m_statement, index, text);
}

void TSQLQuery::BindTextNoCopy(int index, const QByteArray &text)
{
    requireStatement("BindTextNoCopy");
    m_db->BindTextNoCopy(m_statement, index, text);
}

void TSQLQuery::BindTextNoCopy(int index, std::string_view text)
{
    requireStatement("BindTextNoCopy");
    m_db->BindTextNoCopy(m_statement, index, text);
}

bool TSQLQuery::Open(const QByteArray &sql)
{
    SetSQL(sql);
    return Open();
}

// Takes the first step itself, so a reading loop must use the current row before it calls Step.
bool TSQLQuery::Open()
{
    requireStatement("Open");
    m_columnNames.clear();
    m_declTypes.clear();
    m_typeCodes.clear();
    int result = 0;
    try {
        result = m_db->Step(m_statement);
    } catch (...) {
        Finalize();
        throw;
    }
    // A statement that returns no rows, such as an INSERT, has run to its end here and needs
    // preparing again for another run.
    if (result != Row) {
        Finalize();
        return false;
    }
    const int count = m_db->ColumnCount(m_statement);
    for (int i = 0; i < count; ++i) {
        m_columnNames.append(m_db->ColumnName(m_statement, i).toUpper());
        m_declTypes.append(m_db->ColumnDeclType(m_statement, i));
        // The codes describe the first row only; SQLite types each value, so later rows may
        // differ. They are read before any text is fetched, which could convert the value.
        m_typeCodes.append(m_db->ColumnType(m_statement, i));
    }
    return true;
}

int TSQLQuery::ColumnIndex(const QByteArray &name) const
{
    const QByteArray upper = name.toUpper();
    // Column names were stored in upper case by Open. When two columns share a name, the first one
    // is found.
    return int(m_columnNames.indexOf(upper));
}

qint64 TSQLQuery::FieldAsInteger(const QByteArray &name)
{
    requireStatement("FieldAsInteger");
    const int i = ColumnIndex(name);
    // A NULL also reads as 0, so the result does not tell it from an unknown name; ColumnIndex
    // does.
    return i < 0 ? 0 : m_db->ColumnInt(m_statement, i);
}

QByteArray TSQLQuery::FieldAsString(const QByteArray &name)
{
    requireStatement("FieldAsString");
    const int i = ColumnIndex(name);
    return i < 0 ? QByteArray() : m_db->ColumnText(m_statement, i);
}

QByteArray TSQLQuery::ColumnText(int index)
{
    requireStatement("ColumnText");
    return m_db->ColumnText(m_statement, index);
}

} // namespace norvik
