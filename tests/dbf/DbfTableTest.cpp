/*
 * Exercises DbfTable on temporary .DBF and .DBT files: field encoding, creation, damaged input,
 * navigation, index hooks, memos, maintenance and locks. Tests typically create a table with
 * makeTable, fill it through one DbfTable, close it, and then check either the raw file bytes or
 * what a newly opened table returns. Locking is tested with two DbfTable objects on the same path
 * in one process. The warning handler, the lock waits and the test point handler are shared by all
 * tables, so a test that sets one has to put it back before it ends.
 */
#include "dbf/DbfTable.h"
#include "dbf/DbfTestPoints.h"
#include "DbfTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>

using namespace norvik::dbf;
using dbftest::readFile;
using norvik::test::TempFolder;
using dbftest::writeFile;

namespace {

// Never overwrites: the last argument is false, so a second call for an existing table throws,
// which the overwrite test relies on.
void makeTable(const std::string &path, const std::vector<std::string> &specs)
{
    DbfTable::create(path, specs, false);
}

// Appends one record per value of field NAME (C 10) and ID (N 5 0).
void fillNamed(const std::string &path, const std::vector<std::string> &names)
{
    // The table is closed when this function returns, so callers can read or damage the file's
    // bytes directly afterwards. IDs start at 1 on each call and therefore equal the record
    // numbers only in a table that was empty.
    DbfTable t;
    t.open(path);
    int id = 1;
    for (const std::string &n : names) {
        t.append();
        t.setText("NAME", n);
        t.setNumber("ID", id++);
        t.post();
    }
}

// Moves the table with goTop and skip, so the filter and the show-deleted setting apply, and
// leaves it at the end of file. Trailing blanks are cut; for an all-blank name find_last_not_of
// gives npos, and npos + 1 is 0, so the result is an empty string.
std::vector<std::string> walkNames(DbfTable &t)
{
    std::vector<std::string> r;
    for (t.goTop(); !t.eof(); t.skip())
        r.push_back(std::string(t.raw("NAME").substr(0, t.raw("NAME").find_last_not_of(' ') + 1)));
    return r;
}

// ---------------------------------------------------------------------------------------------------
// Field values set as text, read back after reopening: stored bytes and text, or an error.

struct FieldCase {
    // The label becomes part of the test's name, input goes in through setText, stored is the
    // field's exact bytes and text is what text() returns. The last two differ for numbers, whose
    // leading blanks are not part of the text.
    const char *label;
    const char *spec;
    const char *input;
    const char *stored; // nullptr: the value is refused
    const char *text;
};

class FieldRoundTrip : public ::testing::TestWithParam<FieldCase> {};

// The second field KEEP sits directly behind the tested one, so a value written past its field's
// end would show up there.
TEST_P(FieldRoundTrip, StoresAndReadsBack)
{
    const FieldCase &c = GetParam();
    TempFolder dir;
    std::string path = dir.file("T.DBF");
    makeTable(path, {c.spec, "KEEP;C;3;0"});
    DbfTable t;
    t.open(path);
    t.append();
    t.setText("KEEP", "abc");
    // Taken after KEEP is set and before the bad value, so the comparison after the error shows
    // that a refused setText changes no byte of the record buffer.
    std::string before(t.recordBytes());
    if (!c.stored) {
        try {
            t.setText(0, c.input);
            FAIL() << "accepted " << c.input;
        } catch (const DbfError &e) {
            std::string what = e.what();
            EXPECT_NE(what.find(t.fields()[0].name), std::string::npos) << what;
            EXPECT_NE(what.find("T.DBF"), std::string::npos) << what;
        }
        EXPECT_EQ(t.recordBytes(), before);
        return;
    }
    t.setText(0, c.input);
    t.post();
    // Closing and reopening makes the checks below read the file and not the buffer that was just
    // filled.
    t.close();
    t.open(path);
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(std::string(t.raw(0)), c.stored);
    EXPECT_EQ(t.text(0), c.text);
    EXPECT_EQ(t.text("keep"), "abc");
}

// Text that is too long is cut for character fields, but a number that does not fit is refused,
// because cutting digits would change its value: 100000 in N 8 2 would need the nine characters of
// 100000.00. Rounding works on the decimal digits, so 1.005 becomes 1.01, while a binary double
// holds slightly less than 1.005 and would round down. The date 2024-1-2 is exactly eight
// characters long, so it is the dashes that get it refused and not its length.
const FieldCase fieldCases[] = {
    {"CharBlanksKept", "NAME;C;6;0", "ab", "ab    ", "ab    "},
    {"CharBlank", "NAME;C;6;0", "", "      ", "      "},
    {"CharWidest", "NAME;C;6;0", "abcdef", "abcdef", "abcdef"},
    {"CharTooWideIsCut", "NAME;C;6;0", "abcdefgh", "abcdef", "abcdef"},
    {"CharBytesUntranslated", "NAME;C;4;0", "\xA6\xE9\x80", "\xA6\xE9\x80 ", "\xA6\xE9\x80 "},
    {"NumberPadded", "AMT;N;8;2", "12.5", "   12.50", "12.50"},
    {"NumberNegative", "AMT;N;8;2", "-1234.5", "-1234.50", "-1234.50"},
    {"NumberWidest", "AMT;N;8;2", "99999.99", "99999.99", "99999.99"},
    {"NumberTooWide", "AMT;N;8;2", "100000", nullptr, nullptr},
    {"NegativeTooWide", "AMT;N;8;2", "-10000", nullptr, nullptr},
    {"NumberBlank", "AMT;N;8;2", "  ", "        ", ""},
    {"NumberRoundsHalfAwayFromZero", "AMT;N;8;2", "1.005", "    1.01", "1.01"},
    {"NegativeRoundsHalfAwayFromZero", "AMT;N;8;2", "-1.005", "   -1.01", "-1.01"},
    {"NegativeZeroHasNoSign", "QTY;N;3;0", "-0.4", "  0", "0"},
    {"IntegerRounds", "QTY;N;3;0", "0.5", "  1", "1"},
    {"Twenty digits", "BIG;N;20;0", "-9223372036854775807", "-9223372036854775807",
     "-9223372036854775807"},
    {"NotANumber", "AMT;N;8;2", "12x", nullptr, nullptr},
    {"Date", "DAY;D;8;0", "20240229", "20240229", "20240229"},
    {"DateBlank", "DAY;D;8;0", "", "        ", ""},
    {"DateNotInCalendar", "DAY;D;8;0", "20230229", nullptr, nullptr},
    {"DateNotDigits", "DAY;D;8;0", "2024-1-2", nullptr, nullptr},
    {"LogicalTrue", "OK;L;1;0", "T", "T", "T"},
    {"LogicalYes", "OK;L;1;0", "y", "T", "T"},
    {"LogicalFalseWord", "OK;L;1;0", "False", "F", "F"},
    {"LogicalBlank", "OK;L;1;0", "", " ", ""},
    {"LogicalNonsense", "OK;L;1;0", "maybe", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Types, FieldRoundTrip, ::testing::ValuesIn(fieldCases),
                         [](const auto &row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the label "Twenty digits" becomes Twenty_digits. The cast
                             // is needed because isalnum is undefined for a negative char.
                             std::string n = row.param.label;
                             for (char &c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(DbfFields, TypedReadsAndWrites)
{
    TempFolder dir;
    std::string path = dir.file("t.dbf");
    makeTable(path, {"AMT;N;10;4", "DAY;D;8;0", "OK;L;1;0", "QTY;N;5;0"});
    DbfTable t;
    t.open(path);
    t.append();
    // The mantissa 123456789 with four decimals is 12345.6789, which fills the ten characters of
    // the field exactly.
    t.setNumber("amt", 123456789, 4); // Currency-style mantissa
    t.setDate("day", DbfDate{2024, 12, 31, false, false});
    t.setLogical("ok", true);
    t.post();
    // Record 2 is posted without setting a value, so the reads after goTo(2) see blank fields.
    t.append();
    t.post();
    t.goTo(1);
    DbfNumber n = t.number("AMT");
    EXPECT_EQ(n.mantissa, 123456789);
    EXPECT_EQ(n.decimals, 4);
    EXPECT_FALSE(n.empty);
    // Dropping two decimals rounds: 12345.6789 becomes 12345.68, given as 1234568.
    EXPECT_EQ(n.scaled(2), 1234568);
    DbfDate d = t.date("DAY");
    EXPECT_TRUE(d.isValid());
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20241231);
    EXPECT_TRUE(t.logical("OK"));
    t.goTo(2);
    EXPECT_TRUE(t.number("AMT").empty);
    // A blank number has a mantissa of 0 as well, so only the empty flag tells it from a stored
    // zero.
    EXPECT_EQ(t.number("AMT").mantissa, 0);
    EXPECT_TRUE(t.date("DAY").empty);
    EXPECT_FALSE(t.logical("OK"));
    // Puts the record into edit state first, so the setters below are refused for their values,
    // types or names and not because the table is in browse.
    t.edit();
    // 100000 needs six characters and QTY has five.
    EXPECT_THROW(t.setNumber("QTY", 100000), DbfError);
    EXPECT_THROW(t.setDate("DAY", DbfDate{2023, 2, 29, false, false}), DbfError);
    EXPECT_THROW(t.setLogical("AMT", true), DbfError);
    EXPECT_THROW(t.setText("NOSUCH", "x"), DbfError);
    t.cancel();
}

// A number as a numeric field stores it: right-aligned, the field's decimals, rounded half away
// from zero; nothing written when it does not fit.
struct NumberCase {
    int length, places;
    std::int64_t mantissa;
    int decimals;
    const char *stored; // nullptr: refused
};

// Calls encodeNumber on its own, without a table or a file.
class EncodedNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(EncodedNumber, IsStoredAsTheFieldTakesIt)
{
    const NumberCase &c = GetParam();
    DbfField f;
    f.type = 'N';
    f.length = c.length;
    f.decimals = c.places;
    // The filler shows two things: a refused number must leave all of it in place, and an accepted
    // one must overwrite every byte, the leading blanks included.
    std::string out(std::size_t(c.length), '#');
    EXPECT_EQ(encodeNumber(f, c.mantissa, c.decimals, out.data()), c.stored != nullptr);
    EXPECT_EQ(out, c.stored ? std::string(c.stored) : std::string(std::size_t(c.length), '#'));
}

// Besides rounding, the cases sit at the edges of 64 bits. INT64_MIN has no positive counterpart
// in 64 signed bits, so its digits cannot be had by simple negation. With 19 decimals the divisor
// 10^19 is larger than INT64_MAX, yet 5000000000000000000 must still count as 0.5 and round to 1.
// A result that rounds to zero loses its sign: -49 with four decimals is -0.0049 and is stored as
// 0.00.
INSTANTIATE_TEST_SUITE_P(Cases, EncodedNumber,
                         ::testing::Values(NumberCase{10, 2, 12345, 4, "      1.23"},
                                           NumberCase{10, 2, 12350, 4, "      1.24"},
                                           NumberCase{10, 2, -12350, 4, "     -1.24"},
                                           NumberCase{6, 2, 5, 2, "  0.05"},
                                           NumberCase{6, 2, -5, 2, " -0.05"},
                                           NumberCase{6, 2, -49, 4, "  0.00"},
                                           NumberCase{5, 0, 0, 0, "    0"},
                                           NumberCase{5, 0, 99999, 0, "99999"},
                                           NumberCase{5, 0, 100000, 0, nullptr},
                                           NumberCase{5, 0, -9999, 0, "-9999"},
                                           NumberCase{5, 0, -10000, 0, nullptr},
                                           NumberCase{8, 3, 7, 0, "   7.000"},
                                           NumberCase{12, 4, INT64_MAX, 0, nullptr},
                                           NumberCase{20, 0, INT64_MIN, 0, "-9223372036854775808"},
                                           NumberCase{4, 2, 1, 0, "1.00"},
                                           NumberCase{4, 2, 10, 0, nullptr},
                                           NumberCase{5, 2, -999, 2, "-9.99"},
                                           NumberCase{5, 2, -1000, 2, nullptr},
                                           NumberCase{20, 0, 19999999999999999, 0, "   19999999999999999"},
                                           NumberCase{20, 0, INT64_MAX, 0, " 9223372036854775807"},
                                           NumberCase{4, 0, 25, 1, "   3"},
                                           NumberCase{4, 0, -25, 1, "  -3"},
                                           NumberCase{4, 0, 5000000000000000000, 18, "   5"},
                                           NumberCase{4, 0, -4999999999999999999, 18, "  -5"},
                                           NumberCase{4, 0, 5000000000000000000, 19, "   1"},
                                           NumberCase{4, 0, 4999999999999999999, 19, "   0"}));

// Field names are found in any case, whole: a prefix, a longer name or one with a NUL is none.
TEST(DbfFields, NamesAreFoundInAnyCaseAndWhole)
{
    TempFolder dir;
    const std::string path = dir.file("f.dbf");
    // ABCDEFGHIJ and QSALEP_YES have ten characters, the length that create cuts names to. Looking
    // up ABCDEFGHIJK must fail, so a name being searched for is not cut the way a name being
    // created is.
    makeTable(path, {"A;C;1;0", "AB;C;1;0", "ABCDEFGHIJ;C;1;0", "QSALEP_YES;N;8;2"});
    DbfTable t;
    EXPECT_EQ(t.fieldIndex("A"), -1); // not open
    t.open(path);
    // The length argument keeps the NUL inside the string; a plain literal would end at it and
    // find field A.
    const std::pair<std::string, int> cases[] = {
        {"a", 0}, {"A", 0}, {"aB", 1}, {"abcdefghij", 2}, {"qsalep_yes", 3}, {"ABCDEFGHI", -1}, {"ABCDEFGHIJK", -1},
        {"", -1}, {std::string("A\0", 2), -1}, {"QSALEP_YES_AND_MORE_TEXT", -1}, {"B", -1}};
    for (const auto &[name, index] : cases)
        EXPECT_EQ(t.fieldIndex(name), index) << name;
    // fieldIndex reports an unknown name as -1, while reading a value by an unknown name throws.
    EXPECT_THROW(t.raw("ABCDEFGHI"), DbfError);
    t.close();
    EXPECT_EQ(t.fieldIndex("A"), -1);
}

// A number as stored: right-aligned in the field, the point before the field's decimals, at least
// one digit before it, rounded half away from zero; a value too wide for the field is refused.
struct StoredNumberCase {
    // Here the number goes through setNumber and a real table, so the field's width and decimals
    // come from its spec, unlike the direct encodeNumber cases above.
    const char *spec;
    std::int64_t mantissa;
    int decimals;
    const char *stored; // nullptr: refused
};

class StoredNumbers : public ::testing::TestWithParam<StoredNumberCase> {};

TEST_P(StoredNumbers, AreWrittenAsTheFieldShowsThem)
{
    const StoredNumberCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("n.dbf");
    makeTable(path, {c.spec});
    DbfTable t;
    t.open(path);
    t.append();
    if (!c.stored) {
        EXPECT_THROW(t.setNumber("V", c.mantissa, c.decimals), DbfError);
        // An appended record starts out blank, and the refused number must leave the field that
        // way.
        EXPECT_EQ(t.raw("V").find_first_not_of(' '), std::string_view::npos);
        return;
    }
    t.setNumber("V", c.mantissa, c.decimals);
    // Read from the record buffer before any post, so this checks the encoding and not the file.
    EXPECT_EQ(t.raw("V"), c.stored);
}

// 1 in N 20 18 uses all 20 characters: one digit, the point and 18 decimals. 12345 with three
// decimals is 12.345 and goes up to 12.35, and its negative goes away from zero to -12.35.
INSTANTIATE_TEST_SUITE_P(Cases, StoredNumbers,
    ::testing::Values(StoredNumberCase{"V;N;8;2", 0, 0, "    0.00"}, StoredNumberCase{"V;N;8;2", 5, 2, "    0.05"},
                      StoredNumberCase{"V;N;8;2", -5, 2, "   -0.05"}, StoredNumberCase{"V;N;8;2", 123456, 2, " 1234.56"},
                      StoredNumberCase{"V;N;8;2", 9999999, 2, "99999.99"}, StoredNumberCase{"V;N;8;2", -1234567, 2, nullptr},
                      StoredNumberCase{"V;N;8;2", 12345, 3, "   12.35"}, StoredNumberCase{"V;N;8;2", -12345, 3, "  -12.35"},
                      StoredNumberCase{"V;N;5;0", 0, 0, "    0"}, StoredNumberCase{"V;N;5;0", -42, 0, "  -42"},
                      StoredNumberCase{"V;N;5;0", 100000, 0, nullptr}, StoredNumberCase{"V;N;5;0", 12, 1, "    1"},
                      StoredNumberCase{"V;N;20;18", 1, 0, "1.000000000000000000"},
                      StoredNumberCase{"V;N;20;0", INT64_MIN, 0, "-9223372036854775808"}));

TEST(DbfFields, UnreadableStoredValuesDoNotThrow)
{
    TempFolder dir;
    std::string path = dir.file("t.dbf");
    makeTable(path, {"DAY;D;8;0", "AMT;N;6;2"});
    {
        DbfTable t;
        t.open(path);
        t.append();
        // setRaw skips the checks of setText, which is the way to get bytes into the file that are
        // no date and no number. Reading them later must set the invalid flag and not throw, so
        // that one bad field does not stop a walk.
        t.setRaw("DAY", "2024XX01");
        t.setRaw("AMT", "**.**!");
        t.post();
    }
    DbfTable t;
    t.open(path);
    DbfDate d = t.date("DAY");
    EXPECT_TRUE(d.invalid);
    EXPECT_FALSE(d.isValid());
    EXPECT_TRUE(t.number("AMT").invalid);
    EXPECT_EQ(t.number("AMT").mantissa, 0);
    // All digits, but there is no month 13.
    EXPECT_TRUE(decodeDate("20241301").invalid);
}

// ---------------------------------------------------------------------------------------------------
// Creation, specs and damaged files.

TEST(DbfCreate, SettingsTableEqualsFixture)
{
    TempFolder dir;
    std::string path = dir.file("Tillex.DBF");
    makeTable(path, {"SECTION;C;35;0", "VALUE;C;80;0"});
    std::string made = readFile(path);
    // NORVIK_TEST_DIR comes from the build and points at the folder that holds the fixtures.
    std::string fixture = readFile(std::string(NORVIK_TEST_DIR) + "/fixtures/settings.dbf");
    ASSERT_EQ(made.size(), fixture.size());
    // Bytes 1-3 hold the date of the last update.
    made.replace(1, 3, fixture.substr(1, 3));
    // Compared in hex so that a failure shows readable text for binary headers.
    EXPECT_EQ(dbftest::hex(made), dbftest::hex(fixture));
    DbfTable t;
    t.open(path);
    // One byte for the deletion mark, then 35 and 80 for the fields.
    EXPECT_EQ(t.recordLength(), 116);
    EXPECT_EQ(t.fieldSpecs(), (std::vector<std::string>{"SECTION;C;35;0", "VALUE;C;80;0"}));
    // Without a memo field no memo file is created.
    EXPECT_FALSE(dbftest::fileExists(DbfTable::memoPath(path)));
}

TEST(DbfCreate, NamesAreCutAndUpperCased)
{
    TempFolder dir;
    std::string path = dir.file("t.dbf");
    makeTable(path, {"KPCaption;C;20;0", "averyLongFieldName;N;3;0", "NOTES;M;10;0"});
    DbfTable t;
    t.open(path);
    EXPECT_EQ(t.fieldSpecs(),
              (std::vector<std::string>{"KPCAPTION;C;20;0", "AVERYLONGF;N;3;0", "NOTES;M;10;0"}));
    // Offset 0 of a record is its deletion mark, so the first field starts at 1 and the second at
    // 1 + 20 = 21.
    EXPECT_EQ(t.field("kpcaption").offset, 1);
    EXPECT_EQ(t.field("averylongf").offset, 21);
    EXPECT_TRUE(t.hasMemo());
    // The first byte tells a table with memos, 0x83, from one without, which starts with 0x03.
    EXPECT_EQ(readFile(path)[0], '\x83');
    // A memo file without memos is just its header block of 512 bytes.
    EXPECT_EQ(readFile(DbfTable::memoPath(path)).size(), 512u);
    // The memo file's extension follows the case of the table's: .DBF gives .DBT, and .dbf gives
    // .dbt.
    EXPECT_EQ(DbfTable::memoPath(dir.file("X.DBF")), dir.file("X.DBT"));
}

class BadSpec : public ::testing::TestWithParam<const char *> {};

TEST_P(BadSpec, IsRefusedAndNothingIsCreated)
{
    TempFolder dir;
    std::string path = dir.file("BAD.DBF");
    try {
        // The good spec comes first, so the checks must cover the whole list before anything is
        // written; otherwise a partly built file could be left behind.
        DbfTable::create(path, {"GOOD;C;5;0", GetParam()}, false);
        FAIL() << "accepted " << GetParam();
    } catch (const DbfError &e) {
        std::string what = e.what();
        // The message must quote the refused spec, so the caller can see which entry of the list
        // is wrong.
        EXPECT_NE(what.find(GetParam()), std::string::npos) << what;
        EXPECT_NE(what.find("BAD.DBF"), std::string::npos) << what;
    }
    EXPECT_FALSE(dbftest::fileExists(path));
    EXPECT_FALSE(dbftest::fileExists(dir.file("BAD.DBT")));
}

// NAME;N;5;4 fails because four decimals and the point leave no place for a digit before the
// point. GOOD;C;6;0 is well formed by itself and fails only because the test already has a field
// GOOD.
INSTANTIATE_TEST_SUITE_P(Specs, BadSpec,
                         ::testing::Values("NAME;C;0;0", "NAME;C;255;0", "NAME;N;21;0", "NAME;N;5;4",
                                           "NAME;N;5;-1", "NAME;D;10;0", "NAME;L;2;0", "NAME;M;8;0",
                                           "NAME;X;5;0", "1NAME;C;5;0", "NA-ME;C;5;0", ";C;5;0",
                                           "NAME;C;5", "NAME;C;five;0", "NAME;C;5;2", "GOOD;C;6;0"));

TEST(DbfCreate, ExistingTableIsKeptUnlessOverwriteIsAsked)
{
    TempFolder dir;
    std::string path = dir.file("T.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0", "NOTE;M;10;0"});
    fillNamed(path, {"one"});
    EXPECT_THROW(makeTable(path, {"OTHER;C;3;0"}), DbfError);
    {
        DbfTable user;
        user.open(path);
        // Asking for overwrite does not help while someone has the table open: the call fails with
        // a lock error and the user's record stays.
        EXPECT_THROW(DbfTable::create(path, {"OTHER;C;3;0"}, true), DbfLockError);
        EXPECT_EQ(user.recordCount(), 1u);
    }
    DbfTable::create(path, {"OTHER;C;3;0"}, true);
    DbfTable t;
    t.open(path);
    EXPECT_EQ(t.fieldSpecs(), std::vector<std::string>{"OTHER;C;3;0"});
    EXPECT_EQ(t.recordCount(), 0u);
    // The old table had a memo field and the new one has none, so the old memo file must go as
    // well; left behind, it would belong to no table.
    EXPECT_FALSE(dbftest::fileExists(dir.file("T.DBT")));
}

// A keep of 0 means the whole file, so the case labelled Empty keeps one byte instead of none.
struct Damage {
    const char *label;
    size_t keep;       // bytes of the good file kept (0: all)
    int patchAt;       // byte to change (-1: none)
    unsigned char to;
    const char *what;
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, GivesAClearErrorAndWritesNothing)
{
    const Damage &c = GetParam();
    TempFolder dir;
    std::string path = dir.file("BROKEN.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a", "b"});
    std::string bytes = readFile(path);
    if (c.keep)
        bytes.resize(c.keep);
    // Applied after the cut, so patchAt has to lie inside the bytes that were kept.
    if (c.patchAt >= 0)
        bytes[size_t(c.patchAt)] = char(c.to);
    writeFile(path, bytes);
    DbfTable t;
    try {
        t.open(path);
        FAIL() << "opened";
    } catch (const DbfError &e) {
        std::string what = e.what();
        EXPECT_NE(what.find("BROKEN.DBF"), std::string::npos) << what;
        EXPECT_NE(what.find(c.what), std::string::npos) << what;
    }
    EXPECT_FALSE(t.isOpen());
    // Opening must not try to repair the file: its bytes are the same as before the attempt.
    EXPECT_EQ(readFile(path), bytes);
}

// With two fields the header is 32 + 2 * 32 + 1 = 97 bytes, so byte 96 is its end mark and a file
// of 70 bytes stops inside the second descriptor. Byte 10 is the low byte of the record length:
// the fields add up to 1 + 10 + 5 = 16, and 17 contradicts them.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFile,
                         ::testing::Values(Damage{"Empty", 1, -1, 0, "short header"},
                                           Damage{"ShortHeader", 20, -1, 0, "short header"},
                                           Damage{"HeaderCut", 70, -1, 0, "short header"},
                                           Damage{"RecordLength", 0, 10, 17, "record length"},
                                           Damage{"NoEndMark", 0, 96, 'X', "end mark"},
                                           Damage{"Version", 0, 0, 0x30, "dBase III"}),
                         [](const auto &row) { return std::string(row.param.label); });

// A table written byte by byte from its descriptors (name, type, length, decimals) and one record of
// blanks, so that descriptors create() refuses can be tried.
struct RawField {
    const char *name;
    char type;
    int length;
    int decimals;
};

std::string rawTable(const std::vector<RawField> &fields)
{
    // Starts at 1 for the deletion mark in front of the fields.
    int recordLength = 1;
    for (const RawField &f : fields)
        recordLength += f.length;
    std::string h(32, '\0');
    h[0] = 0x03;
    h[4] = 1;
    int headerLength = 32 + 32 * int(fields.size()) + 1;
    // Header length and record length are stored low byte first, each in two bytes.
    h[8] = char(headerLength & 0xFF);
    h[9] = char(headerLength >> 8);
    h[10] = char(recordLength & 0xFF);
    h[11] = char(recordLength >> 8);
    for (const RawField &f : fields) {
        std::string d(32, '\0');
        // The name must be shorter than its 11 bytes, because the zero that follows ends it and
        // the type comes at byte 11.
        d.replace(0, std::strlen(f.name), f.name);
        d[11] = f.type;
        // The length has a single byte, so 255 is the widest field that can be described this way.
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        h += d;
    }
    h += '\x0D';
    h += std::string(size_t(recordLength), ' ');
    h += '\x1A';
    return h;
}

// The field in named is the one the error must mention, spelled as in the descriptor; nullptr
// means that the table opens and can be written.
struct DescriptorCase {
    const char *label;
    std::vector<RawField> fields;
    const char *named; // nullptr: the table opens
};

class StoredDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(StoredDescriptor, IsCheckedLikeCreateWithLenientCharacterFields)
{
    const DescriptorCase &c = GetParam();
    TempFolder dir;
    std::string path = dir.file("DESC.DBF");
    std::string bytes = rawTable(c.fields);
    writeFile(path, bytes);
    // The memo file is present in every case, so the memo case fails for its descriptor and not
    // for a missing file. Its header holds 1 as the next free block, low byte first.
    writeFile(dir.file("DESC.DBT"), std::string("\x01\0\0\0", 4) + std::string(508, '\0'));
    DbfTable t;
    if (!c.named) {
        t.open(path);
        // Opening alone would not show that the offsets are right, so a record is added behind the
        // blank one, which makes two.
        t.append();
        t.setText(0, "x");
        t.post();
        EXPECT_EQ(t.recordCount(), 2u);
        return;
    }
    try {
        t.open(path);
        FAIL() << "opened";
    } catch (const DbfError &e) {
        std::string what = e.what();
        EXPECT_NE(what.find("DESC.DBF is damaged: field " + std::string(c.named)), std::string::npos) << what;
    }
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(readFile(path), bytes);
}

// Opening takes character fields more leniently than create does: a width of 255 and a decimals
// byte that is not zero are both accepted. The other types follow the same limits as create, and
// names that differ only in case count as the same name.
INSTANTIATE_TEST_SUITE_P(
    Fields, StoredDescriptor,
    ::testing::Values(DescriptorCase{"MemoOfOne", {{"NAME", 'C', 5, 0}, {"NOTE", 'M', 1, 0}}, "NOTE"},
                      DescriptorCase{"NumberOf21", {{"AMT", 'N', 21, 0}}, "AMT"},
                      DescriptorCase{"NumberDecimals", {{"AMT", 'N', 5, 4}}, "AMT"},
                      DescriptorCase{"DateOf7", {{"DAY", 'D', 7, 0}}, "DAY"},
                      DescriptorCase{"LogicalOf2", {{"OK", 'L', 2, 0}}, "OK"},
                      DescriptorCase{"LogicalDecimals", {{"OK", 'L', 1, 1}}, "OK"},
                      DescriptorCase{"UnknownType", {{"NAME", 'C', 5, 0}, {"ODD", 'X', 4, 0}}, "ODD"},
                      DescriptorCase{"BadName", {{"NA-ME", 'C', 5, 0}}, "NA-ME"},
                      DescriptorCase{"NameTwice", {{"NAME", 'C', 5, 0}, {"name", 'C', 3, 0}}, "name"},
                      DescriptorCase{"CharOf255", {{"NAME", 'C', 255, 0}}, nullptr},
                      DescriptorCase{"CharDecimalsByteIgnored", {{"NAME", 'C', 10, 2}}, nullptr},
                      DescriptorCase{"LowerCaseTypeAndName", {{"name", 'c', 4, 0}, {"amt", 'n', 6, 2}},
                                     nullptr}),
    [](const auto &row) { return std::string(row.param.label); });

TEST(DbfOpen, FileShorterThanItsCountUsesItsWholeRecords)
{
    TempFolder dir;
    std::string path = dir.file("T.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a", "b", "c"});
    std::string bytes = readFile(path);
    // A record is 16 bytes, so taking off the end mark and eight more leaves half of record 3
    // while the header still counts three.
    bytes.resize(bytes.size() - 1 - 8); // the end mark and half of record 3
    writeFile(path, bytes);
    std::vector<std::string> warnings;
    DbfTable::setWarningHandler([&](const std::string &w) { warnings.push_back(w); });
    DbfTable t;
    t.open(path);
    // The handler captures the local vector by reference and is shared by all tables, so it has to
    // be removed before the vector goes away.
    DbfTable::setWarningHandler(nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("T.DBF"), std::string::npos);
    EXPECT_EQ(t.recordCount(), 2u);
    // The new record takes the place of the broken third one, so after reopening the file holds a,
    // b and new with nothing left of the half record.
    t.append();
    t.setText("NAME", "new");
    t.post();
    t.close();
    t.open(path);
    EXPECT_EQ(walkNames(t), (std::vector<std::string>{"a", "b", "new"}));
}

