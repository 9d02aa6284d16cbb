// Table status through a scripted link, the pick lists, the rules of the data module's datasets and
// the dataset utilities (seek by date, display name, data blocks, memo text).
#include "core/base/Exceptions.h"
#include "dbf/NtxTable.h"
#include "support/till/DataTestSupport.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/VardoBI.h"

#include <QCoreApplication>
#include <random>

using namespace norvik;
using namespace data_test;

namespace {

// The build must define NORVIK_TEST_DIR as a string literal, since it is joined to the folder name
// at compile time.
const QString Fixtures = QStringLiteral(NORVIK_TEST_DIR "/fixtures");

// Runs the data module against a scripted link. Tests put answers into replies under the first
// word of a command and then compare what was recorded: sent and timeOuts for the traffic, boxes
// for messages, and asked for questions, which are answered from answers.
class Rules : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        // Cleared after makeDM, so that anything sent while the module is made stays out of the
        // exact comparisons below.
        sent.clear();
        timeOuts.clear();
    }

    // The lists fixture in place of the store's sales summary, with its index rebuilt.
    void useListFixtures()
    {
        ASSERT_TRUE(copyFile(Fixtures + "/TRSUM100.DBF", data + "/TRSUM100.DBF"));
        ASSERT_TRUE(copyFile(Fixtures + "/OFF_NAME.DBF", data + "/OFF_NAME.DBF"));
        ASSERT_TRUE(QFile::remove(data + "/TRNAM100.NTX"));
        dbf::NtxTable t;
        t.open(LocalPath(data + "/TRSUM100.DBF"), dbf::DbfTable::OpenMode::Exclusive);
        // The key is the row's kind followed by its right-aligned number. Because of the padding,
        // text order is number order: "    7" sorts before "   12", which unpadded text would
        // reverse.
        t.createIndex(LocalPath(data + "/TRNUM100.NTX"), "(categ+numbr)");
        t.close();
    }

    // Adds an item through the item-edit dataset (its rules run) and forgets the notice.
    void addItem(const QString &number, const QString &mixMatch, const QString &status = {})
    {
        TDbfDataSet &items = dm->tEditPLU__;
        items.Open();
        items.Append();
        items.SetAsString("PLU_NUM", number);
        items.SetAsString("CAPTION", "Item " + number);
        items.SetAsString("MIXMATCH", mixMatch);
        items.SetAsString("PSTATUS", status);
        items.Post();
        items.Close();
        sent.clear();
    }

    // MIXMATCH of every item, as stored, by item number.
    QMap<QString, QString> mixMatches()
    {
        QMap<QString, QString> out;
        TDbfDataSet &t = dm->tPLU_;
        t.Open();
        // RawText keeps the padding of the stored field, so a group A reads as "A ", while the
        // item number is trimmed to serve as a plain key.
        for (t.First(); !t.Eof(); t.Next())
            out.insert(t.AsString("PLU_NUM").trimmed(), t.RawText("MIXMATCH"));
        t.Close();
        return out;
    }

    QString log() const { return logText(); }
};

// ---- table status ----

TEST_F(Rules, OverTheCounterTableIsNeverAsked)
{
    // The name is trimmed before it is compared. The same '!' is also returned for failures, so
    // the empty sent list is what proves that nothing was asked.
    EXPECT_EQ(dm->GetTableStatus(" OTC "), u'!');
    EXPECT_TRUE(dm->SetTableStatus("X", "OTC", "U", "B", " "));
    EXPECT_TRUE(sent.isEmpty()) << sent.join(", ").toStdString();
}

TEST_F(Rules, GetTableStatusReadsTheSixthField)
{
    // Counted from one, the fields are STORE, 100, TABLE, 12, 5 and then the status. Here the
    // sixth is empty, which is returned as a blank; in the next reply it is B.
    replies.insert("TABLE", {bar("STORE|100|TABLE|12|5||  ||0|"), bar("STAT|OK|1")});
    EXPECT_EQ(dm->GetTableStatus(" 12 "), u' ');
    replies.insert("TABLE", {bar("STORE|100|TABLE|12|5|B| ||0|"), bar("STAT|OK|1")});
    EXPECT_EQ(dm->GetTableStatus("12"), u'B');
    EXPECT_EQ(sent, (QStringList{"TABLE|100|GET|12", "TABLE|100|GET|12"}));
    EXPECT_EQ(timeOuts, (QList<int>{3, 3}));
}

