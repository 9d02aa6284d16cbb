// Indexes read by Perl XBase::Index, and indexes written by an independent Python writer read by us.

#include "dbf/NtxTable.h"
#include "support/TestPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <sys/wait.h>

using namespace norvik::dbf;
using norvik::test::TempFolder;

namespace {

// Checks that NTX index files mean the same to this library and to other programs, in both
// directions. In the first suite random rows go into a DBF table, NtxTable builds indexes over
// them, and a Perl script lists each index as key and record number, compared with keys worked out
// here by small helpers and a sort. In the second a Python script writes the indexes, and NtxTable
// attaches, walks, seeks and updates them before Perl reads one back. Both suites end with
// verify() or a Perl walk over files that NtxTable wrote.
const int Rows = norvik::test::sanitized() ? 20000 : 100000;

const std::string TestDir = NORVIK_TEST_DIR;

// Runs a shell command and returns its whole standard output. A child that exits non-zero or dies
// from a signal fails the current test with the command shown, so callers may ignore the result.
// With empty input no redirection is added.
std::string run(const std::string &command, const std::string &input = {})
{
    // Input goes through a file so that a large output cannot block the writer.
    std::string cmd = command;
    std::string inputFile;
    if (!input.empty()) {
        // mkstemp overwrites the X's in place, so the name must be a writable array and not a
        // string literal.
        char name[] = "/tmp/norvik-ntx-input-XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, input.data(), input.size()), ssize_t(input.size()));
        ::close(fd);
        inputFile = name;
        cmd += " < '" + inputFile + "'";
    }
    std::string out;
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    // Reads to end of output before pclose, which then waits for the child and gives its exit
    // status.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    // The input file can go only after pclose, since the child reads it while it runs.
    if (!inputFile.empty())
        ::unlink(inputFile.c_str());
    return out;
}

// A newline at the end of the text adds no empty last entry, so the count equals the number of
// index entries printed. Trailing blanks stay, because they belong to the keys.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Returns one line per index entry in index order: the key, a tab, then the record number.
std::vector<std::string> perlWalk(const std::string &file, char type, int decimals)
{
    return lines(
        run("perl '" + TestDir + "/ntx_walk.pl' '" + file + "' " + type + " " + std::to_string(decimals)));
}

// Key helpers written from the xBase definitions, independent of the expression code.
std::string pad(std::string s, size_t n)
{
    // resize also cuts: a string longer than n loses its tail, so the result is exactly n
    // characters.
    s.resize(n, ' ');
    return s;
}
std::string padL(std::string s, size_t n)
{
    // Text that is too long keeps its left n characters, not its right ones.
    if (s.size() >= n)
        return s.substr(0, n);
    return std::string(n - s.size(), ' ') + s;
}
std::string up(std::string s)
{
    // Only a to z change, so the result does not depend on the locale.
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}
std::string ltrim(const std::string &s)
{
    const size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}
std::string alltrim(const std::string &s)
{
    std::string r = ltrim(s);
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}
std::string cents(std::int64_t c)
{
    char buf[32];
    // The sign is printed apart from the digits because -50 / 100 is 0 and would lose it: -50
    // gives "-0.50", and -1234 gives "-12.34".
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", (long long)(std::llabs(c) / 100),
                  (long long)(std::llabs(c) % 100));
    return buf;
}

using Row = std::vector<std::string>; // field values as stored (C padded to width)

struct IndexCase {
    std::string file, key, cond;
    char type; // how Perl reads it
    int decimals;
    // The key line Perl should print for a row ("" = not in the index), and for N the number to sort.
    std::function<std::string(const Row &)> expected;
    // Left empty for character indexes, where the key line itself gives the order.
    std::function<double(const Row &)> number;
};

// One table with its indexes. The strings returned by row must stand in the same order as specs,
// as both are matched by position.
struct TableCase {
    const char *name;
    std::vector<std::string> specs;
    std::function<Row(std::mt19937 &)> row;
    std::vector<IndexCase> indexes;
};

