// The back office's non-visual part: the table cursor's orders, range and filter, the data module's
// rules and the row locks through it (another terminal is till_data_peer), the grid model, the
// stored-text rule and the settings rows. Tables are read back with python3-dbf.
#include "core/base/Exceptions.h"
#include "dbf/NtxTable.h"
#include "support/TestRetry.h"
#include "support/till/DataTestSupport.h"
#include "till/backoffice/data/cursor/DbfTableModel.h"
#include "till/backoffice/data/cursor/SettingRows.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"

#include <QCoreApplication>
#include <cstdio>

using namespace norvik;
using namespace data_test;

namespace {

// A table cursor over the data module of a fresh data folder. Message boxes shown on the way are
// collected in boxes as "caption: text", and files are checked through dumpTable, apart from the
// cursor under test.
class Cursor : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        cursor = std::make_unique<TTableCursor>(*dm, till.Ui);
    }
    void TearDown() override
    {
        // The cursor refers to the data module and the scripted user side, so it goes before the
        // base takes them down.
        cursor.reset();
        DataTest::TearDown();
    }

    // ROWS.DBF made by the data module's table creator, with a NAME index ROWSNAME.NTX.
    TDbfDataSet &rowsTable(const std::vector<std::pair<QString, QString>> &rows)
    {
        TDbfDataSet &t = dm->tGeneric;
        t.DatabaseName = data;
        t.TableName = "ROWS.DBF";
        dm->tCreate.DataSet = &t;
        dm->tCreate.FieldSpecs = {"NAME;C;10;0", "NUM;N;8;2"};
        dm->tCreate.Execute();
        for (const auto &[name, num] : rows)
            addRow(t, {{"NAME", name}, {"NUM", num}});
        dbf::NtxTable n;
        // The index is built from the finished file, so it holds every row added above. The
        // exclusive open needs the table free of other users at this point.
        n.open(LocalPath(data + "/ROWS.DBF"), dbf::DbfTable::OpenMode::Exclusive);
        n.createIndex(LocalPath(data + "/ROWSNAME.NTX"), "NAME");
        n.close();
        // Makes the tag known to the dataset, so that tests can open the cursor in the order
        // "ROWSNAME".
        t.IndexFiles = {"ROWSNAME.NTX"};
        return t;
    }

    // ROWS.DBF of Count rows "R0001".. (NUM the row's number) written in one append with the name
    // index kept, then the records Deleted marked deleted.
    TDbfDataSet &bigRowsTable(int Count, const std::vector<std::uint32_t> &Deleted)
    {
        TDbfDataSet &t = rowsTable({});
        dbf::NtxTable n;
        n.open(LocalPath(data + "/ROWS.DBF"), dbf::DbfTable::OpenMode::Exclusive);
        // Without the index attached, the append would leave it empty and a listing in tag order
        // would miss the rows.
        n.attach({LocalPath(data + "/ROWSNAME.NTX")});
        std::string records;
        for (int i = 1; i <= Count; ++i) {
            char record[64];
            // One raw record of 19 bytes: a blank deletion flag, NAME in 10 and NUM in 8, so row 1
            // is R0001 with five blanks and then 1.00 with four blanks before it. A Count above
            // 9999 would widen the record and shift those after it.
            const int length = std::snprintf(record, sizeof record, " R%04d     %8.2f", i, double(i));
            records.append(record, std::size_t(length));
        }
        n.table().appendRecords(records);
        // Deleting only marks a record. The others keep their record numbers, which the tests
        // count on.
        for (std::uint32_t r : Deleted) {
            n.goTo(r);
            n.table().deleteRecord();
        }
        n.close();
        return t;
    }

    // The names in list order. It asks for every record number, which ends a lazy list, so tests
    // of laziness must not call it before they check LazyList.
    QStringList names()
    {
        QStringList out;
        for (std::uint32_t r : cursor->RecNos())
            out << cursor->FieldOf(r, "NAME");
        return out;
    }

    // A department row made through the cursor; its record number.
    std::uint32_t department(const QString &number, const QString &descrip)
    {
        // Leaves the cursor open on the departments with the new row current, so a test can go
        // straight on to edit it.
        cursor->Open(dm->tDepartment);
        cursor->Insert();
        cursor->SetField("NUMBR", number);
        cursor->SetField("DESCRIP", descrip);
        EXPECT_TRUE(cursor->Post());
        return cursor->RecNo();
    }

    // NUMBR, DESCRIP and DYES (blank: empty) of the summary rows of category 1 as python3-dbf reads them.
    QStringList departmentsRead()
    {
        // The first line of the dump lists the fields as name;type and so on, and the rows follow
        // with tabs between values. Columns are found by name, so the table's field order does not
        // matter.
        QStringList out;
        const QStringList rows = dumpTable(data + "/TRSUM100.DBF");
        const QStringList specs = rows.value(0).split('|');
        const auto col = [&](const char *name) {
            for (int i = 0; i < specs.size(); ++i)
                if (specs[i].section(';', 0, 0) == name)
                    return i;
            // An unknown field yields -1, for which value() gives an empty string instead of
            // failing.
            return -1;
        };
        for (const QString &row : rows.mid(1)) {
            const QStringList v = row.split('\t');
            if (v.value(col("CATEG")) == "1")
                out << v.value(col("NUMBR")).trimmed() + "|" + v.value(col("DESCRIP")).trimmed() + "|" +
                           v.value(col("DYES")).trimmed();
        }
        return out;
    }

    std::unique_ptr<TTableCursor> cursor;
};

