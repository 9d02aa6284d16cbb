// The payment settings, clerk setup, reason list and club setup without windows over a copy of the
// till data: defaults and changed keys, the room-charge row of POSSETUP.DBF, clerk rows and rights
// of TRSUM (another terminal booking and locking through till_data_peer), AUTOTEXT.DBF and
// CLUB.DBF, read back with python3-dbf.
#include "support/till/DataTestSupport.h"
#include "dbf/DbfTestPoints.h"
#include "till/backoffice/data/ClerkSetup.h"
#include "till/backoffice/data/ClubSetup.h"
#include "till/backoffice/data/PaymentSettings.h"
#include "till/backoffice/data/ReasonList.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"

#include <QCoreApplication>
#include <stdexcept>
#include <string_view>

using namespace norvik;
using namespace data_test;

namespace {

// The box expected when clerk, reason or club text holds the broken bar character (U+00A6). The
// payment settings answer such text with an exception instead.
const QString Refused = QStringLiteral("Try Again: ") + QString::fromUtf8(StoredText::RefusedText);

// Common ground for the setup tests: each derived fixture adds its rows and builds the one object
// it tests. Results are checked in the stored tables and settings files as well as through that
// object.
class SetupData : public DataTest {
protected:
    void SetUp() override
    {
        // The base creates the settings and store objects used here, so it runs first. Store
        // number 100 then leads the clerks' rights keys, such as "100    7".
        DataTest::SetUp();
        makeDM();
        store->SetStoreNumber("100");
    }