// Found by GoogleTest through argument lookup, so a failing case is reported by table name and not
// as raw bytes.
void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

class PerlReadsOurIndexes : public ::testing::TestWithParam<TableCase> {};

TEST_P(PerlReadsOurIndexes, KeysInOrderEachRecordOnceWhereForHolds)
{
    const TableCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.file(std::string(c.name) + ".DBF");
    DbfTable::create(path, c.specs, false);
    NtxTable t;
    t.open(path, DbfTable::OpenMode::Exclusive);
    std::vector<DbfField> fields;
    for (const std::string &s : c.specs)
        fields.push_back(parseFieldSpec(s));
    // A fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::vector<Row> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        Row r = c.row(rng);
        t.table().append();
        for (size_t f = 0; f < fields.size(); ++f) {
            t.table().setText(int(f), r[f]);
            // The table gets the bare text, but the expected keys need the stored form. For a C
            // field of 16, "C5" becomes "C5" and 14 blanks.
            if (fields[f].type == 'C')
                r[f] = pad(r[f], size_t(fields[f].length));
        }
        t.table().post();
        rows.push_back(std::move(r));
    }
    for (const IndexCase &ic : c.indexes) {
        t.createIndex(dir.file(ic.file), ic.key, ic.cond);
        struct E {
            std::string line;
            double number;
            std::uint32_t rec;
        };
        std::vector<E> want;
        for (std::uint32_t i = 0; i < rows.size(); ++i) {
            const std::string k = ic.expected(rows[i]);
            if (!k.empty())
                want.push_back({k, ic.number ? ic.number(rows[i]) : 0, i + 1});
        }
        // Numbers must be compared as numbers, since as text "10.00" would come before "9.00".
        // Equal keys are expected in record order, so the record number settles ties.
        std::stable_sort(want.begin(), want.end(), [&](const E &a, const E &b) {
            if (ic.type == 'N')
                return a.number != b.number ? a.number < b.number : a.rec < b.rec;
            return a.line != b.line ? a.line < b.line : a.rec < b.rec;
        });
        const std::vector<std::string> got = perlWalk(dir.file(ic.file), ic.type, ic.decimals);
        // Must stop the test on a mismatch, because the loop below indexes got by the size of
        // want.
        ASSERT_EQ(got.size(), want.size()) << ic.file;
        for (size_t i = 0; i < want.size(); ++i) {
            const std::string line = want[i].line + "\t" + std::to_string(want[i].rec);
            ASSERT_EQ(got[i], line) << ic.file << " entry " << i;
        }
    }
    std::vector<std::string> files;
    for (const IndexCase &ic : c.indexes)
        files.push_back(dir.file(ic.file));
    t.attach(files);
    const std::vector<std::string> problems = t.verify();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// PAY stands twice, so about two rows in five are dropped by the FOR condition that excludes it.
const char *const Types[] = {"PUR", "CHG", "PAY", "LBY", "PAY"};

