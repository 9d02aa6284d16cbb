// Store settings: areas, tax rates, the store number with its printer transfer,
// the item and stock update import, and the foundation modules over the stores.

#include "support/till/SettingsTestSupport.h"

#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "dbf/DbfTable.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"

#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace norvik;
using namespace settings_test;

namespace {

// Puts a TStore on top of a terminal store and a shared store, with writable copies of the setup
// and printer tables in the data folder, and records each number the store reports as opened.
class StoreTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        for (const char *name : {"O7SETUP.DBF", "PRNTPORT.DBF"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(NORVIK_TEST_DIR "/fixtures/") + name, data + "/" + name));
        // QFile::copy also copies the permissions. If the fixtures are read-only, the tests that
        // change rates or printers could not write to their copies.
        for (const char *name : {"O7SETUP.DBF", "PRNTPORT.DBF"})
            QFile::setPermissions(data + "/" + name, QFile::ReadOwner | QFile::WriteOwner);
        lini = makeLIni();
        ini = makeIni();
        store = std::make_unique<TStore>(*ini, *lini, services.Services());
        // Collects the numbers in order, so a test can tell one opening from two.
        store->OnOpenStore = [this](const QString &number) { opened << number; };
    }
    void TearDown() override
    {
        // Taken down in the reverse order of making: the store was built on the two settings
        // stores and goes first, and the base class finishes last.
        store.reset();
        ini.reset();
        lini.reset();
        SettingsTest::TearDown();
    }

    std::unique_ptr<TLIni> lini;
    std::unique_ptr<TIni> ini;
    std::unique_ptr<TStore> store;
    QStringList opened;
};

Currency cur(const char *text)
{
    return Currency::parse(text);
}

TEST_F(StoreTest, AreaNamesFallBackToTheBuiltInNames)
{
    EXPECT_EQ(store->GetAreaName(2), "Bar");
    EXPECT_EQ(store->GetAreaName(9), "Unused");
    const QByteArray empty = readFile(master());
    // The table must stay byte for byte the same, while the different name given to area 2 below
    // adds a record.
    store->SetAreaName(1, "Main");
    EXPECT_EQ(readFile(master()), empty);
    store->SetAreaName(2, "Terrace");
    EXPECT_EQ(store->GetAreaName(2), "Terrace");
    // The section of an area name is the store number, here 100, so each store number has its own
    // names in the shared table. Row 0 of the dump is the structure, so row 1 is the first record.
    EXPECT_EQ(dumpTable(master()).value(1), "100:Area2\tTerrace");
}

TEST_F(StoreTest, TaxRatesComeFromTheSetupTable)
{
    const char *rates[] = {"0", "10", "12.5", "15", "7.25", "0"};
    for (int n = 0; n <= 5; ++n)
        EXPECT_EQ(store->GetTaxRate(n), cur(rates[n])) << n;
    // Reading a rate outside 0 to 5 answers zero, also for a negative number. Writing one, as
    // below for 6, raises.
    EXPECT_EQ(store->GetTaxRate(7), Currency());
    EXPECT_EQ(store->GetTaxRate(-1), Currency());

    store->SetTaxRate(2, cur("13.75"));
    EXPECT_EQ(store->GetTaxRate(2), cur("13.75"));
    EXPECT_EQ(dumpTable(data + "/O7SETUP.DBF").value(1), "0\t10.00\t13.75\t15.00\t7.25\t0.00\t1");
    EXPECT_THROW(store->SetTaxRate(6, cur("1")), AssertionFailure);

    // Read once per run.
    TStore other(*ini, *lini, services.Services());
    // This first read loads the rates of the second store object. Once the file is removed it
    // still answers rate 3 from memory, while a third object that has read nothing must raise.
    EXPECT_EQ(other.GetTaxRate(2), cur("13.75"));
    QFile::remove(data + "/O7SETUP.DBF");
    EXPECT_EQ(other.GetTaxRate(3), cur("15"));
    TStore third(*ini, *lini, services.Services());
    EXPECT_THROW(third.GetTaxRate(1), dbf::DbfError);
}

// ---- store number and printers ----

struct IdentityCase {
    const char *name;
    // True changes the terminal ID, false the store number.
    bool termId;
    const char *value;
    // The reply given when the user is asked whether to move the printers.
    bool answer;
    const char *portIds; // of RCPT1, KITCH1, RCPT2, RCPT3
};

class IdentityChange : public StoreTest, public ::testing::WithParamInterface<IdentityCase> {};

