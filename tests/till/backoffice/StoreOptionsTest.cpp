// The store options without windows: every value loads its default and saves only what changed,
// the identity rules, the discounts, the offer change, the connection test against a listener, the
// message lines and the layby lines of POSSETUP.DBF (read back with python3-dbf).
#include "support/DbfRows.h"
#include "support/TestRetry.h"
#include "support/TestWait.h"
#include "support/till/DataTestSupport.h"
#include "till/backoffice/data/StoreOptions.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/PosChat.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

using namespace norvik;
using namespace data_test;

namespace {

// Exercises TStoreOptions over a copy of the till's data, with the controls addressed by name and
// their values passed as text. A test calls Load to fill the values, changes some with Set and
// writes them with Save, then compares the settings files, the tables and the boxes shown. Two
// stores are involved: ini holds what the terminals share, lini what belongs to this one. A few
// controls and the Change methods write at once, without Save, and have tests of their own.
class StoreOptions : public DataTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, and the store number is set before the options are built,
        // as they work on these objects.
        DataTest::SetUp();
        makeDM();
        store->SetStoreNumber("100");
        options = std::make_unique<TStoreOptions>(*dm, *store, *ini, *lini, till.Paths, till.Ui);
    }
    void TearDown() override
    {
        // The options were built over the base fixture's objects, so they must go before the base
        // takes those down.
        options.reset();
        DataTest::TearDown();
    }
    // The raw bytes of the file, so that any write shows, even one that only moves or repeats a
    // key.
    QByteArray shared() const { return readFile(ini->MasterPath()); }
    QByteArray local() const { return readFile(lini->MasterPath()); }

    std::unique_ptr<TStoreOptions> options;
};

// A value other than the one loaded, within what the control takes.
QString another(const TStoreOptions::ControlDef &d, const QString &now)
{
    using K = TStoreOptions::Kind;
    switch (d.K) {
    case K::Check:
        return now == "1" ? "0" : "1";
    case K::Spin:
        // Steps up by one and wraps to the lowest value at the top, so the result stays in range
        // and differs from the value loaded.
        return QString::number(now.toInt() == d.High ? d.Low : now.toInt() + 1);
    case K::Choice:
        // The next entry, wrapping at the end: with two entries, 0 becomes 1 and 1 becomes 0.
        return QString::number((now.toInt() + 1) % d.Items.size());
    case K::Number:
        return now == "1" ? "2" : "1";
    case K::Money:
        return "$12.50";
    case K::Percent:
        return "7.5%";
    default:
        // Three text controls have rules of their own and need a value that passes them: the
        // terminal ID, the store ID with exactly three characters, and the discount days with
        // seven ticks.
        return d.Name == "ID_PSID" ? "9" : d.Name == "ID_StoreID" ? "A_-" : d.Name == "ID_DiscDays" ? "0101010" : "X";
    }
}

