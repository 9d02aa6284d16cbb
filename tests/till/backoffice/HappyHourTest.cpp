// The store's happy hours over a copy of the till data: only this store's periods, what the
// controls show of them (short DAYS, blank and unknown menus), writing days, times, level and menu,
// values outside the controls' ranges, new periods and names; then the page offscreen. Rows are
// read back with python3-dbf.
#include "support/DbfRows.h"
#include "support/till/DataTestSupport.h"
#include "till/backoffice/pages/setup/HappyHour.h"
#include "till/backoffice/data/HappyHourEdit.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/DbfDataSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <functional>
#include <stdexcept>

using namespace norvik;
using namespace data_test;

namespace {

// The fixture seeds a copied till with two periods of store 100 and one of store 200, then opens
// an editor on a table cursor. Tests go through the editor or the page and compare the file itself
// through rows(). They rely on the seeding order: index 0 is Lunch, 1 the other store's period, 2
// Evening.
class HappyHour : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        store->SetStoreNumber("100");
        // DAYS holds two characters here instead of seven, so reading this row has to fill in the
        // other five.
        period("100", "Lunch", "11", "0905", "1330", "3", "00002");
        period("200", "Other store", "1111111", "1700", "1900", "4", "");
        // Menu 00009 gets no row in the menu table below, which makes it the unknown menu of the
        // first test.
        period("100", "Evening", "0111110", "1700", "1900", "2", "00009");
        addRow(dm->tTLEXMenu, {{"MENU_NO", "00001"}, {"ITEM_NO", "000"}, {"TITLE", "Main"}});
        addRow(dm->tTLEXMenu, {{"MENU_NO", "00002"}, {"ITEM_NO", "000"}, {"TITLE", "Bar"}});
        cursor = std::make_unique<TTableCursor>(*dm, till.Ui);
        edit = std::make_unique<THappyHourEdit>(THappyHourEdit::Parts{*dm, *store, till.Ui}, *cursor);
        edit->Show();
    }
    void TearDown() override
    {
        // The editor was built on the cursor, so it goes first; the cursor may already be closed
        // by then, hence the check.
        edit.reset();
        if (cursor->Active())
            cursor->Close();
        cursor.reset();
        DataTest::TearDown();
    }
    void period(const char *storeNumber, const char *name, const char *days, const char *start, const char *end,
                const char *level, const char *menu)
    {
        addRow(dm->tHappyHour, {{"STORENUM", storeNumber}, {"CATEGORY", name}, {"ACTIVE", "T"}, {"DAYS", days},
                                {"START", start}, {"END", end}, {"PRICE", level}, {"MAINMENU", menu}});
    }
    // STORENUM|CATEGORY|ACTIVE|DAYS|START|END|PRICE|MAINMENU as python3-dbf reads them.
    QStringList rows() const
    {
        QStringList out;
        for (const auto &r : test::readDbfRows(data + "/HAP_HOUR.DBF")) {
            QStringList v;
            // The order of these names fixes the layout of every expected string. A blank field
            // leaves nothing between its bars, so a row without a menu ends in a bar.
            for (const char *f : {"STORENUM", "CATEGORY", "ACTIVE", "DAYS", "START", "END", "PRICE", "MAINMENU"})
                v << r.value(f).trimmed();
            out << v.join('|');
        }
        return out;
    }
    void answer(const QString &text) { till.Ui.Answer("KeyBoardText", text); }

    std::unique_ptr<TTableCursor> cursor;
    std::unique_ptr<THappyHourEdit> edit;
};

TEST_F(HappyHour, OnlyThisStoresPeriodsAndWhatTheControlsShow)
{
    EXPECT_EQ(cursor->RecordCount(), 2);
    EXPECT_FALSE(edit->Locate("Other store"));
    EXPECT_EQ(edit->MenuList(), (QStringList{"X=No Menu Change", "00001=Main", "00002=Bar"}));
    ASSERT_TRUE(edit->Locate("Lunch"));
    const THappyHourEdit::Controls lunch = edit->Read();
    EXPECT_TRUE(lunch.Enabled);
    EXPECT_TRUE(lunch.Active);
    EXPECT_EQ(lunch.Days, "1111111") << "missing days count as applying";
    // Hour and minute are joined into one number, 9 * 100 + 5 = 905. It is written without the
    // leading zero, which would start an octal literal.
    EXPECT_EQ(lunch.StartHour * 100 + lunch.StartMinute, 905);
    EXPECT_EQ(lunch.EndHour * 100 + lunch.EndMinute, 1330);
    EXPECT_EQ(lunch.Level, 3);
    EXPECT_EQ(lunch.Menu, "00002");
    ASSERT_TRUE(edit->Locate("Evening"));
    EXPECT_EQ(edit->Read().Menu, "") << "a deleted menu shows no menu";
}

