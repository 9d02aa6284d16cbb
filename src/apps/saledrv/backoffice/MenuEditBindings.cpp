/*
 * Exposes the touch-menu editor as text operations, each a lambda that finds the editor in the
 * till's menu slot when it runs. Open builds the editor from the started till's data, settings and
 * sale menus, and Done finishes and drops it; nearly everything between needs it open. Arguments
 * are parsed to numbers, flags or lists on the way in, and rows are flattened to delimited text on
 * the way out. Many operations answer with the editor's state after the change, such as the
 * current menu or the length of the item list, so a script can check the effect without a second
 * call.
 */
#include "MenuEditBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/ButtonEdit.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/SaleOperations.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

MenuEditSlot &menuEditSlot(const DriverTill *till)
{
    return till->Slots().MenuEdit;
}

// Looks the editor up for each operation, since Open and Done change what the slot owns and a
// stored reference could outlive its object.
TButtonEdit &menuEditor(const DriverTill *till)
{
    return DriverTill::Need(menuEditSlot(till).Editor.get(), "the menu editor is not open (TButtonEdit.Open)");
}

// Gives the driver a refusal it can report: std::invalid_argument becomes a DriverError carrying
// the same message, while other exceptions pass through.
template <class Call> QString refusingMenuEdit(Call call)
{
    try {
        return call();
    } catch (const std::invalid_argument &e) {
        throw DriverError(QString::fromStdString(e.what()));
    }
}

// Writes each menu as No,Name,Min,Max,Main and puts ";" between menus. An empty field still keeps
// its place between two commas, so fields can be read by position.
QString menuRows(const TButtonEdit &e)
{
    QStringList out;
    for (const TButtonEdit::MenuRow &r : e.MenuRows())
        out << QStringList{r.No, r.Name, r.Min, r.Max, r.Main}.join(u',');
    return out.join(u';');
}

// Writes nine fields per button in a fixed order: number, title, T or F for L_PLU, trimmed PLU
// number, foreground and background colour as decimal integers, then style, shape and image. The
// readers of this text depend on the positions, so a new field belongs at the end.
QString buttonRows(const TButtonEdit &e)
{
    QStringList out;
    for (const TMyMenuItem *item : e.Loaded())
        out << QStringList{item->ITEM_NO, item->TITLE, item->L_PLU ? QStringLiteral("T") : QStringLiteral("F"),
                           item->PLU_NUM.trimmed(), QString::number(item->FG_COLOUR),
                           QString::number(item->BG_COLOUR), item->STYLE, item->SHAPE, item->IMAGE}
                   .join(u',');
    return out.join(u';');
}

// Trims the number but not the caption: number "  12" with caption "Tea" comes out as "12=Tea".
QString itemRows(const TButtonEdit &e)
{
    QStringList out;
    for (const TButtonEdit::ItemRow &r : e.ItemRows())
        out << r.Number.trimmed() + u'=' + r.Caption;
    return out.join(u';');
}

// Spaces around a number are dropped, so "40, 60" gives 40 and 60. The split keeps empty parts, so
// "40,,60" hands an empty string to the parser, and so does a wholly blank text; neither is
// skipped as an absent value.
QList<int> numbers(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(u','))
        out << DriverValue::parse<int>(part.trimmed());
    return out;
}

// Counterpart of numbers: 40 and 60 become "40,60", and an empty list becomes empty text.
QString joined(const QList<int> &values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out.join(u',');
}

} // namespace

