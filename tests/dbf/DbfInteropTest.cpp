// Tables written by the engine are read back by Perl XBase and python3-dbf, and tables those two
// write are read by the engine, also after pack, zap and copyStructure.

#include "dbf/DbfTable.h"
#include "DbfTestUtil.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace norvik::dbf;
using dbftest::hex;
using norvik::test::TempFolder;

namespace {

const int engineRows = norvik::test::sanitized() ? 2000 : 10000;

// Name, type, width and decimals of a field; the same texts, joined with |, form the first line of
// a dump.
const std::vector<std::string> specs = {"NAME;C;12;0", "AMT;N;10;2", "QTY;N;6;0", "DAY;D;8;0",
                                        "OK;L;1;0",    "NOTE;M;10;0"};
// Empty, tiny, just under, at and just over one 512-byte memo block, and a memo of several blocks.
const size_t memoSizes[] = {0, 1, 511, 512, 513, 5000};

std::string memoText(size_t size, int seed)
{
    std::string m;
    // Printable ASCII from 0x20 to 0x7E, with a byte above ASCII at positions 5, 102, 199 and so
    // on; the seed shifts the start so that the memos of nearby rows differ.
    for (size_t k = 0; k < size; ++k)
        m += (k % 97 == 5) ? '\xE9' : char(0x20 + (size_t(seed) * 7 + k) % 95);
    return m;
}

std::string dateText(int dayNumber)
{
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 1 + dayNumber % 12;
    int y = 1990 + dayNumber % 40;
    // The day is cut to the month's length, with February always 28. Row 61 gives month 2 and year
    // 2011, and its day 31 becomes 28: 20110228.
    int d = std::min(1 + dayNumber % 31, monthDays[m - 1]);
    return std::to_string(y * 10000 + m * 100 + d);
}

// One row as the dump lines show it: deletion flag, then the normalized values (not hex yet).
struct Row {
    bool deleted = false;
    std::vector<std::string> values;
};

// Differing remainders spread blanks, signs and the deletion flag over the rows, so that empty
// columns meet in many combinations. Row 0, for one, has nothing but OK filled.
Row makeRow(int i)
{
    Row r;
    r.deleted = i % 13 == 4;
    std::string name = i % 7 == 0 ? "" : "Item " + std::to_string(i) + (i % 3 == 0 ? " \xA6\xE9" : "");
    std::string amt;
    // Rows 1 and 2 fill the width of 10 to the last character, once without and once with a sign.
    if (i == 1)
        amt = "9999999.99";
    else if (i == 2)
        amt = "-999999.99";
    else if (i % 5 != 0) {
        // Cents from -1000000 to 1000000. Row 3 gives 23757 - 1000000 = -976243, written as
        // -9762.43. The sign is printed apart because v / 100 is 0 for amounts under one unit and
        // would lose it.
        long v = (long(i) * 7919) % 2000001 - 1000000;
        char b[32];
        std::snprintf(b, sizeof b, "%s%ld.%02ld", v < 0 ? "-" : "", labs(v) / 100, labs(v) % 100);
        amt = b;
    }
    std::string qty = i % 11 == 0 ? "" : std::to_string(i % 2 ? i : -i);
    std::string day = i % 9 == 0 ? "" : dateText(i);
    std::string ok = i % 3 == 0 ? "T" : (i % 3 == 1 ? "F" : "");
    std::string note;
    if (i < 12)
        note = memoText(memoSizes[size_t(i) % 6], i);
    else if (i % 50 == 0)
        note = memoText(size_t(i % 700), i);
    r.values = {name, amt, qty, day, ok, note};
    return r;
}

std::string dumpLine(const Row &r)
{
    std::string line = r.deleted ? "*" : " ";
    // Hex keeps blanks, tabs and non-ASCII bytes in a value from disturbing the line and tab
    // layout.
    for (const std::string &v : r.values)
        line += "\t" + hex(v);
    return line;
}

// Builds the dump from the rows alone, without opening a table, so it is an independent yardstick
// for the engine and the peers. skipDeleted gives the state after a pack.
std::string expectedDump(const std::vector<Row> &rows, bool skipDeleted = false)
{
    std::string out;
    for (size_t i = 0; i < specs.size(); ++i)
        out += (i ? "|" : "") + specs[i];
    out += "\n";
    for (const Row &r : rows)
        if (!(skipDeleted && r.deleted))
            out += dumpLine(r) + "\n";
    return out;
}

// The engine's own reading in the same form.
std::string engineDump(const std::string &path)
{
    DbfTable t;
    t.open(path);
    t.setShowDeleted(true);
    std::string out;
    std::vector<std::string> s = t.fieldSpecs();
    for (size_t i = 0; i < s.size(); ++i)
        out += (i ? "|" : "") + s[i];
    out += "\n";
    for (t.goTop(); !t.eof(); t.skip()) {
        Row r;
        r.deleted = t.deleted();
        for (int f = 0; f < int(t.fields().size()); ++f) {
            const DbfField &field = t.fields()[size_t(f)];
            std::string v = t.text(f);
            // Width padding is not data. For a blank field find_last_not_of gives npos, and npos +
            // 1 is 0, so the whole text goes.
            if (field.type == 'C')
                v.erase(v.find_last_not_of(' ') + 1);
            if (field.type == 'N' && !v.empty()) {
                DbfNumber n = t.number(f);
                // Rebuilds the number from its scaled integer so that differences in formatting do
                // not matter. With two decimals, -5 gives the digits 5, padded to 005, then 0.05
                // and -0.05.
                std::int64_t m = n.scaled(field.decimals);
                std::string digits = std::to_string(m < 0 ? -m : m);
                if (field.decimals > 0) {
                    if (digits.size() <= size_t(field.decimals))
                        digits.insert(0, size_t(field.decimals) + 1 - digits.size(), '0');
                    digits.insert(digits.size() - size_t(field.decimals), ".");
                }
                v = (m < 0 ? "-" : "") + digits;
            }
            r.values.push_back(v);
        }
        out += dumpLine(r) + "\n";
    }
    return out;
}

std::string peerCommand(const std::string &peer)
{
    std::string dir = NORVIK_TEST_DIR;
    return peer == "perl" ? "perl '" + dir + "/dbf_peer.pl'" : "/usr/bin/python3 '" + dir + "/dbf_peer.py'";
}

std::string peerDump(const std::string &peer, const std::string &path)
{
    int code = 0;
    std::string out = dbftest::runCommand(peerCommand(peer) + " dump '" + path + "'", &code);
    EXPECT_EQ(code, 0) << peer << " could not read " << path;
    return out;
}

void peerWrite(const std::string &peer, const std::string &path, const std::string &input)
{
    int code = 0;
    dbftest::runCommand(peerCommand(peer) + " write '" + path + "' '" + input + "'", &code);
    ASSERT_EQ(code, 0) << peer << " could not write " << path;
}

void writeWithEngine(const std::string &path, const std::vector<Row> &rows)
{
    DbfTable::create(path, specs, false);
    DbfTable t;
    t.open(path);
    for (const Row &r : rows) {
        t.append();
        for (int f = 0; f < int(specs.size()); ++f)
            t.setText(f, r.values[size_t(f)]);
        t.post();
        // Flagged after post, when the new record is in the table and still the current one.
        if (r.deleted)
            t.deleteRecord();
    }
}

class PeerReads : public ::testing::TestWithParam<std::string> {
protected:
    // The table is written once for the whole suite and both peers read it, so the tests must not
    // change it.
    static void SetUpTestSuite()
    {
        s_dir = new TempFolder;
        std::vector<Row> rows;
        for (int i = 0; i < engineRows; ++i)
            rows.push_back(makeRow(i));
        writeWithEngine(s_dir->file("engine.dbf"), rows);
        s_expected = new std::string(expectedDump(rows));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        delete s_expected;
    }
    static TempFolder *s_dir;
    static std::string *s_expected;
};

TempFolder *PeerReads::s_dir = nullptr;
std::string *PeerReads::s_expected = nullptr;

TEST_P(PeerReads, TableWrittenByTheEngine)
{
    std::string path = s_dir->file("engine.dbf");
    // The engine has to agree with the expected text first; a mismatch in the next line then
    // points to the file format as the peer sees it.
    ASSERT_EQ(engineDump(path), *s_expected);
    EXPECT_EQ(peerDump(GetParam(), path), *s_expected);
}

class PeerWrites : public ::testing::TestWithParam<std::string> {};

TEST_P(PeerWrites, EngineReadsItAlsoAfterPackCopyAndZap)
{
    TempFolder dir;
    std::vector<Row> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back(makeRow(i));
    rows[2].values[1] = "-99999.99"; // python3-dbf refuses a negative number as wide as its field
    std::string input = expectedDump(rows);
    dbftest::writeFile(dir.file("input.txt"), input);
    std::string path = dir.file("peer.dbf");
    peerWrite(GetParam(), path, dir.file("input.txt"));

    EXPECT_EQ(engineDump(path), input);
    // The engine appends to and edits the peer's table; the peer reads the result.
    {
        DbfTable t;
        t.open(path);
        t.append();
        // Row 61 lies outside the 60 rows above and is not a deleted one (61 % 13 is 9), so no
        // deleteRecord is needed.
        Row extra = makeRow(61);
        for (int f = 0; f < int(specs.size()); ++f)
            t.setText(f, extra.values[size_t(f)]);
        t.post();
        rows.push_back(extra);
    }
    input = expectedDump(rows);
    EXPECT_EQ(engineDump(path), input);
    EXPECT_EQ(peerDump(GetParam(), path), input);

    {
        DbfTable t;
        // pack and zap run in exclusive use; the block closes the table so that the dumps below
        // can open it again.
        t.open(path, DbfTable::OpenMode::Exclusive);
        t.pack();
    }
    std::string packed = expectedDump(rows, true);
    EXPECT_EQ(engineDump(path), packed);
    EXPECT_EQ(peerDump(GetParam(), path), packed);

    // No rows, so this is just the header line with the field list.
    std::string structure = expectedDump({});
    {
        DbfTable t;
        t.open(path);
        t.copyStructure(dir.file("copy.dbf"));
    }
    EXPECT_EQ(engineDump(dir.file("copy.dbf")), structure);
    EXPECT_EQ(peerDump(GetParam(), dir.file("copy.dbf")), structure);

    {
        DbfTable t;
        t.open(path, DbfTable::OpenMode::Exclusive);
        t.zap();
    }
    EXPECT_EQ(engineDump(path), structure);
    EXPECT_EQ(peerDump(GetParam(), path), structure);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerReads, ::testing::Values("perl", "python"));
INSTANTIATE_TEST_SUITE_P(Peers, PeerWrites, ::testing::Values("perl", "python"));

} // namespace
