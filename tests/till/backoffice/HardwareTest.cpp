// The hardware setup and fuel-pump rules without windows, and their pages offscreen: Ports.ini maps
// COM2-COM5 to pty pairs (COM1 to a missing device, COM6 to a pty that another holder has locked with
// flock, LPT1 to a FIFO); printers come from PRNTPORT.DBF through a print server whose requests reach
// the fake spooler; tables are read back by python3-dbf.
#include "support/DbfReader.h"
#include "support/SchemaTables.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestText.h"
#include "support/TestWait.h"
#include "support/till/PrintTestSupport.h"
#include "core/Halcyon.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/setup/S_FuelConfig.h"
#include "till/backoffice/pages/setup/S_Hardware.h"
#include "till/backoffice/data/FuelPumps.h"
#include "till/backoffice/hardware/Hardware.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/print/devices/ScaleReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QFile>
#include <dbf/DbfTable.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Dev = THardware::Device;
using Step = ScriptedPeer::Step;

// A box as the scripted user side records it.
QString box(const char *Text, const char *Caption)
{
    // The caption comes first in the result although it is the second argument: text "T" with
    // caption "C" gives "C: T".
    return QString::fromUtf8(Caption) + ": " + QString::fromUtf8(Text);
}

// The rows of a table as python3-dbf reads them: field name to value.
QList<QMap<QString, QString>> pythonRows(const QString &path)
{
    QString error;
    const std::optional<QByteArray> dump = dumpDbfTables({path}, &error);
    // A failed dump is reported here and gives an empty list, so callers carry on and fail on
    // their own checks instead of reading a missing value.
    EXPECT_TRUE(dump.has_value()) << error.toStdString();
    QList<QMap<QString, QString>> rows;
    if (!dump)
        return rows;
    const QList<QByteArray> lines = dump->split('\n');
    QStringList names;
    // The first line of the dump describes the fields, parted by bars; the name is what stands
    // before the first semicolon of each.
    for (const QByteArray &spec : lines.value(0).split('|'))
        names << QString::fromLatin1(spec.split(';').value(0));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at line breaks leaves an empty last piece when the dump ends in one, and that
        // must not become a row.
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> values = lines[i].split('\t');
        QMap<QString, QString> row;
        // Values are matched to names by position. A line with too few values gives empty strings
        // for the rest, since value() does not fail past the end.
        for (qsizetype f = 0; f < names.size(); ++f)
            row.insert(names[f], QString::fromLatin1(values.value(f)));
        rows << row;
    }
    return rows;
}

