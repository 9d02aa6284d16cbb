/*
 * Builds index files in a temporary folder, changes them through one or more NtxFile objects and
 * compares them with a std::set of key and record number pairs, whose order is the order the index
 * must keep. expectMatches does the comparison by a scan and by walks in both directions, and some
 * tests also read the file with a separate Perl reader. Further tests overwrite raw bytes or craft
 * whole pages and expect a damage error. A test must apply every change to both the index and its
 * model, with keys at full width, or the two drift apart.
 */
#include "dbf/NtxFile.h"
#include "support/TestPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <random>
#include <set>
#include <unistd.h>

using namespace norvik::dbf;
using norvik::test::TempFolder;

namespace {

using Model = std::set<std::pair<std::string, std::uint32_t>>;

// Also cuts a longer text. The index hands keys back at full width, so model keys must be padded
// the same way to compare equal.
std::string padded(std::string s, int len)
{
    s.resize(size_t(len), ' ');
    return s;
}

std::vector<NtxEntry> entriesOf(const Model &m)
{
    std::vector<NtxEntry> v;
    for (const auto &[k, r] : m)
        v.push_back({k, r});
    return v;
}

// An empty index makes first return false, which gives an empty list. The loop ends only when next
// reports no further entry, so a damaged file has to end it by an exception.
std::vector<std::pair<std::string, std::uint32_t>> walkForward(NtxFile &f)
{
    std::vector<std::pair<std::string, std::uint32_t>> out;
    NtxFile::Cursor c;
    for (bool ok = f.first(c); ok; ok = f.next(c))
        out.emplace_back(c.key, c.recNo);
    return out;
}

std::vector<std::pair<std::string, std::uint32_t>> walkBack(NtxFile &f)
{
    std::vector<std::pair<std::string, std::uint32_t>> out;
    NtxFile::Cursor c;
    for (bool ok = f.last(c); ok; ok = f.prev(c))
        out.emplace_back(c.key, c.recNo);
    return out;
}

// Scan, forward walk and backward walk reach the entries in different ways, so all three must
// agree with the model. The lists are compared whole, which also catches missing, doubled or
// misplaced entries.
void expectMatches(NtxFile &f, const Model &model)
{
    const NtxFile::Scan s = f.scan();
    EXPECT_TRUE(s.faults.empty()) << (s.faults.empty() ? "" : s.faults.front());
    const std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
    std::vector<std::pair<std::string, std::uint32_t>> scanned;
    for (const NtxEntry &e : s.entries)
        scanned.emplace_back(e.key, e.recNo);
    EXPECT_EQ(scanned, want);
    EXPECT_EQ(walkForward(f), want);
    auto back = walkBack(f);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, want);
}

// Reads an index with Perl XBase::Index; lines of key TAB record number.
std::vector<std::pair<std::string, std::uint32_t>> perlWalk(const std::string &path, const char *type)
{
    // The script stands in single quotes so that the shell leaves its dollar signs to Perl; path
    // and type arrive as ARGV. The path is quoted the same way and so must have no single quote in
    // it.
    const std::string cmd = "perl -MXBase::Index -e '$i = XBase::Index->new($ARGV[0], type => $ARGV[1]) "
                            "or die XBase::Index->errstr; $i->prepare_select; "
                            "while (($k, $v) = $i->fetch) { print \"$k\\t$v\\n\" }' '"
                            + path + "' " + type;
    std::vector<std::pair<std::string, std::uint32_t>> out;
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    // getline allocates this buffer, enlarges it as needed and uses it again for each line, so it
    // is freed once, after the loop.
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = ::getline(&line, &cap, p)) > 0) {
        std::string s(line, size_t(n));
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        // The record number follows the last tab, so a tab inside a key would do no harm.
        const size_t tab = s.rfind('\t');
        out.emplace_back(s.substr(0, tab), std::uint32_t(std::stoul(s.substr(tab + 1))));
    }
    ::free(line);
    // A missing Perl module shows up here as a failed exit status, not merely as an empty list.
    EXPECT_EQ(::pclose(p), 0);
    return out;
}

