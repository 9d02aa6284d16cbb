// Indexes over real tables: key-order walks, seeks, ranges, filters, temporary indexes, and indexes
// kept right through appends, edits, deletes, pack and zap.

#include "dbf/NtxTable.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace norvik::dbf;
using norvik::test::TempFolder;

namespace {

// Drives NtxTable over small real tables and compares record-number sequences, seek results and
// error messages with values worked out by hand or by an in-memory model. The fixture stores seven
// rows whose record numbers the expected lists rely on, so adding or reordering a row shifts those
// lists. A test typically creates and attaches index files, picks an order, then walks or seeks;
// changes go through the underlying DbfTable, and verify() afterwards compares the indexes with
// the records. Some tests patch index bytes on disk or change records through a table without
// indexes, to produce the states that a reindex or a careful seek has to cope with.
struct Row {
    std::string customer, date, type, owing, name;
    bool flag = false;
};

const std::vector<std::string> Specs = {"CUSTOMER;C;16;0", "INVDATE;D;8;0", "TR_TYPE;C;3;0", "OWING;N;10;2",
                                        "NAME;C;20;0", "FLAG;L;1;0", "NOTES;M;10;0"};

// Posts one row through the normal append path, so attached indexes take it too, and leaves the
// table on the new record. NOTES is not set. With a damaged index attached the exception comes out
// of here after the record is already stored, as AFailingIndexIsNamedAndTheOthersKeepUp checks.
void appendRow(DbfTable &t, const Row &r)
{
    t.append();
    t.setText("CUSTOMER", r.customer);
    t.setText("INVDATE", r.date);
    t.setText("TR_TYPE", r.type);
    t.setText("OWING", r.owing);
    t.setText("NAME", r.name);
    t.setLogical("FLAG", r.flag);
    t.post();
}

// The rows hold the awkward cases on purpose: C1 beside C10 for prefix and padding, two rows with
// the same customer, date and type (3 and 5), names equal only when case is ignored (2 and 7), a
// blank date (6), and negative and zero amounts.
std::vector<Row> sampleRows()
{
    return {
        {"C2", "20240105", "PUR", "12.50", "bob", true},     // 1
        {"C1", "20240103", "PAY", "-5.00", "Alice", false},  // 2
        {"C1", "20240101", "CHG", "0.00", "carol", true},    // 3
        {"C10", "20240102", "PUR", "100.00", "dave", false}, // 4
        {"C1", "20240101", "CHG", "7.25", "Eve", false},     // 5
        {"C3", "", "LBY", "-12.75", "frank", true},          // 6
        {"C2", "20240104", "PAY", "3.00", "ALICE", false},   // 7
    };
}

class NtxTableTest : public ::testing::Test {
protected:
    TempFolder dir;
    NtxTable t;

    void SetUp() override
    {
        DbfTable::create(dir.file("INVHEAD.DBF"), Specs, false);
        t.open(dir.file("INVHEAD.DBF"));
        for (const Row &r : sampleRows())
            appendRow(t.table(), r);
    }

    // Collects record numbers from the top of the current order, so the filter, range and
    // deleted-row setting in force all apply. Leaves the table at the end, which means a test must
    // seek or move again before using the current record.
    std::vector<std::uint32_t> walk()
    {
        std::vector<std::uint32_t> recs;
        for (t.goTop(); !t.eof(); t.skip())
            recs.push_back(t.recNo());
        return recs;
    }
    // The bof() test ends the loop: skipping back from the first row sets bof but stays on that
    // row, so checking eof() alone would collect it forever. The eof() test covers an order with
    // nothing to show.
    std::vector<std::uint32_t> walkBack()
    {
        std::vector<std::uint32_t> recs;
        for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1))
            recs.push_back(t.recNo());
        return recs;
    }
    // Builds the file, then attaches it as a separate step, since createIndex alone does not make
    // the table maintain it. Repeated calls add to the attached indexes in call order, which
    // indexNames() reflects.
    void index(const std::string &file, const std::string &key, const std::string &cond = {})
    {
        t.createIndex(dir.file(file), key, cond);
        t.attach({dir.file(file)});
    }
};

using Recs = std::vector<std::uint32_t>;

TEST_F(NtxTableTest, WalksInKeyOrderBothWays)
{
    index("INVDATE1.NTX", "(customer+DTOS(invdate)+tr_type)");
    index("INVOWING.NTX", "(customer)", "OWING > 0 AND !\"PAY\" $ TR_TYPE");
    index("OWING.NTX", "OWING");
    index("NAME.NTX", "UPPER(NAME)");
    index("DATE.NTX", "INVDATE");
    struct Case {
        const char *order;
        Recs expected;
    };
    // Equal keys come in record order: 3 and 5 share "C1", 20240101 and "CHG", so 3 is first.
    // INVOWING keeps only rows with a positive amount that are not PAY, which leaves 5 (C1), 4
    // (C10) and 1 (C2). The lower-case "invowing" checks that order names ignore case, and the
    // empty name selects natural record order.
    const std::vector<Case> cases = {
        {"INVDATE1", {3, 5, 2, 4, 7, 1, 6}},
        {"invowing", {5, 4, 1}},
        {"OWING", {6, 2, 3, 7, 5, 1, 4}},
        {"NAME", {2, 7, 1, 3, 4, 5, 6}},
        {"DATE", {6, 3, 5, 4, 2, 7, 1}},
        {"", {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        t.setOrder(c.order);
        EXPECT_EQ(walk(), c.expected) << c.order;
        // Walking back must be the exact mirror, equal keys included: under NAME, record 7 then
        // comes before record 2.
        Recs back(c.expected.rbegin(), c.expected.rend());
        EXPECT_EQ(walkBack(), back) << c.order;
    }
    EXPECT_TRUE(t.verify().empty());
    EXPECT_EQ(t.indexNames(), (std::vector<std::string>{"INVDATE1", "INVOWING", "OWING", "NAME", "DATE"}));
}

TEST_F(NtxTableTest, SkipAndBofEofFollowXbase)
{
    // The order under test is 2, 7, 1, 3, 4, 5, 6, and each expected record number below is a step
    // along that list.
    index("NAME.NTX", "UPPER(NAME)");
    t.setOrder("NAME");
    t.goTop();
    EXPECT_EQ(t.recNo(), 2u);
    t.skip(-1);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 2u); // stays on the first row
    t.skip(3);
    EXPECT_EQ(t.recNo(), 3u);
    // Skipping past the last row stops at the end, where the record number is one past the count:
    // 7 + 1 = 8.
    t.skip(10);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 8u);
    t.skip(-1);
    EXPECT_EQ(t.recNo(), 6u); // back from the end: the last row
    t.skip(-2);
    EXPECT_EQ(t.recNo(), 4u);
    t.goTo(1); // any record; the walk goes on from its key
    t.skip();
    EXPECT_EQ(t.recNo(), 3u);
}