TEST_F(HappyHour, ControlsWriteTheirFieldsAndOtherStoresStay)
{
    const QStringList before = rows();
    ASSERT_TRUE(edit->Locate("Evening"));
    THappyHourEdit::Controls c = edit->Read();
    c.Days = "1000001";
    c.StartHour = 9;
    c.StartMinute = 5;
    c.Level = 6;
    // X is the list's key for no menu change and is stored as a blank MAINMENU.
    c.Menu = "X";
    ASSERT_TRUE(edit->Write(c));
    // Clearing "Active" keeps days and times.
    ASSERT_TRUE(edit->SetActive(false));
    EXPECT_FALSE(edit->Read().Active);
    // Hour 9 and minute 5 are stored padded as 0905, while END keeps 1900 because its controls
    // were not touched.
    EXPECT_EQ(rows(), (QStringList{before[0], before[1], "100|Evening|False|1000001|0905|1900|6|"}));
}

TEST_F(HappyHour, ValuesOutsideTheControlsAreRefused)
{
    const QStringList before = rows();
    ASSERT_TRUE(edit->Locate("Lunch"));
    // Each case spoils one value of a freshly read, valid set, so a refusal can only come from
    // that value.
    const std::pair<const char *, std::function<void(THappyHourEdit::Controls &)>> bad[] = {
        {"short days", [](auto &c) { c.Days = "11"; }},
        {"day not 0 or 1", [](auto &c) { c.Days = "1111112"; }},
        {"hour 24", [](auto &c) { c.StartHour = 24; }},
        {"minute 60", [](auto &c) { c.EndMinute = 60; }},
        {"level 0", [](auto &c) { c.Level = 0; }},
        {"level 7", [](auto &c) { c.Level = 7; }},
        {"unknown menu", [](auto &c) { c.Menu = "00077"; }},
    };
    for (const auto &[name, spoil] : bad) {
        THappyHourEdit::Controls c = edit->Read();
        spoil(c);
        EXPECT_THROW(edit->Write(c), std::invalid_argument) << name;
    }
    // A refusal must leave no half-made edit in the cursor either, or a later post could still
    // write it.
    EXPECT_FALSE(cursor->Modified());
    EXPECT_EQ(rows(), before);
}

TEST_F(HappyHour, NewPeriodsTakeTheDefaultsAndNamesAreChecked)
{
    const QStringList before = rows();
    // An empty answer takes the default name, Lunch Hour.
    answer("");
    ASSERT_TRUE(edit->Insert());
    // The broken bar is refused with one box and the name is asked again, which uses up the second
    // answer.
    answer(QString::fromUtf8("A\u00A6B"));
    answer("Brunch");
    ASSERT_TRUE(edit->Insert());
    EXPECT_EQ(boxes.size(), 1);
    answer("Late Brunch");
    EXPECT_TRUE(edit->Rename());
    THappyHourEdit::Controls c = edit->Read();
    c.Menu = "00001";
    ASSERT_TRUE(edit->Write(c));
    EXPECT_EQ(rows().mid(before.size()), (QStringList{"100|Lunch Hour|True|1111111|1130|1330|2|",
                                                      "100|Late Brunch|True|1111111|1130|1330|2|00001"}));
}

TEST_F(HappyHour, PageShowsThePeriodAndWritesEachControlAtOnce)
{
    edit->Close();
    const QStringList before = rows();
    TfHappyHour page(*dm, *store, till.Ui);
    page.ShowChild();
    ASSERT_TRUE(page.Editor().Locate("Lunch"));
    for (QCheckBox *day : page.Days)
        EXPECT_TRUE(day->isChecked()) << day->text().toStdString();
    EXPECT_EQ(page.StartHour->value(), 9);
    EXPECT_EQ(page.StartMinute->value(), 5);
    EXPECT_EQ(page.MainMenu->currentText(), "Bar");
    // Index 1 is the second character of DAYS. The stored "11" is read as 1111111 and written back
    // in full as 1011111.
    page.Days[1]->setChecked(false);
    page.EndMinute->setValue(45);
    page.MainMenu->setCurrentIndex(0);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    emit page.MainMenu->activated(0);
    EXPECT_EQ(rows()[0], "100|Lunch|True|1011111|0905|1345|3|");
    // Clearing "Active" keeps days and times and disables their controls.
    page.ID_Active->setChecked(false);
    EXPECT_FALSE(page.Days[0]->isEnabled());
    EXPECT_FALSE(page.PriceLevel->isEnabled());
    EXPECT_EQ(rows()[0], "100|Lunch|False|1011111|0905|1345|3|");
    EXPECT_EQ(rows().mid(1), before.mid(1));
    page.CloseChild();
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is read when QApplication is constructed, so the default has to be set before
    // that; a platform already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
