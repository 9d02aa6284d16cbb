// The current clerk: clerk rows of the sales-summary table, rights strings of the shared settings,
// and the clerk's place among the hub's globals.
#include "support/till/DataTestSupport.h"
#include "support/TillTestServices.h"

#include "core/base/Exceptions.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/KavTypes.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"

#include <QVariant>
#include <cstdint>
#include <stdexcept>

using namespace norvik;
using namespace data_test;

namespace {

// Seeds the sales-summary table and the rights strings, then checks how a clerk code becomes a
// name, a set of rights and a turn. Each test builds its own TPosClerk over the shared tables and
// settings, so clerk state starts anew while the rows, the strings and the log's clerk name are
// common to them. Lookups open and close the sales summary themselves, so a test must leave that
// table closed before it asks for a clerk.
class ClerkTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ANN"}, {"P4", "Drawer2"}});
        addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "A7"}, {"DESCRIP", "ALICE"}});
        addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "12345"}, {"DESCRIP", "LONG"}});
        addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "    9"}, {"DESCRIP", "MAX"}, {"ACTIVE", "F"}});
        // Number 99 exists only under CATEG 1, so looking up clerk 99 proves that the category is
        // compared as well as the number.
        addRow(dm->tTrSum, {{"CATEG", "1"}, {"NUMBR", "   99"}, {"DESCRIP", "DEPARTMENT"}});
        // Clerk 21: a clerk row without rights rows.
        addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "   21"}, {"DESCRIP", "NEW"}});
        // The key is "100" followed by the code right-justified to five characters. The option
        // string has its only 0 at position 15, the report string its ones at 1 and 10.
        ini->SetClerkOptions("100    7", "11111111111111011111");
        ini->SetClerkReports("100    7", "10000000010000");
        ini->SetClerkOptions("100    9", "00000000000000100000");
        ini->SetClerkOptions("100   A7", "11111111111111011111");
        // The log's clerk name lives outside the TPosClerk objects, so a name set by an earlier
        // test would otherwise still be there.
        SetLogClerkName(QString());
    }
    TPosClerk clerk() { return TPosClerk(*dm, *ini, *store); }
};

TEST_F(ClerkTest, RightsFollowTheStringsOnceAClerkWasMadeCurrent)
{
    TPosClerk c = clerk();
    for (const ClerkRights::OptionRight &o : ClerkRights::Options)
        EXPECT_FALSE(c.Has(o.Right)) << o.Caption << " before any clerk";
    for (const ClerkRights::ReportRight &r : ClerkRights::Reports)
        EXPECT_FALSE(c.Has(r.Right)) << r.Caption << " before any clerk";
    // Turn 0 means that nobody is signed on; every log-on must give another value.
    EXPECT_EQ(c.Turn(), 0u);

    c.SetClerk("7");
    // Clerk 7 has every option but 15 and the report rights 1 and 10.
    for (const ClerkRights::OptionRight &o : ClerkRights::Options)
        EXPECT_EQ(c.Has(o.Right), o.Position != 15) << o.Caption;
    for (const ClerkRights::ReportRight &r : ClerkRights::Reports)
        EXPECT_EQ(c.Has(r.Right), r.Position == 1 || r.Position == 10) << r.Caption;
    // Each log-on is a new turn, also of the same clerk.
    const std::uint64_t first = c.Turn();
    EXPECT_NE(first, 0u);
    c.SetClerk("7");
    EXPECT_NE(c.Turn(), first);

    // A blank code ends the turn; the last strings stay.
    c.SetClerk("  ");
    EXPECT_EQ(c.Number, "");
    EXPECT_EQ(c.ShortNumber, "");
    EXPECT_EQ(c.Name, "");
    EXPECT_EQ(c.Turn(), 0u);
    EXPECT_TRUE(c.Has(TClerkRight::Discounts));
    EXPECT_TRUE(c.Has(TReportRight::PrintJournal));

    // A report string shorter than the table (an older version's) grants what it lacks.
    c.ReportRights = QStringLiteral("0");
    // The single character is position 1, which EndOfShift reads and finds 0. EndOfDay lies past
    // the end of the string and is therefore granted.
    EXPECT_FALSE(c.Has(TReportRight::EndOfShift));
    EXPECT_TRUE(c.Has(TReportRight::EndOfDay));
}