// ---------------------------------------------------------------------------------------------------
// Navigation, editing and the hooks.

TEST(DbfNavigation, DeletedAndFilteredRecordsArePassedOver)
{
    TempFolder dir;
    std::string path = dir.file("t.dbf");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a", "b", "c", "d", "e"});
    DbfTable t;
    t.open(path);
    t.goTo(2);
    t.deleteRecord();
    // Deleting only marks the record: it stays current and still counts in recordCount.
    EXPECT_TRUE(t.deleted());
    t.goTo(5);
    t.deleteRecord();
    EXPECT_EQ(walkNames(t), (std::vector<std::string>{"a", "c", "d"}));
    // The end of file is one position behind the last record, 5 + 1, although record 5 itself is
    // deleted.
    EXPECT_EQ(t.recNo(), 6u);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recordCount(), 5u);

    // Record 5 is deleted, so the last visible one is 4.
    t.goBottom();
    EXPECT_EQ(t.recNo(), 4u);
    t.skip(-1);
    EXPECT_EQ(t.recNo(), 3u);
    // From record 3 the way back passes over the deleted 2 and reaches 1. The remaining steps find
    // nothing, which sets bof and leaves record 1 current.
    t.skip(-5);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 1u);

    t.setShowDeleted(true);
    EXPECT_EQ(walkNames(t), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    t.goTo(2);
    // After this only record 5 is deleted, so the filter on even IDs finds 2 and 4.
    t.recall();
    t.setShowDeleted(false);
    t.setFilter([](const DbfTable &r) { return r.number("ID").mantissa % 2 == 0; });
    EXPECT_EQ(walkNames(t), (std::vector<std::string>{"b", "d"}));
    // When the filter admits no record, the table is at both ends at once.
    t.setFilter([](const DbfTable &) { return false; });
    t.goTop();
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    t.setFilter(nullptr);
    t.goTo(4);
    EXPECT_EQ(t.text("NAME"), "d         ");
    // A record number past the end is no error: the table goes to the end of file with a blank
    // record, and only changing it is refused.
    t.goTo(99);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.text("NAME"), "          ");
    EXPECT_THROW(t.edit(), DbfError);
}

