// The settings stores: defaults of every cached key, import of an old ini file, reads and writes,
// refresh of the read copy when another terminal writes, rights strings and the key objects.

#include "support/till/SettingsTestSupport.h"

#include "core/base/Exceptions.h"
#include "support/TestPaths.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/IniCacheObject.h"
#include "till/foundation/base/SettingKeys.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

using namespace norvik;
using namespace settings_test;

namespace {

// The value of a key object as the text it is stored as.
std::string valueText(TIniCacheObject *key, char *type)
{
    // The comma operator stores the type letter through the pointer first and then yields the text
    // on its right as the return value, so one statement answers both.
    if (auto *k = dynamic_cast<TIniInteger *>(key))
        return *type = 'I', std::to_string(k->GetValue());
    if (auto *k = dynamic_cast<TIniBoolean *>(key))
        return *type = 'B', k->GetValue() ? "1" : "0";
    if (auto *k = dynamic_cast<TIniString *>(key))
        return *type = 'S', k->GetValue().toStdString();
    if (auto *k = dynamic_cast<TIniCurrency *>(key))
        return *type = 'C', k->GetValue().toPlain();
    if (auto *k = dynamic_cast<TIniSingle *>(key))
        return *type = 'F', TIniSingle::Text(k->GetValue()).toStdString();
    // An object of none of the five classes, and a null pointer too, ends here. The letter '?'
    // stands in no row of the key table, so the caller's type check fails instead of passing on an
    // empty text.
    return *type = '?', std::string();
}

// One expected key. The type letter is one of those valueText gives (I, B, S, C, F), and the value
// is the text valueText makes, so an amount is written "1000" and not "1000.00".
struct KeyDefault {
    QString section;
    QString ident;
    char type;
    std::string value;
};

// The key table of the shared store with its defaults.
std::vector<KeyDefault> keyTable()
{
    // The list is written out by hand and not built from AllSettings, so a default changed by
    // mistake in a declaration shows up as a difference here.
    std::vector<KeyDefault> keys;
    const char *trueOptions[] = {"VIPSales", "PopClerk", "VouchDoll", "FreqDoll", "Accept Layby",
                                 "Accept Cheques", "OpnDrw", "PrtShpr", "PrtFSAddr", "ShowPlu", "ShowNotes",
                                 "PrintStoreNumber"};
    const char *falseOptions[] = {
        "GetCovers", "GetSeat", "SimpleClerk", "Beep", "FastFinalise", "PrtFSDol", "PrtFSPoints",
        "ConsolidateInvoice", "ConsolidateReceipt", "ConsolidateKitchen", "KP Show Seat", "Inv Dept",
        "Inv Group", "TableClean", "PrintNotes", "RcptNotes", "TakeAway", "QuickPay", "AllowPartPay",
        "HideLevelPrice", "Tipping", "Bill Subtotals", "Ask Quotation", "Table Flags",
        "Allow submenu AskQty"};
    for (const char *ident : trueOptions)
        keys.push_back({"Options", ident, 'B', "1"});
    for (const char *ident : falseOptions)
        keys.push_back({"Options", ident, 'B', "0"});
    // Keys with a default of their own, or of a type other than boolean. A new cached key of the
    // shared store needs a row in this function, or the count in FreshTableAnswersEveryDefault no
    // longer agrees.
    const KeyDefault others[] = {
        {"Options", "PE Prefix", 'S', "02"}, {"Options", "PE Prefix2", 'S', "22"},
        {"Options", "PLU Start", 'I', "3"}, {"Options", "PLU Length", 'I', "4"},
        {"Options", "Price Start", 'I', "7"}, {"Options", "Price Length", 'I', "6"},
        {"Options", "FS Start", 'I', "2"}, {"Options", "FS Length", 'I', "5"},
        {"Options", "Clerk Start", 'I', "2"}, {"Options", "Clerk Length", 'I', "5"},
        {"Options", "Receipt Debtor Type", 'I', "0"}, {"Options", "Cash Payment Rounding", 'I', "0"},
        {"Options", "Ref No Name", 'S', "Reference No."},
        {"Options", "Debt Chg Name", 'S', "customer Purchase Order number"},
        {"Options", "Debt Chg Rec", 'S', "Order No."},
        {"Store", "SecCols", 'I', "0"}, {"Store", "MainCols", 'I', "1"}, {"Store", "PopupCols", 'I', "2"},
        {"Store", "Supplies", 'S', ""}, {"Store", "GSTMethod", 'I', "1"},
        {"Decimals", "Quantity", 'I', "2"}, {"Decimals", "Dollars", 'I', "2"},
        {"Reg", "RegOwner", 'S', ""}, {"Reg", "Industry", 'I', "0"}, {"Reg", "UpdateStock", 'I', "0"},
        {"Print", "SuspendCopies", 'I', "0"}, {"Sales", "MaxItemCnt", 'I', "5"},
        {"Shopper", "Deposit Limit", 'C', "1000"},
        {"Order", "KP Primary", 'I', "0"}, {"Order", "KP Second", 'I', "0"},
        {"Order", "Receipt Primary", 'I', "0"}, {"Order", "Receipt Second", 'I', "0"},
        {"Hirum", "Sort", 'I', "0"}, {"Hirum", "Default", 'I', "0"},
        {"Surcharge", "CheckAmount", 'C', "0"}, {"Surcharge", "CheckType", 'I', "0"},
        {"Surcharge", "ChargeAmount", 'C', "0"}, {"Surcharge", "ChargeType", 'I', "0"},
        {"Surcharge", "RoomAmount", 'C', "0"}, {"Surcharge", "RoomType", 'I', "0"},
    };
    keys.insert(keys.end(), std::begin(others), std::end(others));
    // A numbered key is its name with the number appended directly, without a separator or leading
    // zero: InvMsg1 to InvMsg13.
    for (int n = 1; n <= 13; ++n)
        keys.push_back({"Message", "InvMsg" + QString::number(n), 'S', ""});
    for (int n = 1; n <= 6; ++n) {
        const QString num = QString::number(n);
        keys.push_back({"Credit", "CardName" + num, 'S', ""});
        keys.push_back({"Credit", "CardMinimum" + num, 'C', "0"});
        keys.push_back({"Credit", "CardSurcharge" + num, 'C', "0"});
        keys.push_back({"Credit", "CardSType" + num, 'I', "0"});
    }
    for (int n = 1; n <= 12; ++n)
        keys.push_back({"Print", "NumRcpt" + QString::number(n), 'I', "1"});
    for (int n = 1; n <= 10; ++n) {
        const QString num = QString::number(n);
        keys.push_back({"Disc", "Name" + num, 'S', ""});
        keys.push_back({"Disc", "Rate" + num, 'F', "0"});
        keys.push_back({"Disc", "Days" + num, 'I', "127"});
        keys.push_back({"Disc", "Apply" + num, 'I', "2"});
    }
    // The total is 166 keys: 12 true options, 25 false options, 40 others and 89 numbered ones (13
    // messages, 6 cards with 4 keys, 12 receipt counts, 10 discounts with 4 keys).
    return keys;
}

} // namespace

