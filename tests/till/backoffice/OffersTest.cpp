// The store's offers and offer groups over a copy of the till data: type changes, new and deleted
// offers, groups and their items, the changed items announced at close (or kept pending), the
// frequent-shopper question, new group ids and bad input; the page offscreen; then two tills through
// saledrv and the real server. Rows are read back with python3-dbf.
#include "support/till/PaintCounter.h"
#include "core/base/Exceptions.h"
#include "core/IniFile.h"
#include "dbf/NtxTable.h"
#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/till/DataTestSupport.h"
#include "support/till/TillData.h"
#include "till/backoffice/pages/setup/Offers.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/OfferEdit.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/DbfDataSet.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

using namespace norvik;
using namespace data_test;

namespace {

// Fixture for the editor tests on a copy of the till data. SetUp seeds offers, groups and items
// for stores 100 and 200, replaces the server with two recording hooks and opens the editor as
// store 100. Tests then drive the editor, queue replies for its questions, and compare what it
// reports with what is read back from the table files.
class OffersEditor : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        store->SetStoreNumber("100");
        offer("100", "Coffee deal", "0", "A", "", "2", "5.00");
        offer("100", "Combo", "4", "A", "B", "0", "0");
        // Store 200 reuses group id "A", so a lookup by id that ignores STORE would show up as a
        // third offer or a fourth group.
        offer("200", "Other store", "0", "A", "", "0", "0");
        group("100", "A", "Coffees");
        group("100", "B", "Cakes");
        group("100", "C", "Teas");
        group("200", "A", "Theirs");
        item("1001", "Flat White", "5", "", "A");
        item("1002", "Long Black", "5", "", "A");
        item("2001", "Carrot Cake", "6", "", "B");
        item("3001", "Green Tea", "5", "", "C");
        // The statuses "N" and "#" mark the two department 5 items that must not be added to a
        // group. The quotes and plus in the caption of 3004 are for the literal text comparison.
        item("3002", "Gift voucher", "5", "N", "");
        item("3003", "Hidden", "5", "#", "");
        item("3004", "Mocha \"x\"+", "5", "", "");
        // Records a multi-line request as one entry of blocks, its lines joined by "/". It records
        // before returning serverUp, so a request that fails is listed too.
        till.Server.OnSendQuery = [this](TRxTx &rx, int) {
            QStringList lines;
            for (const QByteArray &l : rx.RequestLines)
                lines << test::piped(l);
            blocks << lines.join("/");
            return serverUp;
        };
        // Single-line queries go to a separate list, which lets the tests compare blocks exactly.
        till.Server.OnTx = [this](const QString &q, int, bool) {
            sent << test::piped(Cp1252::fromUnicode(q));
            return serverUp;
        };
        notices = std::make_unique<ItemNotices>(*dm, *store, till.Server);
        cursor = std::make_unique<TTableCursor>(*dm, till.Ui);
        // The editor is built on notices and cursor, so both must exist first. Its three callbacks
        // count reloads, collect the rescale factors, and hand out the queued positions, giving 0
        // once the queue is empty.
        edit = std::make_unique<TOfferEdit>(TOfferEdit::Parts{*dm, *store, till.Ui, *notices, [this] { ++reloads; },
                                                              [this](double f) { factors << f; },
                                                              [this] { return positions.isEmpty() ? 0 : positions.takeFirst(); }},
                                            *cursor);
        // Tests start with the editor already open. Those that build a whole page close it first.
        edit->Show();
    }
    // Releases in the reverse order of SetUp: the editor goes before the cursor and notices it was
    // given, and all three go before the base fixture is torn down.
    void TearDown() override
    {
        edit.reset();
        // A test can end with the cursor open or already closed, so it is closed here only while
        // still active.
        if (cursor->Active())
            cursor->Close();
        cursor.reset();
        notices.reset();
        DataTest::TearDown();
    }
    // Adds an offer whose DISC, CHEAPEST, MAXQTY and UNTIL are deliberately non-zero, so that a
    // type change which clears one of them is visible. OFFERID is left blank.
    void offer(const char *storeNo, const char *name, const char *type, const char *mix1, const char *mix2,
               const char *after, const char *dollars)
    {
        addRow(dm->tOffers, {{"STORE", storeNo}, {"OFFERNAME", name}, {"TYPE", type}, {"MIX1", mix1},
                             {"MIX2", mix2}, {"AFTER", after}, {"DOLLARS", dollars}, {"DISC", "10"},
                             {"CHEAPEST", "T"}, {"MAXQTY", "3"}, {"UNTIL", "1"}});
    }
    void group(const char *storeNo, const char *id, const char *name)
    {
        addRow(dm->tOfferNames, {{"STORE", storeNo}, {"MIXID", id}, {"OFFERNAME", name}});
    }
    // Adds an item with its number right-justified to 16 characters: "1001" is stored as twelve
    // blanks and the digits. Code that compares or shows numbers has to allow for the blanks.
    // MIXMATCH holds the offer group id, while GROUP is a different field.
    void item(const QString &number, const QString &caption, const QString &dept, const QString &status,
              const QString &mix)
    {
        addRow(dm->tPLU_, {{"PLU_NUM", number.rightJustified(16)}, {"CAPTION", caption}, {"DEPT", dept},
                           {"GROUP", "1"}, {"PSTATUS", status}, {"MIXMATCH", mix}});
    }
    // Item number → MIXMATCH as python3-dbf reads them (items of this fixture only).
    QMap<QString, QString> mixes() const
    {
        QMap<QString, QString> out;
        // Reads the file instead of the editor's table, so it sees what has reached the disk. The
        // fixture's rows are told apart by their four-character numbers; an item seeded with a
        // longer or shorter number would be left out of the map.
        for (const auto &r : test::readDbfRows(data + "/PLU__100.DBF"))
            if (r.value("CAPTION").trimmed() != "" && r.value("PLU_NUM").trimmed().size() == 4)
                out.insert(r.value("PLU_NUM").trimmed(), r.value("MIXMATCH").trimmed());
        return out;
    }
    // OFFERNAME → the named fields joined by "|", as read back.
    QString offerRow(const QString &name, const QStringList &fields) const
    {
        // The first row with this name wins and STORE is not compared, so offer names used in the
        // tests must be unique across stores.
        for (const auto &r : test::readDbfRows(data + "/OFFERS.DBF"))
            if (r.value("OFFERNAME").trimmed() == name) {
                QStringList v;
                for (const QString &f : fields)
                    v << r.value(f).trimmed();
                return v.join('|');
            }
        // A missing row gives "?", which cannot be confused with a row whose fields are blank.
        return "?";
    }
    // Lists the groups of all stores in file order, so a test also notices when another store's
    // group is touched.
    QStringList groupRows() const
    {
        QStringList out;
        for (const auto &r : test::readDbfRows(data + "/OFF_NAME.DBF"))
            out << r.value("STORE").trimmed() + ":" + r.value("MIXID").trimmed() + "=" + r.value("OFFERNAME").trimmed();
        return out;
    }
    // Keeps the editor's own order, in which newly added items come last. The numbers are trimmed
    // because they are stored with leading blanks.
    QStringList itemNumbers() const
    {
        QStringList out;
        for (const auto &r : edit->Items())
            out << r.Number.trimmed();
        return out;
    }
    // Queues the reply to a text prompt. Several calls answer successive prompts, as when a
    // refused name is asked for again.
    void answer(const QString &text) { till.Ui.Answer("KeyBoardText", text); }

    // Result of both server hooks; set it to false to make sending fail.
    bool serverUp = true;
    QStringList blocks;
    int reloads = 0;
    QList<double> factors;
    // Start positions for a new group id, taken from the front, two for one id.
    QList<int> positions;
    // The declaration order matters as well: members are destroyed in reverse, so the editor goes
    // before the cursor and notices even if TearDown did not run.
    std::unique_ptr<ItemNotices> notices;
    std::unique_ptr<TTableCursor> cursor;
    std::unique_ptr<TOfferEdit> edit;
};

