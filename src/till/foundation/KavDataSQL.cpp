/*
 * Keeps a local SQLite copy of the store's items usable across schema changes, replacement of the
 * whole file and loss of the server. Init drives it: it creates missing local tables, decides
 * whether the file must be replaced by the store's seed, makes sure the item tables and indexes
 * exist and starts the refresh. Schema work goes through one shared work set, which
 * AddSchemaColumn fills column by column and ApplyTableSchema writes and clears, so the columns of
 * one table must be added together. The connection is closed only for a file swap, after the item
 * update thread has been paused.
 */
#include "KavDataSQL.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/base/MiscFuncs.h"
#include "core/base/RxTx.h"
#include "KavIni.h"
#include "KavSQL_PLU.h"
#include "KavStore.h"
#include "PLUUpdateThread.h"
#include "PosChat.h"
#include "sqlite/SchemaLines.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace norvik {


namespace {

// The Ini entry that remembers which data path the cache was last started with; Init compares it
// with the current one.
const QByteArray DataPathSection = "Store:DataPath";

// SQLite finds these files by the database's name alone, so leftovers would be taken as belonging
// to whatever file gets that name next. Files that do not exist are passed over.
void removeSidecars(const QString &file)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

} // namespace

TDMS::TDMS(const TillServices &services, TStore *store, const QString &programFolder)
    : m_services(services)
    , m_store(store)
{
    m_programFolder = programFolder.isEmpty() ? m_services.Paths.GetExePath() : programFolder;
    if (!m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';
    m_cacheFile = FileResolver::resolve(m_programFolder, QStringLiteral("Client.SQD"));
    PosDB.SetDatabaseFile(m_cacheFile);
    // Set before the first open and run on later opens too, because SQLite keeps the busy timeout
    // and the synchronous setting per connection. In WAL mode readers and a writer do not block
    // each other.
    PosDB.SetOpenHook([](TSQLiteDB &db) {
        db.SetBusyTimeout(BusyTimeoutMs);
        db.Exec("PRAGMA journal_mode=WAL");
        db.Exec("PRAGMA synchronous=NORMAL");
    });
    openCache();
}

TDMS::~TDMS()
{
    // The item record holds statements on PosDB, so it has to go before the connection closes.
    m_plu.reset();
    PosDB.Close();
}

QString TDMS::BackupFile() const
{
    return FileResolver::resolve(m_programFolder, QStringLiteral("Client.SQB"));
}

void TDMS::openCache()
{
    PosDB.Open();
}

void TDMS::closeCache()
{
    // SQLite does not fully close a connection that still has prepared statements, and resetCache
    // needs the file released.
    if (m_plu)
        m_plu->CloseStatements();
    PosDB.Close();
}

// ---- queries ----

void TDMS::ExecSQL(const QByteArray &SQL)
{
    PosDB.Exec(SQL);
}

bool TDMS::OpenQuery(TSQLQuery &Query, const QByteArray &SQL)
{
    // A query still in use by its owner would lose its statement, so this counts as a programming
    // error.
    if (Query.Prepared())
        throw AssertionFailure(Module, "Table unexpectedly open");
    return Query.Open(SQL);
}

qint64 TDMS::Count(const QByteArray &Source)
{
    TSQLQuery q(&PosDB);
    // A blank marks Source as a select, which needs parentheses to stand after FROM; a bare name
    // such as "PLU_Item" is used as it is.
    const QByteArray from = Source.contains(' ') ? "(" + Source + ")" : Source;
    return q.Open("select count(*) as count from " + from) ? q.FieldAsInteger("count") : 0;
}

// The comparison is case-sensitive, so Name must be spelled as the table was created. Views and
// indexes do not count.
bool TDMS::TableExists(const QByteArray &Name)
{
    TSQLQuery q(&PosDB);
    q.SetSQL("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?1");
    q.BindText(1, Name);
    return q.Open() && q.FieldAsInteger("count(*)") > 0;
}

QDateTime TDMS::GetLocalEventTime(const QByteArray &Name)
{
    // A missing table, like a missing event, gives the zero time instead of an error, since Init
    // may ask this of an incomplete cache.
    if (!TableExists("Events"))
        return ZeroDateTime();
    TSQLQuery q(&PosDB);
    q.SetSQL("SELECT LastUpdate FROM Events WHERE Event = ?1 COLLATE NOCASE");
    q.BindText(1, Name);
    return q.Open() ? ParseSQLiteDateText(q.ColumnText(0)) : ZeroDateTime();
}

QDateTime TDMS::GetServerEventTime(const QByteArray &Name)
{
    TRxTx rx;
    rx.AddLine("SQL" + FieldBar + "EVENT" + FieldBar + "GET" + FieldBar + Name);
    try {
        // A refused or failed request also ends in the zero time. If the cache has no time either,
        // the two are equal and Init sees no reason for a reset.
        if (!m_services.Server.SendQuery(rx, QueryTimeOut))
            return ZeroDateTime();
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("TDMS.GetServerEventTime - ") + QString::fromLocal8Bit(e.what()));
        return ZeroDateTime();
    }
    return ParseSQLiteDateText(rx.GetValue("LastUpdate"));
}