// SetUp builds the surroundings in order: the port map, the lock on COM6, the printer tables, the
// print server with its bar printer running, and only then the rules object under test. Its tests
// run under more than one suite name through the aliases further down.
class HardwareFixture : public PrintJobTest {
protected:
    void SetUp() override
    {
        PrintJobTest::SetUp();
        fifo = dir.path() + "/lpt1";
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray ini = "[Ports]\nCOM1=" + QFile::encodeName(dir.path() + "/no-such-tty") + "\n";
        PtyPair *ptys[] = {&com2, &com3, &com4, &com5, &com6};
        // The index runs from 0 to 4 and the port number is i + 2, so com2 is mapped as COM2 and
        // com6 as COM6.
        for (int i = 0; i < 5; ++i)
            ini += "COM" + QByteArray::number(i + 2) + "=" + QFile::encodeName(ptys[i]->path) + "\n";
        // The \x01 escape ends at the j because that is not a hex digit; a following text that
        // began with a to f would be swallowed into the escape.
        ini += "LPT1=" + QFile::encodeName(fifo) + "\nLPT2=\x01junk\n[DSR]\n";
        for (int i = 2; i <= 6; ++i)
            ini += "COM" + QByteArray::number(i) + "=on\n";
        writeFile(prog + "/Ports.ini", ini);
        TPortMap::SetFolder(prog);
        // Another program holds COM6.
        heldFd = ::open(QFile::encodeName(com6.path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(heldFd, 0);
        // The lock belongs to this open file description, so another open of the same pty
        // conflicts with it even inside this process. It lasts until heldFd is closed.
        ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);

        // This terminal's bar printer on COM5 and another terminal's kitchen printer.
        writePrinterTable(data, {PrinterRow{"CBAR", "C", "COM5", {}, "100001", "9600", "F", "Bar"},
                                 PrinterRow{"COTHER", "C", "COM1", {}, "100002", "9600", "F", "Office"}});
        // These two names are the printer types the tests can choose from.
        const std::string codes = createSiteTable(data, QStringLiteral("PRNTCODE.DBF"));
        dbf::DbfTable t;
        t.open(codes);
        for (const char *name : {"CASIO", "EPSON"}) {
            t.append();
            t.setText("NAME", name);
            t.post();
        }
        t.close();
        // The fake server's status lines name the same two printers as the table. Tests that
        // change the table do not change these lines.
        statusLines = {bar("CBAR|Bar|100001|"), bar("COTHER|Office|100002|")};

        TPrintServerSettings &s = ports.Settings();
        s.DataFolder = data;
        s.PrintFolder = printPath();
        s.PortId = QStringLiteral("100001");
        // Requests of the print server go through the test's chat connection, which is how they
        // reach the fake spooler and can be counted by redirects().
        s.RequestPath = [this](TRxTx &rx, int timeOut) { return chat->SendQuery(rx, timeOut); };
        s.Log = [](const QString &) {};
        // The bar printer's thread claims COM5 when it makes its driver.
        s.PrepareSerial = [this](TKAVCommDriver &) {
            // This runs on the printer's thread, so the flag is atomic, and it is set before the
            // notice so that the woken waiter finds it true.
            barDriver = true;
            barNotice.notify();
        };
        ports.StartPrinters();
        // Without this wait a test could look at the ports before the bar printer has taken COM5
        // and find it free.
        ASSERT_TRUE(barNotice.waitUntil([this] { return barDriver.load(); }));
        scale = std::make_unique<ScaleReader>(foundation->Store());
        // Pauses of the scale reader take no real time unless a test puts its own function here.
        scale->Sleep = [](int) {};
        THardware::Parts parts = THardware::PartsOf(*foundation, ports, *printer, *scale);
        parts.DataFolder = data;
        hw = std::make_unique<THardware>(parts);
        // With every port ticked, one missing from a list is missing because of its device or its
        // holder, not its tick.
        for (int i = 1; i <= 6; ++i)
            hw->TickPort(QStringLiteral("COM%1").arg(i), true);
        hw->TickPort(QStringLiteral("LPT1"), true);
        hw->TickPort(QStringLiteral("LPT2"), true);
    }

    void TearDown() override
    {
        // The rules object was given the scale and the printer ports, so it is destroyed before
        // the scale is and before the ports are stopped.
        hw.reset();
        scale.reset();
        ports.StopAll();
        // The descriptor is still -1 when SetUp stopped before opening the pty.
        if (heldFd >= 0)
            ::close(heldFd);
        // The port map's folder is static and would otherwise carry over to the next test,
        // pointing into this test's folder.
        TPortMap::SetFolder(QString());
        PrintJobTest::TearDown();
    }

    QString owner(const QString &port) const
    {
        // A usage line is the port, a tab and the holder, such as COM2 and Scales. Matching the
        // tab as well keeps COM1 from matching a longer port name that begins the same.
        for (const QString &line : THardware::PortUsageLines())
            if (line.startsWith(port + u'\t'))
                return line.section(u'\t', 1);
        return {};
    }
    QString local(const char *section, const char *key)
    {
        // The cache is dropped so that the value comes from storage. The default tells a key that
        // was never written from one stored empty, a difference the tests below depend on.
        foundation->LIni().ClearCache();
        return foundation->LIni().ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<unset>"));
    }
    QMap<QString, QString> printerRow(const QString &name)
    {
        for (const auto &row : pythonRows(data + "/PRNTPORT.DBF"))
            if (row.value("FILENAME") == name)
                return row;
        return {};
    }
    int redirects()
    {
        int n = 0;
        // The comparison adds 1 or 0. A request without lines yields an empty first line and is
        // not counted.
        for (const FakeServer::Request &r : server.requests())
            n += r.lines.value(0) == bar("PRINT|REDIRECT");
        return n;
    }
    // Redirects go without waiting for an answer: waits (each new request, up to the server's
    // time-out) until the server has taken Count of them.
    void awaitRedirects(int Count)
    {
        // The waiting happens in the condition, so the body is empty. A time-out ends the loop
        // silently, so callers check redirects() themselves afterwards.
        while (redirects() < Count && server.waitForRequests(int(server.requests().size()) + 1)) {
        }
    }
    TPrinterThread *thread(const QString &name) const
    {
        // Slot 0 means that no printer of that name was found.
        const int slot = ports.FindSlot(name);
        return slot ? ports.SlotThread(slot) : nullptr;
    }

    PtyPair com2, com3, com4, com5, com6;
    // The flag and the notice are declared before ports because its callback uses them from a
    // printer thread; destruction in reverse order keeps them alive longer than ports.
    std::atomic<bool> barDriver{false};
    Notice barNotice;
    QString fifo;
    int heldFd = -1;
    TPrinterPorts ports;
    std::unique_ptr<ScaleReader> scale;
    std::unique_ptr<THardware> hw;
};

// ---- ports and devices

using HardwarePage = HardwareFixture;

TEST_F(HardwarePage, OffersTickedPortsThatOpenAndNobodyHolds)
{
    hw->Show();
    // COM1 has no device, COM5 is the bar printer's, COM6 is locked by another program.
    EXPECT_EQ(hw->FreePorts(), QStringList({"None", "COM2", "COM3", "COM4"}));
    // A tick is stored at once, without waiting for Close, and changes the offered ports straight
    // away.
    hw->TickPort(QStringLiteral("COM4"), false);
    EXPECT_EQ(hw->FreePorts(), QStringList({"None", "COM2", "COM3"}));
    EXPECT_EQ(local("Port", "COM4"), "0");
    hw->TickPort(QStringLiteral("COM4"), true);
    EXPECT_EQ(local("Port", "COM4"), "1");
    EXPECT_TRUE(hw->DropDown(Dev::Scale).contains("COM4"));
    EXPECT_THROW(hw->TickPort(QStringLiteral("COM9"), true), std::invalid_argument);
}

TEST_F(HardwarePage, ScaleOnCom2IsNotOfferedToTheScanner)
{
    // The scanner is switched on before Show so that its later switch-off can be put down to the
    // refused port.
    foundation->LIni().WriteString(QStringLiteral("Scanner"), QStringLiteral("Enabled"), QStringLiteral("1"));
    hw->Show();
    hw->Choose(Dev::Scale, QStringLiteral("COM2"));
    EXPECT_EQ(owner("COM2"), "Scales");
    EXPECT_FALSE(hw->DropDown(Dev::Scanner).contains("COM2"));
    EXPECT_TRUE(hw->Enabled(Dev::Scanner));
    // Choosing a port that the scale holds switches the scanner off and leaves the scale's claim
    // alone.
    hw->Choose(Dev::Scanner, QStringLiteral("COM2"));
    EXPECT_FALSE(hw->Enabled(Dev::Scanner));
    EXPECT_EQ(owner("COM2"), "Scales");
    // The scale's own list keeps its port while it is open.
    EXPECT_TRUE(hw->DropDown(Dev::Scale).contains("COM2"));
    EXPECT_EQ(hw->ShownPort(Dev::Scale), "COM2");
    hw->Close();
    // Close is what stores the chosen port, and it gives the claim back as well.
    EXPECT_EQ(local("Scale", "Port"), "COM2");
    EXPECT_EQ(local("Scanner", "Enabled"), "0");
    EXPECT_EQ(owner("COM2"), "");
}

TEST_F(HardwarePage, EftposPortHeldElsewhereIsShownNotClaimedAndSavedEmpty)
{
    foundation->LIni().WriteString(QStringLiteral("Store"), QStringLiteral("EFTPOS Port"), QStringLiteral("COM3"));
    // The claim is made before Show, so the page finds its stored port already taken.
    PortUsage().Claim(QStringLiteral("COM3"), QStringLiteral("Rear Display Test"));
    hw->Show();
    EXPECT_EQ(hw->ShownPort(Dev::EftPos), "COM3");
    EXPECT_EQ(owner("COM3"), "Rear Display Test");
    hw->Close();
    // An empty value, not "<unset>", is expected: the key is written but blank.
    EXPECT_EQ(local("Store", "EFTPOS Port"), "");
    // The claim was made outside the page, so Close does not drop it and the test has to, under
    // the same holder's name.
    PortUsage().Release(QStringLiteral("COM3"), QStringLiteral("Rear Display Test"), true);
}

TEST_F(HardwarePage, RearDisplayOffSavesItsShownPortUnclaimed)
{
    hw->Show();
    // The display is switched off before its port is chosen; a port chosen for a device that is
    // off is shown but not claimed.
    hw->Enable(Dev::Rear, false);
    hw->Choose(Dev::Rear, QStringLiteral("COM4"));
    EXPECT_EQ(owner("COM4"), "");
    hw->Close();
    foundation->Ini().ClearCache();
    // The default is true, so a key that was never written would fail this check. The switch is in
    // the shared settings, the port in the terminal's own.
    EXPECT_FALSE(foundation->Ini().ReadBool(QStringLiteral("Options"), QStringLiteral("RearD"), true));
    EXPECT_EQ(local("Rear Display", "Port"), "COM4");
}

TEST_F(HardwarePage, SettingsListsStoreTheirNumbersAndRefuseOthers)
{
    hw->Show();
    // Lists are set by their text but may be stored by position: the DS-770 entry is third, so "2"
    // is stored, while the print output keeps its text.
    hw->Set(QStringLiteral("ID_ScaleMode"), QStringLiteral("DS-770 protocol"));
    hw->Set(QStringLiteral("ID_ScaleCommsMode"), QStringLiteral("E,7,1"));
    hw->Set(QStringLiteral("ID_PrOut1"), QStringLiteral("Both"));
    EXPECT_THROW(hw->Set(QStringLiteral("ID_ScaleBaud"), QStringLiteral("300")), std::invalid_argument);
    EXPECT_THROW(hw->Set(QStringLiteral("ID_rdEndOfSale"), QString::fromUtf8("Bye\u00A6")), std::invalid_argument);
    EXPECT_EQ(hw->Choices(QStringLiteral("ID_ScaleMode")),
              QStringList({"'W' protocol", "DS-640 protocol", "DS-770 protocol"}));
    hw->Close();
    EXPECT_EQ(local("Scale", "Mode"), "2");
    EXPECT_EQ(local("Scale", "CommsMode"), "1");
    EXPECT_EQ(local("Print", "Output1"), "Both");
}

TEST_F(HardwarePage, BadNumberKeepsThePageAndItsClaims)
{
    hw->Show();
    hw->Choose(Dev::Scale, QStringLiteral("COM2"));
    // Set takes the text as it is; the number is checked only when the page closes.
    hw->Set(QStringLiteral("ID_KPBefore"), QStringLiteral("x"));
    EXPECT_THROW(hw->Close(), std::invalid_argument);
    EXPECT_EQ(owner("COM2"), "Scales");
    // The scale's port was chosen before the bad number, yet nothing of it may be stored when
    // Close throws.
    EXPECT_EQ(local("Scale", "Port"), "<unset>");
    hw->Set(QStringLiteral("ID_KPBefore"), QStringLiteral("2"));
    hw->Close();
    EXPECT_EQ(local("Kitchen", "LinesBefore"), "2");
}

// One scripted exchange with the scale: the mode's number, what the device expects and replies,
// and the text to be shown. In the first case mode 0 sends W, gets 1.250 back and shows 1.2500kg.
struct ScaleTestCase {
    const char *name;
    int mode;
    Step step;
    const char *shown;
};

class HardwareScaleTest : public HardwareFixture, public ::testing::WithParamInterface<ScaleTestCase> {};

// The test reads the shown, unsaved port; the stored port's device stays silent.
TEST_P(HardwareScaleTest, ReadsTheShownPort)
{
    const ScaleTestCase &c = GetParam();
    // The stored port differs from the one chosen below, so reading the wrong one shows up as
    // bytes received on COM2.
    foundation->LIni().WriteString(QStringLiteral("Scale"), QStringLiteral("Port"), QStringLiteral("COM2"));
    hw->Show();
    EXPECT_EQ(owner("COM2"), "Scales");
    hw->Choose(Dev::Scale, QStringLiteral("COM4"));
    // The list takes its number as text as well as the entry's words.
    hw->Set(QStringLiteral("ID_ScaleMode"), QString::number(c.mode));
    ScriptedPeer device(com4, {c.step}, ScriptedPeer::Drive::Stepped);
    // The scripted device advances by the reader's pauses and by the bytes sent so far, not by the
    // clock. Until there is a driver nothing has been sent, hence the 0.
    scale->Sleep = [&](int ms) { device.elapse(scale->Driver() ? scale->Driver()->BytesSent() : 0, ms); };
    QStringList texts;
    hw->OnTestWeight = [&texts](const QString &text) { texts << text; };
    EXPECT_EQ(hw->TestScale(), c.shown);
    // A placeholder is shown first, before the reading arrives.
    EXPECT_EQ(texts.value(0), ". . .");
    EXPECT_EQ(com2.received(), "");
    EXPECT_TRUE(THardware::PortUsageLines().contains("COM4\tScales"));
    EXPECT_EQ(owner("COM2"), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    HardwarePage, HardwareScaleTest,
    ::testing::Values(
        ScaleTestCase{"w_protocol", 0, {"W", QByteArray("\x02") + "1.250\r"}, "1.2500kg"},
        ScaleTestCase{"ds770_in_motion", 2, {"W\r", "\n01.250KG\r\nS10\r\x03"}, "Scale in motion"}),
    [](const ::testing::TestParamInfo<ScaleTestCase> &p) { return std::string(p.param.name); });
// clang-format on

// The printer types come from the data module's PRNTCODE.DBF, opened (and logged) when closed.
TEST_F(HardwarePage, ClosedPrinterCodesAreOpenedAndLogged)
{
    // Just the tables that are missing are created, so the printer tables filled in SetUp keep
    // their rows.
    for (const TableDef &def : GeneralTableDefs()) {
        const QString path = data + u'/' + QString::fromStdString(def.file);
        if (!QFile::exists(path))
            CreateTable(def, path.toStdString(), false);
    }
    ASSERT_TRUE(Halcyon::writePosPath(prog, data));
    foundation->Data().OpenDataModules();
    TDM *dm = foundation->Data().DataModule();
    ASSERT_NE(dm, nullptr);
    // Opening the data modules may have opened this table, so it is closed to make Show open it
    // again.
    dm->tPrntCode.Close();
    // The fixture's rules object was made before the data modules were opened, so the test gathers
    // the parts again to get the data module.
    THardware::Parts parts = THardware::PartsOf(*foundation, ports, *printer, *scale);
    ASSERT_EQ(parts.DM, dm);
    parts.DataFolder = data;
    THardware page(parts);
    page.Show();
    EXPECT_EQ(page.PrinterTypes(), QStringList({"", "CASIO", "EPSON"}));
    EXPECT_TRUE(readFile(Config().StatusFileName()).contains("Had to open tPrntCode in S_Hardware"));
    page.Close();
}

TEST_F(HardwarePage, ScaleTestNeedsAPort)
{
    hw->Show();
    // Without a port the answer is a message and not a weight.
    hw->Choose(Dev::Scale, QStringLiteral("None"));
    EXPECT_EQ(hw->TestScale(), "Set Comm Port");
}

// ---- printer records

using PrinterRecords = HardwareFixture;

TEST_F(PrinterRecords, GridOffersEditOnlyForThisTerminalsPrinters)
{
    hw->Show();
    EXPECT_EQ(hw->PrinterNames(), QStringList({"CBAR Bar", "COTHER Office"}));
    // The id 100001 is shown split into store 100 and terminal 001.
    EXPECT_EQ(hw->Grid().Cell(3, 1), "100:001");
    EXPECT_TRUE(hw->SelectPrinter(QStringLiteral("CBAR")));
    EXPECT_TRUE(hw->EditEnabled());
    EXPECT_EQ(hw->NotebookPage(), "Com");
    EXPECT_EQ(hw->Field("Description"), "Bar");
    EXPECT_EQ(hw->Field("Type"), "CASIO");
    EXPECT_TRUE(hw->SelectPrinter(QStringLiteral("COTHER")));
    EXPECT_FALSE(hw->EditEnabled());
    EXPECT_EQ(hw->NotebookPage(), "New");
    EXPECT_FALSE(hw->DeletePrinter());
    // Printer lists show descriptions; the drawer list leaves out those beginning with S.
    EXPECT_EQ(hw->PrinterList(QStringLiteral("Receipt")), QStringList({"None", "Bar", "Office"}));
    // A printer is chosen by its description but stored by its name, and Get turns the name back.
    // The choice is stored at once.
    hw->Set(QStringLiteral("ID_PrPort1"), QStringLiteral("Office"));
    EXPECT_EQ(local("Print", "Port1"), "COTHER");
    EXPECT_EQ(hw->Get(QStringLiteral("ID_PrPort1")), "Office");
}

TEST_F(PrinterRecords, CreatesASerialPrinterOnAFreePort)
{
    hw->Show();
    hw->AddNewPrinter();
    EXPECT_EQ(hw->DriverTypes(), QStringList({"File", "Serial Port", "Printer Port"}));
    hw->SetDriverType(QStringLiteral("Serial Port"));
    EXPECT_EQ(hw->DriverPorts(), QStringList({"COM2", "COM3", "COM4"}));
    hw->SetDriverPort(QStringLiteral("COM3"));
    hw->SetDriverName(QStringLiteral("kitchen"));
    // The preview already carries the type letter but keeps the typed case; capitals come with
    // Create.
    EXPECT_EQ(hw->DriverNameOut(), "=> Ckitchen");
    // A description in use is asked again.
    ui.Answer(QStringLiteral("KeyBoardText"), QStringLiteral("Bar"));
    ui.Answer(QStringLiteral("KeyBoardText"), QStringLiteral("Kitchen"));
    // Redirects are counted from here so that the check below measures this one creation.
    const int before = redirects();
    EXPECT_EQ(hw->Create(), "CKITCHEN");
    EXPECT_TRUE(shown.contains(box(THardware::DescriptionInUse, "Please Try Again")));
    const auto row = printerRow(QStringLiteral("CKITCHEN"));
    EXPECT_EQ(row.value("PORTNAME"), "COM3");
    EXPECT_EQ(row.value("PORTDESC"), "Kitchen");
    EXPECT_EQ(row.value("PORTPAR1"), "9600");
    // No baud rate or flow control was chosen, so these are the defaults for a new serial printer.
    EXPECT_EQ(row.value("PORTPAR2"), "F");
    EXPECT_EQ(row.value("PORTSTATUS"), "I");
    EXPECT_EQ(row.value("PORTTYPE"), "C");
    EXPECT_EQ(row.value("PORTID"), "100001");
    // The redirect goes without waiting for an answer: the server may take it after Create returns.
    awaitRedirects(before + 1);
    EXPECT_EQ(redirects(), before + 1);
}

// A name to type and the message its refusal must show.
struct NameCase {
    const char *name;
    const char *typed;
    const char *box;
};

class PrinterNames : public HardwareFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PrinterNames, RefusedNamesCreateNothing)
{
    const NameCase &c = GetParam();
    hw->Show();
    hw->AddNewPrinter();
    hw->SetDriverType(QStringLiteral("Serial Port"));
    // The type letter counts towards the length: KITCHEN1 has eight characters and becomes nine
    // with the C. In the same way "other" becomes COTHER, which the other terminal's printer
    // already has.
    hw->SetDriverName(QString::fromUtf8(c.typed));
    // The whole file is compared byte for byte, so even a row added and then deleted again would
    // be noticed.
    const QByteArray before = readFile(data + "/PRNTPORT.DBF");
    EXPECT_EQ(hw->Create(), "");
    EXPECT_EQ(shown.value(0), box(c.box, "Try Again"));
    EXPECT_EQ(readFile(data + "/PRNTPORT.DBF"), before);
    EXPECT_EQ(redirects(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PrinterRecords, PrinterNames,
    ::testing::Values(
        NameCase{"nine_characters", "KITCHEN1", THardware::NameTooLong},
        NameCase{"another_tills_name", "other", THardware::NameTaken},
        NameCase{"slash", "K/1", THardware::IllegalName},
        NameCase{"blank", "K 1", THardware::IllegalName},
        NameCase{"broken_bar", "K\u00A61", THardware::IllegalName}),
    [](const ::testing::TestParamInfo<NameCase> &p) { return std::string(p.param.name); });
// clang-format on

TEST_F(PrinterRecords, DescriptionsAreCheckedAgainstTheTableWithTheServerDown)
{
    hw->Show();
    hw->AddNewPrinter();
    hw->SetDriverType(QStringLiteral("Serial Port"));
    hw->SetDriverName(QStringLiteral("K2"));
    // With the status request refused, the description Office can only be found in the table.
    statusRefused = true;
    ui.Answer(QStringLiteral("KeyBoardText"), QString::fromUtf8("Bar\u00A61"));
    ui.Answer(QStringLiteral("KeyBoardText"), QStringLiteral("Office"));
    ui.Answer(QStringLiteral("KeyBoardText"), QStringLiteral("Second Kitchen"));
    EXPECT_EQ(hw->Create(), "CK2");
    // Two boxes for three answers: one for the broken bar, one for the description in use, and the
    // third answer is accepted.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.value(1), box(THardware::DescriptionInUse, "Please Try Again"));
    // The server down: empty lists, no crash.
    EXPECT_EQ(hw->PrinterList(QStringLiteral("Kitchen")), QStringList({"None"}));
    EXPECT_EQ(printerRow(QStringLiteral("CK2")).value("PORTDESC"), "Second Kitchen");
}

TEST_F(PrinterRecords, FileTypeAndNoFreePortCreateNothing)
{
    // The ports are unticked before Show. LPT2 stays ticked, but its mapped value opens nothing,
    // so no printer port is offered.
    for (int i = 1; i <= 6; ++i)
        hw->TickPort(QStringLiteral("COM%1").arg(i), false);
    hw->TickPort(QStringLiteral("LPT1"), false);
    hw->Show();
    hw->AddNewPrinter();
    EXPECT_EQ(hw->DriverTypes(), QStringList({"File"}));
    // No driver type is set first, so this also shows that File is what Create uses by default
    // here.
    EXPECT_EQ(hw->Create(), "");
    EXPECT_EQ(shown, QStringList({box("Selected driver type will be available soon!", "Contact Supplier")}));
}

TEST_F(PrinterRecords, EditsSaveTheRowAndRestartTheThreadOnlyForDeviceChanges)
{
    hw->Show();
    ASSERT_TRUE(hw->SelectPrinter(QStringLiteral("CBAR")));
    // The pointer is kept to show that the description edit leaves the same thread running.
    TPrinterThread *first = thread(QStringLiteral("CBAR"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(hw->Edit(QStringLiteral("Description"), QStringLiteral("Front Bar")));
    // The running thread keeps the record it was started with.
    EXPECT_EQ(thread(QStringLiteral("CBAR")), first);
    EXPECT_EQ(first->Port().PORTDESC, "Bar");
    EXPECT_EQ(printerRow(QStringLiteral("CBAR")).value("PORTDESC"), "Front Bar");
    // A description of another printer, or one breaking the stored-text rule, saves nothing.
    EXPECT_FALSE(hw->Edit(QStringLiteral("Description"), QStringLiteral("Office")));
    EXPECT_EQ(shown.value(0), box(THardware::EditDescriptionInUse, "Try Again"));
    EXPECT_FALSE(hw->Edit(QStringLiteral("Description"), QString::fromUtf8("Bar\u00A61")));
    EXPECT_EQ(hw->Field("Description"), "Front Bar");
    EXPECT_EQ(printerRow(QStringLiteral("CBAR")).value("PORTDESC"), "Front Bar");
    EXPECT_TRUE(hw->Edit(QStringLiteral("Baud"), QStringLiteral("19200")));
    // A thread started anew on the changed record.
    ASSERT_NE(thread(QStringLiteral("CBAR")), nullptr);
    // The record is checked and not the pointer, because a new thread may be allocated at the old
    // one's address.
    EXPECT_EQ(thread(QStringLiteral("CBAR"))->Port().PORTPAR1, "19200");
    EXPECT_EQ(printerRow(QStringLiteral("CBAR")).value("PORTPAR1"), "19200");
    EXPECT_TRUE(hw->Edit(QStringLiteral("Type"), QStringLiteral("EPSON")));
    EXPECT_EQ(printerRow(QStringLiteral("CBAR")).value("PORTPATH"), "EPSON");
    // The type is stored twice, in the printer's row and in this terminal's settings under the
    // port's name.
    EXPECT_EQ(local("Printer", "COM5"), "EPSON");
    // The target is given by description and stored by printer name, as with the receipt printer's
    // port.
    EXPECT_TRUE(hw->Edit(QStringLiteral("Redirect"), QStringLiteral("Office")));
    EXPECT_EQ(printerRow(QStringLiteral("CBAR")).value("REDIR"), "COTHER");
    // Nothing changed: nothing saved.
    EXPECT_FALSE(hw->Edit(QStringLiteral("Type"), QStringLiteral("EPSON")));
    EXPECT_THROW(hw->Edit(QStringLiteral("Baud"), QStringLiteral("300")), std::invalid_argument);
}

TEST_F(PrinterRecords, DeletesThisTerminalsPrinterAfterTheQuestion)
{
    hw->Show();
    ASSERT_TRUE(hw->SelectPrinter(QStringLiteral("CBAR")));
    // One refusal is queued. The second call finds no queued answer and goes by the scripted
    // user's default, which has to confirm for the deletion to happen.
    ui.Answer(QStringLiteral("MessageYesNo"), QStringLiteral("false"));
    EXPECT_FALSE(hw->DeletePrinter());
    EXPECT_FALSE(printerRow(QStringLiteral("CBAR")).isEmpty());
    EXPECT_TRUE(hw->DeletePrinter());
    EXPECT_TRUE(printerRow(QStringLiteral("CBAR")).isEmpty());
    awaitRedirects(1);
    EXPECT_GE(redirects(), 1);
}

TEST_F(PrinterRecords, TestMessagePrintsThroughTheReceiptPrinter)
{
    hw->Show();
    hw->TestMessage();
    // The receipt printer's job holds the test page.
    const QStringList jobs = printFiles().filter(QStringLiteral("PRN.L"));
    // This has to be an ASSERT, since the next line takes the first entry and an empty list has
    // none.
    ASSERT_EQ(jobs.size(), 1) << printFiles().join(' ').toStdString();
    EXPECT_TRUE(jobBytes(jobs[0]).contains("Normal Print"));
}

// ---- pages offscreen

TEST_F(HardwarePage, PageShowsAllPrintersAndClaimsWhileOpen)
{
    foundation->LIni().WriteString(QStringLiteral("Scale"), QStringLiteral("Port"), QStringLiteral("COM2"));
    // The fixture's own rules object is dropped so that the claims seen below come from the page
    // alone.
    hw.reset();
    THardware::Parts parts = THardware::PartsOf(*foundation, ports, *printer, *scale);
    parts.DataFolder = data;
    {
        TfHardware page(parts);
        page.ShowChild();
        EXPECT_EQ(page.Pages1->tabText(page.Pages1->currentIndex()), "All Printers");
        EXPECT_EQ(page.PrinterGrid->rowCount(), 2);
        EXPECT_EQ(page.ID_Driver->currentWidget()->objectName(), "New");
        EXPECT_EQ(owner("COM2"), "Scales");
        auto *weigh = qobject_cast<QPushButton *>(page.Control(QStringLiteral("CM_Weigh")));
        ASSERT_NE(weigh, nullptr);
        EXPECT_EQ(weigh->accessibleName(), "Test Scale Now");
        // The description is taken when its editing ends, not per key.
        page.PrinterGrid->cellClicked(0, 0);
        EXPECT_EQ(page.ID_Driver->currentWidget()->objectName(), "Com");
        auto *desc = qobject_cast<QLineEdit *>(page.Control(QStringLiteral("ID_CommDesc")));
        ASSERT_NE(desc, nullptr);
        // setText does not emit editingFinished, so the row must still hold the old description
        // until the signal is sent by hand.
        desc->setText(QStringLiteral("Back"));
        EXPECT_EQ(printerRow(QStringLiteral("CBAR")).value("PORTDESC"), "Bar");
        desc->setText(QStringLiteral("Back Bar"));
        desc->editingFinished();
        EXPECT_EQ(printerRow(QStringLiteral("CBAR")).value("PORTDESC"), "Back Bar");
        // The second row is the other terminal's printer, which cannot be edited from here.
        page.PrinterGrid->cellClicked(1, 0);
        EXPECT_FALSE(page.Control(QStringLiteral("CM_AllEdit"))->isEnabled());
        EXPECT_EQ(page.ID_Driver->currentWidget()->objectName(), "New");
        // Choosing another scale port moves the claim.
        auto *scalePort = qobject_cast<QComboBox *>(page.Control(QStringLiteral("ID_ScalePort")));
        ASSERT_NE(scalePort, nullptr);
        scalePort->setCurrentIndex(scalePort->findText(QStringLiteral("COM3")));
        // Setting the index from code does not emit activated, so the test sends it as a user's
        // choice would.
        scalePort->activated(scalePort->currentIndex());
        EXPECT_EQ(owner("COM3"), "Scales");
        EXPECT_EQ(owner("COM2"), "");
        page.ShowTab(QStringLiteral("Comms Ports"));
        auto *usage = qobject_cast<QListWidget *>(page.Control(QStringLiteral("ID_PortUsage")));
        EXPECT_FALSE(usage->findItems(QStringLiteral("COM3\tScales"), Qt::MatchExactly).isEmpty());
        page.CloseChild();
    }
    // The page has been closed and destroyed by now: its claim is gone and the last chosen port is
    // stored.
    EXPECT_EQ(owner("COM3"), "");
    EXPECT_EQ(local("Scale", "Port"), "COM3");
}

// ---- fuel pumps

class FuelPumps : public SaleHubTest {
protected:
    TIni &ini() { return foundation->Ini(); }
    QString count()
    {
        // As with local(), the cache is dropped to read what is stored, and the default marks a
        // key never written.
        ini().ClearCache();
        return ini().ReadString(QStringLiteral("FuelPump"), QStringLiteral("Count"), QStringLiteral("<unset>"));
    }
};

TEST_F(FuelPumps, FreshStoreShowsTheSamplesAndStoresThem)
{
    TFuelPumps p(ini());
    p.Show();
    EXPECT_EQ(p.List(), QStringList({"02=P12345", "03=P54321"}));
    p.Close();
    EXPECT_EQ(count(), "2");
    EXPECT_EQ(ini().FuelPumps, QStringList({"02=P12345", "03=P54321"}));
    // Read back by python3-dbf from the shared settings table.
    QStringList stored;
    // Every field of every row is searched for an equals sign, so the check does not depend on the
    // table's field names.
    for (const auto &row : pythonRows(ini().MasterPath()))
        for (const QString &v : row)
            if (v.contains(u'='))
                stored << v;
    EXPECT_TRUE(stored.contains("02=P12345")) << stored.join(' ').toStdString();
}

TEST_F(FuelPumps, AddReplaceDeleteKeepTheListSorted)
{
    TFuelPumps p(ini());
    p.Show();
    // A blank pump id is refused, and so below is one with an equals sign, which parts id from PLU
    // in an entry.
    p.SetFields(QStringLiteral(" "), QStringLiteral("P1"));
    EXPECT_FALSE(p.Add());
    p.SetFields(QStringLiteral("0="), QStringLiteral("P1"));
    EXPECT_FALSE(p.Add());
    // The spaces around the PLU are trimmed, so the entry becomes 01=P100.
    p.SetFields(QStringLiteral("01"), QStringLiteral(" P100 "));
    EXPECT_TRUE(p.Add());
    p.SetFields(QStringLiteral("a1"), QStringLiteral("x"));
    EXPECT_TRUE(p.Add());
    p.SetFields(QStringLiteral("B1"), QStringLiteral("y"));
    EXPECT_TRUE(p.Add());
    // Sorting ignores case: by character code B1 would come before a1, because B is 66 and a is
    // 97.
    EXPECT_EQ(p.List(), QStringList({"01=P100", "02=P12345", "03=P54321", "a1=x", "B1=y"}));
    p.Click(1);
    EXPECT_EQ(p.PumpId(), "02");
    EXPECT_EQ(p.Plu(), "P12345");
    p.SetFields(QStringLiteral("09"), QStringLiteral("P9"));
    // Replace takes out the clicked entry 02 and puts the new one at its sorted place, so 09 lands
    // after 03.
    EXPECT_TRUE(p.Replace());
    EXPECT_EQ(p.List(), QStringList({"01=P100", "03=P54321", "09=P9", "a1=x", "B1=y"}));
    p.Click(4);
    EXPECT_TRUE(p.Delete());
    // The last of five entries, index 4, is gone, so the selection moves to the new last one,
    // index 3.
    EXPECT_EQ(p.Selected(), 3);
    p.Close();
    EXPECT_EQ(count(), "4");
}

TEST_F(FuelPumps, DeletingTheOnlyEntryStoresNoneAndTheSamplesReturn)
{
    ini().WriteInteger(QStringLiteral("FuelPump"), QStringLiteral("Count"), 1);
    // Stored entries are numbered from 1, and Count tells how many of them to read.
    ini().WriteStringN(QStringLiteral("FuelPump"), QStringLiteral("Data"), 1, QStringLiteral("05=P5"));
    {
        TFuelPumps p(ini());
        p.Show();
        EXPECT_EQ(p.List(), QStringList({"05=P5"}));
        p.Click(0);
        EXPECT_TRUE(p.Delete());
        // With the list empty nothing is selected, and the next Delete has nothing to remove.
        EXPECT_EQ(p.Selected(), -1);
        EXPECT_FALSE(p.Delete());
        p.Close();
    }
    // The count is stored as 0, not left out. A new page treats that like a fresh store and shows
    // the samples again.
    EXPECT_EQ(count(), "0");
    TFuelPumps again(ini());
    again.Show();
    EXPECT_EQ(again.List(), QStringList({"02=P12345", "03=P54321"}));
}

TEST_F(FuelPumps, PageAddsThroughItsBoxes)
{
    TfS_FuelConfig page(ini(), foundation->Store(), ui);
    page.ShowChild();
    EXPECT_EQ(page.PumpList->count(), 2);
    EXPECT_EQ(page.PumpList->item(0)->data(Qt::AccessibleTextRole).toString(), "02=P12345");
    page.ePumpID->setText(QStringLiteral("01"));
    page.ePLUNumber->setText(QStringLiteral("P100"));
    page.bAddEntry->click();
    EXPECT_EQ(page.PumpList->item(0)->text(), "01=P100");
    // With the id box cleared the click adds nothing: the list stays at the two samples plus the
    // one entry added.
    page.ePumpID->clear();
    page.bAddEntry->click();
    EXPECT_EQ(page.PumpList->count(), 3);
    page.CloseChild();
    EXPECT_EQ(count(), "3");
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need an existing application object, so it is made before the tests run and lives
    // until they have all finished.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