    // Rows of a table as python3-dbf reads them: the named fields joined by "|", blanks trimmed.
    QStringList rows(const QString &file, const QStringList &fields, const QString &categ = {})
    {
        QStringList out;
        const QStringList dump = dumpTable(data + "/" + file);
        const QStringList specs = dump.value(0).split('|');
        const auto col = [&](const QString &name) {
            for (int i = 0; i < specs.size(); ++i)
                if (specs[i].section(';', 0, 0) == name)
                    return i;
            // value(-1) on a list is an empty string, so a field the table lacks reads as blank
            // and does not stop the test.
            return -1;
        };
        for (const QString &row : dump.mid(1)) {
            const QStringList v = row.split('\t');
            // An empty categ takes all rows; otherwise the raw column text has to match exactly,
            // before any trimming.
            if (!categ.isEmpty() && v.value(col("CATEG")) != categ)
                continue;
            QStringList parts;
            for (const QString &f : fields)
                parts << v.value(col(f)).trimmed();
            out << parts.join('|');
        }
        return out;
    }
    // The whole file as bytes, so that comparing two snapshots reveals a change to any key, not
    // just to those a test knows of.
    QByteArray shared() const { return readFile(ini->MasterPath()); }
    QByteArray local() const { return readFile(lini->MasterPath()); }
};

// ---- payment settings

class Payments : public SetupData {
protected:
    void SetUp() override
    {
        // The base must run first: the settings object is built on the tables and stores it sets
        // up.
        SetupData::SetUp();
        payments = std::make_unique<TPaymentSettings>(*dm, *ini, *store, till.Ui);
    }
    // Puts a room-charge type into the first row of the table behind the back of the settings
    // object, so a test has to call Load() to see it.
    void setRoomType(const QString &type)
    {
        TTableCursor c(*dm, till.Ui);
        c.Open(dm->tPosSetup);
        c.First();
        // Reuses the first row when there is one, because the settings live in a single row; a
        // second row would not be the one read.
        if (c.Eof())
            c.Insert();
        c.SetField("ROOMCHTYPE", type);
        ASSERT_TRUE(c.Post());
        c.Close();
    }
    void department(const QString &categ, const QString &number, const QString &name)
    {
        // Numbers are stored right-justified in five characters, so "3" becomes four blanks and a
        // 3.
        addRow(dm->tTrSum, {{"CATEG", categ}, {"NUMBR", number.rightJustified(5)}, {"DESCRIP", name}});
    }
    std::unique_ptr<TPaymentSettings> payments;
};

TEST_F(Payments, DefaultsLoadAndASaveWritesOnlyWhatChanged)
{
    payments->Load();
    // What Load() must show when nothing is stored. Amounts appear already formatted: card
    // minimums with a dollar sign, surcharges without.
    const QList<std::pair<const char *, const char *>> defaults{
        {"ID_RoomChType", "0"}, {"ID_RoomChPath", ""}, {"ID_Group", "1"}, {"ID_Dept", "0"}, {"ID_Hirum", ""},
        {"ID_OptOverPay", "0"}, {"ID_Voucher", "1"}, {"ID_FreqShop", "1"}, {"ID_AcceptLayby", "1"},
        {"ID_AcceptChq", "1"}, {"ID_OptAutoFast", "0"}, {"ID_OptTipping", "0"}, {"ID_OptPartPay", "0"},
        {"idOptQuickPay", "0"}, {"cbShowItemCountPanel", "0"}, {"ID_PM1", "1"}, {"ID_PM6", "1"},
        {"ID_PM12", "1"}, {"idCheckSurcharge", "0.00"}, {"idCheckSType", "0"}, {"idRoomSurcharge", "0.00"},
        {"ID_CadmusMerchant", "1"}, {"ID_Card1", ""}, {"idCardMin3", "$0.00"}, {"ID_More5", "0"},
        {"ID_Sign10", "0"}, {"idCardSurch6", "0.00"}, {"idSurchType1", "0"}, {"ID_DisplayCard", "0"}};
    for (const auto &[name, value] : defaults)
        EXPECT_EQ(payments->Get(name), value) << name;

    // Snapshots of the shared and the terminal's own settings. Saving freshly loaded defaults must
    // not write them out as keys, or either file would differ.
    const QByteArray before = shared();
    const QByteArray beforeLocal = local();
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(shared(), before) << "nothing changed, nothing written";
    EXPECT_EQ(local(), beforeLocal);

    payments->Set("ID_PM1", "3");
    payments->Set("ID_Card2", "Visa");
    // Typed with one decimal and a dollar sign, it is stored as the amount 12.50 and comes back
    // from Load() as "$12.50".
    payments->Set("idCardMin2", "$12.5");
    payments->Set("ID_OptTipping", "1");
    payments->Set("cbShowItemCountPanel", "1");
    payments->Set("idChargeSurcharge", "1.5");
    payments->Set("idChargeSType", "1");
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(ini->NumRcpt(1).GetValue(), 3);
    // The neighbouring receipt count was not set and still reads its default of 1.
    EXPECT_EQ(ini->NumRcpt(2).GetValue(), 1);
    EXPECT_EQ(ini->CardName(2).GetValue(), "Visa");
    EXPECT_EQ(ini->CardMinimum(2).GetValue(), Currency::parse("12.50"));
    EXPECT_EQ(ini->ChargeAmount.GetValue(), Currency::parse("1.50"));
    EXPECT_EQ(ini->ChargeType.GetValue(), 1);
    EXPECT_TRUE(ini->ReadBool("Options", "Tipping", false));
    // This flag is read from the till's Config() rather than from the shared settings, so Save()
    // has to reach both places.
    EXPECT_TRUE(Config().ShowItemCountPanel);
    payments->Load();
    EXPECT_EQ(payments->Get("idCardMin2"), "$12.50");
    EXPECT_EQ(payments->Get("idChargeSurcharge"), "1.50");
}

TEST_F(Payments, CardSurchargeKeepsItsAmountWhenTheTypeChanges)
{
    payments->Load();
    payments->Set("idSurchType1", "0");
    payments->Set("idCardSurch1", "2.5");
    payments->Set("idSurchType2", "1");
    payments->Set("idCardSurch2", "2.5");
    // Text that is no amount does not stop the save: it is stored as zero. A blank receipt count,
    // by contrast, is refused.
    payments->Set("idCardSurch3", "$abc");
    ASSERT_TRUE(payments->Save());
    // The same 2.5 is stored for type 0 and for type 1, so the type does not scale the amount.
    EXPECT_EQ(ini->CardSurcharge(1).GetValue(), Currency::parse("2.5"));
    EXPECT_EQ(ini->CardSType(1).GetValue(), 0);
    EXPECT_EQ(ini->CardSurcharge(2).GetValue(), Currency::parse("2.50"));
    EXPECT_EQ(ini->CardSType(2).GetValue(), 1);
    EXPECT_EQ(ini->CardSurcharge(3).GetValue(), Currency());
    // Just the type changes here. The save must switch it and leave the 2.5 stored earlier as it
    // is.
    payments->Set("idSurchType1", "1");
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(ini->CardSurcharge(1).GetValue(), Currency::parse("2.5"));
    EXPECT_EQ(ini->CardSType(1).GetValue(), 1);
}

// The pair is what is typed into the box and what the store must hold afterwards.
class Merchant : public Payments, public ::testing::WithParamInterface<std::pair<const char *, const char *>> {};

TEST_P(Merchant, StoredOnlyAsADigitOneToNine)
{
    // Starting from 5 tells a refused entry from a reset: "0" and "A" leave the 5, an empty box
    // stores "1", and "7" replaces it.
    store->SetCadmusMerchant("5");
    payments->Load();
    payments->Set("ID_CadmusMerchant", GetParam().first);
    // An unusable merchant entry does not make the save fail; the old digit simply remains.
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(store->GetCadmusMerchant(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Box, Merchant,
                         ::testing::Values(std::pair{"", "1"}, std::pair{"7", "7"}, std::pair{"0", "5"},
                                           std::pair{"A", "5"}));

TEST_F(Payments, MerchantTakesTheFirstCharacter)
{
    store->SetCadmusMerchant("5");
    payments->Load();
    payments->Set("ID_CadmusMerchant", "7x");
    EXPECT_EQ(payments->Get("ID_CadmusMerchant"), "7") << "the box holds one";
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(store->GetCadmusMerchant(), "7");
    // A card name keeps the 20 characters its box holds.
    payments->Set("ID_Card1", "MasterCard Platinum Rewards");
    // The cut falls after the blank: "MasterCard" is 10, the blank 11, "Platinum" reaches 19 and
    // the next blank is the 20th, which is kept.
    EXPECT_EQ(payments->Get("ID_Card1"), "MasterCard Platinum ");
}

TEST_F(Payments, RoomChargeSystemAndPath)
{
    // A text outside the known systems, to show that loading copes with it by falling back to
    // entry 0.
    setRoomType("FOO");
    payments->Load();
    EXPECT_EQ(payments->Get("ID_RoomChType"), "0") << "unknown text shows Not Used";
    EXPECT_FALSE(payments->HirumShown());
    payments->Set("ID_RoomChType", "2");
    EXPECT_TRUE(payments->ChoosePath("/srv/hotel"));
    // 31 characters are one over the limit: the path is refused with a box, and the path chosen
    // before stays.
    EXPECT_FALSE(payments->ChoosePath(QString(31, 'x')));
    EXPECT_EQ(boxes, QStringList{"Path Too Long: The folder path is too long (at most 30 characters)."});
    EXPECT_EQ(payments->Get("ID_RoomChPath"), "/srv/hotel");
    ASSERT_TRUE(payments->Save());
    // The list position is stored as a name: entry 2 becomes MILLENIUM, and entry 0 below becomes
    // a blank type while the path is kept.
    EXPECT_EQ(rows("POSSETUP.DBF", {"ROOMCHTYPE", "ROOMCHGPTH"}).value(0), "MILLENIUM|/srv/hotel");

    payments->Set("ID_RoomChType", "0");
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(rows("POSSETUP.DBF", {"ROOMCHTYPE", "ROOMCHGPTH"}).value(0), "|/srv/hotel");

    // The way back from name to position: HIRUM loads as entry 3, the one that also shows the
    // Hirum settings.
    setRoomType("HIRUM");
    payments->Load();
    EXPECT_EQ(payments->Get("ID_RoomChType"), "3");
    EXPECT_TRUE(payments->HirumShown());
}

TEST_F(Payments, HirumListsDepartmentsOrGroups)
{
    // Three rows in one category and two in the other, with numbers that do not overlap, so a list
    // taken from the wrong category cannot match.
    department("1", "1", "Food");
    department("1", "2", "Drink");
    department("1", "3", "Wine");
    department("8", "4", "Bar");
    department("8", "5", "Kitchen");
    ini->WriteString("Hirum", "Sort", "1");
    // Of the rows added above, number 3 is a department, so finding it also shows that Sort 1
    // lists departments.
    ini->WriteString("Hirum", "Default", "3");
    payments->Load();
    EXPECT_EQ(payments->Get("ID_Dept"), "1");
    QStringList departments;
    dm->AddDepartmentPairs(departments);
    // The pair list starts with an entry that the Hirum list does not offer, so it is dropped
    // before comparing; the groups below are treated alike.
    departments.removeFirst();
    EXPECT_EQ(payments->HirumEntries(), departments);
    EXPECT_EQ(payments->Get("ID_Hirum").section('=', 0, 0), "3");

    // A default that matches none: nothing chosen, the stored one kept.
    ini->WriteString("Hirum", "Default", "9");
    payments->Load();
    EXPECT_EQ(payments->Get("ID_Hirum"), "");
    // Saving with nothing chosen must not blank the stored default: the 9 stays although no entry
    // matches it.
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(ini->ReadString("Hirum", "Default", ""), "9");
    EXPECT_EQ(ini->ReadString("Hirum", "Sort", ""), "1");

    // Switching to groups changes the entries at once, without a save or reload; the next Save()
    // stores Sort as 0.
    payments->Set("ID_Group", "1");
    QStringList groups;
    dm->AddGroupPairs(groups);
    groups.removeFirst();
    EXPECT_EQ(payments->HirumEntries(), groups);
    ASSERT_FALSE(groups.isEmpty());
    // A chosen entry is a "number=name" pair; what is stored is the part before "=", without its
    // padding.
    payments->Set("ID_Hirum", groups.last());
    ASSERT_TRUE(payments->Save());
    EXPECT_EQ(ini->ReadString("Hirum", "Sort", ""), "0");
    EXPECT_EQ(ini->ReadString("Hirum", "Default", ""), groups.last().section('=', 0, 0).trimmed());
}

TEST_F(Payments, BadInputIsRefusedAndNothingWritten)
{
    payments->Load();
    payments->Set("ID_PM1", "");
    // A valid change beside the invalid one: since the save is refused as a whole, this 2 must not
    // reach the settings either.
    payments->Set("ID_PM2", "2");
    const QByteArray before = shared();
    EXPECT_FALSE(payments->Save());
    EXPECT_EQ(boxes, QStringList{"Invalid Number: Cash needs a number."});
    EXPECT_EQ(shared(), before);
    // These are not answered with a box but with an exception: a character that cannot be stored,
    // a list position past the last system, and a setting name that does not exist.
    EXPECT_THROW(payments->Set("ID_Card1", QString::fromUtf8("Vi\u00A6sa")), std::invalid_argument);
    EXPECT_THROW(payments->Set("ID_RoomChType", "4"), std::invalid_argument);
    EXPECT_THROW(payments->Set("ID_Nothing", "1"), std::invalid_argument);
}

TEST_F(Payments, RoomChargeRowInUseKeepsTheValues)
{
    // Makes sure there is a first row for the peer to lock.
    setRoomType("");
    payments->Load();
    payments->Set("ID_RoomChType", "1");
    {
        // The peer holds record 1 locked for as long as this block lasts. The save then fails with
        // a box but keeps the chosen value, so the same Save() succeeds after the block without
        // entering it again.
        Peer peer;
        ASSERT_TRUE(peer.start({"lock", data + "/POSSETUP.DBF", "1"}));
        EXPECT_FALSE(payments->Save());
        EXPECT_EQ(boxes, QStringList{"Record in Use: This record is in use at another terminal. Please try again."});
        EXPECT_EQ(payments->Get("ID_RoomChType"), "1");
    }
    EXPECT_TRUE(payments->Save());
    EXPECT_EQ(rows("POSSETUP.DBF", {"ROOMCHTYPE"}).value(0), "OZWIZ");
}

// ---- clerks

class Clerks : public SetupData {
protected:
    void SetUp() override
    {
        SetupData::SetUp();
        // Three usable codes and two that must not be listed: zero and one that is not a number.
        for (const char *code : {"    7", "   12", "   13", "    0", "  abc"})
            addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", code}, {"DESCRIP", QString("Clerk") + code}, {"ACTIVE", "T"}});
        // Supplies the printer list the drawers are taken from. "SLIP Slips" is in it to show that
        // it is left out of the choice.
        clerks = std::make_unique<TClerkSetup>(*dm, *ini, *store, till.Ui,
                                               [] { return QStringList{"KIT1 Kitchen", "SLIP Slips", "BAR Bar"}; });
    }
    QStringList codes()
    {
        QStringList out;
        for (const TClerkSetup::Clerk &c : clerks->List())
            out << c.Code;
        return out;
    }
    // Finds a clerk's record number, which the peer and GoTo() need. Codes are compared without
    // padding; the result is 0 when no row matches, and the last match wins if several do.
    std::uint32_t recordOf(const QString &padded)
    {
        TTableCursor c(*dm, till.Ui);
        c.Open(dm->tTrSum);
        // No index order is set, so the search does not depend on one.
        c.SetOrder(QString());
        std::uint32_t rec = 0;
        for (std::uint32_t r : c.RecNos())
            if (c.FieldOf(r, "CATEG") == "5" && c.FieldOf(r, "NUMBR").trimmed() == padded.trimmed())
                rec = r;
        c.Close();
        return rec;
    }
    std::unique_ptr<TClerkSetup> clerks;
};

TEST_F(Clerks, ListsValidCodesAndReadsRights)
{
    EXPECT_EQ(codes(), (QStringList{"7", "12", "13"}));
    // The key is the store number followed by the code padded to five characters.
    EXPECT_EQ(clerks->RightsKey("7"), "100    7");
    // Ten digits where the editor has fourteen rights: the ten are taken over, the eleventh reads
    // as on and the last three as off, giving "11111111111000".
    ini->WriteString("ClerkR", "100    7", "1111111111");
    ASSERT_TRUE(clerks->Edit("7"));
    EXPECT_EQ(clerks->Reports(), "11111111111000");
    EXPECT_EQ(clerks->Name(), "Clerk    7");
    // Clerk 12 has no rights rows: no rights.
    ASSERT_TRUE(clerks->Edit("12"));
    EXPECT_EQ(clerks->Reports(), "00000000000000");
    EXPECT_EQ(clerks->Options(), "00000000000000000000");
    EXPECT_FALSE(clerks->Edit("0"));
}

TEST_F(Clerks, EditorListsTheRightsTableAndKeepsAStoredRowByteForByte)
{
    QStringList captions;
    for (const ClerkRights::OptionRight &o : ClerkRights::Options)
        captions << QString::fromLatin1(o.Caption);
    EXPECT_EQ(TClerkSetup::OptionNames(), captions);
    // ManagerRight counts from 1, hence the - 1 wherever it indexes a list or string.
    EXPECT_EQ(TClerkSetup::OptionNames().value(TClerkSetup::ManagerRight - 1), "Manager");

    // A row an older till wrote, read and saved without a change, stays as it was.
    ini->WriteString("ClerkS", "100   13", "01101001100101001011");
    // Both rows have their full length, 20 and 14, and mix ones and zeros, so a shifted, defaulted
    // or normalised position would show.
    ini->WriteString("ClerkR", "100   13", "10110011100101");
    ASSERT_TRUE(clerks->Edit("13"));
    EXPECT_EQ(clerks->Options(), "01101001100101001011");
    ASSERT_TRUE(clerks->Save());
    EXPECT_EQ(ini->ReadString("ClerkS", "100   13", ""), "01101001100101001011");
    EXPECT_EQ(ini->ReadString("ClerkR", "100   13", ""), "10110011100101");
}

TEST_F(Clerks, NewIsNoManagerAndSavesBothStrings)
{
    clerks->New();
    EXPECT_EQ(clerks->Options(), "00000010011111010010");
    // A new clerk starts with a set of options switched on, but the manager right has to be given
    // on purpose.
    EXPECT_EQ(clerks->Options()[TClerkSetup::ManagerRight - 1], '0');
    EXPECT_TRUE(clerks->Active());
    EXPECT_EQ(clerks->Drawer(), "Default");
    // Blanks within the typed code are dropped, so this is clerk 20.
    clerks->SetCode(" 2 0");
    clerks->SetName("Ann");
    clerks->SetDrawer("KIT1 Kitchen");
    ASSERT_TRUE(clerks->Save());
    EXPECT_EQ(codes(), (QStringList{"7", "12", "13", "20"}));
    // The drawer is stored as the part before the blank, KIT1, and the new clerk is the last row
    // of the table.
    EXPECT_EQ(rows("TRSUM100.DBF", {"NUMBR", "DESCRIP", "ACTIVE", "P4"}, "5").last(), "20|Ann|True|KIT1");
    // A new clerk's rights are written in full on the first save, even though none of them was
    // touched.
    EXPECT_EQ(ini->ReadString("ClerkS", "100   20", ""), "00000010011111010010");
    EXPECT_EQ(ini->ReadString("ClerkR", "100   20", ""), "11111111111000");
}

// The pair is a code and a name, of which at least one is unusable.
class MissingCode : public Clerks, public ::testing::WithParamInterface<std::pair<const char *, const char *>> {};

TEST_P(MissingCode, IsRefused)
{
    clerks->New();
    clerks->SetCode(GetParam().first);
    clerks->SetName(GetParam().second);
    // SetCode() itself discards letters, zeros and the six-digit 100000, leaving the code blank.
    // Only "5" survives, and that case fails on its blank name instead.
    EXPECT_EQ(clerks->Code(), QString(GetParam().first) == "5" ? "5" : "");
    EXPECT_FALSE(clerks->Save());
    EXPECT_EQ(boxes, QStringList{"Please Try Again: The clerk needs a Code and a Name to be valid."});
    EXPECT_EQ(codes(), (QStringList{"7", "12", "13"}));
}

INSTANTIATE_TEST_SUITE_P(Code, MissingCode,
                         ::testing::Values(std::pair{"abc", "Ann"}, std::pair{"0", "Ann"}, std::pair{"00", "Ann"},
                                           std::pair{"100000", "Ann"}, std::pair{"5", " "}));

TEST_F(Clerks, RenumberingKeepsTotalsBookedMeanwhile)
{
    ASSERT_TRUE(clerks->Edit("12"));
    // 13 belongs to another clerk, so the save is refused; the edit stays open and goes on with
    // 14.
    clerks->SetCode("13");
    EXPECT_FALSE(clerks->Save());
    EXPECT_EQ(boxes, QStringList{"Please Try Another Code: This clerk has the same code as one that already exists."});
    boxes.clear();

    clerks->SetCode("14");
    clerks->SetName(QString::fromUtf8("Bo\u00A6b"));
    EXPECT_FALSE(clerks->Save());
    EXPECT_EQ(boxes, QStringList{Refused});
    clerks->SetName("Bob");
    {
        Peer peer;
        // While the editor holds clerk 12, another terminal books 100 hundredths, that is 1.00,
        // into the same row. The row is still found under its old code because nothing has been
        // saved yet.
        ASSERT_TRUE(peer.start({"add", data + "/TRSUM100.DBF", QString::number(recordOf("   12")), "DYES", "100"}));
    }
    ASSERT_TRUE(clerks->Save());
    // 14 stands where 12 stood, so the row was renumbered in place. The booked 1.00 below shows
    // that Save() does not write back figures read when the edit began.
    EXPECT_EQ(codes(), (QStringList{"7", "14", "13"}));
    EXPECT_EQ(rows("TRSUM100.DBF", {"NUMBR", "DESCRIP", "DYES"}, "5").value(1), "14|Bob|1.00");
    // Clerk 12 had no rights rows: clerk 14 has none either.
    EXPECT_EQ(ini->ReadString("ClerkS", "100   14", ""), "00000000000000000000");
}

// The rights rows are written before the clerk row: a write that fails between them leaves no clerk.
TEST_F(Clerks, AFailureAfterTheRightsLeavesNoClerk)
{
    // Static, so the handler can count without capturing anything; it is reset because a static
    // keeps its value if the test is repeated.
    static int appends = 0;
    appends = 0;
    // The first append, the report rights, goes through. The second throws, before the clerk row
    // is reached.
    dbf::setTestPointHandler([](const char *point) {
        // The second new row: the report rights were appended first.
        if (std::string_view(point) == "append:record-written" && ++appends == 2)
            throw std::runtime_error("disk full");
    });
    clerks->New();
    clerks->SetCode("20");
    clerks->SetName("Ann");
    // An EXPECT rather than an ASSERT, so that the handler is removed on the next line even if
    // nothing was thrown; left in place, it would go on counting other tests' appends.
    EXPECT_ANY_THROW(clerks->Save());
    dbf::setTestPointHandler(nullptr);
    EXPECT_EQ(codes(), (QStringList{"7", "12", "13"}));
    // The report rights written before the failure remain, but no clerk row refers to them.
    EXPECT_EQ(ini->ReadString("ClerkR", "100   20", "none"), "11111111111000");
}

TEST_F(Clerks, DrawerListAndStoredDrawer)
{
    // "Default" is put in front of the printers that can be chosen, which keep their order.
    EXPECT_EQ(clerks->DrawerList(), (QStringList{"Default", "KIT1 Kitchen", "BAR Bar"}));
    ASSERT_TRUE(clerks->Edit("7"));
    clerks->SetDrawer("BAR Bar");
    ASSERT_TRUE(clerks->Save());
    ASSERT_TRUE(clerks->Edit("7"));
    // The row holds just the short name; the full entry is found again through the printer list.
    EXPECT_EQ(clerks->Drawer(), "BAR Bar");
    clerks->SetDrawer("Default");
    ASSERT_TRUE(clerks->Save());
    // "Default" is stored as a blank drawer, not as the word.
    EXPECT_EQ(rows("TRSUM100.DBF", {"NUMBR", "P4"}, "5").value(0), "7|");
    EXPECT_THROW(clerks->SetDrawer("SLIP Slips"), std::invalid_argument);
}

// One figure to put into clerk 12's row before deleting, and whether the delete must then succeed.
// An empty Field leaves the row without figures.
struct DeleteCase {
    const char *Field;
    const char *Value;
    bool Deleted;
};

class ClerkDelete : public Clerks, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ClerkDelete, OnlyWithoutUnreportedFigures)
{
    if (*GetParam().Field) {
        TTableCursor c(*dm, till.Ui);
        c.Open(dm->tTrSum);
        ASSERT_TRUE(c.GoTo(recordOf("   12")));
        c.SetField(GetParam().Field, GetParam().Value);
        // Clears the other day figure in the same post, so that DYES alone is what stands in the
        // way.
        if (QString(GetParam().Field) == "DYES")
            c.SetField("DYTD", "0");
        ASSERT_TRUE(c.Post());
        c.Close();
    }
    ini->WriteString("ClerkS", "100   12", "11111111111111111111");
    ini->WriteString("ClerkR", "100   12", "11111111111111");
    // A neighbour's rights, to show that the delete removes those of clerk 12 and no others.
    ini->WriteString("ClerkS", "100    7", "10101010101010101010");
    EXPECT_EQ(clerks->Delete("12"), GetParam().Deleted);
    EXPECT_TRUE(asked.isEmpty()) << "no question";
    if (GetParam().Deleted) {
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_EQ(codes(), (QStringList{"7", "13"}));
        // The rights went with the clerk: a clerk row of that code made later has none of them.
        EXPECT_EQ(ini->ReadString("ClerkS", "100   12", "none"), "none");
        EXPECT_EQ(ini->ReadString("ClerkR", "100   12", "none"), "none");
        // Reuses the code at once: had the old rights stayed behind, the newcomer would start with
        // everything switched on.
        addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "   12"}, {"DESCRIP", "Newcomer"}, {"ACTIVE", "T"}});
        // The reads above cached their defaults.
        ini->ClearCache();
        ASSERT_TRUE(clerks->Edit("12"));
        EXPECT_EQ(clerks->Options(), "00000000000000000000");
        EXPECT_EQ(clerks->Reports(), "00000000000000");
        EXPECT_EQ(ini->ReadString("ClerkS", "100    7", "none"), "10101010101010101010") << "others keep theirs";
    } else {
        // A refused delete must leave the rights as well as the row, so nothing may be removed
        // before the figures have been checked.
        EXPECT_EQ(boxes, QStringList{"Clerk Delete not possible: Clerk has unreported sales."});
        EXPECT_EQ(codes(), (QStringList{"7", "12", "13"}));
        EXPECT_EQ(ini->ReadString("ClerkS", "100   12", "none"), "11111111111111111111");
    }
}

