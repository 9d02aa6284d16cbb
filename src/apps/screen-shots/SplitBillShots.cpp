// The split dialog with seats and condiments, its split panel, and the table plan's resume and
// unlock pages, for review.
#include "core/base/RxTx.h"
#include "till/foundation/base/CliConfig.h"
#include "ShotSite.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/SplitBill.h"
#include "till/screen/sales/Suspend.h"

#include <QListWidget>
#include <QStackedWidget>
#include <functional>

using namespace norvik;

namespace {

// Builds a six-line sale with seats and condiments on a scratch site, then photographs the split
// dialog twice and two pages of the table plan's form. QuietServer answers the modules without a
// network, and addLine fills the sale before the dialog is built over it. The modules, dialog and
// form live in an inner block, so they are destroyed before the ShotSite whose data they use.
// Pictures leave through the caller's save callback.
class QuietServer : public TillServer {
public:
    bool SendQuery(TRxTx &RxTx, int) override
    {
        // The assignment replaces whatever lines were there, so each query gets this one answer.
        // The literal is split before the 0 because a hex escape takes in every hex digit after
        // it.
        RxTx.ReplyLines = {"STAT\xA6OK\xA6" "0"};
        return true;
    }
    bool Tx(const QString &, int, bool) override { return true; }
    bool ServerConnected() override { return true; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }
};

void addLine(TSell &sale, const QString &descr, const char *qty, const QString &seat, bool condiment = false)
{
    TISell line(&sale);
    // The code is cut from the description: "Steak Sirloin" gives "Steak Si". Keep the first eight
    // characters of new lines distinct if their codes must differ.
    line.SetCode(descr.left(8));
    line.SetDescr(descr);
    line.QTY = Currency::parse(qty);
    line.SEAT = seat;
    line.LCOND = condiment;
    sale.AddItem(line);
}

} // namespace

void shootSplitBill(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // The table plan works over the data module.
    ShotSite site;
    site.IndexGeneral();
    {
        // Declared in order of dependence: foundation takes quiet and server, sale takes
        // foundation, and controller takes sale, view and outlets. Destruction runs in reverse, so
        // keep this order.
        UnattendedUi quiet;
        QuietServer server;
        FoundationModules foundation(site.Data(), server, quiet);
        foundation.Data().OpenDataModules();
        SaleModules sale(foundation, false);
        ShotOutlets outlets;
        ShotSalesView view;
        TSaleController controller(sale, view, outlets);
        TSell &lines = sale.Sale();
        addLine(lines, QStringLiteral("Steak Sirloin"), "3", QStringLiteral(" 1"));
        // A condiment is added straight after its item, with the same quantity and seat: three
        // steaks, three times Medium Rare, both at seat 1.
        addLine(lines, QStringLiteral("Medium Rare"), "3", QStringLiteral(" 1"), true);
        addLine(lines, QStringLiteral("House Red 150ml"), "2", QStringLiteral(" 2"));
        addLine(lines, QStringLiteral("Soup of the Day"), "1", QStringLiteral(" 2"));
        addLine(lines, QStringLiteral("No Croutons"), "1", QStringLiteral(" 2"), true);
        // Covers the odd cases in one line: a fractional quantity and a blank seat of the usual
        // two characters.
        addLine(lines, QStringLiteral("Chips Half"), "0.5", QStringLiteral("  "));

        TfSplitBill split(sale);
        TSplitLists &lists = split.Lists();
        lists.SplitItems(true);
        lists.Select(TSplitLists::TSide::Later, 0);
        lists.Drop(TSplitLists::TSide::Later);
        // The lists were changed directly, not through the dialog's widgets, so the dialog is
        // synced before it is grabbed.
        split.Sync();
        split.show();
        save(split.grab(), QStringLiteral("split_bill.png"));

        lists.Select(TSplitLists::TSide::Later, 0);
        lists.Drop(TSplitLists::TSide::Later);
        split.Sync();
        save(split.grab(), QStringLiteral("split_bill_panel.png"));
        lists.Move(TSplitLists::TMove::None);
        split.hide();

        TfSuspend form(sale, controller.Tables, controller.Menus);
        form.ID_ResumeList->addItems({QStringLiteral("BROWN"), QStringLiteral("JONES"), QStringLiteral("SMITH")});
        form.ID_ResumeList->setCurrentRow(0);
        form.ID_ResumeItems->addItems(
            {QStringLiteral("Fish and Chips"), QStringLiteral("Garden Salad"), QStringLiteral("Lemonade")});
        form.Book->setCurrentWidget(form.ResumePanel);
        form.setWindowTitle(QStringLiteral("Select Sale to Resume"));
        form.adjustSize();
        form.show();
        save(form.grab(), QStringLiteral("resume_list.png"));

        // An item constructed with the list as parent adds itself and belongs to the list, so
        // nothing is deleted here.
        for (const char *name : {"T2", "T7", "BAR 3"}) {
            auto *item = new QListWidgetItem(QString::fromLatin1(name), form.ID_Tables);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Qt draws a check box only once a check state is set, so the unchecked tables need an
            // explicit state too.
            item->setCheckState(QLatin1String(name) == QLatin1String("T7") ? Qt::Checked : Qt::Unchecked);
        }
        form.Book->setCurrentWidget(form.UnlockTablePanel);
        form.setWindowTitle(QStringLiteral("Unlock Tables"));
        form.adjustSize();
        save(form.grab(), QStringLiteral("unlock_tables.png"));
        form.Plan().Finish();
    }
}
