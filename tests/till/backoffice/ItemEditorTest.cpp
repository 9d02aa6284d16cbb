// The item editor's rules without windows over a copy of the till data: new items, renumbering and
// recaptioning with the touch menus, duplicate numbers judged by the item table under the append
// hold, finds by number and caption, delete, and the item notices with their pending list. Rows
// are read back with python3-dbf.
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "support/DbfRows.h"
#include "support/till/DataTestSupport.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/PLUEdit.h"
#include "till/foundation/base/DbfDataSet.h"

#include <QCoreApplication>
#include <stdexcept>

using namespace norvik;
using namespace data_test;

namespace {

// Tests TPLUEdit, the rules behind the item editor, by queueing replies, calling one action and
// comparing tables, message boxes and notices with what is expected. SetUp() stores items 1001 to
// 1003 and two touch menus, then attaches the notices and opens the editor, so a case starts with
// an empty sent list. Texts for prompts are queued with answer(), yes/no replies go into answers,
// and asked, boxes and sent collect what the editor did. Saved rows are read again from the DBF
// files, so those checks do not depend on the editor's own view. appendElsewhere() and Peer act as
// other tills on the same files.
class ItemEditor : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        // The store number is part of the item table's file name, PLU__100.DBF, so it is set
        // before the first item is added.
        store->SetStoreNumber("100");
        item("1001", "Flat White", "3.50");
        item("1002", "Tea", "2.00");
        item("1003", "Tea", "2.20");
        menuRow("00001", "000", "Main", false, "");
        // Buttons 001 and 002 carry the same digits and differ only in L_PLU. A renumber that
        // looked at PLU_NUM alone would wrongly change both.
        menuRow("00001", "001", "Flat White", true, "1001");
        menuRow("00001", "002", "Coffee menu", false, "1001"); // a link to menu 01001, not an item
        menuRow("01001", "000", "Coffees", false, "");
        till.Server.OnTx = [this](const QString &q, int, bool) {
            // Recorded with plain bars in place of the separator, so expected texts can be written
            // as "STORE|100|PLU|ONE|2002".
            sent << test::piped(Cp1252::fromUnicode(q));
            return serverUp;
        };
        notices = std::make_unique<ItemNotices>(*dm, *store, till.Server);
        notices->Attach();
        edit = std::make_unique<TPLUEdit>(TPLUEdit::Parts{*dm, *store, *ini, till.Ui, *notices, {}});
        edit->Open();
        // Whatever was sent during set-up is dropped, so each case can compare the whole list.
        sent.clear();
    }
    void TearDown() override
    {
        // The editor was given the notices, and the notices use the data module and store that the
        // base class takes down, so they go in this order.
        edit.reset();
        notices.reset();
        DataTest::TearDown();
    }
    void item(const QString &number, const QString &caption, const QString &price)
    {
        // Padded on the left to the table's 16 characters. TAX is left out here, so only a case
        // that sets a rate may rely on one.
        addRow(dm->tPLU_, {{"PLU_NUM", number.rightJustified(16)}, {"CAPTION", caption}, {"PRICE1", price}});
    }
    void menuRow(const QString &menu, const QString &no, const QString &title, bool plu, const QString &number)
    {
        // The menu table takes the number unpadded, unlike the item table. TITLE and CAPTION start
        // out equal, so a case can tell which of them a caption change has touched.
        addRow(dm->tTLEXMenu, {{"MENU_NO", menu},
                               {"ITEM_NO", no},
                               {"TITLE", title},
                               {"CAPTION", title},
                               {"L_PLU", plu ? "T" : "F"},
                               {"PLU_NUM", number}});
    }
    // Another till appending an item straight into the table (its indexes kept).
    void appendElsewhere(const QString &number)
    {
        dbf::NtxTable t;
        t.open(LocalPath(data + "/PLU__100.DBF"));
        std::vector<std::string> files;
        // Every index of the item table is attached before the append, so each one receives the
        // new key. A row missing from an index could not be found through it.
        for (const auto &ix : PluIndexes())
            files.push_back(LocalPath(data + "/" + QString::fromLatin1(ix.stem) + "100.NTX"));
        t.attach(files);
        t.table().append();
        t.table().setText("PLU_NUM", number.rightJustified(16).toStdString());
        t.table().setText("CAPTION", "Elsewhere");
        t.table().post();
    }
    test::DbfRows items() const { return test::readDbfRows(data + "/PLU__100.DBF"); }
    test::DbfRows menus() const { return test::readDbfRows(data + "/TLEXMENU.DBF"); }
    QStringList numbers() const
    {
        QStringList out;
        for (const auto &r : items())
            out << r.value("PLU_NUM");
        return out;
    }
    // Returns "?" when there is no such button, which keeps a missing row apart from one with an
    // empty number.
    QString menuPlu(const QString &menu, const QString &no) const
    {
        for (const auto &r : menus())
            if (r.value("MENU_NO") == menu && r.value("ITEM_NO") == no)
                return r.value("PLU_NUM");
        return "?";
    }
    // Replies are used in the order they are queued, one for each text prompt.
    void answer(const QString &text) { till.Ui.Answer("KeyBoardText", text); }
    void renumber(bool menusToo);

    // The result of each send. A case sets it to false to make the server unreachable.
    bool serverUp = true;
    std::unique_ptr<ItemNotices> notices;
    std::unique_ptr<TPLUEdit> edit;
};