TEST_F(Rules, GetTableStatusFailures)
{
    // A reply with just a status line means that the table was not found: its text is reported and
    // the answer is '!'.
    replies.insert("TABLE", {bar("STAT|TABLE_GetOne - \"12\" not found.")});
    EXPECT_EQ(dm->GetTableStatus("12"), u'!');
    EXPECT_EQ(bugs, QStringList{"TABLE_GetOne - \"12\" not found."});
    EXPECT_EQ(sent, QStringList{"TABLE|100|GET|12"});

    // Clerk Interrupt: the table is made, free.
    ini->Industry.SetValue(2);
    sent.clear();
    EXPECT_EQ(dm->GetTableStatus("12"), u' ');
    // The failed GET is followed by a NEW for the same table with a blank status, and that blank
    // is what the caller gets.
    EXPECT_EQ(sent, (QStringList{"TABLE|100|GET|12", "TABLE|100|NEW|12|9999| | ||0|"}));

    // The flag is needed because '!' alone proves little: the failed GET would give it too. It
    // shows that the NEW was tried and that its failure turned the answer back to '!'.
    bool txAsked = false;
    till.Server.OnTx = [&](const QString &, int timeOut, bool bugTrack) {
        txAsked = true;
        EXPECT_EQ(timeOut, 3);
        EXPECT_TRUE(bugTrack);
        return false;
    };
    EXPECT_EQ(dm->GetTableStatus("12"), u'!');
    EXPECT_TRUE(txAsked);
}

TEST_F(Rules, SetTableStatusWithAnyExpectedSendsOnlyTheSet)
{
    // "?" accepts any current status, so no GET is sent. Without a reply to copy from, the field
    // after the table name stays empty.
    EXPECT_TRUE(dm->SetTableStatus("X", "12", "?", "B", " "));
    EXPECT_EQ(sent, QStringList{"TABLE|100|SET|12||B| |||"});

    till.Server.OnTx = [](const QString &, int, bool) { return false; };
    EXPECT_FALSE(dm->SetTableStatus("X", "12", "?", "B", " "));
}

TEST_F(Rules, SetTableStatusLogsAnUnexpectedStatusAndStillSets)
{
    replies.insert("TABLE", {bar("STORE|100|TABLE|12|5|B| ||0|"), bar("STAT|OK|1")});
    EXPECT_TRUE(dm->SetTableStatus("X", "12", "U", "B", " "));
    // The 5 is taken from the GET reply and sent back in the SET. A mismatch between expected and
    // found status is only logged; the SET goes out all the same.
    EXPECT_EQ(sent, (QStringList{"TABLE|100|GET|12", "TABLE|100|SET|12|5|B| |||"}));
    EXPECT_TRUE(log().contains("SetTableStatus - TableID=12  Expected=U  Got=B  Caller=X"))
        << log().toStdString();

    // The expected status: nothing logged. A failed GET is logged and the ID is left empty.
    sent.clear();
    EXPECT_TRUE(dm->SetTableStatus("Y", "12", "B", "U", " "));
    // The log still holds the entry of caller X, so the caller's name is what tells the two calls
    // apart.
    EXPECT_FALSE(log().contains("Caller=Y"));
    replies.insert("TABLE", {bar("STAT|TABLE_GetOne - \"12\" not found.")});
    sent.clear();
    EXPECT_TRUE(dm->SetTableStatus("Z", "12", "U", "B", " "));
    // With no reply to take it from, the field after 12 is empty, yet the SET is still sent.
    // value(1) gives an empty string if there was no second command, so a failure here is reported
    // without a crash.
    EXPECT_EQ(sent.value(1), "TABLE|100|SET|12||B| |||");
    EXPECT_TRUE(log().contains("TABLE_GetOne - \"12\" not found.")) << log().toStdString();
}