TableCase invoices()
{
    // 2.106: the invoice header indexes (date keys with a blank date, FOR conditions, negatives)
    TableCase c{"INVHEAD",
        {"NUMBER;C;9;0", "CUSTOMER;C;16;0", "INVDATE;D;8;0", "TR_TYPE;C;3;0", "OWING;N;10;2"},
        [](std::mt19937 &rng) {
            // About one date in 50 stays blank. Days stop at 28 so that each date exists in its
            // month.
            char date[16] = "";
            if (rng() % 50)
                std::snprintf(date, sizeof date, "%04u%02u%02u", 2023 + unsigned(rng() % 2),
                    1 + unsigned(rng() % 12), 1 + unsigned(rng() % 28));
            // A quarter of the amounts are exactly zero, so that OWING <> 0 has rows to leave out;
            // the rest run from -1000.00 to 1000.00.
            const std::int64_t owing = (rng() % 4 == 0) ? 0 : std::int64_t(rng() % 200001) - 100000;
            return Row{std::to_string(rng() % 1000000), "C" + std::to_string(rng() % 700), date,
                Types[rng() % 5], cents(owing)};
        },
        {}};
    // A blank date still takes eight places in the key, otherwise tr_type would move left. The
    // index lambdas copy this helper, as they outlive the function.
    auto date = [](const Row &r) { return r[2].empty() ? std::string(8, ' ') : r[2]; };
    auto owing = [](const Row &r) { return std::stod(r[4]); };
    c.indexes.push_back({"INVDATE1.NTX", "(customer+DTOS(invdate)+tr_type)", "", 'C', 0,
                         [=](const Row &r) { return r[1] + date(r) + r[3]; }, {}});
    // The negation covers the whole substring test. An empty result marks a row as left out, which
    // cannot clash with a real key because each customer starts with "C".
    c.indexes.push_back({"INVOWING.NTX", "(customer)", "OWING > 0 AND !\"PAY\" $ TR_TYPE", 'C', 0,
        [=](const Row &r) {
            return owing(r) > 0 && r[3].find("PAY") == std::string::npos ? r[1] : std::string();
        },
        {}});
    c.indexes.push_back({"ALLOWING.NTX", "(customer)", "OWING <> 0", 'C', 0,
                         [=](const Row &r) { return owing(r) != 0 ? r[1] : std::string(); }, {}});
    c.indexes.push_back({"OWING.NTX", "OWING", "", 'N', 2, [](const Row &r) {
                             char b[32];
                             std::snprintf(b, sizeof b, "%.2f", std::stod(r[4]));
                             return std::string(b);
                         },
                         owing});
    return c;
}

TableCase items()
{
    // 2.108: the item table's keys (trims, padding both ways, DESCEND of a number)
    TableCase c{"PLU__100", {"PLU_NUM;C;16;0", "PSTATUS;C;2;0", "UPDATEFLAG;N;6;0"},
                [](std::mt19937 &rng) {
                    // Up to two leading blanks and mixed case give the trims and Upper something
                    // to change. At most 12 characters result, which fits the field of 16.
                    std::string plu(rng() % 3, ' ');
                    const char *letters = "abcXYZ0123456789";
                    for (int i = 0, n = 1 + int(rng() % 10); i < n; ++i)
                        plu += letters[rng() % 16];
                    return Row{
                        plu, rng() % 10 ? " " : "#", std::to_string(std::int64_t(rng() % 20001) - 10000)};
                },
                {}};
    // Trimming shortens the key, and padding restores its width: "  ab1" becomes "AB1" and 13
    // blanks here, and 13 blanks and "AB1" in the PadL index below.
    c.indexes.push_back({"PLNML100.NTX", "PadR(LTrim(Upper(plu_num)),16)", "", 'C', 0,
                         [](const Row &r) { return pad(ltrim(up(r[0])), 16); }, {}});
    c.indexes.push_back({"PLNUL100.NTX", "PadL(AllTrim(Upper(plu_num)),16)", "", 'C', 0,
                         [](const Row &r) { return padL(alltrim(up(r[0])), 16); }, {}});
    c.indexes.push_back({"UPDFL100.NTX", "Descend(updateflag)", "", 'N', 0,
                         [](const Row &r) {
                             // Negated as an integer so that zero prints as "0"; a negated
                             // floating zero would print with a minus sign. An updateflag of 250
                             // gives the key -250, so larger values come first.
                             const long long v = -std::stoll(r[2]);
                             return std::to_string(v);
                         },
                         [](const Row &r) { return -std::stod(r[2]); }});
    return c;
}