TEST_F(StoreOptions, DefaultsLoadAndASaveWritesOnlyWhatChanged)
{
    options->Load();
    const QList<std::pair<const char *, const char *>> defaults{
        {"ID_OTC", "OTC"}, {"ID_StoreID", "001"}, {"ID_OTCPriceLevel", "1"}, {"ID_QtyDecs", "2"},
        {"ID_DollarDecs", "2"}, {"ID_Industry", "0"}, {"ID_ColsMain", "1"}, {"ID_ColsSecond", "0"},
        {"ID_ColsPopup", "2"}, {"CashRounding", "0"}, {"idTaskBar", "0"}, {"ID_OptNonSale", "1"},
        {"ID_OptBeep", "0"}, {"ID_OptVIPSurch", "1"}, {"ID_OptTableFlags", "0"},
        {"ID_OptRefNoName", "Reference No."}, {"cbPriceBreak", "1"}, {"ID_FSStart", "2"}, {"ID_FSLength", "5"},
        {"ID_ShopperLocal", "1"}, {"ID_ShopperAddress", "localhost"}, {"ID_ShopperStatus", "Unknown"},
        {"ID_FSLimit", "$1000.00"}, {"cmbFS_Offer", "=No Offer"}, {"cbAcruePts", "0"}, {"ID_DiscName", ""},
        {"ID_DiscRate", "0.0%"}, {"ID_DiscDays", "1111111"}, {"ID_DiscApply", "2"}, {"ID_Area1", "Main"},
        {"ID_Area5", "Staff"}, {"ID_LaybyDeposit", "20"}, {"ID_LaybyMax", "3"}, {"ID_GSTMethod", "1"},
        {"ID_OptShowPLU", "1"}, {"ID_PrintSuspend", "0"}, {"cbDontPrint", "0"}, {"ID_OptKPSeat", "0"},
        {"ID_ClerkStart", "2"}, {"ID_ClerkLength", "5"}, {"ID_OptPopClerk", "1"}, {"spClerkRows", "5"},
        {"spClerkCols", "3"}, {"spLogonTimeout", "5"}, {"chClerkSales", "1"}, {"ID_InvMsg1", ""},
        {"ID_InvEx1", "0"}, {"ID_InvBill5", "1"}, {"eBillMsg10", ""}, {"chBillTall1", "0"},
        {"ID_TouchScreen", "1"}, {"ID_Layby1", ""}};
    // Each default is read back as the text the control would show, money and percent signs
    // included.
    for (const auto &[name, value] : defaults)
        EXPECT_EQ(options->Get(name), value) << name;
    EXPECT_EQ(options->StoreEntries(), QStringList{"100 - Main Street "});
    EXPECT_EQ(options->Get("ID_StoreNum"), "100 - Main Street ");
    EXPECT_EQ(options->Get("CashRounding"), "0");
    EXPECT_EQ(options->Find("CashRounding")->Items, (QStringList{"5 Cent", "10 Cent"}));

    // Taken before the save, so that a save without changes can be compared byte for byte.
    const QByteArray sharedBefore = shared();
    const QByteArray localBefore = local();
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(shared(), sharedBefore) << "nothing changed, nothing written";
    EXPECT_EQ(local(), localBefore);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // Every value changed is written and read back by a fresh load (a save leaves no discount shown).
    EXPECT_EQ(options->CurrentDiscount(), 0);
    // After a save no discount is shown, so a fresh load is needed to bring up discount 1 before
    // its fields are changed.
    options->Load();
    QHash<QString, QString> set;
    for (const TStoreOptions::ControlDef &d : options->Controls()) {
        // Labels cannot be set. The other controls named here write at once, go through a Change
        // method or fall back on a shared key, and are tested separately below.
        if (d.K == TStoreOptions::Kind::Label || d.Name == "ID_StoreNum" || d.Name == "cmbFS_Offer" ||
            d.Name == "ID_TouchScreen" || d.Name == "ID_ShopperLocal" || d.Name == "ID_OptTableFlags")
            continue;
        set.insert(d.Name, another(d, options->Get(d.Name)));
        options->Set(d.Name, set[d.Name]);
    }
    ASSERT_TRUE(options->Save()) << boxes.join('\n').toStdString();
    // The industry type changed with the rest: the tills are to be restarted for it.
    EXPECT_EQ(boxes, QStringList{"Industry Type: " + TStoreOptions::IndustryRestartText()});
    boxes.clear();
    // A successful save makes the new values the ones to compare with, so the second save finds no
    // change of industry and shows no box.
    ASSERT_TRUE(options->Save());
    EXPECT_TRUE(boxes.isEmpty()) << "said once";
    // A second object reads everything from the stores again, so values merely remembered by the
    // first one cannot pass.
    TStoreOptions again(*dm, *store, *ini, *lini, till.Paths, till.Ui);
    again.Load();
    for (auto it = set.cbegin(); it != set.cend(); ++it) {
        QString expected = it.value();
        // The terminal ID is filled up with zeros on saving: "9" was typed and "009" is stored.
        if (it.key() == "ID_PSID")
            expected = "009";
        else if (it.key().startsWith("ID_DiscDays") || it.key() == "ID_DiscName" || it.key() == "ID_DiscRate" ||
                 it.key() == "ID_DiscApply")
            continue; // discount 1's values, checked below
        EXPECT_EQ(again.Get(it.key()), expected) << it.key().toStdString();
    }
    EXPECT_EQ(ini->Discounts(1).GetName(), "X");
    EXPECT_EQ(ini->Discounts(1).GetRate(), 7.5f);
    // The ticks "0101010" are stored as a bit mask, here 42.
    EXPECT_EQ(ini->Discounts(1).GetDays(), 0b0101010);
    EXPECT_EQ(ini->Discounts(1).GetApply(), set["ID_DiscApply"].toInt());
    EXPECT_EQ(Config().PriceBreakEnabled, false);
    EXPECT_EQ(Config().FreqShopCredAccrue, true);
    EXPECT_EQ(store->GetTaxRate(2), Currency::parse("7.5"));
    EXPECT_EQ(lini->ReadString("Store", "OTCName", ""), "X") << "a terminal setting in the terminal store";
    // The terminal's value must not turn up in the shared file, where it would reach the other
    // terminals.
    EXPECT_EQ(ini->ReadString("Store", "OTCName", "none"), "none");
}

