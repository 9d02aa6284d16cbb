// «Debtor Lookup» on its Edit tab over a scratch data folder of the general tables with two
// debtors, and the payment form taking a debtor's payment before its confirmation.

#include "core/Halcyon.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/accounts/DebtorsLookup.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/modules/SaleModules.h"
#include "ShotSite.h"
#include "till/screen/payment/Payment.h"
#include "till/sale/payment/Checkout.h"

#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <functional>

using namespace norvik;

// Writes two debtors to a scratch data folder, then pictures the payment form and the debtor
// lookup, handing each pixmap to save with its file name. The rows have to be posted before
// SetAccount picks debtor ABC, whose payment the first picture shows. Both forms would otherwise
// wait for a user, so each gets a RunModal callback that shows and grabs it, set before PayDebtor
// or Execute starts the form.
void shootDebtorLookup(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    site.IndexGeneral("DEBTORS.DBF");
    const QString data = site.Data();
    {
        ShotFoundation shot(site);
        UnattendedUi &quiet = shot.Ui;
        FoundationModules &foundation = shot.Foundation;
        foundation.Data().OpenDataModules();
        SaleModules sale(foundation, true);
        TDM &dm = *foundation.Data().DataModule();
        const QList<QStringList> debtors = {
            {"ABC", "ABCLTD", "Abc", "Trading Ltd", "1 Main Street", "Northside", "120.00"},
            {"BRK", "BROOK", "Brook", "Farms", "Rural Delivery 4", "Hilltop", "0.00"}};
        dm.tDebtors.Open();
        for (const QStringList &d : debtors) {
            // The account number is not among the fields written below; it is handed over through
            // NewAccountNumber, so it has to be set before Append for each row.
            dm.NewAccountNumber = d[0];
            dm.tDebtors.Append();
            const char *fields[] = {"SHRTNAME", "CNAME", "TNAME", "ADDR1", "ADDR2", "CURRENTBAL"};
            // Each field takes the value one place further on, since d[0] is the account number: i
            // = 0 puts "ABCLTD" from d[1] in SHRTNAME, and i = 5 puts "120.00" from d[6] in
            // CURRENTBAL.
            for (int i = 0; i < 6; ++i)
                dm.tDebtors.SetAsString(QLatin1String(fields[i]), d[i + 1]);
            dm.tDebtors.Post();
        }
        dm.tDebtors.Close();
        sale.Debtors().SetAccount(QStringLiteral("ABC"));

        // The payment form taking the debtor's payment, before the confirmation.
        const TSalesParts salesParts = SalesPartsOf(foundation, sale);
        const TRightGate gate;
        const std::unique_ptr<TCheckout> checkout = CheckoutOf(salesParts, gate);
        TfPayment payment(*checkout, salesParts);
        payment.RunModal = [&](TfPayment &f) {
            f.show();
            f.ID_CashIn->setText(QStringLiteral("$50.00"));
            save(f.grab(), QStringLiteral("debtor_payment_tender.png"));
            // Rejecting the form after the grab ends it as cancelled, so the 50.00 is pictured as
            // typed but not confirmed.
            f.reject();
        };
        payment.PayDebtor(Currency::parse("50.00"));

        TfDebtors::TParts parts{dm, foundation.Store(), quiet, foundation.Ini(), foundation.LIni(), sale.Clerk(),
                                sale.Debtors(), gate, data};
        TfrmDebtorsLookup lookup(parts);
        lookup.RunModal = [&](TfDebtors &f) {
            // As a clerk with debtor functions sees it.
            f.PC->setTabEnabled(TfDebtors::tabEdit, true);
            f.PC->setCurrentIndex(TfDebtors::tabEdit);
            f.show();
            save(f.grab(), QStringLiteral("debtor_lookup.png"));
            // Takes the place of the result a modal exec() would give.
            return int(QDialog::Accepted);
        };
        lookup.Execute();
    }
}