NtxFile::Params params(int keyLength)
{
    NtxFile::Params p;
    p.keyText = "KEYFIELD";
    p.keyLength = keyLength;
    return p;
}

class NtxBuild : public ::testing::TestWithParam<int> {};

TEST_P(NtxBuild, BuildsBalancedTreesThatWalkBothWays)
{
    TempFolder dir;
    const int n = GetParam();
    Model model;
    // 7919 and 1000 have no common factor, so the first 1000 keys all differ and then repeat. The
    // sizes 2024 and 5000 thus have equal keys, ordered by record number.
    for (int i = 1; i <= n; ++i)
        model.emplace(padded(std::to_string((i * 7919) % 1000), 12), std::uint32_t(i));
    auto entries = entriesOf(model);
    // build gets the entries out of order and has to sort them itself. The seed is the size, so
    // each run shuffles alike.
    std::shuffle(entries.begin(), entries.end(), std::mt19937(n));
    NtxFile::build(dir.file("T.NTX"), params(12), entries);
    NtxFile f;
    f.open(dir.file("T.NTX"));
    EXPECT_EQ(f.params().keyLength, 12);
    EXPECT_EQ(f.params().keyText, "KEYFIELD");
    EXPECT_EQ(f.maxItems(), 44);
    expectMatches(f, model);
    const std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
    EXPECT_EQ(perlWalk(dir.file("T.NTX"), "C"), want);
}

// The sizes sit at the edges of a page of 44 items. 44 fills one page and 45 needs a second level;
// 89 is two full leaves and one entry above them, 44 + 1 + 44. 2024 is the most that two levels
// can take: 44 in the root and 45 leaves of 44.
INSTANTIATE_TEST_SUITE_P(Sizes, NtxBuild, ::testing::Values(0, 1, 44, 45, 46, 89, 90, 91, 2024, 5000));

// Longer keys leave room for fewer items. With the layout crossLink writes, two items of 250-byte
// keys take 2 + 2 * 3 + 3 * 258 = 782 bytes; three would take 1042, more than the 1024 of a page.
TEST(NtxFile, PageCapacityFollowsTheKeyLength)
{
    EXPECT_EQ(NtxFile::maxItemsFor(8), 54);
    EXPECT_EQ(NtxFile::maxItemsFor(16), 38);
    EXPECT_EQ(NtxFile::maxItemsFor(10), 50);
    EXPECT_EQ(NtxFile::maxItemsFor(250), 2);
}