TEST_F(StoreOptions, TerminalIdIsPaddedAndRenamesTheStatusLog)
{
    // Short IDs are filled with zeros on the left to three characters, letters included: "A1"
    // becomes "0A1".
    const QList<std::pair<QString, QString>> cases{{"7", "007"}, {"12", "012"}, {"A1", "0A1"}, {"123", "123"}};
    for (const auto &[typed, stored] : cases) {
        options->Load();
        options->Set("ID_PSID", typed);
        ASSERT_TRUE(options->Save()) << typed.toStdString();
        EXPECT_EQ(lini->GetTermID(), stored);
        // The running till's paths change with the save, and the status log's name with them,
        // without a restart.
        EXPECT_EQ(till.Paths.TermID, stored);
        EXPECT_TRUE(Config().StatusFileName().endsWith("STATUS" + stored + ".TXT"))
            << Config().StatusFileName().toStdString();
        EXPECT_EQ(options->DontPrintCaption(), "Dont print receipt for this terminal (" + stored + ")");
    }
}

TEST_F(StoreOptions, BadEntriesAreRefusedAndNothingIsWritten)
{
    // Text that the stores cannot hold shares one box, whichever control it was typed in: here a
    // broken bar or a line break.
    const QString refused = QString::fromUtf8(StoredText::RefusedCaption) + ": " + QString::fromUtf8(StoredText::RefusedText);
    const QList<std::tuple<QString, QString, QString>> cases{
        {"ID_PSID", "a/", "Invalid Entry: Terminal ID takes 1 to 3 letters or digits."},
        {"ID_PSID", "", "Invalid Entry: Terminal ID takes 1 to 3 letters or digits."},
        {"ID_StoreID", "01", "Invalid Entry: Store ID takes exactly 3 characters of 0-9, A-Z, a-z, \"_\" and \"-\"."},
        {"ID_StoreID", "0 1", "Invalid Entry: Store ID takes exactly 3 characters of 0-9, A-Z, a-z, \"_\" and \"-\"."},
        {"ID_ColsSecond", "", "Invalid Number: Secondary Menu needs a number."},
        {"ID_LaybyMax", "x", "Invalid Number: Maximum number of months that an item can be on layby. needs a number."},
        {"ID_TaxRate2", "1,5%", "Invalid Number: 2 needs a number."},
        {"ID_InvMsg6", QString::fromUtf8("Thanks \u00A6O"), refused},
        {"eBillMsg2", "Two\nlines", refused},
        {"ID_Area2", QString::fromUtf8("Bar\u00A6"), refused},
        {"ID_OptRefNoName", "Ref\r", refused},
        {"ID_LayBy3", QString::fromUtf8("\u00A6C"), refused},
    };
    for (const auto &[name, value, box] : cases) {
        options->Load();
        // Two valid changes go along with the bad one, one for the terminal's settings and one for
        // POSSETUP.DBF. If Save wrote as it went instead of checking everything first, one of the
        // files compared below would differ.
        options->Set("ID_OTC", "CHANGED");
        options->Set("ID_Layby1", "Changed too");
        options->Set(name, value);
        const QByteArray sharedBefore = shared();
        const QByteArray localBefore = local();
        const QByteArray setupBefore = readFile(data + "/POSSETUP.DBF");
        boxes.clear();
        EXPECT_FALSE(options->Save()) << name.toStdString();
        EXPECT_EQ(boxes, QStringList{box});
        EXPECT_EQ(shared(), sharedBefore) << name.toStdString();
        EXPECT_EQ(local(), localBefore) << name.toStdString();
        EXPECT_EQ(readFile(data + "/POSSETUP.DBF"), setupBefore) << name.toStdString();
    }
    // What a control cannot hold is refused at once.
    EXPECT_THROW(options->Set("ID_PSID", "1234"), std::invalid_argument);
    EXPECT_THROW(options->Set("ID_OTCPriceLevel", "7"), std::invalid_argument);
    EXPECT_THROW(options->Set("ID_Industry", "4"), std::invalid_argument);
    EXPECT_THROW(options->Set("ID_Nothing", "1"), std::invalid_argument);
    EXPECT_THROW(options->Set("ID_ShopperStatus", "Connected"), std::invalid_argument);
}

