// Room charges to the three hotel systems: guest lists, the charge files and records written (read
// back as bytes and with python3-dbf), the refusals, and two processes appending at once.

#include "DebtorBooksFixture.h"

#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "support/TestFiles.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavIni.h"
#include "till/sale/modules/RoomCharges.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace norvik;
using namespace sale_test;

namespace {

// A file that can't be opened reads as "<missing>", so a test that expects an empty charge file
// fails when the file is gone instead of passing on two empty results.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole file. A failed open ends this helper, not the calling test, though the test
// is still marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class RoomChargesTest : public DebtorBooksTest {
protected:
    void SetUp() override
    {
        SetUpDebtors();
        // Questions take the scripted yes/no answers in order, then yes.
        till.Ui.OnAsked = [this](const QString &Name, const QStringList &) -> std::optional<QString> {
            if (Name != u"MessageYesNo")
                return std::nullopt;
            // An empty list means yes, so tests that queue nothing agree to whatever is asked, and
            // a queued "false" refuses just the question it lines up with.
            return yesNo.isEmpty() ? QStringLiteral("true") : yesNo.takeFirst();
        };
        ASSERT_TRUE(hotelDir.isValid());
        hotel = hotelDir.path();
        // Category rows that give the line groups their names. The number is padded to five
        // places, so "3" is stored as four blanks and a 3. The comma in "Bar,Grill" is there to
        // show up as a blank in the HIRUM file, and there is no row for 0.
        for (const auto &[number, name] : {std::pair{"3", "Bar,Grill"}, std::pair{"5", "Food"}, std::pair{"7", "Misc"}})
            data_test::addRow(dm->tTrSum, {{"CATEG", "8"}, {"NUMBR", QString(number).rightJustified(5, u' ')},
                                           {"DESCRIP", name}});
        till.Paths.TermID = "002";
        // The fixed time appears day first in the HIRUM lines, as 02/01/2026 19:45:30, and as
        // 19:45 in the OZWIZ record.
        till.Clock.SetClock([] { return QDateTime(QDate(2026, 1, 2), QTime(19, 45, 30)); });
    }
    // Edits the first row of the setup table, which has to exist already. It can be called again
    // within a test to change the system or folder between posts.
    void setup(const QString &type, const QString &folder)
    {
        TDbfDataSet &s = dm->tPosSetup;
        s.Open();
        s.First();
        s.Edit();
        s.SetAsString("ROOMCHTYPE", type);
        s.SetAsString("ROOMCHGPTH", folder);
        s.Post();
        s.Close();
    }
    // Builds a new object over the fixture's shared sale, tenders and state, so what carries over
    // from one post to the next is in those, not in the room charge object.
    TRoomCharges rooms()
    {
        return TRoomCharges(SaleDataSource(*dm), *ini, *tenders, sale, *clerk, state, till.Ui, till.Clock,
                            [this] { return till.Paths.TermID; });
    }
    // Posts to the guest in Room with Category, as the clerk would pick it.
    bool post(const QString &room, int category = 0)
    {
        // The callback stands in for the clerk's guest list. It notes the list in offered, picks
        // the first entry whose room matches and returns false when none does. A charge refused
        // before the list is shown leaves offered as it was.
        return rooms().PostRoomCharge(
            [&](TRoomCharges::TSystem, const QStringList &entries, QString &entry, int &cat) {
                offered = entries;
                for (const QString &e : entries)
                    if (TRoomCharges::ParseEntry(e).Room == room) {
                        entry = e;
                        cat = category;
                        return true;
                    }
                return false;
            });
    }
    // Adds a line of quantity 1. The HIRUM tests depend on group, which is matched to the category
    // rows made in SetUp.
    void line(int group, const char *total, int dept = 1)
    {
        TISell l(&sale);
        l.CODE = "1";
        l.QTY = money("1");
        l.LINETOT = money(total);
        l.GROUP = group;
        l.DEPT = dept;
        sale.AddItem(l);
    }
    // Sets the items total, the sale total and the ROOM tender to one amount, so the room pays for
    // the whole sale. A test that wants mixed payment adds another tender afterwards.
    void roomTender(const char *amount)
    {
        tenders->SetItemsTotal(money(amount));
        tenders->SetSaleTotal(money(amount));
        tenders->SetAmount(TenderCatalogue::Get("ROOM"), money(amount));
    }
    QStringList boxes() const
    {
        QStringList out;
        // Fired entries start with the dialog's name. Cutting at the first bar turns
        // "MessageOk|Sorry|text" into "Sorry|text", and entries of other kinds are left out.
        for (const QString &f : till.Ui.Fired)
            if (f.startsWith("MessageOk|") || f.startsWith("MessageYesNo|"))
                out << f.section(u'|', 1);
        return out;
    }
    // A DBF guest table of the hotel folder.
    void guests(const QString &file, const QString &keyField, const QList<QStringList> &rows)
    {
        // Each row holds name, room and key, in that order. The key column is named by the caller
        // because MILLENIUM looks for FOLIO and OZWIZ for ACCOUNTNO.
        const std::string path = FileResolver::nativePath(hotel + "/" + file);
        dbf::DbfTable::createFromFields(path, {dbf::parseFieldSpec("NAME;C;30;0"), dbf::parseFieldSpec("ROOM;C;6;0"),
                                               dbf::parseFieldSpec(keyField.toStdString() + ";C;10;0")},
                                         true);
        dbf::DbfTable t;
        t.open(path);
        for (const QStringList &r : rows) {
            t.append();
            t.setText("NAME", r[0].toStdString());
            t.setText("ROOM", r[1].toStdString());
            t.setText(keyField.toStdString(), r[2].toStdString());
            t.post();
        }
        t.close();
    }
    // Creates the OZWIZ charge table without rows, so a single row after a post is the one the
    // post appended.
    void chargeTable()
    {
        dbf::DbfTable::createFromFields(
            FileResolver::nativePath(hotel + "/GuestChg.DBF"),
            {dbf::parseFieldSpec("ACCOUNTNO;C;10;0"), dbf::parseFieldSpec("DEPTNO;N;3;0"),
             dbf::parseFieldSpec("DEPTNAME;C;30;0"), dbf::parseFieldSpec("TERMINALNO;C;3;0"),
             dbf::parseFieldSpec("AMOUNT;N;10;2"), dbf::parseFieldSpec("TRANSTIME;C;5;0"), dbf::parseFieldSpec("OTHER;C;5;0")},
            true);
    }

