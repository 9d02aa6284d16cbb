/*
 * Keeps the SQLite item database and answers the SQL commands of the peers. One writer connection,
 * used under m_writerLock, does the schema work, the reloads and the seed files; peers' statements
 * run on pooled connections restricted by configurePeer. Opening closes the pool, opens the
 * writer, brings the schema up to date and then reopens the pool. A store reload fills a temporary
 * copy of the store's seed file, attached to the writer as "Client", and renames it into place.
 * Nested calls such as Open and UpdateSchema take m_writerLock again, so it must be recursive.
 */
#include "server/itemdb/DataSQL.h"

#include "core/base/ByteText.h"
#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "server/itemdb/SQL_PLU.h"
#include "server/itemdb/SQL_Stock.h"
#include "server/protocol/DataType.h"
#include "server/protocol/HelpText.h"
#include "server/protocol/PeerGate.h"
#include "server/protocol/ServerSettings.h"
#include "server/protocol/StatusLog.h"
#include "sqlite/SchemaLines.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace norvik {

namespace {

const QByteArray CrLf("\r\n");

// Wanted columns of the item database, in creation order.
const QList<QByteArray> EventsColumns = {"LastUpdate datetime not null", "Event char(40) unique"};
const QList<QByteArray> IniColumns = {"Section char(40)", "Value char(120)"};
const QList<QByteArray> ClientIniColumns = {"Section char(40) not null", "Value char(120)"};
const QList<QByteArray> ItemDeleteColumns = {"Store char(3) not null", "PLU_NUM char(16) not null"};
const QList<QByteArray> ItemModifyColumns = {"Store char(3) not null", "PLU_NUM char(16) not null",
                                             "Processed boolean default 0"};
const QList<QByteArray> CountDownColumns = {"Store char(3) not null", "LastUpdate datetime not null",
                                            "PLU_NUM char(16) not null", "QtyOnHand float default 0"};

// The loops produce numbered columns such as Price1 to Price6 and KP1 to KP5. The wording of an
// entry matters: it is compared with the stored CREATE text, and a difference makes the next
// schema update rebuild the table.
QList<QByteArray> itemColumns()
{
    QList<QByteArray> c = {"Store char(3) not null", "LastUpdate datetime not null", "PStatus char(1)",
                           "PLU_NUM char(16) not null", "StockCode char(16)", "Caption char(40) not null",
                           "GroupID integer default 0", "DeptID integer default 0",
                           "Condiment boolean default false", "PrepItem boolean default false",
                           "CountDown boolean default false", "ZeroPrice boolean default false",
                           "NEGITEM boolean default false"};
    for (int i = 1; i <= 6; ++i)
        c << "Price" + QByteArray::number(i) + " money default 0";
    c << "AllowDiscount boolean default true" << "SpecialPrice money default 0" << "StartDate date"
      << "EndDate date" << "Notes memo" << "Validation boolean default false" << "Tax integer default 1"
      << "CalcQty boolean default false" << "AskDesc boolean default false" << "AskQty boolean default false"
      << "AskPrice boolean default false" << "WeighItem boolean default false"
      << "PrintDesc boolean default true" << "RedPrint boolean default false" << "Priority integer default 0";
    for (int i = 1; i <= 5; ++i)
        c << "KP" + QByteArray::number(i) + " boolean default false";
    c << "KPCaption char(20)" << "MixMatch char(2)";
    for (int i = 1; i <= 4; ++i)
        c << "Menu" + QByteArray::number(i) + " char(16)";
    c << "Cost money default 0";
    for (int i = 1; i <= 5; ++i)
        c << "PB" + QByteArray::number(i) + " money default 0";
    return c;
}

QList<QByteArray> stockColumns()
{
    QList<QByteArray> c
        = {"Store char(3) not null",   "LastUpdate datetime not null", "PLU_NUM char(16) not null",
           "PStatus char(1)",          "QtyPerSale float default 0",   "StockCode char(16)",
           "QtyOnHand float default 0"};
    // Three kinds times four periods give twelve columns, from DolSaleYTD to DolCostYES.
    for (const char *kind : {"DolSale", "QtySale", "DolCost"}) {
        for (const char *period : {"YTD", "MTD", "WTD", "YES"})
            c << QByteArray(kind) + period + " money default 0";
    }
    for (int i = 1; i <= 5; ++i)
        c << "DolSaleWK" + QByteArray::number(i) + " money default 0";
    return c;
}

struct NamedSql {
    const char *name;
    const char *sql;
};

// An index is created only when its name is absent. Changing the SQL under an old name therefore
// has no effect on a database that already has that index.
const NamedSql MainIndexes[] = {
    {"Ini_Unique", "CREATE UNIQUE INDEX Ini_Unique ON Ini(Section)"},
    {"PLU_Item_Unique", "CREATE UNIQUE INDEX PLU_Item_Unique ON PLU_Item(Store, PLU_NUM)"},
    {"PLU_Stock_Unique", "CREATE UNIQUE INDEX PLU_Stock_Unique ON PLU_Stock(Store, PLU_NUM, StockCode)"},
    {"PLU_CountDown_Unique", "CREATE UNIQUE INDEX PLU_CountDown_Unique ON PLU_CountDown(Store, PLU_NUM)"},
    {"PLU_Item_Delete_Unique",
     "CREATE UNIQUE INDEX PLU_Item_Delete_Unique ON PLU_Item_Delete(Store, PLU_NUM)"},
    // The terminals' ordered pages.
    {"PLU_Item_Paging", "CREATE INDEX PLU_Item_Paging ON PLU_Item(Store, LastUpdate, PLU_NUM)"},
    {"PLU_Stock_Paging", "CREATE INDEX PLU_Stock_Paging ON PLU_Stock(Store, LastUpdate, PLU_NUM, StockCode)"},
};

// The prefix on the index name picks the attached database. The table after ON stays bare, since
// SQLite looks for it in the same database as the index.
const NamedSql ClientIndexes[] = {
    {"Client.Ini_Unique", "CREATE UNIQUE INDEX Client.Ini_Unique ON Ini(Section)"},
    {"Client.PLU_Item_Unique", "CREATE UNIQUE INDEX Client.PLU_Item_Unique ON PLU_Item(Store, PLU_NUM)"},
    {"Client.PLU_Stock_Unique",
     "CREATE UNIQUE INDEX Client.PLU_Stock_Unique ON PLU_Stock(Store, PLU_NUM, StockCode)"},
};

// Together they keep PLU_Item_Delete as the list of items that are gone: deleting an item adds its
// store and number, and inserting it again takes them off.
const NamedSql Triggers[] = {
    {"PLU_Item_Insert", "CREATE TRIGGER PLU_Item_Insert AFTER INSERT ON PLU_Item FOR EACH ROW BEGIN "
                        "DELETE FROM PLU_Item_Delete WHERE Store=New.Store AND PLU_NUM=New.PLU_NUM; END;"},
    {"PLU_Item_Delete", "CREATE TRIGGER PLU_Item_Delete AFTER DELETE ON PLU_Item FOR EACH ROW BEGIN "
                        "INSERT INTO PLU_Item_Delete(Store, PLU_NUM) Values(Old.Store,  Old.PLU_NUM); END;"},
};

bool isIdentifier(const QByteArray &name)
{
    // Database names cannot be bound as parameters and go into the SQL text itself, so just
    // letters, digits and underscores pass, with no digit in front.
    if (name.isEmpty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char ch : name) {
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return false;
    }
    return true;
}

// "Client.PLU_Item" -> ("Client.", "PLU_Item"); the prefix must name a database plainly.
std::pair<QByteArray, QByteArray> splitName(const QByteArray &full)
{
    const qsizetype dot = full.indexOf('.');
    if (dot < 0)
        return {QByteArray(), full};
    const QByteArray schema = full.left(dot);
    if (!isIdentifier(schema))
        throw std::runtime_error("Bad database name in " + full.toStdString());
    return {schema + ".", full.mid(dot + 1)};
}

// "Name def" <-> "Name=def" on the first blank.
QByteArray toKeptLine(const QByteArray &definition)
{
    // Only the first blank is replaced: "Store char(3) not null" becomes "Store=char(3) not null".
    // Text without a blank stays as it is.
    QByteArray line = definition;
    const qsizetype blank = line.indexOf(' ');
    if (blank >= 0)
        line[blank] = '=';
    return line;
}

// A peer's statement ended by the server: the text after "STAT¦" of the reply.
class EPeerStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Set as SQLite's length limit on peers' connections, so it bounds a single text or blob and also
// a row.
constexpr qsizetype MaxValueBytes = 16 * 1024 * 1024;
// Bounds the whole answer to one query, counted line by line in queryLines.
constexpr qsizetype MaxReplyBytes = 64 * 1024 * 1024;
// SQLite does not enforce the length in "char(40)", so SQL_Event checks it against this number.
constexpr qsizetype EventNameMax = 40;

QByteArray errorText(const std::exception &e)
{
    if (const auto *sql = dynamic_cast<const EXRSQL *>(&e))
        return sql->SQLiteMessage();
    return ErrorText(e);
}
QByteArray prefixOf(const char *handler)
{
    return "STAT" + FieldBar + "TDMS." + handler + " - ";
}

// The reply line for an error of a SQL handler.
QByteArray errorLine(const QByteArray &prefix, const std::exception &e)
{
    // Tested first because this text goes straight after "STAT¦", without the name of the handler
    // that the prefix carries.
    if (dynamic_cast<const EPeerStopped *>(&e))
        return "STAT" + FieldBar + e.what();
    return prefix + errorText(e);
}

// The debug command box of the server window runs on the socketless object with full rights.
bool isOperator(const TSvrRxTx &c)
{
    return !c.HasSocket();
}

// Forces a file or a folder to disk. The folder form is needed after a rename, because the new
// name is stored in the folder and not in the file.
void fsyncPath(const QString &path, bool directory)
{
    // A file by the shared-file open (no link followed, no FIFO waited on); a folder never blocks.
    const int fd = directory ? OpenRetrying(QFile::encodeName(path).constData(), O_DIRECTORY | O_RDONLY)
                             : OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("Cannot open " + path.toStdString() + " to flush it");
    const int result = ::fsync(fd);
    ::close(fd);
    if (result != 0)
        throw std::runtime_error("Cannot flush " + path.toStdString());
}

void removeFile(const QString &path)
{
    RemoveSharedName(QFile::encodeName(path).constData());
}

// ----- peers' SQL -----

bool sameName(const char *a, const char *b)
{
    return a && b && qstricmp(a, b) == 0;
}

bool oneOf(const char *name, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        if (sameName(name, n))
            return true;
    }
    return false;
}