TEST_F(StoreOptions, TaskbarPixelsThatIsNoNumberIsZero)
{
    // Stores 40 first, so the 0 read at the end must come from the save; the default of -1 would
    // show a missing key.
    lini->WriteInteger("General", "TaskBarPixels", 40);
    options->Load();
    EXPECT_EQ(options->Get("idTaskBar"), "40");
    options->Set("idTaskBar", "x");
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(lini->ReadInteger("General", "TaskBarPixels", -1), 0);
}

TEST_F(StoreOptions, TableFlagsDefaultFromTheSharedKeyAndSaveLocally)
{
    // The terminal has no value of its own yet, so the control shows the shared one; after the
    // save the terminal's own value exists beside it.
    ini->TableFlags.SetValue(true);
    options->Load();
    EXPECT_EQ(options->Get("ID_OptTableFlags"), "1");
    options->Set("ID_OptTableFlags", "0");
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(lini->ReadString("Terminal", "UseTableFlags", ""), "0");
    // Empties the read copy, so the check sees what is in the file.
    ini->ClearCache();
    EXPECT_TRUE(ini->TableFlags.GetValue()) << "the shared key is left alone";
}

TEST_F(StoreOptions, AtOnceValuesAndAnotherTerminalsChange)
{
    options->Load();
    // Takes effect in Set itself: store and file both have the new value although Save is not
    // called.
    options->Set("ID_TouchScreen", "0");
    EXPECT_FALSE(store->GetTouchScreen());
    ini->ClearCache();
    EXPECT_FALSE(ini->ReadBool("Options", "TouchScreen", true));

    // Another terminal (its own read copy) writes; reopening the page shows it.
    const QString otherProg = dir.path() + "/other";
    QDir().mkpath(otherProg);
    // A second TIni with its own program folder but the same shared file behaves like another
    // terminal writing.
    TIni other(till.Services(), otherProg);
    other.SetFileName(data + "/Tillex.INI");
    other.WriteString("Options", "Beep", "1");
    other.WriteString("Message", "InvMsg2", "\"From there");
    // The page keeps its loaded values until the next Load, even though the file has changed
    // underneath.
    EXPECT_EQ(options->Get("ID_OptBeep"), "0");
    options->Load();
    EXPECT_EQ(options->Get("ID_OptBeep"), "1");
    // The quote stored in front of the text is taken off when it is loaded.
    EXPECT_EQ(options->Get("ID_InvMsg2"), "From there");
}