TEST(DbfEditing, AppendEditCancelAndNavigationWhileEditing)
{
    TempFolder dir;
    std::string path = dir.file("t.dbf");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a"});
    DbfTable t;
    t.open(path);
    t.append();
    t.setText("NAME", "dropped");
    // Moving away would lose the values set so far, so the caller has to post or cancel first.
    EXPECT_THROW(t.skip(), DbfError);
    // Cancelling an append removes the new record from the count and brings record 1 back into the
    // buffer.
    t.cancel();
    EXPECT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.text("NAME"), "a         ");
    t.edit();
    t.setText("NAME", "changed");
    t.cancel();
    EXPECT_EQ(t.text("NAME"), "a         ");
    t.edit();
    t.setText("NAME", "kept");
    t.post();
    t.close();
    t.open(path);
    EXPECT_EQ(walkNames(t), std::vector<std::string>{"kept"});
    std::string file = readFile(path);
    EXPECT_EQ(file.back(), '\x1A');
    // A header of 32 * 3 + 1 bytes, one record of 16 and the end mark. The cancelled append has
    // left nothing behind.
    EXPECT_EQ(file.size(), 32u * 3 + 1 + 16 + 1);
}

// Notes the record number with the first two bytes before and after each write: the deletion mark
// and the first letter of NAME. An appended record has no earlier bytes, so its entry begins
// "1:>".
struct RecordingHook : DbfIndexHook {
    std::vector<std::string> events;
    void recordWritten(DbfTable &, std::uint32_t recNo, std::string_view oldRecord,
                       std::string_view newRecord) override
    {
        events.push_back(std::to_string(recNo) + ":" + std::string(oldRecord.substr(0, 2)) + ">" +
                         std::string(newRecord.substr(0, 2)));
    }
    void tableRewritten(DbfTable &table) override
    {
        events.push_back("rewritten " + std::to_string(table.recordCount()));
    }
};

