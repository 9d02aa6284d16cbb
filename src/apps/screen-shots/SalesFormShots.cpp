// The sales form shots: a sale with normal, resumed, negative, offer-priced and condiment lines, the
// green status line and two menu columns, the first with a next-page cell; then the next sale with
// the last one's change.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"
#include "ShotSite.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/sales/Main.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <functional>

using namespace norvik;

namespace {

// One line of the shot's sale.
void addLine(TSell &sale, const QString &code, const QString &descr, const char *qty, const char *price,
             const std::function<void(TISell &)> &mark = {})
{
    // Lines count from 1, so the slot one past the last is filled in place: with two lines in the
    // sale this is item 3. AddLine at the end takes it into the sale.
    TISell &line = sale.GetItem(sale.LineCount() + 1);
    // The callers set marks such as Suspended or LCOND but do not reset them, so the slot starts
    // from a cleared line.
    line.Clear();
    line.SetCode(code);
    line.SetDescr(descr);
    line.QTY = Currency::parse(qty);
    line.SetAllPrices(Currency::parse(price));
    // The mark runs after the code, quantity and prices are in place and before AddLine, so it can
    // build on them. An empty std::function throws when called, hence the test.
    if (mark)
        mark(line);
    sale.AddLine();
}

TMyMenuItem *menuItem(TPosMenu &menus, const QString &menu, int n, const QString &title, bool plu, int colour)
{
    TMyMenuItem *item = menus.NewItem();
    item->MENU_NO = menu;
    // The number is padded with zeros to three digits: 7 gives "007" and 14 gives "014".
    item->ITEM_NO = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    item->TITLE = title;
    item->L_PLU = plu;
    // A cell with plu set carries 1000 + n, so item 1 is "1001", the code the Flat White line uses
    // below. The others carry "00002", the MENU_NO of the right-hand cells.
    item->PLU_NUM = plu ? QStringLiteral("%1").arg(1000 + n) : QStringLiteral("00002");
    item->BG_COLOUR = colour;
    item->FG_COLOUR = 0;
    return item;
}

} // namespace

void shootSalesForm(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // A new sale reads the day's surcharge from the data module.
    ShotSite site;
    // IndexGeneral opens the table exclusively and closes it on return, so it runs before the data
    // module opens the folder.
    site.IndexGeneral("SURCHRG.DBF");
    ShotFoundation shot(site);
    FoundationModules &foundation = shot.Foundation;
    foundation.Data().OpenDataModules();
    SaleModules modules(foundation, true);
    foundation.Ini().RegOwner.SetValue(QStringLiteral("Harbour Cafe"));
    foundation.Ini().SecCols.SetValue(1);
    TSell &sale = modules.Sale();
    TPosMenu &menus = *modules.Menus();
    {
        TfMain form(SalesPartsOf(foundation, modules));
        // This is a reference to the form's own list, so the cells appended here are the ones the
        // form shows.
        QList<TMyMenuItem *> &left = form.Menu1Items();
        left << menuItem(menus, QStringLiteral("00001"), 0, QStringLiteral("Cafe"), false, 0);
        const QStringList drinks{"Flat White", "Latte", "Pot of Tea", "Hot Chocolate", "Muffin", "Scone",
                                 "Chips", "Toast", "Juice", "Water", "Cake", "Soup", "Salad", "Pie"};
        // Item numbers start at 1 because the title cell took 0. Index 3, "Hot Chocolate", becomes
        // item "004" and is the one drink that is not a PLU cell. Colours run from 2 to 9 and then
        // start again, so "Juice" at index 8 has colour 2 like "Flat White".
        for (int i = 0; i < drinks.size(); ++i)
            left << menuItem(menus, QStringLiteral("00001"), i + 1, drinks[i], i != 3, 2 + i % 8);
        QList<TMyMenuItem *> &right = form.Menu2Items();
        right << menuItem(menus, QStringLiteral("00002"), 0, QStringLiteral("Extras"), false, 0);
        // The list's size serves as the next item number: the title is already in it, so "Sugar"
        // gets 1, "Cream" 2 and "Syrup" 3.
        for (const QString &extra :
             {QStringLiteral("Sugar"), QStringLiteral("Cream"), QStringLiteral("Syrup")})
            right << menuItem(menus, QStringLiteral("00002"), right.size(), extra, true, 12);
        form.ID_MenuNameLeft->setText(QStringLiteral("Cafe"));
        form.ID_MenuNameRight->setText(QStringLiteral("Extras"));
        form.show();
        // The timer is stopped after show(), so that no tick changes the form between here and the
        // grabs.
        form.Timer1->stop();
        form.setEnabled(true);
        // The form is reset before the lines go in, since they belong to the sale this starts.
        form.PosMain().ResetForNewSale();

        addLine(sale, QStringLiteral("1001"), QStringLiteral("Flat White"), "2", "4.50");
        addLine(sale, QStringLiteral("1003"), QStringLiteral("Pot of Tea"), "1", "3.80",
                [](TISell &l) { l.Suspended = true; });
        addLine(sale, QStringLiteral("1007"), QStringLiteral("Chips (returned)"), "-1", "5.00");
        addLine(sale, QStringLiteral("1005"), QStringLiteral("Muffin 2 for $6"), "2", "3.50", [](TISell &l) {
            l.Flags = 1;
            l.OfferID = QStringLiteral("M2");
            l.OfferPrice = Currency::parse("3.00");
        });
        addLine(sale, QStringLiteral("1006"), QStringLiteral("  Extra butter"), "1", "0.50",
                [](TISell &l) { l.LCOND = true; });
        // The lines were added to the sale itself, so the form is told to draw them one by one,
        // from 1, before the totals are worked out.
        for (int i = 1; i <= sale.LineCount(); ++i)
            form.PosMain().DrawLine(i);
        form.PosMain().CalcTotals();
        form.SetCurrentRow(form.EntryRow());
        form.SetStatMsg(TStatMsg::msFinalise);
        form.FormResize();
        save(form.grab(), QStringLiteral("sales_form.png"));

        // The next sale after that one was paid: $10.00 cash on $7.45, the change panel up.
        sale.Clear();
        // The sale is emptied first, so the form starts the second picture with none of the lines
        // above.
        form.PosMain().ResetForNewSale();
        form.SetRowCount(2);
        form.SetCurrentRow(form.EntryRow());
        // The amounts here and in the last-sale text are fixed strings that have to agree with
        // each other: 10.00 less 7.45 is 2.55. Nothing works them out from the sale, so change
        // them together.
        form.SetChangeText(QStringLiteral("Change   $2.55"));
        form.SetChangeVisible(true);
        form.SetLastSaleText(QStringLiteral("Sale: $7.45 Tender: $10.00 Change: $2.55"));
        form.SetStatMsg(TStatMsg::msOK);
        form.FormResize();
        save(form.grab(), QStringLiteral("sales_form_change.png"));
    }
}

