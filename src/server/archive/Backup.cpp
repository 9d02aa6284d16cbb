/*
 * Moves sales older than a given number of days from the live header and line tables into archive
 * tables. The live tables are held in exclusive use and read through a mapping; old rows are
 * appended to the _OLD tables and kept rows to emptied _TMP tables. Once all rows are flushed,
 * renames swap the _TMP tables in, the former live files are deleted and the indexes are rebuilt.
 * A failure up to the end of the renames puts the names back and cuts the archive to its former
 * length. The state shared between runs is a test hook behind a mutex.
 */
#include "server/archive/Backup.h"

#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxIndex.h"
#include "schema/FieldValues.h"
#include "server/protocol/DataType.h"
#include "server/protocol/StatusLog.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace norvik
{

using FileResolver::nativePath;

using dbf::DbfTable;

namespace
{

// Guards g_hook, which one thread may set while a run on another asks it.
std::mutex g_hookMutex;
TArchiveFileHook g_hook;

// Without a hook each step is allowed. The hook is copied under the mutex and called after its
// release, so a hook that itself calls SetArchiveFileHook does not deadlock.
bool hookAllows(const char *operation, const QString &from, const QString &to = {})
{
    TArchiveFileHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    return !hook || hook(operation, from, to);
}

QByteArray baseName(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).fileName());
}

// Has to be called before anything else that can change errno, since it reads the value the last
// failed call left.
std::string errnoText()
{
    return std::strerror(errno);
}

// Anything under the name, a link too (lstat: nothing followed, nothing opened).
bool fileExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The memo file of a table path and of the name it moves to.
QString memoOf(const QString &path)
{
    return QString::fromStdString(DbfTable::memoPath(nativePath(path)));
}

// Strips blanks and NUL bytes at both ends, so that a number padded left in one table and right in
// the other gives the same key: "  123" and "123  " both become "123". The result still points
// into the caller's bytes.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// Built byte by byte in the little-endian order of the table header, so alignment and host byte
// order do not matter; the casts keep bytes above 0x7F from being sign-extended. Bytes 2C 01 00 00
// give 300.
std::uint32_t le32(const char *p)
{
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8
           | std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}

int le16(const char *p)
{
    return int(std::uint8_t(p[0])) | int(std::uint8_t(p[1])) << 8;
}

// Opens a table for exclusive use, trying as a record lock is tried (LockRetry::Server) and
// telling the terminal that it waits.
// From here on the table's bytes are read and written only through the descriptor the table holds:
// a name swapped for a link after the open moves nothing elsewhere.
void openExclusive(TSvrRxTx &c, DbfTable &table, const QString &path)
{
    const QByteArray name = baseName(path);
    int failures = 0;
    // A lock conflict is the one error that is retried; any other error of the open leaves the
    // lambda and ends the run.
    const bool opened = LockRetry::Server.run([&] {
        try {
            table.open(nativePath(path), DbfTable::OpenMode::Exclusive);
            return true;
        } catch (const dbf::DbfLockError &) {
            // The terminal is told on failed tries 1, 21, 41 and so on, not on each one.
            if (failures++ % 20 == 0)
                ReportProgress(&c, "+ Waiting for " + name);
            return false;
        }
    });
    if (!opened)
        throw std::runtime_error("The table " + name.toStdString()
                                 + " is in use by another program; nothing was archived");
    // A notification; the hook's answer is ignored here.
    hookAllows("opened", path);
}

// A live table held in exclusive use and read through a read-only mapping of its file.
class SourceTable
{
public:
    explicit SourceTable(QString path) : m_path(std::move(path)) {}
    ~SourceTable() { unmap(); }
    SourceTable(const SourceTable &) = delete;
    SourceTable &operator=(const SourceTable &) = delete;

