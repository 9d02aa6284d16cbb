// The data module's services: creation and data folder, status log, locks, safe pack, amount writes,
// server numbers, sales-summary check, clerk drawer, surcharge and old temporary files.
#include "core/base/Exceptions.h"
#include "core/IniFile.h"
#include "support/TestFiles.h"
#include "support/TestRetry.h"
#include "support/till/DataTestSupport.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace norvik;
using namespace data_test;
using norvik::test::setFileTime;

namespace {

std::string path(const QString &p)
{
    return LocalPath(p);
}

using DataModule = DataTest;

TEST_F(DataModule, CreationFindsTheDataFolderAndLogs)
{
    // The temporary QFile closes at the end of the statement, leaving an empty file whose time can
    // then be set.
    QFile(prog + "/TIS_a.TMP").open(QIODevice::WriteOnly);
    QFile(prog + "/tis_b.tmp").open(QIODevice::WriteOnly);
    QFile(prog + "/TIS_c.TMP").open(QIODevice::WriteOnly);
    ASSERT_TRUE(setFileTime(prog + "/TIS_a.TMP", QDateTime::currentDateTime().addDays(-3)));
    ASSERT_TRUE(setFileTime(prog + "/tis_b.tmp", QDateTime::currentDateTime().addDays(-1)));

    TDM &m = makeDM();
    EXPECT_EQ(till.Paths.DataPath, data + "/");
    EXPECT_TRUE(m.tPrntCode.Active());
    EXPECT_FALSE(m.tPosSetup.Active());
    for (TDbfDataSet *ds : m.DataSets())
        EXPECT_EQ(ds->DatabaseName, data + "/") << ds->Name.toStdString();
    EXPECT_TRUE(asked.isEmpty());

    // The files are three days, one day and no days old. One goes and two stay, so the age limit
    // lies between one and three days.
    m.DeleteOldTisFiles();
    EXPECT_FALSE(QFile::exists(prog + "/TIS_a.TMP"));
    EXPECT_TRUE(QFile::exists(prog + "/tis_b.tmp"));
    EXPECT_TRUE(QFile::exists(prog + "/TIS_c.TMP"));
    // The closing log line is written when the module is destroyed, so this must come before the
    // log is read.
    dm.reset();

    // The log ends with a line break, so a plain split would add an empty fourth entry.
    const QStringList lines = logText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << logText().toStdString();
    // No clerk yet: the date and time, two blanks, the text.
    const QRegularExpression line(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d  (.*)$)");
    QStringList texts;
    for (const QString &l : lines) {
        const auto match = line.match(l);
        ASSERT_TRUE(match.hasMatch()) << l.toStdString();
        texts << match.captured(1);
    }
    EXPECT_EQ(texts, (QStringList{"+===========DM.CREATE===========+", "Deleted 1 old TIS_ file(s).",
                                  "+============DM.FREE============+"}));
}

TEST_F(DataModule, ShowExceptionsAlsoShowsLogLines)
{
    TDM &m = makeDM();
    // The flag is set after creation, so the line logged while creating the module raises no box
    // and the list below holds a single entry.
    till.Trace.ShowExceptions = true;
    m.Log("something odd");
    EXPECT_EQ(boxes, QStringList{"Exception: something odd"});
    EXPECT_TRUE(logText().endsWith("  something odd\n"));
}

TEST_F(DataModule, AsksForTheFolderWhilePosSetupIsMissing)
{
    const QString other = dir.path() + "/other";
    // The copy is made before POSSETUP.DBF is removed, so the other folder is still a valid data
    // folder.
    ASSERT_TRUE(copyFolder(data, other));
    QFile::remove(data + "/POSSETUP.DBF");
    // YES makes the module look again. The file is still missing, so it asks a second time, and NO
    // then leads to the folder callback below.
    answers = {true, false}; // the server was started (still nothing), then a new path
    makeDM([&] { return other + "/PosSetup.dbf"; });
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.value(0), "Cannot find data path: Has the server machine been started?\r\n\r\n"
                              "Press YES once the server has started.\r\nPress NO to enter a new path.");
    // The callback returned a file name, and the data path is its folder part with the closing
    // slash kept. The tables and Halcyon.cfg must follow the same path.
    EXPECT_EQ(till.Paths.DataPath, other + "/");
    EXPECT_EQ(dm->tPrntCode.DatabaseName, other + "/");
    EXPECT_EQ(QString(readFile(prog + "/Halcyon.cfg")), "[Alias]\r\nPOSPATH=" + other + "/\r\n");
}