// What a peer's text may do: read anything; change rows of the item tables and Events; read
// settings and table layouts. No schema change, transaction, attach or other pragma.
int peerAuthorizer(void *, int action, const char *a1, const char *a2, const char *a3, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (a3 && !sameName(a3, "main"))
            return SQLITE_DENY;
        // Statements inside triggers are checked as well. PLU_Item_Delete must stay on this list,
        // or peers could no longer insert or delete rows of PLU_Item.
        return oneOf(a1, {"PLU_Item", "PLU_Stock", "PLU_CountDown", "PLU_Item_Delete", "PLU_Item_Modify",
                          "Events"})
                   ? SQLITE_OK
                   : SQLITE_DENY;
    case SQLITE_PRAGMA:
        if (!a2)
            return oneOf(a1, {"optimize", "wal_checkpoint", "incremental_vacuum", "shrink_memory"})
                       ? SQLITE_DENY
                       : SQLITE_OK;
        return oneOf(a1, {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo"})
            ? SQLITE_OK
            : SQLITE_DENY;
    default:
        // Refuses whatever is not named above, including action codes that a later SQLite may add.
        return SQLITE_DENY;
    }
}

// The open hook of the pooled connections. The limits and the authorizer belong to the connection
// and not to the file, so each newly opened connection needs them again.
void configurePeer(TSQLiteDB &db)
{
    sqlite3 *h = db.Handle();
    sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(h, SQLITE_LIMIT_LENGTH, int(MaxValueBytes));
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_set_authorizer(h, peerAuthorizer, nullptr);
}

// Finalizes a statement at the end of its scope, also when an exception passes. Declare it after
// the lease or connection it uses: locals are destroyed in reverse order, and the statement has to
// go before its connection does.
class StatementGuard {
public:
    StatementGuard(TSQLiteDB &db, sqlite3_stmt *statement) : m_db(db), m_statement(statement) {}
    ~StatementGuard()
    {
        if (m_statement)
            m_db.Finalize(m_statement);
    }
    sqlite3_stmt *get() const { return m_statement; }

private:
    TSQLiteDB &m_db;
    sqlite3_stmt *m_statement;
};

// The journal mode of the main database ("delete", "wal") after asking for mode (empty: only asks).
// A mode another connection keeps from changing (busy) stays as it was.
QByteArray journalMode(TSQLiteDB &db, const QByteArray &mode = {})
{
    const QByteArray pragma = "PRAGMA main.journal_mode";
    // SQLite answers the change with a row that holds the mode now in force. When the database is
    // busy or locked, control falls through to the plain question below, so callers must compare
    // the result with the mode they wanted.
    if (!mode.isEmpty()) {
        try {
            StatementGuard st(db, db.Prepare(pragma + "=" + mode));
            if (db.Step(st.get()) == SQLITE_ROW)
                return db.ColumnText(st.get(), 0).toLower();
        } catch (const EXRSQL &e) {
            if (e.Code() != SQLITE_BUSY && e.Code() != SQLITE_LOCKED)
                throw;
        }
    }
    StatementGuard st(db, db.Prepare(pragma));
    return db.Step(st.get()) == SQLITE_ROW ? db.ColumnText(st.get(), 0).toLower() : QByteArray();
}

void configureWriter(TSQLiteDB &db)
{
    // Seeds and copies of the data folder must be whole in their one file: rollback journal, full
    // syncs. This also folds in the log a killed bulk load left.
    if (journalMode(db, "DELETE") != "delete")
        StatusLog("The item database keeps its write-ahead log: another program has it open");
    db.Exec("PRAGMA main.synchronous=FULL");
    // Dirty pages stay in memory until commit, so readers are never shut out mid-transaction.
    db.Exec("PRAGMA cache_spill=OFF");
}

// A peer's statements on db run under a deadline and end when the peer's connection is told to stop
// (server shutdown); an interrupted step raises EPeerStopped. The statement's own transaction is
// rolled back by SQLite.
class PeerDeadline {
public:
    PeerDeadline(TSQLiteDB &db, const TSvrRxTx &c, int seconds) : m_db(db), m_seconds(seconds)
    {
        // The steady clock is not moved when the system time is set. The limit covers the whole
        // time from here on, not each step by itself.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const TSvrRxTx *peer = &c;
        m_db.SetStopCheck([this, peer, deadline] {
            if (peer->StopRequested())
                return true;
            // Once set, the flag stays set, so run() can still tell a timeout from a shutdown
            // after the statement has ended.
            m_expired = m_expired || std::chrono::steady_clock::now() >= deadline;
            return m_expired;
        });
    }
    ~PeerDeadline()
    {
        // The stop check holds this object's address and must be gone before the connection is
        // used again. An exception from a destructor could end the program, so it is swallowed.
        try {
            m_db.SetStopCheck({});
        } catch (...) {
        }
    }
    PeerDeadline(const PeerDeadline &) = delete;
    PeerDeadline &operator=(const PeerDeadline &) = delete;

    template <class Work> auto run(Work work)
    {
        try {
            return work();
        } catch (const EXRSQL &e) {
            // Only an interrupt is translated; other SQL errors go on unchanged with their own
            // message.
            if (e.Code() != SQLITE_INTERRUPT)
                throw;
            if (m_expired)
                throw EPeerStopped("SQL - Statement stopped after " + std::to_string(m_seconds) + " s");
            throw EPeerStopped("SQL - Statement stopped: the server is shutting down");
        }
    }

private:
    TSQLiteDB &m_db;
    int m_seconds;
    bool m_expired = false;
};

// The one statement of a text; a peer's text must hold no second one, and QUERY and COUNT only read.
sqlite3_stmt *prepareOne(TSQLiteDB &db, const QByteArray &sql, bool readOnly)
{
    QByteArray tail;
    sqlite3_stmt *statement = db.Prepare(sql, &tail);
    if (!statement)
        throw std::runtime_error("No SQL statement given");
    try {
        if (!isBlankBytes(tail)) {
            QByteArray rest;
            // The rest is compiled but not run. "SELECT 1; -- end" passes because a comment gives
            // no statement; "SELECT 1; SELECT 2" is refused.
            sqlite3_stmt *next = db.Prepare(tail, &rest);
            if (next) {
                db.Finalize(next);
                throw std::runtime_error("Only one SQL statement may be sent");
            }
        }
        // SQLite itself says whether the compiled statement writes, so a SELECT is not recognized
        // by its first word.
        if (readOnly && !sqlite3_stmt_readonly(statement))
            throw std::runtime_error("Only a statement that reads may be sent");
    } catch (...) {
        // Also reached by the two throws above, so the first statement is released on each way out
        // that returns nothing.
        db.Finalize(statement);
        throw;
    }
    return statement;
}

} // namespace

