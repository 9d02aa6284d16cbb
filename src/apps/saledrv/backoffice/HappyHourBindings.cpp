/*
 * Runs the happy hour page for the driver. Show puts an editor in the till's slot and answers with
 * the menu list; Insert and Locate deal with periods, and Controls reads the current one as a
 * single line. Days, Times, Level and Menu share one path, change(), which reads all controls,
 * alters some and writes the whole set back. Show has to come first, because the other operations
 * need the editor it leaves in the slot.
 */
#include "HappyHourBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/SetupPageSlot.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/HappyHourEdit.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// Fetches the editor anew on each call, because Show and Close replace or drop the one in the
// slot.
THappyHourEdit &happyHours(const DriverTill *till)
{
    return DriverTill::Need(till->Slots().HappyHour.Editor.get(),
                            "the happy hour page is not shown (THappyHourEdit.Show)");
}

// "hhmm" as hour and minute.
std::pair<int, int> hourAndMinute(const QString &text)
{
    bool hourOk = false, minuteOk = false;
    // "0930" splits into "09" and "30" and gives 9 and 30. The length test below refuses "930",
    // which would otherwise split into 93 and 0. Only the form is checked here, not the range of
    // hour or minute.
    const int hour = text.left(2).toInt(&hourOk);
    const int minute = text.mid(2).toInt(&minuteOk);
    if (text.size() != 4 || !hourOk || !minuteOk)
        throw DriverError(QStringLiteral("a time is hhmm: ") + text);
    return {hour, minute};
}

// Changes one control of the current period and writes them all.
QString change(const DriverTill *till, const std::function<void(THappyHourEdit::Controls &)> &how)
{
    THappyHourEdit &e = happyHours(till);
    // Write takes the full set of controls, so the present values are read first and those that
    // how leaves alone go back as they were. Reading afresh each time keeps an older copy from
    // undoing a change made in between.
    THappyHourEdit::Controls c = e.Read();
    how(c);
    try {
        return DriverValue::text(e.Write(c));
    } catch (const std::invalid_argument &err) {
        // Values that Write rejects with std::invalid_argument are reported as a DriverError with
        // the same text.
        throw DriverError(QString::fromStdString(err.what()));
    }
}

} // namespace

void BindHappyHourEditor(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("THappyHourEdit"));
    c.operations[QStringLiteral("Show")] = {{}, [t](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        SetupPageSlot<THappyHourEdit> &part = t->Slots().HappyHour;
        TDM &dm = DriverTill::Need(m.Foundation().Data().DataModule(), "the data module is not started");
        // The cursor is made once and outlives the editor: Close resets only the editor, and the
        // next Show uses the cursor again.
        if (!part.Cursor)
            part.Cursor = std::make_unique<TTableCursor>(dm, m.Foundation().Ui());
        // The page shown before is closed first, since the new editor takes over the same cursor.
        if (part.Editor)
            part.Editor->Close();
        part.Editor = std::make_unique<THappyHourEdit>(
            THappyHourEdit::Parts{dm, m.Foundation().Store(), m.Foundation().Ui()}, *part.Cursor);
        part.Editor->Show();
        return part.Editor->MenuList().join(u';');
    }};
    c.operations[QStringLiteral("Close")] = {{}, [t](const QStringList &) {
        happyHours(t).Close();
        t->Slots().HappyHour.Editor.reset();
        return QString();
    }};
    c.operations[QStringLiteral("Insert")] = {{}, [t](const QStringList &) {
        return DriverValue::text(happyHours(t).Insert());
    }};
    c.operations[QStringLiteral("Rename")] = {{}, [t](const QStringList &) {
        return DriverValue::text(happyHours(t).Rename());
    }};
    c.operations[QStringLiteral("Locate")] = {{QStringLiteral("Name")}, [t](const QStringList &a) {
        return DriverValue::text(happyHours(t).Locate(a[0]));
    }};
    c.operations[QStringLiteral("Controls")] = {{}, [t](const QStringList &) {
        const THappyHourEdit::Controls k = happyHours(t).Read();
        // Pads both parts with zeros to two digits, so 9 and 5 become "0905", the same four-digit
        // form that Times accepts.
        const auto hhmm = [](int h, int m) {
            return QStringLiteral("%1%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
        };
        // The order of the parts is what a reader of the line depends on, for example
        // "|0900|1130|" for start and end in the middle.
        return QStringList{DriverValue::text(k.Enabled), DriverValue::text(k.Active), k.Days,
                           hhmm(k.StartHour, k.StartMinute), hhmm(k.EndHour, k.EndMinute),
                           QString::number(k.Level), k.Menu}
            .join(u'|');
    }};
    c.operations[QStringLiteral("Days")] = {{QStringLiteral("Mask")}, [t](const QStringList &a) {
        // Capturing by reference is fine here because change() runs the function before it
        // returns.
        return change(t, [&](THappyHourEdit::Controls &k) { k.Days = a[0]; });
    }};
    c.operations[QStringLiteral("Times")] = {{QStringLiteral("Start"), QStringLiteral("End")},
                                             [t](const QStringList &a) {
        // Both times are parsed before change() reads or writes, so a bad end time does not leave
        // a new start time behind.
        const auto start = hourAndMinute(a[0]), end = hourAndMinute(a[1]);
        return change(t, [&](THappyHourEdit::Controls &k) {
            k.StartHour = start.first;
            k.StartMinute = start.second;
            k.EndHour = end.first;
            k.EndMinute = end.second;
        });
    }};
    c.operations[QStringLiteral("Level")] = {{QStringLiteral("N")}, [t](const QStringList &a) {
        const int level = DriverValue::parse<int>(a[0]);
        return change(t, [&](THappyHourEdit::Controls &k) { k.Level = level; });
    }};
    c.operations[QStringLiteral("Menu")] = {{QStringLiteral("MenuNo")}, [t](const QStringList &a) {
        return change(t, [&](THappyHourEdit::Controls &k) { k.Menu = a[0]; });
    }};
    c.operations[QStringLiteral("Active")] = {{QStringLiteral("Bool")}, [t](const QStringList &a) {
        // Goes through SetActive and not change(), so the other controls are not written back from
        // here.
        return DriverValue::text(happyHours(t).SetActive(DriverValue::parse<bool>(a[0])));
    }};
}

} // namespace norvik