TEST_F(OffersEditor, OnlyThisStoresOffersAndGroups)
{
    EXPECT_EQ(cursor->RecordCount(), 2);
    EXPECT_FALSE(edit->Locate("Other store"));
    EXPECT_EQ(edit->Groups(), (QStringList{"A=Coffees", "B=Cakes", "C=Teas"}));
}

// One type change, starting from "Coffee deal" as seeded: AFTER 2, DOLLARS 5.00, UNTIL 1, MAXQTY
// 3, DISC 10 and CHEAPEST true.
struct TypeCase {
    int type;
    QString expected; // TYPE|AFTER|DOLLARS|UNTIL|MAXQTY|DISC|CHEAPEST after the change
};
class OfferTypes : public OffersEditor, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(OfferTypes, UnusedFieldsZeroedAndPosted)
{
    ASSERT_TRUE(edit->Locate("Coffee deal"));
    ASSERT_TRUE(edit->SetType(GetParam().type));
    // The change has to be posted and the editor closed before offerRow, which reads the file and
    // not the record being edited.
    edit->Post();
    edit->Close();
    EXPECT_EQ(offerRow("Coffee deal", {"TYPE", "AFTER", "DOLLARS", "UNTIL", "MAXQTY", "DISC", "CHEAPEST"}),
              GetParam().expected);
}