// Returns the trimmed number, cut to three characters, or throws. The result becomes part of a
// file name such as CLNT_001.SQD, so a slash or a dot must not get through.
QByteArray ItemStoreNumber(const QByteArray &store)
{
    const QByteArray s = trimBytes(store).left(3);
    bool ok = !s.isEmpty();
    for (char ch : s) {
        ok = ok
            && ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'
                || ch == '-');
    }
    if (!ok)
        throw std::runtime_error("Store number must be 1 to 3 letters or digits : " + store.toStdString());
    return s;
}

// ---------------------------------------------------------------------------------------------
// TSchemaWork

bool TSchemaWork::objectExists(const QByteArray &kind, const QByteArray &name)
{
    // The prefix selects the schema table of main or of an attached database. It becomes part of
    // the SQL text, while the kind and the bare name are bound.
    const auto [prefix, bare] = splitName(name);
    StatementGuard st(
        m_db, m_db.Prepare("SELECT name FROM " + prefix + "sqlite_master WHERE type=? AND name LIKE ?"));
    m_db.BindText(st.get(), 1, kind);
    m_db.BindText(st.get(), 2, bare);
    return m_db.Step(st.get()) == SQLITE_ROW;
}

bool TSchemaWork::TableExists(const QByteArray &name)
{
    return objectExists("table", name);
}

bool TSchemaWork::IndexExists(const QByteArray &name)
{
    return objectExists("index", name);
}

bool TSchemaWork::TriggerExists(const QByteArray &name)
{
    return objectExists("trigger", name);
}

QList<QByteArray> TSchemaWork::TableColumns(const QByteArray &name)
{
    // Reads the columns from the stored CREATE text, because AddColumn compares the exact wording
    // of a definition. A table that does not exist gives an empty list.
    const auto [prefix, bare] = splitName(name);
    StatementGuard st(m_db, m_db.Prepare("SELECT sql FROM " + prefix
                                         + "sqlite_master WHERE type='table' AND name LIKE ?"));
    m_db.BindText(st.get(), 1, bare);
    if (m_db.Step(st.get()) != SQLITE_ROW)
        return {};
    return CreateTextColumns(m_db.ColumnText(st.get(), 0));
}

void TSchemaWork::SetTable(const QByteArray &name)
{
    if (!name.isEmpty() && name == m_prefix + m_table)
        return;
    // Changes are collected per table and carried out when the next table is named. A run of
    // SetTable and AddColumn calls must therefore end with SetTable({}), or the changes to the
    // last table are lost.
    if (!m_table.isEmpty())
        ApplyTable();
    m_kept.clear();
    m_changed.clear();
    m_new.clear();
    m_prefix.clear();
    m_table.clear();
    if (name.isEmpty())
        return;
    const auto [prefix, bare] = splitName(name);
    m_prefix = prefix;
    m_table = bare;
    m_newTable = !TableExists(name);
    if (!m_newTable) {
        // An existing table starts with its present columns as kept, so columns that are no longer
        // wanted survive a rebuild with their values.
        for (const QByteArray &line : TableColumns(name))
            m_kept << toKeptLine(line);
    }
}