// Ticks one position at a time and expects exactly one right to answer, so two rights reading the
// same position, or one reading its neighbour's, would show up.
TEST_F(ClerkTest, EachRightOfTheTableReadsItsOwnPosition)
{
    for (const ClerkRights::OptionRight &o : ClerkRights::Options) {
        QString ticks(ClerkRights::OptionCount, u'0');
        // Positions count from 1 and string indexes from 0, so position 15 is ticks[14].
        ticks[o.Position - 1] = u'1';
        // Clerk 12345 has no strings from SetUp, so the rights seen come from this loop alone.
        // They are stored before SetClerk, which loads them into the clerk.
        ini->SetClerkOptions("10012345", ticks);
        TPosClerk c = clerk();
        c.SetClerk("12345");
        for (const ClerkRights::OptionRight &other : ClerkRights::Options)
            EXPECT_EQ(c.Has(other.Right), other.Right == o.Right)
                << ticks.toStdString() << " " << other.Caption;
        // Confirm holds even with its string nearly all zeros: it belongs to no position, which is
        // why it has no caption and Option() throws for it below.
        EXPECT_TRUE(c.Has(TClerkRight::Confirm));
        EXPECT_EQ(ClerkRightCaption(o.Right), QString::fromLatin1(o.Caption));
        EXPECT_EQ(ClerkOptionCaptions().value(o.Position - 1), QString::fromLatin1(o.Caption));
    }
    for (const ClerkRights::ReportRight &r : ClerkRights::Reports) {
        QString ticks(ClerkRights::ReportCount, u'0');
        ticks[r.Position - 1] = u'1';
        ini->SetClerkReports("10012345", ticks);
        TPosClerk c = clerk();
        c.SetClerk("12345");
        for (const ClerkRights::ReportRight &other : ClerkRights::Reports)
            EXPECT_EQ(c.Has(other.Right), other.Right == r.Right) << ticks.toStdString() << " " << other.Caption;
    }
    EXPECT_EQ(ClerkRightCaption(TClerkRight::Confirm), QString());
    EXPECT_THROW(ClerkRights::Option(TClerkRight::Confirm), std::invalid_argument);
}

TEST_F(ClerkTest, SetClerkPadsTheCodeReadsItsRowAndNamesTheLog)
{
    struct Case {
        const char *code;
        const char *number;
        const char *name;
    };
    // The code is trimmed, cut to five characters and right-justified: " 7 " becomes "    7", and
    // "123456" finds clerk 12345.
    for (const Case &k : {Case{"7", "    7", "ANN"}, Case{" 7 ", "    7", "ANN"},
                          Case{"123456", "12345", "LONG"}}) {
        TPosClerk c = clerk();
        c.SetClerk(k.code);
        EXPECT_EQ(c.Number, k.number) << k.code;
        EXPECT_EQ(c.ShortNumber, k.number) << k.code;
        EXPECT_EQ(c.GetClerkNumber(), k.number) << k.code;
        EXPECT_EQ(c.Name, k.name) << k.code;
        EXPECT_EQ(LogClerkName(), k.name) << k.code;
    }
    TPosClerk c = clerk();
    c.SetClerk("7");
    EXPECT_EQ(c.OptionRights, "11111111111111011111");
    EXPECT_EQ(c.ReportRights, "10000000010000");
    // The drawer comes from field P4 of the clerk's row.
    EXPECT_EQ(c.GetDrawer(), "Drawer2");
    c.SetClerk("");
    EXPECT_EQ(LogClerkName(), "");
}

TEST_F(ClerkTest, UnknownClerkRaisesAndKeepsTheCurrentOne)
{
    TPosClerk c = clerk();
    c.SetClerk("7");
    // 99 is a department, 8 is in no row, and a7 fails because SetClerk compares exactly and the
    // row holds A7.
    for (const char *code : {"99", "8", "a7"}) {
        try {
            c.SetClerk(code);
            ADD_FAILURE() << code << " raised nothing";
        } catch (const EClerk &e) {
            // The message quotes the code as it was passed in, without the padding used for the
            // search.
            EXPECT_EQ(std::string(e.what()), "Clerk " + std::string(code) + " does not exist !");
        }
        EXPECT_EQ(c.Number, "    7");
        EXPECT_EQ(c.Name, "ANN");
        EXPECT_EQ(LogClerkName(), "ANN");
        // The table has to be closed on the failing path too, since the next lookup refuses one
        // that is open.
        EXPECT_FALSE(dm->tTrSum.Active());
    }
}