TEST(NtxFile, RandomChangesMatchAModel)
{
    TempFolder dir;
    const int kl = 100; // 8 items a page: deep trees, many splits
    std::mt19937 rng(42);
    // Two letters out of six give just 36 keys for hundreds of records, so runs of equal keys are
    // common and a change must find the right record among them.
    auto randomKey = [&] {
        std::string s;
        for (int i = 0; i < 2; ++i)
            s += char('A' + rng() % 6);
        return padded(s, kl);
    };
    Model model;
    // The index needs the old key to remove or move an entry, so the present key of each record is
    // kept here.
    std::map<std::uint32_t, std::string> keyOf;
    std::uint32_t nextRec = 1;
    for (; nextRec <= 300; ++nextRec) {
        keyOf[nextRec] = randomKey();
        model.emplace(keyOf[nextRec], nextRec);
    }
    auto entries = entriesOf(model);
    NtxFile::build(dir.file("R.NTX"), params(kl), entries);
    // Two objects on one file: each must notice what the other has written before it reads or
    // changes a page.
    NtxFile f, other;
    f.open(dir.file("R.NTX"));
    other.open(dir.file("R.NTX"));
    const int rounds = norvik::test::sanitized() ? 1500 : 6000;
    for (int op = 0; op < rounds; ++op) {
        // 0 to 4 inserts, 5 to 7 removes and 8 or 9 gives a record a new key. With no records
        // left, any number inserts.
        const int what = int(rng() % 10);
        if (what < 5 || keyOf.empty()) {
            const std::string k = randomKey();
            f.change(nullptr, &k, nextRec);
            keyOf[nextRec] = k;
            model.emplace(k, nextRec++);
        } else {
            auto it = keyOf.begin();
            std::advance(it, long(rng() % keyOf.size()));
            const std::uint32_t rec = it->first;
            // A copy, because the map entry is erased or overwritten below while the old key is
            // still needed.
            const std::string old = it->second;
            NtxFile &g = (op % 2) ? f : other; // both objects change the file
            if (what < 8) {
                g.change(&old, nullptr, rec);
                model.erase({old, rec});
                keyOf.erase(it);
            } else {
                const std::string k = randomKey();
                g.change(&old, &k, rec);
                model.erase({old, rec});
                model.emplace(k, rec);
                it->second = k;
            }
        }
        if (op % 500 == 499) {
            expectMatches(f, model);
            expectMatches(other, model);
            // prefix seeks
            for (int s = 0; s < 20; ++s) {
                // Keys begin with A to F, so the seventh letter, G, lies behind them all and
                // checks a seek that finds nothing.
                std::string probe(1, char('A' + rng() % 7));
                if (s % 2)
                    probe += char('A' + rng() % 6);
                NtxFile::Cursor c;
                // Only the leading bytes given by the probe count. For "C", PrefixAtLeast stops at
                // the first key starting with C or a later letter, and PrefixAfter passes all C
                // keys and stops at the first one beyond them.
                const bool found = f.seek(c, NtxFile::Seek::PrefixAtLeast, probe);
                auto it = std::find_if(model.begin(), model.end(),
                    [&](const auto &e) { return e.first.compare(0, probe.size(), probe) >= 0; });
                ASSERT_EQ(found, it != model.end()) << probe;
                if (found) {
                    EXPECT_EQ(c.key, it->first);
                    EXPECT_EQ(c.recNo, it->second);
                }
                const bool after = f.seek(c, NtxFile::Seek::PrefixAfter, probe);
                it = std::find_if(model.begin(), model.end(),
                                  [&](const auto &e) { return e.first.compare(0, probe.size(), probe) > 0; });
                ASSERT_EQ(after, it != model.end()) << probe;
                if (after) {
                    EXPECT_EQ(c.recNo, it->second);
                }
            }
        }
    }
    expectMatches(f, model);
    const std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
    EXPECT_EQ(perlWalk(dir.file("R.NTX"), "C"), want);

    // Remove everything: the tree empties without faults and takes entries again.
    for (const auto &[rec, k] : keyOf)
        f.change(&k, nullptr, rec);
    model.clear();
    expectMatches(f, model);
    // An index emptied by removals must still accept an entry, here through the object that did
    // not empty it.
    const std::string k = randomKey();
    other.change(nullptr, &k, 1);
    model.emplace(k, 1);
    expectMatches(f, model);
}

TEST(NtxFile, CursorSurvivesChangesByAnotherObject)
{
    TempFolder dir;
    Model model;
    for (std::uint32_t i = 1; i <= 200; ++i)
        model.emplace(padded(std::to_string(1000 + i), 8), i);
    auto entries = entriesOf(model);
    NtxFile::build(dir.file("C.NTX"), params(8), entries);
    NtxFile reader, writer;
    reader.open(dir.file("C.NTX"));
    writer.open(dir.file("C.NTX"));
    NtxFile::Cursor c;
    ASSERT_TRUE(reader.seek(c, NtxFile::Seek::PrefixAtLeast, "1050"));
    EXPECT_EQ(c.recNo, 50u);
    const std::string k50 = padded("1050", 8), k51 = padded("1051", 8), moved = padded("0001", 8);
    writer.change(&k50, &moved, 50); // the current entry moves away
    writer.change(&k51, nullptr, 51); // and its successor goes
    // The cursor goes on from the key and record it remembers, not from a place in a page. Behind
    // 1050 with record 50 the next entry left is 1052, since 1051 is gone.
    ASSERT_TRUE(reader.next(c));
    EXPECT_EQ(c.recNo, 52u);
    // Going back from 1052 skips both 1051 and 1050, which no longer exist, and reaches 1049.
    ASSERT_TRUE(reader.prev(c));
    EXPECT_EQ(c.recNo, 49u);
    // Record 50 now has the key 0001, the smallest of all.
    ASSERT_TRUE(reader.first(c));
    EXPECT_EQ(c.recNo, 50u);
}

