// Table checks and the automatic upgrade: what is rebuilt, what is kept, and what a failure leaves.
#include "server/tables/SrvDM.h"
#include "support/server/TableTestUtil.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Specs = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// These are the fields of a tTable table without DISPTEXT. A check asks for that field, so this
// layout alone causes a rebuild, and adding DISPTEXT makes it up to date.
const Specs TableSix = {"ID;N;4;0",    "NAME;C;16;0",  "STAT;C;1;0",
                        "STATX;C;1;0", "RESVD;C;25;0", "VALUE;N;10;2"};

// The list is taken by value, so the shared constant stays as it is. New fields go to the end,
// which matters because the tests compare layouts in order.
Specs with(Specs s, std::initializer_list<std::string> more)
{
    s.insert(s.end(), more);
    return s;
}

// The semicolon is part of the match, so replacing STAT does not touch STATX. The field keeps its
// place, and a name that is not in the list changes nothing.
Specs replaced(Specs s, const std::string &name, const std::string &spec)
{
    for (std::string &x : s)
        if (x.rfind(name + ";", 0) == 0)
            x = spec;
    return s;
}

// The layout has 28 fields: three, then P1 to P20, then five more. TIPYTD therefore sits at index
// 26, which RowsThatCannotConvertKeepTheOldLayout relies on.
Specs trsumSpecs(const std::string &tipYes, const std::string &tipYtd)
{
    Specs s = {"CATEG;C;1;0", "NUMBR;C;5;0", "DESCRIP;C;20;0"};
    for (int i = 1; i <= 20; ++i)
        s.push_back("P" + std::to_string(i) + ";C;16;0");
    s.insert(s.end(), {tipYes, "TIPWTD;N;10;2", "TIPMTD;N;11;2", tipYtd, "QYES;N;13;2"});
    return s;
}

// The values follow trsumSpecs by position, so a field added there needs a value here. P4 is the
// one P field with text, which would show up if a rebuild shifted the columns.
Rows trsumRows()
{
    Rows rows;
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string> row = {"5", "   1" + std::to_string(r), "Clerk " + std::to_string(r)};
        for (int i = 1; i <= 20; ++i)
            row.push_back(i == 4 ? "DRAWER" + std::to_string(r) : "");
        row.insert(row.end(), {"1.50", "2.50", "3.50", std::to_string(9000 + r) + ".25", "7.00"});
        rows.push_back(row);
    }
    return rows;
}

// component selects the definition to check against, and rebuilt is the result expected from
// CheckTable.
struct UpgradeCase {
    const char *name;
    const char *file;
    const char *component;
    Specs before;
    Rows rows;
    bool rebuilt;
    Specs after; // the whole layout expected afterwards, in order
};

// Google Test finds this function by the type of its argument and prints the case's name in
// messages, not the raw bytes of the struct.
void PrintTo(const UpgradeCase &c, std::ostream *os)
{
    *os << c.name;
}

class TableUpgrade : public ::testing::TestWithParam<UpgradeCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dm.SetDataPath(dir.path());
    }
    QString path(const QString &file) const { return dir.filePath(file); }

    QTemporaryDir dir;
    TSrvDM dm;
};