TEST_F(ClerkTest, LookupsByCode)
{
    TPosClerk c = clerk();
    // found is FindClerk's answer and name is GetClerkName's. They part at a7, which only the
    // second finds, as ALICE.
    struct Case {
        const char *code;
        bool found;
        const char *name;
        bool manager;
    };
    // FindClerk compares exactly, GetClerkName upper-cases; neither looks at ACTIVE. Clerk 21 has no
    // rights rows, so no rights: no manager.
    for (const Case &k : {Case{"7", true, "ANN", false}, Case{"a7", false, "ALICE", false},
                          Case{"A7", true, "ALICE", false}, Case{"9", true, "MAX", true},
                          Case{"99", false, "", false}, Case{"21", true, "NEW", false}}) {
        EXPECT_EQ(c.FindClerk(k.code), k.found) << k.code;
        // A miss clears FoundName, so the name of the previous hit can't be taken for the current
        // one.
        EXPECT_EQ(c.FoundName, k.found ? k.name : "") << k.code;
        EXPECT_EQ(c.GetClerkName(k.code), k.name) << k.code;
        // Option 15 decides: clerk 9 holds nothing else and is a manager, while clerk 7 holds all
        // the others and is not.
        EXPECT_EQ(c.IsManagerCode(k.code), k.manager) << k.code;
        EXPECT_FALSE(dm->tTrSum.Active());
    }
}

TEST_F(ClerkTest, ScansRefuseAnOpenSalesSummary)
{
    TPosClerk c = clerk();
    // A scan would move the cursor of whoever has the table open, so both lookups raise instead.
    // The clerk object stays usable once the table is closed.
    dm->tTrSum.Open();
    EXPECT_THROW(c.FindClerk("7"), AssertionFailure);
    EXPECT_THROW(c.GetClerkName("7"), AssertionFailure);
    dm->tTrSum.Close();
    EXPECT_TRUE(c.FindClerk("7"));
}

TEST_F(ClerkTest, SaleModulesMakeTheSaleObjectsAndNameClerkTables)
{
    {
        // Declaration order matters: sale is built on foundation, which is built on peers, and
        // they are destroyed in reverse before the fixture is torn down.
        test::TestServices peers;
        FoundationModules foundation(data, peers.Server, peers.Ui);
        SaleModules sale(foundation, true);
        // The finalisation needs the data module, which the start-up opens after the engine.
        EXPECT_THROW(sale.Finaliser(), std::logic_error);
        foundation.Data().OpenDataModules();
        // Calc and the modules must share one finaliser, whereas the sale and the kitchen cancel
        // are separate objects.
        EXPECT_EQ(&sale.Calc().Finaliser(), &sale.Finaliser());
        EXPECT_NE(&sale.Sale(), &sale.KitchenCancel());
        EXPECT_EQ(sale.Clerk().ShortNumber, "01") << "the till books as clerk 01 until somebody signs on";
        EXPECT_TRUE(sale.Clerk().GetClerkNumber().isEmpty());

        // Plain QObjects stand in for the form and its label. They declare no "text" property, so
        // the value read back is a dynamic one set by name.
        QObject posMain, label;
        posMain.setProperty("TableNameLabel", QVariant::fromValue<QObject *>(&label));
        sale.SetTableLabel(&posMain);
        sale.SetTableName("7");
        EXPECT_EQ(label.property("text").toString(), "#7");
        // The industry setting is read at each call: the same code 7 gives "#7" before this change
        // and the clerk's name after it.
        foundation.Ini().Industry.SetValue(2);
        sale.SetTableName("7");
        EXPECT_EQ(label.property("text").toString(), "ANN");
        // The lower-case code still finds ALICE, as GetClerkName does.
        sale.SetTableName("a7");
        EXPECT_EQ(label.property("text").toString(), "ALICE");
    }
}

} // namespace