TEST(DbfEditing, IndexHooksSeeEveryWrite)
{
    TempFolder dir;
    std::string path = dir.file("t.dbf");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    DbfTable t;
    // Exclusive because pack and zap below need the table to themselves.
    t.open(path, DbfTable::OpenMode::Exclusive);
    RecordingHook hook;
    t.addIndexHook(&hook);
    t.append();
    t.setText("NAME", "a");
    t.post();
    t.append();
    t.setText("NAME", "b");
    t.post();
    t.goTo(1);
    t.edit();
    t.setText("NAME", "c");
    t.post();
    t.deleteRecord();
    t.pack();
    t.zap();
    // Deleting is reported as a change from blank to * in the first byte. Pack and zap report one
    // rewrite each instead of their single records, so an index has to be rebuilt at that point;
    // the number is the record count afterwards.
    EXPECT_EQ(hook.events, (std::vector<std::string>{"1:> a", "2:> b", "1: a> c", "1: c>*c", "rewritten 1",
                                                     "rewritten 0"}));
}

// Throws for as many writes as failures says and then behaves normally, so one instance can fail
// once in each step of a test.
struct FailingHook : DbfIndexHook {
    int failures = 0;
    void recordWritten(DbfTable &, std::uint32_t, std::string_view, std::string_view) override
    {
        if (failures > 0) {
            --failures;
            throw DbfError("index FAILING.NTX cannot be written");
        }
    }
    void tableRewritten(DbfTable &) override {}
};

