// The department and group names over a copy of the till data: new rows with their number padded
// and checked against the sales totals table (again under the append hold), names, deletes, and
// texts that cannot be stored; then the page offscreen from the setup menu's entries. Rows are read
// back with python3-dbf.
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "support/DbfRows.h"
#include "support/till/DataTestSupport.h"
#include "till/backoffice/pages/setup/Departments.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/data/DepartmentEdit.h"
#include "till/foundation/base/DbfDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <stdexcept>

using namespace norvik;
using namespace data_test;

namespace {

class Departments : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        store->SetStoreNumber("100");
        cursor = std::make_unique<TTableCursor>(*dm, till.Ui);
        edit = std::make_unique<TDepartmentEdit>(TDepartmentEdit::Parts{*dm, till.Ui}, *cursor);
    }
    void TearDown() override
    {
        edit.reset();
        if (cursor->Active())
            cursor->Close();
        cursor.reset();
        DataTest::TearDown();
    }
    void answer(const QString &text) { till.Ui.Answer("KeyBoardText", text); }
    // CATEG|NUMBR|DESCRIP of the rows of categories 1 and 8 as python3-dbf reads them.
    QStringList rows() const
    {
        QStringList out;
        for (const auto &r : test::readDbfRows(data + "/TRSUM100.DBF"))
            if (r.value("CATEG") == "1" || r.value("CATEG") == "8")
                out << r.value("CATEG") + "|" + r.value("NUMBR") + "|" + r.value("DESCRIP").trimmed();
        return out;
    }
    // Another till appending a row straight into the table (its indexes kept).
    void appendElsewhere(const QString &categ, const QString &number)
    {
        dbf::NtxTable t;
        t.open(LocalPath(data + "/TRSUM100.DBF"));
        std::vector<std::string> files;
        for (const auto &ix : TrSumIndexes())
            if (QFile::exists(data + "/" + QString::fromLatin1(ix.stem) + "100.NTX"))
                files.push_back(LocalPath(data + "/" + QString::fromLatin1(ix.stem) + "100.NTX"));
        t.attach(files);
        t.table().append();
        t.table().setText("CATEG", categ.toStdString());
        t.table().setText("NUMBR", number.rightJustified(5).toStdString());
        t.table().setText("DESCRIP", "Elsewhere");
        t.table().post();
    }

    std::unique_ptr<TTableCursor> cursor;
    std::unique_ptr<TDepartmentEdit> edit;
};

TEST_F(Departments, NewNumbersArePaddedAndATakenOneIsAskedAgain)
{
    const QStringList before = rows();
    edit->Show("D");
    EXPECT_EQ(edit->Caption(), "Edit Department Names");
    answer("12");
    answer("Drinks");
    ASSERT_TRUE(edit->Insert());
    EXPECT_EQ(edit->Cursor().Field("NUMBR"), "   12");
    answer("12");
    answer(" 13 ");
    answer("Food");
    ASSERT_TRUE(edit->Insert());
    EXPECT_EQ(boxes, QStringList{"Error: The selected ID is already in use."});
    EXPECT_TRUE(edit->Rows().contains("12=Drinks"));
    // A group may share a department's number.
    edit->Show("g");
    EXPECT_EQ(edit->Caption(), "Edit Group Names");
    answer("12");
    answer("Cakes");
    ASSERT_TRUE(edit->Insert());
    edit->Close();
    EXPECT_EQ(rows().mid(before.size()), (QStringList{"1|   12|Drinks", "1|   13|Food", "8|   12|Cakes"}));
    EXPECT_THROW(edit->Show("X"), std::invalid_argument);
}

