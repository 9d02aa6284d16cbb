/*
 * Checks the text files that VardoBI writes beside the till's tables when a sale header or line is
 * posted. The VardoExport fixture appends a record to a real table, posts it and hands the table
 * to the exporter, which asks a context callback for the switch, ids and data folder and then
 * appends comma-separated lines. A second fixture replaces that callback with one that reads the
 * settings stores. The callback is shared by the whole process, so each user has to clear it.
 */
#include "dbf/DbfTable.h"
#include "support/SchemaTables.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/till/SettingsTestSupport.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/VardoBI.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;
using norvik::test::readFile;

namespace {

class VardoExport : public testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(dir.path() + "/prog");
        QDir().mkpath(dir.path() + "/prog");
        QDir().mkpath(dir.path() + "/data");
        FreeConfig();
        context.enabled = true;
        context.storeId = "001";
        // The leading blank is deliberate: the exported lines must show 002 without it.
        context.termId = " 002";
        context.dataPath = dir.path() + "/data";
        // The callback reads the member at each call, so a test can change context between posts.
        VardoBI::SetContextSource([this] { return context; });
        head.open(test::createSiteTable(dir.path() + "/data", QStringLiteral("POSHEAD.DBF")));
        line.open(test::createSiteTable(dir.path() + "/data", QStringLiteral("POSLINE.DBF")));
    }
    void TearDown() override
    {
        // The callback points into this fixture and would dangle if it stayed set.
        VardoBI::SetContextSource({});
        FreeConfig();
        SetProgramFolder(QString());
    }

    // Appends and posts a header of a sale of store 100, number 42, 5 March 2024, clerk 7.
    void postHead(const char *type, const char *total,
                  std::initializer_list<std::pair<const char *, const char *>> more)
    {
        head.append();
        // Padded to the left as a number field is; the exported id uses the bare 42.
        head.setText("NUMBER", "       42");
        head.setText("TR_TYPE", type);
        head.setText("INVTOTAL", total);
        head.setDate("INVDATE", {2024, 3, 5, false, false});
        head.setText("CLERK", "7");
        head.setText("STORNUM", "100");
        for (const auto &[field, value] : more)
            head.setText(field, value);
        head.post();
        VardoBI::ExportPosHead(head);
    }
    void postLine(const char *code, const char *qty, const char *price, const char *discount)
    {
        line.append();
        line.setText("CODE", code);
        line.setText("TRSNUM", "42");
        line.setText("QTY", qty);
        line.setText("PRICE", price);
        line.setText("DISCOUNT", discount);
        line.post();
        VardoBI::ExportPosLine(line);
    }
    QByteArray file(const QString &name) const { return readFile(dir.path() + "/data/" + name); }

    QTemporaryDir dir;
    VardoBI::TContext context;
    dbf::DbfTable head;
    dbf::DbfTable line;
};

TEST_F(VardoExport, CashSaleLinesAreExact)
{
    // Numbers are written with "." whatever the locale says.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string that old points to.
    const std::string saved = old ? old : "C";
    // If this locale is not installed the call changes nothing, and the Qt default set above is
    // then the only German one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    postHead("pur", "12.50", {{"CASH_AMT", "20.00"}, {"CHANGE_AMT", "7.50"}, {"CUSTOMER", "  SHOPPER1 "}});
    postLine("ITEM1", "1.5", "8.3333", "0");
    // A quantity of zero leaves this line out of the details file, while the negative quantity of
    // ITEM3 is exported.
    postLine("ITEM2", "0", "1", "0");
    postLine("ITEM3", "-2", "0.5", "12.5");

    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(QLocale::c());

    // The id joins store 001, terminal 002 and number 42 into 00100242. The last column is the
    // record's own STORNUM, 100, not the store id of the context. The lower-case type "pur" is
    // accepted and becomes 1.
    EXPECT_EQ(file(VardoBI::TransactionFile),
              QByteArray("00100242,1,002,SHOPPER1,12.5,20240305000000,,7,,,,100\r\n"));
    // Cash is written net of change: 20.00 less 7.50 gives 12.5.
    EXPECT_EQ(file(VardoBI::PaymentMethodsFile), QByteArray("00100242,0,,12.5,001\r\n"));
    EXPECT_EQ(file(VardoBI::DetailsFile),
              QByteArray("00100242,ITEM1,1.5,8.3333,0,,,001\r\n00100242,ITEM3,-2,0.5,12.5,,,001\r\n"));
}

TEST_F(VardoExport, TendersAndTypes)
{
    postHead("CHG", "100",
             {{"CHQ_AMT", "10"},
              {"CHQ_NUM", "000123"},
              {"CCARD2_AMT", "40"},
              {"CCARD2_NUM", "4321"},
              {"CCARD5_AMT", "50"},
              {"CCARD5_NUM", "4111111111111234"},
              {"CASH_AMT", "0.25"}});
    postHead("LBY", "3", {{"VOUCH_AMT", "3"}});
    // CHG is written as type 2 and LBY as type 3; the column for the customer stays empty when
    // none is set.
    EXPECT_EQ(file(VardoBI::TransactionFile), QByteArray("00100242,2,002,,100,20240305000000,,7,,,,100\r\n"
                                                         "00100242,3,002,,3,20240305000000,,7,,,,100\r\n"));
    // A cash amount without change is the cash tendered; card numbers keep their last four.
    EXPECT_EQ(file(VardoBI::PaymentMethodsFile), QByteArray("00100242,0,,0.25,001\r\n"
                                                            "00100242,1,000123,10,001\r\n"
                                                            "00100242,4,4321,40,001\r\n"
                                                            "00100242,7,1234,50,001\r\n"
                                                            "00100242,2,,3,001\r\n"));
}