// ---- orders, range, filter

TEST_F(Cursor, IndexAndMemoryOrdersAndARange)
{
    TDbfDataSet &t = rowsTable({{"pear", "3"}, {"apple", "10"}, {"fig", "2"}, {"A\"B", "1"}});
    cursor->Open(t, "ROWSNAME");
    // Keys compare by character code, so the capital A comes before the small letters.
    EXPECT_EQ(names(), (QStringList{"A\"B", "apple", "fig", "pear"}));
    EXPECT_EQ(cursor->Field("NAME"), "A\"B");

    cursor->Last();
    EXPECT_EQ(cursor->Field("NAME"), "pear");
    // In memory by number (not as text, where "10" comes first); the current row stays.
    cursor->SetOrderFields({"NUM"});
    EXPECT_EQ(names(), (QStringList{"A\"B", "fig", "pear", "apple"}));
    EXPECT_EQ(cursor->Field("NAME"), "pear");
    // A range is a stretch of a tag's keys. Under an order made in memory there are none, so it is
    // refused and not silently ignored.
    EXPECT_THROW(cursor->SetRange("a", "g"), std::runtime_error);

    cursor->SetOrder("ROWSNAME");
    // Both ends belong to the range.
    cursor->SetRange("apple", "fig");
    EXPECT_EQ(names(), (QStringList{"apple", "fig"}));
    EXPECT_EQ(cursor->Field("NAME"), "apple") << "pear is outside the range: the first row";
    cursor->ClearRange();
    EXPECT_EQ(cursor->RecordCount(), 4);
    // The current row survives the wider list; a jump to the first row would show A"B.
    EXPECT_EQ(cursor->Field("NAME"), "apple");

    // The index file is only read.
    const QByteArray ntx = readFile(data + "/ROWSNAME.NTX");
    cursor->Close();
    EXPECT_EQ(readFile(data + "/ROWSNAME.NTX"), ntx);
    EXPECT_FALSE(t.Active());
}