// Gives the ninth field of each record, joined by blanks. The loop starts at 1 to skip the
// structure row.
QString portIds(const QString &table)
{
    QStringList ids;
    const QStringList rows = dumpTable(table);
    for (qsizetype i = 1; i < rows.size(); ++i)
        ids << rows[i].split(u'\t').value(8);
    return ids.join(u' ');
}

TEST_P(IdentityChange, AsksToMoveThePrintersOfTheOldIdentity)
{
    const IdentityCase &c = GetParam();
    Answer = c.answer;
    if (c.termId)
        lini->SetTermID(c.value);
    else
        store->SetStoreNumber(c.value);
    EXPECT_EQ(asked, QStringList({"Printer Configuration: Do you want to transfer the printers associated "
                                  "with this terminal?"}));
    // An owner is the store number followed by the terminal ID, so this terminal begins as 100 and
    // 000, "100000". Printers of other owners must stay as they are whatever the answer.
    EXPECT_EQ(portIds(data + "/PRNTPORT.DBF"), c.portIds);
    // A new store object shows that the new number or ID was saved. That holds for the answer no
    // as well, which concerns the printers alone.
    auto again = makeLIni();
    EXPECT_EQ(c.termId ? again->GetTermID() : again->GetStoreNumber(), QString(c.value).left(3));
}

// StoreYes is given "2001", which is cut to 200, so the two printers of "100000" move to "200000".
// TermYes moves the same two to "100001". RCPT2 and RCPT3 belong to other owners and do not change
// in any case.
INSTANTIATE_TEST_SUITE_P(
    Answers, IdentityChange,
    ::testing::Values(IdentityCase{"StoreYes", false, "2001", true, "200000 200000 100001 200000"},
                      IdentityCase{"StoreNo", false, "200", false, "100000 100000 100001 200000"},
                      IdentityCase{"TermYes", true, "001", true, "100001 100001 100001 200000"}),
    [](const auto &row) { return row.param.name; });

TEST_F(StoreTest, SameStoreNumberAsksNothingAndOpensOnce)
{
    // 100 is already the stored number, so no question is asked, but the first call still opens
    // the store. The second call finds it open and does nothing.
    store->SetStoreNumber("100");
    store->SetStoreNumber("100");
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(opened, QStringList({"100"}));
    EXPECT_EQ(store->StoreNumber, "100");
    EXPECT_EQ(portIds(data + "/PRNTPORT.DBF"), "100000 100000 100001 200000");

    store->SetStoreNumber("300");
    EXPECT_EQ(opened, QStringList({"100", "300"}));
    QString seen;
    // The published number is read from another thread, as a reader outside the main thread would
    // do. The join makes sure the text is complete before it is compared.
    std::thread([&seen, this] { seen = store->PublishedStoreNumber(); }).join();
    EXPECT_EQ(seen, "300");
}

// ---- update import ----

QByteArray content(const QString &name)
{
    // The file's own name is part of its contents, so a copy under a new name still tells which
    // source it came from.
    return "contents of " + name.toLatin1() + QByteArray(100, '.');
}

// One import: the call, the settings it meets, the files before and after, and whether the server
// is asked to apply them.
struct UpdateCase {
    const char *name;
    int trigger;
    // The import runs when this setting equals the trigger. In the cases below a trigger of 0 also
    // runs it with a setting of 3.
    int updateStock;
    const char *storeId;
    const char *storeNumber;
    bool otherFolder;             // the files lie in a folder the user picked
    std::vector<const char *> before;  // files in the update folder
    std::vector<const char *> after;   // files of the data folder afterwards
    bool sends;
};

class UpdateImport : public StoreTest, public ::testing::WithParamInterface<UpdateCase> {};

QStringList dataFiles(const QString &folder)
{
    // Sorted by name, so the result can be compared with a fixed list.
    return QDir(folder).entryList({"PLUPD*", "STUPD*"}, QDir::Files, QDir::Name);
}

