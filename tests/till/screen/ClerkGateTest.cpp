#include "support/till/SaleBooksFixture.h"

#include "support/till/ScreenTestSupport.h"
#include "till/foundation/KavIni.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/RightGate.h"
#include "till/screen/prompts/ClerkGate.h"

#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::ScriptedKeyboard;

namespace {

// The window's answers to the permission gate. Clerk 7 (signed on, every right but Manager), clerk 8
// (no rights), manager 9 and clerk 10 (no rights rows).
class ClerkGateTest : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        SetUpBooks(true, QStringLiteral("11111111111111011111"));
        data_test::addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "    8"}, {"DESCRIP", "BEN"}});
        data_test::addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "    9"}, {"DESCRIP", "MEG"}});
        ini->SetClerkOptions("100    8", "00000000000000000000");
        ini->SetClerkOptions("100    9", "00000000000000100000");
        // Clerk 10 has a clerk row and no rights rows.
        data_test::addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "   10"}, {"DESCRIP", "NED"}});
        gate = std::make_unique<TClerkGate>(*clerk, *ini, *store, till.Server, till.Ui, dm.get());
        gate->ShowStatus = [this](TStatMsg msg) { shown << msg; };
        rights.OnClerkPassword = [this](const TRightRequest &R) { return gate->CheckClerkRight(R); };
        rights.OnManagerPassword = [this](const TRightRequest &R) { return gate->AskManagerID(R); };
    }
    // Clerk 7 holds Discounts, not Manager.
    bool allow(bool Held, TAsk How = TAsk::Holder)
    {
        return rights.Allow(&*clerk, Held ? TClerkRight::Discounts : TClerkRight::Manager, How);
    }
    bool confirmed() const { return rights.Confirmed(&*clerk); }
    void TearDown() override
    {
        gate.reset();
        SaleBooksTest::TearDown();
    }
    void confirmClerk7()
    {
        keyboard.answers = {"7"};
        ASSERT_TRUE(allow(true));
        ASSERT_TRUE(confirmed());
        keyboard.asked.clear();
    }

    ScriptedKeyboard keyboard;
    std::unique_ptr<TClerkGate> gate;
    TRightGate rights;
    QList<TStatMsg> shown;
};

struct GateCase {
    const char *name;
    bool simpleClerk;
    bool hasRight;
    bool confirmed;
    const char *entry; // nullptr: nothing asked
    const char *prompt;
    bool allowed;
    bool confirmedAfter;
    // The clerk's own ID asked even after a confirmation, and not kept (the back office's pages).
    bool ownIdAgain = false;
};

const GateCase GateCases[] = {
    // Without the right a manager's ID is needed, whatever SimpleClerk and the flag say.
    {"NoRightOwnId", false, false, false, "7", "Enter Manager ID", false, false},
    {"NoRightManager", false, false, false, " 9 ", "Enter Manager ID", true, false},
    {"NoRightOther", false, false, false, "8", "Enter Manager ID", false, false},
    {"NoRightNoRightsRows", false, false, false, "10", "Enter Manager ID", false, false},
    {"NoRightBlank", false, false, false, "", "Enter Manager ID", false, false},
    {"NoRightSimpleManager", true, false, false, "9", "Enter Manager ID", true, false},
    {"NoRightSimpleOwnId", true, false, false, "7", "Enter Manager ID", false, false},
    {"NoRightConfirmedOwnId", false, false, true, "7", "Enter Manager ID", false, true},
    // Escape gives the keypad up: refused, without the password message.
    {"NoRightEscape", false, false, false, "<Escape>", "Enter Manager ID", false, false},
    // With the right: SimpleClerk or an earlier confirmation lets it through at once.
    {"SimpleClerk", true, true, false, nullptr, nullptr, true, false},
    {"AlreadyConfirmed", false, true, true, nullptr, nullptr, true, true},
    {"SimpleAndConfirmed", true, true, true, nullptr, nullptr, true, true},
    // Otherwise the clerk's own ID confirms, a manager's allows once, anything else refuses.
    {"OwnId", false, true, false, "7", "Enter Clerk ID", true, true},
    {"OwnIdPadded", false, true, false, "  7 ", "Enter Clerk ID", true, true},
    {"ManagerId", false, true, false, "9", "Enter Clerk ID", true, false},
    {"OtherClerk", false, true, false, "8", "Enter Clerk ID", false, false},
    {"Unknown", false, true, false, "55", "Enter Clerk ID", false, false},
    {"Blank", false, true, false, "", "Enter Clerk ID", false, false},
    {"Escape", false, true, false, "<Escape>", "Enter Clerk ID", false, false},
    // Asked again: an earlier confirmation does not let it through, and this one is not kept.
    {"AgainAfterConfirmed", false, true, true, "7", "Enter Clerk ID", true, true, true},
    {"AgainNotKept", false, true, false, "7", "Enter Clerk ID", true, false, true},
    {"AgainOtherClerk", false, true, true, "8", "Enter Clerk ID", false, true, true},
    {"AgainSimpleClerk", true, true, false, nullptr, nullptr, true, false, true},
};

class ClerkGateTable : public ClerkGateTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ClerkGateTable, AllowsConfirmsOrRefuses)
{
    const GateCase &c = GetParam();
    if (c.confirmed)
        confirmClerk7();
    ini->SimpleClerk.SetValue(c.simpleClerk);
    if (c.entry)
        keyboard.answers = {QString::fromLatin1(c.entry)};