TEST_F(Cursor, PostRebuildsTheListOnlyWhenTheRowMayMove)
{
    TDbfDataSet &t = rowsTable({{"pear", "3"}, {"apple", "10"}, {"fig", "2"}});
    cursor->Open(t, "ROWSNAME");
    int rebuilt = 0;
    // Counts how often the list is made anew, which is the costly step this test keeps to the
    // cases that need it.
    cursor->OnListChange([&rebuilt](TTableCursor &) { ++rebuilt; });
    const auto post = [&](const char *field, const char *value) {
        cursor->SetField(field, value);
        EXPECT_TRUE(cursor->Post());
    };
    // A field outside the tag's key: the list stands, the row shows its new value.
    post("NUM", "5");
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(cursor->Field("NAME"), "apple");
    EXPECT_EQ(cursor->Field("NUM").trimmed().toDouble(), 5.0);
    // The key's field: the row moves.
    post("NAME", "zebra");
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(names(), (QStringList{"fig", "pear", "zebra"}));
    EXPECT_EQ(cursor->Field("NAME"), "zebra");
    // In memory by number, the number moves it.
    cursor->SetOrderFields({"NUM"});
    // Changing the order may itself report a new list, so the count starts again before the post.
    rebuilt = 0;
    post("NUM", "1");
    EXPECT_EQ(rebuilt, 1);
    // The renamed row had 10, then 5 and now 1, which puts it before fig with 2 and pear with 3.
    EXPECT_EQ(names(), (QStringList{"zebra", "fig", "pear"}));
    // Under the cursor's own filter any change may hide the row.
    cursor->SetOrder("ROWSNAME");
    // This filter hides nothing, yet the post must still rebuild: the cursor goes by the presence
    // of a filter, not by what it says.
    cursor->SetFilter(TTableCursor::Literal(true));
    rebuilt = 0;
    post("NUM", "7");
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(Cursor, FilterKeepsTheCurrentRowWhileVisibleAndTakesTypedTextLiterally)
{
    TDbfDataSet &t = rowsTable({{"pear", "3"}, {"apple", "10"}, {"fig", "2"}, {"A\"B", "1"}});
    cursor->Open(t, "ROWSNAME");
    // The stored name is in small letters: the comparison ignores case.
    ASSERT_TRUE(cursor->Locate(TTableCursor::FieldEquals("NAME", "FIG")));
    const std::uint32_t fig = cursor->RecNo();

    cursor->SetFilter(TTableCursor::FieldContains("NAME", "I"));
    EXPECT_EQ(names(), QStringList{"fig"});
    EXPECT_EQ(cursor->RecNo(), fig);
    cursor->ClearFilter();
    EXPECT_EQ(cursor->RecordCount(), 4);
    EXPECT_EQ(cursor->RecNo(), fig);

    // A quote typed is a character to match, never filter text.
    cursor->SetFilter(TTableCursor::FieldEquals("NAME", "a\"b"));
    // Put into the filter unescaped, the typed quote would end the text early and match something
    // else or nothing.
    EXPECT_EQ(names(), QStringList{"A\"B"});
    EXPECT_EQ(cursor->Field("NAME"), "A\"B") << "fig is hidden: the first row";
    cursor->SetFilter(TTableCursor::And({TTableCursor::FieldContains("NAME", "P"), TTableCursor::Literal(true)}));
    EXPECT_EQ(names(), (QStringList{"apple", "pear"}));
    cursor->SetFilter(TTableCursor::Literal(false));
    // With every row hidden there is no current row to fall back on.
    EXPECT_TRUE(cursor->Eof());
}

TEST_F(Cursor, CopyInsertsTheRowsValuesAndDeleteMovesOn)
{
    TDbfDataSet &t = rowsTable({{"pear", "3"}, {"apple", "10"}, {"fig", "2"}});
    cursor->Open(t, "ROWSNAME");
    ASSERT_TRUE(cursor->Locate(TTableCursor::FieldEquals("NAME", "apple")));
    cursor->Copy();
    // Copy only fills the buffer of a new row; nothing reaches the table before Post.
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Insert);
    // The 10 written by rowsTable reads back in the field's own form, with two decimals.
    EXPECT_EQ(cursor->Field("NUM"), "10.00");
    cursor->SetField("NAME", "banana");
    ASSERT_TRUE(cursor->Post());
    EXPECT_EQ(names(), (QStringList{"apple", "banana", "fig", "pear"}));
    EXPECT_EQ(cursor->Field("NAME"), "banana");
    EXPECT_EQ(cursor->Field("NUM"), "10.00");

    ASSERT_TRUE(cursor->Delete());
    EXPECT_EQ(names(), (QStringList{"apple", "fig", "pear"}));
    // After a delete the next row in list order becomes current: fig follows banana.
    EXPECT_EQ(cursor->Field("NAME"), "fig");
    cursor->Close();
    const QStringList read = dumpTable(data + "/ROWS.DBF");
    // The field list and three rows; the deleted banana is not dumped.
    EXPECT_EQ(read.size(), 4) << read.join('\n').toStdString();
}

TEST_F(Cursor, ModelReadsOnlyTheRowsShown)
{
    std::vector<std::pair<QString, QString>> rows;
    // Two digits with a leading zero make the name order equal to the number order, so row 39 is
    // N39.
    for (int i = 0; i < 40; ++i)
        rows.push_back({QString("N%1").arg(i, 2, 10, QChar('0')), QString::number(i)});
    TDbfDataSet &t = rowsTable(rows);
    cursor->Open(t, "ROWSNAME");
    // A column is a field name, with an optional title after the equals sign.
    TDbfTableModel model(*cursor, {"NAME=Name", "NUM"});
    EXPECT_EQ(model.rowCount(), 40);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model.data(model.index(39, 0)).toString(), "N39");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "2.00");
    // One read for each of the two data() calls above; the counts and the header cost none.
    EXPECT_EQ(model.CellsRead(), 2);
    // The row being edited shows the buffer.
    cursor->SetField("NAME", "typed");
    // The edit is on the current row, which is row 0 after Open.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "typed");
    cursor->Cancel();
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "N00");
    // A row being inserted is not shown in the current row's place.
    cursor->Insert();
    cursor->SetField("NAME", "new");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "N00");
    cursor->Cancel();
    // An unknown field is refused when the model is made, not later as an empty column.
    EXPECT_THROW(TDbfTableModel(*cursor, {"NOPE"}), std::runtime_error);
}