    // QTemporaryDir replaces the Xs, so each test gets its own folder, which is removed again with
    // the fixture.
    QTemporaryDir hotelDir{"/tmp/rcXXXXXX"};
    QString hotel;
    QStringList offered;
    QStringList yesNo;
};

// ---- HIRUM ------------------------------------------------------------------------------------

TEST_F(RoomChargesTest, HirumGuestLinesAreParsedSortedAndNumbered)
{
    setup("HIRUM", hotel);
    // A name counts only when a second comma ends it: Jones and adams are read, while Smith gives
    // a blank name. The two lines without a comma are dropped. The file is found although its name
    // is cased differently here than in the other tests.
    writeFile(hotel + "/guest.DAT", "102,Jones,extra\r\n101,Smith\r\nno comma here\r\n103,adams,\n104\r\n");
    const auto entries = rooms().Guests();
    ASSERT_TRUE(entries);
    // Entries are name, room and number. The number is the place among the usable lines of the
    // file, so 103 gets 3, not 4. Sorting ignores case, which puts adams before Jones, and the
    // blank name comes first.
    EXPECT_EQ(*entries, (QStringList{"\t101\t2", "adams\t103\t3", "Jones\t102\t1"}));
}

TEST_F(RoomChargesTest, HirumSumsGroupsInOrderWithTheSurchargeOnTheDefault)
{
    struct Row {
        int sort;
        int fallback;
        const char *surcharge;
        QByteArray expected;
    };
    // The surcharge goes to the fallback category. With none there is no extra line; category 7
    // was not sold, so it gets a line of its own; 0 has no row, so its name is blank; 5 was sold,
    // so 5.50 and 2.00 become one line of 7.50.
    const Row rows[] = {
        {0, 0, "0",
         "101, Bar Grill, 1, 30.00, 002, 02/01/2026 19:45:30\r\n101, Food, 1, 5.50, 002, 02/01/2026 19:45:30\r\n"},
        {0, 7, "2",
         "101, Bar Grill, 1, 30.00, 002, 02/01/2026 19:45:30\r\n101, Food, 1, 5.50, 002, 02/01/2026 19:45:30\r\n"
         "101, Misc, 1, 2.00, 002, 02/01/2026 19:45:30\r\n"},
        {0, 0, "2",
         "101, Bar Grill, 1, 30.00, 002, 02/01/2026 19:45:30\r\n101, Food, 1, 5.50, 002, 02/01/2026 19:45:30\r\n"
         "101, , 1, 2.00, 002, 02/01/2026 19:45:30\r\n"},
        {0, 5, "2",
         "101, Bar Grill, 1, 30.00, 002, 02/01/2026 19:45:30\r\n101, Food, 1, 7.50, 002, 02/01/2026 19:45:30\r\n"},
    };
    setup("HIRUM", hotel + "/");
    writeFile(hotel + "/Guest.dat", "101,Smith\r\n");
    // The two lines of group 3 are not next to each other, so 10 and 20 make one 30.00 line only
    // if the group is summed over the whole sale.
    line(3, "10");
    line(5, "5.50");
    line(3, "20");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected.constData());
        // Posting appends, so the previous row's charges have to go before the bytes are compared.
        QFile::remove(hotel + "/Charges.dat");
        ini->HirumSort.SetValue(row.sort);
        ini->HirumDefault.SetValue(row.fallback);
        ini->RoomAmount.SetValue(money(row.surcharge));
        ini->RoomType.SetValue(1);
        roomTender("35.50");
        ASSERT_TRUE(post("101"));
        EXPECT_EQ(readAll(hotel + "/Charges.dat"), row.expected);
        EXPECT_EQ(state.GetSaleType(), "RCH");
        EXPECT_EQ(state.GetRoomNo(), "101");
        // After a post the ROOM tender equals the amount due, with or without a surcharge.
        EXPECT_EQ(tenders->Amount(TenderCatalogue::Get("ROOM")), tenders->GetAmountDue());
    }
}