// found and recNo are separate because a soft seek can land on a record while reporting that the
// key itself was not found.
struct SeekCase {
    const char *order;
    std::string key;
    NtxTable::SeekMode mode;
    bool found;
    std::uint32_t recNo; // 0: end of table
};

void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.order << ":" << c.key << ":" << int(c.mode); }

class NtxSeek : public NtxTableTest, public ::testing::WithParamInterface<SeekCase> {};

// Runs each case with four indexes attached, so setOrder also has to pick the right one. found()
// must repeat what seek() returned, and a miss without a landing place must leave the table at the
// end.
TEST_P(NtxSeek, FindsTheFirstVisibleEntry)
{
    index("INVDATE1.NTX", "(customer+DTOS(invdate)+tr_type)");
    index("CUST.NTX", "CUSTOMER");
    index("NAME.NTX", "UPPER(NAME)");
    index("DATE.NTX", "DTOS(INVDATE)");
    const SeekCase &c = GetParam();
    t.setOrder(c.order);
    EXPECT_EQ(t.seek(c.key, c.mode), c.found);
    EXPECT_EQ(t.found(), c.found);
    if (c.recNo) {
        EXPECT_EQ(t.recNo(), c.recNo);
        EXPECT_FALSE(t.eof());
    } else {
        EXPECT_TRUE(t.eof());
    }
}

using M = NtxTable::SeekMode;
// Exact pads the key to the index width, so "C1" finds record 2 but "C" finds nothing. Prefix
// compares only the given length. Soft goes to the next higher key: "C11" sorts after C10 and
// before C2, so it lands on record 1. "C120240101" fails because the stored key has fourteen
// blanks between C1 and the date. Eight blanks find record 6, whose date is empty.
INSTANTIATE_TEST_SUITE_P(Cases, NtxSeek, ::testing::Values(
    SeekCase{"CUST", "C1", M::Exact, true, 2},
    SeekCase{"CUST", "C1              ", M::Exact, true, 2},
    SeekCase{"CUST", "C", M::Exact, false, 0},
    SeekCase{"CUST", "C", M::Prefix, true, 2},
    SeekCase{"CUST", "C1", M::Prefix, true, 2},
    SeekCase{"CUST", "C4", M::Prefix, false, 0},
    SeekCase{"CUST", "C4", M::Soft, false, 0},
    SeekCase{"CUST", "C0", M::Soft, false, 2},
    SeekCase{"CUST", "C11", M::Soft, false, 1},
    SeekCase{"CUST", "C11", M::Exact, false, 0},
    SeekCase{"INVDATE1", "C1              20240101", M::Prefix, true, 3},
    SeekCase{"INVDATE1", "C120240101", M::Prefix, false, 0},
    SeekCase{"INVDATE1", "C1              20240103", M::Prefix, true, 2},
    SeekCase{"INVDATE1", "C1              20240102", M::Soft, false, 2},
    SeekCase{"NAME", "ALICE", M::Exact, true, 2},
    SeekCase{"NAME", "alice", M::Exact, false, 0},
    SeekCase{"DATE", "20240104", M::Exact, true, 7},
    SeekCase{"DATE", "202401", M::Prefix, true, 3},
    SeekCase{"DATE", "20240106", M::Soft, false, 0},
    SeekCase{"DATE", "        ", M::Exact, true, 6}));

TEST_F(NtxTableTest, NumericKeysSeekByNumber)
{
    index("OWING.NTX", "OWING");
    t.setOrder("OWING");
    // The same amount written two ways, -500 with two decimals and the integer -5, must reach the
    // same key; the text "7.25" further down is taken as a number as well.
    EXPECT_TRUE(t.seek(XbValue::ofNumber(XbNumber(-500, 2))));
    EXPECT_EQ(t.recNo(), 2u);
    EXPECT_TRUE(t.seek(XbValue::ofNumber(XbNumber::fromInt(-5))));
    EXPECT_EQ(t.recNo(), 2u);
    EXPECT_TRUE(t.seek("7.25"));
    EXPECT_EQ(t.recNo(), 5u);
    EXPECT_FALSE(t.seek(XbValue::ofNumber(XbNumber::fromInt(8))));
    EXPECT_TRUE(t.eof());
    // Where the exact seek for 8 ended at the end of the table, the soft one moves on to the next
    // higher amount, still returning false.
    EXPECT_FALSE(t.seek(XbValue::ofNumber(XbNumber::fromInt(8)), M::Soft));
    EXPECT_EQ(t.recNo(), 1u); // 12.50 is next
    // A value below every key lands on the lowest one, -12.75 in record 6.
    EXPECT_FALSE(t.seek(XbValue::ofNumber(XbNumber::fromInt(-100)), M::Soft));
    EXPECT_EQ(t.recNo(), 6u);
}