// A field either keeps its seeded value or is zeroed. Type 3, for example, keeps DOLLARS 5.00 and
// UNTIL 1 and clears the rest, while type 4 keeps them all. Type 0 is already the row's type, yet
// setting it still clears everything but DISC.
INSTANTIATE_TEST_SUITE_P(Types, OfferTypes,
                         ::testing::Values(TypeCase{0, "0|0|0.00|0|0|10.00|False"},
                                           TypeCase{1, "1|2|0.00|0|3|10.00|True"},
                                           TypeCase{2, "2|2|5.00|0|3|0.00|True"},
                                           TypeCase{3, "3|0|5.00|1|0|0.00|False"},
                                           TypeCase{4, "4|2|5.00|1|3|10.00|True"}),
                         [](const ::testing::TestParamInfo<TypeCase> &row) {
                             return "Type" + std::to_string(row.param.type);
                         });

TEST_F(OffersEditor, NewOfferWithItsDefaultsAndNamesChecked)
{
    // The refused character is the one that separates the fields of a server request, so inside a
    // name it would split the text.
    answer("A\u00A6B"); // refused, asked again
    answer("Muffins");
    ASSERT_TRUE(edit->AddOffer());
    EXPECT_EQ(boxes, QStringList{"Try Again: The character \u00A6 and line breaks are not allowed in this text."});
    edit->Close();
    // A new offer takes the current store number, type 0 and ticked days, and has neither an offer
    // id nor a group yet.
    EXPECT_EQ(offerRow("Muffins", {"STORE", "TYPE", "SUN", "SAT", "CHEAPEST", "OFFERID", "MIX1"}),
              "100|0|True|True|True||");
    edit->Show();
    answer("");
    EXPECT_FALSE(edit->AddOffer()) << "a blank answer adds nothing";
    // The two seeded offers plus "Muffins"; the blank answer left no half-made row behind.
    EXPECT_EQ(cursor->RecordCount(), 3);
}

TEST_F(OffersEditor, DeletingTheOnlyOfferOfAGroupEmptiesItOnYes)
{
    // Offer "Combo" is the only one using group B.
    ASSERT_TRUE(edit->Locate("Combo"));
    // One answer for the offer and one for its group. "Combo" also uses group A, but "Coffee deal"
    // still needs that one, so there is no third question.
    answers = {true, true};
    ASSERT_TRUE(edit->DeleteOffer());
    EXPECT_EQ(asked, (QStringList{"Delete Offer?: Are you sure you want to delete this offer?",
                                  "Delete PLU Offer Group?: The items in PLU Group \"Cakes\" are no longer used. Do "
                                  "you want to delete this PLU group?"}));
    // Emptying the group clears MIXMATCH on its items, and they count as changed. The file already
    // shows this before Close; the server hears of it only at Close.
    EXPECT_EQ(edit->Changed(), QStringList{"2001"});
    EXPECT_EQ(mixes().value("2001"), "");
    EXPECT_EQ(mixes().value("1001"), "A") << "group A is still used by Coffee deal";
    edit->Close();
    // The changed numbers go out in one request: the header line, DATA, the item numbers and the
    // closing line.
    EXPECT_EQ(blocks, QStringList{"STORE|100|PLU|MANY/DATA/2001/|DATA"});
    EXPECT_EQ(groupRows(), (QStringList{"100:A=Coffees", "100:C=Teas", "200:A=Theirs"}));
    EXPECT_GE(reloads, 1);
}