TEST_F(VardoExport, NothingWithoutTotalOrSwitch)
{
    // The switch is still on here, so it is the zero total that keeps this sale out.
    postHead("NS", "0", {{"CASH_AMT", "0"}});
    context.enabled = false;
    postHead("PUR", "5", {{"CASH_AMT", "5"}});
    postLine("ITEM1", "1", "5", "0");
    EXPECT_FALSE(QFile::exists(dir.path() + "/data/" + VardoBI::TransactionFile));
    EXPECT_FALSE(QFile::exists(dir.path() + "/data/" + VardoBI::PaymentMethodsFile));
    EXPECT_FALSE(QFile::exists(dir.path() + "/data/" + VardoBI::DetailsFile));
    // Posted again after a change: exported again.
    context.enabled = true;
    postHead("PUR", "5", {{"CASH_AMT", "5"}});
    postHead("PUR", "5", {{"CASH_AMT", "5"}});
    // The exporter does not look for duplicates: two posts of the same sale number give two lines.
    EXPECT_EQ(file(VardoBI::TransactionFile).count('\n'), 2);
}

TEST_F(VardoExport, LockedFileIsLoggedAndThePostGoesOn)
{
    const QString path = dir.path() + "/data/" + VardoBI::TransactionFile;
    // The child reports on ready once it has tried the lock, and holds on until the parent closes
    // release.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
        // Start and length are zeroed, which with SEEK_SET locks the whole file, however far it
        // grows.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        const char ok = ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        char c;
        // The read returns 0 when the last write end closes. The child therefore had to close its
        // own copy of release[1], or it would wait forever.
        while (::read(release[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char ok = '0';
    // No sale may be posted before the child has the lock, or the export would simply succeed.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    EXPECT_NO_THROW(postHead("PUR", "12.5", {{"CASH_AMT", "12.5"}}));
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);

    // The child's open created the file, so it exists but has no line in it.
    EXPECT_EQ(readFile(path), QByteArray());
    // The sale itself is in the table: a failed export costs the export line, not the record.
    EXPECT_EQ(head.recordCount(), 1u);
    const QByteArray log = readFile(Config().StatusFileName());
    EXPECT_TRUE(log.contains("Failed to update Vardo Business Intelligence file \"vbiTransaction.txt\""))
        << log.data();
    // The next sale's lines go through once the lock is free.
    postHead("PUR", "1", {{"CASH_AMT", "1"}});
    // One line, not two: the line that failed earlier is not kept for a later try.
    EXPECT_EQ(readFile(path).count('\n'), 1);
}

TEST_F(VardoExport, AppendLineJoinsTrimmedValues)
{
    VardoBI::AppendLine(QStringLiteral("vbiOther.txt"), {" a ", "", "b"});
    VardoBI::AppendLine(QStringLiteral("vbiOther.txt"), {});
    // Values are trimmed and an empty one keeps its place between commas, while an empty list
    // writes no line at all.
    EXPECT_EQ(file(QStringLiteral("vbiOther.txt")), QByteArray("a,,b\r\n"));
    context.dataPath = dir.path() + "/missing";
    // AppendLine itself throws; it is the export of a posted sale that turns a failure into a log
    // entry.
    EXPECT_THROW(VardoBI::AppendLine(QStringLiteral("vbiOther.txt"), {"x"}), std::runtime_error);
}

} // namespace

namespace {

// The till's own context: the switch and store id of the shared store, the terminal id of the
// terminal store and the data folder.
class VardoTillSettings : public settings_test::SettingsTest {};

TEST_F(VardoTillSettings, SwitchStoreAndTerminalComeFromTheStores)
{
    auto ini = makeIni();
    auto lini = makeLIni();
    TStore store(*ini, *lini, services.Services());
    ini->WriteString(QStringLiteral("Store"), QStringLiteral("ID"), QStringLiteral("007"));
    lini->WriteString(QStringLiteral("Store"), QStringLiteral("TermID"), QStringLiteral("003"));
    // The lambda refers to locals of this test, so it has to be removed before they go out of
    // scope.
    VardoBI::SetContextSource([&] { return VardoBI::TillContext(*ini, *lini, store, services.Paths); });

    const std::string path = test::createSiteTable(data, QStringLiteral("POSLINE.DBF"));
    dbf::DbfTable line;
    line.open(path);
    line.append();
    line.setText("CODE", "ITEM");
    line.setText("TRSNUM", "5");
    line.setText("QTY", "2");
    line.post();
    VardoBI::ExportPosLine(line);
    const QString details = data + "/" + VardoBI::DetailsFile;
    EXPECT_FALSE(QFile::exists(details)); // the switch is off by default

    // The same callback stays in place; the next export sees the switch because the stores are
    // read again.
    ini->WriteBool(QStringLiteral("Options"), QStringLiteral("ExportToVardo"), true);
    VardoBI::ExportPosLine(line);
    // Store 007, terminal 003 and number 5 form the id. PRICE and DISCOUNT were never set and come
    // out as empty columns, not as zeros.
    EXPECT_EQ(readFile(details), QByteArray("0070035,ITEM,2,,,,,007\r\n"));
    VardoBI::SetContextSource({});
}

} // namespace