TEST(DbfEditing, AFailingHookLeavesTheOthersToldAndTheTableInBrowse)
{
    TempFolder dir;
    std::string path = dir.file("t.dbf");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0", "NOTE;M;10;0"});
    DbfTable t, other;
    t.open(path);
    other.open(path);
    RecordingHook before, after;
    FailingHook failing;
    t.addIndexHook(&before);
    // Placed between the two recording hooks, so that a table that stopped telling hooks at the
    // first failure would leave the last one without the event.
    t.addIndexHook(&failing);
    t.addIndexHook(&after);

    // Lets exactly one hook call fail during the write and expects that error to reach the caller.
    // The table must be back in browse all the same, because the record has been written by then
    // and a second post would write it again.
    auto expectFailure = [&](const std::function<void()> &write) {
        failing.failures = 1;
        try {
            write();
            FAIL() << "the hook's failure was lost";
        } catch (const DbfError &e) {
            EXPECT_NE(std::string(e.what()).find("FAILING.NTX"), std::string::npos) << e.what();
        }
        EXPECT_EQ(t.state(), DbfTable::State::Browse);
    };
    expectFailure([&] {
        t.append();
        t.setText("NAME", "a");
        t.setMemo("NOTE", "memo a");
        t.post();
    });
    expectFailure([&] {
        t.edit();
        t.setText("NAME", "b");
        t.post();
    });
    expectFailure([&] { t.deleteRecord(); });
    // Both hooks saw the same writes in the same order, whichever side of the failing one they
    // stand on.
    EXPECT_EQ(before.events, after.events);
    EXPECT_EQ(after.events, (std::vector<std::string>{"1:> a", "1: a> b", "1: b>*b"}));
    // Written, and the locks that edit and delete took are given back.
    other.goTo(1);
    // Succeeds only if t has released its own lock on record 1 in spite of the exception.
    EXPECT_TRUE(other.tryLockRecord(1));
    EXPECT_EQ(other.text("NAME"), "b         ");
    EXPECT_EQ(other.memo("NOTE"), "memo a");
    EXPECT_TRUE(other.deleted());
    // and the next write goes through as usual.
    other.unlockAll();
    // No failure is armed any more, so the recall passes through all three hooks, and its event
    // starts with the deletion mark that it takes away.
    t.recall();
    EXPECT_EQ(after.events.back(), "1:*b> b");
}

// ---------------------------------------------------------------------------------------------------
// Memos.

class MemoSize : public ::testing::TestWithParam<size_t> {};

TEST_P(MemoSize, RoundTripsThroughTheMemoFile)
{
    TempFolder dir;
    std::string path = dir.file("M.DBF");
    makeTable(path, {"ID;N;3;0", "NOTE;M;10;0"});
    std::string memo;
    // The bytes run from 0x20 to 0xE7, so none is the end mark 0x1A, which setMemo refuses, while
    // many lie above plain ASCII.
    for (size_t i = 0; i < GetParam(); ++i)
        memo += char(0x20 + (i * 7) % 200);
    {
        DbfTable t;
        t.open(path);
        for (int i = 0; i < 2; ++i) {
            t.append();
            t.setNumber("ID", i);
            t.setMemo("NOTE", memo);
            // A memo set but not yet posted must already read back from the table.
            EXPECT_EQ(t.memo("NOTE"), memo);
            t.post();
        }
    }
    DbfTable t;
    t.open(path);
    for (t.goTop(); !t.eof(); t.skip())
        EXPECT_EQ(t.memo("NOTE"), memo);
    std::string raw(t.fields()[1].length, ' ');
    t.goTop();
    // The field holds the memo's block number, right-aligned in ten characters. Block 0 is the
    // header, so the first memo is in block 1; an empty memo uses no block and leaves the field
    // blank.
    EXPECT_EQ(std::string(t.raw("NOTE")), memo.empty() ? raw : std::string("         1"));
    // Two end mark bytes follow the text, and the sum is rounded up to whole blocks: 510 + 2 fits
    // one block, 511 + 2 needs two.
    size_t blocks = memo.empty() ? 0 : (memo.size() + 2 + 511) / 512;
    // The header block plus the blocks of both records, with the last block filled up to its full
    // 512 bytes.
    EXPECT_EQ(readFile(dir.file("M.DBT")).size(), 512 * (1 + 2 * blocks));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemoSize, ::testing::Values(0, 1, 510, 511, 512, 513, 5000));

TEST(DbfMemo, EndMarkIsRefusedAndEditWritesFreshBlocks)
{
    TempFolder dir;
    std::string path = dir.file("M.DBF");
    makeTable(path, {"NOTE;M;10;0"});
    DbfTable t;
    t.open(path);
    t.append();
    t.setMemo("NOTE", "first");
    // The literal is split because in one piece the letter b would be read as a further hex digit
    // of the escape.
    EXPECT_THROW(t.setMemo("NOTE", std::string("a\x1A\x1A" "b")), DbfError);
    EXPECT_THROW(t.setMemo("NOTE", std::string("ends\x1A")), DbfError);
    EXPECT_THROW(t.setMemo("NOTE", std::string("one\x1A" "mark")), DbfError);
    // The refused memos leave the one that was set before them in place.
    EXPECT_EQ(t.memo("NOTE"), "first");
    t.post();
    t.edit();
    t.setMemo("NOTE", "second");
    t.post();
    EXPECT_EQ(t.memo("NOTE"), "second");
    // The changed memo goes to block 2 although "first" would have left room for it in block 1, so
    // the blocks of the old memo are not overwritten.
    EXPECT_EQ(std::string(t.raw("NOTE")), "         2");
    t.edit();
    t.setMemo("NOTE", "");
    t.post();
    // Setting an empty memo clears the block number instead of storing an empty memo in the file.
    EXPECT_EQ(std::string(t.raw("NOTE")), "          ");
    EXPECT_EQ(t.memo("NOTE"), "");
}

// A damaged memo header: new memos go at the end of the file (logged), never over other memos.
class MemoPointer : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(MemoPointer, PastTheEndIsReplacedByTheEndOfTheFile)
{
    TempFolder dir;
    std::string path = dir.file("M.DBF");
    makeTable(path, {"ID;N;3;0", "NOTE;M;10;0"});
    DbfTable t;
    t.open(path);
    t.append();
    t.setMemo("NOTE", "first memo");
    t.post();
    std::string memoFile = readFile(dir.file("M.DBT"));
    // The header and one block for the first memo, so the next free block is really 2; the values
    // tried all point past that.
    ASSERT_EQ(memoFile.size(), 1024u);
    std::uint32_t pointer = GetParam();
    // The header's first four bytes hold the next free block, low byte first.
    for (int i = 0; i < 4; ++i)
        memoFile[size_t(i)] = char((pointer >> (8 * i)) & 0xFF);
    writeFile(dir.file("M.DBT"), memoFile);

    std::vector<std::string> warnings;
    DbfTable::setWarningHandler([&](const std::string &w) { warnings.push_back(w); });
    // Two memos, so the second one also shows that the first left a usable position behind it.
    for (const char *memo : {"second", "third"}) {
        t.append();
        t.setMemo("NOTE", memo);
        t.post();
    }
    DbfTable::setWarningHandler(nullptr);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("M.DBT"), std::string::npos) << warnings[0];
    t.close();
    t.open(path);
    std::vector<std::string> memos;
    for (t.goTop(); !t.eof(); t.skip())
        memos.push_back(t.memo("NOTE"));
    EXPECT_EQ(memos, (std::vector<std::string>{"first memo", "second", "third"}));
    // Header, first memo, second and third in one block each: the false pointer has left no gap in
    // the file.
    EXPECT_EQ(readFile(dir.file("M.DBT")).size(), 512u * 4);
}

INSTANTIATE_TEST_SUITE_P(Pointers, MemoPointer, ::testing::Values(3u, 0x00FFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu),
                         [](const auto &row) { return "Block" + std::to_string(row.param); });