TEST_F(Cursor, LargeTableInTableOrderIsListedWithoutAWalk)
{
    TDbfDataSet &t = bigRowsTable(2000, {});
    cursor->Open(t);
    // In table order without a filter, row n is taken to be record n + 1, so the list needs no
    // pass over the file until a deleted record turns up.
    ASSERT_TRUE(cursor->LazyList());
    EXPECT_EQ(cursor->RecordCount(), 2000);
    cursor->Last();
    EXPECT_EQ(cursor->RecNo(), 2000u);
    // Rows count from 0 and record numbers from 1.
    EXPECT_EQ(cursor->Row(), 1999);
    EXPECT_EQ(cursor->Field("NAME"), "R2000");
    cursor->Prior();
    EXPECT_EQ(cursor->Field("NAME"), "R1999");
    ASSERT_TRUE(cursor->GoTo(700));
    EXPECT_EQ(cursor->Row(), 699);
    // One past the last record: refused, and the cursor stays on 700, as the edit below relies on.
    EXPECT_FALSE(cursor->GoTo(2001));
    // A screenful of the grid at the end reads those rows only.
    TDbfTableModel model(*cursor, {"NAME", "NUM"});
    EXPECT_EQ(model.rowCount(), 2000);
    for (int row = 1970; row < 2000; ++row)
        EXPECT_EQ(model.data(model.index(row, 0)).toString(), QString("R%1").arg(row + 1, 4, 10, QChar('0')));
    // Thirty rows of one column; reading ahead for the page does not count as cells.
    EXPECT_EQ(model.CellsRead(), 30);
    EXPECT_TRUE(cursor->LazyList()) << "no walk for what was read";
    // Editing a row keeps the list lazy and the row in place.
    cursor->SetField("NUM", "5");
    ASSERT_TRUE(cursor->Post());
    EXPECT_EQ(cursor->RecNo(), 700u);
    EXPECT_EQ(cursor->FieldOf(700, "NUM"), "5.00");
    // Asking for every record number walks the list once: the same rows.
    ASSERT_EQ(cursor->RecNos().size(), 2000u);
    EXPECT_FALSE(cursor->LazyList());
    EXPECT_EQ(cursor->RecNos().back(), 2000u);
    EXPECT_EQ(cursor->Row(), 699);
}

TEST_F(Cursor, LazyListMeetingADeletedRowWalksAndHidesIt)
{
    TDbfDataSet &t = bigRowsTable(2000, {1500, 2000});
    cursor->Open(t);
    int listChanges = 0;
    const int listener = cursor->OnListChange([&listChanges](TTableCursor &) { ++listChanges; });
    TDbfTableModel model(*cursor, {"NAME"});
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    // Row 10 is record 11, and its page has no deleted record, so nothing gives the lazy list away
    // yet.
    EXPECT_EQ(model.data(model.index(10, 0)).toString(), "R0011");
    EXPECT_TRUE(cursor->LazyList());
    // The last page holds a deleted record: the walk hides both, as in any other order.
    cursor->Last();
    EXPECT_FALSE(cursor->LazyList());
    EXPECT_EQ(cursor->RecordCount(), 1998);
    EXPECT_EQ(cursor->Field("NAME"), "R1999");
    // Record 1999 would be row 1998; record 1500, hidden before it, moves it up by one.
    EXPECT_EQ(cursor->Row(), 1997);
    EXPECT_FALSE(cursor->GoTo(1500));
    // One walk hides both deleted records, so listeners hear of one change and not of two.
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(model.rowCount(), 1998);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.data(model.index(1997, 0)).toString(), "R1999");
    // The listener writes to a local variable while the cursor lives until TearDown, so it is
    // taken off here.
    cursor->Disconnect(listener);
}

TEST_F(Cursor, GridReadingADeletedRowsPageResetsFromTheEventLoop)
{
    TDbfDataSet &t = bigRowsTable(2000, {1990});
    cursor->Open(t);
    TDbfTableModel model(*cursor, {"NAME"});
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    // The view's read of row 1989 (record 1990, deleted) finds the page: the rows move up by one.
    EXPECT_EQ(model.data(model.index(1989, 0)).toString(), "R1991");
    EXPECT_FALSE(cursor->LazyList());
    // A reset in the middle of data() would change the rows under the view that is asking. It is
    // queued instead, so until events run the view can still hold the old count.
    EXPECT_EQ(resets, 0) << "no reset while a cell is read";
    QCoreApplication::processEvents();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 1999);
}

TEST_F(Cursor, DeletingFromALazyListHidesTheRowAtOnce)
{
    TDbfDataSet &t = bigRowsTable(1024, {});
    cursor->Open(t);
    ASSERT_TRUE(cursor->LazyList());
    // The last record of a page: the cursor moves on to the next page's first.
    const std::uint32_t last = TTableCursor::LazyPageRecords * 3;
    ASSERT_TRUE(cursor->GoTo(last));
    ASSERT_TRUE(cursor->Delete());
    EXPECT_EQ(cursor->RecordCount(), 1023);
    EXPECT_EQ(cursor->RecNo(), last + 1);
    // Record last + 1 stood at row last; with the record before it gone it moves up to last - 1.
    EXPECT_EQ(cursor->Row(), int(last) - 1);
    EXPECT_FALSE(cursor->GoTo(last));
}