TEST_F(NtxTableTest, HiddenRowsArePassedOver)
{
    index("CUST.NTX", "CUSTOMER");
    t.setOrder("CUST");
    ASSERT_TRUE(t.seek("C1"));
    // The seek above left the table on record 2, so this deletes the first of the three C1 rows.
    // The entry stays in the index and only the walk and the seek pass over it, which is why the
    // next seek for C1 gives 3.
    t.table().deleteRecord(); // record 2
    EXPECT_TRUE(t.verify().empty()); // the delete flag removes nothing
    EXPECT_EQ(walk(), (Recs{3, 5, 4, 1, 7, 6}));
    EXPECT_TRUE(t.seek("C1"));
    EXPECT_EQ(t.recNo(), 3u);
    t.table().setShowDeleted(true);
    EXPECT_EQ(walk(), (Recs{2, 3, 5, 4, 1, 7, 6}));
    t.table().setShowDeleted(false);

    t.setFilter("TR_TYPE=\"PUR\" .OR. FLAG");
    // Records 1 and 4 are PUR, 3 and 6 have FLAG set; by customer that is C1 (3), C10 (4), C2 (1),
    // C3 (6).
    EXPECT_EQ(walk(), (Recs{3, 4, 1, 6}));
    EXPECT_TRUE(t.seek("C2"));
    EXPECT_EQ(t.recNo(), 1u);
    EXPECT_TRUE(t.seek("C1"));
    EXPECT_EQ(t.recNo(), 3u);
    t.setOrder("");
    EXPECT_EQ(walk(), (Recs{1, 3, 4, 6})); // the filter holds in natural order too
    t.setOrder("CUST");
    // A filter may also be a function on the table. The search is for a lower-case 'a', so "Alice"
    // and "ALICE" do not match, while carol, dave and frank do.
    t.setFilter([](const DbfTable &tb) { return tb.text("NAME").find('a') != std::string::npos; });
    EXPECT_EQ(walk(), (Recs{3, 4, 6}));
    t.clearFilter();
    // Six rather than seven, because record 2 is still deleted and hidden.
    EXPECT_EQ(walk().size(), 6u);

    try {
        t.setFilter("TR_TYPE = 3");
        FAIL();
    } catch (const ExpressionError &e) {
        // Comparing text with a number is refused when the filter is set, not during a walk.
        // Counted from one, position 9 is the equals sign.
        EXPECT_EQ(e.position(), 9);
    }
    // A value with quotes stays a value.
    appendRow(t.table(), {"Q\"'1", "20240101", "PUR", "1", "quote", false});
    // The value holds both a double and a single quote, so putting either kind around it would end
    // the literal early; xbLiteral has to build an expression that still equals the whole value.
    t.setFilter("CUSTOMER=" + xbLiteral("Q\"'1"));
    EXPECT_EQ(walk(), (Recs{8}));
}

TEST_F(NtxTableTest, RangesIncludeBothEndsOverTheirOwnLength)
{
    index("DATE.NTX", "DTOS(INVDATE)");
    index("OWING.NTX", "OWING");
    index("INVDATE1.NTX", "(customer+DTOS(invdate)+tr_type)");
    t.setOrder("DATE");
    // Setting a range also moves to its first row, here record 4, without a goTop.
    t.setRange("20240102", "20240104");
    EXPECT_EQ(t.recNo(), 4u);
    EXPECT_EQ(walk(), (Recs{4, 2, 7}));
    EXPECT_EQ(walkBack(), (Recs{7, 2, 4}));
    // 20240105 exists in record 1, but a seek sees only what lies within the range.
    EXPECT_FALSE(t.seek("20240105"));
    EXPECT_TRUE(t.seek("20240103"));
    t.setRange("202401", "202401"); // bounds over their own length: the whole month
    EXPECT_EQ(walk().size(), 6u);
    // An empty bound leaves that side open, so the blank date of record 6, which sorts lowest, is
    // included.
    t.setRange("", "20240101");
    EXPECT_EQ(walk(), (Recs{6, 3, 5}));
    t.setRange("20240106", "");
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(walk().empty());

    t.setOrder("OWING");
    t.setRange(XbValue::ofNumber(XbNumber::fromInt(-5)), XbValue::ofNumber(XbNumber::fromInt(3)));
    EXPECT_EQ(walk(), (Recs{2, 3, 7}));
    t.setRange("7.25", "7.25");
    EXPECT_EQ(walk(), (Recs{5}));

    t.setOrder("INVDATE1");
    // The bound is compared over two characters, so C10 matches "C1" as well. The bound "C1 "
    // below, with a trailing blank, shuts record 4 out.
    t.setRange("C1", "C1"); // NUMBER .. NUMBER style: every key that begins with it
    EXPECT_EQ(walk(), (Recs{3, 5, 2, 4}));
    t.setRange("C1 ", "C1 ");
    EXPECT_EQ(walk(), (Recs{3, 5, 2}));
    t.setRange("!", "!");
    EXPECT_TRUE(walk().empty());
    t.clearRange();
    EXPECT_EQ(walk().size(), 7u);
}

TEST_F(NtxTableTest, ChangesKeepEveryAttachedIndex)
{
    index("CUST.NTX", "CUSTOMER");
    index("INVOWING.NTX", "(customer)", "OWING > 0 AND !\"PAY\" $ TR_TYPE");
    index("OWING.NTX", "OWING");
    DbfTable &tb = t.table();
    tb.goTo(2);
    // Three edits cover the ways an entry changes under INVOWING: record 2 enters, record 5 moves
    // to another key and record 1 drops out. With the new record 8 the result is A0 (5), B5 (8),
    // C1 (2), C10 (4).
    tb.edit();
    tb.setText("TR_TYPE", "PUR"); // FOR now true
    tb.setText("OWING", "4");
    tb.post();
    tb.goTo(5);
    tb.edit();
    tb.setText("CUSTOMER", "A0"); // key changed
    tb.post();
    tb.goTo(1);
    tb.edit();
    tb.setText("OWING", "0"); // FOR now false
    tb.post();
    appendRow(tb, {"B5", "20240101", "PUR", "1.00", "new", false});
    EXPECT_TRUE(t.verify().empty());
    t.setOrder("INVOWING");
    EXPECT_EQ(walk(), (Recs{5, 8, 2, 4}));
    t.setOrder("CUST");
    EXPECT_EQ(walk(), (Recs{5, 8, 2, 3, 4, 1, 7, 6}));
    // Walking on after changing the current row's key goes on from its new place.
    ASSERT_TRUE(t.seek("B5"));
    tb.edit();
    tb.setText("CUSTOMER", "C2");
    tb.post();
    t.skip();
    EXPECT_EQ(t.recNo(), 6u); // C2 of record 8 comes after records 1 and 7, then C3
}

// A writer that died in the middle of a key change can leave the entry under the record's old key.
TEST_F(NtxTableTest, SeekPassesOverAnEntryLeftUnderAnOldKey)
{
    index("CUST.NTX", "CUSTOMER");
    t.setOrder("CUST");
    {
        // This table has no index attached, so its posts leave CUST.NTX as it was: record 1 is
        // still filed under C2 and record 6 under C3, though they now hold C9 and C0.
        DbfTable plain; // changes the records behind the index's back
        plain.open(dir.file("INVHEAD.DBF"));
        for (std::uint32_t rec : {1u, 6u}) {
            plain.goTo(rec);
            plain.edit();
            plain.setText("CUSTOMER", rec == 1 ? "C9" : "C0");
            plain.post();
        }
    }
    ASSERT_TRUE(t.seek("C2")); // (C2, 1) comes first in the index
    EXPECT_EQ(t.recNo(), 7u);
    EXPECT_EQ(t.table().text("CUSTOMER"), "C2              ");
    // The only C3 entry points to record 6, which no longer holds that key, so the seek must fail
    // instead of landing on a C0 row.
    EXPECT_FALSE(t.seek("C3"));
    EXPECT_TRUE(t.eof());
    // Position follows the stored keys: record 6 would sort first under C0, but its entry is still
    // under C3, so the first match is record 2 under C1.
    ASSERT_TRUE(t.seek("C", NtxTable::SeekMode::Prefix));
    EXPECT_EQ(t.recNo(), 2u);
}