// Figures count whatever their sign: -0.01 blocks the delete as 5.00 does, and so does a quantity
// of 1. The 2.00 in TIPYES does not.
INSTANTIATE_TEST_SUITE_P(Figures, ClerkDelete,
                         ::testing::Values(DeleteCase{"", "", true}, DeleteCase{"DYTD", "-0.01", false},
                                           DeleteCase{"DYES", "5.00", false}, DeleteCase{"QMTD", "1", false},
                                           DeleteCase{"TIPYES", "2.00", true}));

// ---- reasons

class Reasons : public SetupData {
protected:
    void SetUp() override
    {
        SetupData::SetUp();
        // Type 1 holds "Spill" twice, with "Float" between, and type 2 has a "Spill" of its own,
        // so the tests can tell which of several equal rows was changed.
        for (const auto &[code, text] : std::vector<std::pair<const char *, const char *>>{
                 {"1", "Spill"}, {"2", "Spill"}, {"1", "Float"}, {"1", "Spill"}})
            addRow(dm->tAutoText, {{"CODE", code}, {"REASON", text}});
        reasons = std::make_unique<TReasonList>(*dm, till.Ui);
    }
    QStringList stored() { return rows("AUTOTEXT.DBF", {"CODE", "REASON"}); }
    std::unique_ptr<TReasonList> reasons;
};