    // Maps the file through the table's own descriptor and compares the header with what the
    // engine read. After a throw the destructor still unmaps.
    void open(TSvrRxTx &c)
    {
        openExclusive(c, m_table, m_path);
        m_recordLength = m_table.recordLength();
        const std::uint32_t declared = m_table.recordCount();
        const int fd = m_table.fileDescriptor();
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_size < 32)
            throw std::runtime_error("Cannot read " + baseName(m_path).toStdString());
        m_size = std::size_t(st.st_size);
        void *p = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("Cannot map " + baseName(m_path).toStdString() + ": " + errnoText());
        m_data = static_cast<const char *>(p);
        m_headerLength = std::uint32_t(le16(m_data + 8));
        // A header has at least 33 bytes: 32 fixed ones and the terminator of the field list.
        // Holding it against m_size also keeps the subtraction below from wrapping around.
        if (le16(m_data + 10) != m_recordLength || m_headerLength < 33 || m_headerLength > m_size)
            throw std::runtime_error(baseName(m_path).toStdString() + " has a damaged header");
        // A file cut short can hold fewer rows than its header declares, and touching mapped pages
        // beyond its end would kill the process. With a 97-byte header, 100-byte records and 1098
        // bytes in the file, whole is 10, so a declared 12 is lowered to 10.
        const std::uint64_t whole = (m_size - m_headerLength) / std::uint64_t(m_recordLength);
        m_count = std::uint32_t(std::min<std::uint64_t>(declared, whole));
    }

    // Views handed out by record() and field() dangle after this.
    void close()
    {
        unmap();
        m_table.close();
    }

    DbfTable &table() { return m_table; }
    const QString &path() const { return m_path; }
    std::uint32_t count() const { return m_count; }
    // Record 1..count, deletion flag first.
    std::string_view record(std::uint32_t recNo) const
    {
        return {m_data + m_headerLength + std::size_t(recNo - 1) * std::size_t(m_recordLength),
                std::size_t(m_recordLength)};
    }
    // The range is tested first, so a record number from an index can be passed in unchecked, even
    // 0 or one beyond the table.
    bool live(std::uint32_t recNo) const
    {
        return recNo >= 1 && recNo <= m_count && record(recNo)[0] != '*';
    }
    std::string_view field(std::uint32_t recNo, const dbf::DbfField &f) const
    {
        return record(recNo).substr(std::size_t(f.offset), std::size_t(f.length));
    }

private:
    void unmap()
    {
        if (m_data)
            ::munmap(const_cast<char *>(m_data), m_size);
        // Cleared so that the destructor does not unmap a second time after close().
        m_data = nullptr;
    }

    QString m_path;
    DbfTable m_table;
    const char *m_data = nullptr;
    std::size_t m_size = 0;
    std::uint32_t m_headerLength = 0;
    int m_recordLength = 0;
    std::uint32_t m_count = 0;
};

// Offsets count too: the raw path copies whole records, so each field must sit at the same place
// in both tables.
bool sameLayout(const std::vector<dbf::DbfField> &a, const std::vector<dbf::DbfField> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].length != b[i].length
            || a[i].decimals != b[i].decimals || a[i].offset != b[i].offset)
            return false;
    }
    return true;
}

// An archive or work table held in exclusive use that receives copies of live records. Tables of the
// live table's layout without memos get the record bytes in large writes; others go through the
// engine's copy of a record.
class RowSink
{
public:
    explicit RowSink(QString path) : m_path(std::move(path)) {}
    ~RowSink() = default;
    RowSink(const RowSink &) = delete;
    RowSink &operator=(const RowSink &) = delete;

    void open(TSvrRxTx &c, SourceTable &source, bool empty)
    {
        openExclusive(c, m_table, m_path);
        // A work table may still hold rows of a run that ended early. Archive tables keep theirs,
        // and new rows go behind them.
        if (empty && m_table.recordCount() > 0)
            m_table.zap();
        m_start = m_table.recordCount();
        m_count = m_start;
        m_recordLength = m_table.recordLength();
        // Memo fields rule out raw copying: the record holds just a block number in its own memo
        // file, which would lead to the wrong text in another one.
        m_raw = !source.table().hasMemo() && !m_table.hasMemo()
                && sameLayout(source.table().fields(), m_table.fields())
                && m_recordLength == source.table().recordLength();
        // The table's own descriptor (zap above may have put a new file in place).
        m_fd = m_table.fileDescriptor();
        char header[12];
        if (::pread(m_fd, header, sizeof header, 0) != ssize_t(sizeof header))
            throw std::runtime_error("Cannot read the header of " + name());
        m_headerLength = std::uint32_t(le16(header + 8));
        // Rows the header does not count are cut off when this table is finished.
        m_start = std::min<std::uint32_t>(m_start, le32(header + 4));
        m_count = m_start;
    }