TEST_F(Rules, TableNamesThatWouldBreakTheLineSendNothing)
{
    // Each name holds a character that would end a field or a line, so the receiver would see a
    // different command from the one intended.
    for (const char *name : {"12|X", "1\r2", "1\n2"}) {
        const QString table = QString::fromLatin1(bar(name));
        EXPECT_EQ(dm->GetTableStatus(table), u'!') << name;
        EXPECT_FALSE(dm->SetTableStatus("X", table, "U", "B", " ")) << name;
        // With "?" there is no GET to fail first, so this call reaches the check on the SET
        // itself.
        EXPECT_FALSE(dm->SetTableStatus("X", table, "?", "B", " ")) << name;
    }
    // The new status goes into the same line as the table name and is held to the same rule.
    EXPECT_FALSE(dm->SetTableStatus("X", "12", "?", QString::fromLatin1(bar("|")), " "));
    EXPECT_TRUE(sent.isEmpty()) << sent.join(", ").toStdString();
    EXPECT_TRUE(log().contains(QString::fromLatin1("TDM.GetTableStatus - table name not sent: \"12\xA6X\"")))
        << log().toStdString();
    EXPECT_TRUE(log().contains("TDM.SetTableStatus - not sent")) << log().toStdString();
}

// ---- lists ----

TEST_F(Rules, DepartmentAndGroupLists)
{
    useListFixtures();
    QStringList names, numbers;
    // The two lists run in parallel: the number at a position belongs to the name at that
    // position.
    dm->AddDepartments(names, &numbers);
    EXPECT_EQ(numbers, (QStringList{"7", "12"}));
    EXPECT_EQ(names, (QStringList{"FOOD", "WINE"}));
    // The old entry must be gone afterwards, which shows that the list is replaced and not
    // extended.
    QStringList pairs{"old"};
    dm->AddDepartmentPairs(pairs);
    EXPECT_EQ(pairs, (QStringList{"7=FOOD", "12=WINE"}));

    dm->AddGroupPairs(pairs);
    EXPECT_EQ(pairs, QStringList{"12=DRINKS"});
    dm->AddGroups(names, &numbers);
    EXPECT_EQ(numbers, QStringList{"12"});
    EXPECT_EQ(names, QStringList{"DRINKS"});
    EXPECT_FALSE(dm->tTrSum.Active());

    dm->tTrSum.Open();
    // The list methods open and close tTrSum themselves, so calling them while it is open breaks
    // their precondition.
    EXPECT_THROW(dm->AddDepartments(names), AssertionFailure);
    dm->tTrSum.Close();
}

// Rows added after the others, a deleted row and numbers that do not read: the lists keep the
// number order of the sales summary and leave those rows out.
TEST_F(Rules, DepartmentListInNumberOrderWithoutDeletedOrUnreadableRows)
{
    useListFixtures();
    {
        dbf::NtxTable t;
        t.open(LocalPath(data + "/TRSUM100.DBF"), dbf::DbfTable::OpenMode::Exclusive);
        t.attach({LocalPath(data + "/TRNUM100.NTX")});
        // The index is attached before rows are added, so that the appends are made with it in
        // place; reindex then rebuilds it from the finished table.
        t.setOrder("TRNUM100");
        dbf::DbfTable &rows = t.table();
        auto add = [&rows](const char *categ, const char *number, const char *name) {
            rows.append();
            rows.setText("CATEG", categ);
            rows.setText("NUMBR", number);
            rows.setText("DESCRIP", name);
            rows.post();
        };
        add("1", "    3", "BREAD");
        add("1", "  abc", "NOT A NUMBER");
        add("1", "    9", "GONE");
        // After its post the appended row is still the current one, so this marks GONE as deleted.
        rows.deleteRecord();
        // A negative number is left out just like one that cannot be read, so the group list below
        // still holds 12 alone.
        add("8", "   -1", "NO GROUP");
        add("1", "   12", "WINE TOO");
        t.reindex();
        t.close();
    }
    QStringList names, numbers;
    dm->AddDepartments(names, &numbers);
    // BREAD was added last but comes first, because rows are read in index order. Two rows with
    // number 12 both stay, each with its own name.
    EXPECT_EQ(numbers, (QStringList{"3", "7", "12", "12"}));
    EXPECT_EQ(names, (QStringList{"BREAD", "FOOD", "WINE", "WINE TOO"}));
    dm->AddGroups(names, &numbers);
    EXPECT_EQ(numbers, QStringList{"12"});
    EXPECT_FALSE(dm->tTrSum.Active());
}