// ---- defaults ----

TEST_F(SettingsTest, FreshTableAnswersEveryDefault)
{
    auto ini = makeIni();
    auto lini = makeLIni();
    ASSERT_TRUE(QFileInfo::exists(master()));
    // Taken after both stores are made, because making the shared store creates the master. The
    // same bytes must still be there after the reads below.
    const QByteArray empty = readFile(master());

    const std::vector<KeyDefault> keys = keyTable();
    for (const KeyDefault &k : keys) {
        SCOPED_TRACE((k.section + ":" + k.ident).toStdString());
        TIniCacheObject *object = ini->FindKey(k.section, k.ident);
        // This has to stop the test, since the following lines dereference the object.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Section, k.section);
        EXPECT_EQ(object->Ident, k.ident);
        char type = 0;
        EXPECT_EQ(valueText(object, &type), k.value);
        EXPECT_EQ(type, k.type);
    }
    // No key object beyond the table.
    EXPECT_EQ(ini->CachedKeys().size(), keys.size());

    EXPECT_TRUE(ini->PopClerk.GetValue());
    EXPECT_EQ(ini->NumRcpt(3).GetValue(), 1);
    EXPECT_EQ(ini->DepositLimit.GetValue(), Currency::parse("1000.00"));
    EXPECT_EQ(ini->Discounts(4).GetDays(), 127);

    // The option table, read through either store.
    const int ints[] = {0, 3, 5, 0, 0, 0, 0, 1, 0, 5, 1, 1, 0, 0, 0, 0};
    // The boolean form of an option is true for the value 1 and for no other number: rows 7, 10
    // and 11 are true, while rows 1, 2 and 9 hold 3, 5 and 5 and read as false. Reading integers
    // through one store and booleans through the other also shows that both give the same table.
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(ini->GetOptionInt(row), ints[row]) << row;
        EXPECT_EQ(lini->GetOptionBool(row), ints[row] == 1) << row;
    }
    EXPECT_EQ(ini->GetOptionLine(2, 12), "");
    EXPECT_FALSE(ini->GetOptionLineBool(2, 13));
    // The rows run from 0 to 15, so 16 is the first one past the end and must raise instead of
    // answering a default.
    EXPECT_THROW(ini->GetOptionBool(16), AssertionFailure);

    // Fixed accessors.
    EXPECT_EQ(ini->GetPriorityName(4), "4");
    EXPECT_EQ(ini->GetPrinterType("EPSON1"), "CASIO");
    EXPECT_EQ(ini->GetPrintOutput(2), "None");
    EXPECT_EQ(ini->GetBkResumed(), 15066597);
    EXPECT_TRUE(ini->GetInvBill(1));
    EXPECT_FALSE(ini->GetCardSign(6));
    EXPECT_TRUE(ini->GetShopLocal());
    EXPECT_EQ(lini->GetStoreNumber(), "100");
    EXPECT_EQ(lini->GetTermID(), "000");
    // Reading defaults wrote nothing.
    EXPECT_EQ(readFile(master()), empty);

    ini->LoadFuelPumps();
    EXPECT_TRUE(ini->FuelPumps.isEmpty());
    // With a count stored but no pump records, each pump gets the same default entry, so a count
    // of 2 gives two equal strings.
    ini->WriteInteger("FuelPump", "Count", 2);
    ini->LoadFuelPumps();
    EXPECT_EQ(ini->FuelPumps, QStringList({"00=1234", "00=1234"}));
    // A count from the table is not trusted: two thousand million must be cut to MaxFuelPumps, or
    // loading would fill memory with default entries. The exact size also shows that a load
    // replaces the two entries of the load before and does not add to them.
    ini->WriteInteger("FuelPump", "Count", 2000000000);
    ini->LoadFuelPumps();
    EXPECT_EQ(ini->FuelPumps.size(), TIni::MaxFuelPumps);
}