TEST_F(StoreOptions, StoreChangeSavesTheOldStoresAreas)
{
    cloneStore("200");
    addRow(dm->tStorList, {{"STORENUM", "200"}, {"STORE_ID", "Harbour"}});
    options->Load();
    EXPECT_EQ(options->StoreEntries(), (QStringList{"100 - Main Street ", "200 - Harbour "}));
    // Left unsaved on purpose: changing the store must write it under store 100 before the areas
    // of 200 are loaded.
    options->Set("ID_Area1", "Patio");
    ASSERT_TRUE(options->ChangeStore("200 - Harbour "));
    EXPECT_EQ(ini->ReadString("100", "Area1", ""), "Patio");
    EXPECT_EQ(ini->ReadString("100", "Area2", "unset"), "unset") << "a built-in name is not written";
    EXPECT_EQ(lini->GetStoreNumber(), "200");
    // Store 200 has no area names of its own, so the built-in one shows again and "Patio" has not
    // come along.
    EXPECT_EQ(options->Get("ID_Area1"), "Main");
    EXPECT_EQ(options->Get("ID_StoreNum"), "200 - Harbour ");
    // An entry that is not in the store list throws and is not taken as a new store.
    EXPECT_THROW(options->ChangeStore("300 - Nowhere "), std::invalid_argument);
}

TEST_F(StoreOptions, DiscountDaysAndSwitching)
{
    // One character for each day, Sunday first: 65 is 64 + 1, so the first and last places are
    // ticked.
    EXPECT_EQ(TStoreOptions::DaysTicks(65), "1000001") << "Sunday and Saturday";
    EXPECT_EQ(TStoreOptions::DaysMask("1000001"), 65);
    EXPECT_EQ(TStoreOptions::DaysMask(TStoreOptions::DaysTicks(0b0110100)), 0b0110100);
    // Written before the load, so discount 3 has days that differ from the default when it is
    // shown.
    ini->Discounts(3).SetDays(65);
    options->Load();
    EXPECT_EQ(options->CurrentDiscount(), 1);
    ASSERT_TRUE(options->ShowDiscount(3));
    EXPECT_EQ(options->Get("ID_DiscDays"), "1000001");
    options->Set("ID_DiscName", "Staff");
    options->Set("ID_DiscRate", "12.5");
    options->Set("ID_DiscApply", "0");
    // Showing another discount first writes the fields of the one on view, so number 3 is stored
    // without a Save.
    ASSERT_TRUE(options->ShowDiscount(7));
    EXPECT_EQ(ini->Discounts(3).GetName(), "Staff");
    EXPECT_EQ(ini->Discounts(3).GetRate(), 12.5f);
    EXPECT_EQ(ini->Discounts(3).GetApply(), 0);
    EXPECT_EQ(options->Get("ID_DiscRate"), "0.0%");
    options->Set("ID_DiscName", "Seven");
    // Save writes the discount on view, number 7, and must leave number 3 as the switch stored it;
    // afterwards none is on view.
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(ini->Discounts(7).GetName(), "Seven");
    EXPECT_EQ(ini->Discounts(3).GetName(), "Staff");
    EXPECT_EQ(options->CurrentDiscount(), 0);
}