TEST(NtxFile, RebuildMakesOtherUsersReopen)
{
    TempFolder dir;
    std::vector<NtxEntry> a = {{"A", 1}, {"B", 2}};
    NtxFile::build(dir.file("X.NTX"), params(4), a);
    NtxFile f;
    f.open(dir.file("X.NTX"));
    NtxFile::Cursor c;
    ASSERT_TRUE(f.first(c));
    EXPECT_EQ(c.recNo, 1u);
    std::vector<NtxEntry> b = {{"C", 7}, {"D", 8}, {"E", 9}};
    NtxFile::build(dir.file("X.NTX"), params(4), b);
    // f was opened before the second build, yet it must deliver the new first record, 7, not 1
    // from the file it first opened.
    ASSERT_TRUE(f.first(c));
    EXPECT_EQ(c.recNo, 7u);
    const std::string k = "F";
    f.change(nullptr, &k, 10); // written into the new file
    // A fresh object reads what is at the path now: three rebuilt entries and the one added
    // through f.
    NtxFile g;
    g.open(dir.file("X.NTX"));
    EXPECT_EQ(walkForward(g).size(), 4u);
}

// Damage that must give a clear error, never a crash or a hang.
struct Damage {
    const char *name;
    std::function<void(int fd, NtxFile &probe)> apply;
    // True when open itself must refuse the file. When false, open has to succeed and the damage
    // must show once pages are read.
    bool atOpen;
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

class NtxDamage : public ::testing::TestWithParam<Damage> {};

// Writes at an absolute file position without moving the descriptor's offset. A failed assertion
// leaves just this function, not the calling test.
void poke(int fd, off_t at, std::initializer_list<unsigned char> bytes)
{
    std::vector<unsigned char> b(bytes);
    ASSERT_EQ(::pwrite(fd, b.data(), b.size(), at), ssize_t(b.size()));
}

// Reads four bytes with the lowest first: 00 08 00 00 is 2048.
std::uint32_t readU32(int fd, off_t at)
{
    unsigned char b[4];
    EXPECT_EQ(::pread(fd, b, 4, at), 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
        | std::uint32_t(b[3]) << 24;
}

TEST_P(NtxDamage, IsReportedAsDamage)
{
    TempFolder dir;
    Model model;
    // With 8 items a page, three levels take at most 9 * 9 * 9 - 1 = 728 entries, so 2000 make at
    // least four. The cases need that depth, as they follow links from the root to a child and its
    // items.
    for (std::uint32_t i = 1; i <= 2000; ++i)
        model.emplace(padded(std::to_string(i), 100), i);
    auto entries = entriesOf(model);
    const std::string path = dir.file("D.NTX");
    NtxFile::build(path, params(100), entries);
    {
        const int fd = ::open(path.c_str(), O_RDWR);
        NtxFile probe;
        GetParam().apply(fd, probe);
        ::close(fd);
    }
    NtxFile f;
    if (GetParam().atOpen) {
        try {
            f.open(path);
            FAIL() << "opened";
        } catch (const NtxError &e) {
            EXPECT_TRUE(e.damaged()) << e.what();
            EXPECT_NE(std::string(e.what()).find("index damaged"), std::string::npos) << e.what();
        }
        return;
    }
    f.open(path);
    bool failed = false;
    // The calls share one try block, so the first that meets the damage ends the sequence. The
    // kind of error matters, not which call raises it.
    try {
        walkForward(f);
        walkBack(f);
        NtxFile::Cursor c;
        f.seek(c, NtxFile::Seek::PrefixAtLeast, "1999");
        const std::string k = padded("x", 100);
        f.change(nullptr, &k, 5000);
    } catch (const NtxError &e) {
        failed = true;
        EXPECT_TRUE(e.damaged()) << e.what();
        EXPECT_NE(std::string(e.what()).find("D.NTX: index damaged"), std::string::npos) << e.what();
    }
    // A scan collects faults instead of throwing at the first one, so it must return and name at
    // least one even after the calls above failed.
    const NtxFile::Scan s = f.scan();
    EXPECT_TRUE(failed || !s.faults.empty());
    EXPECT_FALSE(s.faults.empty());
}

// Header damage comes first. Offset 4 has the root's position: 0x0201 is 513, not a multiple of
// 1024, so open can refuse it at once, while 0x40000000 is a multiple but far past the end and
// shows only when the page is read. The key length at offset 14 becomes 0x7FFF, 32767. The
// remaining cases damage pages and leave the header as it is.
INSTANTIATE_TEST_SUITE_P(Cases, NtxDamage, ::testing::Values(
    Damage{"signature", [](int fd, NtxFile &) { poke(fd, 0, {0x34, 0x12}); }, true},
    Damage{"keyLength", [](int fd, NtxFile &) { poke(fd, 14, {0xFF, 0x7F}); }, true},
    Damage{"rootNotAPage", [](int fd, NtxFile &) { poke(fd, 4, {0x01, 0x02, 0x00, 0x00}); }, true},
    Damage{"truncated", [](int fd, NtxFile &) { ASSERT_EQ(::ftruncate(fd, 1024 * 40), 0); }, false},
    Damage{"rootOutside", [](int fd, NtxFile &) { poke(fd, 4, {0x00, 0x00, 0x00, 0x40}); }, false},
    Damage{"branchItemWithoutChild", [](int fd, NtxFile &) {
        const std::uint32_t root = readU32(fd, 4);
        unsigned char b[2];
        ASSERT_EQ(::pread(fd, b, 2, off_t(root) + 4), 2); // second item offset
        // An item begins with the four bytes of its child link. Zero there means no child, which a
        // branch page cannot have.
        poke(fd, off_t(root) + (b[0] | b[1] << 8), {0, 0, 0, 0});
    }, false},
    Damage{"cycle", [](int fd, NtxFile &) {
        // the first child of the root's first child points back to the root
        const std::uint32_t root = readU32(fd, 4);
        unsigned char b[2];
        // A page starts with a two-byte item count, followed by the item offsets, so the first
        // offset stands at 2. Offsets count from the start of the page.
        ASSERT_EQ(::pread(fd, b, 2, off_t(root) + 2), 2);
        const std::uint32_t child = readU32(fd, off_t(root) + (b[0] | b[1] << 8));
        ASSERT_EQ(::pread(fd, b, 2, off_t(child) + 2), 2);
        const off_t item = off_t(child) + (b[0] | b[1] << 8);
        poke(fd, item, {std::uint8_t(root), std::uint8_t(root >> 8), std::uint8_t(root >> 16),
                        std::uint8_t(root >> 24)});
    }, false},
    Damage{"countTooLarge", [](int fd, NtxFile &) {
        const std::uint32_t root = readU32(fd, 4);
        // A count of 255, where a page of 100-byte keys takes 8.
        poke(fd, off_t(root), {0xFF, 0x00});
    }, false},
    Damage{"itemOffsetOutsidePage", [](int fd, NtxFile &) {
        const std::uint32_t root = readU32(fd, 4);
        // 0x03FF is 1023, the last byte of the page, so an item starting there would run past its
        // end.
        poke(fd, off_t(root) + 2, {0xFF, 0x03});
    }, false}));

// A crafted file: a chain of branch pages whose every child link names the next page, down to a leaf.
// Every entry has the same key, so a walk, or a remove that looks through equal keys, would pass
// 55^depth entries.
void crossLink(const std::string &path, int depth)
{
    std::vector<NtxEntry> one = {{"K", 1}};
    NtxFile::build(path, params(8), one); // the leaf is page 1024
    const int maxItems = NtxFile::maxItemsFor(8);
    // Four bytes of child link, four of record number, then the key.
    const int itemSize = 8 + 8;
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        // Levels lie one after another behind the leaf at 1024. With depth 12 the root is at 2048
        // and the last branch page at 13312, which links back to the leaf.
        const std::uint32_t at = std::uint32_t(2048 + 1024 * level);
        const std::uint32_t child = level + 1 < depth ? at + 1024 : 1024;
        unsigned char page[NtxFile::PageSize] = {};
        page[0] = std::uint8_t(maxItems);
        // One item more than the count: a branch page has one child more than entries, and the
        // last item is there for its link. That makes 55 links for 54 entries.
        for (int i = 0; i <= maxItems; ++i) {
            // Items start behind the count and 55 offsets, at 2 + 110 = 112. The last starts at
            // 976 and ends at 992, within the 1024 bytes of the page.
            const int item = 2 + 2 * (maxItems + 1) + i * itemSize;
            page[2 + 2 * i] = std::uint8_t(item & 0xFF);
            page[3 + 2 * i] = std::uint8_t(item >> 8);
            for (int b = 0; b < 4; ++b) {
                page[item + b] = std::uint8_t(child >> (8 * b));
                page[item + 4 + b] = std::uint8_t(std::uint32_t(i + 1) >> (8 * b));
            }
            std::memcpy(page + item + 8, "K       ", 8);
        }
        ASSERT_EQ(::pwrite(fd, page, sizeof page, at), ssize_t(sizeof page));
    }
    poke(fd, 4, {0x00, 0x08, 0x00, 0x00}); // the root: page 2048
    ::close(fd);
}

TEST(NtxFile, PagesLinkedFromSeveralParentsEndInDamageNotAHang)
{
    TempFolder dir;
    const std::string path = dir.file("LINKED.NTX");
    // Depth 12 gives 55^12 paths, more than 10^20, so no operation can finish by visiting them
    // all; each has to notice the damage by itself.
    crossLink(path, 12);
    NtxFile f;
    f.open(path);
    const std::string k = padded("K", 8);
    // The remove names a record number that the file does not have under a key that every entry
    // shares, so comparing keys alone never ends the search.
    const std::vector<std::pair<const char *, std::function<void()>>> ops = {
        {"walk forward", [&] { walkForward(f); }},
        {"walk back", [&] { walkBack(f); }},
        {"remove through equal keys", [&] { f.change(&k, nullptr, 999999); }},
        {"seek and step", [&] {
             NtxFile::Cursor c;
             for (bool ok = f.seek(c, NtxFile::Seek::PrefixAtLeast, "K"); ok; ok = f.next(c)) {
             }
         }},
    };
    for (const auto &[name, op] : ops) {
        try {
            op();
            // ADD_FAILURE does not leave the test, so the remaining operations are tried as well.
            ADD_FAILURE() << name << " passed every link";
        } catch (const NtxError &e) {
            EXPECT_TRUE(e.damaged()) << e.what();
            EXPECT_NE(std::string(e.what()).find("LINKED.NTX: index damaged"), std::string::npos) << e.what();
        }
    }
    const NtxFile::Scan s = f.scan();
    ASSERT_FALSE(s.faults.empty());
    EXPECT_NE(s.faults.front().find("linked twice"), std::string::npos) << s.faults.front();
    // The lock was given back: another user gets it at once.
    NtxFile other;
    other.open(path);
    NtxFile::Cursor c;
    EXPECT_TRUE(other.seek(c, NtxFile::Seek::AtLeast, k, 0));
}

} // namespace

