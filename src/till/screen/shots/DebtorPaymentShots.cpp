// The debtor invoice payment's confirmation for review, over the till's foundation and sale
// engine in a temporary till folder.
#include "till/foundation/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/UnattendedUi.h"
#include "till/sale/KavDebtor.h"
#include "till/sale/SaleModules.h"
#include "till/screen/DebtorPayment.h"
#include "till/screen/PaymentDialog.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

using namespace norvik;

namespace {

// Refuses each payment call, with Cancelled or false, so no payment can go through while the form
// is pictured; only the receipt count gives an ordinary answer, 1.
class ShotDebtorPayment : public TPaymentDialog {
public:
    int PaySale(bool) override { return Cancelled; }
    bool PayAmount(int) override { return false; }
    bool PayDebtor(Currency) override { return false; }
    int ReceiptCopies() const override { return 1; }
};

} // namespace

void shootDebtorPayments(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // Declared before the modules, so it is destroyed after them: the folder is removed only once
    // they have let go of their files.
    QTemporaryDir dir;
    if (!dir.isValid())
        return save(QPixmap(), QStringLiteral("debtor_payment.png"));
    const QString data = dir.path() + "/data";
    const QString prog = dir.path() + "/prog";
    QDir().mkpath(data);
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    UnattendedUi quiet;
    // The callback hands back an empty TillLinks, so the modules are built with no server link
    // behind them.
    TillLinkServer noServer([] { return TillLinks{}; });
    FoundationModules foundation(data, noServer, quiet);
    SaleModules sale(foundation, true);
    TPosDebtors &d = sale.Debtors();
    // The account is written straight into the debtor module's fields instead of being looked up,
    // and must be there before the form is built and filled. The 50.00 passed to Fill below is a
    // part payment of this 120.00 balance.
    d.ACCOUNTNUM = QStringLiteral("ABC");
    d.SHRTNAME = QStringLiteral("ABCLTD");
    d.CNAME = QStringLiteral("Abc");
    d.TNAME = QStringLiteral("Trading Ltd");
    d.ADDR1 = QStringLiteral("1 Main Street");
    d.ADDR2 = QStringLiteral("Northside");
    d.CURRENTBAL = Currency::parse("120.00");
    ShotDebtorPayment payment;
    TfrmDebtorPayment form(SalesPartsOf(foundation, sale), payment);
    form.Fill(Currency::parse("50.00"));
    form.show();
    save(form.grab(), QStringLiteral("debtor_payment_confirmation.png"));
}