TEST_F(DataModule, CancellingTheFolderDialogEndsSilentlyAndWritesNothing)
{
    QFile::remove(data + "/POSSETUP.DBF");
    // Read before the attempt, so that the comparison below covers the whole file and not just the
    // alias.
    const QByteArray halcyon = readFile(prog + "/Halcyon.cfg");
    answers = {false};
    // An empty name from the callback stands for a cancelled dialog. Creation then ends with
    // SilentAbort before the path is set or the first log line is written.
    EXPECT_THROW(makeDM([] { return QString(); }), SilentAbort);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(readFile(prog + "/Halcyon.cfg"), halcyon);
    EXPECT_TRUE(till.Paths.DataPath.isEmpty());
    EXPECT_FALSE(logText().contains("DM.CREATE"));
}

TEST_F(DataModule, SetDataPathReportsAndClosesOpenTables)
{
    TDM &m = makeDM();
    const QString other = dir.path() + "/other";
    ASSERT_TRUE(copyFolder(data, other));
    // Creation leaves tPrntCode open but not this table. So this one is reported and closed, while
    // tPrntCode moves to the new folder without a message and is open again afterwards.
    m.tPosHead.Open();
    // The path is passed without a closing slash, and SetDataPath adds it, as the checks on
    // DatabaseName show.
    m.SetDataPath(other);
    EXPECT_EQ(boxes, QStringList{"SetDataPath in DATA.PAS: Table unexpectedly found open : POSHEAD.DBF"});
    EXPECT_FALSE(m.tPosHead.Active());
    EXPECT_EQ(m.tPosHead.DatabaseName, other + "/");
    EXPECT_TRUE(m.tPrntCode.Active());
    EXPECT_EQ(m.tPrntCode.FilePath(), other + "/PRNTCODE.DBF");
    EXPECT_EQ(readProfileString(prog + "/Halcyon.cfg", "Alias", "POSPATH"), other + "/");
}

// ---- amounts ----

struct AmountCase {
    // A field spec reads name;type;width;decimals. The width counts every character stored,
    // including the sign and the decimal point.
    const char *spec;
    const char *amount;
    bool written;
};

// Both tests below run over the same list of cases, so writing through the field and writing into
// record bytes are held to one rule.
class AmountWidth : public DataTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountWidth, WrittenOnlyWhenItFits)
{
    const AmountCase c = GetParam();
    dbf::DbfTable::create(path(data + "/AMOUNTS.DBF"), {"NAME;C;4;0", std::string(c.spec)}, true);
    TDM &m = makeDM();
    m.tGeneric.TableName = "AMOUNTS.DBF";
    m.tGeneric.Open();
    m.tGeneric.Append();
    m.tGeneric.SetAsString("NAME", "row");
    const Currency amount = Currency::parse(c.amount);
    bool answer = true;
    EXPECT_NO_THROW(answer = m.SetCurrencyField(m.tGeneric, "AMOUNT", amount));
    EXPECT_EQ(answer, c.written);
    // The row is posted after a refusal too, so that the dump shows what a refused write leaves in
    // the file.
    m.tGeneric.Post();
    m.tGeneric.Close();

    const QStringList rows = dumpTable(data + "/AMOUNTS.DBF");
    ASSERT_EQ(rows.size(), 2);
    // NAME is the first column, so the part after the first tab is the amount as stored.
    const QString stored = rows[1].section('\t', 1);
    const QString message = QStringLiteral("TDM.SetCurrencyField - %1 does not fit AMOUNTS.DBF.AMOUNT")
                                .arg(QString::fromStdString(amount.toPlain()));
    if (c.written) {
        EXPECT_EQ(Currency::parse(stored.toStdString()), amount) << stored.toStdString();
        EXPECT_FALSE(logText().contains("does not fit"));
    } else {
        // A refused amount must not leave cut-off digits behind: the field stays blank or reads as
        // zero.
        EXPECT_TRUE(stored.isEmpty() || Currency::parse(stored.toStdString()).isZero())
            << stored.toStdString();
        EXPECT_TRUE(logText().contains(message)) << logText().toStdString();
    }
}