TEST_P(TableUpgrade, RebuildsOnlyWhatTheDefinitionsNeed)
{
    const UpgradeCase &c = GetParam();
    const QString file = QString::fromLatin1(c.file);
    makeTable(path(file), c.before, c.rows);
    const Dump before = readBack(path(file));
    // The stamp is taken before the check, so it can prove either that the table was left alone or
    // that the .old file holds the original bytes.
    const Stamp original = stamp(path(file));

    EXPECT_EQ(dm.CheckTable(file, c.component), c.rebuilt);

    const Dump after = readBack(path(file));
    QStringList expected;
    for (const std::string &s : c.after)
        expected << QString::fromStdString(s).toUpper();
    EXPECT_EQ(after.specs, expected);
    const QString old = path(QFileInfo(file).completeBaseName() + ".old.dbf");
    // An up-to-date table ends here. The checks below need a second file, which a rebuild alone
    // creates.
    if (!c.rebuilt) {
        EXPECT_TRUE(stamp(path(file)) == original) << "an up-to-date table is not touched";
        EXPECT_FALSE(QFile::exists(old));
        return;
    }
    // The original table moved aside whole; every row carried over with its values.
    EXPECT_TRUE(fileBytes(old) == original.bytes);
    ASSERT_EQ(after.rows.size(), before.rows.size());
    for (int r = 0; r < before.rows.size(); ++r) {
        for (const QString &spec : before.specs) {
            const QString name = spec.section(u';', 0, 0);
            // Fields that were dropped or whose type or size changed are passed over, because
            // their text may differ. When TIPYTD grows from 10 to 12 characters, the other fields
            // of the row are still compared.
            if (after.spec(name) != spec)
                continue;
            EXPECT_EQ(after.value(r, name), before.value(r, name)) << name.toStdString() << " row " << r;
        }
    }
    // Just the new table and the old one may remain, so a temporary file left by the rebuild fails
    // the test. The list is sorted before it is compared.
    QStringList left = {QFileInfo(file).completeBaseName() + ".old.dbf", file};
    left.sort();
    EXPECT_EQ(filesIn(dir.path()), left);
}

// There are six values in the order of TableSix, including blanks, a negative number and a byte
// above ASCII. The hex escape takes in as many hex digits as follow it, so the space after \xA6 is
// needed to keep it from reading the 2.
const Rows TableRows = {{"101", "Table 1", "U", "R", "Smith x4", "12.50"},
                        {"102", "Bar \xA6 2", " ", " ", "", "0.00"},
                        {"205", "Patio", "K", "", "", "-3.25"}};

// For tTable a missing field causes a rebuild, but an extra field or another length does not. Once
// a rebuild runs, EXTRA is dropped while VALUE keeps its wider N;14;3. For tTrSum a field narrower
// than the definition causes a rebuild, as with TIPYTD at 10 instead of 12, and a wider TIPYES is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableUpgrade,
    ::testing::Values(
        UpgradeCase{"TableWithoutDispText", "TABLE101.DBF", "tTable", TableSix, TableRows, true,
                    with(TableSix, {"DISPTEXT;C;25;0"})},
        UpgradeCase{"TrSumNarrowTip", "TRSUM101.DBF", "tTrSum", trsumSpecs("TIPYES;N;9;2", "TIPYTD;N;10;2"),
                    trsumRows(), true, trsumSpecs("TIPYES;N;9;2", "TIPYTD;N;12;2")},
        UpgradeCase{"UpToDate", "TABLE101.DBF", "tTable", with(TableSix, {"DISPTEXT;C;25;0"}), TableRows,
                    false, with(TableSix, {"DISPTEXT;C;25;0"})},
        UpgradeCase{"FullListKeepsExtraField",
                    "TABLE101.DBF",
                    "tTable",
                    with(TableSix, {"DISPTEXT;C;25;0", "EXTRA;C;5;0"}),
                    {},
                    false,
                    with(TableSix, {"DISPTEXT;C;25;0", "EXTRA;C;5;0"})},
        UpgradeCase{"FullListDropsExtraOnRebuild",
                    "TABLE101.DBF",
                    "tTable",
                    with(TableSix, {"EXTRA;C;5;0"}),
                    {{"1", "A", "", "", "", "1", "zz"}},
                    true,
                    with(TableSix, {"DISPTEXT;C;25;0"})},
        UpgradeCase{"FullListOtherLengthUntouched", "TABLE101.DBF", "tTable",
                    with(replaced(TableSix, "VALUE", "VALUE;N;8;2"), {"DISPTEXT;C;25;0"}), TableRows, false,
                    with(replaced(TableSix, "VALUE", "VALUE;N;8;2"), {"DISPTEXT;C;25;0"})},
        UpgradeCase{"FullListRebuildKeepsWiderField", "TABLE101.DBF", "tTable",
                    replaced(TableSix, "VALUE", "VALUE;N;14;3"), TableRows, true,
                    with(replaced(TableSix, "VALUE", "VALUE;N;14;3"), {"DISPTEXT;C;25;0"})},
        UpgradeCase{"RequiredListKeepsWiderField", "TRSUM101.DBF", "tTrSum",
                    trsumSpecs("TIPYES;N;12;3", "TIPYTD;N;12;2"), trsumRows(), false,
                    trsumSpecs("TIPYES;N;12;3", "TIPYTD;N;12;2")},
        UpgradeCase{"ClerkWithoutOffTime",
                    "CLERK101.DBF",
                    "tClerk",
                    {"ID;N;4;0", "CLKID;C;5;0", "ON_DATE;D;8;0", "ON_TIME;C;4;0", "OFF_DATE;D;8;0"},
                    {{"1", "12", "20240105", "0930", ""}},
                    true,
                    {"ID;N;4;0", "CLKID;C;5;0", "ON_DATE;D;8;0", "ON_TIME;C;4;0", "OFF_DATE;D;8;0",
                     "OFF_TIME;C;4;0"}}),
    [](const ::testing::TestParamInfo<UpgradeCase> &i) { return std::string(i.param.name); });

class TableCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dm.SetDataPath(dir.path());
    }
    // The test point is static and would outlive the test. Clearing it here covers a test that an
    // assertion ends early.
    void TearDown() override { TSrvDM::SetTestPoint({}); }
    QString path(const QString &file) const { return dir.filePath(file); }

    QTemporaryDir dir;
    TSrvDM dm;
};

// An item table with notes, lacking KPCaption (a required field) so that a check rebuilds it.
const char NotesText[] = "line one\r\nzero \x00 byte, bar \xA6, tail\x01";
// The text contains a zero byte, so its length is passed explicitly; a constructor that looks for
// the terminator would stop at "zero ". The minus one leaves out the final terminator.
const QByteArray Notes(NotesText, sizeof NotesText - 1);

void makeItems(const QString &path)
{
    // COST is a character field here and a number in the definition, so the rebuild also has to
    // convert its values.
    makeTable(path, {"PLU_NUM;C;16;0", "CAPTION;C;40;0", "COST;C;11;0", "NOTES;M;10;0"});
    dbf::DbfTable t;
    t.open(native(path));
    for (int i = 0; i < 3; ++i) {
        t.append();
        t.setText("PLU_NUM", "ITEM" + std::to_string(i));
        t.setText("CAPTION", "Caption " + std::to_string(i));
        t.setText("COST", std::to_string(i) + ".125");
        // The middle item has an empty memo and the others end in their own number, so a memo that
        // moved to another record would be noticed.
        t.setMemo("NOTES", i == 1 ? std::string() : Notes.toStdString() + std::to_string(i));
        t.post();
    }
}

TEST_F(TableCheck, MemoBytesAndRetypedValuesSurviveARebuild)
{
    makeItems(path("PLU__101.DBF"));
    ASSERT_TRUE(dm.CheckTable("PLU__101.DBF", "tPLU__"));

    const Dump d = readBack(path("PLU__101.DBF"));
    EXPECT_EQ(d.spec("COST"), "COST;N;11;4");
    EXPECT_EQ(d.spec("KPCAPTION"), "KPCAPTION;C;20;0");
    ASSERT_EQ(d.rows.size(), 3);
    EXPECT_EQ(d.value(0, "NOTES"), Notes + "0");
    EXPECT_EQ(d.value(1, "NOTES"), QByteArray());
    EXPECT_EQ(d.value(2, "NOTES"), Notes + "2");
    // The text 2.125 became a number with four decimals, as the N;11;4 layout asks.
    EXPECT_EQ(d.value(2, "COST"), "2.1250");

    dbf::DbfTable t;
    t.open(native(path("PLU__101.DBF")));
    // goTo counts records from 1 and the dump counts rows from 0, so both checks look at the same
    // record.
    t.goTo(1);
    EXPECT_EQ(QByteArray::fromStdString(t.memo("NOTES")), Notes + "0");
    EXPECT_TRUE(QFile::exists(path("PLU__101.old.dbt")));
    // If a rebuild gave a layout that the check still rejects, each start-up would rebuild the
    // table again.
    EXPECT_FALSE(dm.CheckTable("PLU__101.DBF", "tPLU__")) << "a rebuilt table is up to date";
}