// One index failing in a post: the others still take the record, the caller hears of the one that
// failed, and the table is ready for the next step.
TEST_F(NtxTableTest, AFailingIndexIsNamedAndTheOthersKeepUp)
{
    index("CUST.NTX", "CUSTOMER");
    index("OWING.NTX", "OWING");
    {
        // The root of CUST.NTX now lies far outside the file.
        FILE *f = std::fopen(dir.file("CUST.NTX").c_str(), "r+b");
        // Bytes 4 to 7 of the header hold the root page's offset, low byte first; the four bytes
        // written make it 0x40000000.
        std::fseek(f, 4, SEEK_SET);
        const unsigned char far[4] = {0, 0, 0, 0x40};
        std::fwrite(far, 1, 4, f);
        std::fclose(f);
    }
    DbfTable &tb = t.table();
    try {
        appendRow(tb, {"C7", "20240106", "PUR", "55.00", "gus", false});
        FAIL() << "the damaged index took the record";
    } catch (const NtxError &e) {
        EXPECT_NE(std::string(e.what()).find("CUST.NTX"), std::string::npos) << e.what();
    }
    // The post failed only for the index: the record is stored as number 8, the table has left
    // edit state and it stands on the new record, so the caller can carry on.
    EXPECT_EQ(tb.state(), DbfTable::State::Browse);
    EXPECT_EQ(tb.recordCount(), 8u);
    EXPECT_EQ(t.recNo(), 8u);
    const std::vector<std::string> problems = t.verify();
    ASSERT_FALSE(problems.empty());
    // Each problem must begin with CUST.NTX, which shows that OWING.NTX took the record although
    // the other index failed in the same post.
    for (const std::string &p : problems)
        EXPECT_EQ(p.rfind("CUST.NTX", 0), 0u) << p;
    t.setOrder("OWING");
    ASSERT_TRUE(t.seek(XbValue::ofNumber(XbNumber(5500, 2))));
    EXPECT_EQ(t.recNo(), 8u);
    t.reindex();
    EXPECT_TRUE(t.verify().empty());
}

TEST_F(NtxTableTest, PackAndZapRebuildTheIndexes)
{
    index("CUST.NTX", "CUSTOMER");
    index("INVOWING.NTX", "(customer)", "OWING > 0");
    t.close();
    // The table is reopened exclusively for pack and zap, and the indexes are attached again to
    // the reopened table.
    t.open(dir.file("INVHEAD.DBF"), DbfTable::OpenMode::Exclusive);
    t.attach({dir.file("CUST.NTX"), dir.file("INVOWING.NTX")});
    t.setOrder("CUST");
    t.goTop();
    t.table().goTo(2);
    t.table().deleteRecord();
    t.table().goTo(4);
    t.table().deleteRecord();
    t.table().pack();
    EXPECT_EQ(t.table().recordCount(), 5u);
    EXPECT_TRUE(t.verify().empty());
    // Pack drops records 2 and 4 and renumbers the rest: 3 becomes 2, 5 becomes 3, 6 becomes 4 and
    // 7 becomes 5. By customer that gives C1 (2, 3), C2 (1, 5), C3 (4), and entries with the old
    // numbers would show here.
    EXPECT_EQ(walk(), (Recs{2, 3, 1, 5, 4}));
    t.table().zap();
    EXPECT_TRUE(t.verify().empty());
    EXPECT_TRUE(walk().empty());
    appendRow(t.table(), {"Z", "", "PUR", "1", "z", false});
    // After zap numbering starts again at 1, and CUST is still the order in use.
    EXPECT_EQ(walk(), (Recs{1}));
    EXPECT_TRUE(t.verify().empty());
}

TEST_F(NtxTableTest, TemporaryIndexesFollowTheTableAndLeaveNoFile)
{
    // Names of everything in the folder, compared before and after, so that a temporary index
    // leaving a file there would show up.
    auto listing = [&] {
        std::set<std::string> names;
        DIR *d = ::opendir(dir.path().c_str());
        while (dirent *e = ::readdir(d))
            names.insert(e->d_name);
        ::closedir(d);
        return names;
    };
    const auto before = listing();
    t.temporaryIndex("cOrder", "PadL(AllTrim(NAME),20)", "!FLAG");
    t.setOrder("cOrder");
    // Left padding puts shorter names first: Eve, then dave, then ALICE before Alice because
    // upper-case letters sort lower. Rows with FLAG set are not in the index.
    EXPECT_EQ(walk(), (Recs{5, 4, 7, 2}));
    appendRow(t.table(), {"C9", "", "PUR", "1", "aa", false});
    t.table().goTo(4);
    t.table().edit();
    t.table().setLogical("FLAG", true);
    t.table().post();
    // The new row "aa" is the shortest and comes first; record 4 has left because its FLAG is now
    // set.
    EXPECT_EQ(walk(), (Recs{8, 5, 7, 2}));
    EXPECT_TRUE(t.verify().empty());
    // the same name again replaces it
    t.temporaryIndex("CORDER", "UPPER(NAME)");
    // The replacement is found under the new spelling and stays the current order, although the
    // index it replaced was the one selected.
    EXPECT_EQ(t.order(), "CORDER");
    EXPECT_EQ(walk(), (Recs{8, 2, 7, 1, 3, 4, 5, 6}));
    EXPECT_EQ(listing(), before);
    t.close();
    t.open(dir.file("INVHEAD.DBF"));
    // A temporary index ends with close(), so its name is unknown after the table is opened again.
    EXPECT_THROW(t.setOrder("cOrder"), DbfError);
}