TEST_F(Rules, OfferNamesOfTheStore)
{
    useListFixtures();
    ASSERT_TRUE(dm->OpenStore("100"));
    QStringList names, ids;
    dm->AddOfferNames(names, &ids);
    EXPECT_EQ(ids, (QStringList{"A", "C"}));
    EXPECT_EQ(names, (QStringList{"Two for one", "Happy hour"}));
    // The list still holds the plain names here, so the exact result shows that the pairs take
    // their place.
    dm->AddOfferNamePairs(names);
    EXPECT_EQ(names, (QStringList{"A=Two for one", "C=Happy hour"}));
    EXPECT_FALSE(dm->tOfferNames.Active());
}

TEST_F(Rules, ClerkNamesShownForTransactionHeaders)
{
    useListFixtures();
    dm->RefreshClerks();
    EXPECT_EQ(dm->ClerkNames, (QStringList{"01=Ann", "AB=Bob", "02=Cy"})) << "in the index's order";

    TDbfDataSet &head = dm->tPosHead;
    head.Open();
    // These are a direct match, a match that ignores case (ab finds AB), an unknown clerk and a
    // blank one. The last two show nothing, not the raw code.
    const QStringList clerks{"01", "ab", "99", ""};
    QStringList shown;
    for (const QString &clerk : clerks) {
        head.Append();
        head.SetAsString("CLERK", clerk);
        shown << head.DisplayText("CLERK");
        // The display text is worked out from the row being edited, so nothing has to be posted
        // and the table stays as it was.
        head.Cancel();
    }
    head.Close();
    EXPECT_EQ(shown, (QStringList{"Ann", "Bob", "", ""}));
}

// ---- rules ----

TEST_F(Rules, DepartmentAndGroupRows)
{
    TDbfDataSet &dept = dm->tDepartment;
    dept.Open();
    dept.Append();
    EXPECT_EQ(dept.AsString("CATEG"), "1");
    dept.SetAsString("NUMBR", "12");
    dept.Post();
    // Posting pads the number on the left to the field's five characters, the form that the index
    // key and the lists depend on.
    EXPECT_EQ(dept.RawText("NUMBR"), "   12");
    dept.Append();
    dept.SetAsString("NUMBR", "A  BC");
    dept.Post();
    // This value already fills the field, so it stays as it is, inner blanks included.
    EXPECT_EQ(dept.RawText("NUMBR"), "A  BC");
    dept.Append();
    dept.SetAsString("NUMBR", " 7 ");
    dept.Post();
    // Outer blanks are removed before padding: " 7 " becomes "7" and then "    7".
    EXPECT_EQ(dept.RawText("NUMBR"), "    7");
    dept.Close();

    TDbfDataSet &group = dm->tGroup;
    group.Open();
    group.Append();
    // The kind is what separates groups from departments: 8 here and 1 above, both set on Append.
    EXPECT_EQ(group.AsString("CATEG"), "8");
    group.SetAsString("NUMBR", "3");
    group.Post();
    EXPECT_EQ(group.RawText("NUMBR"), "    3");
    group.Close();
}

TEST_F(Rules, InsertsTakeTheNumbersTheBackOfficeGave)
{
    // Both values must be set before Append, since the insert rules copy them into the new row at
    // that moment.
    dm->NewAccountNumber = "A7";
    dm->NewClub = "GOLD";
    TDbfDataSet &debtors = dm->tDebtors;
    debtors.Open();
    debtors.Append();
    // The account number is stored right-aligned, so a search for it needs the same leading
    // blanks, as FindKey uses them in the next test.
    EXPECT_EQ(debtors.RawText("ACCOUNTNUM"), "              A7");
    EXPECT_EQ(debtors.AsString("SHRTNAME"), "A7");
    debtors.Cancel();
    debtors.Close();

    TDbfDataSet &tracker = dm->tTracker;
    tracker.Open();
    tracker.Append();
    EXPECT_EQ(tracker.AsString("ACCOUNTNUM"), "A7");
    EXPECT_EQ(tracker.AsDate("SINCE"), QDate::currentDate());
    tracker.Cancel();
    tracker.Close();

    TDbfDataSet &club = dm->tClub;
    club.Open();
    club.Append();
    EXPECT_EQ(club.AsString("CLUB"), "GOLD");
    club.Cancel();
    club.Close();
}