TEST_P(UpdateImport, CopiesTheFilesOfTheStoreAndAsksTheServerToApplyThem)
{
    const UpdateCase &c = GetParam();
    ini->UpdateStock.SetValue(c.updateStock);
    ini->WriteString("Store", "ID", c.storeId);
    lini->WriteString("Store", "Number", c.storeNumber);
    const QString folder = c.otherFolder ? dir.path() + "/picked" : data;
    QDir().mkpath(folder);
    for (const char *name : c.before)
        writeFile(folder + "/" + name, content(name));

    store->UpdateStockAndPLU(c.trigger, folder);

    QStringList expected;
    for (const char *name : c.after)
        expected << name;
    EXPECT_EQ(dataFiles(data), expected);
    // Every target holds what its source held.
    const QString id = c.storeId, number = c.storeNumber;
    for (const QString &name : dataFiles(data)) {
        QString source = name;
        // Works back from target to source with the numbers exchanged: for ID 001 and store 100,
        // PLUPD100.DBF came from PLUPD001.DBF. The STUPD names carry just two digits and an
        // underscore, so STUPD10_.DBF came from STUPD00_.DBF.
        if (name.startsWith("PLUPD" + number))
            source = "PLUPD" + id + name.mid(8);
        else if (name.startsWith("STUPD" + number.left(2) + "_"))
            source = "STUPD" + id.left(2) + name.mid(7);
        EXPECT_EQ(readFile(data + "/" + name), content(source)) << name.toStdString();
    }
    if (c.otherFolder) {
        // Files from a picked folder are copied and stay there, while sources in the data folder
        // itself are gone after the import, as the NewSale case lists.
        EXPECT_EQ(dataFiles(folder).size(), qsizetype(c.before.size())); // sources kept
    }
    const QString request = "STORE\u00A6" + QString(c.storeNumber).left(3) + "\u00A6UPDATE (10, 1)";
    EXPECT_EQ(sent, c.sends ? QStringList({request}) : QStringList());
}

// With an ID equal to the store number the files already have their target names, and the request
// is still sent; the same goes for missing sources. An ID or number with a character such as a
// slash or blank stops the import before any file is touched, as both go into file names.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateImport,
    ::testing::Values(
        UpdateCase{"NewSale", 2, 2, "001", "100", false,
                   {"PLUPD001.DBF", "PLUPD001.DBT", "STUPD00_.DBF", "STUPD00_.DBT"},
                   {"PLUPD100.DBF", "PLUPD100.DBT", "STUPD10_.DBF", "STUPD10_.DBT"}, true},
        UpdateCase{"OtherTrigger", 2, 1, "001", "100", false,
                   {"PLUPD001.DBF", "STUPD00_.DBF"}, {"PLUPD001.DBF", "STUPD00_.DBF"}, false},
        UpdateCase{"IdIsTheStore", 1, 1, "100", "100", false,
                   {"PLUPD100.DBF", "STUPD10_.DBF"}, {"PLUPD100.DBF", "STUPD10_.DBF"}, true},
        UpdateCase{"MenuFromPickedFolder", 0, 3, "001", "100", true,
                   {"PLUPD001.DBF", "STUPD00_.DBT"}, {"PLUPD100.DBF", "STUPD10_.DBT"}, true},
        UpdateCase{"MissingSources", 3, 3, "001", "100", false, {}, {}, true},
        UpdateCase{"BadStoreId", 0, 0, "0/1", "100", false,
                   {"PLUPD001.DBF"}, {"PLUPD001.DBF"}, false},
        UpdateCase{"BadStoreNumber", 0, 0, "001", "1 0", false,
                   {"PLUPD001.DBF"}, {"PLUPD001.DBF"}, false}),
    [](const auto &row) { return row.param.name; });

TEST_F(StoreTest, BadStoreIdIsLogged)
{
    ini->WriteString("Store", "ID", "0/1");
    store->UpdateStockAndPLU(0, data);
    // This stops the test on another count, because the first entry is indexed next.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("\"0/1\"")) << logged[0].toStdString();
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(StoreTest, FailedCopyKeepsTheSourcesAndSendsNothing)
{
    ini->UpdateStock.SetValue(2);
    const QByteArray big(256 * 1024, 'u');
    writeFile(data + "/PLUPD001.DBF", big);
    writeFile(data + "/PLUPD001.DBT", big);
    // An update from before lies under the target name. It must survive when the new copy cannot
    // be completed.
    writeFile(data + "/PLUPD100.DBF", "old update");

    // A short write: the file-size limit stands in for a full disk.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit sends SIGXFSZ, which would end the test process. With the signal
    // ignored, the write fails with an error that the import can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, to 64 KiB against sources of 256 KiB, so the old limit can
    // be restored afterwards without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    store->UpdateStockAndPLU(2, data);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(readFile(data + "/PLUPD001.DBF"), big);
    EXPECT_EQ(readFile(data + "/PLUPD001.DBT"), big);
    EXPECT_EQ(readFile(data + "/PLUPD100.DBF"), "old update");
    // No half-written target may remain, and no PLUPD100.DBT beside the old PLUPD100.DBF, as the
    // two files of one update belong together.
    EXPECT_EQ(dataFiles(data), QStringList({"PLUPD001.DBF", "PLUPD001.DBT", "PLUPD100.DBF"}));
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("PLUPD001.DBF")) << logged[0].toStdString();
}