TEST_F(OffersEditor, DeletingAnOfferLeavesAGroupOfTheSameIdAlone)
{
    // Offer ids and group ids are different id spaces: OFFERID "A" says nothing about group "A".
    ASSERT_TRUE(edit->Locate("Coffee deal"));
    // Gives the offer an id equal to the id of its own group, the case in which mixing up the two
    // id spaces would clear the wrong items.
    edit->SetField("OFFERID", "A");
    ASSERT_TRUE(edit->Post());
    answers = {true};
    ASSERT_TRUE(edit->DeleteOffer());
    EXPECT_EQ(asked.size(), 1) << "group A is still used by Combo: no question";
    EXPECT_EQ(mixes().value("1001"), "A");
    EXPECT_TRUE(edit->Changed().isEmpty());
}

TEST_F(OffersEditor, AddingADepartmentSkipsOtherGroupsVouchersAndHiddenItems)
{
    ASSERT_TRUE(edit->ChooseGroup("A"));
    EXPECT_EQ(itemNumbers(), (QStringList{"1001", "1002"}));
    // Department 5 has six seeded items: 1001 and 1002 are in the group already, 3001 belongs to
    // C, and 3002 and 3003 are barred by status. That leaves 3004, hence the count of 1.
    EXPECT_EQ(edit->AddByDepartment("5"), 1);
    EXPECT_EQ(itemNumbers(), (QStringList{"1001", "1002", "3004"}));
    // With skipping off, an item may be taken from another group, so 3001 moves from C to A. The
    // status rule still holds.
    edit->SetSkip(false);
    EXPECT_EQ(edit->AddByDepartment("5"), 1);
    EXPECT_EQ(itemNumbers(), (QStringList{"1001", "1002", "3004", "3001"}));
    const QMap<QString, QString> m = mixes();
    EXPECT_EQ(m.value("3001"), "A") << "moved from group C";
    EXPECT_EQ(m.value("3002"), "") << "vouchers never join";
    EXPECT_EQ(m.value("3003"), "") << "hidden items never join";
    EXPECT_EQ(m.value("2001"), "B") << "another department";
    // The list runs on over both calls, in the order the items were added.
    EXPECT_EQ(edit->Changed(), (QStringList{"3004", "3001"}));
}

TEST_F(OffersEditor, BadInputChangesNothing)
{
    ASSERT_TRUE(edit->Locate("Coffee deal"));
    // A type that does not exist must be refused before the record is touched, which is why
    // Modified is checked right after the exception.
    EXPECT_THROW(edit->SetType(8), std::invalid_argument);
    EXPECT_FALSE(cursor->Modified());
    EXPECT_THROW(edit->SetField("OFFERNAME", "Two\rlines"), SilentAbort);
    EXPECT_FALSE(cursor->Modified());
    EXPECT_FALSE(edit->ChooseGroup("Z")) << "no such group";
    ASSERT_TRUE(edit->ChooseGroup("A"));
    EXPECT_EQ(edit->AddByDescription(TOfferEdit::Match::Contains, ""), 0) << "a blank text adds nothing";
    // Group A has two items, so index 9 is out of range.
    EXPECT_THROW(edit->Select(9, true), std::out_of_range);
    EXPECT_TRUE(edit->Changed().isEmpty());
}

// One search by typed text: description picks the caption or the number as the field compared, and
// added lists the items expected to join group C.
struct TextCase {
    bool description;
    TOfferEdit::Match how;
    QString text;
    QStringList added;
};
class OfferTexts : public OffersEditor, public ::testing::WithParamInterface<TextCase> {};

TEST_P(OfferTexts, TypedTextComparedLiterally)
{
    // Group C is chosen while skipping is still on, so a match that sits in group A or B is passed
    // over.
    ASSERT_TRUE(edit->ChooseGroup("C"));
    const TextCase &c = GetParam();
    if (c.description)
        edit->AddByDescription(c.how, c.text);
    else
        edit->AddByNumber(c.how, c.text);
    // 3001 belongs to group C from the start and therefore heads every expected list.
    EXPECT_EQ(itemNumbers(), QStringList{"3001"} + c.added);
}