// With width 10 and 2 decimals, 9999999.99 takes exactly ten characters. The minus sign costs one
// digit, so -999999.99 just fits and -1000000.00 needs eleven. In a field of width 1, "7" fits and
// "-1" does not. 922337203685477 is the largest whole number that a 64-bit count of
// ten-thousandths can hold.
INSTANTIATE_TEST_SUITE_P(Fields, AmountWidth,
                         ::testing::Values(AmountCase{"AMOUNT;N;10;2", "9999999.99", true},
                                           AmountCase{"AMOUNT;N;10;2", "10000000.00", false},
                                           AmountCase{"AMOUNT;N;10;2", "-999999.99", true},
                                           AmountCase{"AMOUNT;N;10;2", "-1000000.00", false},
                                           // Rounded to 2 decimals it would need an eighth digit.
                                           AmountCase{"AMOUNT;N;10;2", "9999999.995", false},
                                           AmountCase{"AMOUNT;N;1;0", "-1", false},
                                           AmountCase{"AMOUNT;N;1;0", "7", true},
                                           AmountCase{"AMOUNT;N;20;0", "922337203685477", true},
                                           AmountCase{"AMOUNT;N;20;0", "-922337203685477", true}));

// The same rule on a record's bytes by field handle, as rows read in bulk are changed: the bytes
// the row being edited gets, or the record untouched.
TEST_P(AmountWidth, RecordBytesTakeTheSameRule)
{
    const AmountCase c = GetParam();
    dbf::DbfTable::create(path(data + "/AMOUNTS.DBF"), {"NAME;C;4;0", std::string(c.spec)}, true);
    TDM &m = makeDM();
    m.tGeneric.TableName = "AMOUNTS.DBF";
    m.tGeneric.Open();
    m.tGeneric.Append();
    const TDM::CurrencyField field = TDM::CurrencyFieldOf(m.tGeneric, "AMOUNT");
    const Currency amount = Currency::parse(c.amount);
    // This is a copy of the appended row's bytes, so changes to it do not reach the row being
    // edited.
    std::string record(m.tGeneric.Table().table().recordBytes());
    const std::string blank = record;
    // The amount in the new row is blank and counts as zero, so adding gives the amount itself and
    // the same cases apply as for setting.
    EXPECT_EQ(m.AddCurrencyField(m.tGeneric, record, field, amount), c.written);
    if (c.written) {
        // Setting the same amount on the edited row supplies the bytes to compare with. The byte
        // version must match them exactly, padding included.
        ASSERT_TRUE(m.SetCurrencyField(m.tGeneric, field, amount));
        EXPECT_EQ(record, m.tGeneric.Table().table().recordBytes());
        EXPECT_EQ(field.In(record), amount);
    } else {
        EXPECT_EQ(record, blank);
        EXPECT_TRUE(logText().contains("does not fit AMOUNTS.DBF.AMOUNT")) << logText().toStdString();
    }
    // The appended row was needed for its buffer alone and is dropped without being posted.
    m.tGeneric.Cancel();
}

