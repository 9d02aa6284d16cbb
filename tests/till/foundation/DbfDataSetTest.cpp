// The data module's dataset: index list and tag, filters, and the hooks its rules hang on.
#include "core/base/Exceptions.h"
#include "till/foundation/base/DbfDataSet.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

// Each test gets its own folder with a three-row table and an index on CODE. The rows go in as B,
// A, C, so record order and index order differ and codes() tells which one is in force.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::string path = LocalPath(dir.path() + "/Items.dbf");
        dbf::DbfTable::create(path, {"CODE;C;5;0", "STORE;C;3;0", "PRICE;N;8;2", "SOLD;D;8;0"}, true);
        dbf::NtxTable t;
        t.open(path);
        for (const auto &[code, st] : {std::pair{"B", "100"}, {"A", "200"}, {"C", "100"}}) {
            t.table().append();
            t.table().setText("CODE", code);
            t.table().setText("STORE", st);
            t.table().post();
        }
        t.createIndex(LocalPath(dir.path() + "/ITCODE.ntx"), "CODE");
        t.close();
        // Only the folder is set here. Each test opens ds itself, so it can add hooks or index
        // files before the first open.
        ds.DatabaseName = dir.path();
    }

    // Walks from the first row to Eof, so the list shows both the order in force and the rows the
    // filter lets through. The cursor is left at the end, and a test that needs a row afterwards
    // has to find it again.
    QStringList codes()
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.AsString("CODE");
        return out;
    }

    QTemporaryDir dir;
    // Names in another letter case than the files.
    TDbfDataSet ds{"tItems", "ITEMS.DBF", {"itcode.NTX"}, "ITCODE"};
};

TEST_F(DataSetTest, OpensWithItsIndexTagAndFilters)
{
    ds.Open();
    EXPECT_EQ(codes(), (QStringList{"A", "B", "C"}));
    ds.SetIndexName(QString());
    EXPECT_EQ(codes(), (QStringList{"B", "A", "C"}));

    ds.SetFilterText("STORE=\"100\"");
    EXPECT_EQ(codes(), (QStringList{"B", "A", "C"})) << "a filter applies only once switched on";
    ds.SetFiltered(true);
    EXPECT_EQ(codes(), (QStringList{"B", "C"}));
    // The predicate takes the place of the text filter: A, of store 200, is back and only B is
    // gone. It sees the raw field padded to its width of 5, hence the four blanks after B.
    ds.SetFilterPredicate([](const dbf::DbfTable &t) { return t.text("CODE") != "B    "; }, "not B");
    EXPECT_EQ(codes(), (QStringList{"A", "C"}));
    ds.Close();
    ds.Open();
    EXPECT_EQ(codes(), (QStringList{"A", "C"})) << "kept over a reopen";
    ds.SetFiltered(false);
    EXPECT_EQ(codes(), (QStringList{"B", "A", "C"}));
    // FindKey looks in the index in force, so a tag has to be chosen again after the listing in
    // record order.
    ds.SetIndexName("ITCODE");
    EXPECT_TRUE(ds.FindKey("C"));
    EXPECT_EQ(ds.AsString("CODE"), "C");
    EXPECT_FALSE(ds.FindKey("Z"));
}

TEST_F(DataSetTest, MissingIndexLeavesItClosed)
{
    ds.IndexFiles << "GONE.NTX";
    EXPECT_EQ(ds.MissingIndexFiles(), QStringList{"GONE.NTX"});
    EXPECT_ANY_THROW(ds.Open());
    EXPECT_FALSE(ds.Active());
}

// An open finds the files again after they were respelled or removed since the last one, and an
// optional index made meanwhile is kept up to date from then on.
TEST_F(DataSetTest, ReopenFindsFilesChangedSinceTheLastOpen)
{
    TDbfDataSet exact{"tItems", "Items.dbf", {"ITCODE.ntx"}, "ITCODE"};
    exact.DatabaseName = dir.path();
    // The file does not exist yet, and the first open still succeeds because the index is only
    // optional.
    exact.OptionalIndexFiles << "ITSTORE.ntx";
    exact.Open();
    EXPECT_TRUE(exact.FindKey("C"));
    exact.Close();

    QDir d(dir.path());
    ASSERT_TRUE(d.rename("Items.dbf", "ITEMS.DBF"));
    ASSERT_TRUE(d.rename("ITCODE.ntx", "itcode.NTX"));
    {
        dbf::NtxTable t;
        t.open(LocalPath(dir.path() + "/ITEMS.DBF"));
        t.createIndex(LocalPath(dir.path() + "/ITSTORE.ntx"), "STORE");
        t.close();
    }
    exact.Open();
    EXPECT_TRUE(exact.FindKey("C"));
    // The row is written while ITCODE is the chosen index. Finding 300 through ITSTORE afterwards
    // shows that the optional index got its key too.
    exact.Append();
    exact.SetAsString("CODE", "D");
    exact.SetAsString("STORE", "300");
    exact.Post();
    exact.SetIndexName("ITSTORE");
    ASSERT_TRUE(exact.FindKey("300")) << "the index made since the last open is kept up to date";
    EXPECT_EQ(exact.AsString("CODE"), "D");
    exact.Close();

    // ITCODE is a required index, so the open has to fail and must not rely on the file found by
    // the earlier opens.
    ASSERT_TRUE(d.remove("itcode.NTX"));
    EXPECT_ANY_THROW(exact.Open());
    EXPECT_FALSE(exact.Active());
}