TEST_F(Rules, DebtorWithABalanceIsKept)
{
    dm->NewAccountNumber = "D1";
    TDbfDataSet &debtors = dm->tDebtors;
    debtors.Open();
    debtors.Append();
    debtors.SetAsString("CURRENTBAL", "5.00");
    debtors.Post();
    ASSERT_TRUE(debtors.FindKey("              D1"));
    // The user has been told in a box before this is thrown, so the exception only has to stop the
    // delete, and the row stays undeleted.
    EXPECT_THROW(debtors.Delete(), SilentAbort);
    EXPECT_EQ(boxes, QStringList{"Error: Can't delete a debtor that has a current balance"});
    EXPECT_FALSE(debtors.Table().table().deleted());

    // The record is locked before the edit and released by hand after the post, through the table
    // underneath the dataset.
    ASSERT_TRUE(dm->RLock(debtors));
    debtors.Edit();
    debtors.SetAsString("CURRENTBAL", "0");
    debtors.Post();
    debtors.Table().table().unlockRecord();
    debtors.Delete();
    debtors.Close();
    // Still the one box from the first attempt: with a zero balance the delete goes through
    // without a message.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(dumpTable(data + "/DEBTORS.DBF").size(), 1) << "only the specs line";
}

TEST_F(Rules, DeletingAnOfferLeavesEveryItemsGroupAlone)
{
    // Offer ids and group ids are different id spaces: offer "A" says nothing about group "A".
    addItem("P1", "A");
    addItem("P2", "B");
    TDbfDataSet &offers = dm->tOffers;
    offers.Open();
    for (const char *id : {"A", "B"}) {
        offers.Append();
        offers.SetAsString("OFFERID", id);
        // Both offers name group A here, so deleting offer A could reach item P1 through its id or
        // through this field. Neither may happen.
        offers.SetAsString("MIX1", "A");
        offers.SetAsString("STORE", "100");
        offers.Post();
    }
    offers.First();
    // The delete works on the current row, so the test first makes sure that this is offer A.
    ASSERT_EQ(offers.AsString("OFFERID"), "A");
    offers.Delete();
    offers.Close();
    const QMap<QString, QString> mix = mixMatches();
    EXPECT_EQ(mix.value("P1"), "A ");
    EXPECT_EQ(mix.value("P2"), "B ");
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Rules, ItemsNeedANumberAndACaption)
{
    TDbfDataSet &items = dm->tEditPLU__;
    items.Open();
    items.Append();
    items.SetAsString("CAPTION", "Tea");
    EXPECT_THROW(items.Post(), SilentAbort);
    // A refused Post leaves the row in edit mode with its values, so the user can correct it and
    // post again, as the test does next.
    EXPECT_TRUE(items.Editing());
    items.SetAsString("PLU_NUM", " T1 ");
    // Blanks alone count as no caption. The number is valid by now, so it is the caption check
    // that stops this Post.
    items.SetAsString("CAPTION", "  ");
    EXPECT_THROW(items.Post(), SilentAbort);
    EXPECT_EQ(boxes, (QStringList{"Enter Valid PLU Number: A Valid PLU number is required before saving "
                                  "the PLU details",
                                  "Enter Valid Caption: A Valid Caption is required before saving the PLU "
                                  "details"}));
    // The notice belongs to a completed Post; the two refused ones must leave no trace on the
    // link.
    EXPECT_TRUE(sent.isEmpty());
    items.SetAsString("CAPTION", "Tea");
    items.Post();
    // The number is kept without its outer blanks, and the notice carries the same trimmed form.
    EXPECT_EQ(dm->EditPLUNumber, "T1");
    EXPECT_EQ(sent, QStringList{"STORE|100|PLU|ONE|T1"});
    EXPECT_EQ(timeOuts, QList<int>{3});

    // An item number that would break the notice line is saved; the notice is not sent.
    sent.clear();
    items.Append();
    items.SetAsString("PLU_NUM", QString::fromLatin1(bar("T|2")));
    items.SetAsString("CAPTION", "Odd");
    items.Post();
    items.Close();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(log().contains("TDM.tEditPLU__AfterPost - item notice not sent")) << log().toStdString();
}