// Quotes and plus count as plain characters, and captions match in any case. "3" at the start
// finds nothing because the stored number begins with blanks. "300" is contained in 3001 to 3004,
// but 3001 is in the group already and 3002 and 3003 are barred, which leaves 3004.
INSTANTIATE_TEST_SUITE_P(
    Texts, OfferTexts,
    ::testing::Values(TextCase{true, TOfferEdit::Match::Contains, "\"x\"+", {"3004"}},
                      TextCase{true, TOfferEdit::Match::Contains, "black", {}}, // in group A: skipped
                      TextCase{true, TOfferEdit::Match::StartsWith, "MOCHA", {"3004"}},
                      TextCase{true, TOfferEdit::Match::EndsWith, "ack", {}}, // in group A: skipped
                      TextCase{true, TOfferEdit::Match::EndsWith, "\"+", {"3004"}},
                      TextCase{false, TOfferEdit::Match::EndsWith, "04", {"3004"}},
                      TextCase{false, TOfferEdit::Match::StartsWith, "3", {}}, // stored right-justified
                      TextCase{false, TOfferEdit::Match::Contains, "300", {"3004"}}),
    [](const ::testing::TestParamInfo<TextCase> &row) { return "Case" + std::to_string(row.index); });

TEST_F(OffersEditor, RemovingTheLastItemsAsksToDeleteTheGroup)
{
    ASSERT_TRUE(edit->ChooseGroup("A"));
    edit->SelectAll();
    // The first yes removes the items, the second deletes the group that this leaves empty.
    answers = {true, true};
    ASSERT_TRUE(edit->RemoveSelected());
    EXPECT_EQ(asked, (QStringList{"Are you sure?: Are you sure you want to delete all the selected items from this "
                                  "PLU offer group?",
                                  "Delete PLU Group?: The PLU group is now empty! Do you want to delete the PLU "
                                  "group as well?"}));
    EXPECT_EQ(mixes().value("1001"), "");
    EXPECT_EQ(mixes().value("1002"), "");
    EXPECT_EQ(edit->Changed(), (QStringList{"1001", "1002"}));
    // With its group gone, the editor moves on to the next one and shows that group's items, so it
    // is never left on a deleted id.
    EXPECT_EQ(edit->CurrentGroup(), "B");
    EXPECT_EQ(itemNumbers(), QStringList{"2001"});
    EXPECT_FALSE(groupRows().contains("100:A=Coffees"));
}

TEST_F(OffersEditor, NewAndRenamedGroups)
{
    ASSERT_TRUE(edit->Locate("Coffee deal"));
    positions = {0, 0}; // "A" is taken: "B" is too, then "C": the first free is "D"
    answer("Muffins");
    ASSERT_TRUE(edit->NewGroup());
    EXPECT_EQ(edit->CurrentGroup(), "D");
    // A new group becomes the current one and starts without items.
    EXPECT_TRUE(edit->Items().empty());
    answer("Big muffins");
    ASSERT_TRUE(edit->RenameGroup());
    EXPECT_TRUE(groupRows().contains("100:D=Big muffins"));
    answer("Big\rmuffins"); // refused, then cancelled
    EXPECT_FALSE(edit->RenameGroup());
}

// p and q are the two start positions from which an id is built, and taken lists the ids already
// in use.
struct IdCase {
    int p, q;
    QStringList taken;
    QString id;
};
class GroupIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(GroupIds, OneStepFromTheStartAndNeverEmpty)
{
    EXPECT_EQ(TOfferEdit::NewOfferGroupId(GetParam().p, GetParam().q, GetParam().taken), GetParam().id);
}

// A taken id counts even with the trailing blank of its table field: "A " pushes the result on to
// "B". When "9_" from the highest positions is taken, the search wraps round to "A".
INSTANTIATE_TEST_SUITE_P(Ids, GroupIds,
                         ::testing::Values(IdCase{0, 0, {}, "A"}, IdCase{0, 0, {"A "}, "B"}, IdCase{2, 35, {}, "B_"},
                                           IdCase{3, 0, {}, "DA"}, IdCase{35, 35, {}, "9_"},
                                           IdCase{35, 35, {"9_"}, "A"}),
                         [](const ::testing::TestParamInfo<IdCase> &row) { return "Id" + std::to_string(row.index); });

TEST_F(OffersEditor, ServerDownAtCloseKeepsTheNumbersForTheNextNotice)
{
    ASSERT_TRUE(edit->ChooseGroup("C"));
    edit->AddByDescription(TOfferEdit::Match::StartsWith, "MOCHA");
    serverUp = false;
    edit->Close();
    // A failed send must not lose the change: the number stays with notices, which outlives the
    // closed editor.
    EXPECT_EQ(notices->Pending(), QStringList{"3004"});
    EXPECT_EQ(boxes, QStringList{"Server not reachable: Changes to 1 items could not be sent to the server. They "
                                 "will be sent with the next item change."});
    serverUp = true;
    // The failed request was recorded as well, so the list is emptied before the next send.
    blocks.clear();
    // Sending any later change takes the waiting numbers along. The block carries just the pending
    // 3004; 1001 is not part of it.
    ASSERT_TRUE(notices->Send("1001", "test"));
    EXPECT_EQ(blocks, QStringList{"STORE|100|PLU|MANY/DATA/3004/|DATA"});
    EXPECT_TRUE(notices->Pending().isEmpty());
}