TEST(DbfMemo, FileOfTheLargestBlockNumberRefusesMore)
{
    TempFolder dir;
    std::string path = dir.file("M.DBF");
    makeTable(path, {"NOTE;M;10;0"});
    // A sparse memo file whose end is one block short of the largest block number.
    int fd = ::open(dir.file("M.DBT").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The cast comes before the multiplication, because the product, about 2 TiB, does not fit in
    // 32 bits. The blocks now end at number 4294967293, and the next one to be given out is
    // 4294967294.
    bool sparse = ::ftruncate(fd, off_t(0xFFFFFFFEu) * 512) == 0;
    ::close(fd);
    if (!sparse)
        GTEST_SKIP() << "the file system has no room for a sparse 2 TiB file";
    DbfTable t;
    t.open(path);
    t.append();
    // 600 bytes and the end marks take two blocks, the second of which would have the number
    // 4294967295.
    t.setMemo("NOTE", std::string(600, 'x')); // two blocks: one too many
    try {
        t.post();
        FAIL() << "posted";
    } catch (const DbfError &e) {
        EXPECT_NE(std::string(e.what()).find("M.DBT is full"), std::string::npos) << e.what();
    }
    // The failed post leaves the record in append state, so a shorter memo can be set and posted
    // without entering the record again.
    EXPECT_EQ(t.state(), DbfTable::State::Append);
    t.setMemo("NOTE", "fits");
    t.post();
    EXPECT_EQ(t.memo("NOTE"), "fits");
    // The largest number that is given out uses all ten characters of the memo field.
    EXPECT_EQ(std::string(t.raw("NOTE")), "4294967294");
    fd = ::open(dir.file("M.DBT").c_str(), O_RDWR);
    ASSERT_EQ(::ftruncate(fd, 0), 0); // give the space back at once
    ::close(fd);
}

// A damaged memo costs an error naming table, record and field, and never more memory than the
// memo file holds.
struct MemoDamage {
    // The apply function gets the bytes of the whole memo file and changes them in place; what is
    // a part of the error text.
    const char *label;
    std::function<void(std::string &memoFile)> apply;
    const char *what;
};

// GoogleTest finds this by its name and the argument's type and prints the label in place of the
// struct's raw bytes.
void PrintTo(const MemoDamage &c, std::ostream *os) { *os << c.label; }

class DamagedMemo : public ::testing::TestWithParam<MemoDamage> {};

TEST_P(DamagedMemo, ReadsAsDamageOfThatRecord)
{
    TempFolder dir;
    std::string path = dir.file("MEMO.DBF");
    makeTable(path, {"ID;N;3;0", "NOTE;M;10;0"});
    {
        DbfTable t;
        t.open(path);
        for (int i = 1; i <= 2; ++i) {
            t.append();
            t.setNumber("ID", i);
            t.setMemo("NOTE", std::string(1500, char('a' + i))); // blocks 1-3, 4-6
            t.post();
        }
    }
    std::string memoFile = readFile(dir.file("MEMO.DBT"));
    GetParam().apply(memoFile);
    writeFile(dir.file("MEMO.DBT"), memoFile);
    DbfTable t;
    t.open(path);
    // Only blocks from 4 on are damaged, so the memo of record 1 must still read in full.
    EXPECT_EQ(t.memo("NOTE"), std::string(1500, 'b'));
    t.goTo(2);
    try {
        t.memo("NOTE");
        FAIL() << "read a damaged memo";
    } catch (const DbfError &e) {
        std::string what = e.what();
        for (const char *part : {"MEMO.DBF", "MEMO.DBT", "NOTE", "record 2", GetParam().what})
            EXPECT_NE(what.find(part), std::string::npos) << what;
    }
    // The failed memo read leaves the record current, and its other fields can still be read.
    EXPECT_EQ(t.number("ID").mantissa, 2);
}

// Overwrites the start of block 4, where the second memo begins, with the eight-byte head of a
// dBase IV memo: four fixed bytes and the length, low byte first. Such a memo is read by its
// length and not up to an end mark, so a false length is what gets tested.
void dBase4Block(std::string &memoFile, std::uint32_t length)
{
    std::string head("\xFF\xFF\x08\x00", 4);
    for (int i = 0; i < 4; ++i)
        head += char((length >> (8 * i)) & 0xFF);
    memoFile.replace(4 * 512, 8, head);
}

// Each memo takes 1500 + 2 bytes and so three blocks. From block 4 to the end there are 3 * 512 =
// 1536 bytes, and a length of 1537 is one too many. CutShort ends the file 612 bytes into the
// second memo, well before its end mark, and BlockPastTheEnd cuts it exactly where block 4 would
// start.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMemo,
    ::testing::Values(
        MemoDamage{"LengthOf4GiB", [](std::string &m) { dBase4Block(m, 0xFFFFFFFFu); }, "more than"},
        MemoDamage{"LengthPastTheEnd", [](std::string &m) { dBase4Block(m, 3 * 512 + 1); }, "more than"},
        MemoDamage{"CutShort", [](std::string &m) { m.resize(5 * 512 + 100); }, "no end mark"},
        MemoDamage{"BlockPastTheEnd", [](std::string &m) { m.resize(4 * 512); }, "behind the end"}),
    [](const auto &row) { return std::string(row.param.label); });

// ---------------------------------------------------------------------------------------------------
// Pack, zap, copies.

TEST(DbfMaintenance, PackKeepsLiveRecordsAndMemosAndReportsProgress)
{
    TempFolder dir;
    std::string path = dir.file("P.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0", "NOTE;M;10;0"});
    {
        DbfTable t;
        t.open(path);
        for (const char *n : {"a", "b", "c", "d"}) {
            t.append();
            t.setText("NAME", n);
            t.setMemo("NOTE", std::string("memo of ") + n);
            t.post();
        }
        t.goTo(1);
        t.deleteRecord();
        t.goTo(3);
        t.deleteRecord();
        EXPECT_THROW(t.pack(), DbfError); // shared
    }
    // Kept for the comparison after the pack, which must not touch the memo file.
    std::string memoBefore = readFile(dir.file("P.DBT"));
    DbfTable t;
    t.open(path, DbfTable::OpenMode::Exclusive);
    std::vector<std::string> progress;
    t.setProgressHandler([&](int kind, std::int64_t current, std::int64_t total) {
        progress.push_back(std::to_string(kind) + "/" + std::to_string(current) + "/" +
                           std::to_string(total));
    });
    t.pack();
    // One call with kind -1 opens the pass, then there is one for each record read. The deleted
    // ones count as well, so the total is 4 and not the 2 that remain.
    EXPECT_EQ(progress, (std::vector<std::string>{"-1/0/4", "0/1/4", "0/2/4", "0/3/4", "0/4/4"}));
    EXPECT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(walkNames(t), (std::vector<std::string>{"b", "d"}));
    t.goTop();
    EXPECT_EQ(t.memo("NOTE"), "memo of b");
    // The memos stay in their blocks, so the block numbers in the records that were kept remain
    // valid, and the memos of dropped records still take up space.
    EXPECT_EQ(readFile(dir.file("P.DBT")), memoBefore);
    t.close();
    std::string bytes = readFile(path);
    // Four descriptors need no more than 32 * 4 + 1 bytes with the file header and end mark, and
    // the two remaining records take 1 + 10 + 5 + 10 = 26 bytes each.
    EXPECT_EQ(bytes.size(), 32u * 4 + 1 + 2 * 26 + 1);
    // grep -c prints the number of matching names, so "0\n" means that the pack left no temporary
    // file in the folder.
    EXPECT_EQ(dbftest::runCommand("ls '" + dir.path() + "' | grep -c tmp"), "0\n");
}

TEST(DbfMaintenance, ZapEmptiesTableAndMemoFile)
{
    TempFolder dir;
    std::string path = dir.file("Z.DBF");
    makeTable(path, {"NAME;C;10;0", "NOTE;M;10;0"});
    DbfTable t;
    t.open(path, DbfTable::OpenMode::Exclusive);
    t.append();
    t.setMemo("NOTE", std::string(3000, 'x'));
    t.post();
    t.zap();
    EXPECT_EQ(t.recordCount(), 0u);
    EXPECT_TRUE(t.eof());
    // Only the header block is left; the memo of 3000 bytes is gone with its record.
    EXPECT_EQ(readFile(dir.file("Z.DBT")).size(), 512u);
    // A memo written after the zap shows that the position for new memos was set back together
    // with the file.
    t.append();
    t.setMemo("NOTE", "again");
    t.post();
    t.close();
    t.open(path);
    EXPECT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.memo("NOTE"), "again");
}