TEST_F(ItemEditor, NewItemTakesTheDefaultTaxAndIsAnnounced)
{
    EXPECT_EQ(edit->DefaultTax(), 1);
    edit->SetDefaultTax(3);
    // Rates run from 0 to 5. The refused 6 must leave the 3 set just before in place, which the
    // next check reads from the settings.
    EXPECT_THROW(edit->SetDefaultTax(6), std::invalid_argument);
    EXPECT_EQ(ini->ReadInteger("Default", "TaxRate", 1), 3);
    answer("2002");
    answer("Tea");
    ASSERT_TRUE(edit->Insert());
    EXPECT_EQ(edit->Get("PLU_NUM"), QString("2002").rightJustified(16));
    const test::DbfRows rows = items();
    ASSERT_EQ(rows.size(), 4);
    // Twelve blanks and four digits make the 16 characters of the stored key. The notice below
    // carries the number without them.
    EXPECT_EQ(rows.back().value("PLU_NUM"), QString("            2002"));
    EXPECT_EQ(rows.back().value("CAPTION"), "Tea");
    EXPECT_EQ(rows.back().value("TAX"), "3");
    EXPECT_EQ(sent, QStringList{"STORE|100|PLU|ONE|2002"});
}

// Renumbers 1001 to 1005, answering the menu question with menusToo.
void ItemEditor::renumber(bool menusToo)
{
    answers = {menusToo};
    ASSERT_TRUE(edit->GoToNumber("1001"));
    answer("1005");
    ASSERT_TRUE(edit->ChangeNumber());
    EXPECT_TRUE(numbers().contains(QString("1005").rightJustified(16)));
    // Button 001 follows the item only if the menu question was answered with yes.
    EXPECT_EQ(menuPlu("00001", "001"), menusToo ? "1005" : "1001");
    EXPECT_EQ(menuPlu("00001", "002"), "1001"); // the link button keeps its menu
    // A renumber concerns two numbers, so both are announced, the new one first, whatever the
    // answer about the menus was.
    EXPECT_EQ(sent, (QStringList{"STORE|100|PLU|ONE|1005", "STORE|100|PLU|ONE|1001"}));
    EXPECT_EQ(asked, QStringList{"Update Menus: Update the menus with the new PLU Number ?"});
}

TEST_F(ItemEditor, RenumberCarriesIntoItemButtonsOnlyAndSendsBothNotices)
{
    renumber(true);
}

TEST_F(ItemEditor, RenumberWithoutTheMenusStillSendsBothNotices)
{
    renumber(false);
}

TEST_F(ItemEditor, TheItemTableDecidesWhetherANumberIsTaken)
{
    // Added after the editor has opened its table, so the number is found only if the check looks
    // at the table as it is now.
    appendElsewhere("4004");
    ASSERT_TRUE(edit->GoToNumber("1001"));
    answer("4004");
    EXPECT_FALSE(edit->ChangeNumber());
    EXPECT_EQ(boxes, QStringList{"Error: PLU Number already in use."});
    boxes.clear();
    // Case does not make another number.
    answer("abc");
    // The reply to the menu question, which comes up only when the number has been accepted.
    answers = {false};
    ASSERT_TRUE(edit->ChangeNumber());
    answer("ABC");
    answers = {false};
    EXPECT_TRUE(edit->ChangeNumber()); // the same item: accepted
    ASSERT_TRUE(edit->GoToNumber("1002"));
    answer("abc");
    // The table now holds "ABC" for the first item, so "abc" is refused for 1002 although the same
    // text was accepted for its owner.
    EXPECT_FALSE(edit->ChangeNumber());
    EXPECT_EQ(boxes, QStringList{"Error: PLU Number already in use."});
    // A new item asks again after a taken number; a blank answer abandons.
    boxes.clear();
    answer("4004");
    answer("");
    EXPECT_FALSE(edit->Insert());
    EXPECT_EQ(boxes, QStringList{"Error: PLU Number already in use."});
    // The three items from SetUp() and 4004; the abandoned insert has left no row behind.
    EXPECT_EQ(items().size(), 4);
}

