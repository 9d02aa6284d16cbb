#pragma once

// dBase III tables (.DBF) with memo files (.DBT), shared between processes and threads through
// open-file-description locks. A DbfTable object belongs to one thread at a time.
//
// Lock bytes on the .DBF (this engine's own layout; builds with another layout must never work on one
// data folder at once, or their locks would not exclude each other):
//   999,999,993              cut entry byte and
//   999,999,995              cut byte: a report's cut and the bookings of a sales summary
//                            (DbfBookingGate); no opener takes them
//   999,999,997              report-run byte: write-locked for the whole of an end-of-period report
//                            run (DbfRunLock); no opener or booking takes it
//   999,999,999              open byte: read-locked by shared openers, write-locked by an exclusive one
//   1,000,000,000 + n        record n (1 to 999,999,999)
//   2,000,000,001            append byte: held while a record is appended or memo blocks are taken
//   2,000,000,003            whole-file mark: nobody locks it but the whole-file lock
//   the whole-file lock covers 1,000,000,000 to 2,000,000,003. The unused bytes between keep the
//   kernel from merging one description's locks into a longer lock that could pass for it.
//
// A damaged file (bad header or field descriptors, memo pointers or lengths outside the memo file)
// gives DbfError naming the file, and the field and record where they apply; memory use stays bounded
// by the file's size.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::dbf {

class DbfTable;

// Any failure of the table layer; the message names the file (and field or record where it applies).
class DbfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A lock or an exclusive/shared open that someone else's lock refused.
class DbfLockError : public DbfError {
public:
    using DbfError::DbfError;
};

// One field: name (upper case, at most 10 characters), type letter C N D L M, length, decimals,
// and offset of its first byte in the record (the deletion flag is byte 0, so the first field is at 1).
struct DbfField {
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0;

    // "NAME;T;LEN;DEC"
    std::string spec() const;
};

// Parses "NAME;T;LEN;DEC" (a longer name is cut to 10 characters and stored upper case).
// Throws DbfError naming the field definition when it is not a valid dBase III field.
DbfField parseFieldSpec(std::string_view spec);

// An exact decimal number: value = mantissa / 10^decimals. A blank field reads as 0 with empty set;
// a field holding something that is not a number reads as 0 with invalid set.
struct DbfNumber {
    std::int64_t mantissa = 0;
    int decimals = 0;
    bool empty = false;
    bool invalid = false;

    // The value as a count of 10^-decimals, rounded half away from zero; throws DbfError on overflow.
    std::int64_t scaled(int toDecimals) const;
};

// A date field: blank reads as empty, anything that is not a real calendar date as invalid.
struct DbfDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool empty = true;
    bool invalid = false;

    bool isValid() const { return !empty && !invalid; }
};

// Decoding of stored field bytes (also usable on the old and new records an index hook receives).
DbfNumber decodeNumber(std::string_view raw);
// mantissa / 10^decimals as a numeric field stores it: rounded half away from zero to the field's
// decimals, right-aligned in field.length bytes written at To. False (To untouched, Why filled when
// given) when it does not fit the field.
bool encodeNumber(const DbfField &field, std::int64_t mantissa, int decimals, char *to, std::string *why = nullptr);
DbfDate decodeDate(std::string_view raw);
bool decodeLogical(std::string_view raw);

// Told about every record the table writes, so that an index can keep itself up to date.
class DbfIndexHook {
public:
    virtual ~DbfIndexHook() = default;
    // Record recNo was written (append, post, delete, recall); oldRecord is empty for a new record.
    // Both hold whole records, deletion flag first. When a hook throws, the record stays written,
    // the other hooks are still told, and the first failure reaches the caller of the write.
    virtual void recordWritten(DbfTable &table, std::uint32_t recNo, std::string_view oldRecord,
                               std::string_view newRecord) = 0;
    // Record numbers changed or records vanished (pack, zap): rebuild from the table.
    virtual void tableRewritten(DbfTable &table) = 0;
    // Records first.. were appended together (appendRecords), Records holding them one after the
    // other. By default each is told as recordWritten; an index may take them in one change.
    virtual void recordsAppended(DbfTable &table, std::uint32_t first, std::string_view records);
};

class DbfTable {
public:
    // ReadOnly: a shared open on a read-only descriptor (works on a read-only file); no change is allowed.
    enum class OpenMode { Shared, Exclusive, ReadOnly };
    enum class State { Closed, Browse, Edit, Append };