    // Raw rows wait in m_buffer until it is full or finish() runs, so closing a raw sink without
    // finish() drops them. Other rows go through the engine at once.
    void add(SourceTable &source, std::uint32_t recNo)
    {
        if (m_raw) {
            std::string_view bytes = source.record(recNo);
            m_buffer.append(bytes.data(), bytes.size());
            ++m_count;
            // At 4 MiB the rows go out in one write; with 200-byte records that happens at the
            // 20972nd row (4194400 bytes).
            if (m_buffer.size() >= (std::size_t(4) << 20))
                flushBuffer();
            return;
        }
        DbfTable &from = source.table();
        // Set before the append, so that rollback() also cuts the table after a failure halfway.
        m_written = true;
        from.goTo(recNo);
        m_table.append();
        from.copyRecord(m_table);
        m_table.post();
        m_count = m_table.recordCount();
    }

    std::uint32_t added() const { return m_count - m_start; }

    // Every row written, counted and on disk.
    void finish()
    {
        if (m_raw) {
            flushBuffer();
            // The rows come first and the count second: until the header counts them, new rows lie
            // beyond the table's end for whoever reads it.
            setCount(m_count);
        }
        sync();
    }

    // Cuts the table back to the rows it had when it was opened (a table never written stays as it is).
    void rollback()
    {
        // Rows still buffered are not in the file, so dropping them is enough. m_fd is -1 before
        // open() and after close(), when nothing can be cut.
        m_buffer.clear();
        if (!m_written || m_fd < 0)
            return;
        setCount(m_start);
        m_count = m_start;
        sync();
    }

    void close()
    {
        m_fd = -1;
        m_table.close();
    }

    const QString &path() const { return m_path; }

private:
    std::string name() const { return baseName(m_path).toStdString(); }

    // pwrite may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from where it stopped. The explicit offset leaves the file position of the descriptor, which
    // belongs to the table, unchanged.
    void write(const char *data, std::size_t size, off_t offset)
    {
        while (size > 0) {
            const ssize_t n = ::pwrite(m_fd, data, size, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("Cannot write " + name() + ": " + errnoText());
            data += n;
            size -= std::size_t(n);
            offset += n;
        }
    }

    void flushBuffer()
    {
        if (m_buffer.empty())
            return;
        m_written = true;
        // m_count already includes the buffered rows. With m_count 1050 and 50 rows buffered,
        // first is 1000 and the write starts right behind the 1000 rows already in the file.
        const std::uint32_t first = m_count - std::uint32_t(m_buffer.size() / std::size_t(m_recordLength));
        write(m_buffer.data(), m_buffer.size(),
              off_t(m_headerLength) + off_t(first) * off_t(m_recordLength));
        m_buffer.clear();
    }

    // Sets the header's record count and date and ends the file after that many records.
    void setCount(std::uint32_t count)
    {
        m_written = true;
        // With a 97-byte header and 50-byte records, 3 rows end at offset 247: the end mark goes
        // there and the file is cut to 248 bytes.
        const off_t end = off_t(m_headerLength) + off_t(count) * off_t(m_recordLength);
        const char eof = 0x1A;
        write(&eof, 1, end);
        if (::ftruncate(m_fd, end + 1) != 0)
            throw std::runtime_error("Cannot cut " + name() + ": " + errnoText());
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        // Header bytes 1 to 7: the year less 1900, the month, the day, then the count in
        // little-endian order, so 300 rows are stored as 44, 1, 0, 0. tm_mon counts from 0, hence
        // the 1 added.
        char head[7] = {char(tm.tm_year & 0xFF), char(tm.tm_mon + 1),     char(tm.tm_mday),
                        char(count & 0xFF),      char(count >> 8 & 0xFF), char(count >> 16 & 0xFF),
                        char(count >> 24 & 0xFF)};
        write(head, sizeof head, 1);
    }

    // The table and its memo file through the descriptors the table holds.
    void sync()
    {
        try {
            m_table.flush();
        } catch (const dbf::DbfError &) {
            throw std::runtime_error("Cannot flush " + name() + ": " + errnoText());
        }
    }

    QString m_path;
    DbfTable m_table;
    int m_fd = -1; // the table's, not owned
    bool m_raw = false;
    bool m_written = false;
    std::uint32_t m_headerLength = 0;
    int m_recordLength = 0;
    // Rows at the time of opening, the length that rollback() returns to.
    std::uint32_t m_start = 0;
    // Includes the rows still waiting in m_buffer.
    std::uint32_t m_count = 0;
    std::string m_buffer;
};

// Renames a table and its memo file; every step is checked and asks the test hook first.
class TableMoves
{
public:
    void move(const QString &from, const QString &to)
    {
        // The memo file goes first. If the table's own rename then fails, the memo's is already
        // noted in m_done and undo() reverses it.
        const QString memoFrom = memoOf(from);
        if (fileExists(memoFrom)) {
            rename(memoFrom, memoOf(to));
        }
        rename(from, to);
    }