void TSchemaWork::AddColumn(const QByteArray &definition)
{
    // Sorts a wanted column into one of three cases: same text, nothing to do; same name with
    // other text, moved from kept to changed; unknown name, new. Add a column once per table,
    // since the lists of changed and new columns are not searched.
    const QByteArray line = toKeptLine(definition);
    const QByteArray name = ColumnEntryName(line);
    for (qsizetype i = 0; i < m_kept.size(); ++i) {
        if (ColumnEntryName(m_kept[i]).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (m_kept[i] != line) {
            m_kept.removeAt(i);
            m_changed << line;
        }
        return;
    }
    m_new << line;
}

void TSchemaWork::ApplyTable()
{
    // Without a new or changed column nothing is written, so opening an up-to-date database costs
    // no rebuild.
    if (m_table.isEmpty() || (m_new.isEmpty() && m_changed.isEmpty()))
        return;
    const QByteArray full = m_prefix + m_table;
    const QList<QByteArray> all = m_kept + m_changed + m_new;
    QList<QByteArray> definitions;
    for (const QByteArray &line : all)
        definitions << ColumnEntryDefinition(line);
    const QByteArray create
        = "CREATE TABLE " + full + " ( " + CrLf + definitions.join("," + CrLf) + CrLf + ");" + CrLf;
    if (m_newTable) {
        m_db.Exec(create);
    } else {
        // Only columns that were there before can be copied. New ones get their default, so a new
        // "not null" column without a default makes the rebuild fail when the table has rows.
        QList<QByteArray> names;
        for (const QByteArray &line : m_kept + m_changed)
            names << ColumnEntryName(line);
        if (names.isEmpty())
            throw std::runtime_error("No columns can be read from the stored text of " + full.toStdString());
        const QByteArray list = names.join(", ");
        const QByteArray backup = full + "_BAK";
        // The columns are named on both sides because their order differs: the backup has the old
        // order, while the new table has changed columns after the kept ones.
        const QByteArray copyBack
            = "INSERT INTO " + full + "(" + list + ") SELECT " + list + " FROM " + backup + ";" + CrLf;
        // One rebuild is all or nothing: a failure leaves the table and its rows as they were.
        m_db.Exec("SAVEPOINT RebuildTable");
        try {
            if (TableExists(backup))
                m_db.Exec("DROP TABLE " + backup);
            // CREATE TABLE AS copies the rows but neither constraints nor defaults. The backup
            // just holds the rows until the real definition is in place.
            m_db.Exec("CREATE TABLE " + backup + " AS SELECT * FROM " + full);
            // This also drops the table's indexes and triggers; the schema updates create the
            // missing ones after all tables are done.
            m_db.Exec("DROP TABLE " + full);
            m_db.Exec(create);
            m_db.Exec(copyBack);
            m_db.Exec("DROP TABLE " + backup);
            m_db.Exec("RELEASE RebuildTable");
        } catch (...) {
            try {
                // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to
                // follow. An error in this clean-up is dropped so that the first error is the one
                // passed on.
                m_db.Exec("ROLLBACK TO RebuildTable");
                m_db.Exec("RELEASE RebuildTable");
            } catch (...) {
            }
            throw;
        }
    }
    m_newTable = false;
    // The table now matches the lists, so applying it again finds nothing to do.
    m_kept = all;
    m_changed.clear();
    m_new.clear();
}

// ---------------------------------------------------------------------------------------------
// Peer connections

class TSrvDMS::TPeerPool {
public:
    // Closed refuses readers at once, Rebuilding makes them wait, Open serves them.
    enum class State { Closed, Rebuilding, Open };
    // Limits the idle connections that are kept, not those in use. With ten leases out, ten
    // connections are open, and two of them are closed when all have come back.
    static constexpr int MaxIdle = 8;

    // Holds one connection for one reader and gives it back when destroyed. It remembers the
    // generation in which it was taken, so giveBack can tell whether the database has been closed
    // since.
    class Lease {
    public:
        Lease(TPeerPool &pool, std::unique_ptr<TSQLiteDB> db, unsigned generation)
            : m_pool(pool), m_db(std::move(db)), m_generation(generation) {}
        ~Lease() { m_pool.giveBack(std::move(m_db), m_generation); }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        TSQLiteDB &operator*() { return *m_db; }

    private:
        TPeerPool &m_pool;
        std::unique_ptr<TSQLiteDB> m_db;
        unsigned m_generation;
    };

    std::unique_ptr<Lease> Take()
    {
        std::unique_lock lock(m_mutex);
        // A rebuild of the file (delete, create, schema) takes moments; readers wait for it.
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_state != State::Rebuilding; });
        // Reached when the pool is closed, or when a rebuild has not finished within the 30
        // seconds.
        if (m_state != State::Open)
            throw std::runtime_error("The item database is not open");
        std::unique_ptr<TSQLiteDB> db;
        if (!m_idle.empty()) {
            db = std::move(m_idle.back());
            m_idle.pop_back();
        } else {
            db = std::make_unique<TSQLiteDB>(m_file, TSQLiteDB::OpenMode::Existing);
            // Set before the connection is handed out, so a peer's text does not run without the
            // restrictions.
            db->SetOpenHook(configurePeer);
        }
        ++m_leased;
        return std::make_unique<Lease>(*this, std::move(db), m_generation);
    }

    // Closes every connection; leases out are waited for. rebuilding: readers wait for Reopen.
    void CloseAll(bool rebuilding)
    {
        std::unique_lock lock(m_mutex);
        // Changed before the wait below, so no new lease can start while the old ones run out.
        m_state = rebuilding ? State::Rebuilding : State::Closed;
        // Connections still out now carry an older number and are closed on return instead of
        // going back among the idle ones.
        ++m_generation;
        m_idle.clear();
        // This wait has no time limit, so a thread that holds a lease must not come here: it would
        // wait for itself.
        m_changed.wait(lock, [this] { return m_leased == 0; });
        m_changed.notify_all();
    }

    void Reopen(const QString &file)
    {
        std::lock_guard lock(m_mutex);
        m_file = file;
        m_state = State::Open;
        ++m_generation;
        m_idle.clear();
        m_changed.notify_all();
    }

private:
    void giveBack(std::unique_ptr<TSQLiteDB> db, unsigned generation)
    {
        std::lock_guard lock(m_mutex);
        --m_leased;
        // A lease from generation 4 that comes back after CloseAll has raised the number to 5 is
        // closed. This happens under the mutex, so CloseAll cannot go on before the file is really
        // released.
        if (db && generation == m_generation && m_state == State::Open && int(m_idle.size()) < MaxIdle)
            m_idle.push_back(std::move(db));
        else
            db.reset();
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Closed;
    QString m_file;
    unsigned m_generation = 0;
    int m_leased = 0;
    std::vector<std::unique_ptr<TSQLiteDB>> m_idle;
};

// ---------------------------------------------------------------------------------------------
// TSeedUpdate

TSeedUpdate::TSeedUpdate(TSrvDMS &dms, const QByteArray &store) : m_dms(dms), m_store(ItemStoreNumber(store))
{
    m_seed = dms.SeedFile(m_store);
    m_temp = m_seed + QStringLiteral(".tmp");
    // What an earlier run left goes first. SQLite would take an old journal beside the new copy as
    // belonging to it and roll its pages back into it.
    removeFile(m_temp);
    removeFile(m_temp + QStringLiteral("-journal"));
    // A missing seed file is no error: the store has none yet, and attaching then starts an empty
    // database under the temporary name.
    if (CopySharedFile(QFile::encodeName(m_seed).constData(), QFile::encodeName(m_temp).constData()) != 0
        && errno != ENOENT)
        throw std::runtime_error("Cannot copy " + SharedFileError(m_seed.toStdString(), errno) + " to "
                                 + m_temp.toStdString());
    TSQLiteDB &db = m_dms.Writer();
    db.Attach(m_temp, "Client");
    m_attached = true;
    // Nobody reads the file before Finish flushes it and renames it into place, and a failure
    // throws it away: its commits need neither syncs nor a journal file.
    db.Exec("PRAGMA Client.synchronous=OFF");
    db.Exec("PRAGMA Client.journal_mode=MEMORY");
    m_dms.UpdateClientSchema();
}

TSeedUpdate::~TSeedUpdate()
{
    try {
        detach();
    } catch (...) {
    }
    // Without a completed rename the temporary file is thrown away, and the store's former seed
    // file stays as it was.
    if (!m_finished) {
        removeFile(m_temp);
        removeFile(m_temp + QStringLiteral("-journal"));
    }
}

void TSeedUpdate::detach()
{
    if (!m_attached)
        return;
    TSQLiteDB &db = m_dms.Writer();
    // An open transaction would keep the attached file in use. Rows not committed before Finish
    // are lost here.
    if (db.InTransaction())
        db.Rollback();
    db.Detach("Client");
    m_attached = false;
}

void TSeedUpdate::SetEvent(const QByteArray &name, const QDateTime &time)
{
    TSrvDMS::SetEvent(m_dms.Writer(), name, time, "Client.");
    // The event goes into the seed now, but into the main database only after the rename, so the
    // main database does not report a seed that is not yet in place.
    m_mainEvents.append({name, time});
}

void TSeedUpdate::Finish()
{
    // The order matters: detach releases the file, the flush puts its contents on disk, and the
    // rename then swaps it in whole. Renaming before the flush could leave a damaged seed after a
    // power failure.
    detach();
    fsyncPath(m_temp, false);
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_seed).constData()) != 0)
        throw std::runtime_error("Cannot rename " + m_temp.toStdString() + " to " + m_seed.toStdString());
    // From here on the temporary name no longer exists. If a later step throws, the new seed stays
    // in place.
    m_finished = true;
    fsyncPath(QFileInfo(m_seed).absolutePath(), true);
    TSQLiteDB &db = m_dms.Writer();
    TSQLTransaction transaction(db);
    for (const auto &[name, time] : m_mainEvents)
        TSrvDMS::SetEvent(db, name, time);
    transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// TBulkLoad