    // Progress of long operations: kind -1 once with the total, then kind 0 per record with current.
    using ProgressHandler = std::function<void(int kind, std::int64_t current, std::int64_t total)>;
    // Record filter: true keeps the current record visible.
    using RecordFilter = std::function<bool(const DbfTable &)>;

    // Creates an empty table (and its .DBT when a field is a memo) from "NAME;T;LEN;DEC" specs.
    // Without overwrite an existing file is an error; with it the old table must be free for
    // exclusive use and is replaced. A bad spec is an error naming it; nothing is created then.
    static void create(const std::string &path, const std::vector<std::string> &specs, bool overwrite);
    static void createFromFields(const std::string &path, const std::vector<DbfField> &fields,
                                 bool overwrite);
    // Removes a table and its memo file once it is free for exclusive use.
    static void remove(const std::string &path);
    // Renames a table and its memo file (to must not exist) once it is free for exclusive use.
    static void rename(const std::string &from, const std::string &to);
    // Puts table `replacement` (and its memo file) in the place of table `target`, once both are free
    // for exclusive use; target's memo file goes when the replacement has none.
    static void replace(const std::string &target, const std::string &replacement);
    // The memo file that belongs to a table path (.DBT beside it, in the case of the extension).
    static std::string memoPath(const std::string &path);

    // Warnings (such as a file shorter than its record count) go here; default: standard error.
    static void setWarningHandler(std::function<void(const std::string &)> handler);

    DbfTable();
    ~DbfTable();
    DbfTable(const DbfTable &) = delete;
    DbfTable &operator=(const DbfTable &) = delete;

    // Opens the table and its memo file. Tables live in a folder others write to: a symbolic link,
    // a FIFO or a folder at either name is refused ("not a regular file" in the DbfError) and never
    // waited on.
    void open(const std::string &path, OpenMode mode = OpenMode::Shared);
    void close(); // cancels a pending edit or append and releases every lock
    // Writes the table and its memo file through to the disk (fsync).
    void flush();
    bool isOpen() const;
    bool isExclusive() const;
    // The descriptor of the open table file (-1 when closed), owned by the table: for a caller in
    // exclusive use that reads or writes the file's bytes itself, on the very file that was opened
    // and checked rather than on whatever its name names by then.
    int fileDescriptor() const;
    State state() const;
    const std::string &path() const;

    // Structure.
    const std::vector<DbfField> &fields() const;
    int fieldIndex(std::string_view name) const; // ignores case; -1 when missing
    const DbfField &field(std::string_view name) const; // throws DbfError naming table and field
    std::vector<std::string> fieldSpecs() const;
    int recordLength() const;
    bool hasMemo() const;

    // Navigation (not while editing or appending: post or cancel first). Deleted records and
    // records the filter refuses are passed over by goTop, goBottom and skip; goTo positions on any
    // record. Past the end eof() is true, recNo() is
    // recordCount() + 1 and the buffer is blank; skipping back past the first record sets bof()
    // and stays on it.
    std::uint32_t recordCount(); // header count, deleted records included; re-read when shared
    void goTop();
    void goBottom();
    void skip(std::int64_t n = 1);
    void goTo(std::uint32_t recNo);
    bool bof() const;
    bool eof() const;
    std::uint32_t recNo() const;
    void setShowDeleted(bool show);
    bool showDeleted() const;
    void setFilter(RecordFilter filter); // an empty function clears it
    // Reads the current record again from the file.
    void refresh();
    // Read-only opens: while records are visited in file order, each read also takes the records
    // after the one asked for (up to 64 KiB), and later visits are served from them. Changes other
    // programs make to records of that block show at the next read of the block (or refresh).
    // Each call starts afresh.
    void setReadAhead(bool on);
    // Reads up to `count` records from record `first` on, as stored, into `into` (resized to the
    // whole records read; fewer at the end of the file); the number read. Any open mode; the
    // current record and the read-ahead stay as they are. The bulk read under DbfScan.
    std::uint32_t readRecords(std::uint32_t first, std::uint32_t count, std::string &into) const;

