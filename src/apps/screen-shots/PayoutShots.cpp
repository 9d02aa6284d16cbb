// The drawer-entry forms for review: «Cash Out - REFUND» completing a reason, «Cancel Sale», «Tip»,
// «Part Payments» with three items and «Misc Payment Operations», over the till's foundation and
// sale engine in a temporary till folder.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/modules/SaleModules.h"
#include "ShotSite.h"
#include "till/screen/payment/MainPay.h"
#include "till/screen/payment/PayMisc.h"
#include "till/screen/payment/Payout.h"
#include "till/screen/payment/R_PartPay.h"
#include "till/screen/payment/Tip.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>

using namespace norvik;

// Each block builds its own form, fills it, shows it without a modal loop and destroys it after
// the picture, so nothing entered in one can appear in the next. All of them share the one
// foundation and sale engine.
void shootPayouts(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site(ShotSite::Tables::None);
    // Without a usable folder only the first picture's name is reported, with an empty picture.
    if (!site.Valid())
        return save(QPixmap(), QStringLiteral("payout_refund.png"));
    ShotFoundation shot(site);
    UnattendedUi &quiet = shot.Ui;
    FoundationModules &foundation = shot.Foundation;
    SaleModules sale(foundation, true);
    const TSalesParts parts = SalesPartsOf(foundation, sale);
    {
        TfPayout payout(parts);
        payout.Prepare(0, true, Currency());
        payout.SetReasons({QStringLiteral("Petrol"), QStringLiteral("Postage stamps"), QStringLiteral("Milk")});
        payout.ECash->setText(QStringLiteral("12.50"));
        payout.show();
        // Typed after the form is shown. Of the three reasons only "Postage stamps" begins with
        // "Po", as "Petrol" already differs in its second letter, so there is just one to
        // complete.
        payout.EReason->setEditText(QStringLiteral("Po"));
        save(payout.grab(), QStringLiteral("payout_refund.png"));
    }
    {
        TfPayout payout(parts);
        // The same form in another mode: the amount of 23.40 is handed to Prepare here, where the
        // refund above starts from zero and has its amount typed in.
        payout.Prepare(2, false, Currency::parse("23.40"));
        payout.show();
        payout.EReason->setEditText(QStringLiteral("Customer left"));
        save(payout.grab(), QStringLiteral("payout_cancel_sale.png"));
    }
    {
        TfTip tip(quiet);
        tip.SetAmounts(Currency::parse("37.50"), Currency::parse("2.50"));
        tip.show();
        save(tip.grab(), QStringLiteral("tip.png"));
    }
    {
        TfR_PartPay page;
        // A line is a name, a number and any payments, separated by broken bars; the third line
        // has no payments. The escape takes exactly four hex digits, so in the first line the
        // digits 1015 after it remain text.
        page.SetLines({QStringLiteral("ANN\u00A61015\u00A6Cash $20.00\u00A6Cash Out $15"),
                       QStringLiteral("BOB\u00A61032\u00A6VISA $42.80"), QStringLiteral("ANN\u00A61040")});
        page.show();
        save(page.grab(), QStringLiteral("part_payments.png"));
    }
    {
        // Declared before the menu that receives it, so it is destroyed after the menu.
        ShotPaymentDialog payment;
        TfPayMisc menu(parts, payment);
        // Both hooks are in place before Prepare sets the menu up. They do nothing, as no button
        // is pressed here.
        menu.Hooks.PayLayby = [] {};
        menu.Hooks.PayInvoice = [] { return false; };
        menu.Prepare();
        menu.show();
        save(menu.grab(), QStringLiteral("misc_payment_operations.png"));
    }
}