TEST(DbfMaintenance, CopyStructureAndCopyRecordConvertByName)
{
    TempFolder dir;
    std::string from = dir.file("FROM.DBF");
    makeTable(from, {"NAME;C;10;0", "AMT;N;8;2", "DAY;D;8;0", "NOTE;M;10;0", "ONLYHERE;C;2;0"});
    DbfTable src;
    src.open(from);
    src.append();
    src.setText("NAME", "widget");
    src.setText("AMT", "12.35");
    src.setText("DAY", "20240102");
    src.setMemo("NOTE", "bytes \xA6 here");
    src.post();

    std::string copy = dir.file("COPY.DBF");
    src.copyStructure(copy);
    // The copy exists by now, and an existing file is not replaced.
    EXPECT_THROW(src.copyStructure(copy), DbfError);
    DbfTable same;
    same.open(copy);
    EXPECT_EQ(same.fieldSpecs(), src.fieldSpecs());
    EXPECT_EQ(same.recordCount(), 0u);
    same.append();
    src.copyRecord(same);
    same.post();
    // The first 27 bytes are the deletion mark, NAME, AMT and DAY, 1 + 10 + 8 + 8. The memo field
    // behind them holds a block number that belongs to its own memo file, so the memo is compared
    // by its text.
    EXPECT_EQ(same.recordBytes().substr(0, 27), src.recordBytes().substr(0, 27));
    EXPECT_EQ(same.memo("NOTE"), "bytes \xA6 here");

    std::string other = dir.file("OTHER.DBF");
    // Fields are matched by name in any case, whatever their order, and their values converted:
    // the memo and the date become text here. ONLYHERE has no counterpart and is skipped, and
    // EXTRA has no source and stays blank.
    makeTable(other, {"amt;N;6;1", "name;C;4;0", "NOTE;C;20;0", "DAY;C;8;0", "EXTRA;L;1;0"});
    DbfTable o;
    o.open(other);
    o.append();
    src.copyRecord(o);
    o.post();
    // 12.35 loses one decimal and rounds to 12.4, while the name is cut to the four characters of
    // its new field.
    EXPECT_EQ(std::string(o.raw("AMT")), "  12.4");
    EXPECT_EQ(std::string(o.raw("NAME")), "widg");
    EXPECT_EQ(std::string(o.raw("NOTE")), "bytes \xA6 here        ");
    EXPECT_EQ(std::string(o.raw("DAY")), "20240102");
    EXPECT_EQ(std::string(o.raw("EXTRA")), " ");

    std::string tooSmall = dir.file("SMALL.DBF");
    makeTable(tooSmall, {"AMT;N;1;0"});
    DbfTable s;
    s.open(tooSmall);
    s.append();
    // 12.35 rounds to 12, which has two digits for a field of one, and a number is refused and not
    // cut.
    EXPECT_THROW(src.copyRecord(s), DbfError);
}

TEST(DbfMaintenance, RenameReplaceAndRemoveNeedTheTableFree)
{
    TempFolder dir;
    std::string path = dir.file("R.dbf");
    makeTable(path, {"NOTE;M;10;0"});
    {
        DbfTable user;
        user.open(path);
        EXPECT_THROW(DbfTable::rename(path, dir.file("R.old.dbf")), DbfLockError);
        EXPECT_THROW(DbfTable::remove(path), DbfLockError);
    }
    // The table is free again because user was closed at the end of the block. The memo file moves
    // together with the table.
    DbfTable::rename(path, dir.file("R.old.dbf"));
    EXPECT_FALSE(dbftest::fileExists(path));
    EXPECT_FALSE(dbftest::fileExists(dir.file("R.dbt")));
    EXPECT_TRUE(dbftest::fileExists(dir.file("R.old.dbt")));
    makeTable(path, {"NAME;C;10;0"});
    {
        DbfTable user;
        user.open(dir.file("R.old.dbf"));
        // The second path is the one moved over the first, and here it is that source which is in
        // use, so a lock error must come before either table is touched.
        EXPECT_THROW(DbfTable::replace(path, dir.file("R.old.dbf")), DbfLockError);
    }
    DbfTable::replace(path, dir.file("R.old.dbf"));
    EXPECT_FALSE(dbftest::fileExists(dir.file("R.old.dbf")));
    // The table replaced had no memo file, and the one taking its place brings its own along.
    EXPECT_TRUE(dbftest::fileExists(dir.file("R.dbt")));
    {
        DbfTable t;
        t.open(path);
        EXPECT_EQ(t.fieldSpecs(), std::vector<std::string>{"NOTE;M;10;0"});
    }
    DbfTable::rename(path, dir.file("R.old.dbf"));
    DbfTable::remove(dir.file("R.old.dbf"));
    EXPECT_FALSE(dbftest::fileExists(dir.file("R.old.dbf")));
    EXPECT_FALSE(dbftest::fileExists(dir.file("R.old.dbt")));
}

// ---------------------------------------------------------------------------------------------------
// Locks between two table objects of one process (each has its own file description).

TEST(DbfLocks, RecordLocksExcludeOtherObjects)
{
    TempFolder dir;
    std::string path = dir.file("L.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a", "b"});
    DbfTable a, b;
    a.open(path);
    b.open(path);
    // A lock taken by hand, which a later edit and post by the same object leave in place until
    // unlockRecord.
    ASSERT_TRUE(a.tryLockRecord(1));
    EXPECT_TRUE(a.isRecordLocked(1));
    EXPECT_FALSE(b.tryLockRecord(1));
    EXPECT_TRUE(b.tryLockRecord(2));
    b.unlockRecord(2);

    // b's edit of a record that a holds fails at once and changes nothing.
    b.goTo(1);
    try {
        b.edit();
        FAIL() << "edit without the lock";
    } catch (const DbfLockError &e) {
        EXPECT_NE(std::string(e.what()).find("L.DBF"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("record 1"), std::string::npos);
    }
    // Failing to get the lock leaves b in browse, so it can try again later.
    EXPECT_EQ(b.state(), DbfTable::State::Browse);

    // Lost updates: b's buffer is stale until its lock re-reads the record.
    a.goTo(1);
    a.edit();
    a.setText("NAME", "by a");
    a.post();
    a.unlockRecord(1);
    // A plain read still shows the old bytes, because b has not read the record since a changed
    // it.
    EXPECT_EQ(b.text("NAME"), "a         ");
    b.edit(); // takes and later releases the lock itself
    // The edit takes the lock and then reads the record again, so b changes what a wrote and does
    // not put the old name back.
    EXPECT_EQ(b.text("NAME"), "by a      ");
    EXPECT_FALSE(a.tryLockRecord(1));
    b.setText("NAME", "by b");
    b.post();
    EXPECT_TRUE(a.tryLockRecord(1));
    // Taking the lock has read the current record afresh, so a sees the change without moving.
    EXPECT_EQ(a.text("NAME"), "by b      ");
    a.unlockAll();
    EXPECT_FALSE(a.isRecordLocked(1));
}

// Global because the test point handler is a plain function pointer without any state of its own;
// ShortWaits sets it back to 0.
int waitRounds = 0;

void countWaitRounds(const char *point)
{
    if (std::string(point) == "append:wait-round")
        ++waitRounds;
}

// Short lock waits for one test, counted through the test point.
struct ShortWaits {
    // Sets the given number of rounds, one millisecond apart, for both appends and indexes, so
    // that a test expecting a lock error does not sit through the normal waits.
    explicit ShortWaits(int rounds)
    {
        LockWaits w;
        w.append = {rounds, std::chrono::milliseconds(1)};
        w.index = {rounds, std::chrono::milliseconds(1)};
        setLockWaits(w);
        waitRounds = 0;
        setTestPointHandler(countWaitRounds);
    }
    // Runs as well when an assertion returns early or an exception leaves the scope, so the short
    // waits cannot carry over into later tests.
    ~ShortWaits()
    {
        setLockWaits(LockWaits());
        setTestPointHandler(nullptr);
    }
};

TEST(DbfLocks, FileLockExcludesRecordLocksAndAppends)
{
    TempFolder dir;
    std::string path = dir.file("F.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a", "b"});
    DbfTable a, b;
    a.open(path);
    b.open(path);
    ASSERT_TRUE(b.tryLockRecord(2));
    // A single record lock held by someone else is enough to keep the whole table from being
    // locked.
    EXPECT_FALSE(a.lockFile());
    b.unlockAll();
    ASSERT_TRUE(a.lockFile());
    EXPECT_TRUE(a.isFileLocked());
    EXPECT_TRUE(a.tryLockRecord(1)); // implied
    a.unlockRecord(1);               // does not open a hole in the file lock
    EXPECT_FALSE(b.tryLockRecord(1));
    EXPECT_FALSE(b.lockFile());
    // Starting an append needs no lock; only the post writes to the file and meets a's file lock.
    b.append();
    b.setText("NAME", "late");
    {
        ShortWaits waits(3);
        try {
            b.post();
            FAIL() << "appended under another's file lock";
        } catch (const DbfLockError &e) {
            EXPECT_NE(std::string(e.what()).find("F.DBF"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("whole table"), std::string::npos) << e.what();
        }
        // The post went through all three rounds before it gave up.
        EXPECT_EQ(waitRounds, 3);
    }
    EXPECT_EQ(b.state(), DbfTable::State::Append); // the caller may try again
    b.cancel();
    a.append(); // the lock holder itself may append
    a.setText("NAME", "mine");
    a.post();
    a.unlockFile();
    EXPECT_TRUE(b.tryLockRecord(1));
    // The two records from the start and the one a added; b's cancelled append has left none. b
    // gets the new count without reopening.
    EXPECT_EQ(b.recordCount(), 3u);
}