TEST_F(Cursor, OtherListingsWalkTheTable)
{
    TDbfDataSet &t = bigRowsTable(1100, {});
    cursor->Open(t, "ROWSNAME");
    EXPECT_FALSE(cursor->LazyList()) << "tag order";
    // An empty order is the table's own, in which the list can be lazy again.
    cursor->SetOrder({});
    EXPECT_TRUE(cursor->LazyList());
    cursor->SetFilter(TTableCursor::FieldContains("NAME", "R10"));
    EXPECT_FALSE(cursor->LazyList()) << "filter";
    EXPECT_EQ(cursor->RecordCount(), 100); // R1000..R1099
    cursor->ClearFilter();
    cursor->SetOrderFields({"NUM"});
    EXPECT_FALSE(cursor->LazyList()) << "field order";
    // rowsTable creates ROWS.DBF anew and opens it exclusively, so the cursor has to let go of it
    // first.
    cursor->Close();
    TDbfDataSet &small = rowsTable({{"a", "1"}});
    cursor->Open(small);
    EXPECT_FALSE(cursor->LazyList()) << "small table";
    EXPECT_EQ(cursor->RecordCount(), 1);
}

TEST_F(Cursor, DamagedTableFailsNamingIt)
{
    TDbfDataSet &t = rowsTable({{"pear", "3"}});
    norvik::test::writeFile(data + "/ROWS.DBF", QByteArray("not a table"));
    try {
        cursor->Open(t);
        FAIL() << "opened";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString(e.what()).contains("ROWS.DBF")) << e.what();
    }
    // A failed open leaves neither the cursor nor the dataset half open, so the same objects can
    // be used again.
    EXPECT_FALSE(cursor->Active());
    EXPECT_FALSE(t.Active());
}

// ---- rules through the cursor

TEST_F(Cursor, DebtorRules)
{
    dm->NewAccountNumber = "D9";
    cursor->Open(dm->tDebtors);
    cursor->Insert();
    // The data module fills in the number for a new row, padded on the left with blanks, before
    // anything is typed.
    EXPECT_EQ(cursor->Field("ACCOUNTNUM"), "              D9");
    cursor->SetField("CURRENTBAL", "5.00");
    ASSERT_TRUE(cursor->Post());
    const std::uint32_t r = cursor->RecNo();
    // The rule shows its own box and then throws SilentAbort, which only ends the action; callers
    // have no further message to show.
    EXPECT_THROW(cursor->Delete(), SilentAbort);
    EXPECT_EQ(boxes, QStringList{"Error: Can't delete a debtor that has a current balance"});
    EXPECT_EQ(cursor->RecNo(), r);
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Browse);
    cursor->Close();
    const QStringList read = dumpTable(data + "/DEBTORS.DBF");
    // The field list and the one debtor, who is still there.
    ASSERT_EQ(read.size(), 2);
    EXPECT_TRUE(read[1].contains("              D9")) << read[1].toStdString();
}

TEST_F(Cursor, RefusedPostKeepsEverything)
{
    cursor->Open(dm->tSurcharge);
    cursor->Insert();
    cursor->SetField("STORE", "1");
    EXPECT_THROW(cursor->Post(), SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Please enter store mask")) << boxes[0].toStdString();
    // A refused post leaves the row being inserted and its typed values, so the entry can be
    // corrected and posted again, as happens below.
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Insert);
    EXPECT_EQ(cursor->Field("STORE"), "1");
    // Leaving the row posts first: refused, so the leaving ends too.
    EXPECT_THROW(cursor->First(), SilentAbort);
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Insert);
    // Only the field list is there.
    EXPECT_EQ(dumpTable(data + "/SURCHRG.DBF").size(), 1) << "nothing written";

    cursor->SetField("STORE", "10?");
    EXPECT_TRUE(cursor->Post());
    EXPECT_EQ(dumpTable(data + "/SURCHRG.DBF").last().section('\t', 0, 0), "10?");
}

// ---- typed fields