// Batches of keys laid end to end (unsorted, equal keys, many splits) and of short keys as entries
// land where single inserts would; a batch whose sizes disagree is refused and changes nothing.
TEST(NtxFile, BatchInsertsMatchAModel)
{
    TempFolder dir;
    const int kl = 100; // 8 items a page
    std::mt19937 rng(7);
    Model model;
    std::vector<NtxEntry> none;
    NtxFile::build(dir.file("B.NTX"), params(kl), none);
    NtxFile f;
    f.open(dir.file("B.NTX"));
    std::uint32_t nextRec = 1;
    for (int batch = 0; batch < 12; ++batch) {
        std::string keys;
        std::vector<std::uint32_t> recNos;
        // n can be 0, so an empty batch must pass and change nothing.
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i, ++nextRec) {
            // Only 15 different keys, drawn unsorted, so batches repeat keys of their own and of
            // earlier batches.
            const std::string key = padded(std::string(1, char('A' + rng() % 5)) + char('a' + rng() % 3), kl);
            keys += key;
            recNos.push_back(nextRec);
            model.emplace(key, nextRec);
        }
        f.insertMany(keys, recNos);
        // Given as entries, keys may be shorter than the key length and are filled up with blanks,
        // which is why the model pads them. They also come out of order.
        std::vector<NtxEntry> shortKeys = {{"C", nextRec}, {"Bb", nextRec + 1}};
        model.emplace(padded("C", kl), nextRec);
        model.emplace(padded("Bb", kl), nextRec + 1);
        nextRec += 2;
        f.insertMany(shortKeys);
        expectMatches(f, model);
    }
    // 199 bytes cannot be two keys of 100. The comparison below shows that neither record was
    // added.
    EXPECT_THROW(f.insertMany(std::string(size_t(kl) * 2 - 1, 'Z'), {nextRec, nextRec + 1}), std::invalid_argument);
    expectMatches(f, model);
}