    EXPECT_EQ(allow(c.hasRight, c.ownIdAgain ? TAsk::HolderEachTime : TAsk::Holder), c.allowed);
    EXPECT_EQ(confirmed(), c.confirmedAfter);
    EXPECT_EQ(keyboard.asked, c.prompt ? QStringList{QString::fromLatin1(c.prompt)} : QStringList());
    const bool refusedShown = !c.allowed && c.entry && QLatin1String(c.entry) != ScriptedKeyboard::Escape;
    EXPECT_EQ(shown, refusedShown ? QList<TStatMsg>{TStatMsg::msPassword} : QList<TStatMsg>());
    // A missing right is said, naming it, whatever ended the manager's ID.
    const QString box = QStringLiteral("MessageOk|Contact Store Manager|") + TClerkGate::RightMissing("Manager");
    EXPECT_EQ(till.Ui.Fired.count(box), !c.hasRight && !c.allowed ? 1 : 0) << till.Ui.Fired.join('\n').toStdString();
    EXPECT_EQ(clerk->Number.trimmed(), QStringLiteral("7"));
}

INSTANTIATE_TEST_SUITE_P(Gate, ClerkGateTable, ::testing::ValuesIn(GateCases),
                         [](const ::testing::TestParamInfo<GateCase> &row) { return row.param.name; });

TEST_F(ClerkGateTest, ConfirmationEndsWithTheClerk)
{
    confirmClerk7();
    EXPECT_TRUE(allow(true));
    EXPECT_TRUE(keyboard.asked.isEmpty());

    // Another clerk made current by any route is not confirmed.
    clerk->SetClerk("8");
    EXPECT_FALSE(confirmed());
    keyboard.answers = {"8"};
    EXPECT_TRUE(rights.Allow(&*clerk, TClerkRight::Confirm));
    EXPECT_EQ(keyboard.asked, QStringList{"Enter Clerk ID"});
    EXPECT_TRUE(confirmed());
    // The same clerk logged on again is asked again.
    clerk->SetClerk("8");
    EXPECT_FALSE(confirmed());
}

TEST_F(ClerkGateTest, RefusalNamesTheRightExceptTheDrawersOwn)
{
    clerk->SetClerk("8");
    const std::pair<TClerkRight, const char *> rows[] = {
        {TClerkRight::ModifySale, "Allow Modify Sale"},
        {TClerkRight::OpenDrawer, nullptr},
        {TClerkRight::CashPaidOut, nullptr},
    };
    for (const auto &[right, named] : rows) {
        till.Ui.Fired.clear();
        keyboard.answers = {"8"};
        EXPECT_FALSE(rights.Allow(&*clerk, right));
        const QStringList said = till.Ui.Fired.filter("MessageOk|");
        EXPECT_EQ(said, named ? QStringList{"MessageOk|Contact Store Manager|" + TClerkGate::RightMissing(named)}
                               : QStringList{})
            << ClerkRightCaption(right).toStdString();
    }
}

TEST_F(ClerkGateTest, SimpleClerkAsksAgainAfterAnUnknownCode)
{
    confirmClerk7();
    ini->SimpleClerk.SetValue(true);
    keyboard.answers = {"55", "", "8"};
    gate->SelectClerk = [] {
        ADD_FAILURE() << "the log-on screen was shown";
        return QString();
    };

    EXPECT_TRUE(gate->AskClerk());
    EXPECT_EQ(clerk->Number.trimmed(), QStringLiteral("8"));
    EXPECT_EQ(keyboard.asked, QStringList({"Enter Clerk ID", "Enter Clerk ID", "Enter Clerk ID"}));
    EXPECT_FALSE(confirmed());
}

TEST_F(ClerkGateTest, SimpleClerkEscapeKeepsTheCurrentClerk)
{
    ini->SimpleClerk.SetValue(true);
    keyboard.answers = {ScriptedKeyboard::Escape};

    EXPECT_FALSE(gate->AskClerk());
    EXPECT_EQ(clerk->Number.trimmed(), QStringLiteral("7"));
    EXPECT_EQ(keyboard.asked, QStringList{"Enter Clerk ID"});
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ClerkGateTest, LogOnScreenPicksTheClerk)
{
    confirmClerk7();
    QStringList picks{"55", "9"};
    gate->SelectClerk = [&picks] { return picks.takeFirst(); };

    EXPECT_TRUE(gate->AskClerk());
    EXPECT_EQ(clerk->Number.trimmed(), QStringLiteral("9"));
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_TRUE(keyboard.asked.isEmpty());

    // The same clerk again still clears the confirmation.
    keyboard.answers = {"9"};
    ASSERT_TRUE(rights.Allow(&*clerk, TClerkRight::Confirm));
    ASSERT_TRUE(confirmed());
    picks = {"9"};
    EXPECT_TRUE(gate->AskClerk());
    EXPECT_FALSE(confirmed());

    // No pick (the program is ending): no clerk is made current.
    picks = {""};
    EXPECT_FALSE(gate->AskClerk());
    EXPECT_EQ(clerk->Number.trimmed(), QStringLiteral("9"));
}

} // namespace