TEST_F(Cursor, TypedFieldsWriteTheFieldsOwnForms)
{
    cursor->Open(dm->tSurcharge);
    const QDate day(2026, 3, 7);
    cursor->Insert();
    cursor->SetField("STORE", "10?");
    cursor->SetDateField("DATE", day);
    cursor->SetMoneyField("PERC", Currency::parse("12.5"));
    EXPECT_EQ(cursor->DateField("DATE"), day) << "the pending value";
    ASSERT_TRUE(cursor->Post());
    EXPECT_EQ(cursor->DateField("DATE"), day);
    EXPECT_EQ(cursor->MoneyField("PERC"), Currency::parse("12.5"));
    // The same row written as text: the same bytes.
    cursor->Insert();
    cursor->SetField("STORE", "10?");
    cursor->SetField("DATE", "20260307");
    cursor->SetField("PERC", "12.5");
    ASSERT_TRUE(cursor->Post());
    // No date and no amount: blank fields, read as a null date and 0.
    cursor->Insert();
    cursor->SetField("STORE", "11?");
    cursor->SetDateField("DATE", QDate());
    ASSERT_TRUE(cursor->Post());
    EXPECT_TRUE(cursor->DateField("DATE").isNull());
    EXPECT_EQ(cursor->MoneyField("PERC"), Currency());
    // A value the field cannot take is refused, nothing pending.
    EXPECT_THROW(cursor->SetMoneyField("DATE", Currency::fromInt(1)), ConversionError);
    EXPECT_FALSE(cursor->Modified());

    const QStringList rows = dumpTable(data + "/SURCHRG.DBF");
    ASSERT_EQ(rows.size(), 4);
    // The typed setters and the plain text must end in the same stored row, or other readers of
    // the table would see two forms of one value.
    EXPECT_EQ(rows[1], rows[2]);
    EXPECT_TRUE(rows[1].contains("2026-03-07")) << rows[1].toStdString();
    EXPECT_FALSE(rows[3].contains("2026")) << rows[3].toStdString();
}

TEST_F(Cursor, UpdateDataMayRefuseOrFillIn)
{
    const std::uint32_t r = department("12", "Old");
    int calls = 0;
    // Runs within Post before the row is written: the first call refuses, the second changes a
    // field that still goes into the same write.
    cursor->OnUpdateData([&](TTableCursor &c) {
        if (++calls == 1)
            throw SilentAbort();
        c.SetField("DESCRIP", c.Field("DESCRIP") + "!");
    });
    cursor->SetField("DESCRIP", "New");
    EXPECT_THROW(cursor->Post(), SilentAbort);
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Edit);
    // The refusal keeps the typed change pending, so the second Post needs no new SetField.
    EXPECT_EQ(cursor->PendingFields(), QStringList{"DESCRIP"});
    EXPECT_TRUE(cursor->Post());
    EXPECT_EQ(cursor->RecNo(), r);
    // One exclamation mark: the first call threw before it could add its own.
    EXPECT_EQ(departmentsRead(), QStringList{"12|New!|"});
}

TEST_F(Cursor, RuleFailingAfterTheWriteEndsTheEdit)
{
    department("12", "Old");
    // Here the rule fails when the row is already in the file. Keeping the edit open would offer
    // the same change for writing again, so it ends although Post throws.
    dm->tDepartment.AfterPost = [](TDbfDataSet &) { throw SilentAbort(); };
    cursor->SetField("DESCRIP", "New");
    EXPECT_THROW(cursor->Post(), SilentAbort);
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Browse);
    EXPECT_FALSE(cursor->Modified());
    EXPECT_EQ(departmentsRead(), QStringList{"12|New|"});
}

TEST_F(Cursor, TryPostAndTryDeleteAnswerARefusalOrNoRowWithFalse)
{
    TDbfDataSet &t = rowsTable({});
    cursor->Open(t, "ROWSNAME");
    EXPECT_FALSE(cursor->TryDelete()) << "no current row";
    bool refuse = true;
    t.BeforePost = [&refuse](TDbfDataSet &) {
        if (refuse)
            throw SilentAbort();
    };
    // The same refusal serves both events, switched by the one flag.
    t.BeforeDelete = t.BeforePost;
    cursor->Insert();
    cursor->SetField("NAME", "fig");
    // Post would throw SilentAbort here. TryPost answers false instead and keeps the inserted row
    // just the same.
    EXPECT_FALSE(cursor->TryPost());
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Insert);
    EXPECT_EQ(cursor->Field("NAME"), "fig");
    refuse = false;
    ASSERT_TRUE(cursor->TryPost());
    refuse = true;
    EXPECT_FALSE(cursor->TryDelete());
    EXPECT_EQ(names(), QStringList{"fig"});
    refuse = false;
    EXPECT_TRUE(cursor->TryDelete());
    EXPECT_TRUE(names().isEmpty());
}

// ---- row locks against another terminal

TEST_F(Cursor, PostWritesOnlyChangedFieldsOverTheOtherTerminalsBooking)
{
    const std::uint32_t r = department("12", "Old");
    cursor->SetField("DESCRIP", "New");
    {
        Peer peer;
        // The peer adds 100 cents to DYES under its own lock. It reports ready only after the
        // write, so the booking is in the file before the post below.
        ASSERT_TRUE(peer.start({"add", data + "/TRSUM100.DBF", QString::number(r), "DYES", "100"}));
    }
    // The cursor read the row while DYES was still blank. Writing the whole row back would wipe
    // out the 1.00, so only DESCRIP is written.
    EXPECT_TRUE(cursor->Post());
    EXPECT_EQ(departmentsRead(), QStringList{"12|New|1.00"});
}