TEST_F(DataModule, AddCurrencyFieldPassesARefusalOn)
{
    dbf::DbfTable::create(path(data + "/AMOUNTS.DBF"), {"AMOUNT;N;6;2"}, true);
    TDM &m = makeDM();
    m.tGeneric.TableName = "AMOUNTS.DBF";
    m.tGeneric.Open();
    m.tGeneric.Append();
    // Width 6 with 2 decimals holds at most 999.99. 600.50 plus 399.49 reaches exactly that, and
    // one more cent would make 1000.00, which needs seven characters. The refused call leaves the
    // sum as it was.
    EXPECT_TRUE(m.AddCurrencyField(m.tGeneric, "AMOUNT", Currency::parse("600.50")));
    EXPECT_TRUE(m.AddCurrencyField(m.tGeneric, "AMOUNT", Currency::parse("399.49")));
    EXPECT_FALSE(m.AddCurrencyField(m.tGeneric, "AMOUNT", Currency::parse("0.01")));
    EXPECT_EQ(m.tGeneric.AsCurrency("AMOUNT"), Currency::parse("999.99"));
    // On bytes: a sum past the largest amount is refused as an overflow.
    const TDM::CurrencyField field = TDM::CurrencyFieldOf(m.tGeneric, "AMOUNT");
    std::string record(m.tGeneric.Table().table().recordBytes());
    Currency before;
    // The sum of 999.99 and the largest amount cannot be formed at all, so the log text differs
    // from the "does not fit" one. The old value is handed back through the last argument even
    // though the call is refused.
    EXPECT_FALSE(m.AddCurrencyField(m.tGeneric, record, field, Currency::max(), &before));
    EXPECT_EQ(before, Currency::parse("999.99"));
    EXPECT_TRUE(logText().contains("TDM.AddCurrencyField - AMOUNTS.DBF.AMOUNT plus")) << logText().toStdString();
    EXPECT_EQ(field.In(record), Currency::parse("999.99"));
    m.tGeneric.Cancel();
}

// ---- locks and packs ----

TEST_F(DataModule, RLockRetriesThenLogs)
{
    TDM &m = makeDM();
    addRow(m.tPrntPort, {{"PORTNAME", "LPT1"}});
    // The table has one row, so opening it stands on record 1, the record that the peer and the
    // second table lock below.
    m.tPrntPort.Open();
    ASSERT_FALSE(m.tPrntPort.Eof());

    // Ten tries are nine waits of 50 ms.
    test::RetryWaits retries;
    const std::vector<std::chrono::milliseconds> nineWaits(9, std::chrono::milliseconds(50));
    {
        Peer peer;
        // The peer holds the lock until it goes out of scope at the end of this block, which frees
        // the record for the next part.
        ASSERT_TRUE(peer.start({"lock", m.tPrntPort.FilePath(), "1"}));
        EXPECT_FALSE(m.RLock(m.tPrntPort));
        EXPECT_EQ(retries.waits(), nineWaits);
        EXPECT_TRUE(logText().contains("  TDM.RLock - Failed on PRNTPORT.DBF\n"));
    }

    // The same with the lock held by another open of the table in this process.
    dbf::DbfTable other;
    other.open(path(m.tPrntPort.FilePath()));
    ASSERT_TRUE(other.tryLockRecord(1));
    // Without clearing, the nine waits of the first attempt would be counted again in the
    // comparison below.
    retries.clear();
    EXPECT_FALSE(m.RLock(m.tPrntPort));
    EXPECT_EQ(retries.waits(), nineWaits);
    // Closing the table gives up its record lock, so the next attempt finds the record free.
    other.close();

    // Free: the first try takes it.
    retries.clear();
    EXPECT_TRUE(m.RLock(m.tPrntPort));
    EXPECT_TRUE(retries.waits().empty());
    // Editing and posting under the lock just taken shows that it does not block its own holder.
    m.tPrntPort.Edit();
    m.tPrntPort.SetAsString("PORTNAME", "COM1");
    m.tPrntPort.Post();
    m.tPrntPort.Close();
    EXPECT_EQ(dumpTable(m.tPrntPort.FilePath()).value(1).section('\t', 2, 2), "COM1");
}