TEST_F(TableCheck, ReportWorkTablesComeBackEmpty)
{
    makeTable(path("REPTRSUM.DBF"), {"CATEG;C;1;0", "NUMBR;C;5;0", "DESCRIP;C;20;0", "QTY;N;13;2"},
              {{"1", "    1", "Food", "3"}});
    makeTable(path("REPPLU.DBF"), {"PLU_NUM;C;16;0", "CAPTION;C;40;0"}, {{"A", "B"}, {"C", "D"}});
    makeTable(path("SERIALS.DBF"), {"INV_NUM;C;10;0"}, {{"77"}});

    EXPECT_TRUE(dm.CheckTable("REPTRSUM.DBF", "tRepTrSum"));
    EXPECT_TRUE(dm.CheckTable("REPPLU.DBF", "tRepPLU"));
    EXPECT_TRUE(dm.CheckTable("SERIALS.DBF", "tSerials"));
    // The rows of the two report tables are not copied into the new layout, but the file moved
    // aside still has them.
    EXPECT_EQ(readBack(path("REPTRSUM.DBF")).rows.size(), 0);
    EXPECT_EQ(readBack(path("REPPLU.DBF")).rows.size(), 0);
    EXPECT_EQ(readBack(path("SERIALS.DBF")).rows.size(), 1) << "other tables keep their rows";
    EXPECT_EQ(readBack(path("REPPLU.old.dbf")).rows.size(), 2);
}

TEST_F(TableCheck, ComponentWithoutDefinitionsChangesNothing)
{
    makeTable(path("STOCK10_.DBF"), {"STOKCODE;C;16;0"});
    const Stamp before = stamp(path("STOCK10_.DBF"));
    // Without a definition there is nothing to compare with or to create from. Both calls return
    // false, and the missing file stays missing.
    EXPECT_FALSE(dm.CheckTable("STOCK10_.DBF", "tStock"));
    EXPECT_FALSE(dm.CheckTable("MISSING.DBF", "tNothing"));
    EXPECT_TRUE(stamp(path("STOCK10_.DBF")) == before);
    EXPECT_FALSE(QFile::exists(path("MISSING.DBF")));
}

TEST_F(TableCheck, MissingTableIsCreatedFromItsSiteList)
{
    // Creating a table counts as a change, so the result is true; the second call finds the full
    // layout and returns false.
    ASSERT_TRUE(dm.CheckTable("TRSUM101.DBF", "tTrSum"));
    const Dump d = readBack(path("TRSUM101.DBF"));
    EXPECT_EQ(d.spec("CATEG"), "CATEG;C;1;0");
    EXPECT_EQ(d.spec("NUMBR"), "NUMBR;C;5;0");
    EXPECT_EQ(d.spec("TIPYTD"), "TIPYTD;N;12;2");
    EXPECT_EQ(d.specs.size(), int(FindTableDef("tTrSum")->site.size()));
    EXPECT_FALSE(dm.CheckTable("TRSUM101.DBF", "tTrSum"));
}