TEST_F(Rules, DeletingAnItemAsksFirst)
{
    addItem("M1", "");
    addItem("M2", "");
    TDbfDataSet &menu = dm->tTLEXMenu;
    menu.Open();
    // An item button for M1; for M2 only a header and a link button to a menu of that number.
    for (const auto &[item, plu, isItem] :
         {std::tuple{"001", "M1", "T"}, std::tuple{"000", "M2", "F"}, std::tuple{"002", "M2", "F"}}) {
        menu.Append();
        menu.SetAsString("MENU_NO", "1");
        menu.SetAsString("ITEM_NO", item);
        menu.SetAsString("PLU_NUM", plu);
        // L_PLU decides what PLU_NUM means: with T it is an item, with F the same field does not
        // count as a use of the item.
        menu.SetAsString("L_PLU", isItem);
        menu.Post();
    }
    menu.Close();

    TDbfDataSet &items = dm->tEditPLU__;
    items.Open();
    // FindKey searches the index in use, so the one on the item number must be chosen first.
    items.SetIndexName("PLNUM100");
    ASSERT_TRUE(items.FindKey("M1"));
    // The scripted answer is no, so Delete ends in SilentAbort before anything is removed or sent.
    answers = {false};
    EXPECT_THROW(items.Delete(), SilentAbort);
    EXPECT_EQ(asked, QStringList{"Warning . . . Are you Sure ?: The PLU to be deleted is used in the menus. "
                                 "Are you sure you want to delete this item? You will need to be manually "
                                 "remove it from the menu system."});
    EXPECT_TRUE(sent.isEmpty());

    asked.clear();
    ASSERT_TRUE(items.FindKey("M2"));
    answers = {true};
    items.Delete();
    // Neither row for M2 is an item button, so the plain question is asked and not the warning
    // about menus.
    EXPECT_EQ(asked, QStringList{"Are you Sure ?: Are you sure you want to delete the PLU item."});
    EXPECT_EQ(sent, QStringList{"STORE|100|PLU|ONE|M2"});
    items.Close();
    // The delete rule looks through the menu table, and that table must be closed when it is done.
    EXPECT_FALSE(menu.Active());
    QMap<QString, QString> mix = mixMatches();
    EXPECT_TRUE(mix.contains("M1"));
    EXPECT_FALSE(mix.contains("M2"));
}

TEST_F(Rules, SurchargeRowsAndStoreMasks)
{
    TDbfDataSet &sur = dm->tSurcharge;
    sur.Open();
    sur.Append();
    EXPECT_EQ(sur.AsString("STORE"), "???");
    EXPECT_EQ(sur.AsDate("DATE"), QDate::currentDate());
    // Values that are too short, too long or empty are refused, and so is " 1 ": it has three
    // characters, but its blanks do not count towards a mask.
    for (const char *bad : {"12", "1234", " 1 ", ""}) {
        boxes.clear();
        EXPECT_THROW(sur.SetAsString("STORE", bad), SilentAbort) << bad;
        EXPECT_EQ(boxes, QStringList{"Please enter store mask: Store must be 3 chracters long, eg\r\n"
                                     "     100 - for store 100 \r\n"
                                     "     10? - for store 100 to 109 \r\n"
                                     "     ??? - for any store."});
        // The check runs when the field is set, so a bad mask never replaces the one already
        // there.
        EXPECT_EQ(sur.AsString("STORE"), "???");
    }
    sur.SetAsString("STORE", "10?");
    sur.Post();
    sur.Close();
    EXPECT_EQ(dumpTable(data + "/SURCHRG.DBF").last().section('\t', 0, 0), "10?");
}

TEST_F(Rules, PostedSalesGoToTheExport)
{
    // The export takes store and terminal from this source and not from the data module. The ids
    // used here differ from the module's store 100, so a mix-up would show.
    VardoBI::SetContextSource([this] {
        VardoBI::TContext c;
        c.enabled = true;
        c.storeId = "001";
        c.termId = "002";
        c.dataPath = data + "/";
        return c;
    });
    TDbfDataSet &head = dm->tPosHead;
    head.Open();
    head.Append();
    head.SetAsString("NUMBER", "42");
    head.SetAsString("TR_TYPE", "PUR");
    head.SetAsString("INVTOTAL", "12.50");
    head.SetAsString("CASH_AMT", "12.50");
    head.Post();
    head.Close();
    TDbfDataSet &line = dm->tPosLine;
    line.Open();
    line.Append();
    line.SetAsString("TRSNUM", "42");
    line.SetAsString("CODE", "T1");
    line.SetAsString("QTY", "2");
    line.Post();
    line.Close();
    // The lambda holds a pointer to this fixture, so it is removed before the fixture is
    // destroyed.
    VardoBI::SetContextSource({});
    // The transaction id is store 001, terminal 002 and number 42 run together as 00100242. The
    // line reaches the same id through TRSNUM, which ties the three files to each other.
    EXPECT_TRUE(readFile(data + "/vbiTransaction.txt").startsWith("00100242,1,002,"));
    EXPECT_EQ(readFile(data + "/vbiTransactionPaymentMethods.txt"), "00100242,0,,12.5,001\r\n");
    EXPECT_TRUE(readFile(data + "/vbiTransactionDetails.txt").startsWith("00100242,T1,2,"));
}