namespace {

// An index of `existing` entries, then one batch: where the batch lands in the tree.
struct BatchCase {
    // Also used as the test's name, where GoogleTest accepts letters and digits.
    const char *name;
    std::vector<std::pair<std::string, std::uint32_t>> existing;
    std::vector<std::pair<std::string, std::uint32_t>> batch;
};

// The offset of 100000 keeps six digits for n from 0 to 899999, so text order equals number order:
// 5 gives K100005 and 40 gives K100040.
std::string numbered(int n) { return "K" + std::to_string(100000 + n); }

// Step 0 repeats one key for count records with rising record numbers, so the record number alone
// orders them.
std::vector<std::pair<std::string, std::uint32_t>> run(int from, int count, int step, std::uint32_t firstRec)
{
    std::vector<std::pair<std::string, std::uint32_t>> v;
    for (int i = 0; i < count; ++i)
        v.emplace_back(numbered(from + i * step), firstRec + std::uint32_t(i));
    return v;
}

std::vector<std::pair<std::string, std::uint32_t>> joined(
    std::vector<std::pair<std::string, std::uint32_t>> a, const std::vector<std::pair<std::string, std::uint32_t>> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::pair<std::string, std::uint32_t>> reversed(std::vector<std::pair<std::string, std::uint32_t>> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

// The same entries with Prefix in front of every key.
std::vector<std::pair<std::string, std::uint32_t>> prefixed(const std::string &Prefix,
                                                            std::vector<std::pair<std::string, std::uint32_t>> v)
{
    for (auto &entry : v)
        entry.first = Prefix + entry.first;
    return v;
}

// Keys whose first nine bytes tie in threes and whose order lies after them, falling.
std::vector<std::pair<std::string, std::uint32_t>> tiedHeads(int count, std::uint32_t firstRec)
{
    std::vector<std::pair<std::string, std::uint32_t>> v;
    // With i = 0, 1, 2, 3 the keys are ASAMEHEAD500, BSAMEHEAD499, CSAMEHEAD498 and ASAMEHEAD497.
    // A comparison of the first nine bytes alone would leave the first and last of these
    // undecided.
    for (int i = 0; i < count; ++i)
        v.emplace_back(std::string(1, char('A' + i % 3)) + "SAMEHEAD" + std::to_string(500 - i),
                       firstRec + std::uint32_t(i));
    return v;
}

class NtxBatch : public ::testing::TestWithParam<BatchCase> {};

} // namespace

// Keys of 100 bytes: 8 entries a page, so small batches fill leaves, split them several ways and
// grow the tree by levels.
TEST_P(NtxBatch, LandsWhereSingleInsertsWould)
{
    const BatchCase &c = GetParam();
    const int kl = 100;
    TempFolder dir;
    Model model;
    std::vector<NtxEntry> entries;
    for (const auto &[k, r] : c.existing) {
        model.emplace(padded(k, kl), r);
        // build receives the keys unpadded, while the model has them at full width.
        entries.push_back({k, r});
    }
    NtxFile::build(dir.file("B.NTX"), params(kl), entries);
    NtxFile f;
    f.open(dir.file("B.NTX"));
    std::string keys;
    std::vector<std::uint32_t> recNos;
    for (const auto &[k, r] : c.batch) {
        // The keys lie end to end without separators, so each must take exactly 100 bytes for the
        // next to start in the right place.
        keys += padded(k, kl);
        recNos.push_back(r);
        model.emplace(padded(k, kl), r);
    }
    f.insertMany(keys, recNos);
    expectMatches(f, model);
    const std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
    std::vector<std::pair<std::string, std::uint32_t>> read = perlWalk(dir.file("B.NTX"), "C");
    // Brings the keys from Perl to full width, so that blanks at their end do not decide the
    // comparison.
    for (auto &[k, r] : read)
        k = padded(k, kl);
    EXPECT_EQ(read, want);
    // The tree takes single changes afterwards.
    const std::string one = padded(numbered(5), kl);
    // Some cases already have K100005. Record 99999 is in none of them, so this is a new entry
    // each time.
    f.change(nullptr, &one, 99999);
    model.emplace(one, 99999);
    const auto &[firstKey, firstRec] = *model.begin();
    // firstKey and firstRec refer into the model, so the index is changed before the element is
    // erased, and neither may be used after that.
    const std::string gone = firstKey;
    f.change(&gone, nullptr, firstRec);
    model.erase(model.begin());
    expectMatches(f, model);
}

// Existing and batch entries never share a record number, so the set merges none of them.
// IntoOneLeaf puts 101 to 103 between 100 and 110. OneLeafSplitsManyWays puts 60 keys between 1500
// and 1600, where a leaf takes 8, so one split is not enough. AcrossEveryLeaf adds one key after
// each existing one. In EqualKeys the key for 100 is there with record 11 and gains records 100 to
// 111, then 50 to 52, so the batch has to be ordered by record number too.
INSTANTIATE_TEST_SUITE_P(Cases, NtxBatch,
    ::testing::Values(
        BatchCase{"EmptyIndexOneLeaf", {}, run(0, 5, 1, 1)},
        BatchCase{"EmptyIndexGrowsLevels", {}, reversed(run(0, 300, 1, 1))},
        BatchCase{"IntoOneLeaf", run(0, 40, 10, 1), run(101, 3, 1, 41)},
        BatchCase{"OneLeafSplitsManyWays", run(0, 40, 100, 1), run(1501, 60, 1, 41)},
        BatchCase{"AcrossEveryLeaf", run(0, 40, 10, 1), run(5, 40, 10, 41)},
        BatchCase{"RightEndThroughTheRoot", run(0, 60, 1, 1), run(1000, 250, 1, 61)},
        BatchCase{"LeftEnd", run(1000, 60, 1, 1), run(0, 70, 1, 61)},
        BatchCase{"EqualKeys",
                  run(0, 40, 10, 1),
                  joined(joined(run(100, 12, 0, 100), run(100, 3, 0, 50)), reversed(run(200, 10, 10, 200)))},
        BatchCase{"OneKeyRecordsFalling", run(0, 40, 10, 1), reversed(run(100, 20, 0, 100))},
        BatchCase{"SharedLongPrefix",
                  joined(prefixed("20261215", run(0, 40, 1, 1)), prefixed("20261216", run(0, 20, 3, 41))),
                  prefixed("20261216", reversed(run(1, 60, 1, 61)))},
        BatchCase{"HeadsTieTailsDecide", tiedHeads(12, 1), tiedHeads(30, 13)}),
    [](const ::testing::TestParamInfo<BatchCase> &named) { return std::string(named.param.name); });
