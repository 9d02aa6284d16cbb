/*
 * Runs the department and group page for the driver. Show builds an editor on the slot's cursor,
 * the other operations work on that editor, and Close drops it. Cursor and editor live in the
 * till's slots, not here, so the operations share them across calls.
 */
#include "DepartmentEditBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/SetupPageSlot.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/DepartmentEdit.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

TDepartmentEdit &departmentEditor(const DriverTill *till)
{
    return DriverTill::Need(till->Slots().Departments.Editor.get(),
                            "the department page is not shown (TDepartmentEdit.Show)");
}

} // namespace

void BindDepartmentEditor(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TDepartmentEdit"));
    c.operations[QStringLiteral("Show")] = {{QStringLiteral("Letter")}, [t](const QStringList &a) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        SetupPageSlot<TDepartmentEdit> &part = t->Slots().Departments;
        TDM &dm = DriverTill::Need(m.Foundation().Data().DataModule(), "the data module is not started");
        // Made on the first Show and kept for later ones; Close drops the editor but leaves this
        // cursor.
        if (!part.Cursor)
            part.Cursor = std::make_unique<TTableCursor>(dm, m.Foundation().Ui());
        // The old editor is closed and released before a new one is built, because both work on
        // the same cursor.
        if (part.Editor)
            part.Editor->Close();
        part.Editor.reset();
        auto e = std::make_unique<TDepartmentEdit>(TDepartmentEdit::Parts{dm, m.Foundation().Ui()}, *part.Cursor);
        try {
            // The editor is still local here: if Show rejects the letter, it is destroyed and the
            // slot stays empty, so later operations report that the page is not shown.
            e->Show(a[0]);
        } catch (const std::invalid_argument &err) {
            throw DriverError(QString::fromStdString(err.what()));
        }
        part.Editor = std::move(e);
        return part.Editor->Caption();
    }};
    c.operations[QStringLiteral("Close")] = {{}, [t](const QStringList &) {
        departmentEditor(t).Close();
        t->Slots().Departments.Editor.reset();
        return QString();
    }};
    const QList<QPair<QString, bool (TDepartmentEdit::*)()>> actions = {
        {QStringLiteral("Insert"), &TDepartmentEdit::Insert},
        {QStringLiteral("Rename"), &TDepartmentEdit::Rename},
        {QStringLiteral("Delete"), &TDepartmentEdit::Delete},
        {QStringLiteral("Post"), &TDepartmentEdit::Post}};
    for (const auto &action : actions) {
        // The stored function needs its own copy of the method pointer, since the actions list is
        // gone once binding ends.
        auto call = action.second;
        c.operations[action.first] = {{}, [t, call](const QStringList &) {
            return DriverValue::text((departmentEditor(t).*call)());
        }};
    }
    c.operations[QStringLiteral("Rows")] = {{}, [t](const QStringList &) {
        return departmentEditor(t).Rows().join(u';');
    }};
}

} // namespace norvik
