// The payment form for review: with change, over-tendered on a card without cash out, and a refund.
// It runs over the till's foundation and sale engine in a temporary till folder.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "ShotSite.h"
#include "till/screen/payment/Payment.h"
#include "till/sale/payment/Checkout.h"

#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

#include <functional>

using namespace norvik;

// Uses one payment form and one money object for all four pictures. The shoot helper sets the
// totals, runs the form and closes it again, while the code between its calls changes the hook and
// the sale mode.
void shootPayment(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site(ShotSite::Tables::None);
    // Without a usable folder an empty picture is saved under the first name only, and the other
    // three are not attempted.
    if (!site.Valid())
        return save(QPixmap(), QStringLiteral("payment_change.png"));
    {
        ShotFoundation shot(site);
        FoundationModules &foundation = shot.Foundation;
        SaleModules sale(foundation, true);
        foundation.Ini().CardName(1).SetValue(QStringLiteral("VISA"));
        foundation.Ini().CardName(2).SetValue(QStringLiteral("MASTERCARD"));
        // Card 1 is the card used for the over-tendered picture, so its cash out has to be off
        // before that.
        foundation.Store().SetCardCashOut(1, false);

        const TSalesParts parts = SalesPartsOf(foundation, sale);
        const TRightGate gate;
        const std::unique_ptr<TCheckout> checkout = CheckoutOf(parts, gate);
        TfPayment form(*checkout, parts);
        TPosMoney &money = sale.Money();
        // The modal hook refers to this call's own name and steps, so it is valid only until shoot
        // returns. Each call therefore installs a new one before PaySale runs it.
        const auto shoot = [&](const QString &name, const char *total, const std::function<void()> &steps) {
            // Clears what the previous picture left in the money object before the new totals go
            // in.
            money.Reset();
            money.SetItemsTotal(Currency::parse(total));
            money.SetSaleTotal(Currency::parse(total));
            form.RunModal = [&](TfPayment &f) {
                f.show();
                steps();
                save(f.grab(), name);
                // Closes the form as cancelled, so no payment is completed between pictures.
                f.reject();
            };
            form.PaySale(false);
        };
        // $10.00 in cash against 7.45 leaves 2.55 as change.
        shoot(QStringLiteral("payment_change.png"), "7.45",
              [&] { form.ID_CashIn->setText(QStringLiteral("$10.00")); });
        // $50.00 on the card against 35.00 is 15.00 too much, which cannot go out as cash with
        // card 1.
        shoot(QStringLiteral("payment_over_tendered.png"), "35.00", [&] {
            // The row is looked up by tender and not fixed, and the click handler is called by
            // hand because setting the row is not a click.
            const int row = form.TenderRow(TfPayment::tcCard1);
            form.ID_Pay->setCurrentRow(row);
            form.ID_PayClick();
            form.ID_CreditAmt->setText(QStringLiteral("$50.00"));
        });
        // The Room Charge tender's page of a hotel with a room-charge system.
        form.Hooks.RoomCharge = [] { return false; };
        // Turns to the page directly and does not go through the tender list.
        shoot(QStringLiteral("payment_room_charge.png"), "35.00",
              [&] { form.Book->setCurrentIndex(TfPayment::pgRoomCharge); });
        form.Hooks.RoomCharge = nullptr;
        // The mode is set on the sale's state around the call, while the total stays a positive
        // 20.00. It has to be left again afterwards, as the state belongs to the sale and not to
        // the form.
        sale.State().EnterRefundMode();
        shoot(QStringLiteral("payment_refund.png"), "20.00", [] {});
        sale.State().LeaveRefundMode();
    }
}
