/*
 * Drives the hardware page and the fuel-pump page by named text operations. Show creates a page
 * and puts it in a slot shared by all the handlers, the others work on the page held there, and
 * Close empties its place. An operation that needs a page goes through a checked accessor, so Show
 * has to come first. The two pages are independent, and closing one leaves the other as it was.
 * Many setters return the value read back from the page, so the caller sees what actually took
 * effect.
 */
#include "HardwareBindings.h"

#include "DriverTill.h"
#include "SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/FuelPumps.h"
#include "till/backoffice/hardware/Hardware.h"
#include "till/foundation/FoundationModules.h"

#include <memory>

namespace norvik {

namespace {

// Holds at most one page of each kind; an empty pointer means that page is not shown. The handlers
// own it jointly through a shared pointer, so it lives as long as they do.
struct Slot {
    std::unique_ptr<THardware> Hardware;
    std::unique_ptr<TFuelPumps> Pumps;
};

// Gives the open page, or passes a null to Need with a message naming the operation that opens it.
THardware &hardware(const Slot &slot)
{
    return DriverTill::Need(slot.Hardware.get(), "the hardware page is not shown (THardware.Show)");
}

TFuelPumps &pumps(const Slot &slot)
{
    return DriverTill::Need(slot.Pumps.get(), "the fuel-pump page is not shown (TFuelPumps.Show)");
}

// Results with several rows use one line per row. An empty list gives an empty string.
QString lines(const QStringList &List)
{
    return List.join(u'\n');
}

} // namespace

void BindHardware(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    auto slot = std::make_shared<Slot>();
    using Op = SaleDriver::Operation;
    SaleDriver::ClassTable &h = driver.bind(QStringLiteral("THardware"));
    auto &ops = h.operations;
    // The old page is destroyed before the new one is built, so two never exist together. The new
    // page enters the slot only after its Show has returned; if building or showing throws, the
    // slot stays empty and later operations report the page as not shown.
    ops[QStringLiteral("Show")] = Op{{}, [t, slot](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        slot->Hardware.reset();
        auto hw = std::make_unique<THardware>(
            THardware::PartsOf(m.Foundation(), m.PrintServer(), m.Printer(), m.Scales()));
        hw->Show();
        slot->Hardware = std::move(hw);
        return QString();
    }};
    // The page is closed before it is destroyed. A second Close finds the slot empty and ends in
    // the accessor's message.
    ops[QStringLiteral("Close")] = Op{{}, [slot](const QStringList &) {
        hardware(*slot).Close();
        slot->Hardware.reset();
        return QString();
    }};
    ops[QStringLiteral("Ports")] = Op{{QStringLiteral("Device")}, [slot](const QStringList &a) {
        return lines(hardware(*slot).DropDown(THardware::DeviceNamed(a[0])));
    }};
    // Only the scanner and the rear display carry an on/off state in the answer: a scanner shown
    // on COM1 and enabled gives "COM1|on", while other devices give the port alone.
    ops[QStringLiteral("Shown")] = Op{{QStringLiteral("Device")}, [slot](const QStringList &a) {
        const THardware::Device d = THardware::DeviceNamed(a[0]);
        THardware &hw = hardware(*slot);
        QString shown = hw.ShownPort(d);
        if (d == THardware::Device::Scanner || d == THardware::Device::Rear)
            shown += hw.Enabled(d) ? QStringLiteral("|on") : QStringLiteral("|off");
        return shown;
    }};
    // Answers with the port the page shows afterwards, which is read back and not simply the
    // argument repeated.
    ops[QStringLiteral("Choose")] = Op{{QStringLiteral("Device"), QStringLiteral("Port")}, [slot](const QStringList &a) {
        hardware(*slot).Choose(THardware::DeviceNamed(a[0]), a[1]);
        return hardware(*slot).ShownPort(THardware::DeviceNamed(a[0]));
    }};
    // The state is read back after the change, so the answer tells whether the page took it.
    ops[QStringLiteral("Enable")] = Op{{QStringLiteral("Device"), QStringLiteral("Bool")}, [slot](const QStringList &a) {
        const THardware::Device d = THardware::DeviceNamed(a[0]);
        hardware(*slot).Enable(d, DriverValue::parse<bool>(a[1]));
        return DriverValue::text(hardware(*slot).Enabled(d));
    }};
    ops[QStringLiteral("Set")] = Op{{QStringLiteral("Setting"), QStringLiteral("Value")}, [slot](const QStringList &a) {
        hardware(*slot).Set(a[0], a[1]);
        return QString();
    }};
    ops[QStringLiteral("Get")] = Op{{QStringLiteral("Setting")}, [slot](const QStringList &a) {
        return hardware(*slot).Get(a[0]);
    }};
    ops[QStringLiteral("TickPort")] = Op{{QStringLiteral("Port"), QStringLiteral("Bool")}, [slot](const QStringList &a) {
        hardware(*slot).TickPort(a[0], DriverValue::parse<bool>(a[1]));
        return QString();
    }};
    // Needs no open page, because the lines come from a static function; it works before Show and
    // after Close.
    ops[QStringLiteral("PortUsage")] = Op{{}, [](const QStringList &) { return lines(THardware::PortUsageLines()); }};
    // The grid is refreshed before it is read, so the rows reflect the printers at this moment.
    // Cells are joined by "|" and rows by line breaks.
    ops[QStringLiteral("Printers")] = Op{{}, [slot](const QStringList &) {
        THardware &hw = hardware(*slot);
        hw.RefreshPrinters();
        QStringList rows;
        for (int r = 0; r < hw.Grid().RowCount(); ++r)
            rows << hw.Grid().Row(r).join(u'|');
        return lines(rows);
    }};
    // The list comes first and the last line is always the "shown=" entry, giving the control's
    // present value. With an empty list the answer starts with an empty line, so a reader should
    // take the last line and not count from the top.
    ops[QStringLiteral("PrinterList")] = Op{{QStringLiteral("Receipt|Kitchen|Drawer")}, [slot](const QStringList &a) {
        THardware &hw = hardware(*slot);
        return lines(hw.PrinterList(a[0])) + u'\n' + QStringLiteral("shown=") +
               hw.Get(THardware::PrinterListControl(a[0]));
    }};
    // A name that is not in the grid is raised as a DriverError, so a caller can't go on working
    // with an earlier selection unnoticed. On success the answer is the notebook page now showing.
    ops[QStringLiteral("SelectPrinter")] = Op{{QStringLiteral("Name")}, [slot](const QStringList &a) {
        THardware &hw = hardware(*slot);
        if (!hw.SelectPrinter(a[0]))
            throw DriverError(QStringLiteral("No printer %1 in the grid").arg(a[0]));
        return hw.NotebookPage();
    }};
    ops[QStringLiteral("EditEnabled")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(hardware(*slot).EditEnabled());
    }};
    ops[QStringLiteral("AddNewPrinter")] = Op{{}, [slot](const QStringList &) {
        hardware(*slot).AddNewPrinter();
        return hardware(*slot).NotebookPage();
    }};
    ops[QStringLiteral("DriverTypes")] = Op{{}, [slot](const QStringList &) { return lines(hardware(*slot).DriverTypes()); }};
    // Setting the type answers with the driver port, so the caller sees which port goes with the
    // new type without a second call.
    ops[QStringLiteral("DriverType")] = Op{{QStringLiteral("Text")}, [slot](const QStringList &a) {
        hardware(*slot).SetDriverType(a[0]);
        return hardware(*slot).DriverPort();
    }};
    ops[QStringLiteral("DriverPorts")] = Op{{}, [slot](const QStringList &) { return lines(hardware(*slot).DriverPorts()); }};
    ops[QStringLiteral("DriverPort")] = Op{{QStringLiteral("Port")}, [slot](const QStringList &a) {
        hardware(*slot).SetDriverPort(a[0]);
        return QString();
    }};
    // The answer is the page's output name after the change, the same value NameOut reads.
    ops[QStringLiteral("DriverName")] = Op{{QStringLiteral("Text")}, [slot](const QStringList &a) {
        hardware(*slot).SetDriverName(a[0]);
        return hardware(*slot).DriverNameOut();
    }};
    ops[QStringLiteral("NameOut")] = Op{{}, [slot](const QStringList &) { return hardware(*slot).DriverNameOut(); }};
    ops[QStringLiteral("Create")] = Op{{}, [slot](const QStringList &) { return hardware(*slot).Create(); }};
    // The printer must be selected before ViewSelected, which works on the current selection.
    ops[QStringLiteral("ShowPrinter")] = Op{{QStringLiteral("Name")}, [slot](const QStringList &a) {
        THardware &hw = hardware(*slot);
        if (!hw.SelectPrinter(a[0]))
            throw DriverError(QStringLiteral("No printer %1 in the grid").arg(a[0]));
        hw.ViewSelected();
        // Only the Com and Lpt pages have their fields listed. Another page gives its name alone,
        // with "|disabled" added when the notebook is not enabled.
        if (hw.NotebookPage() != u"Com" && hw.NotebookPage() != u"Lpt")
            return hw.NotebookPage() + (hw.NotebookEnabled() ? QString() : QStringLiteral("|disabled"));
        // The page name leads and the fields follow in this fixed order, as in
        // "Com|Description=...|PortName=...|Type=...", so the first part tells the reader which
        // page it has.
        QStringList f{hw.NotebookPage()};
        for (const char *name : {"Description", "PortName", "Type", "Baud", "Flow", "Redirect"})
            f << QLatin1String(name) + u'=' + hw.Field(QLatin1String(name));
        return f.join(u'|');
    }};
    ops[QStringLiteral("Types")] = Op{{}, [slot](const QStringList &) { return lines(hardware(*slot).PrinterTypes()); }};
    // The first parameter's label lists the field names to choose from. PortName is shown by
    // ShowPrinter but is not among them.
    ops[QStringLiteral("Edit")] = Op{{QStringLiteral("Description|Baud|Flow|Type|Redirect"), QStringLiteral("Value")},
                                     [slot](const QStringList &a) {
        return DriverValue::text(hardware(*slot).Edit(a[0], a[1]));
    }};
    ops[QStringLiteral("DeletePrinter")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(hardware(*slot).DeletePrinter());
    }};
    ops[QStringLiteral("TestScale")] = Op{{}, [slot](const QStringList &) { return hardware(*slot).TestScale(); }};
    ops[QStringLiteral("TestMessage")] = Op{{}, [slot](const QStringList &) {
        hardware(*slot).TestMessage();
        return QString();
    }};

    SaleDriver::ClassTable &f = driver.bind(QStringLiteral("TFuelPumps"));
    // The new page is constructed before the assignment drops the earlier one, and it sits in the
    // slot before its own Show runs. The answer is the pump list, so no separate List call is
    // needed after opening.
    f.operations[QStringLiteral("Show")] = Op{{}, [t, slot](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        slot->Pumps = std::make_unique<TFuelPumps>(m.Foundation().Ini());
        slot->Pumps->Show();
        return lines(slot->Pumps->List());
    }};
    f.operations[QStringLiteral("Close")] = Op{{}, [slot](const QStringList &) {
        pumps(*slot).Close();
        slot->Pumps.reset();
        return QString();
    }};
    f.operations[QStringLiteral("List")] = Op{{}, [slot](const QStringList &) { return lines(pumps(*slot).List()); }};
    // Answers with the two boxes as they stand after the click, in the form "PumpId|Plu".
    f.operations[QStringLiteral("Click")] = Op{{QStringLiteral("Index")}, [slot](const QStringList &a) {
        pumps(*slot).Click(DriverValue::parse<int>(a[0]));
        return pumps(*slot).PumpId() + u'|' + pumps(*slot).Plu();
    }};
    f.operations[QStringLiteral("Selected")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(pumps(*slot).Selected());
    }};
    // Fields reads the two boxes; Fields|PumpId|Plu types them.
    f.members[QStringLiteral("Fields")] = {[slot] { return pumps(*slot).PumpId() + u'|' + pumps(*slot).Plu(); }, {}, {}};
    // The same name is registered as a readable member and as an operation with two arguments. The
    // boxes are read back after typing, so the answer shows what they hold and not merely what was
    // sent.
    f.operations[QStringLiteral("Fields")] = Op{{QStringLiteral("PumpId"), QStringLiteral("Plu")},
                                                [slot](const QStringList &a) {
        TFuelPumps &p = pumps(*slot);
        p.SetFields(a[0], a[1]);
        return p.PumpId() + u'|' + p.Plu();
    }};
    // Add, Replace and Delete each return the page's own result as text and don't turn a refusal
    // into an error, so the caller must look at the answer.
    f.operations[QStringLiteral("Add")] = Op{{}, [slot](const QStringList &) { return DriverValue::text(pumps(*slot).Add()); }};
    f.operations[QStringLiteral("Replace")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(pumps(*slot).Replace());
    }};
    f.operations[QStringLiteral("Delete")] = Op{{}, [slot](const QStringList &) {
        return DriverValue::text(pumps(*slot).Delete());
    }};
}

} // namespace norvik