    // Reading the current record buffer (the pending values while editing).
    std::string_view recordBytes() const; // deletion flag first, recordLength() bytes
    bool deleted() const;
    std::string_view raw(int index) const;
    std::string_view raw(std::string_view name) const;
    // C as stored (blanks kept); N trimmed text; D "YYYYMMDD" or empty; L "T", "F" or empty;
    // M the memo bytes.
    std::string text(int index) const;
    std::string text(std::string_view name) const;
    DbfNumber number(int index) const;
    DbfNumber number(std::string_view name) const;
    DbfDate date(int index) const;
    DbfDate date(std::string_view name) const;
    bool logical(int index) const; // T, t, Y, y are true
    bool logical(std::string_view name) const;
    std::string memo(int index) const;
    std::string memo(std::string_view name) const;

    // Editing. edit() on a shared table takes the record lock itself (one try) when the caller does
    // not hold it, and gives it back at post or cancel. append() starts a blank record that post()
    // adds at the end of the file. Appends and memo writes wait for the append byte (see lockWaits);
    // post() writes the record, then updates every index; when one fails, the table is back in
    // browse state on the written record, its locks as before the edit, and the first failure is
    // thrown (naming the index).
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord(); // marks the current record deleted (locking as edit does)
    // Appends whole records (deletion flag first, recordLength() bytes each, one after the other)
    // in one write and one count update under the append byte, then tells the indexes in one go
    // (recordsAppended). Answers the number of the first; the last becomes the current record.
    // Browse state only. A kill between the records and their index entries leaves the entries
    // missing: the caller's journal knows the count before and adds them again (indexRecord).
    std::uint32_t appendRecords(std::string_view records);
    // Rewrites the existing records first.. with Records (whole records, one after the other) in one
    // write, their locks held by the caller; then tells the indexes of each (Olds: the same records
    // as they were). Browse state; the current record is reloaded when among them.
    void writeRecords(std::uint32_t first, std::string_view records, std::string_view olds);
    void recall();

    // Setting fields of the record being edited or appended. A value a field cannot take is an
    // error naming table and field and leaves the buffer unchanged; C text is cut to the field.
    void setText(int index, std::string_view text); // converted to the field's type
    void setText(std::string_view name, std::string_view text);
    // mantissa / 10^decimals, rounded to the field's decimals half away from zero.
    void setNumber(int index, std::int64_t mantissa, int decimals = 0);
    void setNumber(std::string_view name, std::int64_t mantissa, int decimals = 0);
    void setDate(int index, const DbfDate &date);
    void setDate(std::string_view name, const DbfDate &date);
    void setLogical(int index, bool value);
    void setLogical(std::string_view name, bool value);
    void setMemo(int index, std::string_view bytes); // no byte 0x1A: it ends a memo
    void setMemo(std::string_view name, std::string_view bytes);
    void setRaw(int index, std::string_view bytes); // exactly the field's length
    void setRaw(std::string_view name, std::string_view bytes);
    void clearField(int index); // blanks (no memo for M)

    // Copies the same-named fields of this record into the record that `to` is editing or
    // appending: memos as bytes, other fields as text converted by `to`.
    void copyRecord(DbfTable &to) const;
    // Creates an empty table with this table's fields.
    void copyStructure(const std::string &path, bool overwrite = false) const;

    // Exclusive use only. pack() removes deleted records (the memo file is kept as it is);
    // zap() removes every record. Both rewrite the file beside and rename it in.
    void pack();
    void zap();
    void setProgressHandler(ProgressHandler handler);

    // Locks (shared use; in exclusive use they always succeed). One try each.
    bool tryLockRecord(); // the current record; re-reads it when granted
    bool tryLockRecord(std::uint32_t recNo); // under the file lock: recorded, kept after unlockFile
    bool isRecordLocked(std::uint32_t recNo) const; // held by this object
    // The records first..last locked in one try, as one run; false (nothing locked) when any of them
    // is held by another user. Each is then held as if locked singly (unlockRecord, unlockRecords).
    bool tryLockRecords(std::uint32_t first, std::uint32_t last);
    void unlockRecords(std::uint32_t first, std::uint32_t last);
    void unlockRecord(); // the current record
    void unlockRecord(std::uint32_t recNo);
    void unlockAll(); // every record lock and the file lock
    bool lockFile(); // keeps this object's record locks
    void unlockFile(); // keeps this object's record locks
    bool isFileLocked() const;
    // The append byte held across the caller's own work, such as looking a key up again and appending
    // the record only when it is still missing, so that no other appender comes in between. Waits
    // as appends do; a refusal is DbfLockError. This object's appends and memo writes use the held
    // byte meanwhile. Not nested: a second lockAppend() keeps the one hold, unlockAppend() ends it.
    // Implied (and not taken) in exclusive use or under the whole-file lock.
    void lockAppend();
    void unlockAppend();
    bool isAppendLocked() const;
    // The append byte for a scope: taken unless this object holds it already (or it is implied),
    // given back at the scope's end only when taken here. A refusal is DbfLockError.
    class AppendHold {
    public:
        explicit AppendHold(DbfTable &table) : m_table(table), m_taken(!table.isAppendLocked())
        {
            if (m_taken)
                m_table.lockAppend();
        }
        ~AppendHold()
        {
            if (m_taken)
                m_table.unlockAppend();
        }
        AppendHold(const AppendHold &) = delete;
        AppendHold &operator=(const AppendHold &) = delete;