TEST_F(RoomChargesTest, HirumRefundAmountsKeepTheSalesSign)
{
    setup("HIRUM", hotel);
    writeFile(hotel + "/Guest.dat", "101,Smith\r\n");
    // The existing last line has no line end. The post has to add one first, or the new charge
    // would run on from the old text.
    writeFile(hotel + "/Charges.dat", "earlier line without its end");
    line(5, "-12.25");
    roomTender("-12.25");
    state.EnterRefundMode();
    ASSERT_TRUE(post("101"));
    EXPECT_EQ(readAll(hotel + "/Charges.dat"),
              "earlier line without its end\r\n101, Food, 1, -12.25, 002, 02/01/2026 19:45:30\r\n");
}

TEST_F(RoomChargesTest, TrainingClerkWritesNothing)
{
    // The first option is the training right. Posting still succeeds and marks the sale as a room
    // charge, but the hotel's file is not created.
    ini->SetClerkOptions("100    7", "10000000000000000000");
    clerk->SetClerk("7");
    setup("HIRUM", hotel);
    writeFile(hotel + "/Guest.dat", "101,Smith\r\n");
    line(5, "4");
    roomTender("4");
    ASSERT_TRUE(post("101"));
    EXPECT_FALSE(QFile::exists(hotel + "/Charges.dat"));
    EXPECT_EQ(state.GetSaleType(), "RCH");
}

