// The frequent-shopper forms for review: the "Advanced" page on "Browse", "Edit" and "Filter", the
// "Basic" page after an unknown scan, the remote chooser and the history report's form, over a
// scratch data folder with four shoppers.
#include "core/Halcyon.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/accounts/FreqRemote.h"
#include "till/backoffice/pages/accounts/FreqShop.h"
#include "till/backoffice/pages/accounts/repFSHistory.h"
#include "till/backoffice/data/ShopperContexts.h"
#include "till/foundation/base/CliConfig.h"
#include "ShotSite.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/modules/SaleModules.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <functional>

using namespace norvik;

namespace {

// Four shoppers, with the general indexes.
void writeShoppers(const ShotSite &Site)
{
    // "Smith" and "Smithers" share their first letters, which gives the filter picture below two
    // surnames beginning with "smi", apart from case.
    const QList<std::tuple<const char *, const char *, const char *, const char *, const char *>> rows = {
        {"1001", "Mr", "Smith", "John", "12 Harbour St"},
        {"1002", "Ms", "Smithers", "Ann", "4 Quay Rd"},
        {"1003", "Mr", "O'Brien", "Pat", "88 Hill Ave"},
        {"1004", "Dr", "Ngata", "Mere", "1 Beach Tce"}};
    std::vector<ShotSite::Row> shoppers;
    for (const auto &[account, title, surname, first, street] : rows)
        shoppers.push_back({{"ACCOUNTNUM", account},
                            {"TITLE", title},
                            {"SURNAME", surname},
                            {"FIRSTNAME", first},
                            {"ADDR1", street},
                            {"PHONE", "09 555 0100"}});
    Site.AddRows("TRACKER.DBF", shoppers);
    // The rows were appended with no index files attached, so the indexes are built afterwards
    // over what the tables then hold. Called with no table name, this covers every general table.
    Site.IndexGeneral();
}

// Every request unanswered: the remote chooser shows its empty "Basic" page.
class UpLink : public TShopperLink {
public:
    // The link reports itself as up while each query fails, so a form that checks the connection
    // first still goes on to ask and then gets no answer.
    bool Connected() override { return true; }
    bool SendQuery(const QList<QByteArray> &, QList<QByteArray> &) override { return false; }
};

} // namespace

void shootShoppers(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    // The rows and indexes are written before the foundation opens the folder, since both steps
    // open the tables exclusively.
    writeShoppers(site);
    {
        ShotFoundation shot(site);
        FoundationModules &foundation = shot.Foundation;
        foundation.Data().OpenDataModules();
        foundation.Store().SetStoreNumber(QStringLiteral("100"));
        SaleModules sale(foundation, false);
        TPosPrinter printer(foundation, sale);
        TPosShopper &shopper = sale.Shopper();
        // The shopper is given the link's address, so the link is declared outside the blocks
        // below and outlives every form that may use it.
        UpLink link;
        shopper.Link = &link;
        // The three forms share these parts. The callback handed to the chooser's context does
        // nothing with the text it is given.
        const TfFreqShop::TParts parts{ShopperChooserContext(foundation, shopper, [](const QString &) {}),
                                       ShopperHistoryContext(foundation, shopper), &printer};
        {
            TfFreqShop form(parts);
            // Each chooser form here is driven from code in the same order: Begin, the steps for
            // the picture, a result, then End.
            form.Chooser().Begin();
            form.Chooser().ShowAdvanced();
            form.Chooser().SetTab(TShopperChooser::Tab::Browse);
            // The tab was changed on the chooser, not on the form, so Sync brings the form into
            // line before it is grabbed.
            form.Sync();
            form.show();
            save(form.grab(), QStringLiteral("freq_shop_browse.png"));
            form.Chooser().SetTab(TShopperChooser::Tab::Edit);
            form.Sync();
            save(form.grab(), QStringLiteral("freq_shop_edit.png"));
            form.ID_FSurname->setText(QStringLiteral("smi"));
            form.CM_FindClick();
            save(form.grab(), QStringLiteral("freq_shop_filter.png"));
            // The result is set before End, so the chooser finishes as aborted, with no shopper
            // picked.
            form.Chooser().SetResult(TShopperChooser::Result::Abort);
            form.Chooser().End();
        }
        {
            // The setting is turned on before this form is built. The form above was shot without
            // it, and it stays on for the blocks that follow.
            foundation.Store().SetQuickFS(true);
            TfFreqShop form(parts);
            form.Chooser().Begin();
            // The accounts written above run from 1001 to 1004, so this one matches none of them
            // and the scan ends as not found.
            form.ID_ScanAccount->setText(QStringLiteral("X99999"));
            form.CM_ScanSelectClick();
            form.show();
            save(form.grab(), QStringLiteral("freq_shop_basic_not_found.png"));
            form.Chooser().SetResult(TShopperChooser::Result::Abort);
            form.Chooser().End();
        }
        {
            // The setting is switched off before the remote form is built and put back once its
            // chooser has ended, so the history form runs with it on.
            foundation.Ini().SetShopLocal(false);
            TfFreqRemote form(parts);
            form.Chooser().Begin();
            form.Sync();
            form.show();
            save(form.grab(), QStringLiteral("freq_remote_basic.png"));
            form.Chooser().SetResult(TShopperChooser::Result::Cancel);
            form.Chooser().End();
            foundation.Ini().SetShopLocal(true);
        }
        {
            // Both choosers on the local form were aborted and the remote one cancelled, so the
            // shopper's name is filled in by hand, and the label below is given the same name.
            shopper.Name = QStringLiteral("Smith, John");
            TfrepFSHistory history(parts.History, printer);
            history.lCustomer->setText(QStringLiteral("Customer: Smith, John"));
            history.show();
            save(history.grab(), QStringLiteral("shopper_history.png"));
        }
    }
}
