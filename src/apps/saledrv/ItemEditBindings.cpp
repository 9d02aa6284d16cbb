/*
 * Drives the item editor by named text operations, with one editor open at a time. Open builds the
 * editor and the notices object it works with, the other editor operations act on the one in the
 * shared slot, and Close drops it. The notices object is made at the first Open and outlives each
 * editor, so Pending can be asked after Close. Some calls turn the editor's invalid-argument
 * exceptions into driver errors, while others return a true or false result as text.
 */
#include "ItemEditBindings.h"

#include "DriverTill.h"
#include "SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/ItemNotices.h"
#include "till/backoffice/data/PLUEdit.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// The order of the members matters: they are destroyed in reverse, so Editor goes before the
// Notices object that Open handed to it.
struct ItemEditSlot {
    std::unique_ptr<ItemNotices> Notices;
    std::unique_ptr<TPLUEdit> Editor;
};

// Gives the open editor, or passes a null to Need with a message naming the operation that opens
// one.
TPLUEdit &itemEditor(const ItemEditSlot &slot)
{
    return DriverTill::Need(slot.Editor.get(), "the item editor is not open (TPLUEdit.Open)");
}

// Runs the call and turns std::invalid_argument into a DriverError with the same text, so a
// refused value reaches the driver as its own kind of error. Other exceptions pass through
// unchanged.
template <class Call> QString refusingItemEdit(Call call)
{
    try {
        return call();
    } catch (const std::invalid_argument &e) {
        throw DriverError(QString::fromStdString(e.what()));
    }
}

// Matches without regard to case, so "dept" and "Dept" both give ListKind::Dept. An unknown name
// is raised as a DriverError and does not fall back to some default list.
TPLUEdit::ListKind itemListKind(const QString &name)
{
    static const QList<QPair<QString, TPLUEdit::ListKind>> kinds = {
        {"Dept", TPLUEdit::ListKind::Dept},   {"Group", TPLUEdit::ListKind::Group},
        {"Offer", TPLUEdit::ListKind::Offer}, {"Tax", TPLUEdit::ListKind::Tax},
        {"Menu", TPLUEdit::ListKind::Menu},   {"Priority", TPLUEdit::ListKind::Priority}};
    for (const auto &k : kinds)
        if (k.first.compare(name, Qt::CaseInsensitive) == 0)
            return k.second;
    throw DriverError(QStringLiteral("no such list: ") + name);
}

} // namespace

void BindItemEditor(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    auto slot = std::make_shared<ItemEditSlot>();
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TPLUEdit"));
    c.operations[QStringLiteral("Open")] = {{QStringLiteral("Number")}, [t, slot](const QStringList &a) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        TDM &dm = DriverTill::Need(m.Foundation().Data().DataModule(), "the data module is not started");
        FoundationModules &f = m.Foundation();
        // Created and attached once only; later Opens reuse it, so attaching is not repeated for
        // every item.
        if (!slot->Notices) {
            slot->Notices = std::make_unique<ItemNotices>(dm, f.Store(), f.Server());
            slot->Notices->Attach();
        }
        // The earlier editor is destroyed before the next one is built. The new editor enters the
        // slot only after its Open has returned, so a throw leaves no editor open instead of a
        // half-opened one.
        slot->Editor.reset();
        auto e = std::make_unique<TPLUEdit>(TPLUEdit::Parts{dm, f.Store(), f.Ini(), f.Ui(), *slot->Notices, {}});
        // Reading with value(0) gives an empty string when no number was passed, where a[0] would
        // need the argument to exist.
        e->Open(a.value(0));
        slot->Editor = std::move(e);
        return QString();
    }};
    c.operations[QStringLiteral("Get")] = {{QStringLiteral("Field")}, [slot](const QStringList &a) {
        return itemEditor(*slot).Get(a[0]);
    }};
    c.operations[QStringLiteral("Set")] = {{QStringLiteral("Field"), QStringLiteral("Value")},
                                           [slot](const QStringList &a) {
        return refusingItemEdit([&] {
            itemEditor(*slot).Set(a[0], a[1]);
            return QString();
        });
    }};
    c.operations[QStringLiteral("Post")] = {{}, [slot](const QStringList &) {
        return DriverValue::text(itemEditor(*slot).Post());
    }};
    c.operations[QStringLiteral("AskMoney")] = {{QStringLiteral("Field")}, [slot](const QStringList &a) {
        return refusingItemEdit([&] { return DriverValue::text(itemEditor(*slot).AskMoney(a[0])); });
    }};
    // These five share one signature, no arguments and a bool result, so one loop binds them all
    // through member pointers.
    const QList<QPair<QString, bool (TPLUEdit::*)()>> actions = {
        {QStringLiteral("ChangeNumber"), &TPLUEdit::ChangeNumber},
        {QStringLiteral("ChangeCaption"), &TPLUEdit::ChangeCaption},
        {QStringLiteral("Insert"), &TPLUEdit::Insert},
        {QStringLiteral("Delete"), &TPLUEdit::Delete},
        {QStringLiteral("Find"), &TPLUEdit::Find}};
    for (const auto &action : actions) {
        // Copied into the handler, because the list is gone once binding ends while the handlers
        // remain.
        auto call = action.second;
        c.operations[action.first] = {{}, [slot, call](const QStringList &) {
            return DriverValue::text((itemEditor(*slot).*call)());
        }};
    }
    c.operations[QStringLiteral("CaptionList")] = {{}, [slot](const QStringList &) {
        return itemEditor(*slot).CaptionList().join(u';');
    }};
    c.operations[QStringLiteral("PickCaption")] = {{QStringLiteral("Index")}, [slot](const QStringList &a) {
        return DriverValue::text(itemEditor(*slot).PickCaption(DriverValue::parse<int>(a[0])));
    }};
    c.operations[QStringLiteral("List")] = {{QStringLiteral("Kind")}, [slot](const QStringList &a) {
        return itemEditor(*slot).List(itemListKind(a[0])).join(u';');
    }};
    c.operations[QStringLiteral("RenamePriority")] = {{QStringLiteral("Level")}, [slot](const QStringList &a) {
        // Parsed outside the wrapper, so only exceptions from the renaming itself are converted
        // there.
        const int level = DriverValue::parse<int>(a[0]);
        return refusingItemEdit([&] { return DriverValue::text(itemEditor(*slot).RenamePriority(level)); });
    }};
    // Only the editor is dropped. The notices object stays in the slot for Pending and for the
    // next Open.
    c.operations[QStringLiteral("Close")] = {{}, [slot](const QStringList &) {
        itemEditor(*slot).Close();
        slot->Editor.reset();
        return QString();
    }};
    SaleDriver::ClassTable &n = driver.bind(QStringLiteral("ItemNotices"));
    // Needs no open editor. Before the first Open it returns an empty string, which is also the
    // answer when the list of notices is empty, so the two can't be told apart.
    n.operations[QStringLiteral("Pending")] = {{}, [slot](const QStringList &) {
        return slot->Notices ? slot->Notices->Pending().join(u';') : QString();
    }};
}

} // namespace norvik
