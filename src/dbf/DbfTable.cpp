/*
 * Reads and writes dBase III tables and their memo files, and lets several programs share them
 * through byte-range locks at high file offsets. open() takes the open lock, checks the header and
 * moves to the first visible record. From then on one record buffer carries the work: navigation
 * loads it, the setters change it between append() or edit() and post(), and post() writes it out
 * and then tells the index hooks. New memos wait in a map until post() gives them blocks. pack()
 * and zap() write a new file and rename it over the old one, so open() checks that path and
 * descriptor still name the same file.
 */
#include "DbfInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace norvik::dbf {

namespace {

// Lock layout on the .DBF (see DbfTable.h). Open-file-description locks: two objects in one process
// exclude each other like two processes.
constexpr off_t openLockByte = 999'999'999;
constexpr off_t lockBase = 1'000'000'000; // record n is lockBase + n
constexpr off_t appendLockByte = 2'000'000'001;
constexpr off_t wholeFileMark = 2'000'000'003;
// The range runs from lockBase to the mark byte inclusive: 2,000,000,003 - 1,000,000,000 + 1 =
// 1,000,000,004 bytes. It covers the record bytes and the append byte, so whoever holds it shuts
// out record locks and appends of other descriptions at once. The open lock byte lies just below
// it and is not touched.
constexpr off_t fileLockLength = wholeFileMark - lockBase + 1;

constexpr int memoBlockSize = 512;
constexpr char endOfFile = 0x1A;
// Keeps the highest record byte, 1,000,000,000 + 999,999,999 = 1,999,999,999, below the append
// byte, so that a record lock cannot collide with an append.
constexpr std::uint32_t maxRecords = 999'999'999;

std::atomic<TestPointHandler> testPointHandler{nullptr};

// The lock waits, read on every lock: plain atomics rather than a mutex.
const LockWaits defaultWaits;
// These four take their start values from defaultWaits, which must therefore stay defined above
// them.
std::atomic<int> appendRounds{defaultWaits.append.rounds};
std::atomic<std::int64_t> appendRoundMs{defaultWaits.append.round.count()};
std::atomic<int> indexRounds{defaultWaits.index.rounds};
std::atomic<std::int64_t> indexRoundMs{defaultWaits.index.round.count()};

std::mutex warningMutex;
std::function<void(const std::string &)> warningHandler;

void warn(const std::string &text)
{
    // The mutex is held while the handler runs, so warnings come one at a time. The handler must
    // not call setWarningHandler() or cause another warning, as the mutex cannot be taken twice by
    // one thread.
    std::lock_guard<std::mutex> lock(warningMutex);
    if (warningHandler)
        warningHandler(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

std::string errnoText()
{
    return std::strerror(errno);
}

std::string upper(std::string_view s)
{
    // Changes ASCII letters alone, whatever the locale, so a name with bytes above 0x7F gives the
    // same key on every machine.
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return r;
}

std::uint32_t le32(const unsigned char *p)
{
    // Put together by shifts, so neither the host's byte order nor the alignment of p matters. The
    // bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

void putLe32(char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void putLe16(char *p, std::uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

// Today's date as the header stores it: year - 1900, month, day.
void putHeaderDate(char *p)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year already counts from 1900, so 2005 is stored as 105. tm_mon counts from 0, hence the
    // 1 added on the next line.
    p[0] = char(tm.tm_year & 0xFF);
    p[1] = char(tm.tm_mon + 1);
    p[2] = char(tm.tm_mday);
}

// Returns false when another description holds a conflicting lock.
bool ofdLock(int fd, short type, off_t start, off_t length, const std::string &path)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    // Conflicts are judged between open file descriptions. A range this descriptor already holds
    // is therefore granted again instead of refused, which lets lockFile() ask for a range that
    // includes the object's own record locks.
    while (fcntl(fd, F_OFD_SETLK, &fl) == -1) {
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw DbfError("Cannot lock " + path + ": " + errnoText());
    }
    return true;
}

void ofdUnlock(int fd, off_t start, off_t length)
{
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    // Only an interrupted call is repeated. Other errors are not reported, because AppendLock's
    // destructor calls this and a throw from there would end the program.
    while (fcntl(fd, F_OFD_SETLK, &fl) == -1 && errno == EINTR) {
    }
}

void writeAll(int fd, const char *data, size_t size, off_t offset, const std::string &path)
{
    while (size > 0) {
        // pwrite() may write less than asked, so the loop goes on from where it stopped. A result
        // of 0 counts as a failure below, since repeating it could go on without end. The
        // descriptor's own file position is neither used nor moved.
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw DbfError("Cannot write " + path + ": " + (n < 0 ? errnoText() : "nothing written"));
        data += n;
        size -= size_t(n);
        offset += n;
    }
}

// Reads up to size bytes; returns how many were read (fewer only at the end of the file).
size_t readUpTo(int fd, char *data, size_t size, off_t offset, const std::string &path)
{
    // One pread() may return less than asked in the middle of a file, so a single short read does
    // not yet mean the end; only a result of 0 does. Callers that need the full size compare it
    // with the returned count.
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, data + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw DbfError("Cannot read " + path + ": " + errnoText());
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

int openFile(const std::string &path, int flags, mode_t mode = 0)
{
    int fd;
    // With O_CLOEXEC a program started by this process does not inherit the descriptor. An
    // inherited copy would share the open file description and keep its locks alive after the
    // table was closed here.
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A temporary file beside path; removed again unless kept.
struct TempFile {
    std::string path;
    Fd fd;
    bool keep = false;
    TempFile(const std::string &beside, mode_t mode)
    {
        // The file is made in the folder of the one it will replace, because rename() and link()
        // work only within one file system. mkostemp() replaces the X letters in tmpl with the
        // name it chose.
        std::string tmpl = beside + ".tmp-XXXXXX";
        int f = mkostemp(tmpl.data(), O_CLOEXEC);
        if (f < 0)
            throw DbfError("Cannot create a file beside " + beside + ": " + errnoText());
        fd.reset(f);
        path = tmpl;
        // mkostemp() creates the file for its owner alone, so the wanted mode is set afterwards.
        fchmod(f, mode);
    }
    ~TempFile()
    {
        // After a successful link() in createFromFields() the file has two names, and this removes
        // the temporary one. After a rename the name is gone already, which is why keep is set
        // there.
        if (!keep)
            ::unlink(path.c_str());
    }
};

mode_t newFileMode(const std::string &path)
{
    struct stat st;
    // A file being replaced passes on its permission bits, so that users who could open the old
    // one can open the new one.
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // The umask can only be read by setting it, so it is set to 0 and put back at once. A mask of
    // 022 gives new files the mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string memoHeader()
{
    std::string h(memoBlockSize, '\0');
    // The first four bytes point to the next free block. Block 0 is this header, so the first memo
    // goes into block 1.
    putLe32(h.data(), 1);
    h[16] = 0x03;
    return h;
}

std::string tableHeader(const std::vector<DbfField> &fields, std::uint32_t count)
{
    bool memo = std::any_of(fields.begin(), fields.end(), [](const DbfField &f) { return f.type == 'M'; });
    // Starts at 1 for the deletion flag that leads every record. Fields of 10 and 8 bytes give a
    // record of 19 bytes and a header of 32 + 64 + 1 = 97.
    int recordLength = 1;
    for (const DbfField &f : fields)
        recordLength += f.length;
    size_t headerLength = 32 + 32 * fields.size() + 1;
    std::string h(headerLength, '\0');
    // The version byte tells whether a memo file belongs to the table. readStructure() accepts
    // both values but goes by the field types to decide whether to open one.
    h[0] = char(memo ? 0x83 : 0x03);
    putHeaderDate(&h[1]);
    putLe32(&h[4], count);
    putLe16(&h[8], std::uint16_t(headerLength));
    putLe16(&h[10], std::uint16_t(recordLength));
    for (size_t i = 0; i < fields.size(); ++i) {
        char *d = &h[32 + 32 * i];
        // The rest of the 11 name bytes stays zero from the assignment above, and readStructure()
        // takes the first zero as the end of the name.
        std::memcpy(d, fields[i].name.data(), fields[i].name.size());
        d[11] = fields[i].type;
        d[16] = char(fields[i].length);
        d[17] = char(fields[i].decimals);
    }
    h[headerLength - 1] = 0x0D;
    return h;
}

std::vector<DbfField> checkedFields(std::vector<DbfField> fields, const std::string &path)
{
    if (fields.empty())
        throw DbfError("Cannot create " + path + ": no fields given");
    std::set<std::string> names;
    int offset = 1;
    for (DbfField &f : fields) {
        // Every field goes through its text form and the parser, so fields taken from an existing
        // table meet the same rules as typed ones. Offsets given by the caller are dropped and
        // counted anew from 1, behind the deletion flag.
        DbfField checked = parseFieldSpec(f.spec());
        checked.offset = offset;
        offset += checked.length;
        if (!names.insert(checked.name).second)
            throw DbfError("Cannot create " + path + ": the field name " + checked.name +
                           " appears twice (" + f.spec() + ")");
        f = checked;
    }
    // The header keeps both the record length and its own length in 16-bit words, so neither may
    // pass 65535.
    if (offset > 65535 || 32 + 32 * fields.size() + 1 > 65535)
        throw DbfError("Cannot create " + path + ": too many or too long fields");
    return fields;
}

// Holds the open lock of a table in exclusive use while it is replaced or removed.
struct ExclusiveHold {
    Fd fd;
    explicit ExclusiveHold(const std::string &path)
    {
        // Between opening the file and locking it, another program may rename a new file over the
        // path; the lock would then sit on a file nobody can reach by name. Comparing device and
        // inode numbers shows this, and the loop starts again on the new file. A lock held by
        // someone else is not waited for.
        for (int attempt = 0; attempt < 10; ++attempt) {
            Fd f(openRegular(path, O_RDWR));
            if (f.fd < 0)
                throw DbfError("Cannot open table " + path + ": " + openErrorText());
            if (!ofdLock(f.fd, F_WRLCK, openLockByte, 1, path))
                throw DbfLockError("Table " + path + " is in use and cannot be opened exclusively");
            struct stat a, b;
            if (::stat(path.c_str(), &a) == 0 && fstat(f.fd, &b) == 0 && a.st_dev == b.st_dev &&
                a.st_ino == b.st_ino) {
                fd.reset(f.release());
                return;
            }
        }
        throw DbfError("Cannot open table " + path + ": it keeps being replaced");
    }
};

} // namespace

void testPoint(const char *point)
{
    // The handler is loaded once into h, so a change by another thread cannot turn it into null
    // between the test and the call.
    if (TestPointHandler h = testPointHandler.load())
        h(point);
}

void setTestPointHandler(TestPointHandler handler)
{
    testPointHandler.store(handler);
}

namespace {

std::mutex retryPauseMutex;
RetryPause retryPause;

void pauseBetweenTries(std::chrono::milliseconds gap)
{
    RetryPause pause;
    {
        std::lock_guard lock(retryPauseMutex);
        // A copy is called outside the mutex, so a long pause does not block setRetryPause(), and
        // the handler may itself call it.
        pause = retryPause;
    }
    if (pause)
        pause(gap);
    else
        std::this_thread::sleep_for(gap);
}

} // namespace

void setRetryPause(RetryPause pause)
{
    std::lock_guard lock(retryPauseMutex);
    retryPause = std::move(pause);
}

void setLockWaits(const LockWaits &w)
{
    // The values are stored one by one. A lock that starts in the meantime may see some old and
    // some new, so set them before locks are contended if they must act together.
    appendRounds = w.append.rounds;
    appendRoundMs = w.append.round.count();
    indexRounds = w.index.rounds;
    indexRoundMs = w.index.round.count();
}

LockWaits lockWaits()
{
    LockWaits w;
    // Relaxed loads are enough, as no other data is published through these numbers.
    w.append = {appendRounds.load(std::memory_order_relaxed),
                std::chrono::milliseconds(appendRoundMs.load(std::memory_order_relaxed))};
    w.index = {indexRounds.load(std::memory_order_relaxed),
               std::chrono::milliseconds(indexRoundMs.load(std::memory_order_relaxed))};
    return w;
}

int openRegular(const std::string &path, int flags)
{
    const int fd = openFile(path, flags | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (fd < 0) {
        // A link (ELOOP), a FIFO without a writer (ENXIO), a folder (EISDIR): say what it is.
        const int saved = errno;
        // The name is looked at once more to turn the various errors for links, FIFOs and folders
        // into EINVAL, which openErrorText() puts into words. If a regular file or nothing is
        // there, the first errno is put back, as lstat() may have changed it.
        errno = ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? EINVAL : saved;
        return -1;
    }
    // Some things that are not regular files open without an error, such as a folder opened for
    // reading. The check uses the descriptor and not the path, so it concerns the very file that
    // was opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close(), which may change errno.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::string openErrorText()
{
    return errno == EINVAL ? "not a regular file" : errnoText();
}

LockResult waitForLock(int fd, short type, off_t start, off_t length, const LockWait &wait,
                       const char *roundPoint)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    // The waits start at 20 microseconds and double until they reach wait.round. With a round of
    // 10 ms there are nine of them, 20 to 5120 microseconds, about 10 ms in all; then the full
    // rounds begin. A lock held for a moment is thus obtained without sleeping a whole round.
    std::chrono::microseconds pause(20);
    int rounds = 0;
    while (fcntl(fd, F_OFD_SETLK, &fl) == -1) {
        if (errno == EINTR)
            continue;
        // errno still belongs to the failed fcntl() when this returns, so the caller can report
        // it.
        if (errno != EAGAIN && errno != EACCES)
            return LockResult::Failed;
        if (pause < wait.round) { // held a moment, as most locks are
            std::this_thread::sleep_for(pause);
            pause *= 2;
            continue;
        }
        // Counts full rounds only. With wait.rounds at 3 the lock is tried after each of three
        // full sleeps, and the failure after the third gives Busy; with 0 the short waits above
        // are all there is.
        if (rounds++ >= wait.rounds)
            return LockResult::Busy;
        testPoint(roundPoint);
        std::this_thread::sleep_for(wait.round);
    }
    return LockResult::Granted;
}

bool retry(int tries, std::chrono::milliseconds gap, const std::function<bool()> &attempt)
{
    for (int i = 0; i < tries; ++i) {
        // The pause lies between attempts, so 3 tries make 2 pauses and a success or the last
        // failure returns at once. With tries at 0 or less nothing is attempted and the result is
        // false. An exception from attempt() ends the loop.
        if (i > 0)
            pauseBetweenTries(gap);
        if (attempt())
            return true;
    }
    return false;
}

// The state of one table. In Browse the buffer holds the current record, deletion flag first, or
// blanks at the end position; in Edit and Append it holds the record not yet posted. The kernel
// keeps the locks with fd's open file description, so lockedRecords, fileLocked and appendHeld are
// this object's own notes of them and have to change along with the real locks.
struct DbfTable::Impl {
    std::string path;
    Fd fd;
    Fd memoFd;
    std::string memoFile;
    OpenMode mode = OpenMode::Shared;
    State state = State::Closed;

    std::vector<DbfField> fields;
    // Field positions by upper-case name, found from a view: no string made per lookup.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> byName;
    // The same for lookups: upper-case names of up to 16 bytes packed into two words, in an
    // open-addressed table of twice the fields (a power of two), one probe run per lookup.
    struct NameSlot {
        std::uint64_t a = 0, b = 0;
        int length = -1; // -1: empty
        int index = 0;
    };
    std::vector<NameSlot> nameSlots;
    static std::size_t nameSlot(std::uint64_t a, std::uint64_t b, std::size_t mask)
    {
        // The upper half of the products is used because multiplication carries the influence of
        // the low input bits upwards. The mask is the table size less one, which works as a
        // remainder because the size is a power of two.
        return std::size_t(((a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full)) >> 32) & mask;
    }
    static void packName(std::string_view upperName, std::uint64_t &a, std::uint64_t &b)
    {
        // The name must have at most 16 bytes. Unused bytes are zero, and findName() packs its
        // argument in the same way; if the two differed, lookups would miss.
        char buf[16] = {};
        std::memcpy(buf, upperName.data(), upperName.size());
        std::memcpy(&a, buf, 8);
        std::memcpy(&b, buf + 8, 8);
    }
    void buildNameSlots()
    {
        // At least twice as many slots as fields leaves half of them empty or more, so every probe
        // run meets an empty slot and ends. Four fields get 8 slots, five get 16.
        std::size_t size = 8;
        while (size < fields.size() * 2)
            size *= 2;
        nameSlots.assign(size, NameSlot{});
        for (const auto &[name, index] : byName) {
            if (name.size() > 16)
                continue; // found through byName
            NameSlot slot;
            packName(name, slot.a, slot.b);
            slot.length = int(name.size());
            slot.index = index;
            std::size_t at = nameSlot(slot.a, slot.b, size - 1);
            // A taken slot sends the name on to the next one, wrapping at the end. findName()
            // walks the same way until it meets the name or an empty slot.
            while (nameSlots[at].length >= 0)
                at = (at + 1) & (size - 1);
            nameSlots[at] = slot;
        }
    }
    std::string header; // the header bytes as read (descriptors included)
    int headerLength = 0;
    int recordLength = 0;
    bool memo = false;

    std::uint32_t count = 0;     // records in use
    std::uint64_t fileRecords = 0; // whole records the file held when last measured

    std::uint32_t recNo = 0; // 0: no records at all
    bool atBof = true;
    bool atEof = true;
    std::string buffer;
    // Read-ahead (read-only opens): records aheadFirst to aheadFirst + aheadCount - 1 as one read
    // gave them, and the record read last.
    bool readAhead = false;
    std::string ahead;
    std::uint32_t aheadFirst = 0;
    std::uint32_t aheadCount = 0;
    std::uint32_t lastLoaded = 0;
    // The record as edit() found it once its lock was secured. cancel() puts it back, and post()
    // hands it to the hooks as the old record, from which they can tell what changed.
    std::string original;
    // Memos set but not yet posted, by field index. An empty string means the memo is to be
    // cleared; a field without an entry keeps the block number in the buffer.
    std::map<int, std::string> pendingMemos;

    bool showDeleted = false;
    RecordFilter filter;
    ProgressHandler progress;

    std::set<std::uint32_t> lockedRecords;
    bool fileLocked = false;
    // True when edit() took the record lock itself, so that post() or cancel() has to drop it. It
    // stays false when the caller had locked the record or file before, and that lock then
    // outlives the edit.
    bool autoLocked = false;
    // The append byte taken by lockAppend(), kept until unlockAppend() or close.
    bool appendHeld = false;
    int lockTries = 1;
    std::chrono::milliseconds lockGap{0};
    std::vector<DbfIndexHook *> hooks;

    // Read-only opens count as shared too: other programs may append meanwhile, so the record
    // count has to be read again.
    bool shared() const { return mode != OpenMode::Exclusive; }
    // True when locks of this object are implied (exclusive use or the whole-file lock).
    bool lockImplied() const { return mode == OpenMode::Exclusive || fileLocked; }

    std::string name() const { return path; }

    void requireOpen() const
    {
        if (state == State::Closed)
            throw DbfError("Table is not open");
    }
    void requireBrowse(const char *what) const
    {
        requireOpen();
        if (state != State::Browse)
            throw DbfError(std::string("Cannot ") + what + " table " + path +
                           " while a record is being edited: post or cancel first");
    }
    void requireWritable(const char *what) const
    {
        if (mode == OpenMode::ReadOnly)
            throw DbfError(std::string("Cannot ") + what + " table " + path + ": it is open read-only");
    }
    void requireEditing(const char *what) const
    {
        requireOpen();
        if (state != State::Edit && state != State::Append)
            throw DbfError(std::string("Cannot ") + what + " in table " + path +
                           ": no record is being edited or appended");
    }
    void requireExclusive(const char *what) const
    {
        requireBrowse(what);
        if (mode != OpenMode::Exclusive)
            throw DbfError(std::string("Cannot ") + what + " table " + path +
                           ": it is not open exclusively");
    }

    const DbfField &fieldAt(int index) const
    {
        requireOpen();
        if (index < 0 || size_t(index) >= fields.size())
            throw DbfError("Table " + path + " has no field number " + std::to_string(index));
        return fields[size_t(index)];
    }
    // The position of a field named in any case; -1 when there is none.
    int findName(std::string_view name) const
    {
        char buf[16] = {};
        // Names that do not fit the packed form go through the map, which holds all the fields.
        if (name.size() > sizeof buf) {
            const auto it = byName.find(upper(name));
            return it == byName.end() ? -1 : it->second;
        }
        // The slots are empty while no table is open, so a lookup then finds nothing and does not
        // raise an error.
        if (nameSlots.empty())
            return -1;
        for (std::size_t i = 0; i < name.size(); ++i)
            buf[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
        std::uint64_t a, b;
        std::memcpy(&a, buf, 8);
        std::memcpy(&b, buf + 8, 8);
        const std::size_t mask = nameSlots.size() - 1;
        for (std::size_t at = nameSlot(a, b, mask);; at = (at + 1) & mask) {
            const NameSlot &slot = nameSlots[at];
            if (slot.length < 0)
                return -1;
            // The length is compared as well, since zero bytes pad the words: "A" and "A" followed
            // by a zero byte pack alike but are different names.
            if (slot.a == a && slot.b == b && slot.length == int(name.size()))
                return slot.index;
        }
    }
    int indexOf(std::string_view name) const
    {
        requireOpen();
        const int at = findName(name);
        if (at < 0)
            throw DbfError("Table " + path + " has no field " + std::string(name));
        return at;
    }
    std::string fieldError(const DbfField &f, const std::string &what) const
    {
        return "Field " + f.name + " of table " + path + ": " + what;
    }

    // Records count from 1, so n must not be 0. With a header of 97 bytes and records of 19,
    // record 3 starts at 97 + 2 * 19 = 135.
    off_t recordOffset(std::uint32_t n) const { return off_t(headerLength) + off_t(n - 1) * recordLength; }

    std::uint64_t measureFileRecords()
    {
        struct stat st;
        if (fstat(fd.fd, &st) != 0)
            throw DbfError("Cannot read " + path + ": " + errnoText());
        if (st.st_size <= headerLength)
            return 0;
        // The division drops a record cut short as well as the end mark. A file of 136 bytes with
        // a 97-byte header and 19-byte records has 39 / 19 = 2 whole ones. readStructure() has
        // made sure that recordLength is not 0.
        return std::uint64_t(st.st_size - headerLength) / std::uint64_t(recordLength);
    }

    // Caps a header count to the whole records in the file.
    std::uint32_t wholeRecords(std::uint32_t headerCount)
    {
        // The file is measured again only when the header claims more records than were seen
        // before, which saves a system call on most reads of the count. If the header says 12 and
        // the file holds 11, the result is 11.
        if (headerCount > fileRecords)
            fileRecords = measureFileRecords();
        return std::uint32_t(std::min<std::uint64_t>(headerCount, fileRecords));
    }

    std::uint32_t readHeaderCount()
    {
        unsigned char b[4];
        if (readUpTo(fd.fd, reinterpret_cast<char *>(b), 4, 4, path) != 4)
            throw DbfError("Cannot read the header of " + path);
        return le32(b);
    }

    void refreshCount()
    {
        // The count only goes up here. Records are removed by pack() and zap(), which need
        // exclusive use, so a table cannot shrink under a shared opener. In exclusive use nobody
        // else appends and the own count stands.
        if (shared())
            count = std::max(count, wholeRecords(readHeaderCount()));
    }

    void blankBuffer() { buffer.assign(size_t(recordLength), ' '); }

    bool load(std::uint32_t n)
    {
        buffer.resize(size_t(recordLength));
        if (readAhead && loadAhead(n))
            return true;
        // A short read means the file ends inside or before record n. The buffer may then be
        // partly overwritten, so its contents must not be taken for a record.
        if (readUpTo(fd.fd, buffer.data(), size_t(recordLength), recordOffset(n), path) !=
            size_t(recordLength))
            return false;
        return true;
    }

    static constexpr size_t AheadBytes = 64 * 1024;

    // Record n from the read-ahead block; when n follows the record read last and lies outside the
    // block, the block is read again from n on. False when the record is to be read alone.
    bool loadAhead(std::uint32_t n)
    {
        const size_t length = size_t(recordLength);
        // lastLoaded starts at 0, so record 1 counts as in order and a walk from the top reads
        // blocks from its first record. A jump to some other record outside the block is read
        // alone, without fetching 64 KiB for it.
        const bool inOrder = n == lastLoaded + 1;
        lastLoaded = n;
        // With aheadCount at 0 one of the two tests holds for every n. Setting it to 0 is
        // therefore enough to drop the block, as refresh() and setReadAhead() do.
        if (n < aheadFirst || n - aheadFirst >= aheadCount) {
            aheadCount = 0;
            if (!inOrder || n > count)
                return false;
            const auto perBlock = std::uint32_t(std::max<size_t>(1, AheadBytes / length));
            ahead.resize(size_t(std::min(count - n + 1, perBlock)) * length);
            aheadFirst = n;
            const size_t got = readUpTo(fd.fd, ahead.data(), ahead.size(), recordOffset(n), path);
            // Only whole records count. When the file ends early the block gets smaller, and if
            // not even one record was read, load() tries the record by itself.
            aheadCount = std::uint32_t(got / length);
            if (aheadCount == 0)
                return false;
        }
        buffer.assign(ahead, size_t(n - aheadFirst) * length, length);
        return true;
    }

    bool visible(const DbfTable &self) const
    {
        // The deletion flag is tested first, so the filter is not asked about deleted records
        // unless they are shown. The record must be in the buffer already.
        if (!showDeleted && buffer[0] == '*')
            return false;
        return !filter || filter(self);
    }

    void setEof()
    {
        // The end position is one past the last record, with a blank buffer, so readers get blanks
        // and not the fields of the record last visited. From here skip(-1) starts its search at
        // the last record. atBof is left for the caller to set.
        recNo = count + 1;
        atEof = true;
        blankBuffer();
    }

    void position(std::uint32_t n)
    {
        recNo = n;
        atBof = false;
        atEof = false;
    }

    // Forward from record `from` to the first visible record; false when none is left.
    bool seekForward(const DbfTable &self, std::uint32_t from)
    {
        bool refreshed = false;
        for (std::uint32_t n = from;; ++n) {
            if (n > count) {
                // On a shared table the count is read again once per call when the walk reaches
                // the end, so records appended by others are still found. After a false result
                // recNo may stand on a record that was rejected, and the caller has to set a
                // position.
                if (refreshed || !shared())
                    return false;
                refreshCount();
                refreshed = true;
                if (n > count)
                    return false;
            }
            if (!load(n))
                return false;
            recNo = n; // the filter may ask for it
            if (visible(self)) {
                position(n);
                return true;
            }
        }
    }

    bool seekBackward(const DbfTable &self, std::uint32_t from)
    {
        // The loop ends before n reaches 0, as it is unsigned and would wrap. A record that cannot
        // be read is passed over here, while seekForward() stops at it.
        for (std::uint32_t n = std::min(from, count); n >= 1; --n) {
            recNo = n;
            if (load(n) && visible(self)) {
                position(n);
                return true;
            }
        }
        return false;
    }

    // Every hook hears of the write even when one fails; the first failure is thrown afterwards.
    void callHooks(DbfTable &self, std::uint32_t n, std::string_view oldRecord, std::string_view newRecord)
    {
        std::exception_ptr first;
        for (DbfIndexHook *h : hooks) {
            try {
                // For an append oldRecord is empty; for a change both hold the whole record with
                // its deletion flag.
                h->recordWritten(self, n, oldRecord, newRecord);
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
    }

    void callRewritten(DbfTable &self)
    {
        for (DbfIndexHook *h : hooks)
            h->tableRewritten(self);
    }

    // The append byte: taken around appends and memo allocation, waiting while another appender
    // holds it (briefly) or another user's whole-file lock covers it (an index build or reindex).
    struct AppendLock {
        Impl &t;
        bool held = false;
        explicit AppendLock(Impl &table) : t(table)
        {
            // Nothing is taken when exclusive use, the whole-file lock or lockAppend() already
            // covers the byte. held then stays false, which keeps the destructor from releasing a
            // lock that has to outlast this object.
            if (t.lockImplied() || t.appendHeld)
                return;
            const LockWait wait = lockWaits().append;
            switch (waitForLock(t.fd.fd, F_WRLCK, appendLockByte, 1, wait, "append:wait-round")) {
            case LockResult::Granted:
                held = true;
                return;
            case LockResult::Failed:
                throw DbfError("Cannot lock " + t.path + ": " + errnoText());
            case LockResult::Busy:
                throw DbfLockError("Cannot append to table " + t.path + ": it is locked by another user" +
                                   (lockedAsWhole() ? " for work on the whole table" : ""));
            }
        }
        // True when another user holds the whole-file lock: nothing else ever locks its mark byte.
        bool lockedAsWhole() const
        {
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = wholeFileMark;
            fl.l_len = 1;
            // F_OFD_GETLK takes no lock; it changes l_type to F_UNLCK if the lock could be had.
            // The answer only chooses the wording of the error, so a failed query simply gives the
            // shorter text.
            if (fcntl(t.fd.fd, F_OFD_GETLK, &fl) != 0)
                return false;
            return fl.l_type != F_UNLCK;
        }
        ~AppendLock()
        {
            if (held)
                ofdUnlock(t.fd.fd, appendLockByte, 1);
        }
    };

    // Writes the pending memos into fresh blocks at the end of the memo file and puts their block
    // numbers into the buffer. Call with the append lock held. Everything is checked before the
    // first byte is written.
    void writeMemos()
    {
        std::vector<std::pair<int, std::uint64_t>> placed;
        std::string data;
        std::uint64_t next = 0;
        // When all pending memos are empty no blocks are needed, so the memo file is neither read
        // nor written and the fields just turn blank.
        bool needBlocks = std::any_of(pendingMemos.begin(), pendingMemos.end(),
                                      [](const auto &m) { return !m.second.empty(); });
        if (needBlocks) {
            unsigned char b[4];
            if (readUpTo(memoFd.fd, reinterpret_cast<char *>(b), 4, 0, memoFile) != 4)
                throw DbfError("Cannot read the header of memo file " + memoFile);
            struct stat st;
            if (fstat(memoFd.fd, &st) != 0)
                throw DbfError("Cannot read " + memoFile + ": " + errnoText());
            // New blocks go at the end of the file: blocks behind the pointer may hold memos of a
            // writer that died before moving it, and a pointer past the end is damage.
            std::uint64_t fileBlocks = (std::uint64_t(st.st_size) + memoBlockSize - 1) / memoBlockSize;
            // The stored pointer serves for this warning alone; where the memos go follows from
            // the size of the file.
            if (le32(b) > fileBlocks)
                warn("Memo file " + memoFile + " of table " + path + " points to block " +
                     std::to_string(le32(b)) + " past its end (" + std::to_string(fileBlocks) +
                     " blocks); new memos go at the end of the file");
            // Block 0 is the header, so memos start at 1 even in an empty file. A file of 1300
            // bytes counts as (1300 + 511) / 512 = 3 blocks, 0 to 2, and the next memo goes into
            // block 3.
            next = std::max<std::uint64_t>(fileBlocks, 1);
        }
        std::uint64_t first = next;
        for (auto &[index, bytes] : pendingMemos) {
            if (bytes.empty()) {
                placed.emplace_back(index, 0);
                continue;
            }
            // Two bytes are added for the end mark, then the sum is rounded up. A memo of 510
            // bytes fits one block exactly; one of 511 needs two.
            std::uint64_t blocks = (std::uint64_t(bytes.size()) + 2 + memoBlockSize - 1) / memoBlockSize;
            const DbfField &f = fields[size_t(index)];
            if (next + blocks > 0xFFFFFFFFu)
                throw DbfError(fieldError(f, "memo file " + memoFile + " is full"));
            // The field stores the block number as decimal text, so its digits must fit the
            // field's length.
            if (std::to_string(next).size() > size_t(f.length))
                throw DbfError(fieldError(f, "the memo block number " + std::to_string(next) +
                                                 " does not fit the field"));
            placed.emplace_back(index, next);
            next += blocks;
        }
        // The map is walked in the same order as above, so each memo lands in the block that
        // placed holds for it.
        for (auto &[index, bytes] : pendingMemos) {
            if (bytes.empty())
                continue;
            data += bytes;
            data += "\x1A\x1A";
            // data stays a multiple of 512 after each memo, so padding it as a whole makes the
            // next memo start on a block boundary.
            data.resize((data.size() + memoBlockSize - 1) / memoBlockSize * memoBlockSize, '\0');
        }
        if (!data.empty()) {
            // The memo text goes first, then the pointer, and the caller writes the record last.
            // If the program stops in between, the file has some blocks that no record refers to,
            // but no record points at text that is not there.
            writeAll(memoFd.fd, data.data(), data.size(), off_t(first) * memoBlockSize, memoFile);
            testPoint("memo:data-written");
            char b[4];
            putLe32(b, std::uint32_t(next));
            writeAll(memoFd.fd, b, 4, 0, memoFile);
        }
        for (auto [index, block] : placed) {
            const DbfField &f = fields[size_t(index)];
            std::string text = block == 0 ? std::string() : std::to_string(block);
            std::string field(size_t(f.length), ' ');
            // The number is set to the right: block 37 in a field of 10 becomes eight blanks and
            // "37". A cleared memo leaves the field blank, which memo() reads as no memo.
            field.replace(field.size() - text.size(), text.size(), text);
            buffer.replace(size_t(f.offset), size_t(f.length), field);
        }
        // Reached only when everything was written. After a failure the memos are still pending,
        // so post() can be called again.
        pendingMemos.clear();
    }

    // Under the whole-file lock the record byte is already held: the lock is only recorded, so that
    // it stays when the file lock goes.
    bool lockRecordRaw(std::uint32_t n)
    {
        // Exclusive use needs no record locks: the open lock already keeps every other opener out.
        if (mode == OpenMode::Exclusive)
            return true;
        if (!fileLocked && !ofdLock(fd.fd, F_WRLCK, lockBase + off_t(n), 1, path))
            return false;
        lockedRecords.insert(n);
        return true;
    }

    // Lets go of the whole-file lock except the record bytes this object holds: the range is
    // unlocked around them, so they are never free for a moment.
    void releaseFileLockKeepingRecords()
    {
        off_t from = lockBase;
        // Relies on the set being in ascending order. With records 5 and 9 locked, the bytes
        // lockBase + 0 to 4, 6 to 8 and everything from 10 on are released, while 5 and 9 stay
        // locked throughout.
        for (std::uint32_t n : lockedRecords) {
            off_t byte = lockBase + off_t(n);
            if (byte > from)
                ofdUnlock(fd.fd, from, byte - from);
            from = byte + 1;
        }
        ofdUnlock(fd.fd, from, lockBase + fileLockLength - from);
        fileLocked = false;
    }

    void unlockRecordRaw(std::uint32_t n)
    {
        // Under exclusive use or the whole-file lock only the note goes. Unlocking the byte itself
        // would punch a hole into the whole-file range.
        lockedRecords.erase(n);
        if (!lockImplied())
            ofdUnlock(fd.fd, lockBase + off_t(n), 1);
    }

    // Takes the lock that edit and delete need on a shared table; true when taken here.
    bool lockForChange(const char *what)
    {
        // False tells the caller that the lock was there before and must not be dropped when the
        // change is done.
        if (lockImplied() || lockedRecords.count(recNo))
            return false;
        if (!lockRecordRaw(recNo))
            throw DbfLockError(std::string("Cannot ") + what + " record " + std::to_string(recNo) +
                               " of table " + path + ": it is locked by another user");
        // The record may have been changed by another user between its first reading and the lock,
        // so it is read again. Otherwise the change would be made to old contents and write them
        // back.
        load(recNo);
        return true;
    }

    void readStructure();
    void closeFiles();
    void markDeleted(DbfTable &self, char flag, const char *what);
};

void DbfTable::Impl::readStructure()
{
    unsigned char head[32];
    if (readUpTo(fd.fd, reinterpret_cast<char *>(head), 32, 0, path) != 32)
        throw DbfError("Table " + path + " is damaged: short header");
    unsigned char version = head[0];
    if (version != 0x03 && version != 0x83)
        throw DbfError("Table " + path + " is not a dBase III table (version byte " +
                       std::to_string(int(version)) + ")");
    std::uint32_t headerCount = le32(head + 4);
    headerLength = le16(head + 8);
    recordLength = le16(head + 10);
    // The least a table can have: 32 bytes of header, one descriptor of 32 and the end mark.
    if (headerLength < 32 + 32 + 1)
        throw DbfError("Table " + path + " is damaged: short header");
    // The header is kept whole, because pack() and zap() copy it into the file they write,
    // including bytes this code does not interpret.
    header.assign(size_t(headerLength), '\0');
    if (readUpTo(fd.fd, header.data(), header.size(), 0, path) != header.size())
        throw DbfError("Table " + path + " is damaged: short header");

    fields.clear();
    byName.clear();
    nameSlots.clear();
    memo = false;
    int offset = 1;
    size_t pos = 32;
    // The bound leaves room for the end mark behind the last descriptor, so header[pos] stays
    // within the header. Bytes after the mark are ignored.
    while (pos + 32 <= size_t(headerLength) - 1 && header[pos] != 0x0D) {
        const char *desc = &header[pos];
        DbfField f;
        size_t len = 0;
        // A name fills up to 11 bytes and ends at the first zero byte, if there is one. Blanks at
        // its end are removed, as a lookup would not match them.
        while (len < 11 && desc[len] != '\0')
            ++len;
        f.name.assign(desc, len);
        while (!f.name.empty() && f.name.back() == ' ')
            f.name.pop_back();
        f.type = desc[11];
        if (f.type >= 'a' && f.type <= 'z')
            f.type = char(f.type - 'a' + 'A');
        f.length = static_cast<unsigned char>(desc[16]);
        // C fields are read leniently: their decimals byte is not used.
        f.decimals = f.type == 'C' ? 0 : static_cast<unsigned char>(desc[17]);
        // The field's place within the record, computed from the lengths before it and starting at
        // 1 behind the deletion flag.
        f.offset = offset;
        if (f.name.empty() || f.length == 0)
            throw DbfError("Table " + path + " is damaged: field descriptor " +
                           std::to_string(fields.size() + 1) + " is empty");
        // A copy for error messages: control characters in a damaged name become question marks,
        // so they do not reach a terminal or log.
        std::string shown;
        for (char c : f.name)
            shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
        if (std::string why = storedFieldFault(f); !why.empty())
            throw DbfError("Table " + path + " is damaged: field " + shown + " (descriptor " +
                           std::to_string(fields.size() + 1) + "): " + why);
        // Names are compared in upper case because lookups ignore case: with both "Name" and
        // "NAME", one of the two fields could not be reached.
        if (!byName.emplace(upper(f.name), int(fields.size())).second)
            throw DbfError("Table " + path + " is damaged: field " + shown + " (descriptor " +
                           std::to_string(fields.size() + 1) + "): the name appears twice");
        offset += f.length;
        if (f.type == 'M')
            memo = true;
        fields.push_back(f);
        pos += 32;
    }
    if (pos >= size_t(headerLength) || header[pos] != 0x0D)
        throw DbfError("Table " + path + " is damaged: the field descriptors have no end mark");
    if (fields.empty())
        throw DbfError("Table " + path + " is damaged: it has no fields");
    // The offsets were added up from the descriptors, while records are found through the length
    // in the header. If the two disagreed, fields would be read from the wrong bytes. The check
    // also rules out a record length of 0, by which the code divides.
    if (offset != recordLength)
        throw DbfError("Table " + path + " is damaged: the record length " + std::to_string(recordLength) +
                       " does not match the field descriptors (" + std::to_string(offset) + ")");
    buildNameSlots();

    fileRecords = measureFileRecords();
    // The file may hold fewer records than its header counts, for instance after it was cut short;
    // only those that are whole are used, and a warning names both numbers. The header on disk is
    // not changed here.
    count = std::uint32_t(std::min<std::uint64_t>(headerCount, fileRecords));
    if (count < headerCount)
        warn("Table " + path + " holds " + std::to_string(count) + " whole records but its header counts " +
             std::to_string(headerCount) + "; using " + std::to_string(count));
}

void DbfTable::Impl::closeFiles()
{
    fd.reset();
    memoFd.reset();
}

// ---------------------------------------------------------------------------------------------------

std::string DbfTable::memoPath(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // Only an extension of three characters in the last part of the path counts, and just its last
    // letter changes, keeping its case: "a.dbf" gives "a.dbt", "A.DBF" gives "A.DBT". A dot in a
    // folder name is ignored, and "a" becomes "a.dbt".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.size() - dot == 4) {
        std::string r = path;
        char f = r[dot + 3];
        r[dot + 3] = (f >= 'a' && f <= 'z') ? 't' : 'T';
        return r;
    }
    return path + ".dbt";
}

void DbfTable::setWarningHandler(std::function<void(const std::string &)> handler)
{
    std::lock_guard<std::mutex> lock(warningMutex);
    warningHandler = std::move(handler);
}

void DbfTable::create(const std::string &path, const std::vector<std::string> &specs, bool overwrite)
{
    std::vector<DbfField> fields;
    for (const std::string &s : specs) {
        try {
            fields.push_back(parseFieldSpec(s));
        } catch (const DbfError &e) {
            throw DbfError("Cannot create " + path + ": " + e.what());
        }
    }
    createFromFields(path, fields, overwrite);
}

void DbfTable::createFromFields(const std::string &path, const std::vector<DbfField> &given, bool overwrite)
{
    std::vector<DbfField> fields;
    try {
        fields = checkedFields(given, path);
    } catch (const DbfError &e) {
        // Messages from checkedFields() may already begin with "Cannot create", while those of the
        // parser need not; the prefix is added only where it is absent.
        std::string what = e.what();
        throw DbfError(what.rfind("Cannot create", 0) == 0 ? what : "Cannot create " + path + ": " + what);
    }
    bool memo = std::any_of(fields.begin(), fields.end(), [](const DbfField &f) { return f.type == 'M'; });

    // Held until the function returns, so no other program can open the old table while its files
    // are being exchanged. For a new path there is nothing to hold.
    std::unique_ptr<ExclusiveHold> hold;
    if (exists(path)) {
        if (!overwrite)
            throw DbfError("Cannot create " + path + ": the table already exists");
        hold = std::make_unique<ExclusiveHold>(path);
    }
    // Taken before anything is replaced, while the old table's permissions can still be read.
    mode_t mode = newFileMode(path);
    std::string memoFile = memoPath(path);

    TempFile table(path, mode);
    std::string bytes = tableHeader(fields, 0);
    bytes += endOfFile;
    writeAll(table.fd.fd, bytes.data(), bytes.size(), 0, table.path);

    std::unique_ptr<TempFile> memoTemp;
    if (memo) {
        memoTemp = std::make_unique<TempFile>(memoFile, mode);
        std::string h = memoHeader();
        writeAll(memoTemp->fd.fd, h.data(), h.size(), 0, memoTemp->path);
        // The memo file gets its name before the table does, so nobody can find the new table
        // without the memo file it needs.
        if (::rename(memoTemp->path.c_str(), memoFile.c_str()) != 0)
            throw DbfError("Cannot create " + memoFile + ": " + errnoText());
        memoTemp->keep = true;
    }
    if (hold) {
        if (::rename(table.path.c_str(), path.c_str()) != 0)
            throw DbfError("Cannot replace " + path + ": " + errnoText());
        if (!memo)
            ::unlink(memoFile.c_str()); // the replaced table's memos
    } else if (::link(table.path.c_str(), path.c_str()) != 0) {
        // link() fails if the name has appeared since the check at the top, where rename() would
        // have overwritten the other program's table without a word.
        if (errno == EEXIST)
            throw DbfError("Cannot create " + path + ": the table already exists");
        // For file systems without hard links: the name is checked again and the file renamed.
        // keep is set because the temporary name no longer exists.
        if (exists(path) || ::rename(table.path.c_str(), path.c_str()) != 0)
            throw DbfError("Cannot create " + path + ": " + errnoText());
        table.keep = true;
    }
}

void DbfTable::remove(const std::string &path)
{
    ExclusiveHold hold(path);
    if (::unlink(path.c_str()) != 0)
        throw DbfError("Cannot remove " + path + ": " + errnoText());
    std::string memoFile = memoPath(path);
    // A table without memo fields has no memo file, so a missing one is no error.
    if (::unlink(memoFile.c_str()) != 0 && errno != ENOENT)
        throw DbfError("Cannot remove " + memoFile + ": " + errnoText());
}

void DbfTable::rename(const std::string &from, const std::string &to)
{
    // The lock belongs to the open file and not to its name, so it still covers the table after
    // the rename, until this function returns.
    ExclusiveHold hold(from);
    if (exists(to))
        throw DbfError("Cannot rename " + from + " to " + to + ": the target exists");
    std::string memoFrom = memoPath(from);
    if (exists(memoFrom) && ::rename(memoFrom.c_str(), memoPath(to).c_str()) != 0)
        throw DbfError("Cannot rename " + memoFrom + ": " + errnoText());
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw DbfError("Cannot rename " + from + " to " + to + ": " + errnoText());
}

void DbfTable::replace(const std::string &target, const std::string &replacement)
{
    // Both tables must be free of other users. Either hold throws when its table is open
    // elsewhere, and nothing has been moved by then.
    ExclusiveHold holdTarget(target);
    ExclusiveHold holdReplacement(replacement);
    std::string memoFrom = memoPath(replacement);
    std::string memoTo = memoPath(target);
    bool memo = exists(memoFrom);
    // The table first: a crash before the memo file follows leaves the replaced table's memo file,
    // which the new table's records may not match; tables without memos are swapped in one step.
    if (::rename(replacement.c_str(), target.c_str()) != 0)
        throw DbfError("Cannot replace " + target + " with " + replacement + ": " + errnoText());
    if (memo) {
        if (::rename(memoFrom.c_str(), memoTo.c_str()) != 0)
            throw DbfError("Cannot replace " + memoTo + " with " + memoFrom + ": " + errnoText());
    } else if (::unlink(memoTo.c_str()) != 0 && errno != ENOENT) {
        // Reached when the new table came without a memo file: the one of the replaced table is
        // removed, and it is no error if there was none.
        throw DbfError("Cannot remove " + memoTo + ": " + errnoText());
    }
}

DbfTable::DbfTable() : d(std::make_unique<Impl>()) {}

DbfTable::~DbfTable()
{
    try {
        // A record still being edited is dropped, not posted. Exceptions are swallowed, since one
        // leaving a destructor would end the program.
        close();
    } catch (...) {
    }
}

void DbfTable::open(const std::string &path, OpenMode mode)
{
    if (d->state != State::Closed)
        close();
    Impl &t = *d;
    t.path = path;
    t.mode = mode;
    bool exclusive = mode == OpenMode::Exclusive;
    // Each round opens the path afresh and goes on only when the locked file is still the one the
    // path names. After the eleventh mismatch it gives up.
    for (int attempt = 0;; ++attempt) {
        const int access = mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR;
        // Tables are names others may put in a shared folder: no link followed, no FIFO waited on.
        Fd f(openRegular(path, access));
        if (f.fd < 0)
            throw DbfError("Cannot open table " + path + ": " + openErrorText());
        testPoint("open:before-lock");
        // Shared and read-only opens take a read lock, and any number of those can exist together;
        // exclusive use takes a write lock, which conflicts with each of them. The lock lasts as
        // long as the descriptor. A conflict is reported at once, without waiting.
        if (!ofdLock(f.fd, exclusive ? F_WRLCK : F_RDLCK, openLockByte, 1, path))
            throw DbfLockError(exclusive ? "Table " + path + " is in use and cannot be opened exclusively"
                                         : "Table " + path + " is in exclusive use by another user");
        // A table replaced (packed, rebuilt) since the open: start again on the new file.
        struct stat a, b;
        if (::stat(path.c_str(), &a) == 0 && fstat(f.fd, &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino) {
            // release() hands the descriptor over, so that f does not close it, and thereby drop
            // the lock, at the end of the round.
            t.fd.reset(f.release());
            break;
        }
        if (attempt == 10)
            throw DbfError("Cannot open table " + path + ": it keeps being replaced");
    }
    try {
        t.readStructure();
        if (t.memo) {
            t.memoFile = memoPath(path);
            const int memoAccess = mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR;
            t.memoFd.reset(openRegular(t.memoFile, memoAccess));
            if (t.memoFd.fd < 0)
                throw DbfError("Cannot open memo file " + t.memoFile + " of table " + path + ": " +
                               openErrorText());
        }
    } catch (...) {
        // Closing the files drops the open lock as well, and state is still Closed, so a table
        // that failed to open does not keep others out.
        t.closeFiles();
        throw;
    }
    // Set before goTop(), which refuses to move unless the table is in Browse.
    t.state = State::Browse;
    t.lockedRecords.clear();
    t.fileLocked = false;
    t.autoLocked = false;
    t.appendHeld = false;
    t.pendingMemos.clear();
    goTop();
}

void DbfTable::close()
{
    Impl &t = *d;
    // A record being edited or appended is lost here, as only post() writes it. Hooks, filter,
    // progress handler, lock retries and the deleted-records setting are left alone and apply to
    // the next open.
    t.closeFiles(); // closing the description drops its locks
    t.state = State::Closed;
    t.lockedRecords.clear();
    t.fileLocked = false;
    t.autoLocked = false;
    t.pendingMemos.clear();
    t.fields.clear();
    t.byName.clear();
    t.nameSlots.clear();
    t.buffer.clear();
    t.original.clear();
    t.readAhead = false;
    t.ahead.clear();
    t.aheadCount = 0;
    t.lastLoaded = 0;
    t.recNo = 0;
    t.count = 0;
    t.atBof = t.atEof = true;
}

void DbfTable::setReadAhead(bool on)
{
    Impl &t = *d;
    t.requireOpen();
    // Records from the block are as old as the read that filled it. For a table opened for writing
    // this could put an old copy under an edit, so reading ahead is limited to read-only opens;
    // refresh() drops the block.
    if (on && t.mode != OpenMode::ReadOnly)
        throw DbfError("Cannot read ahead in table " + t.path + ": it is not open read-only");
    t.readAhead = on;
    t.aheadCount = 0;
    t.lastLoaded = 0;
}

std::uint32_t DbfTable::readRecords(std::uint32_t first, std::uint32_t count, std::string &into) const
{
    const Impl &t = *d;
    t.requireOpen();
    const std::size_t length = std::size_t(t.recordLength);
    if (first == 0 || count == 0) {
        into.clear();
        return 0;
    }
    into.resize(std::size_t(count) * length);
    // Reads straight into the caller's string and leaves cursor and buffer alone. The record count
    // is not consulted: the result is what the file holds. If 250 bytes arrive for records of 100,
    // the string is cut to 200 and 2 is returned; a start past the end gives 0.
    const std::size_t got = readUpTo(t.fd.fd, into.data(), into.size(), t.recordOffset(first), t.path);
    const auto whole = std::uint32_t(got / length);
    into.resize(std::size_t(whole) * length);
    return whole;
}

void DbfTable::flush()
{
    Impl &t = *d;
    t.requireOpen();
    // post() and appendRecords() hand their data to the system without waiting for the disk. Call
    // this when the records must survive a loss of power.
    if (::fsync(t.fd.fd) != 0)
        throw DbfError("Cannot flush table " + t.path + ": " + errnoText());
    if (t.memoFd.fd >= 0 && ::fsync(t.memoFd.fd) != 0)
        throw DbfError("Cannot flush memo file " + t.memoFile + ": " + errnoText());
}

bool DbfTable::isOpen() const { return d->state != State::Closed; }
bool DbfTable::isExclusive() const { return isOpen() && d->mode == OpenMode::Exclusive; }
// The table keeps ownership: closing the descriptor elsewhere would take its locks away. pack()
// and zap() put a new one in its place, so it should not be stored.
int DbfTable::fileDescriptor() const { return isOpen() ? d->fd.fd : -1; }
DbfTable::State DbfTable::state() const { return d->state; }
const std::string &DbfTable::path() const { return d->path; }

// A reference to the live list, which close() empties and open() fills anew.
const std::vector<DbfField> &DbfTable::fields() const { return d->fields; }

int DbfTable::fieldIndex(std::string_view name) const
{
    // A name that is not there gives -1, as does a closed table, where field() and the readers by
    // name throw.
    return d->findName(name);
}

const DbfField &DbfTable::field(std::string_view name) const { return d->fieldAt(d->indexOf(name)); }

std::vector<std::string> DbfTable::fieldSpecs() const
{
    std::vector<std::string> r;
    for (const DbfField &f : d->fields)
        r.push_back(f.spec());
    return r;
}

int DbfTable::recordLength() const { return d->recordLength; }
bool DbfTable::hasMemo() const { return d->memo; }

std::uint32_t DbfTable::recordCount()
{
    d->requireOpen();
    // On a shared table the header is read again at each call, so the number may grow from one
    // call to the next while others append.
    d->refreshCount();
    return d->count;
}

void DbfTable::goTop()
{
    Impl &t = *d;
    t.requireBrowse("move in");
    t.refreshCount();
    // When no record is visible, both bof() and eof() are true and the buffer is blank.
    if (!t.seekForward(*this, 1)) {
        t.setEof();
        t.atBof = true;
    }
}

void DbfTable::goBottom()
{
    Impl &t = *d;
    t.requireBrowse("move in");
    t.refreshCount();
    if (!t.seekBackward(*this, t.count)) {
        t.setEof();
        t.atBof = true;
    }
}

void DbfTable::skip(std::int64_t n)
{
    Impl &t = *d;
    t.requireBrowse("move in");
    if (n == 0) {
        // Moving by 0 reads the current record again, which shows changes made by others.
        refresh();
        return;
    }
    if (n > 0) {
        // Each step moves to the next visible record, so deleted and filtered ones do not count
        // towards n. Reaching the end stops the walk, however many steps are left.
        for (std::int64_t i = 0; i < n; ++i) {
            if (t.atEof)
                return;
            if (!t.seekForward(*this, t.recNo + 1)) {
                t.setEof();
                t.atBof = false;
                return;
            }
        }
        return;
    }
    for (std::int64_t i = 0; i < -n; ++i) {
        // Remembered because seekBackward() moves recNo while it searches, even when it finds
        // nothing. At the end position it is count + 1, so the first step back looks at the last
        // record.
        std::uint32_t from = t.recNo;
        bool wasOnRecord = !t.atEof;
        if (from <= 1 || !t.seekBackward(*this, from - 1)) {
            // Stay on the first record, as xBase does.
            if (wasOnRecord && from >= 1 && t.load(from)) {
                t.position(from);
            } else if (!t.seekForward(*this, 1)) {
                // Reached from the end position when no record at all is visible: the table then
                // stands at both its beginning and its end.
                t.setEof();
            }
            t.atBof = true;
            return;
        }
    }
}

void DbfTable::goTo(std::uint32_t recNo)
{
    Impl &t = *d;
    t.requireBrowse("move in");
    // The header is read again only for a number beyond the known count, which another user may
    // have appended. Deletion mark and filter are not looked at, so a record that skip() would
    // pass over can still be reached by its number.
    if (recNo > t.count)
        t.refreshCount();
    if (recNo == 0 || recNo > t.count || !t.load(recNo)) {
        t.setEof();
        t.atBof = false;
        return;
    }
    t.position(recNo);
}

bool DbfTable::bof() const { return d->atBof; }
bool DbfTable::eof() const { return d->atEof; }
std::uint32_t DbfTable::recNo() const { return d->recNo; }
void DbfTable::setShowDeleted(bool show) { d->showDeleted = show; }
bool DbfTable::showDeleted() const { return d->showDeleted; }
void DbfTable::setFilter(RecordFilter filter) { d->filter = std::move(filter); }

void DbfTable::refresh()
{
    Impl &t = *d;
    t.requireBrowse("refresh");
    // Drops the read-ahead block, so that the record comes from the file and not from the earlier
    // read.
    t.aheadCount = 0;
    if (!t.atEof && !t.load(t.recNo))
        t.setEof();
}

// A view into the record buffer: moving, editing or closing the table changes what it shows. The
// raw() views below are of the same kind.
std::string_view DbfTable::recordBytes() const { return d->buffer; }

bool DbfTable::deleted() const { return !d->buffer.empty() && d->buffer[0] == '*'; }

std::string_view DbfTable::raw(int index) const
{
    const DbfField &f = d->fieldAt(index);
    return std::string_view(d->buffer).substr(size_t(f.offset), size_t(f.length));
}

std::string_view DbfTable::raw(std::string_view name) const { return raw(d->indexOf(name)); }

std::string DbfTable::text(int index) const
{
    const DbfField &f = d->fieldAt(index);
    std::string_view r = raw(index);
    switch (f.type) {
    case 'N':
    case 'F': {
        size_t b = r.find_first_not_of(' ');
        if (b == std::string_view::npos)
            return {};
        return std::string(r.substr(b, r.find_last_not_of(' ') - b + 1));
    }
    case 'D':
        return r.find_first_not_of(' ') == std::string_view::npos ? std::string() : std::string(r);
    case 'L':
        // The stored variants are reduced to "T" and "F"; anything else, such as a blank or "?",
        // gives an empty text, so an unset value can be told from false.
        if (r[0] == 'T' || r[0] == 't' || r[0] == 'Y' || r[0] == 'y')
            return "T";
        if (r[0] == 'F' || r[0] == 'f' || r[0] == 'N' || r[0] == 'n')
            return "F";
        return {};
    case 'M':
        return memo(index);
    default:
        // Character fields keep their trailing blanks, so the text is as long as the field.
        return std::string(r);
    }
}

std::string DbfTable::text(std::string_view name) const { return text(d->indexOf(name)); }

DbfNumber DbfTable::number(int index) const
{
    const DbfField &f = d->fieldAt(index);
    DbfNumber n = decodeNumber(raw(index));
    // Brings the value to the field's decimals: "12.5" in a field with 2 decimals is read as 125
    // with 1 decimal and returned as 1250 with 2. A stored value with more decimals than the field
    // declares keeps them.
    if (!n.invalid && n.decimals < f.decimals) {
        n.mantissa = n.scaled(f.decimals);
        n.decimals = f.decimals;
    }
    return n;
}

DbfNumber DbfTable::number(std::string_view name) const { return number(d->indexOf(name)); }
DbfDate DbfTable::date(int index) const { return decodeDate(raw(index)); }
DbfDate DbfTable::date(std::string_view name) const { return date(d->indexOf(name)); }
bool DbfTable::logical(int index) const { return decodeLogical(raw(index)); }
bool DbfTable::logical(std::string_view name) const { return logical(d->indexOf(name)); }

std::string DbfTable::memo(int index) const
{
    const Impl &t = *d;
    const DbfField &f = t.fieldAt(index);
    if (f.type != 'M')
        throw DbfError(t.fieldError(f, "not a memo field"));
    // A memo set during the current edit is returned from the map, as the buffer holds the old
    // block number until post() places the new text.
    auto pending = t.pendingMemos.find(index);
    if (pending != t.pendingMemos.end())
        return pending->second;
    std::string_view r = raw(index);
    std::uint64_t block = 0;
    for (char c : r) {
        // The number is padded with blanks, or with zero bytes by some writers. "        37" gives
        // block 37, and a field of nothing but padding gives 0, which means no memo.
        if (c == ' ' || c == '\0')
            continue;
        if (c < '0' || c > '9')
            throw DbfError(
                t.fieldError(f, "record " + std::to_string(t.recNo) + " holds no memo block number"));
        block = block * 10 + std::uint64_t(c - '0');
    }
    if (block == 0)
        return {};
    auto damaged = [&](const std::string &what) {
        return DbfError(t.fieldError(f, "record " + std::to_string(t.recNo) + ": " + what + " in memo file " +
                                            t.memoFile));
    };
    struct stat st;
    if (fstat(t.memoFd.fd, &st) != 0)
        throw DbfError("Cannot read " + t.memoFile + ": " + errnoText());
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    // The last partial block counts, since the file need not end on a block boundary. In a file of
    // 1300 bytes blocks 0 to 2 exist, so block 3 is refused.
    if (block >= (fileSize + memoBlockSize - 1) / memoBlockSize)
        throw damaged("block " + std::to_string(block) + " lies behind the end of the file");
    off_t offset = off_t(block) * memoBlockSize;
    std::string out;
    char chunk[4096];
    size_t got = readUpTo(t.memoFd.fd, chunk, sizeof chunk, offset, t.memoFile);
    // dBase IV style block: FF FF 08 00 and a length that counts the 8 header bytes.
    const unsigned char *start = reinterpret_cast<const unsigned char *>(chunk);
    if (got >= 8 && start[0] == 0xFF && start[1] == 0xFF && start[2] == 0x08 && start[3] == 0x00) {
        std::uint32_t length = le32(reinterpret_cast<const unsigned char *>(chunk + 4));
        if (length < 8)
            return {};
        // Checked before the string is sized, so a damaged length cannot ask for up to 4 GiB of
        // memory. A length below 8, less than its own header, was taken as an empty memo above.
        if (std::uint64_t(offset) + length > fileSize)
            throw damaged("the memo at block " + std::to_string(block) + " is " + std::to_string(length) +
                          " bytes long, more than the file holds");
        out.resize(length - 8);
        if (readUpTo(t.memoFd.fd, out.data(), out.size(), offset + 8, t.memoFile) != out.size())
            throw damaged("the memo at block " + std::to_string(block) + " is cut short");
        return out;
    }
    while (true) {
        // The search begins one byte before the new chunk, because the two bytes of the end mark
        // may be split between two reads. Earlier bytes have been searched already.
        size_t searchFrom = out.empty() ? 0 : out.size() - 1;
        out.append(chunk, got);
        size_t end = out.find("\x1A\x1A", searchFrom);
        if (end != std::string::npos) {
            out.resize(end);
            return out;
        }
        offset += off_t(got);
        got = readUpTo(t.memoFd.fd, chunk, sizeof chunk, offset, t.memoFile);
        if (got == 0) {
            // No end mark before the end of the file: a single 0x1A ends it (some writers end memos
            // so); without one the memo was cut short.
            size_t single = out.find('\x1A');
            if (single == std::string::npos)
                throw damaged("the memo at block " + std::to_string(block) + " has no end mark");
            // The first single mark is taken, so what follows it is not part of the memo.
            out.resize(single);
            return out;
        }
    }
}

std::string DbfTable::memo(std::string_view name) const { return memo(d->indexOf(name)); }

void DbfTable::append()
{
    Impl &t = *d;
    t.requireWritable("append to");
    t.requireBrowse("append to");
    // No lock is taken and no number given yet: post() finds the record's place. recNo keeps the
    // previous record, to which cancel() returns.
    t.original.clear();
    t.pendingMemos.clear();
    t.blankBuffer();
    t.state = State::Append;
}

void DbfTable::edit()
{
    Impl &t = *d;
    t.requireWritable("edit");
    t.requireBrowse("edit");
    if (t.atEof)
        throw DbfError("Cannot edit table " + t.path + ": there is no current record");
    // Locks the record if it is not locked yet and then reads it again, so the copy made on the
    // next line is what the file holds under the lock.
    t.autoLocked = t.lockForChange("edit");
    t.original = t.buffer;
    t.pendingMemos.clear();
    t.state = State::Edit;
}

void DbfTable::post()
{
    Impl &t = *d;
    t.requireEditing("post");
    if (t.state == State::Append) {
        std::uint32_t n;
        {
            // Held until the hooks have run. Until state changes below, an exception leaves the
            // table in Append with the buffer intact, so the caller can post again or cancel.
            Impl::AppendLock lock(t);
            // Memos come first, because they put their block numbers into the buffer that is
            // written next.
            if (!t.pendingMemos.empty())
                t.writeMemos();
            // Read anew under the append lock: another program may have appended since the count
            // was last seen, and its record would be overwritten. In exclusive use the own count
            // is exact.
            std::uint32_t current = t.shared() ? t.wholeRecords(t.readHeaderCount()) : t.count;
            if (current >= maxRecords)
                throw DbfError("Cannot append to table " + t.path + ": it is full");
            n = current + 1;
            // The record starts where the old end mark stood, and a new mark follows it in the
            // same write.
            std::string bytes = t.buffer;
            bytes += endOfFile;
            writeAll(t.fd.fd, bytes.data(), bytes.size(), t.recordOffset(n), t.path);
            testPoint("append:record-written");
            // Seven bytes at offset 1: three for the date of change, four for the count. They are
            // written after the record, so a reader who sees the higher count finds the record in
            // place.
            char head[7];
            putHeaderDate(head);
            putLe32(head + 3, n);
            writeAll(t.fd.fd, head, sizeof head, 1, t.path);
            t.count = n;
            t.fileRecords = std::max<std::uint64_t>(t.fileRecords, n);
            // Set before the hooks run: the record is in the file by now, so if a hook throws, the
            // table is back in Browse and the record must not be posted a second time.
            t.state = State::Browse;
            t.position(n);
            testPoint("append:before-index");
            // Indexes follow while the append byte is still held: an index builder holding the
            // whole-file lock sees each record together with its index entries.
            t.callHooks(*this, n, {}, t.buffer);
        }
        return;
    }
    if (!t.pendingMemos.empty()) {
        // An edit needs the append byte only while it takes new memo blocks; the record itself is
        // covered by its own lock.
        Impl::AppendLock lock(t);
        t.writeMemos();
    }
    // If this write fails, the state is still Edit and the record stays locked, so the caller can
    // try again or cancel.
    writeAll(t.fd.fd, t.buffer.data(), t.buffer.size(), t.recordOffset(t.recNo), t.path);
    t.state = State::Browse;
    std::string old;
    old.swap(t.original);
    // Indexes follow before the record lock goes (see the append above).
    struct AutoUnlock {
        Impl &t;
        // Runs when a hook throws as well, so the lock taken by edit() does not outlive the post.
        // A lock the caller had taken is left in place.
        ~AutoUnlock()
        {
            if (t.autoLocked) {
                t.autoLocked = false;
                t.unlockRecordRaw(t.recNo);
            }
        }
    } unlockAfter{t};
    testPoint("post:before-index");
    t.callHooks(*this, t.recNo, old, t.buffer);
}

void DbfIndexHook::recordsAppended(DbfTable &table, std::uint32_t first, std::string_view records)
{
    const auto length = std::size_t(table.recordLength());
    // Record numbers follow from the position in the block. With records of 19 bytes and first at
    // 8, bytes 19 to 37 are reported as record 9. The old record is empty, as for any append.
    for (std::size_t at = 0; at + length <= records.size(); at += length)
        recordWritten(table, first + std::uint32_t(at / length), {}, records.substr(at, length));
}

std::uint32_t DbfTable::appendRecords(std::string_view records)
{
    Impl &t = *d;
    t.requireWritable("append to");
    t.requireBrowse("append to");
    const auto length = std::size_t(t.recordLength);
    if (records.empty())
        return 0;
    // The caller passes records in their stored form, each with its deletion flag, one after the
    // other. Field contents are not checked here, just the total length.
    if (records.size() % length != 0)
        throw DbfError("Cannot append to table " + t.path + ": the records are not whole");
    const auto added = std::uint32_t(records.size() / length);
    std::uint32_t first;
    {
        Impl::AppendLock lock(t);
        const std::uint32_t current = t.shared() ? t.wholeRecords(t.readHeaderCount()) : t.count;
        // Added in 64 bits, so that a large block cannot wrap the sum round and slip past the
        // limit.
        if (std::uint64_t(current) + added > maxRecords)
            throw DbfError("Cannot append to table " + t.path + ": it is full");
        first = current + 1;
        // The records, then the end mark after them: nothing copied.
        writeAll(t.fd.fd, records.data(), records.size(), t.recordOffset(first), t.path);
        const char mark = endOfFile;
        writeAll(t.fd.fd, &mark, 1, t.recordOffset(first) + off_t(records.size()), t.path);
        testPoint("append:records-written");
        // The count is written once, after all the records, so other programs see either none of
        // them or the whole block.
        const std::uint32_t last = current + added;
        char head[7];
        putHeaderDate(head);
        putLe32(head + 3, last);
        writeAll(t.fd.fd, head, sizeof head, 1, t.path);
        t.count = last;
        t.fileRecords = std::max<std::uint64_t>(t.fileRecords, last);
        // The last record added becomes the current one, as after post(), without reading it back.
        t.buffer.assign(records.substr(records.size() - length));
        t.position(last);
        testPoint("append:records-before-index");
        std::exception_ptr failed;
        // As in callHooks(), a failing hook does not keep the others from hearing of the records.
        // The append lock is still held, so an index builder cannot come in between.
        for (DbfIndexHook *h : t.hooks) {
            try {
                h->recordsAppended(*this, first, records);
            } catch (...) {
                if (!failed)
                    failed = std::current_exception();
            }
        }
        if (failed)
            std::rethrow_exception(failed);
    }
    return first;
}

void DbfTable::cancel()
{
    Impl &t = *d;
    t.requireOpen();
    if (t.state == State::Browse)
        return;
    t.pendingMemos.clear();
    if (t.state == State::Edit) {
        // The copy made by edit() is put back, so nothing has to be read; the file was not touched
        // by the edit.
        t.buffer = t.original;
        if (t.autoLocked) {
            t.autoLocked = false;
            t.unlockRecordRaw(t.recNo);
        }
    } else if (t.atEof || !t.load(t.recNo)) {
        // A cancelled append returns to the record that was current before it, read anew from the
        // file. At the end position, or if that read fails, the buffer turns blank.
        t.blankBuffer();
    }
    t.original.clear();
    t.state = State::Browse;
}

void DbfTable::Impl::markDeleted(DbfTable &self, char flag, const char *what)
{
    Impl &t = *this;
    t.requireBrowse(what);
    if (t.atEof)
        throw DbfError(std::string("Cannot ") + what + " in table " + t.path +
                       ": there is no current record");
    // True only when the lock was taken here; each way out below then drops it, and a lock of the
    // caller's stays.
    bool locked = t.lockForChange(what);
    std::string old = t.buffer;
    try {
        // Just the flag byte is written, not the record, so the field contents in the file remain
        // as they are.
        writeAll(t.fd.fd, &flag, 1, t.recordOffset(t.recNo), t.path);
    } catch (...) {
        if (locked)
            t.unlockRecordRaw(t.recNo);
        throw;
    }
    // Changed after the write has succeeded, so buffer and file agree when it fails. old still has
    // the previous flag, which lets hooks see what happened.
    t.buffer[0] = flag;
    try {
        t.callHooks(self, t.recNo, old, t.buffer);
    } catch (...) {
        if (locked)
            t.unlockRecordRaw(t.recNo);
        throw;
    }
    if (locked)
        t.unlockRecordRaw(t.recNo);
}

void DbfTable::deleteRecord() { d->markDeleted(*this, '*', "delete a record"); }
void DbfTable::recall() { d->markDeleted(*this, ' ', "recall a record"); }

void DbfTable::setText(int index, std::string_view text)
{
    Impl &t = *d;
    t.requireEditing("set a field");
    const DbfField &f = t.fieldAt(index);
    auto blankOrTrimmed = [](std::string_view s) {
        size_t b = s.find_first_not_of(' ');
        if (b == std::string_view::npos)
            return std::string_view();
        return s.substr(b, s.find_last_not_of(' ') - b + 1);
    };
    switch (f.type) {
    case 'N':
    case 'F': {
        std::string_view s = blankOrTrimmed(text);
        if (s.empty()) {
            clearField(index);
            return;
        }
        DbfNumber n = decodeNumber(s);
        if (n.invalid)
            throw DbfError(t.fieldError(f, "\"" + std::string(text) + "\" is not a number"));
        // The parsed digits are passed on, not the text, so a typed value is laid out and checked
        // like any other number.
        setNumber(index, n.mantissa, n.decimals);
        return;
    }
    case 'D': {
        std::string_view s = blankOrTrimmed(text);
        if (s.empty()) {
            clearField(index);
            return;
        }
        DbfDate date = decodeDate(s);
        if (!date.isValid())
            throw DbfError(t.fieldError(f, "\"" + std::string(text) + "\" is not a date (YYYYMMDD)"));
        // The text goes in as it was given, trimmed. setRaw() requires it to be exactly as long as
        // the field.
        setRaw(index, s);
        return;
    }
    case 'L': {
        std::string s = upper(blankOrTrimmed(text));
        // A blank and "?" both mean that the value is not set, which is stored as a blank.
        if (s.empty() || s == "?") {
            clearField(index);
        } else if (s == "T" || s == "Y" || s == "TRUE" || s == "YES" || s == "1") {
            setLogical(index, true);
        } else if (s == "F" || s == "N" || s == "FALSE" || s == "NO" || s == "0") {
            setLogical(index, false);
        } else {
            throw DbfError(t.fieldError(f, "\"" + std::string(text) + "\" is not a logical value"));
        }
        return;
    }
    case 'M':
        setMemo(index, text);
        return;
    default: {
        // Cut or padded to the field's length: in a field of 4, "abcdef" is stored as "abcd" and
        // "ab" as "ab" with two blanks. Text that is too long raises no error.
        std::string value(text.substr(0, size_t(f.length)));
        value.resize(size_t(f.length), ' ');
        t.buffer.replace(size_t(f.offset), size_t(f.length), value);
        return;
    }
    }
}

void DbfTable::setText(std::string_view name, std::string_view text) { setText(d->indexOf(name), text); }

void DbfTable::setNumber(int index, std::int64_t mantissa, int decimals)
{
    Impl &t = *d;
    t.requireEditing("set a field");
    const DbfField &f = t.fieldAt(index);
    if (f.type != 'N' && f.type != 'F')
        throw DbfError(t.fieldError(f, "not a numeric field"));
    // The value is mantissa / 10^decimals, so 1250 with 2 decimals stands for 12.50. The caller's
    // decimals may differ from those of the field.
    if (decimals < 0 || decimals > 18)
        throw DbfError(t.fieldError(f, "bad number of decimals"));
    std::string why;
    // Encodes straight into the field's bytes in the buffer; the reason for a refusal comes back
    // in why.
    if (!encodeNumber(f, mantissa, decimals, t.buffer.data() + f.offset, &why))
        throw DbfError(t.fieldError(f, why));
}

void DbfTable::setNumber(std::string_view name, std::int64_t mantissa, int decimals)
{
    setNumber(d->indexOf(name), mantissa, decimals);
}

void DbfTable::setDate(int index, const DbfDate &date)
{
    Impl &t = *d;
    t.requireEditing("set a field");
    const DbfField &f = t.fieldAt(index);
    if (f.type != 'D')
        throw DbfError(t.fieldError(f, "not a date field"));
    if (date.empty) {
        clearField(index);
        return;
    }
    // The date is checked first, so the text below is made from a day that exists in the calendar.
    if (date.invalid || !isCalendarDate(date.year, date.month, date.day))
        throw DbfError(t.fieldError(f, "not a valid date"));
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
    t.buffer.replace(size_t(f.offset), 8, text, 8);
}

void DbfTable::setDate(std::string_view name, const DbfDate &date) { setDate(d->indexOf(name), date); }

void DbfTable::setLogical(int index, bool value)
{
    Impl &t = *d;
    t.requireEditing("set a field");
    const DbfField &f = t.fieldAt(index);
    if (f.type != 'L')
        throw DbfError(t.fieldError(f, "not a logical field"));
    t.buffer[size_t(f.offset)] = value ? 'T' : 'F';
}

void DbfTable::setLogical(std::string_view name, bool value) { setLogical(d->indexOf(name), value); }

void DbfTable::setMemo(int index, std::string_view bytes)
{
    Impl &t = *d;
    t.requireEditing("set a field");
    const DbfField &f = t.fieldAt(index);
    if (f.type != 'M')
        throw DbfError(t.fieldError(f, "not a memo field"));
    // memo() stops at this byte doubled, or at a single one when the file ends without a pair, so
    // a text containing it could not be read back whole.
    if (bytes.find('\x1A') != std::string_view::npos)
        throw DbfError(t.fieldError(f, "a memo cannot hold the byte 0x1A, which ends it"));
    // Kept as a copy until post(), so the caller's bytes may go away. Setting the field again
    // replaces it, and cancel() drops it.
    t.pendingMemos[index] = std::string(bytes);
}

void DbfTable::setMemo(std::string_view name, std::string_view bytes) { setMemo(d->indexOf(name), bytes); }

void DbfTable::setRaw(int index, std::string_view bytes)
{
    Impl &t = *d;
    t.requireEditing("set a field");
    const DbfField &f = t.fieldAt(index);
    if (bytes.size() != size_t(f.length))
        throw DbfError(t.fieldError(f, "raw value of " + std::to_string(bytes.size()) +
                                           " bytes for a field of " + std::to_string(f.length)));
    // Drops a memo set earlier in this edit: otherwise post() would put its block number over the
    // bytes given here.
    t.pendingMemos.erase(index);
    t.buffer.replace(size_t(f.offset), size_t(f.length), bytes);
}

void DbfTable::setRaw(std::string_view name, std::string_view bytes) { setRaw(d->indexOf(name), bytes); }

void DbfTable::clearField(int index)
{
    Impl &t = *d;
    t.requireEditing("set a field");
    const DbfField &f = t.fieldAt(index);
    if (f.type == 'M')
        t.pendingMemos[index].clear();
    else
        t.buffer.replace(size_t(f.offset), size_t(f.length), size_t(f.length), ' ');
}

void DbfTable::copyRecord(DbfTable &to) const
{
    const Impl &t = *d;
    t.requireOpen();
    to.d->requireEditing("copy a record");
    const std::vector<DbfField> &target = to.fields();
    for (size_t i = 0; i < target.size(); ++i) {
        const DbfField &tf = target[i];
        // Fields are matched by name, whatever their order. A target field that this table lacks
        // keeps what it has, which is blank after append().
        int si = fieldIndex(tf.name);
        if (si < 0)
            continue;
        const DbfField &sf = t.fields[size_t(si)];
        if (tf.type == 'M') {
            // Memos are copied by their text, since a block number has meaning only within its own
            // memo file.
            to.setMemo(int(i), text(si));
        } else if (sf.type == tf.type && sf.length == tf.length && sf.decimals == tf.decimals) {
            // With type, length and decimals alike the stored bytes are taken over unchanged,
            // including contents that would not parse.
            to.setRaw(int(i), raw(si));
        } else {
            // Different layouts go through text: a longer character field is cut to fit, and a
            // value the target cannot take raises an error from setText().
            to.setText(int(i), text(si));
        }
    }
}

void DbfTable::copyStructure(const std::string &path, bool overwrite) const
{
    d->requireOpen();
    createFromFields(path, d->fields, overwrite);
}

void DbfTable::setProgressHandler(ProgressHandler handler) { d->progress = std::move(handler); }

namespace {

// Writes a replacement of table `path` (header + records) beside it, takes its exclusive open lock
// and renames it in. finish() returns the new descriptor.
class Rewriter {
public:
    Rewriter(const std::string &path, std::string header)
        : m_path(path), m_temp(path, newFileMode(path)), m_out(std::move(header))
    {
        // Output is gathered into pieces of about 1 MiB, so that short records do not cost a
        // system call each. The header is already in the string, ahead of the first record.
        m_out.reserve(1 << 20);
    }
    void add(const char *record, size_t length)
    {
        m_out.append(record, length);
        if (m_out.size() >= (1 << 20))
            flush();
    }
    int finish(std::uint32_t count)
    {
        m_out += endOfFile;
        flush();
        char b[4];
        // The count is known only now, so it is written over the one in the copied header, at
        // offset 4 where readHeaderCount() looks for it.
        putLe32(b, count);
        writeAll(m_temp.fd.fd, b, 4, 4, m_temp.path);
        // The data must be on disk before the name changes; otherwise a loss of power could leave
        // the table's name on an incomplete file.
        if (::fdatasync(m_temp.fd.fd) != 0)
            throw DbfError("Cannot write " + m_temp.path + ": " + errnoText());
        // The new file is locked while it still has its temporary name. Once it is renamed,
        // another program that opens the path finds it in exclusive use, with no gap between the
        // old lock and the new one.
        if (!ofdLock(m_temp.fd.fd, F_WRLCK, openLockByte, 1, m_temp.path))
            throw DbfError("Cannot lock " + m_temp.path);
        if (::rename(m_temp.path.c_str(), m_path.c_str()) != 0)
            throw DbfError("Cannot replace " + m_path + ": " + errnoText());
        m_temp.keep = true;
        // The caller receives the descriptor together with its lock, and closing it becomes the
        // caller's task.
        return m_temp.fd.release();
    }

private:
    void flush()
    {
        writeAll(m_temp.fd.fd, m_out.data(), m_out.size(), m_written, m_temp.path);
        m_written += off_t(m_out.size());
        m_out.clear();
    }
    std::string m_path;
    TempFile m_temp;
    std::string m_out;
    off_t m_written = 0;
};

} // namespace

void DbfTable::pack()
{
    Impl &t = *d;
    t.requireExclusive("pack");
    // The known count is exact, as nobody else can append in exclusive use.
    std::uint32_t total = t.count;
    if (t.progress)
        t.progress(-1, 0, total);
    std::string header = t.header;
    putHeaderDate(&header[1]);
    Rewriter out(t.path, header);
    const size_t length = size_t(t.recordLength);
    // Reads about 1 MiB at a time: with records of 19 bytes, 1048576 / 19 gives 55188 records per
    // chunk.
    const size_t chunkRecords = std::max<size_t>(1, (1 << 20) / length);
    std::string chunk(chunkRecords * length, '\0');
    std::uint32_t kept = 0;
    for (std::uint32_t first = 1; first <= total; first += std::uint32_t(chunkRecords)) {
        size_t records = std::min<size_t>(chunkRecords, total - first + 1);
        if (readUpTo(t.fd.fd, chunk.data(), records * length, t.recordOffset(first), t.path) !=
            records * length)
            throw DbfError("Cannot pack " + t.path + ": the file is shorter than its records");
        for (size_t i = 0; i < records; ++i) {
            const char *rec = chunk.data() + i * length;
            // Records marked as deleted are left out, so those behind them move up: with record 2
            // deleted, record 3 becomes 2. Record numbers noted before the pack no longer hold.
            // The memo file is not touched, and the block numbers in the kept records stay valid.
            if (rec[0] != '*') {
                out.add(rec, length);
                ++kept;
            }
            // If the handler throws, the pack ends without effect: the rename comes only in
            // finish(), and the temporary file is removed when out is destroyed.
            if (t.progress)
                t.progress(0, std::int64_t(first + i), total);
        }
    }
    t.fd.reset(out.finish(kept)); // the old file's locks go with its descriptor
    // Keeps the date in the cached header the same as in the file.
    std::memcpy(&t.header[1], &header[1], 3);
    t.count = kept;
    t.fileRecords = kept;
    // Called once the count and descriptor describe the new file, so a hook can read the table to
    // build its index anew.
    t.callRewritten(*this);
    goTop();
}

void DbfTable::zap()
{
    Impl &t = *d;
    t.requireExclusive("zap");
    std::string header = t.header;
    putHeaderDate(&header[1]);
    Rewriter out(t.path, header);
    // Nothing was added, so the new file has the header and the end mark alone, with a count of 0.
    t.fd.reset(out.finish(0));
    if (t.memo) {
        // A fresh memo file after the empty table: a crash in between leaves no record that needs it.
        TempFile memoTemp(t.memoFile, newFileMode(t.memoFile));
        std::string h = memoHeader();
        writeAll(memoTemp.fd.fd, h.data(), h.size(), 0, memoTemp.path);
        if (::rename(memoTemp.path.c_str(), t.memoFile.c_str()) != 0)
            throw DbfError("Cannot replace " + t.memoFile + ": " + errnoText());
        memoTemp.keep = true;
        // From here on memos go to the new file; the old one is closed.
        t.memoFd.reset(memoTemp.fd.release());
    }
    std::memcpy(&t.header[1], &header[1], 3);
    t.count = 0;
    t.fileRecords = 0;
    t.callRewritten(*this);
    goTop();
}

bool DbfTable::tryLockRecord()
{
    Impl &t = *d;
    t.requireOpen();
    if (t.state == State::Append)
        return true; // a record being appended is nobody else's until it is posted
    if (t.atEof)
        throw DbfError("Cannot lock a record of table " + t.path + ": there is no current record");
    return tryLockRecord(t.recNo);
}

bool DbfTable::tryLockRecord(std::uint32_t recNo)
{
    Impl &t = *d;
    t.requireOpen();
    if (recNo == 0 || recNo > maxRecords)
        throw DbfError("Cannot lock record " + std::to_string(recNo) + " of table " + t.path);
    // The number need not belong to an existing record, as the lock is on a byte and not on data.
    // False means that another user holds it; there is no waiting.
    if (!t.lockRecordRaw(recNo))
        return false;
    // Another user may have changed the record before the lock was granted.
    if (t.state == State::Browse && !t.atEof && recNo == t.recNo && !t.load(recNo))
        t.setEof();
    return true;
}

bool DbfTable::tryLockRecords(std::uint32_t first, std::uint32_t last)
{
    Impl &t = *d;
    t.requireOpen();
    if (first == 0 || last < first || last > maxRecords)
        throw DbfError("Cannot lock records " + std::to_string(first) + "-" + std::to_string(last) + " of table " +
                       t.path);
    // One request covers the whole range, so either all the records are locked or none. Records 10
    // to 12 take the 3 bytes from lockBase + 10.
    if (t.mode != OpenMode::Exclusive && !t.fileLocked &&
        !ofdLock(t.fd.fd, F_WRLCK, lockBase + off_t(first), off_t(last - first) + 1, t.path))
        return false;
    // In ascending order, each placed right after the one before.
    auto at = t.lockedRecords.lower_bound(first);
    for (std::uint32_t n = first; n <= last; ++n)
        at = std::next(t.lockedRecords.insert(at, n));
    // If the current record lies in the range it is read again, as in tryLockRecord(), since it
    // may have changed before the lock was granted.
    if (t.state == State::Browse && !t.atEof && t.recNo >= first && t.recNo <= last && !t.load(t.recNo))
        t.setEof();
    return true;
}

void DbfTable::unlockRecords(std::uint32_t first, std::uint32_t last)
{
    Impl &t = *d;
    if (!isOpen() || last < first)
        return;
    t.lockedRecords.erase(t.lockedRecords.lower_bound(first), t.lockedRecords.upper_bound(last));
    // Under the whole-file lock or exclusive use the bytes stay locked and just the notes are
    // dropped.
    if (!t.lockImplied())
        ofdUnlock(t.fd.fd, lockBase + off_t(first), off_t(last - first) + 1);
}

void DbfTable::writeRecords(std::uint32_t first, std::string_view records, std::string_view olds)
{
    Impl &t = *d;
    t.requireWritable("write to");
    t.requireBrowse("write to");
    const auto length = std::size_t(t.recordLength);
    if (records.empty())
        return;
    // olds holds the former contents of the same records, in the same order; hooks get them as the
    // old records. The caller is responsible for holding the record locks, as none are taken or
    // checked here.
    if (first == 0 || records.size() % length != 0 || olds.size() != records.size())
        throw DbfError("Cannot write records of table " + t.path + ": the records are not whole");
    const auto last = first + std::uint32_t(records.size() / length) - 1;
    // This overwrites existing records only. The count is read anew on a shared table, so records
    // just appended by others are accepted.
    if (last > (t.shared() ? t.wholeRecords(t.readHeaderCount()) : t.count))
        throw DbfError("Cannot write records of table " + t.path + ": record " + std::to_string(last) +
                       " is past its end");
    writeAll(t.fd.fd, records.data(), records.size(), t.recordOffset(first), t.path);
    // If the current record was among those written, the buffer follows it, so that later reads
    // and edits do not start from the old contents.
    if (!t.atEof && t.recNo >= first && t.recNo <= last)
        t.buffer.assign(records.substr(std::size_t(t.recNo - first) * length, length));
    testPoint("write:records-before-index");
    std::exception_ptr failed;
    // All the records are reported even when a hook fails for one of them, because they are all in
    // the file already. The first failure is thrown at the end.
    for (std::uint32_t n = first; n <= last; ++n) {
        const std::size_t at = std::size_t(n - first) * length;
        try {
            t.callHooks(*this, n, olds.substr(at, length), records.substr(at, length));
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
        }
    }
    if (failed)
        std::rethrow_exception(failed);
}

bool DbfTable::isRecordLocked(std::uint32_t recNo) const
{
    // Tells of this object's locks alone; a record locked by another user gives false.
    return isOpen() && (d->lockImplied() || d->lockedRecords.count(recNo) > 0);
}

void DbfTable::unlockRecord()
{
    if (isOpen() && !d->atEof)
        unlockRecord(d->recNo);
}

void DbfTable::unlockRecord(std::uint32_t recNo)
{
    Impl &t = *d;
    if (!isOpen())
        return;
    if (t.state == State::Edit && t.autoLocked && recNo == t.recNo)
        return; // edit's own lock goes at post or cancel
    t.unlockRecordRaw(recNo);
}

void DbfTable::unlockAll()
{
    Impl &t = *d;
    if (!isOpen())
        return;
    if (t.state == State::Edit && t.autoLocked) {
        // The record being edited keeps its lock until post() or cancel(). The whole-file lock
        // cannot be held here: under it edit() takes no lock of its own, and lockFile() refuses to
        // work during an edit.
        for (auto it = t.lockedRecords.begin(); it != t.lockedRecords.end();) {
            if (*it == t.recNo) {
                ++it;
                continue;
            }
            ofdUnlock(t.fd.fd, lockBase + off_t(*it), 1);
            it = t.lockedRecords.erase(it);
        }
        return;
    }
    // Other modes have nothing to release in this range: exclusive use takes no such locks, and a
    // descriptor opened for reading cannot be given a write lock.
    if (t.mode == OpenMode::Shared)
        ofdUnlock(t.fd.fd, lockBase, fileLockLength);
    t.lockedRecords.clear();
    t.fileLocked = false;
}

bool DbfTable::lockFile()
{
    Impl &t = *d;
    // Refused during an edit or append. Afterwards this object's record locks remain noted, so
    // that unlockFile() can keep them.
    t.requireBrowse("lock");
    if (t.mode == OpenMode::Exclusive || t.fileLocked)
        return true;
    // One request over the whole range: this object's record locks become part of it.
    if (!ofdLock(t.fd.fd, F_WRLCK, lockBase, fileLockLength, t.path))
        return false;
    t.fileLocked = true;
    return true;
}

void DbfTable::unlockFile()
{
    Impl &t = *d;
    if (!isOpen() || !t.fileLocked)
        return;
    // An edit begun under the file lock has no record lock of its own, so giving up the file lock
    // in the middle would leave that record open to others.
    t.requireBrowse("unlock");
    t.releaseFileLockKeepingRecords();
}

bool DbfTable::isFileLocked() const { return isOpen() && d->fileLocked; }

void DbfTable::lockAppend()
{
    Impl &t = *d;
    t.requireWritable("append to");
    if (t.appendHeld)
        return;
    Impl::AppendLock lock(t);
    // Moves the lock from the local object to the table: with held cleared, the destructor does
    // not release it. Under exclusive use or the whole-file lock nothing was taken, and appendHeld
    // stays false.
    t.appendHeld = lock.held;
    lock.held = false;
}

void DbfTable::unlockAppend()
{
    Impl &t = *d;
    if (!isOpen() || !t.appendHeld)
        return;
    t.appendHeld = false;
    ofdUnlock(t.fd.fd, appendLockByte, 1);
}

bool DbfTable::isAppendLocked() const { return isOpen() && (d->appendHeld || d->lockImplied()); }

void DbfTable::setLockRetry(int tries, std::chrono::milliseconds gap)
{
    // At least one try, as retry() with 0 would report a failure without having asked for the
    // lock.
    d->lockTries = std::max(tries, 1);
    d->lockGap = gap;
}

bool DbfTable::lockFileRetrying()
{
    return retry(d->lockTries, d->lockGap, [this] { return lockFile(); });
}

void DbfTable::addIndexHook(DbfIndexHook *hook)
{
    // A hook added twice would hear of each write twice, so a second call does nothing. The table
    // does not own its hooks; each must be removed before it is destroyed.
    if (std::find(d->hooks.begin(), d->hooks.end(), hook) == d->hooks.end())
        d->hooks.push_back(hook);
}

void DbfTable::removeIndexHook(DbfIndexHook *hook)
{
    d->hooks.erase(std::remove(d->hooks.begin(), d->hooks.end(), hook), d->hooks.end());
}

} // namespace norvik::dbf