TBulkLoad::TBulkLoad(TSrvDMS &dms) : m_dms(dms)
{
    TSQLiteDB &db = dms.Writer();
    // SQLite cannot switch to or from the write-ahead log inside a transaction, so a load started
    // within one leaves the mode alone.
    if (db.InTransaction())
        return;
    try {
        m_logging = journalMode(db, "WAL") == "wal";
        // With a write-ahead log, NORMAL syncs at checkpoints and not at each commit, which makes
        // many small commits cheaper. A power failure may lose the last commits but does not
        // damage the file.
        if (m_logging)
            db.Exec("PRAGMA main.synchronous=NORMAL");
    } catch (const std::exception &e) {
        // A folder where the log cannot live: the load commits as every other write does.
        StatusLog("The item load runs without a write-ahead log : " + QByteArray(e.what()));
    }
}

TBulkLoad::~TBulkLoad()
{
    if (!m_logging)
        return;
    // A destructor must not throw, so a failure to leave the log mode is only written to the
    // status log.
    try {
        m_dms.leaveLogMode();
    } catch (const std::exception &e) {
        StatusLog("The item database keeps its write-ahead log : " + QByteArray(e.what()));
    }
}

void TSrvDMS::leaveLogMode()
{
    m_writer.Exec("PRAGMA main.synchronous=FULL");
    // Every reader keeps the log open: they wait while it is folded into the file.
    m_pool->CloseAll(true);
    QByteArray mode;
    try {
        mode = journalMode(m_writer, "DELETE");
    } catch (...) {
        // The pool is reopened on failure too. Otherwise readers would wait out their 30 seconds
        // and then be refused, although the file can still be read.
        reopenPool();
        throw;
    }
    reopenPool();
    if (mode != "delete")
        StatusLog("The item database keeps its write-ahead log until it is opened again: another program "
                  "has it open");
}

// ---------------------------------------------------------------------------------------------
// TSrvDMS

TSrvDMS::TSrvDMS() : m_pool(std::make_unique<TPeerPool>())
{
    // Only registers the hook; nothing is opened before Open is called.
    m_writer.SetOpenHook(configureWriter);
}

TSrvDMS::~TSrvDMS()
{
    std::lock_guard lock(m_writerLock);
    closeAll();
}

void TSrvDMS::SetDataPath(const QString &folder)
{
    // Stores the folder and nothing else: an open database stays on its old file until it is
    // opened again. The separate mutex lets DataPath be read without waiting for a long reload
    // under m_writerLock.
    std::lock_guard lock(m_pathMutex);
    m_dataPath = folder;
}

QString TSrvDMS::DataPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_dataPath;
}

QString TSrvDMS::DatabaseFile() const
{
    return FileResolver::resolve(DataPath(), QString::fromLatin1(DatabaseName));
}

QString TSrvDMS::SeedFile(const QByteArray &store) const
{
    // Store 001 gives CLNT_001.SQD. The number is used as it comes, so callers pass one that
    // ItemStoreNumber has checked.
    return FileResolver::resolve(DataPath(), QStringLiteral("CLNT_") + QString::fromLatin1(store)
                                                 + QStringLiteral(".SQD"));
}

bool TSrvDMS::Connected() const
{
    std::lock_guard lock(m_pathMutex);
    return m_connected;
}

void TSrvDMS::closeAll()
{
    // Readers go first, so no pooled connection is left on the file when the writer closes. The
    // pool stays in Rebuilding, and a caller that goes on must finish with reopenPool or
    // CloseAll(false).
    m_pool->CloseAll(true);
    m_writer.Close();
    std::lock_guard lock(m_pathMutex);
    m_connected = false;
}

void TSrvDMS::openWriter(TSvrRxTx *target)
{
    m_writer.SetDatabaseFile(DatabaseFile());
    m_writer.Open();
    UpdateSchema(target);
    std::lock_guard lock(m_pathMutex);
    // Set only after the schema update, so Connected() stays false when that update fails.
    m_connected = true;
}

void TSrvDMS::reopenPool()
{
    m_pool->Reopen(DatabaseFile());
}

void TSrvDMS::Open(TSvrRxTx *target)
{
    std::lock_guard lock(m_writerLock);
    closeAll();
    try {
        openWriter(target);
    } catch (...) {
        // Moves the pool from Rebuilding to Closed, so waiting readers get their error now and not
        // after 30 seconds.
        m_writer.Close();
        m_pool->CloseAll(false);
        throw;
    }
    reopenPool();
    DefaultAllowedPeers(); // read and logged once, at start
    const QString folder = settingsFolder();
    // The time limit for peers' statements is read here, so a changed value counts from the next
    // opening.
    if (!folder.isEmpty())
        SetMaxSeconds(ServerSettings(folder).readPositive(QStringLiteral("SQL"), QStringLiteral("MaxSeconds"),
                                                          DefaultMaxSeconds));
}