// Each key is declared once, and every cached key of the shared store is one of them: the
// declaration's key and default are the key object's.
TEST_F(SettingsTest, EveryKeyIsDeclaredOnce)
{
    const std::span<const SettingKey *const> all = AllSettings();
    QSet<QString> names;
    for (const SettingKey *k : all) {
        // The store's number goes in front because a terminal key and a shared key may have the
        // same name, as Store:MainMenu shows further down. Upper case is used because keys match
        // in any letter case, so two declarations that differ in case alone would share one
        // record. A numbered setting is represented by its number 1, as 0 is for settings without
        // numbers.
        const QString name = QString::number(int(k->Store)) + u'/' + k->Name(k->Count ? 1 : 0).toUpper();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
    }
    auto ini = makeIni();
    for (TIniCacheObject *key : ini->CachedKeys()) {
        SCOPED_TRACE((key->Section + u':' + key->Ident).toStdString());
        // Addresses are compared, not contents: the key object must refer to the declaration in
        // the list itself, and an equal copy would not do.
        EXPECT_NE(std::find(all.begin(), all.end(), &key->Declared), all.end());
        // Looking a key up by declaration and number must lead back to the very object it came
        // from.
        EXPECT_EQ(ini->CachedKey(key->Declared, key->Number), key);
        char type = 0;
        const std::string stored = valueText(key, &type);
        if (type != 'F') { // a float's text is its own form of the declared "0"
            EXPECT_EQ(stored, key->Declared.Default);
        }
    }
    // A numbered setting has only its numbers.
    EXPECT_THROW(Setting::CardSign.IdentOf(7), std::out_of_range);
    // Beep has no numbers, so 0 is the one it accepts. Passing 1 must raise instead of naming a
    // key "Beep1" that nothing declares.
    EXPECT_THROW(Setting::Beep.IdentOf(1), std::out_of_range);
    EXPECT_EQ(Setting::NumRcpt.Name(12), "Print:NumRcpt12");
}

// A declared setting and its plain section and ident reach the same record. The test writes
// through declarations and reads some values back by plain names or fixed accessors to show it.
TEST_F(SettingsTest, DeclaredSettingsReadTheirDefaultsAndWhatIsStored)
{
    auto ini = makeIni();
    auto lini = makeLIni();
    EXPECT_EQ(lini->ReadInteger(Setting::TaskBarPixels), 0);
    EXPECT_EQ(ini->ReadInteger(Setting::LaybyDeposit), 20);
    EXPECT_TRUE(ini->ReadBool(Setting::NonSale));
    EXPECT_FALSE(ini->ReadBool(Setting::BillBottomTall, 3));
    EXPECT_EQ(lini->ReadString(Setting::RearPort), "COM1");
    EXPECT_EQ(lini->ReadString(Setting::PrintOutput, 11), "None");

    ini->WriteBool(Setting::BillBottomTall, 3, true);
    // The argument between setting and value is the number, and a setting without numbers takes 0.
    // The text "25" written here is read back as an integer, since values are kept as text
    // whatever their type.
    ini->WriteString(Setting::LaybyDeposit, 0, "25");
    lini->WriteString(Setting::PrintPort, 20, "DRAWER");
    EXPECT_TRUE(ini->ReadBoolN("Message", "BillBottomTall", 3, false));
    // The read above already answered 20 for this key, so the write has to replace the cached
    // answer as well as the record.
    EXPECT_EQ(ini->ReadInteger(Setting::LaybyDeposit), 25);
    EXPECT_EQ(lini->GetPrintPort(20), "DRAWER");
    // A number the setting does not have names the key and writes nothing.
    EXPECT_THROW(ini->WriteBool(Setting::BillBottomTall, 11, true), std::out_of_range);
    // The read by plain names accepts any number, which makes it possible to look for a record
    // that the refused write might have left behind.
    EXPECT_FALSE(ini->ReadBoolN("Message", "BillBottomTall", 11, false));
}