TEST_F(ItemEditor, ALockedItemRefusesTheRenumberAndTheMenusStay)
{
    ASSERT_TRUE(edit->GoToNumber("1001"));
    Peer peer;
    // Locks the record of 1001 from outside the editor, so the attempt to write the new number
    // fails.
    ASSERT_TRUE(peer.start({"lock", data + "/PLU__100.DBF", QString::number(edit->Cursor().RecNo())}));
    // Yes to the menus, so the unchanged button below shows that the menus are left alone when the
    // item itself cannot be renumbered.
    answers = {true};
    answer("1005");
    EXPECT_FALSE(edit->ChangeNumber());
    EXPECT_EQ(menuPlu("00001", "001"), "1001");
    EXPECT_FALSE(numbers().contains(QString("1005").rightJustified(16)));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ItemEditor, CaptionChangeAsksPerButtonForItsTitle)
{
    menuRow("00002", "001", "Flat White", true, "1001");
    ASSERT_TRUE(edit->GoToNumber("1001"));
    answer("Latte");
    // The first reply agrees to update the menus, the other two decide the title of each button.
    // Both buttons get the new CAPTION, but only the first gets the new TITLE.
    answers = {true, true, false};
    ASSERT_TRUE(edit->ChangeCaption());
    QStringList titles, captions;
    // The reader returns logical fields as "True" or "False". The test on L_PLU leaves out button
    // 002, which carries the same digits but is no item.
    for (const auto &r : menus())
        if (r.value("PLU_NUM") == "1001" && r.value("L_PLU") == "True") {
            titles << r.value("TITLE");
            captions << r.value("CAPTION");
        }
    EXPECT_EQ(titles, (QStringList{"Latte", "Flat White"}));
    EXPECT_EQ(captions, (QStringList{"Latte", "Latte"}));
    EXPECT_EQ(sent, QStringList{"STORE|100|PLU|ONE|1001"});
}

TEST_F(ItemEditor, TextsThatCannotBeStoredAreRefused)
{
    ASSERT_TRUE(edit->GoToNumber("1001"));
    answer("1\r5");
    EXPECT_FALSE(edit->ChangeNumber());
    answer(QString::fromUtf8("A\u00A6B"));
    answer("Flat White"); // asked again with the refused text: the original comes back
    // The second reply equals the stored caption, so nothing is left to change and no notice is
    // sent.
    EXPECT_FALSE(edit->ChangeCaption());
    // Set() has no prompt to repeat, so it reports a bad value by throwing, and it does so before
    // the record is marked as modified.
    EXPECT_THROW(edit->Set("KPCAPTION", QString::fromUtf8("A\u00A6B")), std::invalid_argument);
    EXPECT_THROW(edit->Set("PRICE1", "abc"), std::invalid_argument);
    EXPECT_THROW(edit->Set("TAX", "6"), std::invalid_argument);
    EXPECT_FALSE(edit->Cursor().Modified());
    EXPECT_EQ(items()[0].value("CAPTION"), "Flat White");
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ItemEditor, FindsByNumberAndByCaption)
{
    answer("?");
    ASSERT_TRUE(edit->Find());
    // A bare question mark lists all items, as number=caption in number order.
    EXPECT_EQ(edit->CaptionList(), (QStringList{"1001=Flat White", "1002=Tea", "1003=Tea"}));
    answer("?tea");
    ASSERT_TRUE(edit->Find());
    ASSERT_TRUE(edit->PickCaption(1)); // the second "Tea" opens
    EXPECT_EQ(edit->Get("PLU_NUM").trimmed(), "1003");
    // Another index order is made current, so the next find shows that a number is found whichever
    // order the table is in.
    edit->Cursor().SetOrder("CAPTN100");
    answer("1001");
    ASSERT_TRUE(edit->Find());
    EXPECT_EQ(edit->Get("CAPTION"), "Flat White");
    answer("9999");
    EXPECT_FALSE(edit->Find());
    EXPECT_EQ(edit->Get("CAPTION"), "Flat White"); // unmoved
    answer("?zzz");
    EXPECT_FALSE(edit->Find());
    // The two messages come from 9999 and "?zzz", in that order; the successful finds added none.
    EXPECT_EQ(boxes, (QStringList{"Sorry: PLU Number not found.", "Sorry!: No matching items found."}));
}

