/*
 * Composes the validation slip as bytes and sends it to a serial printer. Print calls Text first
 * and takes an empty result as the sign to stop before any port is touched. Otherwise it checks
 * the port's owner, opens the port, prompts the clerk and sends the finished bytes.
 */
#include "ValidationSlip.h"

#include "till/print/devices/KavCommDrv.h"
#include "KavInvoice.h"
#include "KavPrint.h"
#include "PrintMarkup.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/journal/SaleValue.h"

#include <memory>

namespace norvik {

namespace {

const QByteArray SlipLineEnd = "\r\n";
const QString SlipCaption = QStringLiteral("Validation");

QByteArray slipPlain(const QString &value)
{
    return PrintMarkup::plain(value);
}

// "%<width>.2f" of a money value, halves away from zero.
QByteArray slipFixed(Currency value, int width)
{
    // The width is a minimum: 12.50 at width 9 gets four leading spaces, while a longer number is
    // printed whole.
    return QByteArray::fromStdString(value.toFixed(2, Rounding::HalfAwayFromZero)).rightJustified(width, ' ');
}

QByteArray slipStamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm")).toLatin1();
}

} // namespace

QByteArray ValidationSlip::Text(TPosPrinter &Printer)
{
    TSell &sale = Printer.Printed().Sell;
    // Sale lines are numbered from 1; the search ends at the first marked one.
    bool any = false;
    for (int i = 1; i <= sale.LineCount() && !any; ++i)
        any = sale.GetItem(i).LVALD;
    if (!any)
        return {};

    FoundationModules &foundation = Printer.Foundation();
    TIni &ini = foundation.Ini();
    const SaleState &hub = Printer.Printed().State();
    const TPosMoney &money = Printer.Printed().Money;
    // The literal is split because c, 4 and 0 are hex digits and would otherwise be read as part
    // of the \x1B escape.
    QByteArray out = "\x1B" "c40";
    const auto line = [&out](const QByteArray &text) { out += text + SlipLineEnd; };

    const QByteArray term = slipPlain(foundation.Paths().TermID);
    if (ini.PrintStoreNumber.GetValue())
        line("Store: " + slipPlain(foundation.Store().GetStoreNumber()) + " Till " + term);
    else
        line("Till : " + term);
    // A charge sale is identified by its order reference, other sales by their docket number.
    const bool charge = hub.GetSaleType().trimmed().compare(QLatin1String("CHG"), Qt::CaseInsensitive) == 0;
    const QString number = (charge ? hub.GetOrderRef() : hub.GetDocketNo()).trimmed();
    line("Sale No. " + slipPlain(number) + ' ' + slipStamp(hub.GetSaleDateTime()));
    line("Clerk: " + slipPlain(Printer.Printed().Clerk.Name.left(40)));
    // The label is padded or cut to 23 characters so that the amounts start in one column. Only
    // zero is left out; a negative tender is printed.
    const auto tender = [&line](const QByteArray &label, Currency amount) {
        if (!amount.isZero())
            line(label.leftJustified(23, ' ', true) + slipPlain(FormatMoney(true, amount)));
    };
    tender("Cash", money.CashAmount());
    tender("Chq - " + slipPlain(hub.GetCheque().Branch) + ' ' + slipPlain(hub.GetCheque().Bank),
           money.Amount(TenderCatalogue::Get("CHEQUE")));
    tender("Voucher", money.Amount(TenderCatalogue::Get("VOUCHER")));
    tender("FS Dollars", money.Amount(TenderCatalogue::Get("SHOPPER")));
    // Cutting the card name to 22 and adding a space fills the same 23 columns and keeps a long
    // name apart from its amount.
    for (int n = 1; n <= 6; ++n)
        tender(slipPlain(ini.CardName(n).GetValue()).leftJustified(22, ' ', true) + ' ',
               money.Amount(*TenderCatalogue::ByCard(n)));
    line({});

    const bool showPlu = ini.ShowPlu.GetValue();
    for (int i = 1; i <= sale.LineCount(); ++i) {
        const TISell &item = sale.GetItem(i);
        if (!item.LVALD)
            continue;
        // Dividing by one whole unit cancels the scale of the quantity. A price of 2.50 times 3
        // gives 7.50, and a DISCOUNT of 10 percent then gives 0.75. The item line shows the 7.50;
        // the discount is printed beneath it, not subtracted.
        const Currency amount =
            Currency::mulDiv(item.Prices[0], item.QTY, Currency::fromInt(1), Rounding::HalfAwayFromZero);
        const Currency discount =
            Currency::mulDiv(amount, item.DISCOUNT, Currency::fromInt(100), Rounding::HalfAwayFromZero);
        if (item.CODE.trimmed().isEmpty() && amount.isZero())
            continue;
        if (showPlu)
            line(slipPlain(item.CODE));
        // Quantity and description share 23 characters, so a long description is cut and the
        // amount column stays in place.
        line((ReceiptQuantity(item.QTY) + " x " + slipPlain(item.DESCR)).leftJustified(23, ' ', true) + "  $"
             + slipFixed(amount, 9));
        if (!item.DISCOUNT.isZero())
            line(QByteArray(18, ' ') + '-' + slipFixed(item.DISCOUNT, 2) + "% " + slipFixed(discount, 5));
    }
    out += "\x1B" "q\r";
    return out;
}

void ValidationSlip::Print(TPosPrinter &Printer)
{
    const QByteArray slip = Text(Printer);
    if (slip.isEmpty())
        return;
    FoundationModules &foundation = Printer.Foundation();
    const QString port = foundation.Store().GetPrintPort(2).trimmed();
    const QString owner = QLatin1String(Owner);
    // This runs before the driver exists, so an exception here leaves nothing to release. A blank
    // port skips the check but is still handed to the driver.
    if (!port.isEmpty())
        PortUsage().CheckPort(port, owner, true);
    auto driver = std::make_unique<TKAVCommDriver>(port, owner, false);
    driver->SetBaudRate(foundation.Store().GetValidBaud());
    driver->Connect();
    // The name is kept in a local because the messages below need it after the driver is gone.
    const QString name = driver->PortName();
    if (!driver->Connected()) {
        // The driver is released before the message is shown, so it is not held while the clerk
        // reads it.
        driver.reset();
        TillLog(QStringLiteral("Validation slip: the printer on %1 could not be opened").arg(name));
        foundation.Ui().MessageOk(QStringLiteral("Could not open the validation printer on %1.").arg(name),
                                  SlipCaption);
        return;
    }
    // The prompt waits until the port is open, so no slip is requested for a printer that cannot
    // be reached.
    foundation.Ui().MessageOk(QStringLiteral("Please insert a validation slip into the validation printer."),
                              SlipCaption);
    // An incomplete send is only logged: there is no retry and no message, and the port is
    // disconnected either way.
    if (!driver->SendAll(slip))
        TillLog(QStringLiteral("Validation slip: the printer on %1 did not take the whole slip").arg(name));
    driver->Disconnect();
}

} // namespace norvik
