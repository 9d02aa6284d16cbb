/*
 * Keeps the hardware setup page's state: which ports the devices hold, the printers and their
 * records, and a table of plain settings. Show loads everything from the two setting stores and
 * claims ports in the shared PortUsage register; Close writes devices and plain settings back and
 * releases the claims. Between the two, Choose, Enable and Set work on memory, while port ticks,
 * printer assignments and printer records are stored as they are changed. Printer lookups use two
 * sources: the status grid that RefreshPrinters fills, and PRNTPORT.DBF read afresh by tableRows.
 * RefreshPrinters has to run before the printer lists or a selection mean anything, and
 * AddNewPrinter before Create.
 */
#include "Hardware.h"

#include "till/backoffice/data/cursor/SettingRows.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/base/SafeName.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/devices/ScaleReader.h"

#include <QFile>
#include <stdexcept>

namespace norvik {

namespace {

// The shown word for no port or no printer. It is the first entry of the port and printer lists,
// so it is also what a device or list falls back to, and it can't serve as a printer description.
const QString None = QStringLiteral("None");

// Blank counts as none too, because a store may hold an empty text where the page shows the word:
// "", "  " and " none " all answer true.
bool isNone(const QString &Port)
{
    return Port.trimmed().isEmpty() || Port.trimmed().compare(None, Qt::CaseInsensitive) == 0;
}

// Ties a control's name to the key it is stored under. N goes to the store along with the key,
// with 0 for a setting that is not numbered.
struct SettingDef {
    const char *Name;
    const SettingKey *Key;
    int N; // of a numbered setting
    QStringList Values; // list controls; "n=text" stores n
};

const QStringList Outputs{"Printer", "Screen", "Both", "None"};

// Built on the first call and never changed afterwards, so pointers into the list, such as those
// defOf returns, stay valid while the program runs.
const QList<SettingDef> &settingDefs()
{
    static const QList<SettingDef> defs = [] {
        QList<SettingDef> d{
            {"ID_PrOut1", &Setting::PrintOutput, 1, Outputs},
            {"ID_PrOut2", &Setting::PrintOutput, 2, {"Printer", "None"}},
            {"ID_ValidBaud", &Setting::ValidBaud, 0, {"2400", "4800", "9600", "19200"}},
            {"ID_ScaleBaud", &Setting::ScaleBaud, 0, {"1200", "2400", "9600", "19200"}},
            {"ID_ScaleMode", &Setting::ScaleMode, 0, {"0='W' protocol", "1=DS-640 protocol", "2=DS-770 protocol"}},
            {"ID_ScaleCommsMode", &Setting::ScaleCommsMode, 0, {"0=N,8,1", "1=E,7,1"}},
        };
        // The kitchen outputs take numbers 11 to 15, the same as the port numbers of ID_KPPort1 to
        // ID_KPPort5 in printerControls: i = 2 gives ID_KPOut3 with number 13.
        static const char *const kpOut[] = {"ID_KPOut1", "ID_KPOut2", "ID_KPOut3", "ID_KPOut4", "ID_KPOut5"};
        for (int i = 0; i < 5; ++i)
            d.append({kpOut[i], &Setting::PrintOutput, 11 + i, Outputs});
        d.append({
            {"ID_KPBefore", &Setting::KitchenLinesBefore, 0, {}},
            {"ID_KPAfter", &Setting::KitchenLinesAfter, 0, {}},
            {"ID_KPCut", &Setting::KitchenCutPaper, 0, {}},
            {"ID_NoCashDraw", &Setting::CashDrawer, 0, {}},
            {"ID_OptOpenDraw", &Setting::OpnDrw, 0, {}},
            {"ID_PEPrefix", &Setting::PEPrefix, 0, {}},
            {"ID_PEPrefix2", &Setting::PEPrefix2, 0, {}},
            {"ID_PEPLUStart", &Setting::PLUStart, 0, {}},
            {"ID_PEPLULength", &Setting::PLULength, 0, {}},
            {"ID_PEPriceStart", &Setting::PriceStart, 0, {}},
            {"ID_PEPriceLength", &Setting::PriceLength, 0, {}},
            {"ID_ScanBaud", &Setting::ScannerBaud, 0, {"4800", "9600", "19200"}},
            {"ID_RearDispType", &Setting::RearType, 0, {"0=Generic", "1=Citizen C220x-PD", "2=DSP800"}},
            {"ID_rdEndOfSale", &Setting::RearEndSale, 0, {}},
            {"ID_rdClosedTerminal", &Setting::RearClosed, 0, {}},
            {"ID_RearBaud", &Setting::RearBaud, 0, {"4800", "9600", "19200"}},
        });
        return d;
    }();
    return defs;
}

// Finds a definition whatever the case of Name. Callers then use the definition's own spelling as
// the key of m_values, whose lookups are case-sensitive. Null means the name is no plain setting;
// it may still be a printer control.
const SettingDef *defOf(const QString &Name)
{
    for (const SettingDef &d : settingDefs())
        if (Name.compare(QLatin1String(d.Name), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// The shown text of a list entry ("1=DS-640 protocol" shows "DS-640 protocol").
QString shownOf(const QString &Entry)
{
    const qsizetype eq = Entry.indexOf(u'=');
    return eq >= 0 ? Entry.mid(eq + 1) : Entry;
}

// The counterpart of shownOf: "1=DS-640 protocol" stores "1", and an entry without "=", such as
// "9600", is stored whole.
QString storedOf(const QString &Entry)
{
    const qsizetype eq = Entry.indexOf(u'=');
    return eq >= 0 ? Entry.left(eq) : Entry;
}

// The printer-list controls and the numbers of their [Print] port keys.
const QList<std::pair<QString, int>> &printerControls()
{
    // Number 2 of PrintPort is not in this list: it belongs to the stub device, and portKey hands
    // it out.
    static const QList<std::pair<QString, int>> c{{"ID_PrPort1", 1},   {"ID_KPPort1", 11}, {"ID_KPPort2", 12},
                                                  {"ID_KPPort3", 13},  {"ID_KPPort4", 14}, {"ID_KPPort5", 15},
                                                  {"ID_Drawer1", 20}};
    return c;
}

// The device's stored port (the stub printer's is port 2 of PrintPort).
std::pair<const SettingKey &, int> portKey(THardware::Device D)
{
    // EftPos leaves the switch for the return below it, which gives the function a result on every
    // path. The pair refers to the key itself and does not copy it.
    switch (D) {
    case THardware::Device::Scanner: return {Setting::ScannerPort, 0};
    case THardware::Device::Scale: return {Setting::ScalePort, 0};
    case THardware::Device::Stub: return {Setting::PrintPort, 2};
    case THardware::Device::Rear: return {Setting::RearPort, 0};
    case THardware::Device::EftPos: break;
    }
    return {Setting::EftPosPort, 0};
}

QString readText(TDBFIni &Store, const SettingKey &Key, int N = 0)
{
    return Store.ReadString(Key, N);
}

bool readFlag(TDBFIni &Store, const SettingKey &Key)
{
    return Store.ReadBool(Key);
}

// Written when the stored text differs.
void storeText(TDBFIni &Store, const SettingKey &Key, int N, const QString &Value)
{
    if (readText(Store, Key, N) != Value)
        Store.WriteString(Key, N, Value);
}

} // namespace

THardware::Parts THardware::PartsOf(FoundationModules &F, TPrinterPorts &Ports, TPosPrinter &Printer,
                                    ScaleReader &Scale)
{
    // The callbacks below capture plain pointers, so the server and the printer have to outlive
    // the THardware built from these parts. The braces fill Parts by position: a member added to
    // or moved in that struct needs the same change here.
    TillServer *server = &F.Server();
    TPosPrinter *printer = &Printer;
    return {F.Ini(),
            F.LIni(),
            F.Store(),
            F.Ui(),
            Ports,
            Scale,
            F.Data().DataModule(),
            F.Paths().DataPath,
            [printer](QList<QByteArray> &List) { printer->GetPrinterStatus(List); },
            [server] { server->Tx(commandLine({QStringLiteral("PRINT"), QStringLiteral("REDIRECT")}), 3, false); },
            [printer] { printer->PrintTestPage(); }};
}

THardware::THardware(Parts P)
    : m_p(std::move(P))
    , m_rows(std::make_unique<TSettingRows>(m_p.Ini, &m_p.LIni))
{
    // Each setting starts at its key's default and gets a row whose two callbacks read and write
    // m_values, so loading and saving the rows goes through that map. The callbacks capture this,
    // which ties them to this very object, and take name by value because the loop variable is
    // gone when they run.
    for (const SettingDef &d : settingDefs()) {
        const QString name = QLatin1String(d.Name);
        m_values.insert(name, QLatin1String(d.Key->Default));
        m_rows->Add(name,
                    {[this, name] { return m_values.value(name); },
                     [this, name](const QString &v) { m_values.insert(name, v); }},
                    *d.Key, d.N);
    }
}

THardware::~THardware()
{
    // Claims of a page that was not closed go with it.
    if (m_shown) {
        // The claims are given back but nothing is saved: changes on a page that was never closed
        // are dropped. The loop relies on the five devices being numbered 0 to 4.
        for (int d = 0; d < 5; ++d)
            release(Device(d));
    }
}

THardware::Device THardware::DeviceNamed(const QString &Name)
{
    // The position in this array is the Device value, so the order here has to follow the
    // enumeration.
    static const char *const names[] = {"Scanner", "Scale", "Stub", "Rear", "EFTPOS"};
    for (int i = 0; i < 5; ++i)
        if (Name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return Device(i);
    throw std::invalid_argument("No device " + Name.toStdString() + " (Scanner, Scale, Stub, Rear, EFTPOS)");
}

// ---- showing and closing

void THardware::Show()
{
    // Loading comes first because RefreshPrinters selects a printer and may turn m_page to that
    // printer's page; setting "New" afterwards makes the page open there regardless. m_shown is
    // set last, so Close does nothing after a load that threw.
    loadHardware();
    m_page = QStringLiteral("New");
    m_shown = true;
}

void THardware::Close()
{
    // A second Close, or one without Show, writes nothing.
    if (!m_shown)
        return;
    // An exception from here leaves m_shown true, so the page counts as open and Close can be
    // called again once the value is corrected.
    saveHardware();
    m_shown = false;
}

void THardware::loadHardware()
{
    // The order of the steps matters. Ticks are read before the devices because FreePorts offers
    // ticked ports and nothing else. The devices then claim in turn, so an earlier one wins a
    // contested port: with the scanner enabled on COM1 and the scale stored on COM1 as well, the
    // scanner gets it and the scale shows "None".
    m_p.Ini.ClearCache();
    RefreshPrinters();
    loadTypes();
    for (const QString &port : CommPorts() + LptPorts())
        m_ticked.insert(port, m_p.LIni.ReadBool(QStringLiteral("Port"), port, false));
    m_rows->Load();

    TLIni &l = m_p.LIni;
    // Scanner.
    {
        DeviceState &s = m_devices[int(Device::Scanner)];
        // The list is made before the device claims its own port. Made afterwards, that port would
        // count as taken and be missing from the list.
        s.Items = FreePorts();
        s.Shown = readText(l, Setting::ScannerPort);
        // A scanner that is switched off keeps its stored port on show without claiming it,
        // leaving the port free for the devices below.
        if (readFlag(l, Setting::ScannerEnabled) && !isNone(s.Shown)) {
            // When the port can't be had, the scanner is switched off in the store at once and
            // keeps its port text. Enabled is read back from the store afterwards and so picks up
            // the change.
            if (PortUsage().CheckPort(s.Shown, OwnerOf(Device::Scanner), false))
                PortUsage().Claim(s.Shown, OwnerOf(Device::Scanner));
            else
                l.WriteBool(Setting::ScannerEnabled.SectionText(), Setting::ScannerEnabled.IdentOf(), false);
        }
        s.Enabled = readFlag(l, Setting::ScannerEnabled);
    }
    // Scale.
    {
        DeviceState &s = m_devices[int(Device::Scale)];
        s.Items = FreePorts();
        s.Shown = readText(l, Setting::ScalePort);
        if (!isNone(s.Shown)) {
            // The scale has no on/off switch, so a refused port is replaced by the first list
            // entry, which is "None". The store keeps the old port until the page is saved.
            if (PortUsage().CheckPort(s.Shown, OwnerOf(Device::Scale), false))
                PortUsage().Claim(s.Shown, OwnerOf(Device::Scale));
            else
                s.Shown = s.Items.value(0);
        }
    }
    // Stub printer.
    {
        DeviceState &s = m_devices[int(Device::Stub)];
        s.Items = FreePorts();
        s.Shown = readText(l, Setting::PrintPort, 2);
        if (!isNone(s.Shown)) {
            // Unlike the scale's, a stub port that is refused is written back as "None" straight
            // away, not at Close.
            if (PortUsage().CheckPort(s.Shown, OwnerOf(Device::Stub), false)) {
                PortUsage().Claim(s.Shown, OwnerOf(Device::Stub));
            } else {
                l.WriteString(Setting::PrintPort.SectionText(), Setting::PrintPort.IdentOf(2), None);
                s.Shown = None;
            }
        }
    }
    // Customer display.
    {
        DeviceState &s = m_devices[int(Device::Rear)];
        s.Items = FreePorts();
        s.Shown = readText(l, Setting::RearPort);
        // The display's on/off flag is in Ini while its port is in LIni. saveHardware has to write
        // each to the same store it was read from.
        if (readFlag(m_p.Ini, Setting::RearD) && !isNone(s.Shown)) {
            if (PortUsage().CheckPort(s.Shown, OwnerOf(Device::Rear), false))
                PortUsage().Claim(s.Shown, OwnerOf(Device::Rear));
            else
                m_p.Ini.WriteBool(Setting::RearD.SectionText(), Setting::RearD.IdentOf(), false);
        }
        s.Enabled = readFlag(m_p.Ini, Setting::RearD);
    }
    // EFTPOS: a stored port held elsewhere is shown, not claimed.
    {
        DeviceState &s = m_devices[int(Device::EftPos)];
        s.Items = FreePorts();
        s.Shown = readText(l, Setting::EftPosPort);
        // A port never stored reads as blank and is shown as "None", the first entry of the list.
        if (s.Shown.isEmpty())
            s.Shown = s.Items.value(0);
        if (!isNone(s.Shown) && PortUsage().CheckPort(s.Shown, OwnerOf(Device::EftPos), false))
            PortUsage().Claim(s.Shown, OwnerOf(Device::EftPos));
    }
}

void THardware::saveHardware()
{
    // Checked first: a box that does not convert keeps the page open with its claims.
    if (!m_rows->Save(m_p.Ui))
        throw std::invalid_argument("The hardware settings were not saved");
    TLIni &l = m_p.LIni;
    // Has to be read before the releases below: once the claim is gone, PortOfOwner no longer
    // finds the port.
    const QString eft = PortUsage().PortOfOwner(OwnerOf(Device::EftPos));
    // Claims last as long as the page is open, so they all go here, after the row save that can
    // still refuse.
    for (int d = 0; d < 5; ++d)
        release(Device(d));
    // EFTPOS is left out of this loop because its value comes from the claim read above, not from
    // Shown.
    for (Device d : {Device::Stub, Device::Scanner, Device::Scale, Device::Rear}) {
        const auto [key, n] = portKey(d);
        storeText(l, key, n, m_devices[int(d)].Shown);
    }
    storeText(l, Setting::EftPosPort, 0, eft);
    // The flags are compared as the texts "1" and "0", so storeText can skip the write when the
    // store already holds that text.
    const QString scanOn = m_devices[int(Device::Scanner)].Enabled ? QStringLiteral("1") : QStringLiteral("0");
    storeText(l, Setting::ScannerEnabled, 0, scanOn);
    const QString rearOn = m_devices[int(Device::Rear)].Enabled ? QStringLiteral("1") : QStringLiteral("0");
    storeText(m_p.Ini, Setting::RearD, 0, rearOn);
}

// ---- ports and devices

void THardware::TickPort(const QString &Port, bool On)
{
    // Ports are keyed in upper case without blanks, so " com1 " ticks COM1. FreePorts looks the
    // ticks up by exactly that spelling.
    const QString port = Port.trimmed().toUpper();
    if (!CommPorts().contains(port) && !LptPorts().contains(port))
        throw std::invalid_argument("No port " + Port.toStdString() + " on \"Comms Ports\"");
    // Only the tick changes here. Lists already built keep their ports until DropDown or
    // AddNewPrinter scans again.
    m_ticked.insert(port, On);
    m_p.LIni.WriteBool(QStringLiteral("Port"), port, On);
}

// Lists the COM ports that are ticked, held by nobody and present on the machine, after a leading
// "None". This page's own claims count as held, so a caller that wants a device's current port in
// the list has to release it first, as DropDown does.
QStringList THardware::FreePorts()
{
    const QString probeOwner = QStringLiteral("StoreSetup");
    PortUsage().CheckPort(QStringLiteral("Set"), probeOwner, true);
    // The probe is never called by name; what counts is its lifetime, which spans the port tests
    // down to the return.
    TKAVCommDriver probe(QStringLiteral("Set"), probeOwner, false);
    QStringList list{None};
    const QStringList held = PortUsage().Entries();
    for (const QString &port : CommPorts()) {
        if (!m_ticked.value(port))
            continue;
        bool taken = false;
        // An entry begins with the port name and a blank. Comparing with the blank included keeps
        // COM1 from matching an entry for COM10.
        for (const QString &entry : held)
            taken = taken || entry.startsWith(port + u' ');
        if (!taken && TKAVCommDriver::PortExists(port))
            list << port;
    }
    return list;
}

void THardware::claim(Device D, const QString &Port)
{
    if (!isNone(Port))
        PortUsage().Claim(Port, OwnerOf(D));
}

// Asks the register which port the owner holds and does not trust Shown, which may name a port
// that was never claimed. Without a claim nothing happens, so callers can release without checking
// first.
void THardware::release(Device D)
{
    const QString port = PortUsage().PortOfOwner(OwnerOf(D));
    if (!port.isEmpty())
        PortUsage().Release(port, OwnerOf(D), false);
}

// Gives the device's own claim back for the duration of the scan, then takes it again. Without
// that, a scale on COM3 would find COM3 taken, miss it in its own list and drop to "None".
QStringList THardware::DropDown(Device D)
{
    DeviceState &s = m_devices[int(D)];
    const QString released = PortUsage().PortOfOwner(OwnerOf(D));
    release(D);
    s.Items = FreePorts();
    if (!s.Items.contains(s.Shown))
        s.Shown = s.Items.value(0);
    if (!released.isEmpty() && PortUsage().CheckPort(released, OwnerOf(D), false))
        PortUsage().Claim(released, OwnerOf(D));
    return s.Items;
}

// The old claim goes first, even when the new port is then refused. Nothing is written to the
// stores here; that waits for Close.
void THardware::Choose(Device D, const QString &Port)
{
    DeviceState &s = m_devices[int(D)];
    release(D);
    s.Shown = Port.trimmed();
    const bool gated = D == Device::Scanner || D == Device::Rear;
    // A scanner or display that is switched off remembers the chosen port without claiming it.
    // Enable comes back through here to claim it later.
    if (isNone(s.Shown) || (gated && !s.Enabled))
        return;
    if (PortUsage().CheckPort(s.Shown, OwnerOf(D), false)) {
        claim(D, s.Shown);
        return;
    }
    // A refused port switches the scanner or display off but leaves the port text standing. The
    // other devices have no switch and fall back to "None".
    if (gated)
        s.Enabled = false;
    else
        s.Shown = None;
}

void THardware::Enable(Device D, bool On)
{
    if (D != Device::Scanner && D != Device::Rear)
        throw std::invalid_argument("Only the scanner and the rear display are switched on and off");
    // The switch is set before the shown port is chosen again, because Choose reads it: on claims
    // the port, off just releases it. If the port is refused Choose turns the switch off again, so
    // a caller should read Enabled afterwards.
    m_devices[int(D)].Enabled = On;
    Choose(D, m_devices[int(D)].Shown);
}

bool THardware::Enabled(Device D) const
{
    return m_devices[int(D)].Enabled;
}

QStringList THardware::PortUsageLines()
{
    QStringList lines;
    for (const QString &entry : PortUsage().Entries()) {
        // Splits at the first blank only, so an owner name with blanks stays whole: "COM1 Scales"
        // becomes COM1 and Scales with a tab between them.
        const qsizetype blank = entry.indexOf(u' ');
        lines << entry.left(blank) + u'\t' + entry.mid(blank + 1);
    }
    return lines;
}

// ---- plain settings

QStringList THardware::SettingNames() const
{
    QStringList names;
    for (const SettingDef &d : settingDefs())
        names << QLatin1String(d.Name);
    for (const auto &c : printerControls())
        names << c.first;
    return names;
}

QString THardware::Get(const QString &Name) const
{
    // Plain settings come from memory and show unsaved changes. Printer controls are read from the
    // store each time and turned from printer name to description through the grid, giving "None"
    // for a name the grid lacks.
    if (const SettingDef *d = defOf(Name))
        return m_values.value(QLatin1String(d->Name));
    for (const auto &c : printerControls())
        if (Name.compare(c.first, Qt::CaseInsensitive) == 0)
            return descriptionOfName(storedPrinterKey(c.first));
    throw std::invalid_argument("No setting " + Name.toStdString() + " on the hardware page");
}

QString THardware::SettingKind(const QString &Name)
{
    const SettingDef *d = defOf(Name);
    if (!d)
        return {};
    // The list test comes before the type tests, so a setting with a fixed list is a "list"
    // whatever type its key has. Printer controls have no definition and give an empty text, as
    // unknown names do.
    if (!d->Values.isEmpty())
        return QStringLiteral("list");
    if (d->Key->Type == SettingType::Boolean)
        return QStringLiteral("check");
    return d->Key->Type == SettingType::Integer ? QStringLiteral("number") : QStringLiteral("text");
}

QString THardware::Caption(const QString &Name)
{
    static const QHash<QString, QString> captions{
        {"ID_PrPort1", "Main P.O.S. Printer"},
        {"ID_PrOut1", "Output"},
        {"ID_PrPort2", "Stub Printer"},
        {"ID_PrOut2", "Stub Output"},
        {"ID_ValidBaud", "Validation Baud Rate"},
        {"ID_ScalePort", "Scale Port"},
        {"ID_ScaleBaud", "Scale Baud Rate"},
        {"ID_ScaleMode", "Scale Protocol"},
        {"ID_ScaleCommsMode", "Comms Mode"},
        {"ID_KPBefore", "Blank Lines Before Details"},
        {"ID_KPAfter", "Blank Lines After Details"},
        {"ID_KPCut", "Cut Paper Between Prints"},
        {"ID_NoCashDraw", "No Cash Drawer"},
        {"ID_OptOpenDraw", "Open Drawer After Sale"},
        {"ID_Drawer1", "Default Drawer"},
        {"ID_EftComms", "EFTPOS Comms Port"},
        {"ID_PEPrefix", "Prefix Characters"},
        {"ID_PEPrefix2", "Prefix Characters 2"},
        {"ID_PEPLUStart", "PLU Start Position"},
        {"ID_PEPLULength", "Length"},
        {"ID_PEPriceStart", "Price Start Position"},
        {"ID_PEPriceLength", "Length"},
        {"ID_ScanEnabled", "Scanner Enabled"},
        {"ID_ScanPort", "Scanner Port"},
        {"ID_ScanBaud", "Scanner Baud Rate"},
        {"ID_UseRearDisplay", "Use Rear Display"},
        {"ID_RearDispPort", "Rear Display Port"},
        {"ID_RearDispType", "Display Type"},
        {"ID_rdEndOfSale", "Message for End of Sale"},
        {"ID_rdClosedTerminal", "Message for Closed Terminal"},
        {"ID_RearBaud", "Rear Display Baud Rate"},
    };
    // The numbered kitchen controls share one caption each, completed by what follows the prefix:
    // ID_KPPort3 has nine characters before its digit, giving "Kitchen Printer 3". A name without
    // a caption is returned as it is.
    if (Name.startsWith(u"ID_KPPort"))
        return QStringLiteral("Kitchen Printer ") + Name.mid(9);
    if (Name.startsWith(u"ID_KPOut"))
        return QStringLiteral("Kitchen Output ") + Name.mid(8);
    return captions.value(Name, Name);
}

QStringList THardware::Choices(const QString &Name) const
{
    if (const SettingDef *d = defOf(Name)) {
        // Just the shown halves are handed out; Set accepts them and turns them back into the
        // stored form. Printer lists are as the last RefreshPrinters left them.
        QStringList shown;
        for (const QString &v : d->Values)
            shown << shownOf(v);
        return shown;
    }
    for (const auto &c : printerControls())
        if (Name.compare(c.first, Qt::CaseInsensitive) == 0)
            return m_printerLists.value(c.first);
    return {};
}

void THardware::Set(const QString &Name, const QString &Value)
{
    if (const SettingDef *d = defOf(Name)) {
        QString stored = Value;
        // A list setting accepts the whole entry, its shown text or its stored form: "1=DS-640
        // protocol", "DS-640 protocol" and "1" all store "1". An empty result can mean "no match"
        // because no entry in the table has an empty stored form.
        if (!d->Values.isEmpty()) {
            stored.clear();
            for (const QString &v : d->Values)
                if (Value == v || Value == shownOf(v) || Value == storedOf(v))
                    stored = storedOf(v);
            if (stored.isEmpty())
                throw std::invalid_argument("\"" + Value.toStdString() + "\" is not in the list of " + d->Name);
        } else if (d->Key->Type == SettingType::Text && !StoredText::Allowed(Value)) {
            throw std::invalid_argument(StoredText::RefusedText);
        } else if (d->Key->Type == SettingType::Boolean) {
            stored = (Value == u"1" || Value.compare(u"true", Qt::CaseInsensitive) == 0) ? QStringLiteral("1")
                                                                                       : QStringLiteral("0");
        }
        // Number settings take any text at this point. One that does not convert is refused by the
        // row save in saveHardware, which keeps the page open.
        m_values.insert(QLatin1String(d->Name), stored);
        return;
    }
    for (const auto &c : printerControls()) {
        if (Name.compare(c.first, Qt::CaseInsensitive) != 0)
            continue;
        // The description must be one in this control's own list, so the drawer refuses printers
        // that refreshPrinterList left out for it.
        if (!m_printerLists.value(c.first).contains(Value))
            throw std::invalid_argument("\"" + Value.toStdString() + "\" is not in the list of " +
                                        c.first.toStdString());
        // The printer of the description, stored at once (none: empty).
        const QString name = Value == None ? QString() : nameOfDescription(Value);
        storeText(m_p.LIni, Setting::PrintPort, c.second, name);
        return;
    }
    throw std::invalid_argument("No setting " + Name.toStdString() + " on the hardware page");
}

// ---- printers

QString THardware::location() const
{
    // Compared with column 3 of the grid in SelectPrinter to tell this terminal's printers from
    // those of others.
    return StatusLocation(m_p.Ports.Settings().PortId);
}

// Reads the table itself on each call, so it sees records another terminal has added since the
// grid was filled. Only FILENAME and PORTDESC are filled in; the other members keep their
// defaults, so these rows must not be passed on to SavePort.
QList<TPortRecord> THardware::tableRows() const
{
    QList<TPortRecord> rows;
    const QString path = FileResolver::resolve(m_p.DataFolder, QStringLiteral("PRNTPORT.DBF"));
    dbf::DbfTable t;
    t.open(QFile::encodeName(path).toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
    for (t.goTop(); !t.eof(); t.skip()) {
        if (t.deleted())
            continue;
        const auto text = [&t](const char *field) {
            // Field bytes are Windows-1252 and padded to the field width; without the trimming,
            // comparisons with typed text would fail.
            return Cp1252::toUnicode(QByteArray::fromStdString(t.text(field))).trimmed();
        };
        TPortRecord r;
        // Upper case here lets Create and Edit compare with their own upper-case names directly.
        // Records without a name are left out below.
        r.FILENAME = text("FILENAME").toUpper();
        r.PORTDESC = text("PORTDESC");
        if (!r.FILENAME.isEmpty())
            rows << r;
    }
    return rows;
}

// The match is exact, case included, apart from blanks around the given text. The first record
// with the description wins, and an empty answer means that no printer has it.
QString THardware::nameOfDescription(const QString &Description) const
{
    for (const TPortRecord &r : tableRows())
        if (r.PORTDESC == Description.trimmed())
            return r.FILENAME;
    return {};
}

// The reverse lookup, but from the grid and not the table, so it knows the printers of the last
// RefreshPrinters. Row 0 holds the headings, which is why loops over the grid start at 1.
QString THardware::descriptionOfName(const QString &Name) const
{
    for (int row = 1; row < m_grid.RowCount(); ++row)
        if (!Name.isEmpty() && m_grid.Cell(0, row).trimmed().compare(Name.trimmed(), Qt::CaseInsensitive) == 0)
            return m_grid.Cell(1, row).trimmed();
    return None;
}

QString THardware::storedPrinterKey(const QString &Control) const
{
    for (const auto &c : printerControls())
        if (c.first == Control)
            return readText(m_p.LIni, Setting::PrintPort, c.second);
    return {};
}

void THardware::refreshPrinterList(const QString &Control)
{
    QStringList items{None};
    for (int row = 1; row < m_grid.RowCount(); ++row) {
        const QString desc = m_grid.Cell(1, row).trimmed();
        // The drawer list drops printers without a description and those whose description starts
        // with S in either case. The other lists take each grid row as it comes.
        if (Control == u"ID_Drawer1" && (desc.isEmpty() || desc.startsWith(u'S', Qt::CaseInsensitive)))
            continue;
        items << desc;
    }
    m_printerLists.insert(Control, items);
}

// The grid is filled first because the names, the lists and the selection are all derived from it.
// Without a status callback the list stays empty and the grid is filled from that.
void THardware::RefreshPrinters()
{
    QList<QByteArray> list;
    if (m_p.PrinterStatus)
        m_p.PrinterStatus(list);
    TPosPrinter::FillStatusGrid(m_grid, list);
    m_printerNames.clear();
    for (int row = 1; row < m_grid.RowCount(); ++row)
        m_printerNames << m_grid.Cell(0, row) + u' ' + m_grid.Cell(1, row);
    for (const auto &c : printerControls())
        refreshPrinterList(c.first);
    // The selection is kept by row number. One outside the new grid moves to the first printer, or
    // to -1 when there is none: with 4 rows, headings included, a selected row 5 becomes 1.
    if (m_selectedRow < 1 || m_selectedRow >= m_grid.RowCount())
        m_selectedRow = m_grid.RowCount() > 1 ? 1 : -1;
    // Selecting the row again, even when its number did not change, works out afresh whether its
    // printer may be edited and which page shows.
    if (m_selectedRow > 0)
        SelectPrinter(m_grid.Cell(0, m_selectedRow));
    else
        m_editEnabled = false;
}

QStringList THardware::PrinterList(const QString &Which) const
{
    return m_printerLists.value(PrinterListControl(Which));
}

// Turns a spoken list name or a control name into the control's exact spelling, as the map of
// lists needs it.
QString THardware::PrinterListControl(const QString &Which)
{
    if (Which.compare(u"Receipt", Qt::CaseInsensitive) == 0)
        return QStringLiteral("ID_PrPort1");
    if (Which.compare(u"Drawer", Qt::CaseInsensitive) == 0)
        return QStringLiteral("ID_Drawer1");
    if (Which.startsWith(u"Kitchen", Qt::CaseInsensitive)) {
        // "Kitchen" alone means the first kitchen printer and "kitchen3" gives ID_KPPort3.
        // "Kitchen6" or "Kitchen12" fails the digit test and ends in the exception below.
        const QString n = Which.mid(7).isEmpty() ? QStringLiteral("1") : Which.mid(7);
        if (n.size() == 1 && n[0] >= u'1' && n[0] <= u'5')
            return QStringLiteral("ID_KPPort") + n;
    }
    if (Which.startsWith(u"ID_", Qt::CaseInsensitive))
        for (const auto &c : printerControls())
            if (Which.compare(c.first, Qt::CaseInsensitive) == 0)
                return c.first;
    throw std::invalid_argument("No printer list " + Which.toStdString() +
                                " (Receipt, Kitchen1..Kitchen5, Drawer)");
}

// Looks the printer up in the grid by name, ignoring case. A name that is not there answers false
// and leaves selection and page as they were.
bool THardware::SelectPrinter(const QString &Name)
{
    for (int row = 1; row < m_grid.RowCount(); ++row) {
        if (m_grid.Cell(0, row).trimmed().compare(Name.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        m_selectedRow = row;
        // A printer of another terminal can be selected but not edited: its record is not loaded
        // and the page goes to "New".
        m_editEnabled = m_grid.Cell(3, row).trimmed() == location();
        if (m_editEnabled)
            ShowPrinterRecord(m_grid.Cell(0, row).trimmed(), false);
        else
            m_page = QStringLiteral("New");
        return true;
    }
    return false;
}

QString THardware::SelectedPrinter() const
{
    return m_selectedRow > 0 ? m_grid.Cell(0, m_selectedRow).trimmed() : QString();
}

void THardware::ViewSelected()
{
    // The notebook follows the edit right found by SelectPrinter. For a printer that can't be
    // edited it is disabled and no tab switch is asked for.
    m_notebookEnabled = m_editEnabled;
    if (m_editEnabled)
        ShowPrinterRecord(SelectedPrinter(), true);
}

// Reading the request clears it, so one request moves the tab once however often the page asks.
bool THardware::TakeTabSwitch()
{
    const bool s = m_tabSwitch;
    m_tabSwitch = false;
    return s;
}

void THardware::loadTypes()
{
    // The leading blank entry makes "no type" a valid choice, since Edit accepts only what is in
    // this list.
    m_types = QStringList{QString()};
    if (!m_p.DM) {
        // Without a data module the table is read from the data folder.
        try {
            dbf::DbfTable t;
            const QString path = FileResolver::resolve(m_p.DataFolder, QStringLiteral("PRNTCODE.DBF"));
            t.open(QFile::encodeName(path).toStdString(), dbf::DbfTable::OpenMode::ReadOnly);
            for (t.goTop(); !t.eof(); t.skip()) {
                const QString name = Cp1252::toUnicode(QByteArray::fromStdString(t.text("NAME"))).trimmed();
                // Reading the raw table also returns deleted records, so they are tested for here.
                if (!t.deleted() && !name.isEmpty())
                    m_types << name;
            }
        } catch (const std::exception &e) {
            TillLog(QStringLiteral("S_Hardware: the printer types cannot be read: %1").arg(QString::fromLocal8Bit(e.what())));
        }
        return;
    }
    TDbfDataSet &codes = m_p.DM->tPrntCode;
    // A failure is logged and not passed on, so the page still opens, with the types read up to
    // then. A dataset opened here is left open.
    try {
        if (!codes.Active()) {
            codes.Open();
            TillLog(QStringLiteral("Had to open tPrntCode in S_Hardware"));
        }
        for (codes.First(); !codes.Eof(); codes.Next()) {
            const QString name = codes.AsString(QStringLiteral("NAME")).trimmed();
            if (!name.isEmpty())
                m_types << name;
        }
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("S_Hardware: the printer types cannot be read: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

QStringList THardware::BaudRates() const
{
    return {"4800", "9600", "19200", "38400", "57600", "115200"};
}

QStringList THardware::RedirectList() const
{
    QStringList list{None};
    for (int row = 1; row < m_grid.RowCount(); ++row)
        list << m_grid.Cell(1, row).trimmed();
    return list;
}

// Prepares the page for a new printer: scans for free ports, works out which driver types they
// allow and starts on "File". SetDriverType, SetDriverPort and SetDriverName then fill in the
// choices that Create uses.
void THardware::AddNewPrinter()
{
    m_xDriver.clear();
    m_driverPorts.clear();
    m_driverPort.clear();
    m_driverTypes = QStringList{QStringLiteral("File")};
    m_driverType = QStringLiteral("File");
    {
        // The same scan as in FreePorts, but with printer ports included and without "None". The
        // block ends the probe's lifetime before the types are worked out.
        const QString owner = QStringLiteral("PrintDriverNew");
        PortUsage().CheckPort(QStringLiteral("Set"), owner, true);
        TKAVCommDriver probe(QStringLiteral("Set"), owner, false);
        const QStringList held = PortUsage().Entries();
        for (const QString &port : CommPorts() + LptPorts()) {
            if (!m_ticked.value(port))
                continue;
            bool taken = false;
            for (const QString &entry : held)
                taken = taken || entry.startsWith(port + u' ');
            if (!taken && TKAVCommDriver::PortExists(port))
                m_xDriver << port;
        }
    }
    // "File" is offered regardless of the ports; the other two types need at least one free port
    // of their kind, told apart by the first letter of COM and LPT.
    bool com = false, lpt = false;
    for (const QString &p : m_xDriver) {
        com = com || p.startsWith(u'C');
        lpt = lpt || p.startsWith(u'L');
    }
    if (com)
        m_driverTypes << QStringLiteral("Serial Port");
    if (lpt)
        m_driverTypes << QStringLiteral("Printer Port");
    m_typeLetter = QStringLiteral("F");
    m_page = QStringLiteral("New");
    m_notebookEnabled = true;
    m_tabSwitch = true;
}

void THardware::SetDriverType(const QString &Text)
{
    if (!m_driverTypes.contains(Text))
        throw std::invalid_argument("\"" + Text.toStdString() + "\" is not a type offered (" +
                                    m_driverTypes.join(u", ").toStdString() + ")");
    m_driverType = Text;
    m_driverPorts.clear();
    // The first letter of the type decides: "Serial Port" gives C and the COM ports, "Printer
    // Port" gives P and the LPT ports, and anything else gives F without ports. The letter later
    // begins the printer's name, from which ShowPrinterRecord picks the page.
    const QChar first = Text.isEmpty() ? QChar() : Text.at(0).toUpper();
    if (first == u'S') {
        m_typeLetter = QStringLiteral("C");
        for (const QString &p : m_xDriver)
            if (p.startsWith(u'C'))
                m_driverPorts << p;
    } else if (first == u'P') {
        m_typeLetter = QStringLiteral("P");
        for (const QString &p : m_xDriver)
            if (p.startsWith(u'L'))
                m_driverPorts << p;
    } else {
        m_typeLetter = QStringLiteral("F");
    }
    // The first free port is preselected. With no ports, as for "File", this is an empty text.
    m_driverPort = m_driverPorts.value(0);
}

void THardware::SetDriverPort(const QString &Port)
{
    if (!m_driverPorts.contains(Port))
        throw std::invalid_argument("\"" + Port.toStdString() + "\" is not a port offered");
    m_driverPort = Port;
}

void THardware::SetDriverName(const QString &Text)
{
    m_driverName = Text;
}

// Runs through type, name and description and answers the new printer's name, or an empty text
// when something was refused or cancelled. Nothing is stored before SavePort, so each earlier
// return leaves the table as it was.
QString THardware::Create()
{
    TillUi &ui = m_p.Ui;
    if (m_typeLetter == u"F") {
        ui.MessageOk(QStringLiteral("Selected driver type will be available soon!"), QStringLiteral("Contact Supplier"));
        return {};
    }
    // The type letter is part of the name: type C with "kitch" typed makes CKITCH.
    const QString name = m_typeLetter + m_driverName.toUpper();
    const QString tryAgain = QStringLiteral("Try Again");
    if (name.contains(u' ') || name.contains(u'.') || name.contains(QChar(0xA6))) {
        ui.MessageOk(QString::fromUtf8(IllegalName), tryAgain);
        return {};
    }
    // The eight characters include the type letter, which leaves seven for the typed part.
    if (name.size() > 8) {
        ui.MessageOk(QLatin1String(NameTooLong), tryAgain);
        return {};
    }
    // The spooler makes file names of printer names.
    const QByteArray bytes = Cp1252::fromUnicode(name);
    if (!StoredText::Allowed(name) || !IsSafeName(bytes, 8)) {
        ui.MessageOk(QString::fromUtf8(IllegalName), tryAgain);
        return {};
    }
    // Names are checked against the table and not the grid. If the table can't be read, a
    // duplicate can't be ruled out, so the creation ends.
    QList<TPortRecord> rows;
    try {
        rows = tableRows();
    } catch (const std::exception &e) {
        ui.MessageOk(QStringLiteral("The printer table cannot be read: %1").arg(QString::fromLocal8Bit(e.what())),
                     QStringLiteral("Warning"));
        return {};
    }
    for (const TPortRecord &r : rows) {
        if (r.FILENAME == name) {
            ui.MessageOk(QLatin1String(NameTaken), tryAgain);
            return {};
        }
    }
    QString description;
    for (;;) {
        description = ui.KeyBoardText(QString(), 40, QStringLiteral("Enter Printer Description")).trimmed();
        // A blank answer (the keyboard cancelled) ends the creation: nothing is made.
        if (description.isEmpty())
            return {};
        if (!StoredText::Allowed(description)) {
            ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QLatin1String(StoredText::RefusedCaption));
            continue;
        }
        const QString holder = nameOfDescription(description);
        // "None" is refused because the lists use that word for no printer. Descriptions have to
        // be unique since the lists show them and nameOfDescription turns them back into a
        // printer.
        if (description != None && (holder.isEmpty() || holder == name))
            break;
        ui.MessageOk(QLatin1String(DescriptionInUse), QStringLiteral("Please Try Again"));
    }
    // A new printer starts at 9600 baud with flow control off; on the "Com" page PORTPAR1 is the
    // baud rate and PORTPAR2 the flow flag, "T" or "F".
    TPortRecord r;
    r.FILENAME = name;
    r.PORTTYPE = m_typeLetter;
    r.PORTNAME = m_driverPort;
    r.PORTDESC = description;
    r.PORTSTATUS = QStringLiteral("I");
    r.PORTPAR1 = QStringLiteral("9600");
    r.PORTPAR2 = QStringLiteral("F");
    if (!m_p.Ports.SavePort(name, r)) {
        ui.MessageOk(QStringLiteral("The printer could not be saved."), QStringLiteral("Warning"));
        return {};
    }
    // The grid has to be filled again before the selection, because SelectPrinter finds only
    // printers that are in it.
    redirect();
    RefreshPrinters();
    SelectPrinter(name);
    ShowPrinterRecord(name, false);
    return name;
}

// Loads a printer's record into m_fields and picks the page by the first letter of its name. Names
// starting with F get the "File" page without a record, and other letters leave page and fields
// unchanged.
void THardware::ShowPrinterRecord(const QString &Name, bool SwitchTab)
{
    // While this is set Edit answers false, so filling the fields can't be taken for a change by
    // the user and saved back.
    m_loading = true;
    const QString trimmed = Name.trimmed();
    const QChar letter = trimmed.isEmpty() ? QChar() : trimmed.at(0).toUpper();
    if (letter == u'F') {
        m_page = QStringLiteral("File");
    } else if (letter == u'C' || letter == u'P') {
        m_record = m_p.Ports.FindPort(Name);
        // Kept in upper case because Edit compares it with the names tableRows gives.
        m_recordName = Name.trimmed().toUpper();
        m_fields.clear();
        m_fields.insert(QStringLiteral("Description"), m_record.PORTDESC);
        m_fields.insert(QStringLiteral("PortName"), m_record.PORTNAME);
        // The record holds the name of the other printer; the field shows its description, which
        // Edit turns back into a name.
        m_fields.insert(QStringLiteral("Redirect"), descriptionOfName(m_record.REDIR));
        // The type shown comes from the local store, where it is kept by port and not by printer:
        // two printers on one port share it.
        m_fields.insert(QStringLiteral("Type"),
                        m_p.LIni.ReadString(QStringLiteral("Printer"), m_record.PORTNAME, QStringLiteral("CASIO")));
        // Baud rate and flow control exist on the "Com" page only; Edit likewise refuses them on
        // "Lpt".
        if (letter == u'C') {
            m_fields.insert(QStringLiteral("Flow"), m_record.PORTPAR2 == u"T" ? QStringLiteral("1") : QStringLiteral("0"));
            m_fields.insert(QStringLiteral("Baud"), m_record.PORTPAR1.trimmed());
        }
        m_page = letter == u'C' ? QStringLiteral("Com") : QStringLiteral("Lpt");
    }
    if (SwitchTab)
        m_tabSwitch = true;
    m_loading = false;
}

// Takes one changed field, compares all fields with the loaded record and saves the record if
// anything differs. True means it was saved; false covers no change, a refusal shown to the user
// and a page without a record. Bad field names or list values throw before anything is changed.
bool THardware::Edit(const QString &FieldName, const QString &Value)
{
    if (m_loading || (m_page != u"Com" && m_page != u"Lpt"))
        return false;
    static const QStringList fields{"Description", "Baud", "Flow", "Type", "Redirect"};
    // Takes over the spelling of the list, so that "baud" and "Baud" reach the same entry of
    // m_fields.
    QString field;
    for (const QString &f : fields)
        if (FieldName.compare(f, Qt::CaseInsensitive) == 0)
            field = f;
    if (field.isEmpty())
        throw std::invalid_argument("No field " + FieldName.toStdString() + " (Description, Baud, Flow, Type, Redirect)");
    QString value = Value;
    if (field == u"Baud" && !BaudRates().contains(value))
        throw std::invalid_argument("\"" + Value.toStdString() + "\" is no baud rate of the list");
    if (field == u"Type" && !m_types.contains(value))
        throw std::invalid_argument("\"" + Value.toStdString() + "\" is no printer type");
    if (field == u"Redirect" && !RedirectList().contains(value))
        throw std::invalid_argument("\"" + Value.toStdString() + "\" is no printer description");
    if (field == u"Flow")
        value = (Value == u"1" || Value.compare(u"true", Qt::CaseInsensitive) == 0) ? QStringLiteral("1")
                                                                                  : QStringLiteral("0");
    if ((field == u"Baud" || field == u"Flow") && m_page != u"Com")
        throw std::invalid_argument("Baud rate and flow control are set on the \"Com\" page");
    m_fields.insert(field, value);

    // The changes go into a copy. m_record is replaced only after SavePort succeeds, so after a
    // failed save the next Edit still sees the difference and tries again.
    TPortRecord r = m_record;
    bool changed = false;
    const QString desc = m_fields.value(QStringLiteral("Description")).trimmed();
    if (desc != r.PORTDESC) {
        QString refusal;
        QString caption = QStringLiteral("Try Again");
        if (!StoredText::Allowed(desc)) {
            refusal = QString::fromUtf8(StoredText::RefusedText);
            caption = QLatin1String(StoredText::RefusedCaption);
        } else if (desc.isEmpty() || desc == None) {
            refusal = QStringLiteral("A printer needs a description.");
        } else {
            QString holder;
            try {
                holder = nameOfDescription(desc);
            } catch (const std::exception &) {
                refusal = QStringLiteral("The printer table cannot be read.");
            }
            // Finding this printer itself as the holder is no conflict, for instance when only
            // blanks were changed around its description.
            if (!holder.isEmpty() && holder != m_recordName)
                refusal = QLatin1String(EditDescriptionInUse);
        }
        if (!refusal.isEmpty()) {
            // Puts the old description back, or the refused one would be tried again with the next
            // edit of any other field.
            m_fields.insert(QStringLiteral("Description"), r.PORTDESC);
            m_p.Ui.MessageOk(refusal, caption);
            return false;
        }
        r.PORTDESC = desc;
        changed = true;
    }
    const QString redirShown = m_fields.value(QStringLiteral("Redirect"));
    // "None" is stored as an empty name, which ends the redirection.
    const QString redir = redirShown == None ? QString() : nameOfDescription(redirShown);
    if (redir != r.REDIR) {
        r.REDIR = redir;
        changed = true;
    }
    if (m_page == u"Com") {
        const QString baud = m_fields.value(QStringLiteral("Baud"));
        // A blank baud rate is passed over and the stored one stays.
        if (!baud.isEmpty() && baud != r.PORTPAR1) {
            r.PORTPAR1 = baud;
            changed = true;
        }
        const QString flow = m_fields.value(QStringLiteral("Flow")) == u"1" ? QStringLiteral("T") : QStringLiteral("F");
        if (flow != r.PORTPAR2) {
            r.PORTPAR2 = flow;
            changed = true;
        }
    }
    const QString type = m_fields.value(QStringLiteral("Type"));
    const QString section = QStringLiteral("Printer");
    const QString storedType = m_p.LIni.ReadString(section, r.PORTNAME, QStringLiteral("CASIO"));
    // The type is held twice, in the local store by port and in the record's PORTPATH. The save is
    // skipped only when both already agree with the field, so a difference in either one is enough
    // to write.
    if (!changed && storedType == type && r.PORTPATH == type)
        return false;
    if (storedType != type)
        m_p.LIni.WriteString(section, r.PORTNAME, type);
    r.PORTPATH = type;
    if (!m_p.Ports.SavePort(m_recordName, r)) {
        m_p.Ui.MessageOk(QStringLiteral("The printer could not be saved."), QStringLiteral("Warning"));
        return false;
    }
    m_record = r;
    // The redirect callback runs after a successful save, as it does in Create and DeletePrinter.
    redirect();
    return true;
}

bool THardware::DeletePrinter()
{
    const QString name = SelectedPrinter();
    // Only this terminal's printers are deleted here.
    if (name.isEmpty() || !m_editEnabled)
        return false;
    // The question comes after the check for a printer that may be edited, so a printer of another
    // terminal is refused without a box.
    if (!m_p.Ui.MessageYesNo(QStringLiteral("Are you sure you want to delete this printer ?"),
                             QStringLiteral("Are you sure ?")))
        return false;
    if (!m_p.Ports.DeletePort(name)) {
        m_p.Ui.MessageOk(QStringLiteral("Could not delete this printer !"), QStringLiteral("Warning"));
        return false;
    }
    redirect();
    // With -1 RefreshPrinters picks the first remaining printer and shows its page; "New" is set
    // before that and stays when there is none left.
    m_selectedRow = -1;
    m_page = QStringLiteral("New");
    RefreshPrinters();
    return true;
}

void THardware::redirect()
{
    // The callback is optional; without one the change is stored but nobody is told.
    if (m_p.Redirect)
        m_p.Redirect();
}

// ---- scale test and test message

QString THardware::TestScale()
{
    const QString port = m_devices[int(Device::Scale)].Shown;
    // Port, protocol and comms mode are the page's current values, so a setting can be tried out
    // before Close saves it.
    const QString mode = m_values.value(QStringLiteral("ID_ScaleMode"));
    const QString comms = m_values.value(QStringLiteral("ID_ScaleCommsMode"));
    if (isNone(port))
        m_testWeight = QStringLiteral("Set Comm Port");
    else if (mode.isEmpty())
        m_testWeight = QStringLiteral("Set Scale Protocol");
    else if (comms.isEmpty())
        m_testWeight = QStringLiteral("Set Comms Mode");
    else {
        // Shown through OnTestWeight before the reading starts, because opening the port and
        // reading the scale can take a while.
        m_testWeight = QStringLiteral(". . .");
        if (OnTestWeight)
            OnTestWeight(m_testWeight);
        // The page's own "Scales" claim makes way for the scale's driver and is taken again after.
        const QString owner = OwnerOf(Device::Scale);
        // Only a claim on this very port is released and taken again. If another owner holds the
        // port, no claim is made on its behalf afterwards.
        const bool held = PortUsage().PortOfOwner(owner) == port.toUpper();
        if (held)
            PortUsage().Release(port, owner, false);
        Currency weight;
        QString failure;
        try {
            m_p.Scale.OpenScales(comms.toInt(), port, m_values.value(QStringLiteral("ID_ScaleBaud")).toInt());
            weight = m_p.Scale.ReadWeight(mode.toInt());
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        // Runs after a failed reading as well as a good one, and before the claim is taken back,
        // so that the driver has let go of the port by then.
        m_p.Scale.CloseScales();
        if (held && PortUsage().CheckPort(port, owner, false))
            PortUsage().Claim(port, owner);
        // An exception's text comes first. Otherwise zero or more is a weight, shown with four
        // decimals (1.25 gives "1.2500kg", an empty scale "0.0000kg"), and a negative value is an
        // error code that ErrorText puts into words.
        if (!failure.isEmpty())
            m_testWeight = failure;
        else if (weight >= Currency())
            m_testWeight = QString::fromStdString(weight.toFixed(4)) + QStringLiteral("kg");
        else
            m_testWeight = ScaleReader::ErrorText(weight);
    }
    if (OnTestWeight)
        OnTestWeight(m_testWeight);
    return m_testWeight;
}

void THardware::TestMessage()
{
    // Like the other callbacks this one may be absent, and then the button does nothing.
    if (m_p.PrintTestPage)
        m_p.PrintTestPage();
}

} // namespace norvik