TEST_F(DataModule, SafePackKeepsOneBlankRow)
{
    TDM &m = makeDM();
    m.tAutoText.Open();
    for (const char *reason : {"Broken", "Spilt"}) {
        m.tAutoText.Append();
        m.tAutoText.SetAsString("REASON", reason);
        m.tAutoText.Post();
    }
    // The loop has no Next: it relies on Delete moving on to the following row, and on Eof once
    // none is left.
    for (m.tAutoText.First(); !m.tAutoText.Eof();)
        m.tAutoText.Delete();

    // SafePack refuses a table that is open in this module, so callers must close it first.
    EXPECT_FALSE(m.SafePack(m.tAutoText));
    EXPECT_EQ(boxes, QStringList{"Safe Pack Failed: Open table can not be packed - Table AUTOTEXT.DBF"});
    m.tAutoText.Close();
    boxes.clear();

    EXPECT_TRUE(m.SafePack(m.tAutoText));
    EXPECT_TRUE(boxes.isEmpty());
    const QStringList rows = dumpTable(data + "/AUTOTEXT.DBF");
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    // The single tab separates two empty columns. Both deleted rows are gone, and a blank one
    // stands in their place.
    EXPECT_EQ(rows[1], "\t") << "one blank row";

    Peer peer;
    // Packing needs the file exclusively, so another holder that merely has it open is enough to
    // make it fail. The table must be left closed afterwards.
    ASSERT_TRUE(peer.start({"open", data + "/AUTOTEXT.DBF"}));
    EXPECT_FALSE(m.SafePack(m.tAutoText));
    EXPECT_EQ(boxes, QStringList{"Safe Pack Failed: Could not get exclusive access to AUTOTEXT.DBF"});
    EXPECT_FALSE(m.tAutoText.Active());
}

// ---- server numbers ----

TEST_F(DataModule, TransactionAndOrderNumbers)
{
    TDM &m = makeDM();
    replies.insert("GLOBAL", {bar("NUMBER|42"), bar("STAT|OK|3")});
    // The same server number comes back in two forms: right-aligned to nine characters for a
    // transaction, and unpadded for GetPizzaNumber.
    EXPECT_EQ(m.GetTransactionNumber(), "       42");
    EXPECT_EQ(m.GetPizzaNumber(), "42");
    EXPECT_EQ(sent, (QStringList{"GLOBAL|TRANS", "GLOBAL|PIZZA"}));
    EXPECT_EQ(timeOuts, (QList<int>{3, 3}));

    // This takes the place of the reply above. It has no NUMBER part and its status is not OK, so
    // both calls must raise instead of returning an empty number.
    replies.insert("GLOBAL", {bar("STAT|fMain.Global_Trans - NEXTRANS.DBF holds no record")});
    EXPECT_THROW(m.GetTransactionNumber(), SilentAbort);
    EXPECT_THROW(m.GetPizzaNumber(), SilentAbort);
}

// ---- sales summary, drawer, surcharge ----

TEST_F(DataModule, ClerkDrawerAndSalesSummaryCheck)
{
    TDM &m = makeDM();
    // Rows of category 5 are the clerks, and P4 holds the drawer. The number is stored with
    // leading blanks and asked for as " 01 ", so blanks around it must not matter.
    addRow(m.tTrSum, {{"CATEG", "5"}, {"NUMBR", "   01"}, {"DESCRIP", "ANN"}, {"P4", "Drawer2"}});
    addRow(m.tTrSum, {{"CATEG", "5"}, {"NUMBR", "02"}, {"DESCRIP", "BOB"}});
    addRow(m.tTrSum, {{"CATEG", "1"}, {"NUMBR", "   03"}, {"P4", "NotAClerk"}});
    store->SetDrawerPort("COM7");

    QString drawer;
    m.GetClerkDrawer(" 01 ", false, drawer);
    EXPECT_EQ(drawer, "Drawer2");
    // Clearing first makes sure that an empty result comes from the call and is not left over from
    // the one before.
    drawer.clear();
    m.GetClerkDrawer("02", false, drawer);
    EXPECT_EQ(drawer, "");
    // With the second argument true, a clerk who has no drawer gets the store's port. With false,
    // as just before, the result stays empty.
    m.GetClerkDrawer("02", true, drawer);
    EXPECT_EQ(drawer, "COM7");
    drawer.clear();
    // Number 03 exists in category 1 alone. Its P4 must not be taken, so the store's port is used.
    m.GetClerkDrawer("03", true, drawer);
    EXPECT_EQ(drawer, "COM7") << "a department row is not a clerk";
    m.GetClerkDrawer("", true, drawer);
    EXPECT_EQ(drawer, "COM7") << "no clerk signed on";
    addRow(m.tTrSum, {{"CATEG", "5"}, {"NUMBR", ""}, {"P4", "Till0"}});
    drawer.clear();
    m.GetClerkDrawer("  ", false, drawer);
    EXPECT_EQ(drawer, "Till0") << "the blank number, by its key";
    // The lookups must leave the table closed, since CheckTrSum below raises when it finds it
    // open.
    EXPECT_FALSE(m.tTrSum.Active());

    m.tTrSum.Open();
    try {
        m.CheckTrSum("X");
        // Reaching this line means that nothing was raised, which the catch block alone would not
        // report.
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), "TRSUM unexpectedly active in X");
    }
    m.tTrSum.Close();
    // The table is closed again by now, so the changed index name is what sets off the second
    // assertion.
    m.tTrSum.SetIndexName("TRNUM456");
    try {
        m.CheckTrSum("X");
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), "TRSUM lost index  in X");
    }
}

