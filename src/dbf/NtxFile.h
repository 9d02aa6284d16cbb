#pragma once

// One NTX index file: 1024-byte pages of a B-tree whose inner pages hold entries too.
//
// Header: uint16 signature 6, uint16 version (change counter), uint32 root offset, uint32 free-list
// offset, uint16 item size (key + 8), key length, decimals, max items, half page; key text at 22
// (256 bytes), unique byte 278 and descend byte 280 (written 0), FOR text at 282 (256 bytes); a 64-bit
// change counter at 1016. Page: uint16 count, max + 1 uint16 item offsets, items of uint32 left-page
// offset (0 in leaves), uint32 record number and the key; in inner pages the slot after the last item
// carries only the right child.
//
// Several processes share a file: changes run under a write lock on byte 1,000,000,000, reads under a
// read lock, both waited for as lockWaits() says ("index busy" after that). A change that writes
// more than one page raises the change counter at 1016 before its second page write, so every other
// user drops its cached pages even when the writer dies before the header write. A change that needs
// new pages writes them first, then the one page that links them in, the header last, so a killed
// writer leaves at worst one entry missing. Damaged files give errors, never hangs: descents are
// depth-bounded and walks may not pass more entries than the file's pages can hold.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace norvik::dbf {

// An index file that cannot be used: the message names the file; damaged() tells a damaged file
// (bad header, offsets outside the file, cycles) from other failures (missing file, I/O errors).
class NtxError : public std::runtime_error {
public:
    NtxError(const std::string &message, bool damaged) : std::runtime_error(message), m_damaged(damaged) {}
    bool damaged() const { return m_damaged; }

private:
    bool m_damaged;
};

struct NtxEntry {
    std::string key;
    std::uint32_t recNo = 0;
};

class NtxFile {
public:
    static constexpr int PageSize = 1024;
    static constexpr std::int64_t LockByte = 1000000000;
    static constexpr int MaxDepth = 48;

    struct Params {
        std::string keyText;
        std::string forText;
        int keyLength = 0;
        int decimals = 0;
    };

    // Items per page for a key length: floor(1022 / (length + 10)) - 1, made even.
    static int maxItemsFor(int keyLength);

    // Writes a complete index of `entries` (sorted here by key, then record number) as `path`:
    // into a file beside it first, then renamed in; a file it replaces is marked so that its other
    // users reopen the path. Throws NtxError.
    static void build(const std::string &path, const Params &params, std::vector<NtxEntry> &entries);
    // The same into an open, already unlinked descriptor (private temporary indexes).
    static void buildInto(
        int fd, const std::string &name, const Params &params, std::vector<NtxEntry> &entries);

    NtxFile();
    ~NtxFile();
    NtxFile(const NtxFile &) = delete;
    NtxFile &operator=(const NtxFile &) = delete;

    // Opens and checks the header. Throws NtxError (damaged() for a bad header; "not a regular
    // file" for a link, FIFO or folder at path, which is never followed or waited on).
    void open(const std::string &path);
    // Takes over a descriptor of a private file (no path, no reopen checks).
    void openPrivate(int fd, const std::string &name);
    // Replaces the whole contents of a private file.
    void rebuildPrivate(const Params &params, std::vector<NtxEntry> &entries);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    const std::string &path() const { return m_path; }
    const Params &params() const { return m_params; }
    int maxItems() const { return m_maxItems; }

    // One change under one write lock: the old entry out (when oldKey is set), the new one in (when
    // newKey is set). Missing old entries are ignored.
    void change(const std::string *oldKey, const std::string *newKey, std::uint32_t recNo);
    // New entries as one change under one hold of the write lock, sorted by key and record number
    // and merged into the tree in one pass: each page they reach is written once (in place when its
    // entries fit, else as new pages linked in by its parent), the header at the end. A killed
    // writer leaves a sound tree with entries of the batch missing (the caller adds them:
    // addMissing).
    void insertMany(std::vector<NtxEntry> &entries);
    // The same for keys laid end to end, params().keyLength bytes each, the n-th key for the n-th
    // record number (std::invalid_argument when the sizes disagree).
    void insertMany(std::string_view keys, const std::vector<std::uint32_t> &recNos);

    // Position in key order. The path is valid while the file is unchanged; otherwise the position
    // is found again from (key, recNo).
    struct Cursor {
        bool valid = false;
        std::string key;
        std::uint32_t recNo = 0;
        std::vector<std::pair<std::uint32_t, int>> path; // page offset, item or child index
        std::uint64_t generation = 0;
        std::uint64_t steps = 0; // entries passed since the seek (or the last change)
    };

    enum class Seek {
        AtLeast,     // first entry >= (key, recNo)
        PrefixAtLeast, // first entry whose key, cut to the probe's length, is >= the probe
        PrefixAfter  // first entry whose key, cut to the probe's length, is > the probe
    };

