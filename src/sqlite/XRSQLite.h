#pragma once

// A thin layer over the SQLite C interface (server and till): one connection (TSQLiteDB) and prepared
// statements on it (TSQLQuery). Text goes in and out as the bytes it is given (CP1252 here);
// nothing is converted. A connection and its statements belong to one thread at a time.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace norvik {

// A database error: "<result code> - <SQLite's message>".
class EXRSQL : public std::runtime_error {
public:
    EXRSQL(int code, const QByteArray &sqliteMessage);
    int Code() const { return m_code; }
    // SQLite's own message, without the code.
    const QByteArray &SQLiteMessage() const { return m_message; }

private:
    int m_code;
    QByteArray m_message;
};

// A name that may stand unquoted in SQL text: ASCII letters, digits and "_", not starting with a
// digit, 1 to 64 bytes.
bool IsSqlIdentifier(const QByteArray &name);

// One connection. Opened lazily by the first Exec, BeginTransaction or Prepare; stays open until
// Close or destruction.
class TSQLiteDB {
public:
    enum class OpenMode {
        Create,  // a missing file is created
        Existing // a missing file is an error
    };
    // Runs on every successful open, before the connection is used (busy time-out, pragmas...).
    using OpenHook = std::function<void(TSQLiteDB &)>;
    static constexpr int DefaultBusyTimeoutMs = 5000;

    explicit TSQLiteDB(QString databaseFile = {}, OpenMode mode = OpenMode::Create);
    ~TSQLiteDB();
    TSQLiteDB(const TSQLiteDB &) = delete;
    TSQLiteDB &operator=(const TSQLiteDB &) = delete;

    const QString &DatabaseFile() const { return m_file; }
    // Only while closed.
    void SetDatabaseFile(const QString &file);
    void SetOpenHook(OpenHook hook) { m_openHook = std::move(hook); }

    void Open();
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // The open connection (opens it).
    sqlite3 *Handle();

    // 0 and codes of 100 and above come back unchanged; any other code raises EXRSQL.
    int Check(int code);
    // Runs the text (one statement or several) without a row callback.
    void Exec(const QByteArray &sql);
    void BeginTransaction(); // BEGIN IMMEDIATE
    void Commit();
    void Rollback();
    bool InTransaction();

    // Prepares the first statement of sql; tail, when given, gets the text after it.
    sqlite3_stmt *Prepare(const QByteArray &sql, QByteArray *tail = nullptr);
    // A statement of sql kept on the connection for reuse, ready to bind and step: reset it after use
    // and never finalize it. It stays valid until Close or the next PrepareCached of another text
    // (the connection keeps a few; more replace them all).
    sqlite3_stmt *PrepareCached(const QByteArray &sql);
    int Step(sqlite3_stmt *statement);
    void Reset(sqlite3_stmt *statement);
    void Finalize(sqlite3_stmt *statement);

    // 1-based; an empty text is bound as an empty string, never NULL; the text is copied.
    void BindText(sqlite3_stmt *statement, int index, const QByteArray &text);
    // The same without a copy: text must stay unchanged until the statement is reset or bound again.
    void BindTextNoCopy(sqlite3_stmt *statement, int index, const QByteArray &text);
    // The bytes stay the caller's until the statement's next reset or finalize.
    void BindTextNoCopy(sqlite3_stmt *statement, int index, std::string_view text);
    int BindParameterCount(sqlite3_stmt *statement);
    QByteArray BindParameterName(sqlite3_stmt *statement, int index);

    // 0-based; texts are copies, NULL reads as empty text.
    int ColumnCount(sqlite3_stmt *statement);
    QByteArray ColumnName(sqlite3_stmt *statement, int index);
    QByteArray ColumnDeclType(sqlite3_stmt *statement, int index);
    int ColumnType(sqlite3_stmt *statement, int index);
    qint64 ColumnInt(sqlite3_stmt *statement, int index);
    QByteArray ColumnText(sqlite3_stmt *statement, int index);

    qint64 Changes();
    QByteArray ErrorMessage();
    void SetBusyTimeout(int ms);

    // While set, the running statement is checked every few thousand steps and interrupted (the step
    // fails with SQLITE_INTERRUPT) once stop gives true. An empty function removes the check.
    // Opens the connection.
    void SetStopCheck(std::function<bool()> stop);

    // ATTACH DATABASE <file> AS <name>, the file bound as a parameter; name is a plain identifier.
    void Attach(const QString &file, const QByteArray &name);
    void Detach(const QByteArray &name);

private:
    QString m_file;
    OpenMode m_mode;
    OpenHook m_openHook;
    std::function<bool()> m_stop;
    sqlite3 *m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> m_cached;
};

// An immediate transaction that rolls back unless committed.
class TSQLTransaction {
public:
    explicit TSQLTransaction(TSQLiteDB &db);
    ~TSQLTransaction();
    TSQLTransaction(const TSQLTransaction &) = delete;
    TSQLTransaction &operator=(const TSQLTransaction &) = delete;

    void Commit();
    // Commits and begins a new transaction.
    void Restart();
    void Rollback();

private:
    TSQLiteDB &m_db;
    bool m_open = false;
};

// One prepared statement on a connection it does not own. For a prepared insert: SetSQL and
// ReadParamNames once, then per row Reset, BindText for every parameter, Step. For a read: Open, the
// field getters, Step until it gives 101, Finalize.
class TSQLQuery {
public:
    static constexpr int Row = 100;
    static constexpr int Done = 101;

    explicit TSQLQuery(TSQLiteDB *connection);
    ~TSQLQuery();
    TSQLQuery(const TSQLQuery &) = delete;
    TSQLQuery &operator=(const TSQLQuery &) = delete;

    void SetSQL(const QByteArray &sql);
    const QByteArray &SQL() const { return m_sql; }
    // Finalizes the current statement and prepares the stored text.
    void Prepare();
    bool Prepared() const { return m_statement != nullptr; }
    sqlite3_stmt *Statement() const { return m_statement; }
    // Resets the statement for another run (SQLite prepares it again itself after schema changes).
    void Reset();
    int Step();
    void Finalize();

    // Parameter names at positions 1..count, each without its first character, at most 80 long.
    void ReadParamNames();
    const QList<QByteArray> &ParamNames() const { return m_paramNames; }
    void BindText(int index, const QByteArray &text);
    void BindTextNoCopy(int index, const QByteArray &text);
    void BindTextNoCopy(int index, std::string_view text);

    // SetSQL and one step; false (statement finalized) when no row comes. With a row: the column
    // names (upper case), declared types and type codes are read and the first row is current.
    bool Open(const QByteArray &sql);
    // The same for the statement already prepared and bound.
    bool Open();

    int ColumnCount() const { return m_columnNames.size(); }
    const QList<QByteArray> &ColumnNames() const { return m_columnNames; }
    const QList<QByteArray> &DeclaredTypes() const { return m_declTypes; }
    const QList<int> &TypeCodes() const { return m_typeCodes; }
    // Position of the column of that name (any case); -1 when none.
    int ColumnIndex(const QByteArray &name) const;
    // Named column of the current row; a name that is no column reads as 0 or empty text.
    qint64 FieldAsInteger(const QByteArray &name);
    QByteArray FieldAsString(const QByteArray &name);
    QByteArray ColumnText(int index);

private:
    void requireStatement(const char *what) const;

    TSQLiteDB *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QByteArray m_sql;
    QList<QByteArray> m_columnNames;
    QList<QByteArray> m_declTypes;
    QList<int> m_typeCodes;
    QList<QByteArray> m_paramNames;
};

} // namespace norvik
