// The debtor invoice payment's confirmation for review, over the till's foundation and sale
// engine in a temporary till folder.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/customers/LaybyLines.h"
#include "ShotSite.h"
#include "till/screen/payment/DebtorPayment.h"
#include "till/screen/payment/Layby.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>

using namespace norvik;

// Pictures the confirmation of a debtor's invoice payment and both pages of the layby form. The
// debtor is set field by field on the sale engine instead of being read from a table, as the site
// is asked for no tables. The layby form's grids, heading and history are likewise filled
// directly, so no layby is looked up. Both forms are built on the same sale modules and share one
// payment dialog.
void shootDebtorPayments(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site(ShotSite::Tables::None);
    // An invalid site ends the shoot here with a null pixmap, so save has to accept one; the three
    // pictures below are then not made.
    if (!site.Valid())
        return save(QPixmap(), QStringLiteral("debtor_payment.png"));
    ShotFoundation shot(site);
    FoundationModules &foundation = shot.Foundation;
    SaleModules sale(foundation, true);
    TPosDebtors &d = sale.Debtors();
    d.ACCOUNTNUM = QStringLiteral("ABC");
    d.SHRTNAME = QStringLiteral("ABCLTD");
    d.CNAME = QStringLiteral("Abc");
    d.TNAME = QStringLiteral("Trading Ltd");
    d.ADDR1 = QStringLiteral("1 Main Street");
    d.ADDR2 = QStringLiteral("Northside");
    d.CURRENTBAL = Currency::parse("120.00");
    ShotPaymentDialog payment;
    TfrmDebtorPayment form(SalesPartsOf(foundation, sale), payment);
    // Fill comes after the debtor's fields are set, so the form has the 120.00 balance at hand for
    // the 50.00 payment.
    form.Fill(Currency::parse("50.00"));
    form.show();
    save(form.grab(), QStringLiteral("debtor_payment_confirmation.png"));

    // «Customer Layby Details», both pages, filled as a shopper's laybys show.
    TfLayby layby(SalesPartsOf(foundation, sale), payment);
    layby.ID_Cust->setText(QStringLiteral("Customer : Ann Smith"));
    const QStringList laybys[] = {{"900", "100.00", "50.00", "01/03/2025"}, {"903", "30.00", "30.00", "03/03/2025"}};
    // The rows must exist before setItem, which ignores a cell outside the table. The table then
    // owns the items.
    layby.LaybyGrid->setRowCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            layby.LaybyGrid->setItem(r, c, new QTableWidgetItem(laybys[r][c]));
    layby.LaybyGrid->selectRow(0);
    // These are the items of layby 900, the selected row: 2 x 25.00 plus 1 x 50.00 makes its total
    // of 100.00.
    const QStringList items[] = {{"APPLE", "Apples", "2", "25.00", "A1"}, {"BASKET", "Gift basket", "1", "50.00", "B2"}};
    layby.ItemGrid->setRowCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            layby.ItemGrid->setItem(r, c, new QTableWidgetItem(items[r][c]));
    layby.show();
    save(layby.grab(), QStringLiteral("layby_items.png"));
    LaybyLines::Tenders deposit;
    deposit.Date = QDate(2025, 3, 1);
    // Amounts is keyed by a pointer to the catalogue's tender, hence the address of Cash(), while
    // ByCard() already returns a pointer. The deposit of 30.00 and the later 20.00 leave 50.00 of
    // the 100.00 owing, as the heading and the grid say.
    deposit.Amounts[&TenderCatalogue::Cash()] = Currency::parse("30.00");
    LaybyLines::Tenders paid;
    paid.Date = QDate(2025, 3, 10);
    paid.Amounts[TenderCatalogue::ByCard(1)] = Currency::parse("20.00");
    layby.ID_HistHead->setText(QStringLiteral("900   Sale Total 100.00   Owing 50.00   Sale Date 01/03/2025"));
    layby.Memo->setPlainText(LaybyLines::History({QStringLiteral("900"), QStringLiteral("A1"), Currency::parse("100"),
                                                  Currency::parse("50"), QDate(2025, 3, 1)},
                                                 QStringLiteral("Ann Smith"), deposit, {paid},
                                                 {QStringLiteral("Visa"), QStringLiteral("Master")})
                                 .join(u'\n'));
    layby.Book->setCurrentIndex(1);
    save(layby.grab(), QStringLiteral("layby_history.png"));
}
