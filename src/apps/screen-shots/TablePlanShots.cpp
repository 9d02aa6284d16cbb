// The table plan for review: the seven table states with a shrunk customer name and the Paste mode,
// the status panel, and the time-of-sale page. A site server of its own answers the area's poll.
#include "core/base/RxTx.h"
#include "till/foundation/base/CliConfig.h"
#include "ShotSite.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/Suspend.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>
#include <functional>

using namespace norvik;

namespace {

// Answers "TABLE¦<store>¦GROUP¦n" with one table of each state; everything else OK.
class PlanServer : public TillServer {
public:
    bool SendQuery(TRxTx &RxTx, int) override
    {
        RxTx.ReplyLines.clear();
        if (RxTx.RequestLines.value(0).contains("\xA6GROUP\xA6")) {
            RxTx.ReplyLines << "DATA";
            for (const char *row : {"0\xA6T1\xA6 \xA6 \xA6" "0\xA6", "1\xA6T2\xA6" "B\xA6 \xA6" "0\xA6",
                                    "2\xA6T3\xA6U\xA6 \xA6" "42.50\xA6" "Smith",
                                    "3\xA6T4\xA6 \xA6" "C\xA6" "0\xA6",
                                    "8\xA6T5\xA6 \xA6R\xA6" "0\xA6" "Jones 7pm",
                                    "9\xA6T6\xA6P\xA6 \xA6" "18.00\xA6" "Bartholomew-Fotheringham",
                                    "10\xA6T7\xA6K\xA6 \xA6" "9.00\xA6"})
                RxTx.ReplyLines << QByteArray(row);
            RxTx.ReplyLines << "\xA6" "DATA";
        }
        RxTx.ReplyLines << "STAT\xA6OK\xA6" "0";
        return true;
    }
    bool Tx(const QString &, int, bool) override { return true; }
    bool ServerConnected() override { return true; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }
};

} // namespace

void shootTablePlan(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // The table plan works over the data module.
    ShotSite site;
    site.IndexGeneral();
    {
        UnattendedUi quiet;
        PlanServer server;
        FoundationModules foundation(site.Data(), server, quiet);
        foundation.Data().OpenDataModules();
        SaleModules sale(foundation, false);
        ShotOutlets outlets;
        ShotSalesView view;
        TSaleController controller(sale, view, outlets);
        TfSuspend form(sale, controller.Tables, controller.Menus);
        TTablePlan &plan = form.Plan();
        plan.Open(false);
        // Copy pressed, then a table: the Copy cell shows Paste.
        plan.Press(6 * 98 + 50, 440);
        plan.Press(2 * 112 + 50, 30);
        plan.Release(2 * 112 + 50, 30);
        form.Sync();
        form.show();
        save(form.grab(), QStringLiteral("table_plan.png"));

        // The status panel over an available table.
        plan.Press(6 * 98 + 50, 440);
        plan.Press(4 * 98 + 50, 440);
        plan.Press(0 * 112 + 50, 30);
        plan.Release(0 * 112 + 50, 30);
        form.Sync();
        save(form.grab(), QStringLiteral("table_status_panel.png"));
        form.StatusPanel->hide();

        // The waiting times as the time-of-sale page lists them.
        form.ID_TosCap->setText(QStringLiteral("Table : T3"));
        for (const QStringList &row : {QStringList{"Soup of the Day", "01:15", "ANN"},
                                       QStringList{"Steak Medium", "00:40", "ANN"},
                                       QStringList{"House Red 150ml", "12", "BEN"}})
            form.ID_Tos->addTopLevelItem(new QTreeWidgetItem(row));
        form.Book->setCurrentWidget(form.TimeOfSalePanel);
        form.setWindowTitle(QStringLiteral("Time of Sale"));
        form.adjustSize();
        save(form.grab(), QStringLiteral("time_of_sale.png"));
        plan.Finish();
    }
}