QString TSrvDMS::settingsFolder() const
{
    QString folder = DataPath();
    // Adds the closing slash, but leaves an empty path empty: "/" would name the root folder.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool TSrvDMS::peerMayChange(TSvrRxTx &c, const QByteArray &prefix) const
{
    return PeerMayChange(settingsFolder(), c, prefix);
}

void TSrvDMS::Reconnect()
{
    std::lock_guard lock(m_writerLock);
    // A database that was not open stays closed; a new data folder is then used at the next Open.
    if (!Connected())
        return;
    Open(nullptr);
}

void TSrvDMS::Close()
{
    std::lock_guard lock(m_writerLock);
    // Waits for running peers' statements, then refuses new ones at once, since nothing announces
    // a rebuild.
    m_pool->CloseAll(false);
    m_writer.Close();
    std::lock_guard pathLock(m_pathMutex);
    m_connected = false;
}

void TSrvDMS::UpdateSchema(TSvrRxTx *target)
{
    std::lock_guard lock(m_writerLock);
    // One transaction: quick on a new file, and a failure leaves the schema as it was.
    TSQLTransaction transaction(m_writer);
    TSchemaWork w(m_writer);
    // Naming a table also carries out the changes collected for the one before it, so the progress
    // line for a table comes after that work.
    auto table = [&](const QByteArray &name, const QList<QByteArray> &columns, bool announce) {
        w.SetTable(name);
        if (announce)
            ReportWorkProgress(target, "SQL - Update " + name);
        for (const QByteArray &c : columns)
            w.AddColumn(c);
    };
    table("Events", EventsColumns, true);
    table("Ini", IniColumns, false);
    table("PLU_Item", itemColumns(), true);
    table("PLU_Item_Delete", ItemDeleteColumns, false);
    table("PLU_Item_Modify", ItemModifyColumns, false);
    table("PLU_CountDown", CountDownColumns, true);
    table("PLU_Stock", stockColumns(), true);
    // Carries out the changes to PLU_Stock, the last table, before the indexes are looked at.
    w.SetTable({});
    ReportWorkProgress(target, "SQL - Update Indexes");
    // Must come after all tables: a rebuilt table has lost its indexes, and they are found missing
    // and made again here. The same holds for the triggers below.
    for (const NamedSql &index : MainIndexes) {
        if (!w.IndexExists(index.name))
            m_writer.Exec(index.sql);
    }
    ReportWorkProgress(target, "SQL - Update Triggers");
    for (const NamedSql &trigger : Triggers) {
        if (!w.TriggerExists(trigger.name))
            m_writer.Exec(trigger.sql);
    }
    transaction.Commit();
}

void TSrvDMS::UpdateClientSchema()
{
    std::lock_guard lock(m_writerLock);
    TSQLTransaction transaction(m_writer);
    TSchemaWork w(m_writer);
    w.SetTable("Client.Events");
    for (const QByteArray &c : EventsColumns)
        w.AddColumn(c);
    w.SetTable("Client.Ini");
    for (const QByteArray &c : ClientIniColumns)
        w.AddColumn(c);
    for (const char *table : {"PLU_Item", "PLU_Stock", "PLU_Item_Delete"}) {
        w.SetTable("Client." + QByteArray(table));
        // The wanted columns are read from the main database, not from the lists above, so the
        // seed has what the main tables really have, including old columns kept there. The main
        // schema must be up to date before this runs.
        for (const QByteArray &c : w.TableColumns(table))
            w.AddColumn(c);
    }
    w.SetTable({});
    for (const NamedSql &index : ClientIndexes) {
        if (!w.IndexExists(index.name))
            m_writer.Exec(index.sql);
    }
    transaction.Commit();
}

// ----- events -----

QDateTime TSrvDMS::ZeroDateTime()
{
    // Stands for "no time": the answer for unreadable text and for an event that was never set.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QByteArray TSrvDMS::DateTimeText(const QDateTime &time)
{
    // The year comes first and the fields have fixed widths, so these texts sort in order of time.
    // Milliseconds are dropped.
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
}

QByteArray TSrvDMS::NowText()
{
    return DateTimeText(QDateTime::currentDateTime());
}

QDateTime TSrvDMS::ParseSQLiteDate(const QByteArray &text)
{
    // Reads exactly length digits at from; text that is too short or holds another character
    // fails.
    auto number = [&text](int from, int length, int &value) {
        if (text.size() < from + length)
            return false;
        value = 0;
        for (int i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    // Accepts a date alone, or with hh:mm, hh:mm:ss or hh:mm:ss.zzz after one blank. "2026-03-05
    // 14:07" is read with 0 seconds; "2026-3-5" gives the zero date. Parts that are absent stay 0.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!number(0, 4, y) || text[4] != '-' || !number(5, 2, mo) || text[7] != '-' || !number(8, 2, d))
        return ZeroDateTime();
    if (text.size() > 10) {
        if (text[10] != ' ' || !number(11, 2, h) || text.size() < 16 || text[13] != ':' || !number(14, 2, mi))
            return ZeroDateTime();
        if (text.size() > 16 && (text[16] != ':' || !number(17, 2, s)))
            return ZeroDateTime();
        if (text.size() > 19 && (text[19] != '.' || !number(20, 3, ms)))
            return ZeroDateTime();
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid())
        return ZeroDateTime();
    return QDateTime(date, time);
}

QDateTime TSrvDMS::GetEventTime(TSQLiteDB &db, const QByteArray &name)
{
    StatementGuard st(db, db.Prepare("SELECT LastUpdate FROM Events WHERE Event = ? COLLATE NOCASE"));
    db.BindText(st.get(), 1, name);
    // An event that is not in the table gives the zero date, which is earlier than any real
    // update.
    if (db.Step(st.get()) != SQLITE_ROW)
        return ZeroDateTime();
    return ParseSQLiteDate(db.ColumnText(st.get(), 0));
}

void TSrvDMS::SetEvent(TSQLiteDB &db, const QByteArray &name, const QDateTime &time, const QByteArray &prefix)
{
    // Called only for its check: it throws when the prefix is not a plain database name. The
    // result is not used.
    if (!prefix.isEmpty())
        splitName(prefix + "Events");
    // REPLACE works through the unique Event column: setting a name again replaces its row instead
    // of adding a second one.
    StatementGuard st(
        db, db.Prepare("INSERT OR REPLACE INTO " + prefix + "Events(LastUpdate, Event) VALUES(?, ?)"));
    db.BindText(st.get(), 1, DateTimeText(time));
    db.BindText(st.get(), 2, name);
    db.Step(st.get());
}

// ----- reloads -----

void TSrvDMS::SetItemLoader(TS_PLU *loader)
{
    std::lock_guard lock(m_writerLock);
    m_loader = loader;
}

void TSrvDMS::SetStoreList(std::function<QStringList()> storeList)
{
    std::lock_guard lock(m_writerLock);
    m_storeList = std::move(storeList);
}

void TSrvDMS::ReloadStore(TSvrRxTx *target, const QByteArray &store)
{
    // Checked before the lock is taken or the database opened, so a bad number changes nothing.
    const QByteArray number = ItemStoreNumber(store);
    std::lock_guard lock(m_writerLock);
    if (!Connected())
        Open(target);
    if (!m_loader)
        throw std::runtime_error("The item loader is not running");
    // If something below throws before Finish, the destructor removes the temporary file, and
    // terminals keep the former seed.
    TSeedUpdate seed(*this, number);
    m_loader->LoadStoreRows(target, number, seed);
    // The stock pass: stores sharing a stock table share its event.
    TS_Stock(*this).LoadStock(target, number.left(2) + "_", &seed);
    // Store 001 gets the event "001 Reset". It is added after both loads, so it marks a complete
    // seed.
    seed.SetEvent(number + " Reset", QDateTime::currentDateTime());
    seed.Finish();
}

void TSrvDMS::RefreshAll(TSvrRxTx *target, bool force)
{
    std::lock_guard lock(m_writerLock);
    if (!Connected())
        Open(target);
    // The database remembers the folder it was built for. If that text is the same, the data is
    // kept; a folder that was moved or copied elsewhere gets a fresh database.
    const QByteArray dataPath = Cp1252::fromUnicode(DataPath());
    QByteArray stored;
    bool found = false;
    {
        // The inner block finalizes the statement before closeAll, since an unfinished one would
        // keep the writer connection in use.
        StatementGuard st(m_writer,
                          m_writer.Prepare("SELECT Value FROM Ini WHERE Section = ? COLLATE NOCASE"));
        m_writer.BindText(st.get(), 1, "Store:DataPath");
        if (m_writer.Step(st.get()) == SQLITE_ROW) {
            found = true;
            stored = m_writer.ColumnText(st.get(), 0);
        }
    }
    if (!force && found && stored == dataPath)
        return;

    closeAll();
    const QString file = DatabaseFile();
    removeFile(file);
    // An old journal or log left beside the new database could be applied to it by SQLite, so
    // these files go together with the main one.
    for (const char *sidecar : {"-journal", "-wal", "-shm"})
        removeFile(file + QLatin1String(sidecar));
    try {
        openWriter(target);
    } catch (...) {
        m_writer.Close();
        m_pool->CloseAll(false);
        throw;
    }
    reopenPool();
    {
        StatementGuard st(m_writer,
                          m_writer.Prepare("INSERT OR REPLACE INTO Ini(Section, Value) VALUES(?, ?)"));
        m_writer.BindText(st.get(), 1, "Store:DataPath");
        m_writer.BindText(st.get(), 2, dataPath);
        m_writer.Step(st.get());
    }
    const QStringList stores = m_storeList ? m_storeList() : QStringList();
    for (const QString &store : stores) {
        // Each store is tried by itself; an error is reported and logged, and the next store still
        // gets its reload.
        try {
            ReloadStore(target, Cp1252::fromUnicode(store));
        } catch (const std::exception &e) {
            const QByteArray text
                = "Reload of store " + Cp1252::fromUnicode(store) + " failed : " + errorText(e);
            ReportWorkProgress(target, text);
            StatusLog(text);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SQL command family

namespace {

// Declared column types that QUERY values are formatted by.
enum class ValueKind { Plain, Date, Time, DateTime };

ValueKind valueKind(const char *declared)
{
    // SQLite gives no declared type for an expression such as count(*) or max(LastUpdate), so
    // those values go out unchanged.
    if (!declared)
        return ValueKind::Plain;
    if (qstricmp(declared, "date") == 0)
        return ValueKind::Date;
    if (qstricmp(declared, "time") == 0)
        return ValueKind::Time;
    if (qstricmp(declared, "datetime") == 0 || qstricmp(declared, "timestamp") == 0)
        return ValueKind::DateTime;
    return ValueKind::Plain;
}

// The number of count digits at value[at]; -1 when one is no digit.
int digitsAt(QByteArrayView value, qsizetype at, int count)
{
    // The caller must make sure that at + count lies within the value. The -1 for a wrong
    // character makes the isValid checks of the callers fail.
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (value[i] < '0' || value[i] > '9')
            return -1;
        n = n * 10 + (value[i] - '0');
    }
    return n;
}

// Appends the text of a non-empty value of a date or time column.
void appendKindText(QByteArray &out, ValueKind kind, QByteArrayView value)
{
    // The layouts the loaders store, without a round trip through the local time zone.
    if (kind != ValueKind::Time && (value.size() == 10 || value.size() == 19)) {
        const bool dateOk = value[4] == '-' && value[7] == '-'
                            && QDate::isValid(digitsAt(value, 0, 4), digitsAt(value, 5, 2), digitsAt(value, 8, 2));
        const bool timeOk = value.size() == 10
                            || (value[10] == ' ' && value[13] == ':' && value[16] == ':'
                                && QTime::isValid(digitsAt(value, 11, 2), digitsAt(value, 14, 2),
                                                  digitsAt(value, 17, 2)));
        if (dateOk && timeOk) {
            // A date column drops the time: "2026-03-05 14:07:00" gives "2026-03-05". In a
            // datetime column "2026-03-05" gets " 00:00:00.000" and the longer form gets ".000".
            if (kind == ValueKind::Date) {
                out.append(value.first(10));
                return;
            }
            out.append(value);
            out.append(value.size() == 10 ? QByteArrayView(" 00:00:00.000") : QByteArrayView(".000"));
            return;
        }
    }
    const QByteArray bytes = value.toByteArray();
    QDateTime when = TSrvDMS::ParseSQLiteDate(bytes);
    // The zero date is both the sign of failure and a date that can be stored, so the text itself
    // decides which one it is.
    if (when == TSrvDMS::ZeroDateTime() && !bytes.startsWith("1899-12-30")) {
        if (kind != ValueKind::Time) {
            out.append(value);
            return;
        }
        // The length picks the layout: "14:07" has 5 characters and is read as hh:mm, "14:07:30"
        // has 8 and is read as hh:mm:ss, and longer text must have milliseconds.
        const QTime t = QTime::fromString(QString::fromLatin1(bytes),
                                          value.size() > 8       ? QStringLiteral("hh:mm:ss.zzz")
                                              : value.size() > 5 ? QStringLiteral("hh:mm:ss")
                                                                 : QStringLiteral("hh:mm"));
        if (!t.isValid()) {
            out.append(value);
            return;
        }
        // A time alone is put on the zero date, so the formatting below can work on one QDateTime.
        when = QDateTime(TSrvDMS::ZeroDateTime().date(), t);
    }
    if (kind == ValueKind::Date)
        out.append(when.toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
    else if (kind == ValueKind::Time)
        out.append(when.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1());
    else
        out.append(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1());
}

} // namespace

QByteArray TSrvDMS::FieldText(const QByteArray &declaredType, const QByteArray &value)
{
    const ValueKind kind = valueKind(declaredType.constData());
    // An empty value stays empty and does not turn into the zero date.
    if (kind == ValueKind::Plain || value.isEmpty())
        return value;
    QByteArray out;
    appendKindText(out, kind, value);
    return out;
}

namespace {

// DATA block lines of a query: the header, one line per row, one empty line. Each row line is built
// in one buffer straight from SQLite's column texts, the column kinds worked out once.
QList<QByteArray> queryLines(TSQLiteDB &db, const QByteArray &sql)
{
    // The lines are all gathered before the caller replies, so an error in a late row still gives
    // a clean error line and no half block.
    StatementGuard st(db, prepareOne(db, sql, true));
    sqlite3_stmt *statement = st.get();
    const int columns = db.ColumnCount(statement);
    std::vector<ValueKind> kinds(size_t(std::max(columns, 0)));
    QByteArray header;
    for (int i = 0; i < columns; ++i) {
        if (i)
            header += FieldBar;
        header += sqlite3_column_name(statement, i);
        kinds[size_t(i)] = valueKind(sqlite3_column_decltype(statement, i));
    }
    QList<QByteArray> lines{header};
    qsizetype bytes = header.size();
    std::vector<QByteArrayView> values(kinds.size());
    QByteArray dated;
    while (db.Step(statement) == SQLITE_ROW) {
        // The column texts first (each stays valid until the next step), then the line in one piece.
        qsizetype room = columns;
        for (int i = 0; i < columns; ++i) {
            // The text is asked for before its length, because column_text may convert the value
            // and so change the byte count. NULL gives an empty view and looks like an empty text
            // in the reply.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            values[size_t(i)] = QByteArrayView(text, text ? sqlite3_column_bytes(statement, i) : 0);
            room += values[size_t(i)].size();
            // A date or time text grows by at most 13 or becomes one of at most 23.
            if (kinds[size_t(i)] != ValueKind::Plain)
                room += 24;
        }
        // Filled without clearing it first; the truncate below cuts off the bytes that were not
        // written.
        QByteArray line(room, Qt::Uninitialized);
        char *at = line.data();
        for (int i = 0; i < columns; ++i) {
            if (i)
                *at++ = '\xA6';
            QByteArrayView value = values[size_t(i)];
            if (kinds[size_t(i)] != ValueKind::Plain && !value.isEmpty()) {
                // Sets the length to 0 but keeps the memory, so dates in later rows need no new
                // allocation. The view taken below is valid until dated changes again.
                dated.resize(0);
                appendKindText(dated, kinds[size_t(i)], value);
                value = dated;
            }
            const qsizetype used = at - line.constData();
            if (used + value.size() + columns > line.size()) {
                // Only a date text longer than any layout gets here.
                line.resize(used + value.size() + room);
                // resize may move the buffer, so the write position is worked out anew from the
                // number of bytes already used.
                at = line.data() + used;
            }
            // An empty view may hold a null pointer, which memcpy must not be given even for 0
            // bytes.
            if (!value.isEmpty())
                std::memcpy(at, value.data(), size_t(value.size()));
            at += value.size();
        }
        line.truncate(at - line.constData());
        // The 2 stands for the line end, so many short or empty rows count towards the limit as
        // well.
        bytes += line.size() + 2;
        if (bytes > MaxReplyBytes)
            throw EPeerStopped("SQL - Reply too large");
        lines << std::move(line);
    }
    lines << QByteArray();
    return lines;
}

QByteArray firstValue(TSQLiteDB &db, const QByteArray &sql)
{
    StatementGuard st(db, prepareOne(db, sql, true));
    // A query without a row gives an empty text, not an error.
    return db.Step(st.get()) == SQLITE_ROW ? db.ColumnText(st.get(), 0) : QByteArray();
}

// The reply's "DATA" block, then the OK line.
void replyDataBlock(TSvrRxTx &c, const QList<QByteArray> &lines)
{
    AddReply(&c, "DATA");
    for (const QByteArray &line : lines)
        AddReply(&c, line);
    AddReply(&c, FieldBar + "DATA");
    ReplyOK(&c);
}

void execOne(TSQLiteDB &db, const QByteArray &sql)
{
    StatementGuard st(db, prepareOne(db, sql, false));
    // Steps to the end, so a statement that returns rows, such as INSERT with RETURNING, also
    // completes. The rows are dropped.
    while (db.Step(st.get()) == SQLITE_ROW) {
    }
}

} // namespace

void TSrvDMS::SQL_Command(TSvrRxTx &c)
{
    if (!NeedFields(&c, 2, "STAT" + FieldBar))
        return;
    const QByteArray word = c.Field(2);
    if (word == "QUERY")
        SQL_Query(c);
    else if (word == "EXEC")
        SQL_Exec(c);
    else if (word == "COUNT")
        SQL_Count(c);
    else if (word == "EVENT")
        SQL_Event(c);
    else if (word == "FIELDS")
        SQL_Fields(c);
    else if (word == "TABLES")
        SQL_Tables(c);
    else if (word == "HAVETABLE")
        SQL_HaveTable(c);
    else if (word == "HELP")
        AddHelpText(&c, HelpFamily::Sql);
    else
        UnknownCommand(&c, word);
}

template <class Read> auto TSrvDMS::onReader(const TSvrRxTx &c, Read read)
{
    if (isOperator(c)) {
        // The operator reads on the writer connection, without a deadline or the peers'
        // authorizer, and so waits while a reload holds the lock.
        std::lock_guard lock(m_writerLock);
        return read(m_writer);
    }
    auto lease = m_pool->Take();
    // Declared after the lease and so destroyed before it: the stop check is off before the
    // connection goes back to the pool.
    PeerDeadline deadline(**lease, c, MaxSeconds());
    return deadline.run([&] { return read(**lease); });
}

void TSrvDMS::SQL_Query(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("SQL_Query");
    if (!NeedFields(&c, 3, prefix))
        return;
    try {
        // onReader has returned its lease by the time replyDataBlock starts, so writing the reply
        // does not hold up a database that is about to be closed.
        replyDataBlock(c, onReader(c, [&](TSQLiteDB &db) { return queryLines(db, c.RawField(3)); }));
    } catch (const std::exception &e) {
        AddReply(&c, errorLine(prefix, e));
    }
}

void TSrvDMS::SQL_Exec(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("SQL_Exec");
    if (!NeedFields(&c, 3, prefix))
        return;
    // The right to change is tested before the lock, so a refused peer does not wait for a running
    // reload.
    if (!peerMayChange(c, prefix))
        return;
    try {
        // Taken for a peer as well, although it writes on its own connection: SQLite allows one
        // writer at a time, and this keeps the server's own writes from meeting the peer's.
        std::lock_guard lock(m_writerLock);
        if (isOperator(c)) {
            // Goes directly to the writer, without the single-statement check and the deadline
            // that a peer's text gets.
            m_writer.Exec(c.RawField(3));
        } else {
            auto lease = m_pool->Take();
            PeerDeadline deadline(**lease, c, MaxSeconds());
            deadline.run([&] { execOne(**lease, c.RawField(3)); });
        }
        ReplyOK(&c);
    } catch (const std::exception &e) {
        AddReply(&c, errorLine(prefix, e));
    }
}

void TSrvDMS::SQL_Count(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("SQL_Count");
    if (!NeedFields(&c, 3, prefix))
        return;
    try {
        const QByteArray source = c.RawField(3);
        // A blank marks a query: "SELECT * FROM PLU_Item" is put in brackets as a subquery, while
        // "PLU_Item" follows "from" as a table name.
        const QByteArray sql = "select count(*) as count from "
                               + (source.contains(' ') ? "(" + source + ")" : source);
        const QByteArray count = onReader(c, [&](TSQLiteDB &db) { return firstValue(db, sql); });
        AddReply(&c, "Count" + FieldBar + count);
        ReplyOK(&c);
    } catch (const std::exception &e) {
        AddReply(&c, errorLine(prefix, e));
    }
}

void TSrvDMS::SQL_Event(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("SQL_Query");
    if (!NeedFields(&c, 3, prefix))
        return;
    const QByteArray verb = c.Field(3);
    // The count must be exactly 4, so an event name that itself holds the field separator is
    // refused and not cut short.
    if ((verb != "GET" && verb != "SET") || c.FieldCount() != 4) {
        AddReply(&c, "STAT" + FieldBar + "Syntax Error  : " + trimBytes(c.Parser().Line()));
        return;
    }
    try {
        const QByteArray name = c.RawField(4);
        if (verb == "GET") {
            // Reading needs no right to change. An unknown event is answered with 1899-12-30
            // 00:00:00.
            auto lease = m_pool->Take();
            AddReply(&c, "LastUpdate" + FieldBar + DateTimeText(GetEventTime(**lease, name)));
        } else {
            if (!peerMayChange(c, prefix))
                return;
            if (name.size() > EventNameMax)
                throw std::runtime_error("Event name longer than " + std::to_string(EventNameMax)
                                         + " characters : " + name.toStdString());
            std::lock_guard lock(m_writerLock);
            // Checked under the lock, which Close takes too, so the database cannot be closed
            // between this check and the write.
            if (!Connected())
                throw std::runtime_error("The item database is not open");
            SetEvent(m_writer, name, QDateTime::currentDateTime());
        }
        ReplyOK(&c);
    } catch (const std::exception &e) {
        AddReply(&c, errorLine(prefix, e));
    }
}

void TSrvDMS::SQL_Fields(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("SQL_Fields");
    if (!NeedFields(&c, 3, prefix))
        return;
    try {
        auto lease = m_pool->Take();
        TSQLiteDB &db = **lease;
        StatementGuard st(db, db.Prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name LIKE ?"));
        db.BindText(st.get(), 1, c.RawField(3));
        // An unknown table is answered with an empty block and OK, not with an error.
        const QList<QByteArray> lines
            = db.Step(st.get()) == SQLITE_ROW ? CreateTextColumns(db.ColumnText(st.get(), 0)) : QList<QByteArray>();
        replyDataBlock(c, lines);
    } catch (const std::exception &e) {
        AddReply(&c, prefix + errorText(e));
    }
}

void TSrvDMS::SQL_Tables(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("SQL_Tables");
    try {
        auto lease = m_pool->Take();
        TSQLiteDB &db = **lease;
        // Lists the tables of the main file in the order of its schema table; no sorting is done.
        StatementGuard st(db, db.Prepare("SELECT name FROM sqlite_master WHERE type='table'"));
        QList<QByteArray> names;
        while (db.Step(st.get()) == SQLITE_ROW)
            names << db.ColumnText(st.get(), 0);
        replyDataBlock(c, names);
    } catch (const std::exception &e) {
        AddReply(&c, prefix + errorText(e));
    }
}

void TSrvDMS::SQL_HaveTable(TSvrRxTx &c)
{
    const QByteArray prefix = prefixOf("SQL_HaveTable");
    if (!NeedFields(&c, 3, prefix))
        return;
    try {
        auto lease = m_pool->Take();
        TSQLiteDB &db = **lease;
        StatementGuard st(db,
                          db.Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE ?"));
        db.BindText(st.get(), 1, c.RawField(3));
        // LIKE ignores the case of ASCII letters, so plu_item finds PLU_Item.
        const bool found = db.Step(st.get()) == SQLITE_ROW;
        AddReply(&c, "HaveTable" + FieldBar + (found ? "True" : "False"));
        ReplyOK(&c);
    } catch (const std::exception &e) {
        AddReply(&c, prefix + errorText(e));
    }
}

} // namespace norvik