// The hub's reader takes a declared setting's store, key and default from its declaration, with the
// stores open and (defaults and values written during the run) without them.
TEST_F(SettingsTest, HubReaderReadsDeclaredSettingsInTheirOwnStores)
{
    auto ini = makeIni();
    auto lini = makeLIni();
    DbfHubSettings open;
    open.Open(*ini, *lini);
    HubSettings closed;
    // The cast gives both pointers the same type, which the braced list needs. The same
    // expectations then run against a reader connected to the stores and one that was never
    // opened.
    for (HubSettings *settings : {static_cast<HubSettings *>(&open), &closed}) {
        SCOPED_TRACE(settings == &open ? "open" : "closed");
        EXPECT_EQ(settings->readString(Setting::ShopServer), "localhost");
        EXPECT_EQ(settings->readInteger(Setting::LaybyDeposit), 20);
        EXPECT_EQ(settings->readInteger(Setting::DecimalsQuantity), 2);
        EXPECT_TRUE(settings->readBool(Setting::ShopLocal));
        EXPECT_EQ(settings->readString(Setting::TermID), "000");
        EXPECT_EQ(settings->readString(Setting::CardName, 6), "");
        // CardName has the numbers 1 to 6. The reader must refuse 7 in both states, also when
        // there is no store behind it that could complain.
        EXPECT_THROW(settings->readString(Setting::CardName, 7), std::out_of_range);

        // A terminal key and a shared key of the same name stay apart.
        settings->writeString(Setting::MainMenu, 0, "MENU1");
        // Here the store is named explicitly. MENU1 must be found in the terminal store, and the
        // next line must find nothing under the same section and ident in the shared one.
        EXPECT_EQ(settings->readString(HubSettings::Terminal, "Store", "MainMenu", ""), "MENU1");
        EXPECT_EQ(settings->readString(HubSettings::Shared, "Store", "MainMenu", ""), "");
        settings->writeString(Setting::CardName, 2, "VISA");
        EXPECT_EQ(settings->readString(HubSettings::Shared, "Credit", "CardName2", ""), "VISA");
        EXPECT_EQ(settings->readString(Setting::CardName, 2), "VISA");

        // The terminal's table flags follow the shared option until the terminal sets its own (a
        // store caches its first answer, so the shared option is set before that).
        settings->writeString(Setting::TableFlags, 0, "1");
        EXPECT_TRUE(settings->readBool(Setting::UseTableFlags));
        settings->writeString(Setting::UseTableFlags, 0, "0");
        EXPECT_FALSE(settings->readBool(Setting::UseTableFlags));
    }
    // The open reader wrote to the stores, the closed one to nothing but itself.
    EXPECT_EQ(lini->ReadString("Store", "MainMenu", ""), "MENU1");
    EXPECT_EQ(ini->ReadString("Store", "MainMenu", ""), "");
    EXPECT_EQ(ini->ReadString("Credit", "CardName2", ""), "VISA");
    EXPECT_EQ(lini->ReadString("Terminal", "UseTableFlags", ""), "0");
    open.Close();
}

// ---- import ----

TEST_F(SettingsTest, OldIniFileIsImportedOnceAndLeftAlone)
{
    // The text covers the cases the import must get right: Windows line ends, an entry with an
    // empty value, quotes that protect leading blanks, and the single byte E9, which has to become
    // the one character é.
    const QByteArray iniText = "[Options]\r\nBeep=1\r\nPE Prefix=03\r\n[Reg]\r\nRegOwner=\r\n"
                               "Cust1=\"  The Corner Caf\xE9\"\r\n";
    writeFile(data + "/Tillex.INI", iniText);
    auto ini = makeIni();

    const QStringList rows = dumpTable(master());
    // The dump starts with a row for the table's structure, so four entries make five rows. The
    // test stops here on another count because the rows are indexed below.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "SECTION;C;35;0|VALUE;C;80;0");
    EXPECT_EQ(rows[1], "Options:Beep\t1");
    EXPECT_EQ(rows[2], "Options:PE Prefix\t03");
    // An entry without a value still gets its record, so an empty setting in the ini file stays
    // different from a missing one.
    EXPECT_EQ(rows[3], "Reg:RegOwner\t");
    // Both quotes are gone and the two leading blanks are kept.
    EXPECT_EQ(rows[4], QString::fromUtf8("Reg:Cust1\t  The Corner Caf\u00E9"));
    EXPECT_EQ(readFile(data + "/Tillex.INI"), iniText);
    EXPECT_TRUE(ini->Beep.GetValue());
    EXPECT_EQ(ini->PEPrefix.GetValue(), "03");
    EXPECT_EQ(ini->GetRegCust1(), QString::fromUtf8("  The Corner Caf\u00E9"));

    // The table exists now: the ini file is not read again.
    writeFile(data + "/Tillex.INI", "[Options]\r\nBeep=0\r\n");
    // A new store object starts with an empty cache, so its answer comes from the table. It must
    // be the imported 1 and not the 0 now in the ini file.
    auto again = makeIni();
    EXPECT_TRUE(again->Beep.GetValue());
}

// ---- reads and writes ----

