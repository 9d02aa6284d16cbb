/*
 * Runs two setup pages for the driver, the hardware page (ports, devices, printers, scale) and the
 * fuel-pump page. Each Show builds its page into a slot that the bound functions share, and Close
 * empties it again; the pages do not depend on each other. Many operations change something and
 * then read the page again, so the answer is the state that resulted and not the argument
 * repeated. Operations on a page that is not shown end in a message that names the Show to call.
 */
#include "HardwareBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/FuelPumps.h"
#include "till/backoffice/hardware/Hardware.h"
#include "till/foundation/FoundationModules.h"

#include <memory>

namespace norvik {

namespace {

// Holds both pages for one binding. A null pointer means that the page is not shown, which is how
// the operations tell.
struct HardwareSlot {
    std::unique_ptr<THardware> Hardware;
    std::unique_ptr<TFuelPumps> Pumps;
};

THardware &shownHardware(const HardwareSlot &slot)
{
    return DriverTill::Need(slot.Hardware.get(), "the hardware page is not shown (THardware.Show)");
}

// Kept apart from the hardware check, so each page can be open without the other.
TFuelPumps &shownPumps(const HardwareSlot &slot)
{
    return DriverTill::Need(slot.Pumps.get(), "the fuel-pump page is not shown (TFuelPumps.Show)");
}

// One entry per line; an empty list gives an empty text.
QString joinedLines(const QStringList &List)
{
    return List.join(u'\n');
}

} // namespace

void BindHardware(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    // Shared ownership keeps the pages alive as long as a bound function refers to them, with no
    // owner outside. A unique_ptr could not be captured here, since std::function needs functions
    // that can be copied.
    auto slot = std::make_shared<HardwareSlot>();
    using Op = SaleDriver::Operation;
    SaleDriver::ClassTable &h = driver.bind(QStringLiteral("THardware"));
    auto &ops = h.operations;
    ops[QStringLiteral("Show")] = Op{{}, [t, slot](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        // The earlier page is destroyed before the new one is built, so two hardware pages never
        // exist side by side in the slot's care.
        slot->Hardware.reset();
        auto hw = std::make_unique<THardware>(
            THardware::PartsOf(m.Foundation(), m.PrintServer(), m.Printer(), m.Scales()));
        hw->Show();
        // Stored only after Show has returned. If building or showing throws, the slot stays empty
        // and the page counts as not shown.
        slot->Hardware = std::move(hw);
        return QString();
    }};
    ops[QStringLiteral("Close")] = Op{{}, [slot](const QStringList &) {
        // Close needs a shown page, so a second Close in a row gives the message and not silence.
        shownHardware(*slot).Close();
        slot->Hardware.reset();
        return QString();
    }};
    ops[QStringLiteral("Ports")] = Op{{QStringLiteral("Device")}, [slot](const QStringList &a) {
        return joinedLines(shownHardware(*slot).DropDown(THardware::DeviceNamed(a[0])));
    }};
    ops[QStringLiteral("Shown")] = Op{{QStringLiteral("Device")}, [slot](const QStringList &a) {
        const THardware::Device d = THardware::DeviceNamed(a[0]);
        THardware &hw = shownHardware(*slot);
        QString shown = hw.ShownPort(d);
        // Only Scanner and Rear have their on or off state added: a scanner shown on COM1 and
        // enabled answers "COM1|on", while other devices answer with the port alone.
        if (d == THardware::Device::Scanner || d == THardware::Device::Rear)
            shown += hw.Enabled(d) ? QStringLiteral("|on") : QStringLiteral("|off");
        return shown;
    }};
    ops[QStringLiteral("Choose")] = Op{{QStringLiteral("Device"), QStringLiteral("Port")}, [slot](const QStringList &a) {
        shownHardware(*slot).Choose(THardware::DeviceNamed(a[0]), a[1]);
        // Reads the port back from the page, so the caller sees what is shown after the choice
        // even if it differs from the text passed in.
        return shownHardware(*slot).ShownPort(THardware::DeviceNamed(a[0]));
    }};
    ops[QStringLiteral("Enable")] = Op{{QStringLiteral("Device"), QStringLiteral("Bool")}, [slot](const QStringList &a) {
        const THardware::Device d = THardware::DeviceNamed(a[0]);
        shownHardware(*slot).Enable(d, DriverValue::parse<bool>(a[1]));
        // The state is asked for again after the change, so the answer is what the page holds now.
        return DriverValue::text(shownHardware(*slot).Enabled(d));
    }};
    ops[QStringLiteral("Set")] = Op{{QStringLiteral("Setting"), QStringLiteral("Value")}, [slot](const QStringList &a) {
        shownHardware(*slot).Set(a[0], a[1]);
        return QString();
    }};
    ops[QStringLiteral("Get")] = Op{{QStringLiteral("Setting")}, [slot](const QStringList &a) {
        return shownHardware(*slot).Get(a[0]);
    }};
    ops[QStringLiteral("TickPort")] = Op{{QStringLiteral("Port"), QStringLiteral("Bool")}, [slot](const QStringList &a) {
        shownHardware(*slot).TickPort(a[0], DriverValue::parse<bool>(a[1]));
        return QString();
    }};
    // A static call that captures no slot, so it works without the hardware page being shown.
    ops[QStringLiteral("PortUsage")] = Op{{}, [](const QStringList &) { return joinedLines(THardware::PortUsageLines()); }};
    ops[QStringLiteral("Printers")] = Op{{}, [slot](const QStringList &) {
        THardware &hw = shownHardware(*slot);
        // The grid is refreshed before it is read, so the rows match the printers of this moment.
        // Each row becomes one line with its cells joined by "|".
        hw.RefreshPrinters();
        QStringList rows;
        for (int r = 0; r < hw.Grid().RowCount(); ++r)
            rows << hw.Grid().Row(r).join(u'|');
        return joinedLines(rows);
    }};
    // Takes a single argument, one of the three words; the bars in the parameter name only list
    // the choices.
    ops[QStringLiteral("PrinterList")] = Op{{QStringLiteral("Receipt|Kitchen|Drawer")}, [slot](const QStringList &a) {
        THardware &hw = shownHardware(*slot);
        // The last line is always "shown=" with the current choice. With no printers the text
        // starts with an empty line, so a reader should take the last line as the choice and the
        // ones before it as the list.
        return joinedLines(hw.PrinterList(a[0])) + u'\n' + QStringLiteral("shown=") +
               hw.Get(THardware::PrinterListControl(a[0]));
    }};
    ops[QStringLiteral("SelectPrinter")] = Op{{QStringLiteral("Name")}, [slot](const QStringList &a) {
        THardware &hw = shownHardware(*slot);
        // A name that is not in the grid is an error here, so the page name below is returned only
        // after a successful selection.
        if (!hw.SelectPrinter(a[0]))
            throw DriverError(QStringLiteral("No printer %1 in the grid").arg(a[0]));
        return hw.NotebookPage();
    }};
    ops[QStringLiteral("EditEnabled")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(shownHardware(*slot).EditEnabled());
    }};
    ops[QStringLiteral("AddNewPrinter")] = Op{{}, [slot](const QStringList &) {
        shownHardware(*slot).AddNewPrinter();
        // Answers with the notebook page that is up after the call, which tells the caller which
        // fields come next.
        return shownHardware(*slot).NotebookPage();
    }};
    ops[QStringLiteral("DriverTypes")] = Op{{}, [slot](const QStringList &) { return joinedLines(shownHardware(*slot).DriverTypes()); }};
    ops[QStringLiteral("DriverType")] = Op{{QStringLiteral("Text")}, [slot](const QStringList &a) {
        shownHardware(*slot).SetDriverType(a[0]);
        // The port is read after the type is set, so the answer is the port that goes with the new
        // type.
        return shownHardware(*slot).DriverPort();
    }};
    ops[QStringLiteral("DriverPorts")] = Op{{}, [slot](const QStringList &) { return joinedLines(shownHardware(*slot).DriverPorts()); }};
    ops[QStringLiteral("DriverPort")] = Op{{QStringLiteral("Port")}, [slot](const QStringList &a) {
        shownHardware(*slot).SetDriverPort(a[0]);
        return QString();
    }};
    ops[QStringLiteral("DriverName")] = Op{{QStringLiteral("Text")}, [slot](const QStringList &a) {
        shownHardware(*slot).SetDriverName(a[0]);
        // Gives the name as the page puts it out, which can be compared with the text typed in.
        return shownHardware(*slot).DriverNameOut();
    }};
    ops[QStringLiteral("NameOut")] = Op{{}, [slot](const QStringList &) { return shownHardware(*slot).DriverNameOut(); }};
    ops[QStringLiteral("Create")] = Op{{}, [slot](const QStringList &) { return shownHardware(*slot).Create(); }};
    ops[QStringLiteral("ShowPrinter")] = Op{{QStringLiteral("Name")}, [slot](const QStringList &a) {
        THardware &hw = shownHardware(*slot);
        if (!hw.SelectPrinter(a[0]))
            throw DriverError(QStringLiteral("No printer %1 in the grid").arg(a[0]));
        // ViewSelected takes no name and works on the selection, so SelectPrinter has to succeed
        // first.
        hw.ViewSelected();
        // The fields below are read only on the Com and Lpt pages. Any other page answers with its
        // name alone, plus "|disabled" when the notebook is not enabled.
        if (hw.NotebookPage() != u"Com" && hw.NotebookPage() != u"Lpt")
            return hw.NotebookPage() + (hw.NotebookEnabled() ? QString() : QStringLiteral("|disabled"));
        QStringList f{hw.NotebookPage()};
        // The order here fixes the answer, as in "Com|Description=Bar|PortName=COM1|" followed by
        // Type, Baud, Flow and Redirect. The same names are used to fetch the fields, so they must
        // match what Field knows.
        for (const char *name : {"Description", "PortName", "Type", "Baud", "Flow", "Redirect"})
            f << QLatin1String(name) + u'=' + hw.Field(QLatin1String(name));
        return f.join(u'|');
    }};
    ops[QStringLiteral("Types")] = Op{{}, [slot](const QStringList &) { return joinedLines(shownHardware(*slot).PrinterTypes()); }};
    // Two arguments: one field name out of those listed, then its new value.
    ops[QStringLiteral("Edit")] = Op{{QStringLiteral("Description|Baud|Flow|Type|Redirect"), QStringLiteral("Value")},
                                     [slot](const QStringList &a) {
        return DriverValue::text(shownHardware(*slot).Edit(a[0], a[1]));
    }};
    ops[QStringLiteral("DeletePrinter")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(shownHardware(*slot).DeletePrinter());
    }};
    ops[QStringLiteral("TestScale")] = Op{{}, [slot](const QStringList &) { return shownHardware(*slot).TestScale(); }};
    ops[QStringLiteral("TestMessage")] = Op{{}, [slot](const QStringList &) {
        shownHardware(*slot).TestMessage();
        return QString();
    }};

    SaleDriver::ClassTable &f = driver.bind(QStringLiteral("TFuelPumps"));
    f.operations[QStringLiteral("Show")] = Op{{}, [t, slot](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        // Needs only the ini store of the till. A page already shown is replaced, and its unsaved
        // box contents go with it.
        slot->Pumps = std::make_unique<TFuelPumps>(m.Foundation().Ini());
        slot->Pumps->Show();
        return joinedLines(slot->Pumps->List());
    }};
    f.operations[QStringLiteral("Close")] = Op{{}, [slot](const QStringList &) {
        // Close runs on the page before the slot lets it go; after the reset, pump operations give
        // the message until the next Show.
        shownPumps(*slot).Close();
        slot->Pumps.reset();
        return QString();
    }};
    f.operations[QStringLiteral("List")] = Op{{}, [slot](const QStringList &) { return joinedLines(shownPumps(*slot).List()); }};
    f.operations[QStringLiteral("Click")] = Op{{QStringLiteral("Index")}, [slot](const QStringList &a) {
        shownPumps(*slot).Click(DriverValue::parse<int>(a[0]));
        // Both boxes are read after the click, so the answer shows what the chosen line put into
        // them, as PumpId|Plu.
        return shownPumps(*slot).PumpId() + u'|' + shownPumps(*slot).Plu();
    }};
    f.operations[QStringLiteral("Selected")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(shownPumps(*slot).Selected());
    }};
    // Fields reads the two boxes; Fields|PumpId|Plu types them.
    f.members[QStringLiteral("Fields")] = {[slot] { return shownPumps(*slot).PumpId() + u'|' + shownPumps(*slot).Plu(); }, {}, {}};
    f.operations[QStringLiteral("Fields")] = Op{{QStringLiteral("PumpId"), QStringLiteral("Plu")},
                                                [slot](const QStringList &a) {
        TFuelPumps &p = shownPumps(*slot);
        p.SetFields(a[0], a[1]);
        // Reads the boxes back in the same form as the Fields member, so both ways of calling give
        // answers that can be compared.
        return p.PumpId() + u'|' + p.Plu();
    }};
    // Add, Replace and Delete take no arguments and work on what the page holds, so the boxes or
    // the selection must be set with Fields or Click beforehand.
    f.operations[QStringLiteral("Add")] = Op{{}, [slot](const QStringList &) { return DriverValue::text(shownPumps(*slot).Add()); }};
    f.operations[QStringLiteral("Replace")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(shownPumps(*slot).Replace());
    }};
    f.operations[QStringLiteral("Delete")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(shownPumps(*slot).Delete());
    }};
}

} // namespace norvik