TEST_F(RoomChargesTest, RefusalsShowTheirMessageAndWriteNothing)
{
    struct Row {
        const char *type;
        bool blankFolder;
        QByteArray guestDat;
        QString box;
    };
    // A null guestDat means that the file is not there, unlike one holding blank lines. In the
    // last two rows neither the guest table nor the charge file exists: MILLENIUM reports the
    // charge file and OZWIZ the guest file.
    const Row rows[] = {
        {"HIRUM", true, "101,Smith\r\n", "Sorry|The room charge folder is not set up."},
        {"FIDELIO", false, "101,Smith\r\n", "Sorry|An unknown RoomCharge system is in use!"},
        {"HIRUM", false, "\r\n\r\n  \r\n", "Abort|Sorry, there are no guests on file!"},
        {"HIRUM", false, QByteArray(), "Abort|Sorry, there is no guest file available!"},
        {"MILLENIUM", false, QByteArray(), "Abort|Sorry, can't find the charge file!"},
        {"OZWIZ", false, QByteArray(), "Abort|Sorry, can't find the guest file!"},
    };
    line(5, "4");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.box.toStdString());
        QFile::remove(hotel + "/Guest.dat");
        if (!row.guestDat.isNull())
            writeFile(hotel + "/Guest.dat", row.guestDat);
        setup(row.type, row.blankFolder ? QString() : hotel);
        roomTender("4");
        till.Ui.Fired.clear();
        EXPECT_FALSE(post("101"));
        EXPECT_EQ(boxes(), QStringList{row.box});
        EXPECT_FALSE(QFile::exists(hotel + "/Charges.dat"));
    }
}

TEST_F(RoomChargesTest, MixedTendersAreRefused)
{
    setup("HIRUM", hotel);
    // No guest file is written here, yet the tender message is the only box, so the tenders are
    // checked before the guest list is read.
    roomTender("4");
    tenders->SetCash(money("1"));
    EXPECT_FALSE(post("101"));
    EXPECT_EQ(boxes(), QStringList{"Invalid method of payment|You cannot mix Room Charge with other payments !"});
}

TEST_F(RoomChargesTest, FieldsCannotForgeFieldsOrLines)
{
    // Comma, carriage return and line feed each become one blank, hence the two blanks before X.
    // The MILLENIUM form keeps the quote by doubling it, and turns the line feed into a blank.
    EXPECT_EQ(TRoomCharges::HirumField("Bar,Grill\r\nX"), "Bar Grill  X");
    EXPECT_EQ(TRoomCharges::MilleniumField("F\"1\n"), "\"F\"\"1 \"");
}

TEST_F(RoomChargesTest, TwoProcessesAppendWholeLines)
{
    // Each child appends 200 HIRUM lines through the same routine.
    const QString charges = hotel + "/Charges.dat";
    QList<QProcess *> children;
    for (const char *who : {"A", "B"}) {
        auto *p = new QProcess;
        // Starts this same test program again, limited to the child test, so two real processes
        // compete for the file.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=RoomChargesChild.Append", QString("--append=%1:%2").arg(charges, who)});
        children << p;
    }
    for (QProcess *p : children) {
        ASSERT_TRUE(p->waitForFinished(-1));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
        delete p;
    }
    const QList<QByteArray> lines = readAll(charges).split('\n');
    // 400 ended lines split at the line feed give 401 pieces, the last one empty. A torn or mixed
    // write would change this count or fail the whole-line comparison below.
    ASSERT_EQ(lines.size(), 401);
    int a = 0, b = 0;
    for (int i = 0; i < 400; ++i) {
        const QByteArray &l = lines[i];
        ASSERT_TRUE(l == "101, Bar, 1, 1.00, A, 02/01/2026 19:45:30\r" ||
                    l == "101, Bar, 1, 1.00, B, 02/01/2026 19:45:30\r")
            << l.constData();
        (l.contains(", A,") ? a : b)++;
    }
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 200);
}

// ---- MILLENIUM and OZWIZ ----------------------------------------------------------------------

TEST_F(RoomChargesTest, MilleniumAppendsOneQuotedLine)
{
    setup("MILLENIUM", hotel);
    guests("MILLGUES.DBF", "FOLIO", {{"Zed", "201", "F\"1"}, {"amy", "202", "F2"}});
    // The charge file has to exist beforehand, even if empty, or the charge is refused.
    writeFile(hotel + "/CHARGES.DAT", "");
    roomTender("12.5");
    ASSERT_TRUE(post("201", 4));
    // The numbers are the places in the guest table, kept after sorting by name: Zed is first in
    // the table but second in the list.
    EXPECT_EQ(offered, (QStringList{"amy\t202\t2", "Zed\t201\t1"}));
    EXPECT_EQ(readAll(hotel + "/CHARGES.DAT"), "\"F\"\"1\",\"Drinks\",\"1\",\"12.50\",\"002\"\r\n");
    EXPECT_EQ(state.GetGuestName(), "Zed");
}