TEST_F(OffersEditor, TheItemEditingViewKeepsItsFilterAndIndex)
{
    // The item editing view has its own filter and index on the items. Its settings are noted
    // before the offers editor walks the items and must be the same after it closes.
    TDbfDataSet &items = dm->tEditPLU__;
    const QString tag = items.IndexName(), filter = items.Filter();
    const bool filtered = items.Filtered();
    ASSERT_TRUE(edit->ChooseGroup("A"));
    edit->AddByDepartment("5");
    edit->Close();
    EXPECT_EQ(items.IndexName(), tag);
    EXPECT_EQ(items.Filter(), filter);
    EXPECT_EQ(items.Filtered(), filtered);
    // Closing the editor must not leave this item table open.
    EXPECT_FALSE(dm->tPLU_.Active());
}

// AFTER before and after the change, and whether the rescale question is expected.
struct FsCase {
    QString before, after;
    bool asks;
};
class FsOffer : public OffersEditor, public ::testing::WithParamInterface<FsCase> {};

TEST_P(FsOffer, ChangedAfterAsksToRescaleTheShoppersCounters)
{
    ASSERT_TRUE(edit->Locate("Coffee deal"));
    EXPECT_FALSE(edit->IsFSOffer());
    edit->SetField("OFFERID", "F");
    edit->SetField("AFTER", GetParam().before);
    ASSERT_TRUE(edit->Post());
    // The offer becomes the frequent-shopper offer when its OFFERID equals this setting. It is
    // written after the first Post, so storing the starting value of AFTER raises no question.
    ini->WriteString("Store", "FSOfferID", "F");
    EXPECT_TRUE(edit->IsFSOffer());
    answers = {true};
    edit->SetField("AFTER", GetParam().after);
    ASSERT_TRUE(edit->Post());
    EXPECT_EQ(asked.size(), GetParam().asks ? 1 : 0);
    // The factor is new over old: 5 / 4 = 1.25. From 0 there is no ratio to scale by, so nothing
    // is asked and no factor is passed.
    EXPECT_EQ(factors, GetParam().asks ? QList<double>{1.25} : QList<double>{});
}

INSTANTIATE_TEST_SUITE_P(Fs, FsOffer,
                         ::testing::Values(FsCase{"4", "5", true}, FsCase{"0", "5", false}),
                         [](const ::testing::TestParamInfo<FsCase> &row) { return "From" + row.param.before.toStdString(); });