    // Puts back every rename made, last first; the names of what could not be put back.
    QStringList undo()
    {
        QStringList failed;
        // The order matters because a later move takes a name that an earlier one freed: the new
        // POSHEAD must go back to POSHEAD_TMP before POSHEAD_BAK can become POSHEAD again. One
        // failure does not stop the rest.
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it) {
            if (::rename(QFile::encodeName(it->second).constData(), QFile::encodeName(it->first).constData())
                != 0)
                failed << QFileInfo(it->first).fileName();
        }
        m_done.clear();
        return failed;
    }

private:
    void rename(const QString &from, const QString &to)
    {
        // The system's rename would silently replace an existing file, so a taken name is refused
        // beforehand.
        if (fileExists(to))
            throw std::runtime_error("Cannot rename " + baseName(from).toStdString() + " to "
                                     + baseName(to).toStdString() + ": the name is taken");
        if (!hookAllows("rename", from, to)) {
            // A refusal by the hook sets errno itself, so that the message below has a reason to
            // show.
            errno = EIO;
        } else if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
            m_done.emplace_back(from, to);
            return;
        }
        throw std::runtime_error("Cannot rename " + baseName(from).toStdString() + " to "
                                 + baseName(to).toStdString() + ": " + errnoText());
    }

    std::vector<std::pair<QString, QString>> m_done;
};