TEST_F(Cursor, RowHeldElsewhereIsInUseAndPostsOnceReleased)
{
    const std::uint32_t r = department("12", "Old");
    cursor->SetField("DESCRIP", "New");
    // Collects the pauses between attempts at the lock, so the test can judge how long Post keeps
    // trying.
    test::RetryWaits waits;
    {
        Peer peer;
        ASSERT_TRUE(peer.start({"lock", data + "/TRSUM100.DBF", QString::number(r)}));
        EXPECT_FALSE(cursor->Post());
        EXPECT_EQ(boxes, QStringList{"Record in Use: This record is in use at another terminal. Please try again."});
        std::chrono::milliseconds waited{0};
        for (auto w : waits.waits())
            waited += w;
        // Post gives up after pauses of 450 to 1000 ms in all, so a lock held only briefly
        // elsewhere does not lead to a message.
        EXPECT_GE(waited.count(), 450);
        EXPECT_LE(waited.count(), 1000);
        EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Edit);
        EXPECT_EQ(cursor->Field("DESCRIP"), "New");
        EXPECT_EQ(departmentsRead(), QStringList{"12|Old|"});
        // Delete is refused alike.
        boxes.clear();
        // Unlike a rule's refusal, a lock held elsewhere is answered with false and not with an
        // exception.
        EXPECT_FALSE(cursor->Delete());
        EXPECT_EQ(boxes.size(), 1);
    }
    // The peer ended with the block above and its lock with it; the edit kept since then is now
    // written.
    EXPECT_TRUE(cursor->Post());
    EXPECT_EQ(departmentsRead(), QStringList{"12|New|"});
}

TEST_F(Cursor, RowDeletedElsewhereIsNotWritten)
{
    const std::uint32_t r = department("12", "Old");
    cursor->SetField("DESCRIP", "New");
    {
        Peer peer;
        ASSERT_TRUE(peer.start({"delete", data + "/TRSUM100.DBF", QString::number(r)}));
    }
    EXPECT_FALSE(cursor->Post());
    EXPECT_EQ(boxes, QStringList{"Record Deleted: This record was deleted at another terminal."});
    EXPECT_TRUE(departmentsRead().isEmpty());
    // The edit is dropped, unlike with a row in use: there is no row left that a second try could
    // write to.
    EXPECT_EQ(cursor->CurrentState(), TTableCursor::State::Browse);
}

// ---- stored text

class Text : public ::testing::TestWithParam<std::pair<QString, bool>> {};

TEST_P(Text, Allowed)
{
    EXPECT_EQ(StoredText::Allowed(GetParam().first), GetParam().second) << GetParam().first.toStdString();
}

// The euro sign and the accented letter pass. The broken bar is refused because it separates the
// fields of server messages; control characters, tabs and line breaks are refused too, as is the
// emoji.
INSTANTIATE_TEST_SUITE_P(Cases, Text,
                         ::testing::Values(std::pair<QString, bool>{QString::fromUtf8("\u20AC5"), true},
                                           std::pair<QString, bool>{QString::fromUtf8("Caf\u00E9"), true},
                                           std::pair<QString, bool>{QString::fromUtf8("A\u00A6B"), false},
                                           std::pair<QString, bool>{"A\tB", false},
                                           std::pair<QString, bool>{"A\r\nB", false},
                                           std::pair<QString, bool>{"A\x7F", false},
                                           std::pair<QString, bool>{QString(QChar(0x81)), false},
                                           std::pair<QString, bool>{QString::fromUtf8("x\U0001F600"), false}));

TEST(TextBreaks, OnlyAMemoAllowedThemKeepsThem)
{
    EXPECT_TRUE(StoredText::Allowed("A\r\nB", StoredText::Breaks::Kept));
    // Keeping breaks lets through the line ends only; a tab is still refused.
    EXPECT_FALSE(StoredText::Allowed("A\t\r\nB", StoredText::Breaks::Kept));
}