// ---- utilities ----

TEST_F(Rules, SeekDateMatchesALinearSearch)
{
    TDbfDataSet &t = dm->tGeneric;
    t.DatabaseName = data;
    t.TableName = "SEEK.DBF";
    // A fixed seed gives the same dates on each run, so a failure can be repeated from the row
    // count and day in its message.
    std::mt19937 random(7);
    const QDate base(2024, 1, 10);
    // Starts with an empty table and grows one row at a time, so odd and even sizes are both
    // covered, as are the smallest ones where a search easily misses an end.
    for (int rows = 0; rows <= 60; ++rows) {
        dm->tCreate.DataSet = &t;
        dm->tCreate.FieldSpecs = {"WHEN;D;8;0", "ROW;N;3;0"};
        dm->tCreate.Execute();
        std::vector<QDate> dates;
        // With just 12 possible days, larger tables are bound to hold equal dates, and the search
        // must then stop at the first of them.
        for (int i = 0; i < rows; ++i)
            dates.push_back(base.addDays(int(random() % 12)));
        // The rows are stored in date order because SeekDate is given a table without an index to
        // supply that order.
        std::sort(dates.begin(), dates.end());
        t.Open();
        for (int i = 0; i < rows; ++i) {
            t.Append();
            t.SetAsDate("WHEN", dates[size_t(i)]);
            t.SetAsInteger("ROW", i);
            t.Post();
        }
        // The dates lie on days 0 to 11, so -1 is before them all, and 12 and 13 are after them
        // all and must not be found.
        for (int day = -1; day <= 13; ++day) {
            // The late hour must play no part: a row dated the same day still counts as reached.
            const QDateTime when(base.addDays(day), QTime(23, 59));
            int expected = -1;
            for (int i = 0; i < rows && expected < 0; ++i)
                if (dates[size_t(i)] >= when.date())
                    expected = i;
            const bool found = dm->SeekDate(t, "WHEN", when);
            ASSERT_EQ(found, expected >= 0) << rows << " rows, day " << day;
            // ROW tells equal dates apart, which the date itself could not do.
            if (found) {
                ASSERT_EQ(t.AsInteger("ROW"), expected) << rows << " rows, day " << day;
            }
        }
        t.Close();
    }
}

TEST_F(Rules, FullNames)
{
    TDbfDataSet &t = dm->tTracker;
    t.Open();
    // The comma appears only when both parts are filled, so a missing part leaves no stray
    // separator.
    const QList<std::tuple<QString, QString, QString>> cases{
        {"Smith", "Ann", "Smith, Ann"}, {"Smith", "", "Smith"}, {"", "Ann", "Ann"}, {"", "", ""}};
    for (const auto &[surname, first, full] : cases) {
        t.Append();
        t.SetAsString("SURNAME", surname);
        t.SetAsString("FIRSTNAME", first);
        EXPECT_EQ(dm->GetFullName(t), full);
        EXPECT_EQ(dm->tTrackerNameGetText(t, "SURNAME", surname), full);
        t.Cancel();
    }
    t.Close();
}

// Builds a reply as if the link had received it, so that LoadDataReply can be tested without any
// traffic.
TRxTx dataReply(const QList<const char *> &lines)
{
    TRxTx rx;
    for (const char *line : lines)
        rx.ReplyLines << bar(line);
    return rx;
}