// A missing file counts as removed, since the caller also passes memo names that a table may not
// have.
bool removeFile(const QString &path)
{
    if (!fileExists(path))
        return true;
    if (!hookAllows("remove", path))
        return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// Every entry of an index in key order, read under one lock; a damaged index ends the run.
std::vector<dbf::NtxEntry> wholeIndex(dbf::NtxIndex &index)
{
    dbf::NtxFile::Scan scan = index.file().scan();
    if (!scan.faults.empty())
        throw std::runtime_error(QFileInfo(QString::fromStdString(index.path())).fileName().toStdString()
                                 + " is damaged (" + scan.faults.front() + "); reindex the data first");
    // Entries is a member of a local object, which a plain return would copy.
    return std::move(scan.entries);
}

const char *const MonthNames[]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

// Replaces the hook for the whole process; an empty function takes it away.
void SetArchiveFileHook(TArchiveFileHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

QByteArray ArchiveDateText(int year, int month, int day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d %s %04d", day,
                  month >= 1 && month <= 12 ? MonthNames[month - 1] : "???", year);
    return text;
}

// Errors leave as exceptions, and ReplyOK is sent on success alone. While `moved` stays false no
// old header was found, and then no file is renamed and no index rebuilt.
void ArchiveOldSales(TSvrRxTx &c, int days, const TArchiveEnv &env)
{
    // Zero switches archiving off; it does not mean everything before today.
    if (days == 0) {
        ReplyOK(&c);
        return;
    }
    if (days < 0)
        throw std::runtime_error("Days must not be negative : " + c.Parser().Line().toStdString());

    const QString folder = env.dataPath;
    auto path
        = [&folder](const char *name) { return FileResolver::resolve(folder, QString::fromLatin1(name)); };
    const QString headPath = path("POSHEAD.DBF");
    const QString linePath = path("POSLINE.DBF");
    const QString headBak = path("POSHEAD_BAK.DBF");
    const QString lineBak = path("POSLINE_BAK.DBF");
    // A backup file still present can hold the live rows of a run that stopped between two
    // renames, so it is neither overwritten nor deleted.
    for (const QString &left : {headBak, lineBak, memoOf(headBak), memoOf(lineBak)}) {
        if (fileExists(left))
            throw std::runtime_error(baseName(left).toStdString()
                                     + " is left from an earlier archive run; nothing was archived");
    }

    // The live tables stay in exclusive use to the end, so that no terminal writes a sale meanwhile.
    SourceTable head(headPath);
    SourceTable line(linePath);
    head.open(c);
    line.open(c);

    const QString headOldPath = path("POSHEAD_OLD.DBF");
    const QString lineOldPath = path("POSLINE_OLD.DBF");
    const QString headTmpPath = path("POSHEAD_TMP.DBF");
    const QString lineTmpPath = path("POSLINE_TMP.DBF");
    const std::vector<std::string> headSpecs = head.table().fieldSpecs();
    const std::vector<std::string> lineSpecs = line.table().fieldSpecs();
    env.checkTable(QFileInfo(headOldPath).fileName(), headSpecs);
    env.checkTable(QFileInfo(lineOldPath).fileName(), lineSpecs);
    env.checkTable(QFileInfo(headTmpPath).fileName(), headSpecs);
    env.checkTable(QFileInfo(lineTmpPath).fileName(), lineSpecs);
    RowSink headOld(headOldPath), lineOld(lineOldPath), headTmp(headTmpPath), lineTmp(lineTmpPath);
    headOld.open(c, head, false);
    lineOld.open(c, line, false);
    headTmp.open(c, head, true);
    lineTmp.open(c, line, true);

    bool moved = false;
    try {
        const dbf::DbfField &invDate = head.table().field("INVDATE");
        const dbf::DbfField &number = head.table().field("NUMBER");
        const dbf::DbfField &trsNum = line.table().field("TRSNUM");
        auto headIndex = dbf::NtxIndex::open(head.table(), nativePath(path("POSDATE1.NTX")));

        // Lines by transaction number, each number's lines in the order of POSNUMLN; made when the first
        // old header needs them.
        std::unordered_map<std::string_view, std::vector<std::uint32_t>> linesOf;
        bool linesRead = false;
        auto readLines = [&] {
            auto lineIndex = dbf::NtxIndex::open(line.table(), nativePath(path("POSNUMLN.NTX")));
            std::vector<std::uint8_t> seen(std::size_t(line.count()) + 1, 0);
            for (const dbf::NtxEntry &entry : wholeIndex(*lineIndex)) {
                const std::uint32_t recNo = entry.recNo;
                // live() comes first because it also proves that recNo is in range for `seen`. A
                // record that the index lists twice is taken once.
                if (!line.live(recNo) || seen[recNo])
                    continue;
                seen[recNo] = 1;
                // The key is a view into the mapping of `line`, so the map must be gone before
                // line.close(); it ends with the try block.
                linesOf[trimmed(line.field(recNo, trsNum))].push_back(recNo);
            }
            linesRead = true;
        };

        // Indexed by record number, which starts at 1, hence the extra element.
        std::vector<std::uint8_t> headDone(std::size_t(head.count()) + 1, 0);
        std::vector<std::uint8_t> lineDone(std::size_t(line.count()) + 1, 0);
        auto copyLines = [&](std::uint32_t headRec, RowSink &to) {
            if (!linesRead)
                readLines();
            auto it = linesOf.find(trimmed(head.field(headRec, number)));
            if (it == linesOf.end())
                return;
            for (std::uint32_t recNo : it->second) {
                // When two headers carry the same number, the first one scanned takes the lines
                // and the second gets none, so no line is copied twice.
                if (lineDone[recNo])
                    continue;
                lineDone[recNo] = 1;
                to.add(line, recNo);
            }
        };

        const qint64 today = QDate::currentDate().toJulianDay();
        // Tomorrow's day number, so that a first header dated today still counts as a new day to
        // show.
        qint64 lastShown = today + 1;
        ReportProgress(&c, "Scanning . . . ");
        // One header in date order; false ends the scan.
        auto scanHeader = [&](std::uint32_t recNo) {
            if (!head.live(recNo) || headDone[recNo])
                return true;
            const dbf::DbfDate date = dbf::decodeDate(head.field(recNo, invDate));
            // These defaults stand for a header without a valid date: it is archived, and shown
            // under today's date.
            qint64 day = today;
            bool old = true;
            if (date.isValid()) {
                day = fields::toQDate(date).toJulianDay();
                // A sale exactly `days` days old is kept. With days 30, a sale of day 1000 stays
                // while today is 1030 and is archived from 1031 on.
                old = day + days < today;
            }
            if (day != lastShown) {
                const QDate shown = QDate::fromJulianDay(day);
                ReportProgress(&c, "+ Processing : "
                                       + ArchiveDateText(shown.year(), shown.month(), shown.day()));
                lastShown = day;
            }
            // Headers come in date order, so a recent one met before any old one ends the scan.
            // Once an old one was found the scan goes on, because the kept rows must then be
            // copied to the work tables.
            if (!old && !moved)
                return false;
            moved = moved || old;
            headDone[recNo] = 1;
            (old ? headOld : headTmp).add(head, recNo);
            copyLines(recNo, old ? lineOld : lineTmp);
            return true;
        };
        // The first headers through the index's cursor: a daily run with nothing old stops there.
        bool more = true;
        dbf::NtxFile::Cursor cursor;
        for (bool ok = headIndex->file().first(cursor); ok && more && !moved;
             ok = headIndex->file().next(cursor))
            more = scanHeader(cursor.recNo);
        if (moved) {
            // Starts again at the first entry; headers already handled through the cursor are
            // skipped by headDone.
            for (const dbf::NtxEntry &entry : wholeIndex(*headIndex))
                if (!scanHeader(entry.recNo))
                    break;
        }
        headIndex.reset();

        if (moved) {
            // Rows the scan reached through no index stay in the live tables.
            for (std::uint32_t recNo = 1; recNo <= head.count(); ++recNo)
                if (head.live(recNo) && !headDone[recNo])
                    headTmp.add(head, recNo);
            // Among these are lines whose number matches no header.
            for (std::uint32_t recNo = 1; recNo <= line.count(); ++recNo)
                if (line.live(recNo) && !lineDone[recNo])
                    lineTmp.add(line, recNo);
        }
    } catch (...) {
        // Rows already written to the archive go again; the live tables were not touched.
        try {
            // The work tables need no cut, as the next run empties them when it opens them.
            headOld.rollback();
            lineOld.rollback();
        } catch (const std::exception &e) {
            // Logged instead of thrown, so that the caller gets the first error and not this one.
            StatusLog("Archive of old sales : " + QByteArray(e.what()));
        }
        throw;
    }

    if (moved) {
        ReportProgress(&c, "ReIndex POS Files");
        TableMoves moves;
        try {
            // All four tables are complete and flushed before the first rename, so that a live
            // name does not come to stand for a partly written table.
            headOld.finish();
            lineOld.finish();
            headTmp.finish();
            lineTmp.finish();
            // Each live table steps aside before its work table takes the name, since a move to a
            // taken name is refused.
            moves.move(headPath, headBak);
            moves.move(headTmpPath, headPath);
            moves.move(linePath, lineBak);
            moves.move(lineTmpPath, linePath);
        } catch (const std::exception &e) {
            QByteArray message = QByteArray(e.what()) + "; nothing was archived";
            // undo() returns its failures instead of throwing, so the archive tables are cut back
            // even when a name could not be restored. The message gathers what went wrong in each
            // step.
            const QStringList failed = moves.undo();
            try {
                headOld.rollback();
                lineOld.rollback();
            } catch (const std::exception &cut) {
                message += "; " + QByteArray(cut.what());
            }
            if (!failed.isEmpty())
                message += "; could not put back " + QFile::encodeName(failed.join(QStringLiteral(", ")));
            StatusLog("Archive of old sales failed : " + message);
            throw std::runtime_error(message.toStdString());
        }
        // The old live tables, now under their backup names, are dropped once both swaps are done.
        head.close();
        line.close();
        for (const QString &gone : {headBak, memoOf(headBak), lineBak, memoOf(lineBak)}) {
            // The archive is complete by now, so a failure is just logged; but a file left here
            // makes the next run refuse to start.
            if (!removeFile(gone))
                StatusLog("Archive of old sales : cannot remove " + baseName(gone));
        }
    }
    // After a swap headTmp and lineTmp hold the new live files. All tables are closed before the
    // reindex, which runs without this function's exclusive use.
    head.close();
    line.close();
    headOld.close();
    lineOld.close();
    headTmp.close();
    lineTmp.close();

    // The rewritten tables number their rows anew, so the former index files no longer fit them.
    // An error from here on is raised with the archive already in place, and nothing is moved
    // back.
    if (moved && !env.skipReindex) {
        QByteArray error;
        if (!hookAllows("reindex", {}))
            error = "Failed to re-build index : POSHEAD.DBF";
        else if (env.reindexAll)
            error = env.reindexAll(&c);
        // An empty text from reindexAll means success.
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
    ReportProgress(&c, "Backup Complete");
    ReplyOK(&c);
}

} // namespace norvik