// A child process that keeps a table open until the test ends.
class Holder {
public:
    Holder(const QString &path, dbf::DbfTable::OpenMode mode)
    {
        // Two pipes join the processes: up carries the child's report on whether the table opened,
        // and down keeps the child waiting until the parent lets go.
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        m_pid = ::fork();
        // The child closes its own copy of the write end of down, or it would never see the end of
        // the pipe. It leaves through _exit, so the copies of the test's objects are not destroyed
        // there and the temporary folder is not removed early.
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            char c = 0;
            // c turns to 1 only after open() has returned. If opening throws, the handler sends
            // the 0, so the parent gets an answer either way.
            try {
                dbf::DbfTable t;
                t.open(native(path), mode);
                c = 1;
                (void)!::write(up[1], &c, 1);
                (void)!::read(down[0], &c, 1);
            } catch (...) {
                (void)!::write(up[1], &c, 1);
            }
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_release = down[1];
        char c = 0;
        // This read blocks until the child has reported, so the table is already held when the
        // constructor returns. If the child dies first, the pipe ends and m_open stays false.
        m_open = ::read(up[0], &c, 1) == 1 && c == 1;
        ::close(up[0]);
    }
    // The pipe is closed first because that is what ends the child's read; waiting before that
    // would hang. Once waitpid returns, the child has gone and the table is free.
    ~Holder()
    {
        if (m_release >= 0)
            ::close(m_release);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool open() const { return m_open; }

private:
    // The value -1 marks what was not obtained, so after a failed pipe or fork the destructor
    // neither closes nor waits for something that does not exist.
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_open = false;
};

TEST_F(TableCheck, TableOpenElsewhereIsRefusedAndLeftAlone)
{
    makeTable(path("TABLE101.DBF"), TableSix, TableRows);
    const Stamp before = stamp(path("TABLE101.DBF"));
    // A shared open in another process is enough to stop the upgrade, since the table has to be
    // replaced as a whole.
    Holder holder(path("TABLE101.DBF"), dbf::DbfTable::OpenMode::Shared);
    ASSERT_TRUE(holder.open());
    try {
        dm.CheckTable("TABLE101.DBF", "tTable");
        FAIL() << "a table in use was upgraded";
    } catch (const ETableCheck &e) {
        EXPECT_NE(std::string(e.what()).find("TABLE101.DBF"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(stamp(path("TABLE101.DBF")) == before);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"TABLE101.DBF"});
}

struct FailurePoint {
    const char *name;
    const char *point;
    int after; // passes of the point before it throws
};

class UpgradeFailure : public TableCheck, public ::testing::WithParamInterface<FailurePoint> {};

TEST_P(UpgradeFailure, LeavesTableMemoAndPreviousOldFilesAsTheyWere)
{
    // A first upgrade leaves PLU__101.old.dbf; a newer definition then finds the table lacking again.
    makeItems(path("PLU__101.DBF"));
    // This first upgrade succeeds and leaves old files behind. The failing one must not lose or
    // overwrite them.
    ASSERT_TRUE(dm.CheckTable("PLU__101.DBF", "tPLU__"));
    {
        // The new table lacks CAPTION and COST among others, so the next check has to start a
        // rebuild.
        makeTable(path("PLU__101.DBF"), {"PLU_NUM;C;16;0", "NOTES;M;10;0"}, {{"X1"}, {"X2"}, {"X3"}});
    }
    const QStringList files = filesIn(dir.path());
    std::vector<Stamp> before;
    for (const QString &f : files)
        before.push_back(stamp(path(f)));

    // The hook is a lambda without captures, so it can reach its data only through static
    // variables. They live on between the parameter runs and have to be set again in each.
    static int passes;
    static const FailurePoint *fp;
    passes = 0;
    fp = &GetParam();
    TSrvDM::SetTestPoint([](const char *point) {
        // Passes count only for the named point, because the left side of && is tested first. With
        // after = 1 the first pass compares 0 with 1 and goes on; the second compares 1 with 1 and
        // throws.
        if (std::string_view(point) == fp->point && passes++ == fp->after)
            throw std::runtime_error("injected failure");
    });
    // The injected runtime_error has to reach the caller as an ETableCheck, the type that the
    // callers in these tests handle.
    EXPECT_THROW(dm.CheckTable("PLU__101.DBF", "tPLU__"), ETableCheck);
    TSrvDM::SetTestPoint({});

    EXPECT_EQ(filesIn(dir.path()), files) << "no temporary file behind";
    // Only the bytes are compared, so a file that was moved away and put back counts as unchanged.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(stamp(path(files[int(i)])).bytes == before[i].bytes) << files[int(i)].toStdString();
    EXPECT_EQ(readBack(path("PLU__101.DBF")).rows.size(), 3);
}

// The points lie during the copying of rows, before the files are exchanged, and between the
// renames, where the steps already taken have to be undone.
INSTANTIATE_TEST_SUITE_P(Points, UpgradeFailure,
                         ::testing::Values(FailurePoint{"DuringCopy", "copy", 1},
                                           FailurePoint{"BeforeSwap", "swap", 0},
                                           FailurePoint{"BeforeLastRename", "moved", 0}),
                         [](const ::testing::TestParamInfo<FailurePoint> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(TableCheck, RowsThatCannotConvertKeepTheOldLayout)
{
    Specs old = trsumSpecs("TIPYES;N;9;2", "TIPYTD;C;12;0");
    Rows rows = trsumRows();
    // Index 26 is TIPYTD: three leading fields, twenty P fields, then TIPYES, TIPWTD and TIPMTD
    // take 0 to 25. The bad value is in the second row, so it turns up after a row that converts.
    rows[1][26] = "lots";
    makeTable(path("TRSUM101.DBF"), old, rows);
    const Stamp before = stamp(path("TRSUM101.DBF"));
    try {
        dm.CheckTable("TRSUM101.DBF", "tTrSum");
        FAIL() << "a value that is not a number was converted";
    } catch (const ETableCheck &e) {
        EXPECT_NE(std::string(e.what()).find("TRSUM101.DBF"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(stamp(path("TRSUM101.DBF")) == before);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"TRSUM101.DBF"});
}

} // namespace

namespace {

TEST_F(TableCheck, ArchiveTableFollowsItsLiveTable)
{
    makeTable(path("POSHEAD.DBF"), {"NUMBER;C;9;0", "INVDATE;D;8;0", "TIP_AMT;N;9;2"});
    // The archive lacks TIP_AMT, which the live table has. Its number starts with blanks, and the
    // rebuild has to keep them.
    makeTable(path("POSHEAD_OLD.DBF"), {"NUMBER;C;9;0", "INVDATE;D;8;0"}, {{"      42", "20240301"}});

    // The hex escape ends at the first character that is not a hex digit. A field name starting
    // with A to F straight after \xA6 would be read as part of it, so the literal would have to be
    // split there.
    EXPECT_EQ(dm.FieldSpecs("POSHEAD.DBF"), "NUMBER;C;9;0\xA6INVDATE;D;8;0\xA6TIP_AMT;N;9;2");
    // The layout comes from the live file itself, not from a built-in definition, so the archive
    // takes over whatever fields the live table has.
    EXPECT_TRUE(
        dm.CheckTableSpecs("POSHEAD_OLD.DBF", dm.TableFieldSpecs("POSHEAD.DBF"), TableDef::Kind::Full));
    const Dump d = readBack(path("POSHEAD_OLD.DBF"));
    EXPECT_EQ(d.specs, (QStringList{"NUMBER;C;9;0", "INVDATE;D;8;0", "TIP_AMT;N;9;2"}));
    EXPECT_EQ(d.value(0, "NUMBER"), "      42");
    EXPECT_FALSE(
        dm.CheckTableSpecs("POSHEAD_OLD.DBF", dm.TableFieldSpecs("POSHEAD.DBF"), TableDef::Kind::Full));
}

} // namespace