TEST_F(SettingsTest, ReadsCacheTheAnswerAndWritesKeepOneRecordPerKey)
{
    auto ini = makeIni();
    // A read of a missing key answers the caller's default, and that answer may be cached. The
    // write that follows must win over it, or the next read would still say "none".
    EXPECT_EQ(ini->ReadString("Store", "Email", "none"), "none");
    ini->WriteString("Store", "Email", "a@b.c");
    EXPECT_EQ(ini->ReadString("Store", "Email", "none"), "a@b.c");
    ini->WriteString("store", "EMAIL", "x@y.z"); // the same key in other letter case
    ini->WriteInteger("Store", "OTCPrice", 3);
    ini->WriteBoolN("Credit", "Sign", 2, true);
    // Three writes to Email in two spellings leave one record, in its first place and with the
    // spelling of the first write, holding the last value. A second record would make the answer
    // depend on which one a search finds first.
    EXPECT_EQ(dumpTable(master()), QStringList({"SECTION;C;35;0|VALUE;C;80;0", "Store:Email\tx@y.z",
                                                "Store:OTCPrice\t3", "Credit:Sign2\t1"}));

    // A store with another program folder but the same data folder acts as a second terminal: it
    // has its own cache and read copy, so these answers come from the master.
    auto other = makeIni(dir.path() + "/prog2");
    EXPECT_EQ(other->ReadString("Store", "Email", "none"), "x@y.z");
    EXPECT_EQ(other->ReadInteger("Store", "OTCPrice", 1), 3);
    EXPECT_TRUE(other->GetCardSign(2));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/prog2/Tillex.DBF"));

    // Integers: an empty text or one that is no number is the default; the junk is logged.
    ini->WriteString("Store", "OTCPrice", "");
    EXPECT_EQ(ini->ReadInteger("Store", "OTCPrice", 7), 7);
    ini->WriteString("Store", "OTCPrice", "x1");
    EXPECT_EQ(ini->ReadInteger("Store", "OTCPrice", 1), 1);
    // The log must name the key, the bad text and the value used in its place, so that a wrong
    // setting can be traced although the read itself raises nothing.
    const QString log = QString::fromLatin1(readFile(Config().StatusFileName()));
    EXPECT_TRUE(log.contains("Setting Store:OTCPrice: 'x1' is not a valid integer value, 1 used")) << log.toStdString();
}

// One stored text, with the answers expected when the caller's default is false and when it is
// true.
struct BoolCase {
    const char *stored;
    bool withFalseDefault;
    bool withTrueDefault;
};

// Runs one test body for each stored text in the list below, on the same folders and helpers as
// the other settings tests.
class StoredBool : public SettingsTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(StoredBool, OnlyALeadingOneIsTrueAndEmptyIsTheDefault)
{
    // The text is written by a store with its own program folder, so the store under test has to
    // fetch it from the table and cannot answer from what it wrote itself.
    auto writer = makeIni(dir.path() + "/writer");
    writer->WriteString("Options", "Beep", GetParam().stored);
    auto ini = makeIni();
    EXPECT_EQ(ini->ReadBool("Options", "Beep", false), GetParam().withFalseDefault);
    // The same key is read twice with different defaults. For an empty text the second answer must
    // be true although the first was false, so the default is applied at each read and is not kept
    // as the cached answer.
    EXPECT_EQ(ini->ReadBool("Options", "Beep", true), GetParam().withTrueDefault);
    // Without this the key object could reuse the answers above. Beep's declared default is "0",
    // so the column for a false default applies.
    ini->ClearCache();
    EXPECT_EQ(ini->Beep.GetValue(), GetParam().withFalseDefault);
}

// Only the first character counts: "10" is true because it begins with 1, while " 1" is false
// because the blank is not skipped. "yes" is false even with a true default, since a text that is
// present but not understood does not fall back. Only the empty text takes the default.
INSTANTIATE_TEST_SUITE_P(Texts, StoredBool,
                         ::testing::Values(BoolCase{"1", true, true}, BoolCase{"0", false, false},
                                           BoolCase{"10", true, true}, BoolCase{"yes", false, false},
                                           BoolCase{" 1", false, false}, BoolCase{"", false, true}));

TEST_F(SettingsTest, LongKeysAndValuesAreCutByTheirFields)
{
    auto ini = makeIni();
    // "S:" and 40 letters make a key of 42 characters for a field of 35, so 33 of the k's remain
    // in the record.
    const QString ident = QString(40, u'k');
    // 100 characters for a field of 80. The change of letter after 70 makes the cut visible: 70
    // v's and 10 w's must remain.
    const QString value = QString(70, u'v') + QString(30, u'w');
    ini->WriteString("S", ident, value);
    // The cached answer is already cut to the field, so a caller gets the same value before and
    // after the table is read again.
    EXPECT_EQ(ini->ReadString("S", ident, "def"), value.left(80));
    const QStringList rows = dumpTable(master());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1], ("S:" + ident).left(35) + "\t" + value.left(80));
    // Once out of the cache, the full key is not found again.
    ini->ClearCache();
    // The full key of 42 characters is compared with the 35 that were stored, and these do not
    // match. Callers must therefore keep section, colon and ident within 35 characters.
    EXPECT_EQ(ini->ReadString("S", ident, "def"), "def");
}