// A number below 10 is stored as the sale engine books its sales ("   05"); a row written without
// the zero by an earlier version is the same number.
TEST_F(Departments, ASingleDigitIsStoredAsTheSalesAreBooked)
{
    const QStringList before = rows();
    appendElsewhere("1", "6");
    edit->Show("D");
    answer("5");
    answer("Fruit");
    ASSERT_TRUE(edit->Insert());
    for (const char *taken : {"05", "6", "06"}) {
        boxes.clear();
        answer(taken);
        answer(taken);
        EXPECT_FALSE(edit->Insert()) << taken;
        EXPECT_EQ(boxes, QStringList{"Error: The selected ID is already in use."}) << taken;
    }
    edit->Close();
    EXPECT_EQ(rows().mid(before.size()), (QStringList{"1|    6|Elsewhere", "1|   05|Fruit"}));
}

TEST_F(Departments, ANumberTakenWhileTheNameIsAskedIsNotAppended)
{
    const QStringList before = rows();
    edit->Show("G");
    const auto script = till.Ui.OnAsked;
    till.Ui.OnAsked = [&](const QString &name, const QStringList &args) -> std::optional<QString> {
        if (name == u"KeyBoardText" && args.join(' ').contains("Enter Group Name"))
            appendElsewhere("8", "7");
        return script(name, args);
    };
    answer("7");
    answer("Bakery");
    EXPECT_FALSE(edit->Insert());
    EXPECT_EQ(boxes, QStringList{"Error: The selected ID is already in use."});
    edit->Close();
    EXPECT_EQ(rows().mid(before.size()), QStringList{"8|    7|Elsewhere"});
}

TEST_F(Departments, RenamePostAndDelete)
{
    edit->Show("D");
    answer("40");
    answer("Deli");
    ASSERT_TRUE(edit->Insert());
    // Unchanged name: nothing to write.
    answer("Deli");
    EXPECT_FALSE(edit->Rename());
    answer("Delicatessen");
    EXPECT_TRUE(edit->Rename());
    EXPECT_TRUE(edit->Post());
    EXPECT_TRUE(rows().contains("1|   40|Delicatessen"));
    ASSERT_TRUE(edit->Delete());
    EXPECT_FALSE(rows().join('\n').contains("|   40|"));
}

TEST_F(Departments, TextsThatCannotBeStoredAreRefused)
{
    const QStringList before = rows();
    edit->Show("D");
    // A number with a broken bar, then the same again: the new row is abandoned.
    answer(QString::fromUtf8("4\u00A64"));
    answer(QString::fromUtf8("4\u00A64"));
    EXPECT_FALSE(edit->Insert());
    EXPECT_EQ(boxes.size(), 1);
    // A name with a CR is asked again.
    answer("41");
    answer("A\rB");
    answer("Bread");
    ASSERT_TRUE(edit->Insert());
    EXPECT_EQ(boxes.size(), 2);
    edit->Close();
    EXPECT_EQ(rows().mid(before.size()), QStringList{"1|   41|Bread"});
}

TEST_F(Departments, PageAddsAndRenamesThroughItsGridAndNavigator)
{
    const QStringList before = rows();
    TfDepartment page(*dm, *store, till.Ui, "G");
    EXPECT_EQ(page.windowTitle(), "Edit Group Names");
    page.ShowChild();
    ASSERT_TRUE(page.Editor().Active());
    EXPECT_FALSE(page.ClosePanel->isHidden());
    answer("9");
    answer("Snacks");
    page.HalcyonNavigator1->findChild<QAbstractButton *>("Insert")->click();
    EXPECT_EQ(page.Editor().Cursor().Field("NUMBR"), "   09");
    const int row = page.Editor().Cursor().Row();
    answer("Savoury");
    page.ID_GridCellClick(row, 0);
    EXPECT_FALSE(page.Editor().Cursor().Modified()) << "the number column asks nothing";
    page.ID_GridCellClick(row, 1);
    EXPECT_EQ(page.Editor().Cursor().Field("DESCRIP"), "Savoury");
    page.CM_Done->click();
    EXPECT_FALSE(page.Editor().Active());
    EXPECT_EQ(rows().mid(before.size()), QStringList{"8|   09|Savoury"});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