TEST(DbfLocks, HeldAppendByteSpansTheHoldersAppendsAndKeepsOthersOut)
{
    TempFolder dir;
    std::string path = dir.file("H.DBF");
    makeTable(path, {"NAME;C;10;0"});
    DbfTable a, b;
    a.open(path);
    b.open(path);
    // Without this hold the lock for adding records is taken by each post alone; with it, a can
    // add several records with none of another user in between.
    a.lockAppend();
    EXPECT_TRUE(a.isAppendLocked());
    for (const char *name : {"one", "two"}) { // the hold outlives each of the holder's appends
        a.append();
        a.setText("NAME", name);
        a.post();
        EXPECT_TRUE(a.isAppendLocked());
        b.append();
        b.setText("NAME", "other");
        // Created anew in each turn of the loop, so the count starts from 0 both times.
        ShortWaits waits(2);
        EXPECT_THROW(b.post(), DbfLockError);
        EXPECT_EQ(waitRounds, 2);
        b.cancel();
    }
    {
        // One round is enough, because a holds the byte for the whole block.
        ShortWaits waits(1);
        EXPECT_THROW(b.lockAppend(), DbfLockError);
    }
    EXPECT_FALSE(b.isAppendLocked());
    a.unlockAppend();
    EXPECT_FALSE(a.isAppendLocked());
    b.lockAppend();
    b.append();
    b.setText("NAME", "other");
    b.post();
    b.close(); // closing gives the byte back
    a.append();
    a.setText("NAME", "three");
    a.post();
    // one, two, other and three; the two appends that b had to cancel are not in the file.
    EXPECT_EQ(a.recordCount(), 4u);
}

TEST(DbfLocks, FileLockKeepsTheRecordLocksOfItsHolder)
{
    TempFolder dir;
    std::string path = dir.file("K.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a", "b", "c", "d"});
    DbfTable a, b;
    a.open(path);
    b.open(path);
    // These record locks are older than the file lock, which must not swallow them when it ends.
    ASSERT_TRUE(a.tryLockRecord(1));
    ASSERT_TRUE(a.tryLockRecord(3));
    ASSERT_TRUE(a.lockFile());
    EXPECT_TRUE(a.tryLockRecord(4)); // taken under the file lock, kept after it
    a.unlockRecord(3);               // given back under the file lock
    a.unlockFile();
    EXPECT_TRUE(a.isRecordLocked(1));
    EXPECT_FALSE(a.isRecordLocked(3));
    EXPECT_TRUE(a.isRecordLocked(4));
    EXPECT_FALSE(b.tryLockRecord(1));
    EXPECT_TRUE(b.tryLockRecord(2));
    EXPECT_TRUE(b.tryLockRecord(3));
    EXPECT_FALSE(b.tryLockRecord(4));
    // b's locks on records 2 and 3 would otherwise keep a from locking the file again.
    b.unlockAll();
    EXPECT_TRUE(a.lockFile()); // taken again over the held records
    // Gives back the file lock and the record locks below it together, unlike unlockFile.
    a.unlockAll();
    EXPECT_FALSE(a.isRecordLocked(1));
    EXPECT_TRUE(b.tryLockRecord(1));
    EXPECT_TRUE(b.tryLockRecord(4));
}

TEST(DbfLocks, ExclusiveAndSharedOpenersExcludeEachOther)
{
    TempFolder dir;
    std::string path = dir.file("X.DBF");
    makeTable(path, {"NAME;C;10;0"});
    DbfTable a, b;
    a.open(path);
    // The exclusive open fails as long as a single shared opener is there, and the other way round
    // further down.
    EXPECT_THROW(b.open(path, DbfTable::OpenMode::Exclusive), DbfLockError);
    a.close();
    b.open(path, DbfTable::OpenMode::Exclusive);
    EXPECT_TRUE(b.isExclusive());
    try {
        a.open(path);
        FAIL() << "shared open of an exclusive table";
    } catch (const DbfLockError &e) {
        EXPECT_NE(std::string(e.what()).find("exclusive"), std::string::npos);
    }
    // An exclusive opener may go on using the lock calls; they succeed, since nobody else can hold
    // anything.
    EXPECT_TRUE(b.tryLockRecord(1));
    EXPECT_TRUE(b.lockFile());
}

TEST(DbfLocks, RetryGivesUpAfterItsTries)
{
    int calls = 0;
    // The condition would come true at the sixth call, but only three are allowed. The second
    // retry stops at its second call although eight are left.
    EXPECT_FALSE(retry(3, std::chrono::milliseconds(1), [&] { return ++calls > 5; }));
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_TRUE(retry(10, std::chrono::milliseconds(1), [&] { return ++calls == 2; }));
    EXPECT_EQ(calls, 2);
}

} // namespace

// Read-ahead gives every record as a plain read does, in file order and out of it; a change by
// another opener shows once the record's block is read again or the record is refreshed.
TEST(DbfNavigation, ReadAheadGivesWhatPlainReadsGive)
{
    TempFolder dir;
    std::string path = dir.file("ahead.dbf");
    // 256 records of 256 bytes are a block of 65536, so the 600 records spread over three blocks,
    // with borders after 256 and 512.
    makeTable(path, {"NAME;C;250;0", "ID;N;5;0"}); // 256-byte records: 256 to a block
    std::vector<std::string> names;
    for (int i = 1; i <= 600; ++i)
        names.push_back("r" + std::to_string(i));
    fillNamed(path, names);
    DbfTable t;
    t.open(path, DbfTable::OpenMode::ReadOnly);
    t.setReadAhead(true);
    std::vector<std::uint32_t> visits;
    for (std::uint32_t n = 1; n <= 600; ++n)
        visits.push_back(n);
    // Jumps back and forth between blocks, crosses the border from 257 to 256 backwards, and ends
    // at 601, one past the last record.
    for (std::uint32_t n : {300u, 2u, 3u, 599u, 600u, 257u, 256u, 601u})
        visits.push_back(n);
    for (std::uint32_t n : visits) {
        t.goTo(n);
        EXPECT_EQ(t.eof(), n > 600) << n;
        if (n <= 600) {
            EXPECT_EQ(t.number("ID").mantissa, n) << n;
        }
    }

    t.setReadAhead(true);
    t.goTo(1); // reads records 1 to 256 in one block
    {
        DbfTable w;
        w.open(path);
        w.goTo(2);
        w.edit();
        w.setText("NAME", "changed");
        w.post();
    }
    t.goTo(2);
    // Record 2 came with the block read for record 1, before the other opener changed it, so the
    // old name is still what is seen.
    EXPECT_EQ(t.raw("NAME").substr(0, 2), "r2");
    // Reads the current record from the file again, past the block held in memory.
    t.refresh();
    EXPECT_EQ(t.raw("NAME").substr(0, 7), "changed");

    DbfTable shared;
    shared.open(path);
    // Refused for a shared table, whose records others may change at any time, which a block read
    // in advance would hide.
    EXPECT_THROW(shared.setReadAhead(true), DbfError);
}

TEST(DbfOpen, ReadOnlyReadsAndRefusesChanges)
{
    TempFolder dir;
    std::string path = dir.file("r.dbf");
    makeTable(path, {"NAME;C;10;0"});
    {
        DbfTable w;
        w.open(path);
        w.append();
        w.setText("NAME", "kept");
        w.post();
    }
    const std::string before = readFile(path);
    DbfTable t;
    t.open(path, DbfTable::OpenMode::ReadOnly);
    EXPECT_EQ(walkNames(t), (std::vector<std::string>{"kept"}));
    EXPECT_THROW(t.append(), DbfError);
    // Makes a record current, so that the edit is refused because of the open mode and not for
    // want of a record.
    t.goTop();
    EXPECT_THROW(t.edit(), DbfError);
    t.close();
    // Not a byte differs, the date of the last update in the header included.
    EXPECT_EQ(readFile(path), before);
}

namespace {

// A run lock against the single record locks of another user.
TEST(DbfLocks, RunLocksExcludeSingleRecordLocksBothWays)
{
    TempFolder dir;
    std::string path = dir.file("R.DBF");
    makeTable(path, {"NAME;C;10;0", "ID;N;5;0"});
    fillNamed(path, {"a", "b", "c", "d", "e"});
    DbfTable a, b;
    a.open(path);
    b.open(path);
    ASSERT_TRUE(b.tryLockRecord(4));
    EXPECT_FALSE(a.tryLockRecords(2, 4)); // one of them held: none taken
    EXPECT_FALSE(a.isRecordLocked(2));
    // Record 2 was free when a asked for the run, and b can take it now, so the failed attempt has
    // kept nothing.
    EXPECT_TRUE(b.tryLockRecord(2));
    b.unlockAll();
    // The run includes both of its ends: records 2, 3 and 4.
    ASSERT_TRUE(a.tryLockRecords(2, 4));
    for (std::uint32_t n : {2u, 3u, 4u})
        EXPECT_TRUE(a.isRecordLocked(n)) << n;
    EXPECT_FALSE(b.tryLockRecord(3));
    EXPECT_TRUE(b.tryLockRecord(5));
    // The run's records let go; a record held beside it stays held.
    ASSERT_TRUE(a.tryLockRecord(1));
    a.unlockRecords(2, 4);
    for (std::uint32_t n : {2u, 3u, 4u})
        EXPECT_FALSE(a.isRecordLocked(n)) << n;
    EXPECT_TRUE(a.isRecordLocked(1));
    EXPECT_TRUE(b.tryLockRecord(3));
    // Record numbers start at 1, so a run from 0 is an error and not just a lock that cannot be
    // had.
    EXPECT_THROW(a.tryLockRecords(0, 2), DbfError);
}

} // namespace