TEST_F(Cursor, RefusedPromptAnswerIsAskedAgain)
{
    QStringList shown;
    QStringList typed{QString::fromUtf8("A\u00A6B"), "AB"};
    // Answers both kinds of call: a message box is noted and confirmed, while anything else is a
    // prompt, whose offered text is noted and which takes the next typed answer.
    till.Ui.OnAsked = [&](const QString &name, const QStringList &args) -> std::optional<QString> {
        if (name == "MessageOk") {
            boxes << args.value(0) + ": " + args.value(1);
            return QString("true");
        }
        shown << args.value(0);
        return typed.takeFirst();
    };
    EXPECT_EQ(StoredText::PromptText(till.Ui, "X", 10, "Enter String"), "AB");
    // The second prompt offers the refused text and not the stored X, so the typing can be
    // corrected instead of repeated.
    EXPECT_EQ(shown, (QStringList{"X", QString::fromUtf8("A\u00A6B")}));
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("Try Again: The character \u00A6 and line breaks are not "
                                                   "allowed in this text.")});
    // Cancelled on the refused answer: the stored text stays.
    typed = {"A\tB", "A\tB"};
    // The second answer equals the text just offered, which counts as cancelling; the result is X
    // and not the refused text.
    EXPECT_EQ(StoredText::PromptText(till.Ui, "X", 10, "Enter String"), "X");
}

// ---- settings rows

TEST_F(Cursor, SettingsRowsCheckEveryRowBeforeWriting)
{
    QString clerkStart = "2.5";
    QString plu = "7";
    QString name = "Ref";
    // Stands in for an edit field: one function reads the variable and the other sets it, so Save
    // and Load work on plain strings.
    const auto box = [](QString &text) {
        return TSettingRows::Control{[&text] { return text; }, [&text](const QString &v) { text = v; }};
    };
    TSettingRows rows(*ini);
    rows.Add("Clerk Start", box(clerkStart), Setting::ClerkStart);
    rows.Add("PLU Start", box(plu), Setting::PLUStart);
    rows.Add("Ref No Name", box(name), Setting::RefNoName);
    QString rate = "12.5";
    // The last argument picks one of several settings of the same name, here the rate of
    // Discounts(1).
    rows.Add("Rate", box(rate), Setting::DiscRate, 1);
    QString timeOut = "2500.7";
    int hospitalityTimeOut = 10000;
    // This row's value lives in a plain variable instead of the ini; 2500.7 is cut to 2500 when
    // saved.
    rows.AddConfig("Time Out", box(timeOut), TSettingRows::Type::Integer,
                   TSettingRows::ConfigValue(hospitalityTimeOut));
    ASSERT_TRUE(rows.Save(till.Ui));
    EXPECT_EQ(ini->ClerkStart.GetValue(), 2) << "a number prompt's 2.5 is cut to whole";
    EXPECT_EQ(ini->PLUStart.GetValue(), 7);
    EXPECT_EQ(ini->RefNoName.GetValue(), "Ref");
    EXPECT_EQ(hospitalityTimeOut, 2500);
    EXPECT_EQ(ini->Discounts(1).GetRate(), 12.5f);
    rows.Load();
    // Load puts the stored value back into the field, so the cut made by Save becomes visible: 2.5
    // turns into 2.
    EXPECT_EQ(clerkStart, "2");

    const QByteArray before = readFile(ini->MasterPath());
    plu = "9";
    clerkStart = "";
    // Rows are all checked before the first is written, so the blank Clerk Start also keeps the
    // valid 9 for PLU Start out of the file and out of memory.
    EXPECT_FALSE(rows.Save(till.Ui));
    EXPECT_EQ(boxes, QStringList{"Invalid Number: Clerk Start needs a number."});
    EXPECT_EQ(readFile(ini->MasterPath()), before) << "nothing written, not even the good row";
    EXPECT_EQ(ini->PLUStart.GetValue(), 7);
    clerkStart = "abc";
    EXPECT_FALSE(rows.Save(till.Ui));
}

TEST(SettingValues, Conversions)
{
    using T = TSettingRows::Type;
    // Integers are cut toward zero, so -3.9 gives -3. Blank or unreadable text is refused for an
    // integer or a percentage, while unreadable money and a blank yes/no value are accepted as 0.
    const struct {
        T kind;
        const char *text;
        bool ok;
        const char *stored;
    } cases[] = {{T::Integer, "2.5", true, "2"},   {T::Integer, "-3.9", true, "-3"}, {T::Integer, " ", false, ""},
                 {T::Percent, "12.5", true, "12.5"}, {T::Percent, "x", false, ""},   {T::Money, "$4.10", true, "4.1"},
                 {T::Money, "abc", true, "0"},      {T::Boolean, "1", true, "1"},    {T::Boolean, "", true, "0"}};
    for (const auto &c : cases) {
        QString stored;
        EXPECT_EQ(TSettingRows::Normalised(c.kind, c.text, stored), c.ok) << c.text;
        // A refused text has no stored form to compare, so its entry in the table stays empty.
        if (c.ok) {
            EXPECT_EQ(stored, c.stored) << c.text;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The model's delayed reset is delivered by the event loop, which needs an application object
    // for processEvents to work.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