TEST_F(StoreOptions, OfferChangeAsksAboutTheCounts)
{
    // Three offers of types 1, 3 and 2; the one of type 3 does not appear among the entries
    // expected below.
    addRow(dm->tOffers, {{"OFFERID", "A1"}, {"OFFERNAME", "Coffee club"}, {"TYPE", "1"}});
    addRow(dm->tOffers, {{"OFFERID", "B2"}, {"OFFERNAME", "Mix"}, {"TYPE", "3"}});
    addRow(dm->tOffers, {{"OFFERID", "C3"}, {"OFFERNAME", "Tenth free"}, {"TYPE", "2"}});
    struct Case {
        QList<bool> answers;
        bool written;
        bool reset;
    };
    // The first question decides whether the counts are reset. The second comes only after a No
    // and asks whether to change the offer all the same; No to both keeps the old offer.
    const QList<Case> cases{{{true}, true, true}, {{false, true}, true, false}, {{false, false}, false, false}};
    for (const Case &c : cases) {
        // Puts the offer back for each case, as the case before may have removed it.
        ini->WriteString("Store", "FSOfferID", "A1");
        options->Load();
        EXPECT_EQ(options->OfferEntries(), (QStringList{"=No Offer", "A1=Coffee club", "C3=Tenth free"}));
        EXPECT_EQ(options->Get("cmbFS_Offer"), "A1=Coffee club");
        int resets = 0;
        options->ResetOfferCounts = [&resets] { ++resets; };
        answers = c.answers;
        asked.clear();
        EXPECT_FALSE(options->ChangeOffer("A1=Coffee club")) << "the stored offer again asks nothing";
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(options->ChangeOffer("=No Offer"), c.written);
        // As many questions as answers were prepared, so a Yes to the first one must suppress the
        // second.
        EXPECT_EQ(asked.size(), c.answers.size());
        EXPECT_EQ(resets, c.reset ? 1 : 0);
        ini->ClearCache();
        // "No Offer" is stored as an empty value; the "?" default tells that apart from a key that
        // is not there.
        EXPECT_EQ(ini->ReadString("Store", "FSOfferID", "?"), c.written ? "" : "A1");
        EXPECT_EQ(options->Get("cmbFS_Offer"), c.written ? "=No Offer" : "A1=Coffee club");
    }
}

TEST_F(StoreOptions, ConnectionTestAgainstAListenerAndAClosedPort)
{
    const auto fired = till.Ui.OnFired;
    TPosChat link(nullptr, till.Services());
    // Replaces the wait for the connection: it lets events run until the link has connected or
    // failed, at most for the milliseconds asked. Other calls go on to the handler that was there
    // before.
    till.Ui.OnFired = [&](const QString &name, const QStringList &args) {
        if (name == u"YieldFor") {
            const auto settled = [&link] { return link.Connected() || link.SocketError(); };
            test::yieldUntilSettled(link.Socket(), settled, std::chrono::milliseconds(args.value(0).toInt()));
        } else if (fired) {
            fired(name, args);
        }
    };
    // Shorter waits between attempts, so the failing case ends sooner. The value is static and is
    // set back to 1000 milliseconds below, or later tests would run with it.
    TPosChat::SetRetryBase(std::chrono::milliseconds(200));
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    link.SetClientPort(listener.serverPort());
    options->ShopLink = [&link] { return &link; };
    options->Load();
    EXPECT_EQ(options->TestConnection(), "Unknown") << "shopper data held locally: no test";
    options->Set("ID_ShopperLocal", "0");
    ini->ClearCache();
    EXPECT_FALSE(ini->GetShopLocal()) << "written at once";
    options->Set("ID_ShopperAddress", "127.0.0.1");
    EXPECT_EQ(options->TestConnection(), "Connected");
    EXPECT_EQ(link.ServerName, "127.0.0.1");
    EXPECT_EQ(options->TestConnection(), "Connected") << "the same address stays connected";

    link.Disconnect();
    // Read before the close, because a QTcpServer that no longer listens reports port 0.
    const quint16 port = listener.serverPort();
    listener.close();
    // The port is now closed, so the attempt is turned down instead of reaching the earlier
    // listener.
    link.SetClientPort(port);
    EXPECT_EQ(options->TestConnection(), "NOT Connected");
    // Without a link there is nothing to test, which is answered like a failed connection.
    options->ShopLink = nullptr;
    EXPECT_EQ(options->TestConnection(), "NOT Connected");
    TPosChat::SetRetryBase(std::chrono::milliseconds(1000));
    ASSERT_TRUE(options->Save()) << "the address is saved all the same";
    ini->ClearCache();
    EXPECT_EQ(ini->ReadString("Store", "ShopServer", ""), "127.0.0.1");
}