TEST_F(ItemEditor, PricesMenusAndAnotherTerminalsBooking)
{
    ASSERT_TRUE(edit->GoToNumber("1001"));
    till.Ui.Answer("KeyBoardMoney", "4.25");
    ASSERT_TRUE(edit->AskMoney("PRICE1"));
    edit->Set("MENU1", "");
    edit->Set("MENU2", "01001");
    // The sale engine books the item meanwhile.
    {
        dbf::NtxTable t;
        t.open(LocalPath(data + "/PLU__100.DBF"));
        // Record 1 is item 1001, the first row added in SetUp(). It is changed through a separate
        // table object while the editor holds its own changes unsaved.
        t.goTo(1);
        ASSERT_TRUE(t.table().tryLockRecord());
        t.table().edit();
        t.table().setText("QSALEP_YTD", "7");
        t.table().post();
        t.table().unlockRecord(1);
    }
    // Must write only the fields changed here. Writing back the whole record as first read would
    // undo the sales figure of 7 booked in between.
    ASSERT_TRUE(edit->Post());
    const auto row = items()[0];
    EXPECT_EQ(row.value("PRICE1").toDouble(), 4.25);
    EXPECT_EQ(row.value("QSALEP_YTD").toDouble(), 7);
    EXPECT_EQ(row.value("MENU1"), "");
    EXPECT_EQ(row.value("MENU2"), "01001");
    EXPECT_EQ(edit->Get("MENU1"), QString()); // five blanks, read without trailing blanks
    EXPECT_EQ(sent, QStringList{"STORE|100|PLU|ONE|1001"});
}

TEST_F(ItemEditor, TheOfferListsFirstEntryTakesTheItemOutOfItsGroup)
{
    addRow(dm->tOfferNames, {{"MIXID", "A1"}, {"OFFERNAME", "Two for one"}, {"STORE", "100"}});
    const QStringList offers = edit->List(TPLUEdit::ListKind::Offer);
    EXPECT_EQ(offers, (QStringList{"=Not in Offer Group", "A1=Two for one"}));
    ASSERT_TRUE(edit->GoToNumber("1001"));
    // The part before the equals sign is the value to store: "A1=Two for one" gives A1, and "=Not
    // in Offer Group" gives an empty text, which clears the field.
    edit->Set("MIXMATCH", offers.value(1).section(u'=', 0, 0));
    ASSERT_TRUE(edit->Post());
    EXPECT_EQ(items()[0].value("MIXMATCH"), "A1");
    edit->Set("MIXMATCH", offers.value(0).section(u'=', 0, 0));
    ASSERT_TRUE(edit->Post());
    EXPECT_EQ(items()[0].value("MIXMATCH"), "");
}

TEST_F(ItemEditor, PriceEditsShowThreeDecimalsOnlyWhenDollarsIsThree)
{
    ASSERT_TRUE(edit->GoToNumber("1001"));
    // Only a setting of exactly 3 adds a digit: 3.50 shows as $3.500 for 3 but as $3.50 for 2 and
    // 4. COST stays at two decimals throughout.
    for (const auto &[dollars, price, cost] : {std::tuple{3, "$3.500", "$0.00"}, std::tuple{2, "$3.50", "$0.00"},
                                               std::tuple{4, "$3.50", "$0.00"}}) {
        // Changed while the editor is open, so the setting has to be read each time a price is
        // formatted.
        ini->WriteInteger("Decimals", "Dollars", dollars);
        EXPECT_EQ(edit->MoneyText("PRICE1"), price) << dollars;
        EXPECT_EQ(edit->MoneyText("COST"), cost) << dollars;
    }
    // A money prompt answered "abc" (nothing converts) changes nothing.
    till.Ui.Answer("KeyBoardMoney", "abc");
    EXPECT_FALSE(edit->AskMoney("PRICE1"));
    EXPECT_FALSE(edit->Cursor().Modified());
}