TableCase stock()
{
    // 2.117: stock keys joined from several upper-cased fields and a date
    TableCase c{"STOCK10_", {"STOKCODE;C;16;0", "STKGROUP;C;6;0", "SUP_CODE;C;8;0", "TRDATE;D;8;0"},
                [](std::mt19937 &rng) {
                    char date[16];
                    std::snprintf(date, sizeof date, "2024%02u%02u", 1 + unsigned(rng() % 12),
                        1 + unsigned(rng() % 28));
                    return Row{"st" + std::to_string(rng() % 5000), "g" + std::to_string(rng() % 20),
                               "Sup" + std::to_string(rng() % 50), date};
                },
                {}};
    // The key joins the fields in reverse table order, each at full width: 8 + 6 + 16 = 30
    // characters.
    c.indexes.push_back({"SSUPC10_.NTX", "Upper(sup_code)+Upper(stkgroup)+Upper(stokcode)", "", 'C', 0,
                         [](const Row &r) { return up(r[2]) + up(r[1]) + up(r[0]); }, {}});
    c.indexes.push_back({"STLOG10_.NTX", "UPPER(STOKCODE) + DTOS(TRDATE)", "", 'C', 0,
                         [](const Row &r) { return up(r[0]) + r[3]; }, {}});
    return c;
}

INSTANTIATE_TEST_SUITE_P(Tables, PerlReadsOurIndexes, ::testing::Values(invoices(), items(), stock()));

// ---------------------------------------------------------------------------------------------

class PythonWrittenIndex : public ::testing::TestWithParam<int> {};