TEST_F(StoreOptions, CentringAndMessageLinesKeepTheirLeadingBlanks)
{
    const QString forty(40, u'x');
    // Lines are 40 characters wide and the blanks on the left are half the rest, rounded up: 10
    // characters get 15, and "Hi" gets 19. Blanks around the text are dropped first, which is why
    // centring twice changes nothing.
    const QList<std::pair<QString, QString>> cases{{"ABCDEFGHIJ", QString(15, u' ') + "ABCDEFGHIJ"},
                                                   {forty, forty},
                                                   {"", QString(20, u' ')},
                                                   {"   Hi  ", QString(19, u' ') + "Hi"}};
    for (const auto &[text, centred] : cases) {
        EXPECT_EQ(TStoreOptions::Centered(text), centred) << text.toStdString();
        EXPECT_EQ(TStoreOptions::Centered(centred), centred) << "twice as once";
    }
    options->Load();
    options->Set("ID_InvMsg1", "Welcome");
    options->Center(1);
    EXPECT_EQ(options->Get("ID_InvMsg1"), QString(17, u' ') + "Welcome");
    options->Set("eBillMsg3", "Bye");
    options->Center(16);
    EXPECT_EQ(options->Get("eBillMsg3"), QString(19, u' ') + "Bye");
    EXPECT_THROW(options->Center(24), std::invalid_argument);
    // Switched on beforehand so that the check after the save can show it switched off.
    ini->ConsolidateInvoice.SetValue(true);
    ASSERT_TRUE(options->Save());
    ini->ClearCache();
    // The quote in front keeps the leading blanks from being lost when the file is read; Load
    // takes it off again, as the next checks show.
    EXPECT_EQ(ini->InvMsg(1).GetValue(), "\"" + QString(17, u' ') + "Welcome") << "stored behind a quote";
    EXPECT_FALSE(ini->ConsolidateInvoice.GetValue());
    options->Load();
    EXPECT_EQ(options->Get("ID_InvMsg1"), QString(17, u' ') + "Welcome");
    EXPECT_EQ(options->Get("eBillMsg3"), QString(19, u' ') + "Bye");
}

TEST_F(StoreOptions, LaybyLinesInTheFirstRowOfPosSetup)
{
    options->Load();
    for (int n = 1; n <= 8; ++n)
        options->Set(n == 1 ? "ID_Layby1" : "ID_LayBy" + QString::number(n), "Line " + QString::number(n));
    ASSERT_TRUE(options->Save());
    const QList<test::DbfRows> tables = test::readDbfTables({data + "/POSSETUP.DBF"});
    ASSERT_EQ(tables.size(), 1);
    ASSERT_FALSE(tables[0].isEmpty());
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(tables[0][0].value("LBYCOFSAL" + QString::number(n)).trimmed(), "Line " + QString::number(n));

    // Held at another terminal: the save is refused with its box and nothing is written.
    options->Load();
    options->Set("ID_LayBy2", "Other");
    options->Set("ID_OTC", "Held");
    // The terminal's own file, where the changed ID_OTC would land if Save wrote it before
    // noticing the held record.
    const QByteArray sharedBefore = local();
    {
        test::RetryWaits waits;
        Peer peer;
        // Another process locks record 1, the row holding the layby lines. The lock lasts as long
        // as peer, so the braces end it before the second save.
        ASSERT_TRUE(peer.start({"lock", data + "/POSSETUP.DBF", "1"}));
        boxes.clear();
        EXPECT_FALSE(options->Save());
        EXPECT_EQ(boxes, QStringList{"Record in Use: This record is in use at another terminal. Please try again."});
    }
    EXPECT_EQ(local(), sharedBefore);
    // The changes are still pending after the refusal: the same save, with nothing entered again,
    // now goes through.
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(test::readDbfTables({data + "/POSSETUP.DBF"})[0][0].value("LBYCOFSAL2").trimmed(), "Other");
}

} // namespace

int main(int argc, char **argv)
{
    // Sockets and timers need an application object and its event loop; the core one is enough, as
    // no windows are shown.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
