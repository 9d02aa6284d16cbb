/*
 * Stores a B-tree of fixed-length keys and their record numbers in a file of equal-sized pages,
 * with the header in page 0. A new tree is laid out whole in memory from sorted entries; later
 * changes descend from the root, rewrite pages and finish with the header. Reads and changes run
 * under a LockGuard, which locks a byte of the file and rereads the header, so pages cached under
 * an older header are dropped. Cursors keep a path from the root plus the key and record found;
 * once m_generation has moved on, next and prev search for that key again instead of following the
 * path.
 */
#include "NtxFile.h"

#include "DbfInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik::dbf {

namespace {

// Byte offsets in the header page; the fields below 22 are addressed by plain numbers in
// writeHeaderBytes and openFd. Both texts take 256 bytes, so the key text runs from 22 up to 278,
// where the next field starts.
constexpr int HeaderKeyText = 22;
constexpr int HeaderUnique = 278;
constexpr int HeaderDescend = 280;
constexpr int HeaderForText = 282;
constexpr int HeaderTextSize = 256;
constexpr int HeaderChangeCount = 1016;
// Counted in pages. readHeader tests it at the start of an operation, so one long operation may go
// beyond it.
constexpr size_t CacheLimit = 8192;
// Eight characters without a closing zero, so sizeof gives exactly the bytes that freePage writes
// and allocatePage compares.
const char FreeMark[8] = {'N', 'T', 'X', 'F', 'R', 'E', 'E', '!'};

// Numbers in the file are little-endian. They are put together byte by byte, so neither the
// alignment of p nor the byte order of the machine matters: the bytes 06 00 read as 6.
std::uint16_t u16(const unsigned char *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}
std::uint64_t u64(const unsigned char *p)
{
    return std::uint64_t(u32(p)) | (std::uint64_t(u32(p + 4)) << 32);
}
void put16(unsigned char *p, std::uint32_t v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
}
void put32(unsigned char *p, std::uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
void put64(unsigned char *p, std::uint64_t v)
{
    put32(p, std::uint32_t(v));
    put32(p + 4, std::uint32_t(v >> 32));
}

// Error messages name the index by its file name alone: "data/a.ntx" gives "a.ntx", and a path
// without a slash is returned as it is.
std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads exactly n bytes or returns false. Reaching the end of the file also returns false and
// leaves errno unset, which is why the callers report a damaged index and not an errno text.
bool preadAll(int fd, void *buf, size_t n, off_t at)
{
    auto *p = static_cast<char *>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
        at += r;
    }
    return true;
}

// A write may take fewer bytes than asked, so it goes on from where the last one stopped. On
// false, part of the buffer may already be in the file.
bool pwriteAll(int fd, const void *buf, size_t n, off_t at)
{
    auto *p = static_cast<const char *>(buf);
    while (n > 0) {
        const ssize_t r = ::pwrite(fd, p, n, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
        at += r;
    }
    return true;
}

// The lock belongs to the open file description, not to the process, so closing another descriptor
// of the same file does not release it. The request is zero-initialised because this kind of lock
// needs l_pid to be 0.
void unlockByte(int fd, std::int64_t byte)
{
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(byte);
    fl.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

// Builds the whole header page from its arguments and keeps nothing of what h held before, so a
// caller has to pass every value that should survive.
void writeHeaderBytes(unsigned char *h, const NtxFile::Params &params, int maxItems, std::uint16_t signature,
    std::uint16_t version, std::uint32_t root, std::uint32_t freeList, std::uint64_t changes)
{
    std::memset(h, 0, NtxFile::PageSize);
    put16(h, signature);
    put16(h + 2, version);
    put32(h + 4, root);
    put32(h + 8, freeList);
    put16(h + 12, std::uint32_t(params.keyLength + 8));
    put16(h + 14, std::uint32_t(params.keyLength));
    put16(h + 16, std::uint32_t(params.decimals));
    put16(h + 18, std::uint32_t(maxItems));
    // Half of the capacity is what a split leaves in a page: a full page of 50 gets a 51st item,
    // one goes up and 25 stay on either side.
    put16(h + 20, std::uint32_t(maxItems / 2));
    // Longer texts are cut at 256 bytes. A shorter one ends at the zeros set above; one of exactly
    // 256 bytes has no zero after it, so cText also stops at the field size.
    std::memcpy(
        h + HeaderKeyText, params.keyText.data(), std::min<size_t>(params.keyText.size(), HeaderTextSize));
    h[HeaderUnique] = 0;
    h[HeaderDescend] = 0;
    std::memcpy(
        h + HeaderForText, params.forText.data(), std::min<size_t>(params.forText.size(), HeaderTextSize));
    put64(h + HeaderChangeCount, changes);
}

std::string cText(const unsigned char *p, size_t max)
{
    size_t n = 0;
    while (n < max && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}

struct Level {
    std::vector<std::uint32_t> pages; // offsets of this level's pages, in order
};

// Lays the sorted entries out as pages (leaves first, root last) into `out` after the header page.
std::uint32_t layout(const std::vector<NtxEntry> &entries, int keyLength, int maxItems, std::string &out)
{
    // An item is the offset of the child left of it (4 bytes, 0 in a leaf), the record number (4
    // bytes) and the key.
    const size_t itemSize = size_t(keyLength) + 8;
    // Returns an offset and not a pointer, because the next resize may move the buffer. It fills
    // the table of item offsets for all maxItems + 1 slots; the slot after the last entry holds
    // the rightmost child of a branch page.
    auto newPage = [&]() {
        const size_t at = out.size();
        out.resize(at + NtxFile::PageSize, '\0');
        auto *p = reinterpret_cast<unsigned char *>(out.data() + at);
        for (int i = 0; i <= maxItems; ++i)
            put16(p + 2 + 2 * i, std::uint32_t(2 + 2 * (maxItems + 1) + size_t(i) * itemSize));
        return at;
    };
    // A null entry writes that closing slot: a child link with record 0 and a blank key, which
    // setCount does not count.
    auto putItem = [&](size_t pageAt, int slot, std::uint32_t left, const NtxEntry *e) {
        auto *p = reinterpret_cast<unsigned char *>(out.data() + pageAt);
        unsigned char *item = p + 2 + 2 * (maxItems + 1) + size_t(slot) * itemSize;
        put32(item, left);
        put32(item + 4, e ? e->recNo : 0);
        if (e)
            std::memcpy(item + 8, e->key.data(), size_t(keyLength));
        else
            std::memset(item + 8, ' ', size_t(keyLength));
    };
    auto setCount = [&](size_t pageAt, int n) {
        put16(reinterpret_cast<unsigned char *>(out.data() + pageAt), std::uint32_t(n));
    };

    // Leaves: L pages and L - 1 separators between them.
    const size_t n = entries.size();
    // L leaves hold L * maxItems entries and L - 1 more sit between them, so L is (n + 1) /
    // (maxItems + 1) rounded up. With 100 entries and 50 per page: (100 + 1 + 50) / 51 = 2 leaves,
    // holding 50 and 49 entries, and one separator. With no entries, a single empty leaf is still
    // made to serve as the root.
    const size_t leaves = std::max<size_t>(1, (n + 1 + size_t(maxItems)) / size_t(maxItems + 1));
    std::vector<std::uint32_t> children;
    std::vector<const NtxEntry *> separators;
    {
        const size_t inLeaves = n - (leaves - 1);
        size_t at = 0;
        for (size_t l = 0; l < leaves; ++l) {
            // The remainder goes to the first leaves one by one, so fill differs by at most one
            // entry and no leaf gets more than maxItems.
            const size_t count = inLeaves / leaves + (l < inLeaves % leaves ? 1 : 0);
            const size_t pageAt = newPage();
            for (size_t i = 0; i < count; ++i)
                putItem(pageAt, int(i), 0, &entries[at++]);
            setCount(pageAt, int(count));
            children.push_back(std::uint32_t(pageAt));
            if (l + 1 < leaves)
                separators.push_back(&entries[at++]);
        }
    }
    // Upper levels until one page remains.
    while (children.size() > 1) {
        const size_t m = children.size();
        // A branch page takes up to maxItems + 1 children. With 60 children and 50 items per page:
        // (60 + 50) / 51 = 2 pages of 30 children, each with 29 entries.
        const size_t pages = (m + size_t(maxItems)) / size_t(maxItems + 1);
        std::vector<std::uint32_t> upChildren;
        std::vector<const NtxEntry *> upSeparators;
        size_t c = 0;
        for (size_t j = 0; j < pages; ++j) {
            const size_t kids = m / pages + (j < m % pages ? 1 : 0);
            const size_t pageAt = newPage();
            for (size_t k = 0; k + 1 < kids; ++k) {
                putItem(pageAt, int(k), children[c], separators[c]);
                ++c;
            }
            // The last child has no entry to its right in this page. The separator that follows it
            // goes to the next level up, which is the reason for separators[c - 1] once c has
            // moved past the child.
            putItem(pageAt, int(kids - 1), children[c], nullptr);
            setCount(pageAt, int(kids - 1));
            ++c;
            upChildren.push_back(std::uint32_t(pageAt));
            if (j + 1 < pages)
                upSeparators.push_back(separators[c - 1]);
        }
        children = std::move(upChildren);
        separators = std::move(upSeparators);
    }
    // The loop ends with one page, the root; with a single leaf it never runs and that leaf is the
    // root.
    return children.front();
}

// Atomic, so two threads that build at the same time in one process still get different temporary
// names; the process id separates processes.
std::atomic<unsigned> g_tempCounter{0};

} // namespace

// An item costs keyLength + 8 bytes and 2 more in the offset table, and one slot is set aside for
// the rightmost child. Key length 10 gives 1022 / 20 - 1 = 50; key length 8 gives 1022 / 18 - 1 =
// 55, made even as 54. The longest key allowed, 250, gives 1022 / 260 - 1 = 2, the least that
// checkHeader accepts.
int NtxFile::maxItemsFor(int keyLength)
{
    int m = 1022 / (keyLength + 10) - 1;
    if (m % 2)
        --m;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Building

void NtxFile::buildInto(int fd, const std::string &name, const Params &params, std::vector<NtxEntry> &entries)
{
    // Checked before anything is computed or written, since the capacity and all item offsets
    // follow from this length.
    if (params.keyLength < 1 || params.keyLength > 250)
        throw NtxError(name + ": key length " + std::to_string(params.keyLength) + " is not possible", false);
    const size_t kl = size_t(params.keyLength);
    // Keys are padded with blanks or cut to the key length in the caller's own vector, which the
    // sort then reorders as well. Entries with the same key are ordered by record number, the
    // order compareEntry relies on when it searches.
    for (NtxEntry &e : entries)
        e.key.resize(kl, ' ');
    std::sort(entries.begin(), entries.end(), [](const NtxEntry &a, const NtxEntry &b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.recNo < b.recNo;
    });
    const int maxItems = maxItemsFor(params.keyLength);
    std::string out(PageSize, '\0');
    const std::uint32_t root = layout(entries, params.keyLength, maxItems, out);
    // The header is filled in last because the root offset is known only after the layout, and the
    // layout may have moved the buffer. Version and change counter both start at 1, and the free
    // list is empty.
    writeHeaderBytes(reinterpret_cast<unsigned char *>(out.data()), params, maxItems, 6, 1, root, 0, 1);
    // The file is emptied first, so a longer file written here before leaves no old pages behind
    // the new ones.
    if (::ftruncate(fd, 0) != 0 || !pwriteAll(fd, out.data(), out.size(), 0))
        throw NtxError(name + ": cannot write the index: " + std::strerror(errno), false);
}

void NtxFile::build(const std::string &path, const Params &params, std::vector<NtxEntry> &entries)
{
    // The temporary file lies next to the target, because rename replaces a name in one step only
    // within one file system. O_EXCL makes the open fail if the name is already taken, instead of
    // writing into that file.
    const std::string temp
        = path + "." + std::to_string(::getpid()) + "." + std::to_string(++g_tempCounter) + ".tmp";
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw NtxError(baseName(path) + ": cannot create the index: " + std::strerror(errno), false);
    try {
        buildInto(fd, baseName(path), params, entries);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    // Users of the file being replaced see it marked (signature 0) once they get its lock, which is
    // held until the new file has its name; they then open the path again.
    // The old file is marked in place: never through a link, never a FIFO or anything but a file.
    const int old = openRegular(path, O_RDWR);
    // openRegular reports something other than a regular file as EINVAL here, and that stops the
    // build. With other errors, such as a file that does not exist yet, there is nothing to mark
    // and the build goes on.
    if (old < 0 && errno == EINVAL) {
        ::unlink(temp.c_str());
        throw NtxError(baseName(path) + ": not a regular file; the index was not rebuilt", false);
    }
    LockResult oldLock = LockResult::Failed;
    if (old >= 0)
        oldLock = waitForLock(old, F_WRLCK, LockByte, 1, lockWaits().index, "ntx:wait-round");
    // A busy lock ends the build, since another user may be in the middle of a change. A lock that
    // could not be asked for (Failed) does not: the file is then replaced without being marked.
    if (oldLock == LockResult::Busy) {
        ::close(old);
        ::unlink(temp.c_str());
        throw NtxError(baseName(path) + ": index busy (another user holds its lock)", false);
    }
    const bool oldLocked = oldLock == LockResult::Granted;
    if (oldLocked) {
        const unsigned char zero[2] = {0, 0};
        pwriteAll(old, zero, 2, 0);
    }
    testPoint("ntx:build-before-rename");
    const bool renamed = ::rename(temp.c_str(), path.c_str()) == 0;
    // Kept at once: the writes, unlocks and closes below may change errno before the message is
    // made.
    const int err = errno;
    if (old >= 0) {
        // The rename did not happen, so the old file remains the index and its signature is
        // written again for users who come next.
        if (oldLocked && !renamed) {
            const unsigned char six[2] = {6, 0};
            pwriteAll(old, six, 2, 0);
        }
        if (oldLocked)
            unlockByte(old, LockByte);
        ::close(old);
    }
    if (!renamed) {
        ::unlink(temp.c_str());
        throw NtxError(baseName(path) + ": cannot replace the index: " + std::strerror(err), false);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

NtxFile::NtxFile() = default;

NtxFile::~NtxFile() { close(); }

// May be called more than once. Setting m_maxItems to 0 turns off the key layout comparison in
// checkHeader for the next open, and the raised generation makes existing cursors search again.
// m_path stays, so later errors can still name the index.
void NtxFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_cache.clear();
    m_headerKnown = false;
    m_maxItems = 0;
    m_params = Params();
    ++m_generation;
}

// The one place that passes true to NtxError; the other errors thrown here pass false. A caller
// can so tell a broken tree from a busy lock or a failed system call.
void NtxFile::damaged(const std::string &detail) const
{
    throw NtxError(baseName(m_path) + ": index damaged (" + detail + ")", true);
}

// Takes its text from errno, so it has to be called directly after the call that failed.
void NtxFile::ioFailure(const std::string &what) const
{
    throw NtxError(baseName(m_path) + ": " + what + ": " + std::strerror(errno), false);
}

void NtxFile::open(const std::string &path)
{
    close();
    // An index is a name others may put in a shared folder: no link followed, no FIFO waited on.
    int fd = openRegular(path, O_RDWR);
    // A file or file system that forbids writing is opened for reading alone; searches work, and a
    // change fails because the descriptor cannot write.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = openRegular(path, O_RDONLY);
    if (fd < 0)
        throw NtxError(baseName(path) + ": cannot open the index: " + openErrorText(), false);
    m_private = false;
    openFd(fd, path);
}

// Takes over fd, which close releases later. With m_private set, no locks are taken, readHeader
// does not look for a replaced file, and the change counter is not written ahead of the header.
void NtxFile::openPrivate(int fd, const std::string &name)
{
    close();
    m_private = true;
    openFd(fd, name);
}

// The new header starts again at version 1 and counter 1, so its numbers could match the
// remembered ones; the cache is therefore dropped here. params must keep the key length: m_params
// is not changed, and the next checkHeader refuses another one.
void NtxFile::rebuildPrivate(const Params &params, std::vector<NtxEntry> &entries)
{
    buildInto(m_fd, m_path, params, entries);
    m_cache.clear();
    m_headerKnown = false;
    ++m_generation;
}

// Owns fd from the first line on: on any failure it is closed and m_fd goes back to -1, so the
// caller must not close it again.
void NtxFile::openFd(int fd, const std::string &name)
{
    m_fd = fd;
    m_path = name;
    struct stat st {};
    // Inode and device identify the file that was opened. readHeader compares them with what the
    // path names later to see whether a rebuild has replaced it.
    if (::fstat(fd, &st) == 0) {
        m_inode = std::uint64_t(st.st_ino);
        m_device = std::uint64_t(st.st_dev);
    }
    unsigned char h[PageSize];
    try {
        lock(F_RDLCK);
        const bool ok = preadAll(fd, h, PageSize, 0);
        // Released before the result is judged, so an error about the contents leaves no lock
        // behind.
        unlock();
        if (!ok)
            damaged("the header is incomplete");
        checkHeader(h);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
    m_params.keyLength = u16(h + 14);
    m_params.decimals = u16(h + 16);
    m_params.keyText = cText(h + HeaderKeyText, HeaderTextSize);
    m_params.forText = cText(h + HeaderForText, HeaderTextSize);
    m_maxItems = u16(h + 18);
    m_itemSize = m_params.keyLength + 8;
    // The header read here serves the layout alone; the first LockGuard reads it again and starts
    // with an empty cache.
    m_headerKnown = false;
}

void NtxFile::checkHeader(const unsigned char *h)
{
    const int sig = u16(h);
    if (sig != 0 && sig != 3 && sig != 6 && sig != 7) // 0: marked by a rebuild that did not finish
        damaged("bad signature " + std::to_string(sig));
    const int itemSize = u16(h + 12);
    const int keyLength = u16(h + 14);
    const int maxItems = u16(h + 18);
    // Everything decode computes rests on these limits: a length or capacity outside them would
    // make item positions run past the page buffer.
    if (keyLength < 1 || keyLength > 250 || itemSize != keyLength + 8)
        damaged("bad key length");
    // The count, the offset table and maxItems + 1 items must fit in a page. For key length 10 and
    // 50 items that is 2 + 51 * 20 = 1022 bytes.
    if (maxItems < 2 || 2 + (maxItems + 1) * (itemSize + 2) > PageSize)
        damaged("bad page capacity");
    if (u16(h + 16) > 18)
        damaged("bad decimals");
    const std::uint32_t root = u32(h + 4);
    if (root < PageSize || root % PageSize)
        damaged("bad root offset");
    // m_maxItems is 0 until openFd has set it, so this compares later reads of an index already
    // open. The layout must stay the same, as cached pages and insertMany use the length known
    // from opening.
    if (m_maxItems) {
        if (keyLength != m_params.keyLength || maxItems != m_maxItems)
            damaged("the header changed its key layout");
    }
}

// ---------------------------------------------------------------------------------------------
// Locks and the header

class NtxFile::LockGuard {
public:
    LockGuard(NtxFile &f, bool write) : m_f(f)
    {
        // Guards against use after close or after a failed reopening, when there is no descriptor
        // to lock.
        if (f.m_fd < 0)
            throw NtxError(baseName(f.m_path) + ": the index is not open", false);
        f.lock(write ? F_WRLCK : F_RDLCK);
        // The destructor does not run for an object whose constructor throws, so the lock is
        // released by hand here.
        try {
            f.readHeader(write);
        } catch (...) {
            f.unlock();
            throw;
        }
    }
    ~LockGuard() { m_f.unlock(); }

private:
    NtxFile &m_f;
};

void NtxFile::lock(short type)
{
    if (m_private)
        return;
    switch (waitForLock(m_fd, type, LockByte, 1, lockWaits().index, "ntx:wait-round")) {
    case LockResult::Granted:
        return;
    case LockResult::Busy:
        throw NtxError(baseName(m_path) + ": index busy (another user holds its lock)", false);
    case LockResult::Failed:
        ioFailure("cannot lock the index");
    }
}

void NtxFile::unlock()
{
    // The descriptor may be gone by now: a failed reopening in readHeader leaves m_fd at -1 while
    // the guard still unlocks.
    if (!m_private && m_fd >= 0)
        unlockByte(m_fd, LockByte);
}

// Runs with the lock held and returns with it held, perhaps on another file. The header read here
// is the state the whole operation works from.
void NtxFile::readHeader(bool forWrite)
{
    unsigned char h[PageSize];
    for (int attempt = 0;; ++attempt) {
        if (!preadAll(m_fd, h, PageSize, 0))
            damaged("the header is incomplete");
        // Marked by a rebuild: the path names a new file, unless the rebuild died before renaming.
        bool replaced = false;
        if (u16(h) == 0 && !m_private) {
            struct stat st {};
            replaced = ::stat(m_path.c_str(), &st) == 0
                       && (std::uint64_t(st.st_ino) != m_inode || std::uint64_t(st.st_dev) != m_device);
        }
        // Attempts 0 to 3 may each open the path again; the fifth read is used as it is, so a file
        // that is rebuilt again and again cannot keep the loop going.
        if (!replaced || attempt > 3)
            break;
        // Rebuilt by someone else: the path names a new file.
        const short type = forWrite ? F_WRLCK : F_RDLCK;
        unlock();
        const std::string path = m_path;
        // close resets m_params and m_maxItems, so they are kept here to check that the new file
        // has the same key and condition. Going on with another key would put entries under the
        // wrong expression.
        const Params before = m_params;
        const int maxBefore = m_maxItems;
        close();
        open(path);
        if (m_params.keyLength != before.keyLength || m_maxItems != maxBefore
            || m_params.keyText != before.keyText || m_params.forText != before.forText) {
            lock(type);
            damaged("the rebuilt index has another key");
        }
        lock(type);
    }
    checkHeader(h);
    Header hd;
    hd.signature = u16(h);
    hd.version = u16(h + 2);
    hd.root = u32(h + 4);
    hd.freeList = u32(h + 8);
    hd.changeCount = u64(h + HeaderChangeCount);
    // Any sign of a change by another user drops all cached pages. Raising m_generation at the
    // same time tells cursors that their page offsets and positions may no longer hold.
    if (!m_headerKnown || hd.version != m_header.version || hd.changeCount != m_header.changeCount
        || hd.root != m_header.root || m_cache.size() > CacheLimit) {
        m_cache.clear();
        ++m_generation;
    }
    m_header = hd;
    m_headerKnown = true;
}

// Raises the counter at most once per change, even if the header is written twice, as when the
// root splits. The callers that start a change reset m_counterRaised.
void NtxFile::raiseChangeCount()
{
    if (!m_counterRaised) {
        m_counterRaised = true;
        ++m_header.changeCount;
    }
}

// A change of one page needs no notice: a writer dying after it leaves the file as it was but for
// that page (its entry in flight), and another user writing back its cached copy of that page
// restores the state before the change. From the second page on, cached copies could link pages the
// change freed, so the raised counter goes to the file first and every other user drops its cache.
void NtxFile::beforePageWrite()
{
    // True for exactly the second page write of a change: the first returns here, and so do the
    // third and later ones, as the counter is then in the file already.
    if (++m_changeWrites != 2)
        return;
    raiseChangeCount();
    if (m_private)
        return;
    unsigned char b[8];
    put64(b, m_header.changeCount);
    if (!pwriteAll(m_fd, b, sizeof b, HeaderChangeCount))
        ioFailure("cannot write the index header");
}

// Pages in the file, plus one, times the entries a page can hold: ten pages of 50 give (10 + 1) *
// 50 = 550 steps. The size is read once per generation, so a walk does not ask for it at every
// entry.
std::uint64_t NtxFile::stepLimit()
{
    if (m_limitGeneration != m_generation) {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            ioFailure("cannot read the index size");
        m_stepLimit = (std::uint64_t(st.st_size) / PageSize + 1) * std::uint64_t(m_maxItems);
        m_limitGeneration = m_generation;
    }
    return m_stepLimit;
}

void NtxFile::countStep(Cursor &c)
{
    if (++c.steps > stepLimit())
        damaged("a walk passes more entries than the file can hold: pages are linked more than once");
}

// Rewrites the header page with signature 6, which also ends the marked state (0) left by a
// rebuild that never renamed its file. The new version makes other users drop their caches even
// after a change of a single page, and the new generation makes this object's own cursors search
// again.
void NtxFile::writeHeader()
{
    unsigned char h[PageSize];
    raiseChangeCount();
    m_header.version = std::uint16_t(m_header.version + 1);
    writeHeaderBytes(h, m_params, m_maxItems, 6, m_header.version, m_header.root, m_header.freeList,
                     m_header.changeCount);
    if (!pwriteAll(m_fd, h, PageSize, 0))
        ioFailure("cannot write the index header");
    ++m_generation;
}

// ---------------------------------------------------------------------------------------------
// Pages

const NtxFile::Page &NtxFile::page(std::uint32_t offset)
{
    const auto it = m_cache.find(offset);
    if (it != m_cache.end())
        return it->second;
    // Page 0 is the header, so a valid offset is a multiple of PageSize from PageSize on.
    if (offset < PageSize || offset % PageSize)
        damaged("page offset " + std::to_string(offset) + " is not a page");
    unsigned char buf[PageSize];
    if (!preadAll(m_fd, buf, PageSize, off_t(offset)))
        damaged("page " + std::to_string(offset) + " lies outside the file");
    return m_cache.emplace(offset, decode(offset, buf)).first->second;
}

// Turns the raw page into arrays and checks each count and offset before using it, so the searches
// can index without checks of their own.
NtxFile::Page NtxFile::decode(std::uint32_t offset, const unsigned char *buf) const
{
    Page p;
    p.offset = offset;
    p.count = u16(buf);
    const int kl = m_params.keyLength;
    if (p.count > m_maxItems)
        damaged("page " + std::to_string(offset) + " holds " + std::to_string(p.count) + " items");
    // Items are reached through the offset table, because files may keep them in any order on the
    // page. encode writes them back in slot order.
    auto item = [&](int slot) -> const unsigned char * {
        const int at = u16(buf + 2 + 2 * slot);
        if (at < 2 || at + m_itemSize > PageSize)
            damaged("page " + std::to_string(offset) + " has a bad item offset");
        return buf + at;
    };
    p.recs.resize(size_t(p.count));
    p.keys.resize(size_t(p.count) * size_t(kl));
    // The first item decides whether this is a branch, and the others must agree. A page without
    // items is taken as a leaf.
    const bool inner = p.count > 0 && u32(item(0)) != 0;
    if (inner)
        p.lefts.resize(size_t(p.count) + 1);
    for (int i = 0; i < p.count; ++i) {
        const unsigned char *it = item(i);
        const std::uint32_t left = u32(it);
        if (inner != (left != 0))
            damaged("page " + std::to_string(offset) + " mixes leaf and branch items");
        if (inner)
            p.lefts[size_t(i)] = left;
        p.recs[size_t(i)] = u32(it + 4);
        if (p.recs[size_t(i)] == 0)
            damaged("page " + std::to_string(offset) + " has an item without a record");
        std::memcpy(p.keys.data() + size_t(i) * size_t(kl), it + 8, size_t(kl));
    }
    if (inner) {
        // A branch with count items has count + 1 children; the last one comes from the slot after
        // the last item.
        p.lefts.back() = u32(item(p.count));
        for (std::uint32_t l : p.lefts)
            if (l < PageSize || l % PageSize || l == offset)
                damaged("page " + std::to_string(offset) + " links to a bad page");
    }
    return p;
}

void NtxFile::encode(const Page &p, unsigned char *buf) const
{
    std::memset(buf, 0, PageSize);
    put16(buf, std::uint32_t(p.count));
    const int kl = m_params.keyLength;
    for (int i = 0; i <= m_maxItems; ++i) {
        // Slot positions are fixed by the capacity and not by the count. With 50 items and key
        // length 10 the first item is at 2 + 2 * 51 = 104 and the next at 122.
        const int at = 2 + 2 * (m_maxItems + 1) + i * m_itemSize;
        put16(buf + 2 + 2 * i, std::uint32_t(at));
        if (i < p.count) {
            put32(buf + at, p.leaf() ? 0 : p.lefts[size_t(i)]);
            put32(buf + at + 4, p.recs[size_t(i)]);
            std::memcpy(buf + at + 8, p.keys.data() + size_t(i) * size_t(kl), size_t(kl));
        } else if (i == p.count && !p.leaf()) {
            put32(buf + at, p.lefts[size_t(i)]);
            std::memset(buf + at + 8, ' ', size_t(kl));
        }
    }
}

void NtxFile::writePage(Page &&p)
{
    beforePageWrite();
    unsigned char buf[PageSize];
    encode(p, buf);
    if (!pwriteAll(m_fd, buf, PageSize, off_t(p.offset)))
        ioFailure("cannot write the index");
    // Saved before the move. The cache is updated after the file write, so a failed write does not
    // put the new contents in the cache.
    const std::uint32_t at = p.offset;
    m_cache[at] = std::move(p);
}

void NtxFile::writePage(const Page &p)
{
    beforePageWrite();
    unsigned char buf[PageSize];
    encode(p, buf);
    if (!pwriteAll(m_fd, buf, PageSize, off_t(p.offset)))
        ioFailure("cannot write the index");
    Page &cached = m_cache[p.offset];
    // p may be the cached page itself, and then there is nothing to copy.
    if (&cached != &p)
        cached = p;
}

// fileEnd belongs to one change and starts at 0. It moves on here with every page added at the
// end, so two pages of a change never get the same offset. A free page is preferred; the shortened
// list reaches the file with the next writeHeader.
std::uint32_t NtxFile::allocatePage(std::uint64_t &fileEnd)
{
    if (fileEnd == 0) { // measured once per change, when the first page is needed
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            ioFailure("cannot read the index size");
        fileEnd = std::max<std::uint64_t>((std::uint64_t(st.st_size) + PageSize - 1) / PageSize * PageSize,
                                          PageSize);
    }
    if (m_header.freeList != 0) {
        const std::uint32_t at = m_header.freeList;
        unsigned char buf[PageSize];
        // The head of the list is believed only if the page lies in the file, has count 0 and
        // carries the mark. A page in use has lost its mark, so an outdated list cannot hand it
        // out.
        if (at >= PageSize && at % PageSize == 0 && at < fileEnd && preadAll(m_fd, buf, PageSize, off_t(at))
            && u16(buf) == 0 && std::memcmp(buf + 6, FreeMark, sizeof FreeMark) == 0) {
            m_header.freeList = u32(buf + 2);
            m_cache.erase(at);
            return at;
        }
        m_header.freeList = 0; // not a free page after all: give the list up
    }
    const std::uint32_t at = std::uint32_t(fileEnd);
    fileEnd += PageSize;
    return at;
}

// Puts the page at the head of the free list: count 0, the former head at byte 2, the mark at byte
// 6. Call it only once no page or header in the file links the page, or a reader would meet it as
// an empty leaf.
void NtxFile::freePage(std::uint32_t offset)
{
    beforePageWrite();
    unsigned char buf[PageSize] = {};
    put32(buf + 2, m_header.freeList);
    std::memcpy(buf + 6, FreeMark, sizeof FreeMark);
    if (!pwriteAll(m_fd, buf, PageSize, off_t(offset)))
        ioFailure("cannot write the index");
    m_cache.erase(offset);
    m_header.freeList = offset;
}

// ---------------------------------------------------------------------------------------------
// Searching

int NtxFile::compareEntry(const Page &p, int i, std::string_view key, std::uint32_t recNo) const
{
    const int kl = m_params.keyLength;
    const std::string_view k = p.key(i, kl);
    const size_t n = std::min(k.size(), key.size());
    int c = n ? std::memcmp(k.data(), key.data(), n) : 0;
    if (c == 0 && key.size() < k.size()) {
        // a short probe counts as blank-padded
        for (size_t j = key.size(); j < k.size() && c == 0; ++j)
            c = static_cast<unsigned char>(k[j]) - ' ';
    }
    if (c != 0)
        return c < 0 ? -1 : 1;
    const std::uint32_t r = p.recs[size_t(i)];
    return r < recNo ? -1 : (r > recNo ? 1 : 0);
}

// Compares as many bytes as the probe has: "SM" matches "SMITH" with 0, and an empty probe matches
// any entry. Record numbers play no part.
int NtxFile::comparePrefix(const Page &p, int i, std::string_view probe) const
{
    const std::string_view k = p.key(i, m_params.keyLength);
    const size_t n = std::min(k.size(), probe.size());
    const int c = n ? std::memcmp(k.data(), probe.data(), n) : 0;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Copies key and record out of the page, so the cursor stays usable after the page leaves the
// cache. The top of the path must be an entry, not a position past the last one.
void NtxFile::capture(Cursor &c)
{
    const auto &[off, i] = c.path.back();
    const Page &p = page(off);
    c.key.assign(p.key(i, m_params.keyLength));
    c.recNo = p.recs[size_t(i)];
    c.valid = true;
    c.generation = m_generation;
}

// Finds the first entry that satisfies how. In a page with 10, 20 and 30, a search for 25 gives
// position 2 and goes on in child 2. An equal branch entry is also passed on its left; if nothing
// below it qualifies, settle climbs back to it.
bool NtxFile::descend(Cursor &c, Seek how, std::string_view key, std::uint32_t recNo)
{
    c.path.clear();
    c.valid = false;
    std::uint32_t off = m_header.root;
    while (true) {
        if (int(c.path.size()) >= MaxDepth)
            damaged("the pages form a cycle");
        const Page &p = page(off);
        // Bisection for the first position where cmp is 1. The default case is 1 everywhere and so
        // leads to the leftmost entry.
        int lo = 0, hi = p.count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            int cmp;
            switch (how) {
            case Seek::AtLeast: cmp = compareEntry(p, mid, key, recNo) >= 0 ? 1 : 0; break;
            case Seek::PrefixAtLeast: cmp = comparePrefix(p, mid, key) >= 0 ? 1 : 0; break;
            case Seek::PrefixAfter: cmp = comparePrefix(p, mid, key) > 0 ? 1 : 0; break;
            default: cmp = 1;
            }
            if (cmp)
                hi = mid;
            else
                lo = mid + 1;
        }
        // In a branch the position is the child taken. As child i lies left of entry i, the same
        // number names the next greater entry once that subtree is used up.
        c.path.emplace_back(off, lo);
        if (p.leaf()) {
            if (lo < p.count) {
                capture(c);
                return true;
            }
            return settle(c);
        }
        off = p.child(lo);
    }
}

// The top of the path is a leaf position past its last item: climb to the next entry.
bool NtxFile::settle(Cursor &c)
{
    c.path.pop_back();
    while (!c.path.empty()) {
        auto &[off, ci] = c.path.back();
        // A position equal to count means the rightmost child was taken, so this page has nothing
        // greater and the climb goes on.
        if (ci < page(off).count) {
            capture(c);
            return true;
        }
        c.path.pop_back();
    }
    c.valid = false;
    return false;
}

// Adds to the path it is given, so the caller clears it for a start at the root or leaves the
// parents in place for a step.
bool NtxFile::leftmost(Cursor &c, std::uint32_t off)
{
    while (true) {
        if (int(c.path.size()) >= MaxDepth)
            damaged("the pages form a cycle");
        const Page &p = page(off);
        c.path.emplace_back(off, 0);
        if (p.leaf()) {
            if (p.count > 0) {
                capture(c);
                return true;
            }
            return settle(c);
        }
        off = p.child(0);
    }
}

bool NtxFile::rightmost(Cursor &c, std::uint32_t off)
{
    while (true) {
        if (int(c.path.size()) >= MaxDepth)
            damaged("the pages form a cycle");
        const Page &p = page(off);
        if (p.leaf()) {
            // For an empty leaf this position is -1; it is removed again below before anything
            // reads it.
            c.path.emplace_back(off, p.count - 1);
            if (p.count > 0) {
                capture(c);
                return true;
            }
            // empty leaf: climb to the previous entry
            c.path.pop_back();
            while (!c.path.empty()) {
                auto &[poff, ci] = c.path.back();
                // Child ci has only smaller entries to its left, the nearest being ci - 1. At ci 0
                // there is none in this page.
                if (ci > 0) {
                    --ci;
                    capture(c);
                    return true;
                }
                c.path.pop_back();
            }
            c.valid = false;
            return false;
        }
        c.path.emplace_back(off, p.count);
        off = p.child(p.count);
    }
}

bool NtxFile::stepForward(Cursor &c)
{
    auto &[off, i] = c.path.back();
    const Page &p = page(off);
    if (p.leaf()) {
        if (i + 1 < p.count) {
            ++i;
            capture(c);
            return true;
        }
        return settle(c);
    }
    // Changing the position in the path itself matters: when the right subtree is used up, settle
    // finds the next entry of this page there.
    ++i; // now the child index to the right of the entry
    return leftmost(c, p.child(i));
}

bool NtxFile::stepBack(Cursor &c)
{
    auto &[off, i] = c.path.back();
    const Page &p = page(off);
    if (p.leaf()) {
        if (i > 0) {
            --i;
            capture(c);
            return true;
        }
        c.path.pop_back();
        while (!c.path.empty()) {
            auto &[poff, ci] = c.path.back();
            if (ci > 0) {
                --ci;
                capture(c);
                return true;
            }
            c.path.pop_back();
        }
        c.valid = false;
        return false;
    }
    return rightmost(c, p.child(i)); // the child left of the entry has the same index
}

bool NtxFile::seek(Cursor &c, Seek how, std::string_view key, std::uint32_t recNo)
{
    LockGuard g(*this, false);
    c.steps = 0;
    return descend(c, how, key, recNo);
}

bool NtxFile::first(Cursor &c)
{
    LockGuard g(*this, false);
    c.path.clear();
    c.steps = 0;
    return leftmost(c, m_header.root);
}

bool NtxFile::last(Cursor &c)
{
    LockGuard g(*this, false);
    c.path.clear();
    c.steps = 0;
    return rightmost(c, m_header.root);
}

// A walk of a sound file passes each entry once between changes; one that passes more entries than
// the file has room for goes round pages linked from several parents, so the steps are counted.
bool NtxFile::next(Cursor &c)
{
    LockGuard g(*this, false);
    // A cursor past the end or never placed stays invalid; next does not start again from the
    // first entry.
    if (!c.valid)
        return false;
    if (c.generation != m_generation) {
        // Copied because descend overwrites the cursor's key and record.
        const std::string key = c.key;
        const std::uint32_t rec = c.recNo;
        c.steps = 0;
        if (!descend(c, Seek::AtLeast, key, rec))
            return false;
        if (c.key != key || c.recNo != rec)
            return true; // the entry is gone: the next greater one is the answer
    }
    countStep(c);
    return stepForward(c);
}

bool NtxFile::prev(Cursor &c)
{
    LockGuard g(*this, false);
    if (!c.valid)
        return false;
    // The search lands on the entry itself or, if it is gone, on the next greater one; a step back
    // is right for both. With 20 removed from 10, 20, 30 it lands on 30 and steps to 10. If
    // nothing greater is left, the last entry is the answer.
    if (c.generation != m_generation) {
        const std::string key = c.key;
        const std::uint32_t rec = c.recNo;
        c.steps = 0;
        if (!descend(c, Seek::AtLeast, key, rec)) {
            c.path.clear();
            return rightmost(c, m_header.root);
        }
    }
    countStep(c);
    return stepBack(c);
}

// ---------------------------------------------------------------------------------------------
// Changes

void NtxFile::change(const std::string *oldKey, const std::string *newKey, std::uint32_t recNo)
{
    // A null oldKey means a pure insert, a null newKey a pure removal. An old entry that is not
    // found does not stop the insert of the new one.
    LockGuard g(*this, true);
    auto norm = [&](const std::string *k) {
        std::string s = *k;
        s.resize(size_t(m_params.keyLength), ' ');
        return s;
    };
    std::uint64_t fileEnd = 0; // not known yet
    bool changed = false;
    // Compared after padding, so "AB" and "AB " count as the same key and nothing is written.
    if (oldKey && newKey && norm(oldKey) == norm(newKey))
        return;
    m_changeWrites = 0;
    m_counterRaised = false;
    try {
        if (oldKey)
            changed = remove(norm(oldKey), recNo) || changed;
        if (newKey) {
            insert(norm(newKey), recNo, fileEnd);
            changed = true;
        }
        // When the old entry was not found and there is no new one, no page was written, so the
        // header stays and other users keep their caches.
        if (changed) {
            testPoint("ntx:change-before-header");
            writeHeader();
        }
    } catch (...) {
        // Part of the change may be written: nothing cached is trusted any more.
        m_cache.clear();
        m_headerKnown = false;
        ++m_generation;
        throw;
    }
}

void NtxFile::insertMany(std::vector<NtxEntry> &entries)
{
    // Read before the lock is taken, which holds because checkHeader refuses an open index whose
    // key length changed. The caller's keys are padded or cut in place.
    const size_t kl = size_t(m_params.keyLength);
    std::string keys;
    keys.reserve(entries.size() * kl);
    std::vector<std::uint32_t> recNos;
    recNos.reserve(entries.size());
    for (NtxEntry &e : entries) {
        e.key.resize(kl, ' ');
        keys += e.key;
        recNos.push_back(e.recNo);
    }
    insertMany(keys, recNos);
}

void NtxFile::insertMany(std::string_view keys, const std::vector<std::uint32_t> &recNos)
{
    const size_t kl = size_t(m_params.keyLength);
    // Keys lie end to end without separators, so a wrong total would shift every key after the
    // first bad one.
    if (keys.size() != recNos.size() * kl)
        throw std::invalid_argument("index entries: " + std::to_string(keys.size()) + " key bytes for "
                                    + std::to_string(recNos.size()) + " records");
    if (recNos.empty())
        return;
    // Sorted through their positions: the keys stay where they are. The leading bytes all keys share
    // (a date in front, say) decide nothing; the eight after them as a big-endian word decide most
    // comparisons. Batches often come sorted already.
    struct Sortable {
        std::uint64_t head;
        std::uint32_t at;
    };
    const size_t count = recNos.size();
    // Ends as the number of leading bytes in which all keys equal the first. For "20240105A" and
    // "20240117B" it is 6, leaving three bytes for the head and none for the tail. A single key
    // shares all its bytes, and its head is 0.
    size_t shared = kl;
    for (size_t i = 1; i < count && shared > 0; ++i) {
        const char *a = keys.data(), *b = keys.data() + i * kl;
        size_t same = 0;
        while (same < shared && a[same] == b[same])
            ++same;
        shared = same;
    }
    std::vector<Sortable> sortable(count);
    const size_t headBytes = std::min<size_t>(kl - shared, 8), tail = shared + headBytes;
    for (std::uint32_t i = 0; i < sortable.size(); ++i) {
        // Zero-filled for keys with fewer than eight bytes left. All keys have the same number
        // left, so the filling never decides an order.
        unsigned char b[8] = {};
        std::memcpy(b, keys.data() + size_t(i) * kl + shared, headBytes);
        std::uint64_t w;
        std::memcpy(&w, b, 8);
        // Swapping puts the first key byte in the highest place on a little-endian machine, so
        // comparing two numbers gives the same order as comparing the bytes.
        sortable[i] = {__builtin_bswap64(w), i};
    }
    const auto before = [&](const Sortable &a, const Sortable &b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (kl > tail) {
            const int c = std::memcmp(keys.data() + size_t(a.at) * kl + tail, keys.data() + size_t(b.at) * kl + tail,
                                      kl - tail);
            if (c != 0)
                return c < 0;
        }
        // Equal keys go by record number, as in the tree. insertRun depends on this order when it
        // deals the batch out to children.
        return recNos[a.at] < recNos[b.at];
    };
    if (!std::is_sorted(sortable.begin(), sortable.end(), before))
        std::sort(sortable.begin(), sortable.end(), before);
    Batch batch;
    batch.keys = keys;
    batch.recNos = recNos.data();
    batch.order.reserve(sortable.size());
    for (const Sortable &e : sortable)
        batch.order.push_back(e.at);
    sortable = {};

    LockGuard g(*this, true);
    std::uint64_t fileEnd = 0;
    // One change for the batch: the raised change counter goes to the file at its second page write,
    // so other users drop their cached pages even if this writer dies. Pages are written children
    // first: a page linked in the file is rewritten only with links to pages already written, and a
    // page it no longer links is freed after that write, so a kill leaves entries of the batch
    // missing, never a page that does not fit the tree. A page taken from the free list loses its
    // free mark when written, so a header left stale by a kill never hands a live page out again.
    m_changeWrites = 0;
    m_counterRaised = false;
    try {
        Replacement top = insertRun(m_header.root, batch, 0, batch.order.size(), 0, fileEnd);
        // The root split: new levels above until one page holds them all.
        while (top.pages.size() > 1) {
            // The new pages become the children of a page above and the entries between them its
            // items. With 50 items per page, 120 pages bring 119 entries; place spreads them over
            // 3 pages, and the next round puts those under one root.
            Page up;
            up.count = int(top.sepRecs.size());
            up.keys = std::move(top.sepKeys);
            up.recs = std::move(top.sepRecs);
            up.lefts = std::move(top.pages);
            Replacement above = place(up, 0, fileEnd);
            above.stale.insert(above.stale.end(), top.stale.begin(), top.stale.end());
            top = std::move(above);
        }
        if (top.pages.front() != m_header.root) {
            m_header.root = top.pages.front();
            // the header must be written before the old root is reused
            testPoint("ntx:root-before-header");
            writeHeader();
        }
        // By now the file's root no longer reaches these pages. The header written after this loop
        // stores the free list they were added to.
        for (const std::uint32_t off : top.stale)
            freePage(off);
        testPoint("ntx:change-before-header");
        writeHeader();
    } catch (...) {
        m_cache.clear();
        m_headerKnown = false;
        ++m_generation;
        throw;
    }
}

// Puts the batch entries from..to into the subtree at offset and returns what now stands in its
// place: one page or several, the entries between them, and the replaced pages that may not be
// freed yet.
NtxFile::Replacement NtxFile::insertRun(
    std::uint32_t offset, const Batch &batch, std::size_t from, std::size_t to, int depth, std::uint64_t &fileEnd)
{
    if (depth >= MaxDepth)
        damaged("the pages form a cycle");
    const size_t kl = size_t(m_params.keyLength);
    const Page p = page(offset); // a copy: the cache changes below
    Page merged;
    if (p.leaf()) {
        // The page's entries and the batch's, merged; a batch entry goes before an equal one. The
        // page's entries before each batch entry are found by bisection and copied as a run.
        const size_t n = size_t(p.count) + (to - from);
        merged.keys.reserve(n * kl);
        merged.recs.reserve(n);
        int i = 0;
        auto copyPage = [&](int end) {
            merged.keys.append(p.keys, size_t(i) * kl, size_t(end - i) * kl);
            merged.recs.insert(merged.recs.end(), p.recs.begin() + i, p.recs.begin() + end);
            i = end;
        };
        for (size_t j = from; j < to; ++j) {
            const std::string_view key = batch.key(j, kl);
            const std::uint32_t recNo = batch.recNo(j);
            // The batch is sorted, so the search can start where the previous entry was placed. lo
            // ends at the first page entry not smaller than the batch entry.
            int lo = i, hi = p.count;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (compareEntry(p, mid, key, recNo) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            copyPage(lo);
            merged.keys.append(key);
            merged.recs.push_back(recNo);
        }
        copyPage(p.count);
        merged.count = int(n);
        return place(merged, offset, fileEnd);
    }
    // An inner page: each child takes the batch's entries up to the page's entry right of it (as
    // a single insert descends); children that split bring new pages and entries between them.
    std::vector<std::uint32_t> stale;
    bool changed = false;
    size_t j = from;
    for (int i = 0; i <= p.count; ++i) {
        // end becomes the first batch entry greater than entry i of the page; the last child takes
        // the rest. With page entries 10 and 20 and the batch 5, 12, 15, 30, child 0 gets 5, child
        // 1 gets 12 and 15, and child 2 gets 30.
        size_t end = to;
        if (i < p.count) {
            size_t lo = j, hi = to;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (compareEntry(p, i, batch.key(mid, kl), batch.recNo(mid)) >= 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            end = lo;
        }
        if (end > j) {
            Replacement r = insertRun(p.child(i), batch, j, end, depth + 1, fileEnd);
            // A child that split into A and B with entry s between them adds A, s, B here,
            // followed by the page's own entry i, so there is always one link more than entries.
            merged.lefts.push_back(r.pages.front());
            for (size_t s = 0; s < r.sepRecs.size(); ++s) {
                merged.keys.append(std::string_view(r.sepKeys).substr(s * kl, kl));
                merged.recs.push_back(r.sepRecs[s]);
                merged.lefts.push_back(r.pages[s + 1]);
            }
            changed = changed || r.pages.size() > 1 || r.pages.front() != p.child(i);
            stale.insert(stale.end(), r.stale.begin(), r.stale.end());
        } else {
            merged.lefts.push_back(p.child(i));
        }
        if (i < p.count) {
            merged.keys.append(p.key(i, int(kl)));
            merged.recs.push_back(p.recs[size_t(i)]);
        }
        j = end;
    }
    // Every child was rewritten under its old offset, so the links in this page still hold and it
    // is not written. stale is empty then, as such children have already freed their own replaced
    // pages.
    if (!changed) {
        Replacement same;
        same.pages = {offset};
        return same;
    }
    merged.count = int(merged.recs.size());
    Replacement r = place(merged, offset, fileEnd);
    if (r.pages.size() == 1 && r.pages.front() == offset) {
        for (const std::uint32_t off : stale) // unlinked by the write just done
            freePage(off);
    } else {
        // The old page is still linked from above and still links these pages, so they are handed
        // up until an ancestor has been written.
        r.stale.insert(r.stale.end(), stale.begin(), stale.end());
    }
    return r;
}

// Writes merged (entries of one page, possibly more than fit) in place of the page at offset (0: a
// new page), or as new pages of about equal fill with the entries between them carried up.
NtxFile::Replacement NtxFile::place(Page &merged, std::uint32_t offset, std::uint64_t &fileEnd)
{
    Replacement r;
    // Fits in one page: it overwrites the page at offset, and merged is moved from and must not be
    // used afterwards.
    if (merged.count <= m_maxItems) {
        merged.offset = offset != 0 ? offset : allocatePage(fileEnd);
        r.pages = {merged.offset};
        writePage(std::move(merged));
        return r;
    }
    const size_t kl = size_t(m_params.keyLength);
    const int n = merged.count;
    // With 120 entries and 50 per page: (120 + 1 + 50) / 51 = 3 pages. Two entries go up and 118
    // stay, as 40, 39 and 39.
    const int pages = (n + 1 + m_maxItems) / (m_maxItems + 1); // n - (pages - 1) entries fit in them
    const int inside = n - (pages - 1);
    const bool inner = !merged.leaf();
    int at = 0;
    r.pages.reserve(size_t(pages));
    for (int k = 0; k < pages; ++k) {
        const int c = inside / pages + (k < inside % pages ? 1 : 0);
        Page q;
        q.count = c;
        q.keys.assign(merged.keys, size_t(at) * kl, size_t(c) * kl);
        q.recs.assign(merged.recs.begin() + at, merged.recs.begin() + at + c);
        // A piece of c entries takes c + 1 children. The last of them lies left of the separator,
        // so the next piece starts with the child after it.
        if (inner)
            q.lefts.assign(merged.lefts.begin() + at, merged.lefts.begin() + at + c + 1);
        q.offset = allocatePage(fileEnd);
        r.pages.push_back(q.offset);
        writePage(std::move(q));
        at += c;
        if (k + 1 < pages) {
            r.sepKeys.append(std::string_view(merged.keys).substr(size_t(at) * kl, kl));
            r.sepRecs.push_back(merged.recs[size_t(at)]);
            ++at;
        }
    }
    testPoint("ntx:split-pages-written");
    // The old page was not touched, so readers of the old links still find a complete tree. It is
    // passed on to be freed later.
    if (offset != 0)
        r.stale.push_back(offset);
    return r;
}

// Finds the leaf, adds the entry and splits upwards while pages overflow. Full pages are replaced
// by two new ones and not halved in place, so the file's old tree stays whole until one write
// links the new pages.
void NtxFile::insert(const std::string &key, std::uint32_t recNo, std::uint64_t &fileEnd)
{
    // The leaf path where the entry belongs.
    std::vector<std::pair<std::uint32_t, int>> path;
    {
        std::uint32_t off = m_header.root;
        while (true) {
            if (int(path.size()) >= MaxDepth)
                damaged("the pages form a cycle");
            const Page &p = page(off);
            int lo = 0, hi = p.count;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (compareEntry(p, mid, key, recNo) >= 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            path.emplace_back(off, lo);
            if (p.leaf())
                break;
            off = p.child(lo);
        }
    }
    const int kl = m_params.keyLength;
    // The items to place at the current level: the new entry with the page that goes left of it
    // (0 at the leaf) and the page that replaces the old child to its right (0 at the leaf).
    std::string carryKey = key;
    std::uint32_t carryRec = recNo;
    std::uint32_t carryLeft = 0, carryRight = 0;
    std::vector<std::uint32_t> oldPages;
    for (int level = int(path.size()) - 1; level >= 0; --level) {
        const auto [off, pos] = path[size_t(level)];
        Page p = page(off);
        p.keys.insert(size_t(pos) * size_t(kl), carryKey);
        p.recs.insert(p.recs.begin() + pos, carryRec);
        if (!p.leaf()) {
            // The old child at pos was split: its left half goes in before it, and the link that
            // pointed to the old child now points to the right half.
            p.lefts.insert(p.lefts.begin() + pos, carryLeft);
            p.lefts[size_t(pos) + 1] = carryRight;
        }
        ++p.count;
        if (p.count <= m_maxItems) {
            writePage(p); // links the new pages in
            break;
        }
        // Split into two new pages around the middle entry.
        const int half = p.count / 2;
        Page left, right;
        left.count = half;
        right.count = p.count - half - 1;
        left.keys = p.keys.substr(0, size_t(half) * size_t(kl));
        right.keys = p.keys.substr(size_t(half + 1) * size_t(kl));
        left.recs.assign(p.recs.begin(), p.recs.begin() + half);
        right.recs.assign(p.recs.begin() + half + 1, p.recs.end());
        if (!p.leaf()) {
            left.lefts.assign(p.lefts.begin(), p.lefts.begin() + half + 1);
            right.lefts.assign(p.lefts.begin() + half + 1, p.lefts.end());
        }
        left.offset = allocatePage(fileEnd);
        writePage(left);
        right.offset = allocatePage(fileEnd);
        writePage(right);
        testPoint("ntx:split-pages-written");
        carryKey = p.keys.substr(size_t(half) * size_t(kl), size_t(kl));
        carryRec = p.recs[size_t(half)];
        carryLeft = left.offset;
        carryRight = right.offset;
        oldPages.push_back(off);
        if (level == 0) {
            Page root;
            root.count = 1;
            root.keys = carryKey;
            root.recs = {carryRec};
            root.lefts = {carryLeft, carryRight};
            root.offset = allocatePage(fileEnd);
            writePage(root);
            m_header.root = root.offset; // linked in by the header
        }
    }
    // If the splitting stopped below the root, the page written there has already unlinked the old
    // pages, and the header can wait until the end of the change.
    if (!oldPages.empty() && m_header.root != path.front().first) {
        // root split: the header must be written before the old root is reused
        testPoint("ntx:root-before-header");
        writeHeader();
    }
    for (std::uint32_t off : oldPages)
        freePage(off);
}

// Needs a key of full length, as it is compared with whole stored keys. The quick way searches for
// key and record together; returning false means no such entry and nothing written.
bool NtxFile::remove(const std::string &key, std::uint32_t recNo)
{
    Cursor c;
    if (descend(c, Seek::AtLeast, key, recNo) && c.key == key && c.recNo == recNo) {
        removeAt(c.path);
        return true;
    }
    // Entries of equal keys in another order (files written elsewhere): look through them.
    if (!descend(c, Seek::PrefixAtLeast, key, 0))
        return false;
    // The cursor stays inside this one lock, so stepForward is used directly; the steps are still
    // counted against pages that link in a circle.
    c.steps = 0;
    while (c.valid && c.key == key) {
        if (c.recNo == recNo) {
            removeAt(c.path);
            return true;
        }
        countStep(c);
        if (!stepForward(c))
            break;
    }
    return false;
}


// Only the last element of path, the entry to remove, is changed; the length of the path limits
// the recursion. Pages are not merged when they run low.
void NtxFile::removeAt(std::vector<std::pair<std::uint32_t, int>> path)
{
    if (int(path.size()) > MaxDepth)
        damaged("the pages form a cycle");
    const int kl = m_params.keyLength;
    const auto [off, i] = path.back();
    Page p = page(off);
    auto erase = [&](Page &pg, int at) {
        pg.keys.erase(size_t(at) * size_t(kl), size_t(kl));
        pg.recs.erase(pg.recs.begin() + at);
        --pg.count;
    };
    // The leaf may become empty and stays linked; settle and rightmost climb past such leaves.
    if (p.leaf()) {
        erase(p, i);
        writePage(p);
        return;
    }
    // An inner entry: replace it with its neighbour from a subtree, removed there first.
    using Path = std::vector<std::pair<std::uint32_t, int>>;
    // Collects the path to the greatest (max) or smallest entry of a subtree, and returns false if
    // the subtree is just an empty leaf. If the outermost leaf of a deeper subtree is empty, the
    // entry next to it in the branch above is the answer.
    std::function<bool(std::uint32_t, bool, Path &)> extreme = [&](std::uint32_t at, bool max, Path &out) {
        if (int(out.size()) >= MaxDepth)
            damaged("the pages form a cycle");
        const Page &q = page(at);
        if (q.leaf()) {
            if (q.count == 0)
                return false;
            out.emplace_back(at, max ? q.count - 1 : 0);
            return true;
        }
        out.emplace_back(at, max ? q.count : 0);
        if (extreme(q.child(max ? q.count : 0), max, out))
            return true;
        out.back().second = max ? q.count - 1 : 0; // the subtree is empty: the entry itself
        return true;
    };
    // The greatest entry on the left is tried first, then the smallest on the right. Either can
    // stand in the removed entry's place without disturbing the order.
    for (const bool fromLeft : {true, false}) {
        Path sub;
        if (!extreme(p.child(fromLeft ? i : i + 1), fromLeft, sub))
            continue;
        const Page &q = page(sub.back().first);
        // Copied before the removal, which changes the page that q refers to.
        const std::string nk(q.key(sub.back().second, kl));
        const std::uint32_t nr = q.recs[size_t(sub.back().second)];
        Path full = path;
        full.insert(full.end(), sub.begin(), sub.end());
        // The neighbour may itself be a branch entry and is then replaced in the same way one
        // level further down. Between this removal and the write below it is missing from the
        // file, never present twice.
        removeAt(full);
        testPoint("ntx:remove-before-replace");
        p = page(off);
        p.keys.replace(size_t(i) * size_t(kl), size_t(kl), nk);
        p.recs[size_t(i)] = nr;
        writePage(p);
        return;
    }
    // Both neighbouring subtrees are empty: drop the entry with the subtree on its left.
    erase(p, i);
    p.lefts.erase(p.lefts.begin() + i);
    // The one child left is the empty right subtree, so it can be let go too; without children the
    // page counts as a leaf.
    if (p.count == 0)
        p.lefts.clear(); // nothing below: an empty leaf
    writePage(p);
}

// ---------------------------------------------------------------------------------------------
// Scan

NtxFile::Scan NtxFile::scan()
{
    // Reads the whole tree in order under one shared lock. Faults in pages are collected and the
    // walk goes on elsewhere, so the entries of the readable parts are still returned.
    Scan s;
    LockGuard g(*this, false);
    std::set<std::uint32_t> seen;
    const int kl = m_params.keyLength;
    std::function<void(std::uint32_t, int)> walk = [&](std::uint32_t off, int depth) {
        if (depth > MaxDepth) {
            s.faults.push_back("the pages are nested too deep or form a cycle");
            return;
        }
        // A page linked twice is not entered again, which also ends cycles and keeps its entries
        // from being listed twice.
        if (!seen.insert(off).second) {
            s.faults.push_back("page " + std::to_string(off) + " is linked twice");
            return;
        }
        const Page *p;
        try {
            p = &page(off);
        } catch (const NtxError &e) {
            s.faults.push_back(e.what());
            return;
        }
        // A copy, since reading the pages below adds to the cache while this page is still in use.
        const Page pg = *p;
        if (!pg.leaf() && pg.count == 0)
            s.faults.push_back("page " + std::to_string(off) + " is an empty branch");
        // Child i comes before entry i, and the round with i equal to count visits the rightmost
        // child, so entries come out in key order if the tree is sound.
        for (int i = 0; i <= pg.count; ++i) {
            if (!pg.leaf())
                walk(pg.child(i), depth + 1);
            if (i < pg.count)
                s.entries.push_back({std::string(pg.key(i, kl)), pg.recs[size_t(i)]});
        }
    };
    walk(m_header.root, 0);
    // Compares keys alone: equal keys in another record order are no fault, as remove also copes
    // with them. Only the first break in the order is reported.
    for (size_t i = 1; i < s.entries.size(); ++i) {
        if (s.entries[i - 1].key > s.entries[i].key) {
            s.faults.push_back("keys out of order at record " + std::to_string(s.entries[i].recNo));
            break;
        }
    }
    return s;
}

} // namespace norvik::dbf