    bool seek(Cursor &c, Seek how, std::string_view key, std::uint32_t recNo = 0);
    bool first(Cursor &c);
    bool last(Cursor &c);
    bool next(Cursor &c);
    bool prev(Cursor &c);

    // Every entry in stored order, with the structural faults found (page sanity, order, cycles).
    struct Scan {
        std::vector<NtxEntry> entries;
        std::vector<std::string> faults;
    };
    Scan scan();


private:
    struct Page {
        std::uint32_t offset = 0;
        int count = 0;
        std::vector<std::uint32_t> lefts; // count + 1 (the last one is the right child); empty: leaf
        std::vector<std::uint32_t> recs;
        std::string keys; // count * keyLength
        bool leaf() const { return lefts.empty(); }
        std::string_view key(int i, int len) const
        {
            return std::string_view(keys).substr(size_t(i * len), size_t(len));
        }
        std::uint32_t child(int i) const { return lefts[size_t(i)]; }
    };
    struct Header {
        std::uint16_t signature = 6;
        std::uint16_t version = 0;
        std::uint32_t root = 0;
        std::uint32_t freeList = 0;
        std::uint64_t changeCount = 0;
    };
    class LockGuard;

    std::string m_path;
    int m_fd = -1;
    bool m_private = false;
    std::uint64_t m_inode = 0;
    std::uint64_t m_device = 0;
    Params m_params;
    int m_maxItems = 0;
    int m_itemSize = 0;
    Header m_header;
    bool m_headerKnown = false;
    std::uint64_t m_generation = 1;
    std::unordered_map<std::uint32_t, Page> m_cache;
    int m_changeWrites = 0;      // pages written by this change so far
    bool m_counterRaised = false; // this change has raised the change counter
    std::uint64_t m_stepLimit = 0;
    std::uint64_t m_limitGeneration = 0;

    [[noreturn]] void damaged(const std::string &detail) const;
    [[noreturn]] void ioFailure(const std::string &what) const;
    void lock(short type);
    void unlock();
    void readHeader(bool forWrite);
    void writeHeader();
    void raiseChangeCount();
    void beforePageWrite();
    std::uint64_t stepLimit();
    void countStep(Cursor &c);
    const Page &page(std::uint32_t offset);
    Page decode(std::uint32_t offset, const unsigned char *buf) const;
    void encode(const Page &p, unsigned char *buf) const;
    void writePage(const Page &p);
    void writePage(Page &&p);
    std::uint32_t allocatePage(std::uint64_t &fileEnd);
    void freePage(std::uint32_t offset);

    int compareEntry(const Page &p, int i, std::string_view key, std::uint32_t recNo) const;
    int comparePrefix(const Page &p, int i, std::string_view probe) const;
    bool descend(Cursor &c, Seek how, std::string_view key, std::uint32_t recNo);
    bool settle(Cursor &c);
    bool stepForward(Cursor &c);
    bool stepBack(Cursor &c);
    bool leftmost(Cursor &c, std::uint32_t offset);
    bool rightmost(Cursor &c, std::uint32_t offset);
    void capture(Cursor &c);
    void revalidate(Cursor &c);

    void insert(const std::string &key, std::uint32_t recNo, std::uint64_t &fileEnd);
    // Batch insertion (insertMany): the batch's entries in key order, as positions into its keys.
    struct Batch {
        std::string_view keys; // keyLength bytes each, laid end to end
        const std::uint32_t *recNos = nullptr;
        std::vector<std::uint32_t> order; // positions sorted by key, then record number
        std::string_view key(std::size_t n, std::size_t kl) const { return keys.substr(std::size_t(order[n]) * kl, kl); }
        std::uint32_t recNo(std::size_t n) const { return recNos[order[n]]; }
    };
    // What stands for a subtree after its entries went in: the page itself (changed in place, or
    // untouched) or new pages with the entries between them, to be linked in by the parent; stale
    // pages are freed once that link is written.
    struct Replacement {
        std::vector<std::uint32_t> pages;
        std::string sepKeys;
        std::vector<std::uint32_t> sepRecs;
        std::vector<std::uint32_t> stale;
    };
    Replacement insertRun(std::uint32_t offset, const Batch &batch, std::size_t from, std::size_t to, int depth,
                          std::uint64_t &fileEnd);
    Replacement place(Page &merged, std::uint32_t offset, std::uint64_t &fileEnd);
    bool remove(const std::string &key, std::uint32_t recNo);
    void removeAt(std::vector<std::pair<std::uint32_t, int>> path);
    void openFd(int fd, const std::string &name);
    void checkHeader(const unsigned char *buf);
};

} // namespace norvik::dbf