    private:
        DbfTable &m_table;
        bool m_taken;
    };

    // How the engine tries for the whole-file lock that its own index builds and checks need:
    // `tries` times, `gap` apart. The caller's policy; one try until set.
    void setLockRetry(int tries, std::chrono::milliseconds gap);
    bool lockFileRetrying();

    void addIndexHook(DbfIndexHook *hook);
    void removeIndexHook(DbfIndexHook *hook);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The report-run lock of a table: the report-run byte, write-locked on a description of its own, so
// that it outlives the table's opens and closes during the run and excludes only other runs (never
// an opener, a booking or the whole-file lock). One try; released by release() or destruction, and
// by the kernel when the process ends.
class DbfRunLock {
public:
    DbfRunLock() = default;
    ~DbfRunLock();
    DbfRunLock(const DbfRunLock &) = delete;
    DbfRunLock &operator=(const DbfRunLock &) = delete;

    // False when another run holds it; DbfError when the file cannot be opened.
    bool tryAcquire(const std::string &path);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The cut of a sales summary: a report reads the summary and what is booked with it (items,
// stock) as of one moment, while every booking of the summary is either whole before it or after
// it. A booking holds the cut byte shared from its first row to its last (tills book at once);
// a report's cut holds it exclusively only while it reads. The entry byte keeps a waiting cut from
// being starved: a booking passes it (shared, released at once) on its way in, the cut closes it
// first and then waits for the bookings inside to end. Each wait is `tries` tries `gap` apart
// (retry()); false when the other side kept its byte. A booking inside another of the same
// process (the same file) takes nothing again. On a description of its own; released by release(),
// destruction, and the kernel when the process ends. DbfError when the file cannot be opened.
class DbfBookingGate {
public:
    enum class Mode { Booking, Cut };
    DbfBookingGate() = default;
    ~DbfBookingGate();
    DbfBookingGate(const DbfBookingGate &) = delete;
    DbfBookingGate &operator=(const DbfBookingGate &) = delete;

    bool acquire(const std::string &path, Mode mode, int tries, std::chrono::milliseconds gap);
    void release();
    bool held() const { return m_held; }

private:
    std::string m_path;
    Mode m_mode = Mode::Booking;
    int m_fd = -1;
    bool m_held = false;
};

// How long a lock wait lasts: after a short spin for locks that are held only a moment, up to `rounds`
// rounds of `round` each.
struct LockWait {
    int rounds = 0;
    std::chrono::milliseconds round{0};
};

struct LockWaits {
    // The append byte, taken by appends and memo writes; another user's index build or reindex holds
    // it (with the whole-file lock) for its whole run: 30 s.
    LockWait append{600, std::chrono::milliseconds(50)};
    // An index file's lock; a change holds it briefly, so a long wait means a stopped process: 5 s.
    LockWait index{100, std::chrono::milliseconds(50)};
};

// The engine's waits for every table and index of the process.
void setLockWaits(const LockWaits &waits);
LockWaits lockWaits();

// Tries `attempt` up to `tries` times, waiting `gap` between tries; true as soon as one succeeds.
// The engine names no policy: its callers pass theirs.
bool retry(int tries, std::chrono::milliseconds gap, const std::function<bool()> &attempt);

// The wait between two tries of retry(), for the whole process: tests count the waits or shorten
// them. An empty function restores sleeping for the gap.
using RetryPause = std::function<void(std::chrono::milliseconds gap)>;
void setRetryPause(RetryPause pause);

} // namespace norvik::dbf