TEST_F(ItemEditor, NewItemCaptionIsAskedAgainUntilGivenOrCancelledTwice)
{
    answer("5005");
    // A blank caption is asked again once, and a second blank directly after it cancels. Here a
    // refused text comes between the blanks, so the count starts afresh and "Scone" is still
    // accepted.
    answer("");
    answer(QString::fromUtf8("A\u00A6B"));
    answer("");
    answer("Scone");
    ASSERT_TRUE(edit->Insert());
    EXPECT_EQ(edit->Get("CAPTION"), "Scone");
    EXPECT_EQ(boxes, (QStringList{"Enter Valid Caption: A Valid Caption is required before saving the PLU details",
                                  QString::fromUtf8("Try Again: The character \u00A6 and line breaks are not allowed "
                                                    "in this text."),
                                  "Enter Valid Caption: A Valid Caption is required before saving the PLU details"}));
    boxes.clear();
    answer("6006");
    answer("");
    answer("");
    EXPECT_FALSE(edit->Insert());
    // Three items from SetUp() and 5005; two blanks in a row cancelled 6006 before a row was
    // added.
    EXPECT_EQ(items().size(), 4);
}

TEST_F(ItemEditor, NamedPrioritiesAndTheirRename)
{
    EXPECT_EQ(edit->List(TPLUEdit::ListKind::Priority).size(), 100);
    EXPECT_TRUE(edit->List(TPLUEdit::ListKind::PriorityNamed).isEmpty());
    answer("Grill");
    ASSERT_TRUE(edit->RenamePriority(5));
    answer(""); // blank: no change
    EXPECT_FALSE(edit->RenamePriority(6));
    EXPECT_EQ(edit->List(TPLUEdit::ListKind::PriorityNamed), QStringList{"5=Grill"});
    // The full list has one entry per level, so position 5 is level 5. The named list above holds
    // only the levels that have a name.
    EXPECT_EQ(edit->List(TPLUEdit::ListKind::Priority)[5], "5=Grill");
}

TEST_F(ItemEditor, DeleteAsksAndIsAnnounced)
{
    ASSERT_TRUE(edit->GoToNumber("1002"));
    answers = {false};
    EXPECT_FALSE(edit->Delete());
    EXPECT_EQ(asked, QStringList{"Are you Sure ?: Are you sure you want to delete the PLU item."});
    answers = {true};
    ASSERT_TRUE(edit->Delete());
    EXPECT_FALSE(numbers().contains(QString("1002").rightJustified(16)));
    EXPECT_EQ(sent, QStringList{"STORE|100|PLU|ONE|1002"});
}

TEST_F(ItemEditor, FailedNoticesWaitForTheNextOne)
{
    QStringList blocks;
    // Catches the requests of several lines used for catching up, while single notices still go
    // through OnTx. The lines are joined with a slash for the comparison.
    till.Server.OnSendQuery = [&](TRxTx &rx, int) {
        QStringList lines;
        for (const QByteArray &l : rx.RequestLines)
            lines << test::piped(l);
        blocks << lines.join("/");
        return serverUp;
    };
    serverUp = false;
    ASSERT_TRUE(edit->GoToNumber("1001"));
    edit->Set("PRICE1", "4.00");
    ASSERT_TRUE(edit->Post());
    EXPECT_EQ(notices->Pending(), QStringList{"1001"});
    EXPECT_TRUE(logText().contains("item notice not sent"));
    edit->Set("PRICE2", "1.00");
    ASSERT_TRUE(edit->Post());
    // The same item failed twice but waits only once, since a notice carries just the number and
    // not the changed values.
    EXPECT_EQ(notices->Pending(), QStringList{"1001"});
    serverUp = true;
    ASSERT_TRUE(edit->GoToNumber("1002"));
    edit->Set("PRICE1", "2.50");
    ASSERT_TRUE(edit->Post());
    EXPECT_TRUE(notices->Pending().isEmpty());
    // The next successful change first clears the backlog: 1001 goes in a MANY block between its
    // DATA lines, and 1002 goes as an ordinary single notice.
    EXPECT_EQ(blocks.back(), "STORE|100|PLU|MANY/DATA/1001/|DATA");
    EXPECT_EQ(sent.back(), "STORE|100|PLU|ONE|1002");
    // Closing with numbers pending tells the manager.
    serverUp = false;
    edit->Set("PRICE1", "2.75");
    ASSERT_TRUE(edit->Post());
    boxes.clear();
    edit->Close();
    // Only 1002 is pending by now, hence the count of 1.
    EXPECT_EQ(boxes, QStringList{"Server not reachable: Changes to 1 items could not be sent to the server. They will "
                                 "be sent with the next item change."});
}

} // namespace

int main(int argc, char **argv)
{
    // A core application is enough here, because the prompts are answered by the test services and
    // no window is opened.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
