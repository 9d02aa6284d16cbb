/*
 * Checks that a DbfScan pass gives the same records and values as DbfTable itself. The tests build
 * a table in a temporary folder, open it and construct a scan over the open table; column indexes
 * are looked up by name and then passed to the value readers after next() has returned true. The
 * parameterized cases compare a whole pass written out as one string, while later tests walk a
 * second DbfTable in step with the scan. The scanned table must be open and not in the middle of
 * an edit.
 */
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "DbfTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace norvik::dbf;
using dbftest::readFile;
using norvik::test::TempFolder;
using dbftest::writeFile;

namespace {

// T.DBF: NAME C 10, ID N 9 2, NOTE M; one record per name, ID n + 0.25, NOTE "note n" on even n.
std::string makeNamed(const TempFolder &dir, int records)
{
    const std::string path = dir.file("T.DBF");
    DbfTable::create(path, {"NAME;C;10;0", "ID;N;9;2", "NOTE;M;10;0"}, false);
    DbfTable t;
    t.open(path, DbfTable::OpenMode::Exclusive);
    for (int n = 1; n <= records; ++n) {
        t.append();
        t.setText("NAME", "r" + std::to_string(n));
        // The mantissa carries two decimals: record 3 gets 325, stored as 3.25 and read back as
        // 325 by scaled(column, 2).
        t.setNumber("ID", n * 100 + 25, 2);
        if (n % 2 == 0)
            t.setMemo("NOTE", "note " + std::to_string(n));
        t.post();
    }
    return path;
}

// One table, one change to its file, one pass. A case with fails set expects the column lookup to
// throw, so its expected text is searched for in the message instead of being compared with the
// records.
struct ScanCase {
    const char *label;
    int records;
    // Changes the file before the scan (the table closed).
    std::function<void(const std::string &path)> prepare;
    bool showDeleted;
    std::vector<std::string> fields; // asked by name, in this spelling
    const char *expected;            // "recNo:value,value|..."; an error's text when `fails`
    bool fails = false;
};

// Opens the table exclusively and closes it again when t goes out of scope, so the mark is in the
// file before the scan's own table is opened.
void deleteRecord(const std::string &path, std::uint32_t recNo)
{
    DbfTable t;
    t.open(path, DbfTable::OpenMode::Exclusive);
    t.goTo(recNo);
    t.deleteRecord();
}

// "recNo:value,value|..." with "*" after a deleted record's number: numbers scaled to 2 places,
// memos as their bytes, other fields trimmed.
std::string scanText(const DbfTable &t, DbfScan &scan, const std::vector<int> &columns)
{
    std::string out;
    while (scan.next()) {
        out += (out.empty() ? "" : "|") + std::to_string(scan.recNo()) + (scan.deleted() ? "*:" : ":");
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // The type comes from the table because the scan's readers are chosen by field type;
            // columns[i] must be a real column here, since -1 would index outside fields().
            const char type = t.fields()[std::size_t(columns[i])].type;
            out += i > 0 ? "," : "";
            out += type == 'N' ? std::to_string(scan.scaled(columns[i], 2))
                   : type == 'M' ? scan.memo(columns[i])
                                 : std::string(scan.trimmed(columns[i]));
        }
    }
    return out;
}

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, ReadsTheAskedFieldsOfTheRecords)
{
    const ScanCase &c = GetParam();
    TempFolder dir;
    const std::string path = makeNamed(dir, c.records);
    if (c.prepare)
        c.prepare(path);
    DbfTable t;
    t.open(path, DbfTable::OpenMode::ReadOnly);
    DbfScan scan(t);
    scan.setShowDeleted(c.showDeleted);
    try {
        std::vector<int> columns;
        for (const std::string &f : c.fields)
            columns.push_back(scan.column(f));
        // Reached only when the lookups threw nothing, so a case that expects an error stops here
        // instead of passing unnoticed.
        ASSERT_FALSE(c.fails) << "accepted the fields";
        EXPECT_EQ(scanText(t, scan, columns), c.expected);
        // After the last record next() must go on returning false and not start the pass over.
        EXPECT_FALSE(scan.next());
    } catch (const DbfError &e) {
        ASSERT_TRUE(c.fails) << e.what();
        const std::string what = e.what();
        EXPECT_NE(what.find(c.expected), std::string::npos) << what;
        // The message must also name the table file, not just the field that was asked for.
        EXPECT_NE(what.find("T.DBF"), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scan,
    ::testing::Values(
        ScanCase{"Plain", 3, nullptr, false, {"NAME", "ID"}, "1:r1,125|2:r2,225|3:r3,325"},
        ScanCase{"NamesIgnoreCase", 2, nullptr, false, {"name", "Id"}, "1:r1,125|2:r2,225"},
        ScanCase{"DeletedPassedOver", 4, [](const std::string &p) { deleteRecord(p, 2), deleteRecord(p, 4); },
                 false, {"NAME"}, "1:r1|3:r3"},
        ScanCase{"DeletedShown", 3, [](const std::string &p) { deleteRecord(p, 2); }, true, {"NAME"},
                 "1:r1|2*:r2|3:r3"},
        ScanCase{"AllDeleted", 2, [](const std::string &p) { deleteRecord(p, 1), deleteRecord(p, 2); }, false,
                 {"NAME"}, ""},
        ScanCase{"Empty", 0, nullptr, false, {"NAME"}, ""},
        ScanCase{"MemoField", 3, nullptr, false, {"NAME", "NOTE"}, "1:r1,|2:r2,note 2|3:r3,"},
        ScanCase{"UnknownField", 1, nullptr, false, {"NAME", "NOPE"}, "NOPE", true},
        ScanCase{"TruncatedMidRecord", 3,
                 [](const std::string &p) {
                     std::string bytes = readFile(p);
                     // A record takes 1 + 10 + 9 + 10 = 30 bytes. Cutting 9 leaves 22 bytes of
                     // record 3, so its NAME and ID are still complete, yet the record must not be
                     // visited because it is not whole.
                     bytes.resize(bytes.size() - 1 - 8); // the end mark and part of record 3
                     writeFile(p, bytes);
                 },
                 false, {"NAME", "ID"}, "1:r1,125|2:r2,225"},
        ScanCase{"UnreadableNumberReadsAsZero", 2,
                 [](const std::string &p) {
                     DbfTable table;
                     table.open(p, DbfTable::OpenMode::Exclusive);
                     table.goTo(2);
                     table.edit();
                     // setRaw stores the nine bytes as they are, which setText would refuse as no
                     // number.
                     table.setRaw("ID", "    x.5  ");
                     table.post();
                 },
                 false, {"NAME", "ID"}, "1:r1,125|2:r2,0"}),
    [](const auto &row) { return std::string(row.param.label); });

// Many blocks: every record as the table's own walk gives it; a field the table lacks reads empty.
TEST(DbfScanBlocks, GivesWhatTheTableWalkGives)
{
    TempFolder dir;
    // 12000 records of 30 bytes are 360000 bytes of data, so the pass has to refill its buffer and
    // the comparison covers the change from one block to the next.
    const std::string path = makeNamed(dir, 12000); // two blocks
    deleteRecord(path, 5000);
    DbfTable walk, t;
    walk.open(path, DbfTable::OpenMode::ReadOnly);
    t.open(path, DbfTable::OpenMode::ReadOnly);
    DbfScan scan(t);
    // optionalColumn reports a missing field as -1 where column throws, and the readers accept
    // that -1 below, giving an empty text and 0.
    const int name = scan.column("NAME"), id = scan.column("ID"), none = scan.optionalColumn("MISSING");
    EXPECT_EQ(none, -1);
    std::size_t seen = 0;
    for (walk.goTop(); !walk.eof(); walk.skip(), ++seen) {
        ASSERT_TRUE(scan.next());
        ASSERT_EQ(scan.recNo(), walk.recNo());
        ASSERT_EQ(scan.record(), walk.recordBytes());
        ASSERT_EQ(scan.raw(name), walk.raw("NAME"));
        // Asking for more places than are stored multiplies: record 1 holds 1.25, which is 12500
        // at four places.
        ASSERT_EQ(scan.scaled(id, 4), walk.number("ID").scaled(4));
        ASSERT_EQ(scan.raw(none), "");
        ASSERT_EQ(scan.scaled(none, 4), 0);
    }
    EXPECT_FALSE(scan.next());
    // All 12000 records less the one deleted, so the loop cannot have ended early on both sides.
    EXPECT_EQ(seen, 11999u);
}

// Rows another writer appends while the pass runs are visited, as the table's walk visits them.
TEST(DbfScanBlocks, RowsAppendedDuringThePassAreVisited)
{
    TempFolder dir;
    const std::string path = makeNamed(dir, 2);
    DbfTable reader, writer;
    reader.open(path, DbfTable::OpenMode::Shared);
    writer.open(path, DbfTable::OpenMode::Shared);
    DbfScan scan(reader);
    const int name = scan.column("NAME");
    // Starts the pass before the third row exists, so the scan cannot rely on a record count taken
    // at the beginning.
    ASSERT_TRUE(scan.next());
    writer.append();
    writer.setText("NAME", "late");
    writer.post();
    std::string names;
    // Record 1 is already current from the call above, hence the body runs before the next step.
    do
        names += std::string(scan.trimmed(name)) + ";";
    while (scan.next());
    EXPECT_EQ(names, "r1;r2;late;");
}

TEST(DbfScanBlocks, RefusesATableBeingEdited)
{
    TempFolder dir;
    const std::string path = makeNamed(dir, 1);
    DbfTable t;
    t.open(path, DbfTable::OpenMode::Shared);
    t.goTop();
    // The scan's constructor must throw while the table is in an edit, and below it must throw for
    // a table that was never opened.
    t.edit();
    EXPECT_THROW(DbfScan scan(t), DbfError);
    t.cancel();
    DbfTable closed;
    EXPECT_THROW(DbfScan scan(closed), DbfError);
}

} // namespace

// Numbers as the table reads them, whatever is stored: blanks, signs, points, places beyond the
// asked ones (rounded half away from zero), text that is no number (0), overflow (DbfError),
// trailing blanks and 18-digit numbers.
TEST(DbfScanNumbers, ReadAsTheTableReadsThem)
{
    const char *stored[] = {"12.5", "-12.50", "+3", "", "x", "1.2.3", "-", ".5", "-.5", "12 34", "0.00005",
                            "-0.00005", "1.23456", "123456789012.3456", "999999999999999.99", "-0",
                            "7 ", "-1.5 ", "5.", "+.", "1e5", "--5", "1234567890123456.78",
                            "99999999999999.9999", "-99999999999999.999"};
    TempFolder dir;
    const std::string path = dir.file("N.DBF");
    // V right-aligned, L left-aligned in 20, S right-aligned in 9 where it fits (blank otherwise).
    DbfTable::create(path, {"V;N;20;2", "L;N;20;2", "S;N;9;2"}, false);
    {
        DbfTable t;
        t.open(path, DbfTable::OpenMode::Exclusive);
        for (const char *s : stored) {
            t.append();
            std::string raw(s);
            // The texts in stored must not exceed 20 characters: the subtraction is unsigned and
            // would wrap to a huge length.
            t.setRaw("V", std::string(20 - raw.size(), ' ') + raw);
            t.setRaw("L", raw + std::string(20 - raw.size(), ' '));
            t.setRaw("S", raw.size() <= 9 ? std::string(9 - raw.size(), ' ') + raw : std::string(9, ' '));
            t.post();
        }
    }
    DbfTable walk, t;
    walk.open(path, DbfTable::OpenMode::ReadOnly);
    t.open(path, DbfTable::OpenMode::ReadOnly);
    DbfScan scan(t);
    walk.goTop();
    for (const char *s : stored) {
        ASSERT_TRUE(scan.next());
        for (const char *field : {"V", "L", "S"}) {
            const int v = scan.column(field);
            // Each value is read with fewer, equal and more places than the two the field
            // declares, which covers rounding, plain reading and scaling up.
            for (int places : {0, 2, 4}) {
                const DbfNumber n = walk.number(field);
                // An unreadable or blank number has no value to compare, and the scan must give 0
                // for both without throwing.
                if (n.invalid || n.empty) {
                    EXPECT_EQ(scan.scaled(v, places), 0) << field << " \"" << s << "\" to " << places;
                    continue;
                }
                // The table's own result decides what is expected. 999999999999999.99 to four
                // places would be 9999999999999999900, beyond 64 bits, so the table throws and the
                // scan must throw too.
                try {
                    const std::int64_t expected = n.scaled(places);
                    EXPECT_EQ(scan.scaled(v, places), expected) << field << " \"" << s << "\" to " << places;
                } catch (const DbfError &) {
                    EXPECT_THROW(scan.scaled(v, places), DbfError) << field << " \"" << s << "\" to " << places;
                }
            }
        }
        // Keeps the walking table on the same record as the scan's next().
        walk.skip();
    }
}