void BindMenuEditor(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TButtonEdit"));
    const QString menuNo = QStringLiteral("MenuNo");
    c.operations[QStringLiteral("Open")] = {{menuNo}, [t](const QStringList &a) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        MenuEditSlot &part = t->Slots().MenuEdit;
        FoundationModules &f = m.Foundation();
        TDM &dm = DriverTill::Need(f.Data().DataModule(), "the data module is not started");
        SaleModules *sale = t->Sale();
        // Sale() may give null, so it is tested before Menus() is called on it; both a missing
        // sale side and missing menus end in the same message.
        TPosMenu &menus = DriverTill::Need(sale ? sale->Menus() : nullptr, "there are no touch menus (TPosMenu)");
        // Drops the old editor before building the next. The new one is stored after its Open
        // returns, so a throw on the way leaves the slot empty and not half opened.
        part.Editor.reset();
        auto e = std::make_unique<TButtonEdit>(TButtonEdit::Parts{menus, dm, f.Ini(), f.LIni(), f.Store(), f.Ui(),
                                                                  f.Paths().DataPath,
                                                                  menus.LocalFolder() + QStringLiteral("/Media")});
        // Blank or all-space text means the main menu from the settings, cut to its first five
        // characters: "00001XYZ" would open "00001". Other text is passed on exactly as given,
        // with any surrounding spaces.
        e->Open(a[0].trimmed().isEmpty() ? SaleOperations::GetMainMenu(f.Settings()).left(5) : a[0]);
        part.Editor = std::move(e);
        // Answers with the menu the editor reports, which shows the caller what a blank argument
        // led to.
        return menuEditor(t).CurrentMenu();
    }};
    c.operations[QStringLiteral("Done")] = {{}, [t](const QStringList &) {
        // Done has to run before the reset, which destroys the editor. If Done throws, the reset
        // is skipped and the editor remains open.
        menuEditor(t).Done();
        menuEditSlot(t).Editor.reset();
        return QString();
    }};
    c.operations[QStringLiteral("Current")] = {{}, [t](const QStringList &) {
        const TButtonEdit &e = menuEditor(t);
        // Gives the menu and the depth as one text, for example "00001,2".
        return e.CurrentMenu() + u',' + QString::number(e.Depth);
    }};
    c.operations[QStringLiteral("Menus")] = {{}, [t](const QStringList &) { return menuRows(menuEditor(t)); }};
    c.operations[QStringLiteral("Buttons")] = {{}, [t](const QStringList &) { return buttonRows(menuEditor(t)); }};
    c.operations[QStringLiteral("Items")] = {{}, [t](const QStringList &) { return itemRows(menuEditor(t)); }};

    // Actions on one menu of the list.
    const QList<QPair<QString, bool (TButtonEdit::*)(const QString &)>> onMenu = {
        {QStringLiteral("DelMenu"), &TButtonEdit::DelMenu},     {QStringLiteral("RenMenu"), &TButtonEdit::RenMenu},
        {QStringLiteral("SetMin"), &TButtonEdit::SetMin},       {QStringLiteral("SetMax"), &TButtonEdit::SetMax},
        {QStringLiteral("ToggleMain"), &TButtonEdit::ToggleMain}, {QStringLiteral("UseMenu"), &TButtonEdit::UseMenu}};
    // These actions share one signature, a menu number in and a bool out, so a single lambda shape
    // serves them all. A further action of that shape needs just a row in the list above.
    for (const auto &action : onMenu) {
        // Taken by value into the lambda, because the list and its elements end with this function
        // while the operation lives on in the driver's table.
        auto call = action.second;
        c.operations[action.first] = {{menuNo}, [t, call](const QStringList &a) {
            return DriverValue::text((menuEditor(t).*call)(a[0]));
        }};
    }
    // Replies with the menu that is current afterwards, so the caller learns from the text whether
    // the editor is now on the menu it asked for.
    c.operations[QStringLiteral("EdMenu")] = {{menuNo}, [t](const QStringList &a) {
        menuEditor(t).EdMenu(a[0]);
        return menuEditor(t).CurrentMenu();
    }};
    c.operations[QStringLiteral("MainMenuPick")] = {{menuNo}, [t](const QStringList &a) {
        menuEditor(t).MainMenuPick(a[0]);
        return menuEditor(t).CurrentMenu();
    }};
    c.operations[QStringLiteral("AddMenu")] = {{}, [t](const QStringList &) {
        menuEditor(t).AddMenu();
        return menuEditor(t).CurrentMenu();
    }};
    c.operations[QStringLiteral("MainMenu")] = {{}, [t](const QStringList &) {
        return menuEditor(t).MainMenus().join(u';');
    }};
    const QList<QPair<QString, bool (TButtonEdit::*)()>> plain = {
        {QStringLiteral("OpenSubMenu"), &TButtonEdit::OpenSubMenu},
        {QStringLiteral("DeleteItem"), &TButtonEdit::DeleteItem},
        {QStringLiteral("RemovePicture"), &TButtonEdit::RemovePicture}};
    // Same scheme as the menu actions above, for members that take no argument and work on the
    // editor's present state.
    for (const auto &action : plain) {
        auto call = action.second;
        c.operations[action.first] = {{}, [t, call](const QStringList &) {
            return DriverValue::text((menuEditor(t).*call)());
        }};
    }
    c.operations[QStringLiteral("Select")] = {{QStringLiteral("Index")}, [t](const QStringList &a) {
        return DriverValue::text(menuEditor(t).Select(DriverValue::parse<int>(a[0])));
    }};
    c.operations[QStringLiteral("ButtonText")] = {{QStringLiteral("Text")}, [t](const QStringList &a) {
        return DriverValue::text(menuEditor(t).ButtonText(a[0]));
    }};
    c.operations[QStringLiteral("InsertItemButton")] = {{QStringLiteral("Pos"), QStringLiteral("Row")},
                                                        [t](const QStringList &a) {
        return DriverValue::text(
            menuEditor(t).InsertItemButton(DriverValue::parse<int>(a[0]), DriverValue::parse<int>(a[1])));
    }};
    // The position is parsed as a number but the menu number stays text, so leading zeros reach
    // the editor intact: "00012" is not turned into 12.
    c.operations[QStringLiteral("InsertMenuButton")] = {{QStringLiteral("Pos"), menuNo}, [t](const QStringList &a) {
        return DriverValue::text(menuEditor(t).InsertMenuButton(DriverValue::parse<int>(a[0]), a[1]));
    }};
    c.operations[QStringLiteral("MoveButton")] = {{QStringLiteral("From"), QStringLiteral("To")},
                                                  [t](const QStringList &a) {
        return DriverValue::text(
            menuEditor(t).MoveButton(DriverValue::parse<int>(a[0]), DriverValue::parse<int>(a[1])));
    }};
    c.operations[QStringLiteral("UseItem")] = {{QStringLiteral("Row")}, [t](const QStringList &a) {
        return DriverValue::text(menuEditor(t).UseItemRow(DriverValue::parse<int>(a[0])));
    }};

    // The item list.
    c.operations[QStringLiteral("AllAdd")] = {{}, [t](const QStringList &) {
        menuEditor(t).AllAdd();
        return QString::number(menuEditor(t).ItemRows().size());
    }};
    c.operations[QStringLiteral("AllRem")] = {{}, [t](const QStringList &) {
        menuEditor(t).AllRem();
        return QString();
    }};
    c.operations[QStringLiteral("DepAdd")] = {{QStringLiteral("Dept")}, [t](const QStringList &a) {
        menuEditor(t).DepAdd(DriverValue::parse<int>(a[0]));
        return QString::number(menuEditor(t).ItemRows().size());
    }};
    const QStringList filterArgs{QStringLiteral("Field"), QStringLiteral("Condition"), QStringLiteral("Text")};
    c.operations[QStringLiteral("PLUAdd")] = {filterArgs, [t](const QStringList &a) {
        // Field and condition names are parsed inside the wrapper, so an invalid_argument from
        // either parser is reported in the same way as one from PLUAdd itself.
        return refusingMenuEdit([&] {
            menuEditor(t).PLUAdd(TButtonEdit::ParseField(a[0]), TButtonEdit::ParseCondition(a[1]), a[2]);
            return QString::number(menuEditor(t).ItemRows().size());
        });
    }};
    // Takes the same three arguments as PLUAdd, but answers with the editor's own result and not
    // with the list length.
    c.operations[QStringLiteral("PLURem")] = {filterArgs, [t](const QStringList &a) {
        return refusingMenuEdit([&] {
            return DriverValue::text(
                menuEditor(t).PLURem(TButtonEdit::ParseField(a[0]), TButtonEdit::ParseCondition(a[1]), a[2]));
        });
    }};
    c.operations[QStringLiteral("SortItems")] = {{QStringLiteral("Column")}, [t](const QStringList &a) {
        menuEditor(t).SortItems(DriverValue::parse<int>(a[0]));
        return QString();
    }};

    // Appearance.
    c.operations[QStringLiteral("Colours")] = {{QStringLiteral("Fg"), QStringLiteral("Bg")}, [t](const QStringList &a) {
        return DriverValue::text(
            menuEditor(t).SetColours(DriverValue::parse<int>(a[0]), DriverValue::parse<int>(a[1])));
    }};
    c.operations[QStringLiteral("PictureBack")] = {{QStringLiteral("Bool")}, [t](const QStringList &a) {
        return DriverValue::text(menuEditor(t).SetPictureBack(DriverValue::parse<bool>(a[0])));
    }};
    c.operations[QStringLiteral("Shape")] = {{QStringLiteral("Name")}, [t](const QStringList &a) {
        TButtonEdit &e = menuEditor(t);
        e.SetShape(a[0]);
        // Reads the shape back from the editor and does not echo the argument; T or F after the
        // comma tells whether the shape choice is enabled.
        return QString(e.ShapeShown() + u',' + (e.ShapeEnabled() ? u'T' : u'F'));
    }};
    c.operations[QStringLiteral("AddPicture")] = {{QStringLiteral("File")}, [t](const QStringList &a) {
        return DriverValue::text(menuEditor(t).AddPicture(a[0]));
    }};
    c.operations[QStringLiteral("ChangeFont")] = {
        {QStringLiteral("Family"), QStringLiteral("Points"), QStringLiteral("Styles")}, [t](const QStringList &a) {
            // Styles is a set of letters in any order and either case. "ub" turns on the B and U
            // flags, blank text turns on none, and other letters are ignored.
            const QString s = a[2].toUpper();
            return DriverValue::text(menuEditor(t).ChangeFont(a[0], DriverValue::parse<int>(a[1]), s.contains(u'B'),
                                                              s.contains(u'I'), s.contains(u'U'), s.contains(u'S')));
        }};
    c.operations[QStringLiteral("Shading")] = {{QStringLiteral("Value")}, [t](const QStringList &a) {
        const int v = DriverValue::parse<int>(a[0]);
        menuEditor(t).SetShading(v);
        const int c2 = TButtonEdit::ShadingColour(v);
        // Splits the colour into its three low bytes, lowest first; the shift binds tighter than
        // the mask, so each byte is isolated properly. 0xFF8040 gives "64,128,255". The colour is
        // worked out from the given value, not read back from the editor.
        return QStringLiteral("%1,%2,%3").arg(c2 & 0xFF).arg(c2 >> 8 & 0xFF).arg(c2 >> 16 & 0xFF);
    }};
    c.operations[QStringLiteral("Sizes")] = {
        {QStringLiteral("Kind"), QStringLiteral("Width"), QStringLiteral("Height"), QStringLiteral("Gap")},
        [t](const QStringList &a) {
            menuEditor(t).SetSizes(DriverValue::parse<int>(a[0]), DriverValue::parse<int>(a[1]),
                                   DriverValue::parse<int>(a[2]), DriverValue::parse<int>(a[3]));
            return QString();
        }};
    c.operations[QStringLiteral("AllSame")] = {{QStringLiteral("Bool")}, [t](const QStringList &a) {
        menuEditor(t).SetAllSame(DriverValue::parse<bool>(a[0]));
        return QString();
    }};
    // Answers in three parts split by "|": the grid width for this client width, the loaded column
    // values, and the sample columns computed from both.
    c.operations[QStringLiteral("ShowSellArea")] = {{QStringLiteral("ClientWidth")}, [t](const QStringList &a) {
        TButtonEdit &e = menuEditor(t);
        const QList<int> values = e.LoadColumns();
        const int width = e.SellGridWidth(DriverValue::parse<int>(a[0]));
        return QString::number(width) + u'|' + joined(values) + u'|' +
               joined(TButtonEdit::SampleColumns(width, values));
    }};
    c.operations[QStringLiteral("SetColumns")] = {{QStringLiteral("Values")}, [t](const QStringList &a) {
        menuEditor(t).SetColumns(numbers(a[0]));
        return QString();
    }};

    // The layout arithmetic.
    c.operations[QStringLiteral("SpeedButtons")] = {{QStringLiteral("PanelWidth")}, [](const QStringList &a) {
        QStringList out;
        for (const auto &b : TButtonEdit::SpeedButtons(DriverValue::parse<int>(a[0])))
            out << QString::number(b.first) + u'+' + QString::number(b.second);
        return out.join(u';');
    }};
    // Unlike SpeedButtons this needs an open editor, which supplies the grid width and the column
    // values. The answer matches the third part of ShowSellArea.
    c.operations[QStringLiteral("SampleColumns")] = {{QStringLiteral("ClientWidth")}, [t](const QStringList &a) {
        TButtonEdit &e = menuEditor(t);
        return joined(TButtonEdit::SampleColumns(e.SellGridWidth(DriverValue::parse<int>(a[0])), e.LoadColumns()));
    }};
}

} // namespace norvik