TEST_F(Reasons, EditAndRemoveActOnTheFirstOfTheType)
{
    reasons->Show(1);
    EXPECT_EQ(reasons->Rows(), (QStringList{"Spill", "Float", "Spill"}));
    // Position 2 shows the second "Spill" of type 1, yet the first stored row with that type and
    // text is the one changed. Type 2's row is not touched.
    ASSERT_TRUE(reasons->Edit(2, "Broken"));
    EXPECT_EQ(stored(), (QStringList{"1|Broken", "2|Spill", "1|Float", "1|Spill"}));
    // Removes the row just renamed, again found by its text. The shown list drops position 2 and
    // keeps its own order, Spill before Float, while the table now has Float first.
    ASSERT_TRUE(reasons->Remove(2));
    EXPECT_EQ(stored(), (QStringList{"2|Spill", "1|Float", "1|Spill"}));
    EXPECT_EQ(reasons->Rows(), (QStringList{"Spill", "Float"}));
    EXPECT_FALSE(reasons->Edit(0, QString::fromUtf8("Sp\u00A6ill")));
    EXPECT_EQ(boxes, QStringList{Refused});
    // One character over the 20 a reason may have; this throws, whereas the unstorable character
    // above brings up a box.
    EXPECT_THROW(reasons->Edit(0, QString(21, 'x')), std::invalid_argument);

    ASSERT_TRUE(reasons->Remove(0));
    // Removing the last reason of a type does not delete its row but turns it into "(New)", so the
    // type keeps one stored row.
    ASSERT_TRUE(reasons->Remove(0));
    EXPECT_EQ(reasons->Rows(), QStringList{"(New)"});
    EXPECT_EQ(stored(), (QStringList{"2|Spill", "1|(New)"})) << "one stored row remains";
    // Refused because a "(New)" is still waiting to be filled in; Show() then reads the same
    // single entry back from the table.
    EXPECT_FALSE(reasons->Add());
    reasons->Show(1);
    EXPECT_EQ(reasons->Rows(), QStringList{"(New)"});
}