TEST_F(Rules, DataBlockBecomesATable)
{
    TDbfDataSet &t = dm->tGeneric;
    t.DatabaseName = data;
    t.TableName = "LOADED.DBF";
    // The block runs from DATA to |DATA; what stands before and after it is passed over. Its first
    // line gives the field specs, the others are rows. 05/03/2024 is read day first and becomes
    // 2024-03-05, the short row for Bob leaves its last fields empty, and the surplus value after
    // Cy's False is dropped.
    TRxTx rx = dataReply({"DBF|READ|X", "DATA", "CODE;N;3;0|NAME;C;10;0|WHEN;D;8;0|OK;L;1;0",
                          "1|Ann|05/03/2024|True", "2|Bob", "3|Cy||False|extra", "|DATA", "STAT|OK|1"});
    ASSERT_TRUE(dm->LoadDataReply(rx, t));
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(dumpTable(data + "/LOADED.DBF"),
              (QStringList{"CODE;N;3;0|NAME;C;10;0|WHEN;D;8;0|OK;L;1;0", "1\tAnn\t2024-03-05\tTrue",
                           "2\tBob\t\t", "3\tCy\t\tFalse"}));

    // A value a field cannot take leaves it empty and is logged.
    rx = dataReply({"DATA", "CODE;N;3;0|NAME;C;10;0", "x1|Dan", "|DATA"});
    ASSERT_TRUE(dm->LoadDataReply(rx, t));
    // The second load has replaced the table, so Dan is in the first row and Ann is gone. The log
    // counts rows and fields from one.
    EXPECT_EQ(dumpTable(data + "/LOADED.DBF").value(1), "\tDan");
    EXPECT_TRUE(log().contains("TDM.LoadDataReply - tGeneric: row 1, field 1 left empty"))
        << log().toStdString();
}

TEST_F(Rules, BadDataBlocksMakeNoFile)
{
    TDbfDataSet &t = dm->tGeneric;
    t.DatabaseName = data;
    t.TableName = "LOADED.DBF";
    // The bad specs are an unknown type, a blank in a name, four decimals in a width of five,
    // which leaves no digit before the point, a zero width and a repeated name. Then come a block
    // that is never closed, blocks without specs and a reply without a block.
    const QList<QList<const char *>> blocks{
        {"DATA", "NAME;X;10;0", "a", "|DATA"},
        {"DATA", "A B;C;5;0", "a", "|DATA"},
        {"DATA", "A;N;5;4", "1", "|DATA"},
        {"DATA", "A;C;0;0", "a", "|DATA"},
        {"DATA", "A;C;5;0|A;C;5;0", "a", "|DATA"},
        {"DATA", "A;C;5;0", "a", "b", "STAT|OK|1"},
        {"DATA", "|DATA", "STAT|OK|1"},
        {"DATA"},
        {"STAT|OK|1"},
    };
    for (const auto &lines : blocks) {
        TRxTx rx = dataReply(lines);
        EXPECT_FALSE(dm->LoadDataReply(rx, t)) << lines.value(1);
        // A refused block must leave no table behind, or a later Open would find one that does not
        // match the reply.
        EXPECT_FALSE(QFile::exists(data + "/LOADED.DBF")) << lines.value(1);
    }
    // Nine blocks are refused but eight entries are logged, so one of the refusals is silent.
    EXPECT_EQ(log().count("TDM.LoadDataReply - tGeneric: "), blocks.size() - 1) << log().toStdString();
    EXPECT_TRUE(log().contains("Bad field spec \"A B;C;5;0\"")) << log().toStdString();
}

TEST_F(Rules, LinesIntoAMemoField)
{
    TDbfDataSet &t = dm->tGeneric;
    t.DatabaseName = data;
    t.TableName = "NOTES.DBF";
    dm->tCreate.DataSet = &t;
    dm->tCreate.FieldSpecs = {"ID;N;2;0", "NOTE;M;10;0"};
    dm->tCreate.Execute();
    // The table has been created but not opened, and the method does not open it for the caller.
    EXPECT_THROW(dm->SaveStringsToBlob(t, "NOTE", {"a"}), AssertionFailure);
    t.Open();
    t.Append();
    dm->SaveStringsToBlob(t, "NOTE", {"first", "", "third"});
    t.Post();
    t.First();
    // CR LF follows each line, the last one too, and the empty line in the middle is kept.
    EXPECT_EQ(t.AsString("NOTE"), "first\r\n\r\nthird\r\n");
    t.Close();
}

TEST_F(Rules, DataSetNeedsTheLink)
{
    TPosChat chat(nullptr, till.Services());
    // The null pointer stands for a missing link: DataSet must answer false and not try to use it.
    EXPECT_FALSE(chat.DataSet(*dm, "DBF\xA6READ\xA6STORLIST", dm->tGeneric, 3));
}

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is made first and lives until the last test has finished, which is
    // why this program has its own main.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