TEST_F(SettingsTest, CorruptTableIsReportedAndNeverOverwritten)
{
    const QByteArray junk = QByteArray("\x03not a table at all") + QByteArray(500, 'x');
    writeFile(master(), junk);
    // An importable ini file lies beside the damaged table. The import must not take the damage
    // for a missing table and write a new one over it.
    writeFile(data + "/Tillex.INI", "[Options]\r\nBeep=1\r\n");
    // Making the store over a damaged table does not raise. The error comes with the first read or
    // write.
    auto ini = makeIni();
    // Round 0 reads and round 1 writes. The second round also shows that the error is raised again
    // after a first failure, instead of the store going on with an empty table.
    for (int round = 0; round < 2; ++round) {
        try {
            if (round == 0)
                ini->ReadString("Options", "Beep", "0");
            else
                ini->WriteString("Options", "Beep", "1");
            FAIL() << "no error in round " << round;
        } catch (const dbf::DbfError &e) {
            // The message must contain the path of the damaged file, since the stores keep tables
            // in two folders.
            EXPECT_NE(std::string(e.what()).find(master().toStdString()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readFile(master()), junk);
}

TEST_F(SettingsTest, TerminalStoreReadsItsOwnMaster)
{
    auto lini = makeLIni();
    // The terminal store has no separate read copy: both paths name the one file in the program
    // folder, so there is nothing to refresh.
    EXPECT_EQ(lini->ReadCopyPath(), lini->MasterPath());
    lini->WriteString("Store", "Number", "2345");
    // The accessor gives the first three characters, so "2345" becomes "234". The checks below
    // repeat this with an empty cache and with a new store.
    EXPECT_EQ(lini->GetStoreNumber(), "234");
    lini->ClearCache();
    EXPECT_EQ(lini->GetStoreNumber(), "234");
    auto again = makeLIni();
    EXPECT_EQ(again->GetStoreNumber(), "234");
    // The program folder must hold the terminal's table and nothing else: no shared table, since
    // no shared store was made, and no temporary file left over from the write.
    EXPECT_EQ(QDir(prog).entryList({"*.DBF", "*.tmp*"}, QDir::Files), QStringList({"TillexL.DBF"}));
}

// ---- two terminals ----

namespace {

// Plays another terminal as a separate process with its own program folder and the same data
// folder. Each write is an argument of the form Section:Ident=value. A failed assertion in here
// leaves this helper but not the calling test, which goes on with its next line.
void runPeer(const QString &programFolder, const QString &dataFolder, const QStringList &writes)
{
    QProcess p;
    p.start(norvik::test::binaryDir() + QStringLiteral("/tests/till_settings_peer"),
            QStringList({programFolder, dataFolder}) + writes);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Returns the time with its nanoseconds. A function that returns a value cannot use the ASSERT
// macros, which is why the check is an EXPECT.
timespec modified(const QString &path)
{
    struct stat st;
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mtim;
}

// Sets access and write time alike, so a test can give the master a write time that a clock set
// differently would have produced.
void setModified(const QString &path, timespec when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// The refresh rule in three steps: a cached answer stays as it is, a read of an uncached key
// compares the master with what was last copied, and a difference in time or size brings a new
// copy and drops the cached answers.
TEST_F(SettingsTest, OtherTerminalsWritesAreSeenAtTheNextCacheMiss)
{
    const QString progA = dir.path() + "/progA";
    auto b = makeIni();
    EXPECT_FALSE(b->Beep.GetValue());

    runPeer(progA, data, {"Options:Beep=1"});
    EXPECT_FALSE(b->Beep.GetValue());
    EXPECT_FALSE(b->ReadBool("Options", "Beep", false));
    // The answer for this key does not matter. It was not read before, so the read is a cache
    // miss, and that is what makes the store look at the master again.
    EXPECT_EQ(b->ReadString("Probe", "Miss", ""), "");
    EXPECT_TRUE(b->Beep.GetValue());

    // The master's write time set earlier than this terminal's copy; same size.
    const timespec copied = modified(master());
    // Replacing "1" by "0" in a record of fixed width leaves the file size as it was, so the write
    // time is the sole sign of this change.
    runPeer(progA, data, {"Options:Beep=0"});
    setModified(master(), {copied.tv_sec - 3600, 0});
    // Makes sure of the awkward order: the copy is newer than the changed master. A test for
    // "master newer than copy" would miss the change, so the times must be compared for being
    // different.
    ASSERT_GT(modified(b->ReadCopyPath()).tv_sec, modified(master()).tv_sec);
    EXPECT_TRUE(b->Beep.GetValue());
    EXPECT_EQ(b->ReadString("Probe", "Miss", ""), "");
    EXPECT_FALSE(b->Beep.GetValue());

    // The same write time as at the last copy, another size.
    const timespec before = modified(master());
    // The second write adds a record, so the file grows. Its time is then put back, which leaves
    // the size as the one sign of the change.
    runPeer(progA, data, {"Options:Beep=1", "Options:Added=x"});
    setModified(master(), before);
    EXPECT_FALSE(b->Beep.GetValue());
    EXPECT_EQ(b->ReadString("Probe", "Miss", ""), "");
    EXPECT_TRUE(b->Beep.GetValue());

    // A read copy that went missing is made again.
    QFile::remove(b->ReadCopyPath());
    // "Added" has not been read by this store yet, so this is a cache miss and reaches the missing
    // copy.
    EXPECT_EQ(b->ReadString("Options", "Added", ""), "x");
}

TEST_F(SettingsTest, ConcurrentWritersKeepEveryRecord)
{
    // This terminal edited a key and keeps its master open.
    auto ini = makeIni();
    // Two writes leave an existing record with the value 0 and false in this terminal's cache.
    // Both peers will change that same record while this store is still in use.
    ini->WriteString("Options", "Beep", "1");
    ini->WriteString("Options", "Beep", "0");

    QList<QProcess *> peers;
    for (const char *name : {"A", "B"}) {
        // Each peer writes 41 values: the shared Beep record first and then 40 keys of its own,
        // such as PeerA:Key0=0.
        QStringList writes{"Options:Beep=1"};
        for (int n = 0; n < 40; ++n)
            writes << QStringLiteral("Peer%1:Key%2=%3").arg(name).arg(n).arg(n);
        // Both processes are started before either is waited for, so that their writes overlap.
        // The objects are deleted in the loop below once they have finished.
        auto *p = new QProcess;
        p->start(norvik::test::binaryDir() + QStringLiteral("/tests/till_settings_peer"),
                 QStringList({dir.path() + "/prog" + name, data}) + writes);
        peers << p;
    }
    for (QProcess *p : peers) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        delete p;
    }
    // All 80 new records must be there. If two writers took the same place at the end of the
    // table, one would overwrite the other and its row would be missing.
    const QStringList rows = dumpTable(master());
    for (const char *name : {"A", "B"})
        for (int n = 0; n < 40; ++n)
            EXPECT_TRUE(rows.contains(QStringLiteral("Peer%1:Key%2\t%3").arg(name).arg(n).arg(n))) << name << n;
    // A cache miss brings in the peers' work, after which Beep must no longer be the 0 this
    // terminal wrote itself.
    EXPECT_EQ(ini->ReadString("Probe", "Miss", ""), "");
    EXPECT_TRUE(ini->Beep.GetValue());
}

// ---- rights ----

TEST_F(SettingsTest, ClerkRightsAreBroughtUpToDate)
{
    auto ini = makeIni();
    // No rights rows: no rights at all.
    EXPECT_EQ(ini->GetClerkReports("01"), "00000000000000");
    // The report rights have 14 places and the option rights 20. A clerk without a record gets the
    // full length with every place 0.
    EXPECT_EQ(ini->GetClerkOptions("01"), "00000000000000000000");
    // A string stored short starts from the rights an older version gave.
    ini->SetClerkReports("04", "1");
    EXPECT_EQ(ini->GetClerkReports("04"), "11111111111000");
    // Ten places are stored and fourteen come back. The seventh becomes 1 although a 0 was stored
    // there, and the four new places are 0.
    ini->SetClerkReports("01", "1111100000");
    EXPECT_EQ(ini->GetClerkReports("01"), "11111010000000");
    // The longer string is made at each read. The table keeps the ten characters that were
    // written.
    EXPECT_EQ(ini->ReadString("ClerkR", "01", ""), "1111100000");

    ini->WriteString("ClerkS", "01", "0");
    EXPECT_EQ(ini->GetClerkOptions("01"), "00000010011111110010");
    // This setting affects short strings that are brought up to date: the eighteenth place, 0 for
    // clerk 01 above, becomes 1 for clerk 02 below.
    Config().AllowPriceLevelChange = true;
    ini->WriteString("ClerkS", "02", "000000100111111");
    EXPECT_EQ(ini->GetClerkOptions("02"), "00000010011111110110");
    // Setting an empty string stores twenty zeros and not an empty text. An empty or short text
    // would be completed with older rights at the next read, which would give the clerk rights
    // that were just taken away.
    ini->SetClerkOptions("02", "");
    EXPECT_EQ(ini->ReadString("ClerkS", "02", ""), "00000000000000000000");
    // A string of the full 20 places is returned as it was stored. Its eighteenth place stays 0
    // even with the price level setting on.
    const QString current = "10101010101010101010";
    ini->SetClerkOptions("03", current);
    EXPECT_EQ(ini->GetClerkOptions("03"), current);
}

// ---- key objects ----

TEST_F(SettingsTest, SettingTheCurrentValueWritesNothing)
{
    auto ini = makeIni();
    // Beep's default is false, so this is a real change and creates a record. The calls after the
    // snapshot then meet one key with a record and several without.
    ini->Beep.SetValue(true);
    const QByteArray bytes = readFile(master());
    // The value equals the default and the key has no record. Nothing may be added, so an
    // untouched setting goes on following its declared default.
    ini->PopClerk.SetValue(true);
    ini->Beep.SetValue(true);
    ini->PEPrefix.SetValue("02");
    ini->DepositLimit.SetValue(Currency::fromInt(1000));
    ini->Discounts(1).SetRate(0.0f);
    ini->NumRcpt(12).SetValue(1);
    EXPECT_EQ(readFile(master()), bytes);
    ini->ClearCache(); // values read back from the table compare equal too
    ini->Beep.SetValue(true);
    EXPECT_EQ(readFile(master()), bytes);
}

TEST_F(SettingsTest, KeyObjectsStoreTheirTexts)
{
    auto ini = makeIni();
    // The first call stores a 5. The 130 that follows ends up as 2, which is also the default, so
    // without the 5 before it the setter could have skipped the write and there would be no record
    // to check.
    ini->Discounts(3).SetApply(5);
    ini->Discounts(3).SetApply(130);
    ini->SetInvMsg(3, "  Hi");
    ini->SetInvMsg(4, ""); // already empty: nothing written
    // A lone quote is how a message would look with nothing after its opening mark. It must read
    // as an empty message and not as a quote.
    ini->WriteString("Message", "InvMsg5", "\"");
    ini->Discounts(2).SetRate(10.1f);
    // The answers below must come from the stored texts and not from the values just set.
    ini->ClearCache();
    EXPECT_EQ(ini->Discounts(3).GetApply(), 2);
    EXPECT_EQ(ini->GetInvMsg(3), "  Hi");
    EXPECT_EQ(ini->GetInvMsg(4), "");
    EXPECT_EQ(ini->GetInvMsg(5), "");
    // The messages are numbered from 1, and 0 answers an empty text here instead of raising.
    EXPECT_EQ(ini->GetInvMsg(0), "");
    EXPECT_EQ(ini->Discounts(2).GetRate(), 10.1f);
    const QStringList rows = dumpTable(master());
    EXPECT_TRUE(rows.contains("Disc:Apply3\t2"));
    // A message with leading blanks is stored behind one opening quote, which is taken off again
    // when it is read.
    EXPECT_TRUE(rows.contains("Message:InvMsg3\t\"  Hi"));
    EXPECT_FALSE(rows.join('\n').contains("InvMsg4"));
    // 10.1 has no exact float. The stored text shows the float's value to 15 digits, which is
    // enough to read back the identical float, as the comparison above requires.
    EXPECT_TRUE(rows.contains("Disc:Rate2\t10.1000003814697"));
}

namespace {

// A locale whose decimal separator is ",": the system's de_DE, else one compiled into the test's
// own folder. Empty when neither can be had.
std::string commaLocale(const QString &folder)
{
    // A successful setlocale call already switches the whole process, so on return with a name the
    // comma locale is in force. The caller has to set it back.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name))
            return name;
    if (QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"}) != 0)
        return {};
    ::setenv("LOCPATH", QFile::encodeName(folder).constData(), 1);
    // The library looks at LOCPATH during this call, so the variable is set just before and
    // removed right after, and later lookups find the system's locales again.
    const char *set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    ::unsetenv("LOCPATH");
    return set ? "de_DE.UTF-8" : std::string();
}

} // namespace

TEST_F(SettingsTest, NumbersAreWrittenWithAPointInAnyLocale)
{
    const std::string locale = commaLocale(dir.path());
    if (locale.empty())
        GTEST_SKIP() << "no comma locale on this computer";
    char text[32];
    // Proves that the locale really prints a comma. Otherwise the rest would pass without testing
    // anything.
    std::snprintf(text, sizeof text, "%g", 1.5);
    ASSERT_STREQ(text, "1,5");

    auto ini = makeIni();
    ini->CardSurcharge(2).SetValue(Currency::parse("1.5"));
    ini->Discounts(1).SetRate(2.25f);
    // The second store reads the texts from the table while the comma locale is still active, so
    // reading is tested as well as writing.
    auto other = makeIni(dir.path() + "/prog2");
    EXPECT_EQ(other->CardSurcharge(2).GetValue(), Currency::parse("1.5"));
    EXPECT_EQ(other->Discounts(1).GetRate(), 2.25f);
    // Texts another program wrote with a comma read the same.
    ini->WriteString("Credit", "CardSurcharge3", "2,75");
    ini->WriteString("Disc", "Rate4", "0,5");
    EXPECT_EQ(ini->CardSurcharge(3).GetValue(), Currency::parse("2.75"));
    EXPECT_EQ(ini->Discounts(4).GetRate(), 0.5f);
    // The locale belongs to the process, so it is put back before later tests format or read
    // numbers.
    std::setlocale(LC_ALL, "C");

    const QStringList rows = dumpTable(master());
    EXPECT_TRUE(rows.contains("Credit:CardSurcharge2\t1.5"));
    EXPECT_TRUE(rows.contains("Disc:Rate1\t2.25"));
}

TEST_F(SettingsTest, NumbersThatAreNotNumbersRaise)
{
    auto ini = makeIni();
    ini->WriteString("Credit", "CardMinimum1", "ten");
    // This one is well formed but far beyond the range of a float. It must raise just as letters
    // do, and not turn into infinity.
    ini->WriteString("Disc", "Rate1", "1e999");
    // The digit in front does not count: "2x" as a whole is no number, so the answer is the
    // default 1 and not 2.
    ini->WriteString("Print", "NumRcpt1", "2x");
    EXPECT_THROW(ini->CardMinimum(1).GetValue(), ConversionError);
    EXPECT_THROW(ini->Discounts(1).GetRate(), ConversionError);
    // Whole numbers answer their default instead.
    EXPECT_EQ(ini->NumRcpt(1).GetValue(), 1);
    ini->WriteString("Print", "NumRcpt1", "");
    EXPECT_EQ(ini->NumRcpt(1).GetValue(), 1);
}