TEST_F(RoomChargesTest, DamagedGuestTableIsShownAndNothingWritten)
{
    setup("MILLENIUM", hotel);
    writeFile(hotel + "/MILLGUES.DBF", "not a table at all");
    writeFile(hotel + "/Charges.dat", "");
    roomTender("3");
    EXPECT_FALSE(post("201"));
    EXPECT_EQ(boxes(), QStringList{"Abort|Sorry, the guest file can't be read!"});
    EXPECT_EQ(readAll(hotel + "/Charges.dat"), "");
}

TEST_F(RoomChargesTest, OzwizAppendsTheChargeRecord)
{
    setup("OZWIZ", hotel);
    guests("Guest.DBF", "ACCOUNTNO", {{"Ann", "301", "AC301"}});
    chargeTable();
    roomTender("20");
    // The category picked counts from 0, so 2 is written as department 3, "3 - Dinner".
    ASSERT_TRUE(post("301", 2));
    const auto rows = test::readDbfRows(hotel + "/GuestChg.DBF");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("ACCOUNTNO"), "AC301");
    EXPECT_EQ(rows[0].value("DEPTNO"), "3");
    EXPECT_EQ(rows[0].value("DEPTNAME"), "3 - Dinner");
    EXPECT_EQ(rows[0].value("TERMINALNO"), "002");
    EXPECT_EQ(rows[0].value("AMOUNT"), "20.00");
    EXPECT_EQ(rows[0].value("TRANSTIME"), "19:45");
}

TEST_F(RoomChargesTest, OzwizWithoutChargeTableAsks)
{
    setup("OZWIZ", hotel);
    guests("Guest.DBF", "ACCOUNTNO", {{"Ann", "301", "AC301"}});
    roomTender("20");
    // The first post takes this "false" and is refused. The second finds the list empty, gets yes
    // and goes through without creating a charge table.
    yesNo << "false";
    EXPECT_FALSE(post("301"));
    ASSERT_TRUE(post("301"));
    EXPECT_EQ(state.GetSaleType(), "RCH");
    EXPECT_FALSE(FileResolver::exists(hotel, "GuestChg.DBF"));
}

TEST_F(RoomChargesTest, OzwizChargeTableHeldElsewhereWaitsUntilNo)
{
    setup("OZWIZ", hotel);
    guests("Guest.DBF", "ACCOUNTNO", {{"Ann", "301", "AC301"}});
    chargeTable();
    const QByteArray before = readAll(hotel + "/GuestChg.DBF");
    data_test::Peer other;
    ASSERT_TRUE(other.start({"exclusive", hotel + "/GuestChg.DBF"}));
    roomTender("20");
    // Yes tries again and meets the same held table, then no gives up. That makes two questions,
    // after which the ROOM tender is back at zero and the table's bytes are unchanged.
    yesNo << "true";
    yesNo << "false";
    EXPECT_FALSE(post("301"));
    EXPECT_EQ(boxes().count("Waiting|Waiting for charge file!\r\nTry again?"), 2);
    EXPECT_TRUE(tenders->Amount(TenderCatalogue::Get("ROOM")).isZero());
    EXPECT_EQ(readAll(hotel + "/GuestChg.DBF"), before);
}

// The child of TwoProcessesAppendWholeLines: runs only with --append=<file>:<terminal>.
QString appendArgument;

TEST(RoomChargesChild, Append)
{
    // In a normal run there is no argument, so the test is skipped instead of writing to a file
    // without a name.
    if (appendArgument.isEmpty())
        GTEST_SKIP() << "run by TwoProcessesAppendWholeLines";
    // Everything before the last colon is the file, so a path that itself contains a colon is
    // still read whole.
    const QString file = appendArgument.section(u':', 0, -2);
    const QString who = appendArgument.section(u':', -1);
    for (int i = 0; i < 200; ++i)
        TRoomCharges::AppendLines(file, "101, Bar, 1, 1.00, " + who.toLatin1() + ", 02/01/2026 19:45:30\r\n", true);
}

} // namespace

// Has its own main because the parent test needs the application's path to start its children, and
// because the append argument must be known before the tests run. The 9 below is the length of
// "--append=".
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--append="))
            appendArgument = QString::fromLocal8Bit(argv[i] + 9);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