TEST_F(DataSetTest, HooksRunInOrderAndRefuse)
{
    QStringList calls;
    ds.BeforeInsert = [&](TDbfDataSet &) { calls << "beforeInsert"; };
    ds.OnNewRecord = [&](TDbfDataSet &d) {
        calls << "newRecord";
        // Setting a field inside this hook runs its validator as well, which is why a validate
        // entry stands between newRecord and afterInsert in the expected calls.
        d.SetAsString("STORE", "???");
    };
    ds.AfterInsert = [&](TDbfDataSet &) { calls << "afterInsert"; };
    ds.BeforePost = [&](TDbfDataSet &d) {
        calls << "beforePost";
        // A hook refuses by throwing: the exception reaches the caller and the row is not posted.
        if (d.AsString("CODE").isEmpty())
            throw SilentAbort();
    };
    ds.AfterPost = [&](TDbfDataSet &d) { calls << "afterPost " + d.AsString("CODE"); };
    ds.BeforeDelete = [&](TDbfDataSet &d) {
        calls << "beforeDelete " + d.AsString("CODE");
        if (d.AsString("CODE") == "A")
            throw SilentAbort();
    };
    ds.AfterDelete = [&](TDbfDataSet &) { calls << "afterDelete"; };
    ds.SetOnValidate("store", [&](TDbfDataSet &, const QString &field, const QString &value) {
        calls << "validate " + field + "=" + value;
        if (value.trimmed().size() != 3)
            throw SilentAbort();
    });
    ds.SetOnGetText("CODE", [](TDbfDataSet &, const QString &, const QString &text) { return "#" + text; });

    ds.Open();
    ds.Append();
    EXPECT_EQ(ds.AsString("STORE"), "???");
    EXPECT_THROW(ds.SetAsString("STORE", "12"), SilentAbort);
    EXPECT_EQ(ds.AsString("STORE"), "???") << "a refused value leaves the field";
    // CODE is still blank, so BeforePost refuses. The second Post has a code and succeeds, which
    // gives two beforePost entries in a row.
    EXPECT_THROW(ds.Post(), SilentAbort);
    EXPECT_TRUE(ds.Editing()) << "a refused post keeps the row in editing";
    ds.SetAsString("CODE", "D");
    ds.Post();
    EXPECT_EQ(ds.DisplayText("CODE"), "#D");

    ASSERT_TRUE(ds.FindKey("A"));
    EXPECT_THROW(ds.Delete(), SilentAbort);
    ASSERT_TRUE(ds.FindKey("B"));
    ds.Delete();
    EXPECT_EQ(ds.AsString("CODE"), "C") << "on the next row";
    EXPECT_EQ(codes(), (QStringList{"A", "C", "D"}));
    EXPECT_EQ(calls, (QStringList{"beforeInsert", "newRecord", "validate STORE=???", "afterInsert",
                                  "validate STORE=12", "beforePost", "beforePost", "afterPost D",
                                  "beforeDelete A", "beforeDelete B", "afterDelete"}));
}

TEST_F(DataSetTest, TypedFields)
{
    ds.Open();
    ds.Append();
    ds.SetAsString("CODE", "X");
    ds.SetAsCurrency("PRICE", Currency::parse("12.345"));
    ds.SetAsDate("SOLD", QDate(2025, 2, 28));
    ds.Post();
    ASSERT_TRUE(ds.FindKey("X"));
    // raw() counts ten-thousandths: 12.345 would be 123450, but the field stores 12.35, which is
    // 123500.
    EXPECT_EQ(ds.AsCurrency("PRICE").raw(), 123500) << "rounded to the field's 2 decimals";
    EXPECT_EQ(ds.AsInteger("PRICE"), 12);
    EXPECT_EQ(ds.AsDate("SOLD"), QDate(2025, 2, 28));
    EXPECT_EQ(ds.RawText("CODE"), "X    ");
    // Row A was made with CODE and STORE only, so its price and date are blank in the table.
    ASSERT_TRUE(ds.FindKey("A"));
    EXPECT_TRUE(ds.AsCurrency("PRICE").isZero()) << "blank numbers read as 0";
    EXPECT_FALSE(ds.AsDate("SOLD").isValid());
}

} // namespace