TEST_F(Reasons, AnEmptyTypeGetsItsFirstReason)
{
    reasons->Show(3);
    EXPECT_EQ(reasons->Rows(), QStringList{"(New)"});
    EXPECT_FALSE(reasons->Add()) << "a (New) is shown";
    // Editing the placeholder is what gives the type its first named reason; after that Add() is
    // allowed again and stores a new "(New)" row.
    ASSERT_TRUE(reasons->Edit(0, "Refund"));
    EXPECT_EQ(stored().last(), "3|Refund");
    ASSERT_TRUE(reasons->Add());
    EXPECT_EQ(reasons->Rows(), (QStringList{"Refund", "(New)"}));
    EXPECT_EQ(stored().last(), "3|(New)");
    // The types end at 3.
    EXPECT_THROW(reasons->Show(4), std::invalid_argument);
}

// ---- clubs

class Clubs : public SetupData {
protected:
    void SetUp() override
    {
        SetupData::SetUp();
        // One existing club, used both as the row an insert must not duplicate and as a price
        // level to read back.
        addRow(dm->tClub, {{"CLUB", "SILVER"}, {"CLUBDESC", "Silver"}, {"PRICELEVEL", "2"}});
        clubs = std::make_unique<TClubSetup>(*dm, till.Ui);
    }
    std::unique_ptr<TClubSetup> clubs;
};