QByteArray TDMS::FieldText(const QByteArray &DeclaredType, const QByteArray &Value)
{
    return SQLiteFieldText(DeclaredType, Value);
}

// ---- schema ----

bool TDMS::ValidColumnDefinition(const QByteArray &Definition)
{
    // The definition goes into CREATE TABLE as text, so only this narrow form passes. "Event
    // char(40) unique" is accepted; "Event char(40) unique not null" is not, because the order of
    // the clauses is fixed. The pattern also guarantees the blank after the name on which
    // AddSchemaColumn relies.
    static const QRegularExpression pattern(
        QStringLiteral(
            "^[A-Za-z_][A-Za-z0-9_]* (char\\(\\d{1,4}\\)|integer|boolean|money|float|date|datetime|memo)"
            "( not null)?( default (-?\\d+(\\.\\d+)?|true|false))?( unique)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return Definition.size() <= 200 && pattern.match(QString::fromLatin1(Definition)).hasMatch();
}

void TDMS::AddSchemaColumn(const QByteArray &Table, const QByteArray &Definition)
{
    if (!IsSqlIdentifier(Table))
        throw EKavSQLError("Bad table name \"" + Table.left(40).toStdString() + "\"");
    if (!ValidColumnDefinition(Definition))
        throw EKavSQLError("Bad column definition \"" + Definition.left(80).toStdString() + "\"");
    const QByteArray table = Table.left(30);
    if (table != m_table) {
        // Moving on to another table writes the previous one first. A failure there is logged by
        // ApplyTableSchema and does not stop this call.
        if (!m_table.isEmpty())
            ApplyTableSchema();
        m_table = table;
        m_kept.clear();
        m_changed.clear();
        m_new.clear();
        const QByteArray backup = table + "_BAK";
        if (!TableExists(table) && TableExists(backup)) {
            // A rebuild that stopped half-way: the rows are in the backup.
            PosDB.Exec("ALTER TABLE " + backup + " RENAME TO " + table);
            TillLog(QStringLiteral("TDMS - table ") + QString::fromLatin1(table) +
                    " restored from its backup");
        }
        // Looked up after the restore above, so a table recovered from its backup counts as
        // existing and keeps its rows.
        m_newTable = !TableExists(table);
        if (!m_newTable) {
            TSQLQuery q(&PosDB);
            q.SetSQL("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1");
            q.BindText(1, table);
            if (q.Open()) {
                // Brings the stored column lines into the "name=definition" form of the work set,
                // so they can be compared with the wanted line as plain text.
                for (QByteArray line : CreateTextColumns(q.ColumnText(0))) {
                    const qsizetype blank = line.indexOf(' ');
                    if (blank > 0)
                        line[blank] = '=';
                    m_kept << line;
                }
            }
            if (m_kept.isEmpty()) {
                // A text that is no column list (a table made by CREATE TABLE ... AS): its columns.
                TSQLQuery info(&PosDB);
                if (info.Open("PRAGMA table_info(" + table + ")")) {
                    // Open already stands on the first row, so the row is read before the next
                    // step.
                    do {
                        QByteArray line = info.FieldAsString("name") + "=" + info.FieldAsString("type");
                        if (info.FieldAsInteger("notnull"))
                            line += " not null";
                        m_kept << line;
                    } while (info.Step() == TSQLQuery::Row);
                }
            }
        }
    }
    QByteArray wanted = Definition;
    // "Event char(40) unique" becomes "Event=char(40) unique".
    wanted[wanted.indexOf(' ')] = '=';
    const QByteArray name = ColumnEntryName(wanted);
    for (qsizetype i = 0; i < m_kept.size(); ++i) {
        if (ColumnEntryName(m_kept[i]).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Names match without regard to case, but the whole line must be identical to count as
        // unchanged. A differing column moves to the changed list and so behind the kept ones in
        // the rebuilt table.
        if (m_kept[i] != wanted) {
            m_kept.removeAt(i);
            m_changed << wanted;
        }
        return;
    }
    // A column that is already waiting in the work set is not added twice; the first definition
    // stands.
    for (const QByteArray &line : m_changed + m_new)
        if (ColumnEntryName(line).compare(name, Qt::CaseInsensitive) == 0)
            return;
    m_new << wanted;
}

bool TDMS::ApplyTableSchema()
{
    // Nothing to change counts as success. The work set then stays as it is, which is why Init
    // clears m_table before it starts.
    if (m_table.isEmpty() || (m_new.isEmpty() && m_changed.isEmpty()))
        return true;
    const QByteArray table = m_table;
    const QList<QByteArray> columns = m_kept + m_changed + m_new;
    QByteArray create = "CREATE TABLE " + table + " ( \r\n";
    for (qsizetype i = 0; i < columns.size(); ++i)
        create += ColumnEntryDefinition(columns[i]) + (i + 1 < columns.size() ? ",\r\n" : "\r\n");
    create += ");";
    bool ok = true;
    try {
        // With no known column to copy, a rebuild would drop the old table without being able to
        // bring its rows back.
        if (!m_newTable && m_kept.isEmpty() && m_changed.isEmpty())
            throw EKavSQLError("the stored table text lists no columns");
        // SQLite treats CREATE and DROP as part of the transaction, so an exception before Commit
        // undoes the whole rebuild.
        TSQLTransaction transaction(PosDB);
        if (m_newTable) {
            PosDB.Exec(create);
        } else {
            const QByteArray backup = table + "_BAK";
            QList<QByteArray> names;
            // Only columns the old table already has can be copied. New ones take their default or
            // NULL, so a new "not null" column needs a default if the table holds rows.
            for (const QByteArray &line : m_kept + m_changed)
                names << ColumnEntryName(line);
            if (TableExists(backup))
                PosDB.Exec("DROP TABLE " + backup);
            PosDB.Exec("CREATE TABLE " + backup + " AS SELECT * FROM " + table);
            // Dropping a table also drops its indexes; ensureItemTables creates those of the item
            // tables again.
            PosDB.Exec("DROP TABLE " + table);
            PosDB.Exec(create);
            // Both sides name the columns, because the rebuilt table may have them in another
            // order than the backup.
            PosDB.Exec("INSERT INTO " + table + "(" + names.join(", ") + ") SELECT " + names.join(", ") +
                       " FROM " + backup);
            PosDB.Exec("DROP TABLE " + backup);
        }
        transaction.Commit();
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("TDMS.ApplyTableSchema ") + QString::fromLatin1(table) + " - " +
                QString::fromLocal8Bit(e.what()));
        ok = false;
    }
    // Cleared after a failure too, so the next AddSchemaColumn reads the table's real state again.
    m_table.clear();
    m_newTable = false;
    m_kept.clear();
    m_changed.clear();
    m_new.clear();
    return ok;
}

// Only fills the work set; the caller still has to run ApplyTableSchema. True can also mean that
// the server's block held no lines.
bool TDMS::SyncTableSchema(const QByteArray &Table)
{
    if (!IsSqlIdentifier(Table))
        return false;
    TRxTx rx;
    rx.AddLine("SQL" + FieldBar + "FIELDS" + FieldBar + Table);
    try {
        if (!m_services.Server.SendQuery(rx, QueryTimeOut))
            return false;
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("TDMS.SyncTableSchema - ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
    const QByteArrayList &reply = rx.ReplyLines;
    qsizetype begin = -1, end = -1;
    for (qsizetype i = 0; i < reply.size(); ++i) {
        if (begin < 0 && reply[i].startsWith("DATA"))
            begin = i;
        else if (begin >= 0 && reply[i].startsWith(FieldBar + "DATA")) {
            end = i;
            break;
        }
    }
    if (begin < 0 || end < 0)
        return false;
    // Every line is checked before the first is added, so a refused definition leaves the work set
    // untouched.
    QList<QByteArray> lines;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const QByteArray line = reply[i].trimmed();
        if (line.isEmpty())
            continue;
        if (!ValidColumnDefinition(line)) {
            TillLog(QStringLiteral("TDMS.SyncTableSchema ") + QString::fromLatin1(Table) +
                    " - the server sent a column definition that is not accepted: " +
                    Cp1252::toUnicode(line.left(80)));
            return false;
        }
        lines << line;
    }
    for (const QByteArray &line : lines)
        AddSchemaColumn(Table, line);
    return true;
}

// ---- settings of the cache ----

QString TDMS::StoreNumber()
{
    return m_store ? m_store->GetStoreNumber() : QString();
}

QString TDMS::PublishedStoreNumber() const
{
    return m_store ? m_store->PublishedStoreNumber() : QString();
}

TSendQueryEvent TDMS::MainRequestPath()
{
    return [this](TRxTx &rx, int timeOut) { return m_services.Server.SendQuery(rx, timeOut); };
}

void TDMS::SetThreadRequestPath(TSendQueryEvent Path)
{
    std::lock_guard lock(m_pathMutex);
    m_threadPath = std::move(Path);
}

TSendQueryEvent TDMS::ThreadRequestPath() const
{
    // Returns a copy, so the request itself runs without holding the lock.
    std::lock_guard lock(m_pathMutex);
    return m_threadPath;
}

// Null means that there is no entry, which Init tells apart from an entry that is empty.
QByteArray TDMS::iniValue(const QByteArray &section)
{
    if (!TableExists("Ini"))
        return {};
    TSQLQuery q(&PosDB);
    q.SetSQL("SELECT Value FROM Ini WHERE Section = ?1 COLLATE NOCASE");
    q.BindText(1, section);
    if (!q.Open())
        return {};
    QByteArray value = q.ColumnText(0);
    if (value.isNull())
        value = QByteArray("");
    return value;
}

void TDMS::setIniValue(const QByteArray &section, const QByteArray &value)
{
    // Ini has no unique key on Section, so the old row is deleted and the new one inserted. The
    // transaction keeps the entry from vanishing between the two.
    TSQLTransaction transaction(PosDB);
    TSQLQuery q(&PosDB);
    q.SetSQL("DELETE FROM Ini WHERE Section = ?1 COLLATE NOCASE");
    q.BindText(1, section);
    q.Step();
    q.SetSQL("INSERT INTO Ini(Section, Value) VALUES(?1, ?2)");
    q.BindText(1, section);
    q.BindText(2, value);
    q.Step();
    q.Finalize();
    transaction.Commit();
}

// ---- start and reset ----

void TDMS::ensureItemTables()
{
    // Asks the server for a definition only if the table is missing; an existing table keeps its
    // columns here.
    for (const char *table : {"PLU_Item", "PLU_Stock"})
        if (!TableExists(table) && SyncTableSchema(table))
            ApplyTableSchema();
    if (TableExists("PLU_Item")) {
        // The unique index allows one row per store and item number. The second serves comparisons
        // that ignore case, for which SQLite cannot use the first.
        PosDB.Exec("CREATE UNIQUE INDEX IF NOT EXISTS PLU_Item_Unique ON PLU_Item(Store, PLU_NUM)");
        PosDB.Exec("CREATE INDEX IF NOT EXISTS PLU_Item_NoCase ON PLU_Item(PLU_NUM COLLATE NOCASE)");
    }
    if (TableExists("PLU_Stock")) {
        PosDB.Exec(
            "CREATE UNIQUE INDEX IF NOT EXISTS PLU_Stock_Unique ON PLU_Stock(Store, PLU_NUM, StockCode)");
        PosDB.Exec("CREATE INDEX IF NOT EXISTS PLU_Stock_NoCase ON PLU_Stock(PLU_NUM COLLATE NOCASE)");
    }
}

// Replaces the cache file with the store's seed. The seed is copied beside the cache and checked
// there, and only then renamed over it, so a bad or incomplete seed does not reach the cache's
// name.
bool TDMS::resetCache(const QString &store, QString *reason)
{
    const QString data = m_services.Paths.DataPath;
    const QString seedName = QStringLiteral("CLNT_") + store + QStringLiteral(".SQD");
    if (data.isEmpty() || !FileResolver::exists(data, seedName)) {
        *reason = QStringLiteral("seed file ") + seedName + QStringLiteral(" not found in ") + data;
        return false;
    }
    const QString seed = FileResolver::resolve(data, seedName);
    const QString fresh = m_cacheFile + QStringLiteral(".new");

    // The item update thread holds no connection while the file is replaced.
    std::unique_lock<std::mutex> pause;
    // The lock is held until the method returns, so the thread goes on only after the cache is
    // open again.
    if (m_plu)
        pause = m_plu->UpdateThread().Pause();
    closeCache();
    bool ok = false;
    try {
        // Clears what an interrupted earlier attempt may have left.
        removeSidecars(fresh);
        QFile::remove(fresh);
        MiscFuncs::FileCopy(seed, fresh);
        {
            // The inner block closes this connection before the file is renamed.
            TSQLiteDB check(fresh, TSQLiteDB::OpenMode::Existing);
            TSQLQuery q(&check);
            if (!q.Open("PRAGMA quick_check") || q.ColumnText(0) != "ok")
                throw EKavSQLError("the seed failed its check");
            q.Finalize();
            if (!q.Open("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                        "name IN ('PLU_Item', 'PLU_Stock', 'Events')") ||
                q.ColumnText(0) != "3")
                throw EKavSQLError("the seed lacks PLU_Item, PLU_Stock or Events");
        }
        removeSidecars(fresh);
        if (QFile::exists(m_cacheFile))
            MiscFuncs::FileCopy(m_cacheFile, BackupFile());
        // The old cache's side files must be gone before the new file takes over the name.
        removeSidecars(m_cacheFile);
        if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_cacheFile).constData()) !=
            0)
            throw std::runtime_error(std::string("cannot rename the new cache: ") + std::strerror(errno));
        ok = true;
    } catch (const std::exception &e) {
        *reason = QString::fromLocal8Bit(e.what());
        QFile::remove(fresh);
        removeSidecars(fresh);
    }
    // Runs after success and failure alike. If the rename was not reached, this opens the previous
    // cache file again.
    openCache();
    return ok;
}

void TDMS::Init(bool Force)
{
    // Created even without a server, so SQL_PLU is usable offline once Init has run.
    if (!m_plu)
        m_plu = std::make_unique<TSQL_PLU>(*this);
    if (!m_services.Server.ServerConnected())
        return;
    // A path that has already been set is kept.
    if (!ThreadRequestPath())
        if (TPosChat *link = m_services.Server.MainLink())
            SetThreadRequestPath(link->RequestPath());

    m_table.clear();
    // Columns for Ini write out Events, those for PLU_Item_Delete write out Ini, and the
    // ApplyTableSchema below writes whichever table came last.
    if (!TableExists("Events")) {
        AddSchemaColumn("Events", "LastUpdate datetime not null");
        AddSchemaColumn("Events", "Event char(40) unique");
    }
    if (!TableExists("Ini")) {
        AddSchemaColumn("Ini", "Section char(40)");
        AddSchemaColumn("Ini", "Value char(120)");
    }
    if (!TableExists("PLU_Item_Delete"))
        SyncTableSchema("PLU_Item_Delete");
    ApplyTableSchema();

    const QByteArray dataPath = Cp1252::fromUnicode(m_services.Paths.DataPath);
    const QByteArray stored = iniValue(DataPathSection);
    // A changed data path forces a reset. A cache without the entry does not, since there is
    // nothing to compare.
    if (!stored.isNull() && stored != dataPath)
        Force = true;

    const QString store = StoreNumber();
    // The number becomes part of the seed's file name and of the event name, so nothing below runs
    // without a valid one. The data path is not stored either, so a change is noticed again next
    // time.
    if (!ValidItemStore(Cp1252::fromUnicode(store))) {
        TillLog(QStringLiteral("Item cache not refreshed: \"") + store + "\" is not a store number");
        return;
    }
    bool reset = Force;
    if (!Force) {
        // For store 100 the event is "100 Reset"; a server time later than the cache's own asks
        // for a reset.
        const QByteArray event = Cp1252::fromUnicode(store) + " Reset";
        reset = GetServerEventTime(event) > GetLocalEventTime(event);
    }
    bool resetFailed = false;
    if (reset) {
        QString reason;
        if (!resetCache(store, &reason)) {
            TillLog(QStringLiteral("Item cache reset failed: ") + reason);
            resetFailed = true;
        }
    }
    // Comes after the reset, because the swapped-in file brings its own tables and may lack the
    // indexes.
    ensureItemTables();
    // A reset that is still due is tried again at the next start.
    if (!resetFailed)
        setIniValue(DataPathSection, dataPath);
    // Also runs after a failed reset, then on the cache that was reopened.
    m_plu->UpdateAllFromServer(false);
}

} // namespace norvik
