// The charge-account customer loaded from DEBTORS.DBF, and its hooks in the sale engine.
#include "DebtorBooksFixture.h"

#include "support/till/FakeCollaborators.h"
#include "support/till/SaleHubFixture.h"
#include "till/foundation/base/DebtorAccount.h"
#include "till/sale/items/KavMain.h"

using namespace norvik;
using namespace data_test;
using namespace sale_test;

namespace {

// Accounts are stored right-aligned in 16 characters, as in 13 blanks followed by ABC, while the
// tests ask for them by the bare or loosely blanked key.
class Debtor : public DebtorBooksTest {
protected:
    void SetUp() override
    {
        SetUpDebtors();
        // The blank PRICELVL of this row has to load as level 1, and the contact is long enough to
        // show where ShortContact cuts it.
        addRow(dm->tDebtors, {{"ACCOUNTNUM", "             ABC"}, {"SHRTNAME", "ACME"}, {"PRICELVL", ""},
                              {"DISC", "12.5"}, {"LIMIT", "500"}, {"CURRENTBAL", "200.25"}, {"CITY", "Springfield"},
                              {"CONTACT", "A contact name well beyond twenty-five characters"}, {"TERMS", "30"}});
        // DISC and LIMIT are left out here, so loading this account shows that blank money fields
        // come back as zero.
        addRow(dm->tDebtors, {{"ACCOUNTNUM", "            LVL3"}, {"SHRTNAME", "THREE"}, {"PRICELVL", "3"}});
    }
};

// A blank key counts as found but leaves no customer, whereas an unknown key or one in the wrong
// case returns false; both end with an empty account, level 1 and zero amounts.
TEST_F(Debtor, LoadsTheRowOfTheTrimmedKeyOrClearsTheCustomer)
{
    const struct {
        const char *name;
        const char *key;
        bool byAccount;
        bool found;
        const char *account;
        int level;
        const char *disc;
        const char *limit;
    } cases[] = {
        {"blanks around the key", " ABC ", true, true, "             ABC", 1, "12.5", "500"},
        {"price level 3", "LVL3", true, true, "            LVL3", 3, "0", "0"},
        {"by short name", "ACME", false, true, "             ABC", 1, "12.5", "500"},
        {"unknown after a known one", "NOPE", true, false, "", 1, "0", "0"},
        {"case matters", "abc", true, false, "", 1, "0", "0"},
        {"blank key", "  ", true, true, "", 1, "0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // LVL3 goes in first so that its level 3 is there to be replaced; a Load that missed
        // without clearing would still show it where 1 is expected.
        ASSERT_TRUE(debtors->Load("LVL3", true));
        EXPECT_EQ(debtors->Load(c.key, c.byAccount), c.found);
        EXPECT_EQ(debtors->ACCOUNTNUM, c.account);
        EXPECT_EQ(debtors->Account, c.account);
        EXPECT_EQ(debtors->PRICELVL, c.level);
        EXPECT_EQ(debtors->DISC, money(c.disc));
        EXPECT_EQ(debtors->LIMIT, money(c.limit));
        // A customer price exists only while an account is set, so the cleared customer of the
        // blank key has none.
        EXPECT_EQ(debtors->CustomerPrice().has_value(), QString(c.account).size() > 0);
        // Load was given a closed table and has to leave it closed.
        EXPECT_FALSE(dm->tDebtors.Active());
    }
    ASSERT_TRUE(debtors->Load("ABC", true));
    EXPECT_EQ(debtors->CURRENTBAL, money("200.25"));
    EXPECT_EQ(debtors->CITY, "Springfield");
    EXPECT_EQ(debtors->CONTACT, "A contact name well beyond twenty-five characters");
    // The first 25 characters, which end inside the word "beyond".
    EXPECT_EQ(debtors->ShortContact, "A contact name well beyon");
    EXPECT_EQ(debtors->TERMS, "30");
    // The miss follows a full load of ABC, so the city and the balance have something to lose.
    ASSERT_FALSE(debtors->Load("NOPE", true));
    EXPECT_TRUE(debtors->CITY.isEmpty());
    EXPECT_TRUE(debtors->CURRENTBAL.isZero());
}

TEST_F(Debtor, TheCurrentRowOfAnOpenTableIsTakenWithoutAWalk)
{
    // Two rows share an account; a walk would stop at the first.
    addRow(dm->tDebtors, {{"ACCOUNTNUM", "             DUP"}, {"SHRTNAME", "FIRST"}});
    addRow(dm->tDebtors, {{"ACCOUNTNUM", "             DUP"}, {"SHRTNAME", "SECOND"}});
    // Without an index the rows stand in the order they were added, which puts Last() on SECOND.
    dm->tDebtors.SetIndexName(QString());
    dm->tDebtors.Open();
    dm->tDebtors.Last();
    ASSERT_TRUE(debtors->Load("DUP", true));
    EXPECT_EQ(debtors->SHRTNAME, "SECOND");
    EXPECT_TRUE(dm->tDebtors.Active()) << "a table the caller opened stays open";
    // With the table closed there is no current row to take, so Load searches and stops at FIRST.
    dm->tDebtors.Close();
    ASSERT_TRUE(debtors->Load("DUP", true));
    EXPECT_EQ(debtors->SHRTNAME, "FIRST");
}

TEST_F(Debtor, AccountNumbersPaddedOnEitherSideAreFoundOnTheirIndex)
{
    // This account is padded on the right instead, and the key LEFT must find it as well as Left.
    addRow(dm->tDebtors, {{"ACCOUNTNUM", "Left            "}, {"SHRTNAME", "LEFTY"}});
    // The blank row a pack leaves in an empty table is nobody's account.
    addRow(dm->tDebtors, {{"SHRTNAME", "BLANK"}});
    // ABCD must miss although ABC is stored: sharing the beginning of a key is not enough.
    const struct {
        const char *key;
        const char *found; // SHRTNAME; empty: not found
    } cases[] = {
        {"ABC", "ACME"}, {" ABC ", "ACME"}, {"Left", "LEFTY"}, {"LEFT", "LEFTY"},
        {"", ""},        {"   ", ""},        {"NOPE", ""},       {"ABCD", ""},
    };
    TDbfDataSet &t = dm->tDebtors;
    // Seek works on the table as the caller opened it, here on the ACCTNUM index.
    t.SetIndexName(QStringLiteral("ACCTNUM"));
    t.Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const bool found = DebtorAccount::Seek(t, c.key);
        EXPECT_EQ(found, *c.found != 0);
        if (found) {
            EXPECT_EQ(t.AsString(QStringLiteral("SHRTNAME")), c.found);
        }
    }
    t.Close();
    const struct {
        const char *stored;
        const char *account;
        bool same;
    } names[] = {
        {"             ABC", "ABC", true}, {"ABC             ", " ABC", true}, {"  ABC  ", "ABC", true},
        {"ABC", "abc", false},             {"AB C", "ABC", false},            {"", "ABC", false},
    };
    // Names ignores blanks at either end only: a blank inside, as in "AB C", or a different case
    // makes another account.
    for (const auto &n : names)
        EXPECT_EQ(DebtorAccount::Names(n.stored, n.account), n.same) << n.stored << " ~ " << n.account;
    // The key is trimmed first and then filled with blanks on the left to 16 characters; its case
    // stays.
    EXPECT_EQ(DebtorAccount::Padded(" abc "), "             abc");
}

class DebtorGlobals : public norvik::test::SaleHubTest {};

TEST_F(DebtorGlobals, NewSaleClearsTheCustomerAndPricingReadsIt)
{
    TPosDebtors &debtors = sale->Debtors();
    EXPECT_FALSE(sale->Sale().Pricing.CustomerPrice().has_value());
    // The fields are set by hand, without a DBF row, to show that pricing and Calc() read this
    // same customer object as it stands now.
    debtors.Account = debtors.ACCOUNTNUM = "             ABC";
    debtors.PRICELVL = 3;
    debtors.DISC = money("12.5");
    const auto price = sale->Sale().Pricing.CustomerPrice();
    ASSERT_TRUE(price.has_value());
    EXPECT_EQ(price->Level, 3);
    EXPECT_EQ(price->Discount, money("12.5"));
    EXPECT_EQ(sale->Calc().DebtorAccount(), "             ABC");

    norvik::test::FakeOutlets outlets;
    TSaleController controller(*sale, salesView, outlets);
    // An empty account is how the controller drops the customer, and the price level must fall
    // back to 1 with it.
    controller.SetDebtorAccount(QString());
    EXPECT_TRUE(debtors.ACCOUNTNUM.isEmpty());
    EXPECT_EQ(debtors.PRICELVL, 1);
}

} // namespace