TEST_F(OffersEditor, PageShowsTheRulesAndAddsItemsThroughTheSelector)
{
    // The page brings its own editor, so the fixture's is closed first and anything it sent is
    // dropped from the record.
    edit->Close();
    blocks.clear();
    TfrmOffers page(*dm, *store, till.Ui, {*notices, [this] { ++reloads; }, {}});
    page.ShowChild();
    ASSERT_TRUE(page.Editor().Locate("Combo"));
    // The type box and the stacked pages share the type number as their index, so they have to
    // move together.
    EXPECT_EQ(page.ComboBox1->currentIndex(), 4);
    EXPECT_EQ(page.TypePages->currentIndex(), 4);
    EXPECT_FALSE(page.SecondPLUID->isHidden());
    EXPECT_EQ(page.FirstPLUID->currentText(), "Coffees");
    EXPECT_EQ(page.SecondPLUID->currentText(), "Cakes");
    ASSERT_TRUE(page.Editor().Locate("Coffee deal"));
    EXPECT_TRUE(page.SecondPLUID->isHidden()) << "one group for type 0";

    // The type box: type 0 keeps DISC, nothing else to zero here but it posts.
    page.ComboBox1->setCurrentIndex(3);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
    // emits it to set off the type change.
    emit page.ComboBox1->activated(3);
    EXPECT_EQ(page.TypePages->currentIndex(), 3);

    // Items page: group A, then items added by their description with the selector.
    page.Pages->setCurrentIndex(1);
    EXPECT_EQ(page.ItemList->rowCount(), 2);
    // Buttons are looked up by object name; renaming one makes findChild return null and the test
    // crash here.
    page.findChild<QPushButton *>("CM_AddPLU")->click();
    EXPECT_FALSE(page.PLUSelector->isHidden());
    page.DescCondition->setCurrentIndex(1);
    page.DescText->setText("mocha");
    {
        // The walk over the items shows "Processing . . ." painted, and takes it away after.
        test::PaintCounter paints("Processing");
        const int stepsBefore = page.WorkSteps();
        page.findChild<QPushButton *>("CM_AddDesc")->click();
        EXPECT_GT(page.WorkSteps(), stepsBefore);
        EXPECT_GE(paints.Paints(), 1);
        EXPECT_TRUE(page.Processing->isHidden());
    }
    EXPECT_TRUE(page.PLUSelector->isHidden()) << "auto hide";
    ASSERT_EQ(page.ItemList->rowCount(), 3);
    // Row 2 is the third row: the added item follows the group's two seeded ones.
    EXPECT_EQ(page.ItemList->item(2, 0)->text(), "3004");
    page.findChild<QPushButton *>("CM_CaptionSort")->click();
    EXPECT_EQ(page.ItemList->item(0, 1)->text(), "Flat White");
    page.CloseChild();
    // Closing the page stores what was pending. AFTER was seeded as 2 and is 0 because type 3 does
    // not use it.
    EXPECT_EQ(offerRow("Coffee deal", {"TYPE", "AFTER"}), "3|0");
    EXPECT_EQ(mixes().value("3004"), "A");
    EXPECT_EQ(blocks, QStringList{"STORE|100|PLU|MANY/DATA/3004/|DATA"});
}

// "Select" without a group in its box says so and stays on the rules.
TEST_F(OffersEditor, SelectWithoutAGroupSaysSo)
{
    edit->Close();
    TfrmOffers page(*dm, *store, till.Ui, {*notices, [this] { ++reloads; }, {}});
    page.ShowChild();
    ASSERT_TRUE(page.Editor().Locate("Coffee deal"));
    // Index -1 leaves the box without a choice, although the offer itself has a group.
    page.FirstPLUID->setCurrentIndex(-1);
    page.findChild<QPushButton *>("CM_SelFirst")->click();
    EXPECT_TRUE(till.Ui.Fired.contains(QString("MessageOk|Offers|") + TfrmOffers::NoGroupText))
        << till.Ui.Fired.join('\n').toStdString();
    // Page 0 holds the rules and page 1 the items; a refused "Select" must not switch.
    EXPECT_EQ(page.Pages->currentIndex(), 0);
    page.FirstPLUID->setCurrentIndex(page.FirstPLUID->findText("Coffees"));
    page.findChild<QPushButton *>("CM_SelFirst")->click();
    EXPECT_EQ(page.Pages->currentIndex(), 1);
    page.CloseChild();
}