// Takes indexes this library did not build through reading, seeking and updating. The table and
// the rows vector are kept in step throughout, with record n at rows[n - 1].
TEST_P(PythonWrittenIndex, ReadsSeeksAndTakesChanges)
{
    const int fill = GetParam();
    TempFolder dir;
    const std::string path = dir.file("ITEMS.DBF");
    DbfTable::create(path, {"CODE;C;10;0", "AMT;N;8;2"}, false);
    NtxTable t;
    t.open(path);
    std::mt19937 rng(77);
    struct R {
        std::string code;
        std::int64_t cents;
    };
    std::vector<R> rows;
    std::string codeInput, amtInput;
    for (int i = 0; i < 3000; ++i) {
        std::string code;
        for (int k = 0, n = 2 + int(rng() % 5); k < n; ++k)
            code += "aBcD1234"[rng() % 8];
        const std::int64_t c = std::int64_t(rng() % 2000001) - 1000000;
        rows.push_back({code, c});
        t.table().append();
        t.table().setText("CODE", code);
        t.table().setNumber("AMT", c, 2);
        t.table().post();
        std::string hex;
        // Keys travel as hex so that their trailing blanks survive the text input: "aB1" is sent
        // as 41423120202020202020. The unsigned type keeps each byte at two digits.
        for (unsigned char ch : up(pad(code, 10))) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", ch);
            hex += b;
        }
        codeInput += std::to_string(i + 1) + "\t" + hex + "\n";
        amtInput += std::to_string(i + 1) + "\t" + cents(c) + "\n";
    }
    const std::string writer = "/usr/bin/python3 '" + TestDir + "/ntx_writer.py' ";
    // Zero means the argument is left off, so the script uses its own default.
    const std::string fillArg = fill ? " " + std::to_string(fill) : "";
    run(writer + "'" + dir.file("CODE.NTX") + "' 'UPPER(CODE)' 10 0 C" + fillArg, codeInput);
    run(writer + "'" + dir.file("AMT.NTX") + "' AMT 8 2 N" + fillArg, amtInput);

    t.attach({dir.file("CODE.NTX"), dir.file("AMT.NTX")});
    std::vector<std::string> problems = t.verify(); // structure, order, and every key equal to ours
    ASSERT_TRUE(problems.empty()) << problems.front();

    // Leaves the chosen order active, so code that seeks afterwards sets its own order first.
    auto walk = [&](const char *order) {
        t.setOrder(order);
        std::vector<std::uint32_t> v;
        for (t.goTop(); !t.eof(); t.skip())
            v.push_back(t.recNo());
        return v;
    };
    // Sorts record numbers that start as 1, 2, 3 and so on. The stable sort keeps equal keys in
    // record order, which the walk must match.
    auto expectedBy = [&](auto less) {
        std::vector<std::uint32_t> v(rows.size());
        for (std::uint32_t i = 0; i < v.size(); ++i)
            v[i] = i + 1;
        std::stable_sort(v.begin(), v.end(), [&](std::uint32_t a, std::uint32_t b) {
            return less(rows[a - 1], rows[b - 1]);
        });
        return v;
    };
    EXPECT_EQ(walk("CODE"),
        expectedBy([](const R &a, const R &b) { return up(pad(a.code, 10)) < up(pad(b.code, 10)); }));
    EXPECT_EQ(walk("AMT"), expectedBy([](const R &a, const R &b) { return a.cents < b.cents; }));

    t.setOrder("CODE");
    for (int i = 0; i < 200; ++i) {
        const R &r = rows[rng() % rows.size()];
        ASSERT_TRUE(t.seek(up(r.code)));
        // Comparing the padded code shows that the seek found the whole key and not a longer one:
        // for "AB" it must not stop on "AB1".
        EXPECT_EQ(up(t.table().text("CODE")), up(pad(r.code, 10)));
        ASSERT_TRUE(t.seek(up(r.code).substr(0, 2), NtxTable::SeekMode::Prefix));
        // One step back must leave the prefix group, which proves that the seek landed on its
        // first entry and not somewhere inside.
        t.skip(-1);
        EXPECT_TRUE(t.bof() || up(t.table().text("CODE")).compare(0, 2, up(r.code).substr(0, 2)) < 0);
    }
    // Upper-cased codes start with A to D or 1 to 4, so nothing sorts at or after "ZZZ". The
    // shortest code has two characters, so "A" alone is no key.
    EXPECT_FALSE(t.seek("ZZZ", NtxTable::SeekMode::Soft));
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.seek("A", NtxTable::SeekMode::Exact));
    t.setOrder("AMT");
    for (int i = 0; i < 200; ++i) {
        const R &r = rows[rng() % rows.size()];
        // Amounts are compared as whole cents, 12.34 being 1234 with 2 decimals, so no floating
        // rounding comes in.
        ASSERT_TRUE(t.seek(XbValue::ofNumber(XbNumber(r.cents, 2))));
        EXPECT_EQ(t.table().number("AMT").mantissa, r.cents);
    }

    // Our changes into the Python-written tree.
    for (int i = 0; i < 300; ++i) {
        std::uint32_t n;
        if (i % 3 == 0) {
            t.table().append();
            rows.push_back({"n" + std::to_string(i), std::int64_t(i) * 37 - 5000});
            n = std::uint32_t(rows.size());
        } else {
            n = 1 + std::uint32_t(rng() % rows.size());
            t.goTo(n);
            t.table().edit();
            rows[n - 1] = {"e" + std::to_string(i), -std::int64_t(i)};
        }
        t.table().setText("CODE", rows[n - 1].code);
        t.table().setNumber("AMT", rows[n - 1].cents, 2);
        t.table().post();
    }
    problems = t.verify();
    ASSERT_TRUE(problems.empty()) << problems.front();
    const std::vector<std::string> perl = perlWalk(dir.file("AMT.NTX"), 'N', 2);
    // Perl is compared with our own walk and not with a sort, so this makes no demand on the order
    // of equal amounts after the edits. The order of the keys themselves is covered by verify
    // above.
    const std::vector<std::uint32_t> order = walk("AMT");
    ASSERT_EQ(perl.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(perl[i], cents(rows[order[i] - 1].cents) + "\t" + std::to_string(order[i]));
}

INSTANTIATE_TEST_SUITE_P(Fill, PythonWrittenIndex, ::testing::Values(0, 3));

} // namespace