TEST_F(StoreTest, TargetInUseIsNotReplaced)
{
    ini->UpdateStock.SetValue(2);
    writeFile(data + "/PLUPD001.DBF", content("PLUPD001.DBF"));
    const std::string target = QFile::encodeName(data + "/PLUPD100.DBF").toStdString();
    dbf::DbfTable::create(target, {"NAME;C;10;0"}, false);
    const QByteArray before = readFile(data + "/PLUPD100.DBF");
    {
        dbf::DbfTable merging;
        // The open table stands for another user of the target, such as a server still merging it.
        // It is closed at the end of this block, before the second attempt.
        merging.open(target);
        store->UpdateStockAndPLU(2, data);
    }
    EXPECT_EQ(readFile(data + "/PLUPD100.DBF"), before);
    EXPECT_TRUE(QFileInfo::exists(data + "/PLUPD001.DBF"));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(logged.size(), 1);

    // The first attempt kept the source, so the same call succeeds once the target is free: it
    // replaces the target, removes the source and sends one request.
    store->UpdateStockAndPLU(2, data);
    EXPECT_EQ(readFile(data + "/PLUPD100.DBF"), content("PLUPD001.DBF"));
    EXPECT_FALSE(QFileInfo::exists(data + "/PLUPD001.DBF"));
    EXPECT_EQ(sent.size(), 1);
}

// ---- the foundation ----

TEST_F(SettingsTest, TheFoundationMakesTheStoresAndConnectsTheirReaders)
{
    {
        // The foundation lives in an inner block, so the checks after it run when its stores are
        // gone.
        FoundationModules foundation(data, services.Server, services.Ui);
        TLIni &lini = foundation.LIni();
        TIni &ini = foundation.Ini();
        EXPECT_EQ(lini.MasterPath(), prog + "/TillexL.DBF");
        EXPECT_EQ(ini.MasterPath(), data + "/Tillex.DBF");
        EXPECT_EQ(ini.ReadCopyPath(), prog + "/Tillex.DBF");

        // The settings reader the foundation hands its objects reads both stores.
        HubSettings &settings = foundation.Settings();
        // The addresses must be equal: objects that get the services have to use the same reader,
        // or a value written through one would not be seen through the other.
        EXPECT_EQ(&foundation.Services().Settings, &settings);
        settings.writeString(HubSettings::Shared, "Store", "ShopServer", "fs1");
        EXPECT_EQ(ini.ReadString("Store", "ShopServer", ""), "fs1");
        lini.WriteString("Store", "TermID", "007");
        EXPECT_EQ(settings.readString(HubSettings::Terminal, "Store", "TermID", "000"), "007");

        // The rounding function takes no settings argument and gets its mode through the reader
        // the foundation connected. With the default 0, 1.23 becomes 1.25; with 1 it becomes 1.20.
        EXPECT_EQ(KavMiscFuncs::RoundCashPayment(cur("1.23")), cur("1.25"));
        ini.CashPaymentRounding.SetValue(1);
        EXPECT_EQ(KavMiscFuncs::RoundCashPayment(cur("1.23")), cur("1.20"));
    }
    // The mode was 1 when the foundation ended, yet the result is that of the default again. The
    // function must no longer reach into the store that was destroyed.
    EXPECT_EQ(KavMiscFuncs::RoundCashPayment(cur("1.23")), cur("1.25"));
}

TEST_F(SettingsTest, TheItemCacheAnswersTheMainLinksNoticesWhileItIsOpen)
{
    // The link is made outside the block and so outlives the foundation, which makes it possible
    // to look at its handlers afterwards.
    TPosChat link(nullptr, services.Services());
    services.Server.Main = &link;
    {
        FoundationModules foundation(data, services.Server, services.Ui);
        foundation.LIni().WriteString("Store", "Number", "102");
        // Creating the foundation does not connect anything to the link yet. Opening the item
        // cache does.
        EXPECT_FALSE(link.OnGetStoreNumber);
        foundation.Data().OpenItemCache();
        ASSERT_TRUE(link.OnGetStoreNumber);
        EXPECT_EQ(link.OnGetStoreNumber(), "102");
        EXPECT_TRUE(link.OnUpdateAllFromServer);
        EXPECT_TRUE(link.OnUpdatePLUFromServer);
    }
    // The handlers must be empty once the foundation is gone. One left in place would call into
    // destroyed objects at the link's next notice.
    EXPECT_FALSE(link.OnGetStoreNumber);
    EXPECT_FALSE(link.OnUpdateAllFromServer);
    EXPECT_FALSE(link.OnUpdatePLUFromServer);
}

} // namespace