// Two tills and the real server: till A's offers page puts two items in the group of a
// buy-one-get-one-free offer; after the page closes till B sells two of them by that offer.
class OffersEndToEnd : public ::testing::Test {
protected:
    // Prepares one data folder shared by both tills and the server, each with its own
    // configuration. The server starts first, then the items, offer and group are written to the
    // tables, the item list is requested, and the push connection is opened last.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::copyFolder(test::tillData(), data));
        // The tills differ in state folder and TermID, but POSPATH leads both to the same tables,
        // which is how till B sees what till A wrote.
        for (const char *terminal : {"001", "002"}) {
            const QString state = dir.path() + "/state" + terminal;
            QDir().mkpath(state);
            test::writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
            test::writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
            test::writeFile(state + "/TillexL.INI", QByteArray("[Store]\r\nNumber=100\r\nTermID=") + terminal + "\r\n");
        }
        // Has to be in place before the start, so that the server works on the copied folder.
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
        {
            dbf::NtxTable items;
            items.open(QString(data + "/PLU__100.DBF").toStdString());
            // The index files are attached before rows are appended, so that the new items get
            // their keys; an index left out would not find them. Names without a file in the copy
            // are passed over.
            std::vector<std::string> indexes;
            for (const char *name : {"PLNUM100", "PLNML100", "PLNUL100", "PLCHG100", "PSTCD100", "CAPTN100",
                                     "RNDID100", "UPDFL100"})
                if (QFileInfo::exists(data + "/" + name + ".NTX"))
                    indexes.push_back(QString(data + "/" + name + ".NTX").toStdString());
            items.attach(indexes);
            for (const auto &[code, caption] : {std::pair{"1001", "COLA"}, std::pair{"1002", "COLA ZERO"},
                                                std::pair{"1003", "LEMONADE"}}) {
                items.table().append();
                items.table().setText("PLU_NUM", QString(code).rightJustified(16).toStdString());
                items.table().setText("CAPTION", caption);
                items.table().setText("PRICE1", "2.50");
                items.table().post();
            }
        }
        dbf::DbfTable offers;
        offers.open(QString(data + "/OFFERS.DBF").toStdString());
        offers.append();
        // All seven days are set, so the result does not depend on the day the test runs.
        for (const auto &[field, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"OFFERNAME", "Two for one"}, {"TYPE", "1"}, {"STORE", "100"}, {"MIX1", "G"}, {"AFTER", "1"},
                 {"MAXQTY", "5"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"}, {"WED", "T"}, {"THU", "T"},
                 {"FRI", "T"}, {"SAT", "T"}})
            offers.setText(field, value);
        offers.post();
        offers.close();
        dbf::DbfTable groups;
        groups.open(QString(data + "/OFF_NAME.DBF").toStdString());
        groups.append();
        groups.setText("STORE", "100");
        groups.setText("MIXID", "G");
        groups.setText("OFFERNAME", "Colas");
        groups.post();
        groups.close();
        // The literals are split because a hex escape takes in all hex digits that follow:
        // "\xA6100" would not be the separator followed by 100.
        const auto reply = test::Client::request(server.base() + 1, {"STORE\xA6" "100\xA6PLU\xA6" "ALL"});
        ASSERT_FALSE(reply.isEmpty());        // The item database reloads noticed items in the background and then tells the tills.
        ASSERT_TRUE(push.connectTo(server.base()));
        // The connection must be registered before till A makes its change, or the notice the test
        // waits for could be missed.
        ASSERT_TRUE(push.awaitPushSeated());
    }
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    // Runs one till process through the commands and keeps the lines that start with "=" or "!". A
    // bad exit code is reported with the driver's error output, but the lines are still returned
    // for the test to compare.
    QStringList run(const char *terminal, const QStringList &commands)
    {
        const test::SaleDriverRun driven = test::runSaleDriver(dir.path() + "/state" + terminal, server.base(), commands);
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        return driven.lines.filter(QRegularExpression("^[=!]"));
    }

    // Must stay above data, whose initializer uses it. Being declared first it is also destroyed
    // last, so the folder outlives the server object.
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    test::ServerProcess server;
    test::Client push;
};

TEST_F(OffersEndToEnd, ItemsAddedOnOneTillArePricedByTheOfferOnAnother)
{
    const QStringList a = run("001", {"TOfferEdit.Show", "TOfferEdit.ChooseGroup|G",
                                      "TOfferEdit.AddItems|Desc|Starts With|COLA", "TOfferEdit.Changed",
                                      "TOfferEdit.Close"});
    // "COLA" and "COLA ZERO" start with the typed text and "LEMONADE" does not, hence 2 items,
    // 1001 and 1002.
    EXPECT_EQ(a.join('\n').toStdString(), "= G=Colas\n= true\n= 2\n= 1001;1002\n=");
    // The notice shows that the server has taken up the changed items. Starting till B earlier
    // could sell them with their old, empty group.
    ASSERT_TRUE(push.awaitLine("STORE\xA6" "100\xA6PLU_MANY"));
    const QStringList b = run("002", {"cell|1|CODE=", "TScannerInput.Receive|1001\\r", "cell|2|CODE=",
                                      "TScannerInput.Receive|1002\\r", "line?|1|MIX", "TPosMain.FrequentShopper",
                                      "TPosMain.TotalText"});
    EXPECT_TRUE(b.contains("= G")) << b.join('\n').toStdString();
    // Two items at 2.50 make 5.00; the offer gives one of them free, which leaves 2.50. The two
    // are different items, so they are counted together through group G.
    EXPECT_EQ(b.value(b.size() - 1), "= $2.50") << b.join('\n').toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the application object before any widget is created, and the page tests create
    // widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
