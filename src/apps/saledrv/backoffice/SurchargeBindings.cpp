/*
 * Registers the commands that edit surcharge and discount days on the driver. Show makes a table
 * cursor and an editor in the till's slots, the other commands work on that editor, and Close
 * drops it again, after which they fail until the next Show. Where the editor needs a date, it
 * calls back into the driver, which asks for one as a prompt.
 */
#include "SurchargeBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/SetupPageSlot.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/SurchargeEdit.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// Fails before the first Show and again after Close, since both leave the Editor pointer empty.
TSurchargeEdit &surcharges(const DriverTill *till)
{
    return DriverTill::Need(till->Slots().Surcharges.Editor.get(),
                            "the special days page is not shown (TSurchargeEdit.Show)");
}

} // namespace

void BindSurchargeEditor(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    SaleDriver *d = &driver;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TSurchargeEdit"));
    c.operations[QStringLiteral("Show")] = {{}, [t, d](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        SetupPageSlot<TSurchargeEdit> &part = t->Slots().Surcharges;
        TDM &dm = DriverTill::Need(m.Foundation().Data().DataModule(), "the data module is not started");
        // The cursor comes first because the editor is built on it. Close drops the editor alone,
        // so the cursor is reused by the next Show and must not be reset while an editor exists.
        if (!part.Cursor)
            part.Cursor = std::make_unique<TTableCursor>(dm, m.Foundation().Ui());
        if (!part.Editor) {
            // Offers the current date as text, 31 January 2024 as "20240131", and parses the
            // answer the same way. "20240230" names no real day, so it gives false like a blank
            // answer, and date keeps its old value.
            const auto editDate = [d](QDate &date) {
                const QDate typed = QDate::fromString(
                    d->ask(QStringLiteral("Date Editor"), date.toString(QStringLiteral("yyyyMMdd"))).trimmed(),
                    QStringLiteral("yyyyMMdd"));
                if (!typed.isValid())
                    return false;
                date = typed;
                return true;
            };
            part.Editor = std::make_unique<TSurchargeEdit>(
                TSurchargeEdit::Parts{dm, m.Foundation().Ui(), editDate}, *part.Cursor);
        }
        part.Editor->Show();
        return QString();
    }};
    c.operations[QStringLiteral("Close")] = {{}, [t](const QStringList &) {
        // The result has to be taken before the reset destroys the editor. If Close throws, the
        // editor stays and the page still counts as shown.
        const bool packed = surcharges(t).Close();
        t->Slots().Surcharges.Editor.reset();
        return DriverValue::text(packed);
    }};
    c.operations[QStringLiteral("CellClick")] = {{QStringLiteral("Column")}, [t](const QStringList &a) {
        try {
            return DriverValue::text(surcharges(t).CellClick(a[0]));
        } catch (const std::invalid_argument &e) {
            throw DriverError(QString::fromStdString(e.what()));
        }
    }};
    // The three actions share one signature, bool with no arguments, so a table of member pointers
    // binds them in a single loop.
    const QList<QPair<QString, bool (TSurchargeEdit::*)()>> actions = {
        {QStringLiteral("Insert"), &TSurchargeEdit::Insert},
        {QStringLiteral("Post"), &TSurchargeEdit::Post},
        {QStringLiteral("Delete"), &TSurchargeEdit::Delete}};
    for (const auto &action : actions) {
        // Copied into a local so that the stored lambda owns the member pointer; the table is gone
        // when the command runs.
        auto call = action.second;
        c.operations[action.first] = {{}, [t, call](const QStringList &) {
            return DriverValue::text((surcharges(t).*call)());
        }};
    }
    c.operations[QStringLiteral("Rows")] = {{}, [t](const QStringList &) {
        return surcharges(t).Rows().join(u';');
    }};
}

} // namespace norvik
