// The electronic journal for review: a sale with part payments, the media change tab and a pay-out
// record, over a scratch data folder.

#include "ShotSite.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/reports/Journal.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/modules/SaleModules.h"

#include <QPixmap>
#include <QTabWidget>
#include <functional>

using namespace norvik;

namespace {

// Writes a sale and a pay-out to a scratch data folder and pictures the journal form on them,
// moving between the two with the form's own Back and Forward handlers. The rows go in first, the
// indexes are built over them, and only then is the till opened on the folder. ShotHost gives the
// printer a document host whose preview callbacks do nothing. The pictures are taken inside the
// callback passed to ShowJournal, while the form is alive.
class ShotHost : public TDocumentHost {
public:
    void PreviewCleared() override {}
    void PreviewShown() override {}
    void PreviewShownModally() override {}
    // A default QDate is null, so the caller is given no valid date.
    QDate AskStartDate() override { return {}; }
};

} // namespace

void shootJournal(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    site.AddStoreTables();
    // The catalogue names the header field that holds each tender's amount, so the rows below
    // follow it instead of spelling the field names out.
    const char *const cash = TenderCatalogue::Cash().HeadAmount;
    const char *const card = TenderCatalogue::ByCard(1)->HeadAmount;
    site.AddRows("POSHEAD.DBF",
                 {{{"NUMBER", "      101"}, {"TR_TYPE", "PUR"}, {"INVDATE", "20250304"}, {"TRN_TIME", "12:30"},
                   {"CLERK", "1"}, {"INVTOTAL", "42.50"}, {cash, "22.50"}, {card, "20.00"}},
                  {{"NUMBER", "      102"}, {"TR_TYPE", "PO"}, {"INVDATE", "20250304"}, {"TRN_TIME", "12:45"},
                   {"CLERK", "1"}, {cash, "15.00"}, {"COMMENT", "Milk delivery"}, {"CUSTOMER", "OTC"}}});
    // TRSNUM repeats the header's NUMBER with the same leading blanks, which ties the lines to
    // sale 101. The goods, 2 x 5.25 plus 32.00, come to the header's 42.50, and so do the two PP
    // lines, 22.50 plus 20.00. A change to one amount needs the others changed with it.
    site.AddRows("POSLINE.DBF",
                 {{{"TRSNUM", "      101"}, {"CODE", "A1"}, {"DESC", "Flat white"}, {"QTY", "2"}, {"PRICE", "5.25"},
                   {"CLERK", "1"}, {"TIME", "1230"}},
                  {{"TRSNUM", "      101"}, {"CODE", "B7"}, {"DESC", "Club sandwich"}, {"QTY", "1"}, {"PRICE", "32.00"},
                   {"CLERK", "1"}, {"TIME", "1230"}},
                  {{"TRSNUM", "      101"}, {"DESC", "Cash"}, {"PRICE", "22.50"}, {"CLERK", "1"}, {"TIME", "1230"},
                   {"PSTATUS", "PP"}},
                  {{"TRSNUM", "      101"}, {"DESC", "Card"}, {"PRICE", "20.00"}, {"CLERK", "1"}, {"TIME", "1231"},
                   {"PSTATUS", "PP"}}});
    site.AddRows("TRSUM100.DBF", {{{"CATEG", "5"}, {"NUMBR", "    1"}, {"DESCRIP", "Ann"}}});
    // AddRows was given no index files here, so the indexes have to be built after the rows to
    // contain them.
    site.IndexStore("TRSUM100.DBF", TrSumIndexes());
    site.IndexGeneral("POSHEAD.DBF");
    site.IndexGeneral("POSLINE.DBF");
    {
        ShotTill till(site);
        TillModules &modules = till.Modules;
        modules.Foundation().Data().OpenDataModules();
        ShotHost host;
        TPosPrinter printer(modules.Foundation(), modules.Sale());
        const TfJournal::TParts parts{modules.Sale(), printer, host, modules.Sale().Gate(), {}};
        TfJournal::ShowJournal(parts, nullptr, [&save](TfJournal &form) {
            form.resize(900, 600);
            // This relies on the form opening at the later record, 102: Back then lands on sale
            // 101, and the Forward step further down returns to the pay-out.
            form.BackClick();
            save(form.grab(), QStringLiteral("journal_sale.png"));
            form.PC->setCurrentWidget(form.TS_Media);
            save(form.grab(), QStringLiteral("journal_media_change.png"));
            // The journal tab is brought back first, or the last picture would still show the
            // media tab.
            form.PC->setCurrentWidget(form.TS_Journal);
            form.ForwardClick();
            save(form.grab(), QStringLiteral("journal_payout.png"));
        });
    }
}