TEST_F(NtxTableTest, AttachRefusesMissingDamagedOrForeignIndexes)
{
    index("CUST.NTX", "CUSTOMER");
    try {
        t.attach({dir.file("NONE.NTX")});
        FAIL();
    } catch (const NtxError &e) {
        // A missing file is an error but not damage; callers can tell the two apart by damaged().
        EXPECT_FALSE(e.damaged());
        EXPECT_NE(std::string(e.what()).find("NONE.NTX"), std::string::npos);
    }
    {
        FILE *f = std::fopen(dir.file("BAD.NTX").c_str(), "wb");
        std::fputs("not an index at all", f);
        std::fclose(f);
    }
    try {
        // The good index comes first in the list, so an attach that worked file by file would have
        // taken it before failing on the second.
        t.attach({dir.file("CUST.NTX"), dir.file("BAD.NTX")});
        FAIL();
    } catch (const NtxError &e) {
        EXPECT_TRUE(e.damaged());
        EXPECT_NE(std::string(e.what()).find("BAD.NTX: index damaged"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.indexNames().size(), 1u); // nothing of the failed list was attached
    // An index of another table whose key names a field this one lacks.
    DbfTable::create(dir.file("OTHER.DBF"), {"CODE;C;5;0"}, false);
    NtxTable other;
    other.open(dir.file("OTHER.DBF"));
    EXPECT_THROW(other.attach({dir.file("CUST.NTX")}), NtxError);
    EXPECT_THROW(t.setOrder("NOPE"), DbfError);
    EXPECT_THROW(t.createIndex(dir.file("X.NTX"), "CUSTOMER +", ""), ExpressionError);
    // The key is valid here, but the condition is a number rather than a logical value. Neither
    // refused expression may leave an X.NTX behind, which the next line checks.
    EXPECT_THROW(t.createIndex(dir.file("X.NTX"), "CUSTOMER", "OWING"), ExpressionError);
    EXPECT_FALSE(std::ifstream(dir.file("X.NTX")).good());
}

// A symbolic link, a FIFO or a folder that a user of the shared folder put at the name of a table,
// its memo file or an index: every open is refused at once with the file named, nothing waits, and
// what is there stays as it was.
struct PlantedOpen {
    // Becomes part of the test name, so it may hold only letters, digits and underscores.
    const char *name;
    const char *file; // planted in the folder
    // Has to throw on its own; returning normally counts as the planted entry having been opened.
    std::function<void(const TempFolder &)> open;
};

class PlantedName : public ::testing::TestWithParam<std::tuple<PlantedOpen, norvik::test::Planted>> {};

// Builds a genuine table with memo and index, swaps one of the files for the planted entry, then
// tries the open. The error must name that very file and say it is not a regular file, so a memo
// case fails if the message mentions only the table.
TEST_P(PlantedName, IsRefusedByNameAndLeftAsItWas)
{
    const auto &[c, kind] = GetParam();
    TempFolder dir;
    DbfTable::create(dir.file("INVHEAD.DBF"), Specs, false);
    {
        // The inner scope closes the table before its file is removed and replaced.
        NtxTable t;
        t.open(dir.file("INVHEAD.DBF"));
        for (const Row &r : sampleRows())
            appendRow(t.table(), r);
        t.createIndex(dir.file("CUST.NTX"), "CUSTOMER");
    }
    const QString path = QFile::decodeName(dir.file(c.file).c_str());
    const QString outside = QFile::decodeName(dir.file("outside.txt").c_str());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(norvik::test::plant(kind, path, outside));
    try {
        c.open(dir);
        FAIL() << c.name << ": opened";
    } catch (const std::exception &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(c.file), std::string::npos) << what;
        EXPECT_NE(what.find("not a regular file"), std::string::npos) << what;
    }
    EXPECT_TRUE(norvik::test::plantedIntact(kind, path, outside)) << c.name;
}

// One row for each way of reaching a file by name. The memo rows plant at INVHEAD.DBT but open the
// DBF, since the memo file is opened along with its table.
const PlantedOpen plantedOpens[] = {
    {"table_shared", "INVHEAD.DBF", [](const TempFolder &d) { DbfTable().open(d.file("INVHEAD.DBF")); }},
    {"table_read_only", "INVHEAD.DBF",
     [](const TempFolder &d) { DbfTable().open(d.file("INVHEAD.DBF"), DbfTable::OpenMode::ReadOnly); }},
    {"table_exclusive", "INVHEAD.DBF",
     [](const TempFolder &d) { DbfTable().open(d.file("INVHEAD.DBF"), DbfTable::OpenMode::Exclusive); }},
    {"table_removed", "INVHEAD.DBF", [](const TempFolder &d) { DbfTable::remove(d.file("INVHEAD.DBF")); }},
    {"table_created_over", "INVHEAD.DBF",
     [](const TempFolder &d) { DbfTable::create(d.file("INVHEAD.DBF"), Specs, true); }},
    {"run_lock", "INVHEAD.DBF", [](const TempFolder &d) { DbfRunLock().tryAcquire(d.file("INVHEAD.DBF")); }},
    {"memo_read_only", "INVHEAD.DBT",
     [](const TempFolder &d) { DbfTable().open(d.file("INVHEAD.DBF"), DbfTable::OpenMode::ReadOnly); }},
    {"memo_shared", "INVHEAD.DBT", [](const TempFolder &d) { DbfTable().open(d.file("INVHEAD.DBF")); }},
    {"index_attached", "CUST.NTX",
     [](const TempFolder &d) {
         // The table and its memo are genuine here, so open succeeds and the refusal has to come
         // from attach.
         NtxTable t;
         t.open(d.file("INVHEAD.DBF"));
         t.attach({d.file("CUST.NTX")});
     }},
    {"index_attached_read_only", "CUST.NTX",
     [](const TempFolder &d) {
         NtxTable t;
         t.open(d.file("INVHEAD.DBF"), DbfTable::OpenMode::ReadOnly);
         t.attach({d.file("CUST.NTX")});
     }},
};

// Ten opens against three kinds of planted entry make thirty tests, each named after both.
INSTANTIATE_TEST_SUITE_P(
    Shared, PlantedName,
    ::testing::Combine(::testing::ValuesIn(plantedOpens),
                       ::testing::Values(norvik::test::Planted::Link, norvik::test::Planted::Fifo,
                                         norvik::test::Planted::Folder)),
    [](const auto &p) {
        return std::string(std::get<0>(p.param).name) + "_" + norvik::test::plantedName(std::get<1>(p.param));
    });

TEST_F(NtxTableTest, DamageFoundInUseIsReportedAndReindexRepairs)
{
    // With the seven fixture rows this makes 307 entries of 16 bytes, far more than one index page
    // holds, so the root has child links to damage.
    for (int i = 0; i < 300; ++i)
        appendRow(t.table(), {"K" + std::to_string(i), "20240101", "PUR", "1", "n", false});
    index("CUST.NTX", "CUSTOMER");
    t.setOrder("CUST");
    {
        // The root's first child link points outside the file.
        FILE *f = std::fopen(dir.file("CUST.NTX").c_str(), "r+b");
        unsigned char h[8], item[2];
        ASSERT_EQ(std::fread(h, 1, 8, f), 8u);
        // The root offset is put together low byte first: bytes 00 04 00 00 give 4 << 8 = 1024.
        const long root = long(h[4] | h[5] << 8 | h[6] << 16 | h[7] << 24);
        // A page starts with its two-byte entry count, followed by a table of two-byte item
        // offsets. The first of these leads to the first item, whose leading four bytes are the
        // child link overwritten below.
        std::fseek(f, root + 2, SEEK_SET);
        ASSERT_EQ(std::fread(item, 1, 2, f), 2u);
        std::fseek(f, root + (item[0] | item[1] << 8), SEEK_SET);
        const unsigned char far[4] = {0, 0, 0, 0x7F};
        std::fwrite(far, 1, 4, f);
        // a new version, so that the cached pages go
        std::fseek(f, 2, SEEK_SET);
        const unsigned char v[2] = {0x55, 0x55};
        std::fwrite(v, 1, 2, f);
        std::fclose(f);
    }
    try {
        // Going to the top follows the first child link downwards, so the walk has to report
        // damage rather than return a short list.
        walk();
        FAIL() << "walked a damaged index";
    } catch (const NtxError &e) {
        EXPECT_TRUE(e.damaged());
        EXPECT_NE(std::string(e.what()).find("CUST.NTX: index damaged"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t.verify().empty());
    t.reindex();
    EXPECT_TRUE(t.verify().empty());
    EXPECT_EQ(walk().size(), 307u);
}

TEST_F(NtxTableTest, BuildReportsProgressLikePack)
{
    std::vector<std::pair<int, std::int64_t>> events;
    std::int64_t total = 0;
    t.setProgressHandler([&](int kind, std::int64_t current, std::int64_t all) {
        events.emplace_back(kind, current);
        total = all;
    });
    t.createIndex(dir.file("CUST.NTX"), "CUSTOMER");
    // One opening event of kind -1 leaves seven for the seven records; the last event carries the
    // full count.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events.front().first, -1);
    EXPECT_EQ(total, 7);
    EXPECT_EQ(events.back(), std::make_pair(0, std::int64_t(7)));
}

// Random appends, edits, deletes and recalls against a model of three indexes.
TEST(NtxModel, RandomChangesMatchMultimaps)
{
    TempFolder dir;
    DbfTable::create(dir.file("M.DBF"), {"CODE;C;6;0", "AMT;N;8;2", "KIND;C;1;0"}, false);
    NtxTable t;
    t.open(dir.file("M.DBF"));
    t.createIndex(dir.file("CODE.NTX"), "UPPER(CODE)");
    t.createIndex(dir.file("AMT.NTX"), "AMT");
    t.createIndex(dir.file("KINDA.NTX"), "KIND+CODE", "KIND=\"A\" .OR. AMT < 0");
    t.attach({dir.file("CODE.NTX"), dir.file("AMT.NTX"), dir.file("KINDA.NTX")});
    // The model's copy of one record. rows[n - 1] stands for record n, and nothing is removed from
    // the vector because deleting only sets a flag.
    struct R {
        std::string code;
        std::int64_t cents;
        char kind;
        bool deleted;
    };
    std::vector<R> rows;
    // The fixed seed repeats the same sequence of changes in every run, so a failing step can be
    // reproduced.
    std::mt19937 rng(9);
    // One to three letters out of a to d in either case. So few values give many duplicate keys,
    // including codes that are equal only after UPPER.
    auto randomCode = [&] {
        std::string s;
        for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i)
            s += char((rng() % 2 ? 'a' : 'A') + rng() % 4);
        return s;
    };
    // Only fills the field buffer; the caller must have called append or edit before it and must
    // post after it.
    auto write = [&](R &r) {
        DbfTable &tb = t.table();
        tb.setText("CODE", r.code);
        tb.setNumber("AMT", r.cents, 2);
        tb.setText("KIND", std::string(1, r.kind));
    };
    // Rebuilds the expected orders from the rows each time and compares them with walks over the
    // three indexes. It leaves the deleted-row setting and the order as last used, so later
    // changes run under those.
    auto check = [&](bool showDeleted) {
        t.table().setShowDeleted(showDeleted);
        std::multimap<std::string, std::uint32_t> byCode, byKind;
        // The record number is part of the key, so equal amounts are ordered by record.
        std::multimap<std::pair<std::int64_t, std::uint32_t>, std::uint32_t> byAmt;
        for (std::uint32_t i = 0; i < rows.size(); ++i) {
            const R &r = rows[i];
            if (r.deleted && !showDeleted)
                continue;
            std::string up = r.code;
            for (char &c : up)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            up.resize(6, ' ');
            byCode.emplace(up, i + 1);
            byAmt.emplace(std::make_pair(r.cents, i + 1), i + 1);
            std::string code = r.code;
            code.resize(6, ' ');
            // The same test as the FOR condition of KINDA.NTX; the two must be changed together.
            // Its key uses the code as stored, without UPPER, so case counts in that order.
            if (r.kind == 'A' || r.cents < 0)
                byKind.emplace(std::string(1, r.kind) + code, i + 1);
        }
        auto walkOrder = [&](const char *order) {
            t.setOrder(order);
            Recs v;
            for (t.goTop(); !t.eof(); t.skip())
                v.push_back(t.recNo());
            return v;
        };
        auto values = [](const auto &m) {
            Recs v;
            for (const auto &e : m)
                v.push_back(e.second);
            return v;
        };
        // equal keys in record order: the multimaps keep insertion order, which is record order
        EXPECT_EQ(walkOrder("CODE"), values(byCode));
        EXPECT_EQ(walkOrder("AMT"), values(byAmt));
        EXPECT_EQ(walkOrder("KINDA"), values(byKind));
    };
    const int steps = norvik::test::sanitized() ? 600 : 3000;
    for (int step = 1; step <= steps; ++step) {
        DbfTable &tb = t.table();
        const int what = int(rng() % 10);
        // Of ten equally likely values, four append, three edit, two delete and one recalls. An
        // empty model forces an append, as the modulo by rows.size() below would otherwise divide
        // by zero.
        if (what < 4 || rows.empty()) {
            // The amount runs from -10000 to 10000 hundredths, that is -100.00 to 100.00, which
            // fits the field of width 8.
            R r{randomCode(), std::int64_t(rng() % 20001) - 10000, char('A' + rng() % 3), false};
            tb.append();
            write(r);
            tb.post();
            rows.push_back(r);
        } else {
            const std::uint32_t n = 1 + std::uint32_t(rng() % rows.size());
            tb.goTo(n);
            R &r = rows[n - 1];
            if (what < 7) {
                tb.edit();
                if (rng() % 2)
                    r.code = randomCode();
                if (rng() % 2)
                    r.cents = std::int64_t(rng() % 20001) - 10000;
                if (rng() % 2)
                    r.kind = char('A' + rng() % 3);
                // All three fields are written even when none was redrawn, so some edits post a
                // record whose keys stay the same.
                write(r);
                tb.post();
            } else if (what < 9) {
                tb.deleteRecord();
                r.deleted = true;
            } else {
                tb.recall();
                r.deleted = false;
            }
        }
        if (step % 500 == 0) {
            // Run with deleted rows hidden and then shown: their entries stay in the indexes, so
            // both views must match the model.
            check(false);
            check(true);
            EXPECT_TRUE(t.verify().empty());
        }
    }
}

} // namespace

namespace {

// Record bytes of Rows as the table would append them.
std::string recordsOf(DbfTable &tb, const std::vector<Row> &Rows)
{
    std::string bytes;
    tb.goTo(0);
    for (const Row &r : Rows) {
        tb.append();
        tb.setText("CUSTOMER", r.customer);
        tb.setText("INVDATE", r.date);
        tb.setText("TR_TYPE", r.type);
        tb.setText("OWING", r.owing);
        tb.setText("NAME", r.name);
        tb.setLogical("FLAG", r.flag);
        // The bytes are copied while the record is still in the edit buffer, and cancel() then
        // drops it. Nothing is posted, so neither the table nor its indexes change while the batch
        // is being built.
        bytes.append(tb.recordBytes());
        tb.cancel();
    }
    return bytes;
}

} // namespace

// Batches land as single appends and posts would: the same records, every index whole and in order.
TEST_F(NtxTableTest, BatchedAppendsAndWritesKeepEveryIndex)
{
    index("CUST.NTX", "CUSTOMER");
    index("INVOWING.NTX", "(customer)", "OWING > 0 AND !\"PAY\" $ TR_TYPE");
    index("NAME.NTX", "UPPER(NAME)");
    DbfTable &tb = t.table();
    // Enough rows, in no key order, to split pages several times.
    std::vector<Row> rows;
    // 7919 and 400 share no factor, so the keys are K0 to K399 once each in scattered order: i = 1
    // gives K319. Every third row is PAY and every fifth amount is 0, so the FOR of INVOWING keeps
    // only some of them.
    for (int i = 0; i < 400; ++i)
        rows.push_back({"K" + std::to_string((i * 7919) % 400), "20240101", i % 3 ? "PUR" : "PAY",
                        std::to_string(i % 5), "n" + std::to_string(i), false});
    const std::string bytes = recordsOf(tb, rows);
    // Returns the number of the first new record, 8 after the seven fixture rows; the table then
    // stands on the last one, 407.
    EXPECT_EQ(tb.appendRecords(bytes), 8u);
    EXPECT_EQ(tb.recordCount(), 407u);
    EXPECT_EQ(tb.recNo(), 407u);
    EXPECT_EQ(tb.text("NAME").substr(0, 4), "n399");
    EXPECT_TRUE(t.verify().empty());

    // The same rows appended one by one give the same records.
    TempFolder other;
    DbfTable::create(other.file("INVHEAD.DBF"), Specs, false);
    DbfTable single;
    single.open(other.file("INVHEAD.DBF"));
    for (const Row &r : rows)
        appendRow(single, r);
    std::string mine, theirs;
    // The batch lies in records 8 to 407 here and 1 to 400 in the other table. Record bytes do not
    // contain the record number, so the two runs must be identical.
    tb.readRecords(8, 400, mine);
    single.readRecords(1, 400, theirs);
    EXPECT_EQ(mine, theirs);

    // Records 10..12 rewritten: a key changed, FOR turned on, one left as it was.
    std::string olds;
    ASSERT_EQ(tb.readRecords(10, 3, olds), 3u);
    // Starting from a copy of the old bytes leaves record 12 as it was; only the first two record
    // lengths are replaced below.
    std::string news = olds;
    const int length = tb.recordLength();
    tb.goTo(10);
    // The edit serves only to produce the new record bytes. It is cancelled, so the actual change
    // goes through writeRecords.
    tb.edit();
    tb.setText("CUSTOMER", "A0");
    news.replace(0, std::size_t(length), tb.recordBytes());
    tb.cancel();
    tb.goTo(11);
    tb.edit();
    // Record 11 is the row with i = 3, a PAY row outside INVOWING; with type PUR and amount 9 it
    // now belongs there.
    tb.setText("TR_TYPE", "PUR");
    tb.setText("OWING", "9");
    news.replace(std::size_t(length), std::size_t(length), tb.recordBytes());
    tb.cancel();
    // All three records are locked before the rewrite and released after it.
    ASSERT_TRUE(tb.tryLockRecords(10, 12));
    tb.writeRecords(10, news, olds);
    tb.unlockRecords(10, 12);
    EXPECT_TRUE(t.verify().empty());
    t.setOrder("CUST");
    ASSERT_TRUE(t.seek("A0"));
    EXPECT_EQ(t.recNo(), 10u);
    // Three records from 406 would reach 408, and the table ends at 407.
    EXPECT_THROW(tb.writeRecords(406, news, olds), DbfError); // past the end
    EXPECT_THROW(tb.appendRecords(std::string(5, ' ')), DbfError); // not whole records
}

// A rewrite of record 2 ("C1", 2024-01-03, "PAY", -5.00, "Alice") under one index: an index whose
// key and FOR read none of the changed fields stays byte for byte; one whose key or FOR changes
// moves, gains or loses the entry.
struct RewriteCase {
    const char *key;
    const char *forCondition;
    const char *field;
    const char *value; // nullptr: delete the record
    // Whether the index file's bytes are expected to differ after the change.
    bool moves;
};

class NtxRewrite : public NtxTableTest, public ::testing::WithParamInterface<RewriteCase> {
protected:
    // Reads the whole file from disk, so a header rewrite counts as a change just as a moved entry
    // does.
    std::string bytesOf(const std::string &file)
    {
        std::ifstream in(dir.file(file), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_P(NtxRewrite, TouchesTheIndexOnlyWhenItsKeyOrForChanges)
{
    const RewriteCase &c = GetParam();
    index("K.NTX", c.key, c.forCondition);
    const std::string before = bytesOf("K.NTX");
    t.goTo(2);
    if (c.value) {
        t.table().edit();
        t.table().setText(c.field, c.value);
        t.table().post();
    } else {
        t.table().deleteRecord();
    }
    // Works in both directions: an unrelated change that still wrote to the index fails, and so
    // does a needed change that did not reach the file.
    EXPECT_EQ(bytesOf("K.NTX") != before, c.moves);
    // Comparing with an empty list, rather than asking empty(), makes a failure print the problems
    // found.
    EXPECT_EQ(t.verify(), std::vector<std::string>{});
}

// Each value is set against record 2: amount "-5" equals the stored -5.00, so the key stays, while
// setting FLAG to "T" brings the record into an index that had left it out. The deletions must
// leave the file alone even where the record is indexed.
INSTANTIATE_TEST_SUITE_P(Cases, NtxRewrite, ::testing::Values(
    RewriteCase{"UPPER(NAME)", "", "OWING", "9.00", false},
    RewriteCase{"UPPER(NAME)", "", "NAME", "ALICE", false}, // read field changed, same key
    RewriteCase{"UPPER(NAME)", "", "NAME", "Alicia", true},
    RewriteCase{"CUSTOMER+DTOS(INVDATE)+TR_TYPE", "", "NAME", "Zed", false},
    RewriteCase{"CUSTOMER+DTOS(INVDATE)+TR_TYPE", "", "INVDATE", "20231231", true},
    RewriteCase{"CUSTOMER+DTOS(INVDATE)+TR_TYPE", "", "TR_TYPE", "CHG", true},
    RewriteCase{"STR(OWING,10,2)+UPPER(TR_TYPE)", "", "CUSTOMER", "C9", false},
    RewriteCase{"STR(OWING,10,2)+UPPER(TR_TYPE)", "", "OWING", "-6.00", true},
    RewriteCase{"PADL(ALLTRIM(UPPER(NAME)),16)", "", "TR_TYPE", "CHG", false},
    RewriteCase{"DESCEND(INVDATE)", "", "INVDATE", "20240109", true},
    RewriteCase{"OWING", "", "OWING", "-5", false},
    RewriteCase{"CUSTOMER", "OWING > 0", "NAME", "Zed", false},
    RewriteCase{"CUSTOMER", "OWING > 0", "OWING", "-1.00", false}, // still out
    RewriteCase{"CUSTOMER", "OWING > 0", "OWING", "5.00", true},   // comes in
    RewriteCase{"NAME", "CUSTOMER = 'C1' .AND. TR_TYPE = 'PAY'", "INVDATE", "20240109", false},
    RewriteCase{"NAME", "CUSTOMER = 'C1' .AND. TR_TYPE = 'PAY'", "TR_TYPE", "PUR", true}, // goes out
    RewriteCase{"NAME", "FLAG", "FLAG", "T", true},
    RewriteCase{"UPPER(NAME)", "", "", nullptr, false}, // the deletion flag is in no key
    RewriteCase{"CUSTOMER", "OWING < 0", "", nullptr, false}));

// Keys made by copying field bytes match the evaluated expression for every record, blank and
// unreadable dates and short records included.
TEST_F(NtxTableTest, CopiedKeysMatchEvaluatedKeys)
{
    // These keys consist only of character or date fields, literals, UPPER, DTOS and joins, so
    // they can be put together from the record's bytes without evaluating the expression.
    const std::vector<std::string> keys = {"CUSTOMER", "UPPER(NAME)", "CUSTOMER+DTOS(INVDATE)+TR_TYPE",
        "DTOS(INVDATE)+UPPER(CUSTOMER)+'-'+upper(tr_type)", "INVDATE", "UPPER(NAME+'x'+CUSTOMER)",
        "'ab'+UPPER(DTOS(INVDATE))"};
    std::vector<std::string> records;
    for (std::uint32_t r = 1; r <= t.table().recordCount(); ++r) {
        t.goTo(r);
        // Stored as a string of its own, because the next goTo moves the table to another record.
        records.emplace_back(t.table().recordBytes());
    }
    const DbfField &date = t.table().fields()[size_t(t.table().fieldIndex("INVDATE"))];
    const DbfField &name = t.table().fields()[size_t(t.table().fieldIndex("NAME"))];
    std::string odd = records[0];
    // Letters in place of the month make a date that cannot be read; the copying path must give
    // the same key for it as the evaluated one.
    odd.replace(size_t(date.offset), 8, "2024AB01");
    // Six bytes, some above the ASCII range, check that both paths treat such letters alike under
    // UPPER.
    odd.replace(size_t(name.offset), 6, "\xe9t\xe9 a\xff");
    records.push_back(odd);
    // Ends after four of the eight date bytes; the next record ends inside CUSTOMER. Both paths
    // must fill out the missing part in the same way.
    records.push_back(records[1].substr(0, size_t(date.offset) + 4)); // cut inside the date
    records.push_back(records[1].substr(0, 5));
    for (const std::string &key : keys) {
        SCOPED_TRACE(key);
        t.createIndex(dir.file("K.NTX"), key, {});
        // Opened directly rather than attached, to reach keyOf. It is released at the end of each
        // round, before the next createIndex writes K.NTX again.
        const std::unique_ptr<NtxIndex> idx = NtxIndex::open(t.table(), dir.file("K.NTX"));
        for (const std::string &rec : records) {
            std::string copied;
            ASSERT_TRUE(idx->keyOf(rec, copied));
            // The evaluated expression over the same bytes is the reference for the copied key.
            EXPECT_EQ(copied, idx->keyExpression().key(DbfRecordView(t.table().fields(), rec)));
        }
    }
    EXPECT_TRUE(Expression::compileKey("NAME+'x'", DbfRecordView(t.table().fields())).keyPieces());
    // STR has to format a number, so its key cannot be copied from field bytes and must be
    // evaluated; the line above shows that a plain join with a literal can be copied.
    EXPECT_FALSE(Expression::compileKey("STR(OWING)", DbfRecordView(t.table().fields())).keyPieces());
}