TEST_F(Clubs, InsertByCodeAndPriceLevel)
{
    clubs->Open();
    EXPECT_EQ(clubs->Tab(), "&Browse");
    EXPECT_TRUE(clubs->OpenedHere());
    // Queues the text the keyboard prompt will return. The code is stored trimmed and in capitals,
    // so this becomes GOLD.
    till.Ui.Answer("KeyBoardText", " gold ");
    ASSERT_TRUE(clubs->Insert());
    EXPECT_EQ(clubs->Tab(), "&Edit");
    // Levels are held within 1 to 6 and the level actually set is returned: 0 gives 1, and 7 gives
    // 6, which is what gets stored.
    EXPECT_EQ(clubs->SetPriceLevel(0), 1);
    EXPECT_EQ(clubs->SetPriceLevel(7), 6);
    // The refusal shows its box and then aborts by exception, but the insert stays open, so the
    // description can still be set and posted.
    EXPECT_THROW(clubs->SetField("MESSAGE1", QString::fromUtf8("a\u00A6b")), SilentAbort);
    EXPECT_EQ(boxes, QStringList{Refused});
    clubs->SetField("CLUBDESC", "Gold");
    ASSERT_TRUE(clubs->Post());
    EXPECT_EQ(rows("CLUB.DBF", {"CLUB", "CLUBDESC", "PRICELEVEL"}), (QStringList{"SILVER|Silver|2", "GOLD|Gold|6"}));

    // The code already exists once it is in capitals. Insert() then adds nothing and instead moves
    // to that club on the browse page, with its level of 2.
    till.Ui.Answer("KeyBoardText", "silver");
    EXPECT_FALSE(clubs->Insert());
    EXPECT_EQ(clubs->Tab(), "&Browse");
    EXPECT_EQ(clubs->Cursor().Field("CLUB"), "SILVER");
    EXPECT_EQ(clubs->PriceLevel(), 2);
    // A blank code is treated as no answer, and no row is begun.
    till.Ui.Answer("KeyBoardText", "  ");
    EXPECT_FALSE(clubs->Insert());
    clubs->Close();
    EXPECT_FALSE(dm->tClub.Active());
}

TEST_F(Clubs, AlreadyOpenShowsEditAndStaysOpen)
{
    // The table is open before the setup starts, so the setup does not own the opening and its
    // Close() must leave the table active.
    dm->tClub.Open();
    clubs->Open();
    EXPECT_EQ(clubs->Tab(), "&Edit");
    EXPECT_FALSE(clubs->OpenedHere());
    clubs->Close();
    EXPECT_TRUE(dm->tClub.Active());
    // The test opened the table itself, so it also closes it.
    dm->tClub.Close();
}

} // namespace

int main(int argc, char **argv)
{
    // A core application is enough here, since these tests show no windows.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