TEST_F(DataModule, SurchargeOfTodayByStoreMask)
{
    TDM &m = makeDM();
    const QDate today = QDate::currentDate();
    // The table is opened and closed for each row, so it is closed when GetSurchargePercent is
    // called.
    auto add = [&](const QString &mask, const QDate &date, const char *perc) {
        m.tSurcharge.Open();
        m.tSurcharge.Append();
        m.tSurcharge.SetAsString("STORE", mask);
        m.tSurcharge.SetAsDate("DATE", date);
        m.tSurcharge.SetAsCurrency("PERC", Currency::parse(perc));
        m.tSurcharge.Post();
        m.tSurcharge.Close();
    };
    // This mask fits every store, so were the date ignored, yesterday's 50 percent could show up
    // in the results below.
    add("???", today.addDays(-1), "50");
    add("1??", today, "8");
    add("???", today, "10");

    lini->SetStoreNumber("123");
    EXPECT_EQ(m.GetSurchargePercent().raw(), 80000);
    lini->SetStoreNumber("200");
    EXPECT_EQ(m.GetSurchargePercent().raw(), 100000);
    EXPECT_FALSE(m.tSurcharge.Active());

    // A mask shorter than three characters applies to every store.
    m.tSurcharge.Open();
    // The first row is yesterday's 50 percent. Dated today, it comes ahead of the other two.
    m.tSurcharge.First();
    m.tSurcharge.Edit();
    m.tSurcharge.SetAsDate("DATE", today);
    // Past the STORE field's own check, as an older table may hold it.
    m.tSurcharge.Table().table().setText("STORE", "9");
    m.tSurcharge.Post();
    m.tSurcharge.Close();
    // Compared by character, "9" would not fit store 200. The short mask applies all the same, and
    // 50 percent is 500000 in raw form.
    EXPECT_EQ(m.GetSurchargePercent().raw(), 500000);
}

TEST_F(DataModule, TableCreatorBuildsFromFieldSpecs)
{
    TDM &m = makeDM();
    m.tGeneric.TableName = "WORK.DBF";
    // The creator takes the file name and folder from the data set it is given, so TableName must
    // be set before Execute.
    m.tCreate.DataSet = &m.tGeneric;
    m.tCreate.FieldSpecs = {"CODE;C;5;0", "QTY;N;8;2", "WHEN;D;8;0", "OK;L;1;0"};
    m.tCreate.Execute();
    // The dump starts with a line of field specs. No other line follows, so the new table has no
    // rows.
    EXPECT_EQ(dumpTable(data + "/WORK.DBF"), QStringList{"CODE;C;5;0|QTY;N;8;2|WHEN;D;8;0|OK;L;1;0"});
    m.tCreate.FieldSpecs = {"BAD NAME;C;5;0"};
    // The blank inside the field name makes the spec invalid. It has to be rejected before the
    // existing WORK.DBF is touched, which the dump below confirms by still finding the table.
    EXPECT_ANY_THROW(m.tCreate.Execute());
    EXPECT_EQ(dumpTable(data + "/WORK.DBF").size(), 1) << "a bad spec replaces nothing";
}

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before the tests run and lives until main returns.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
