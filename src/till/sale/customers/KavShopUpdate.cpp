/*
 * Turns a finished sale into purchase-log rows and writes them where the shopper's data is kept.
 * ForEachRow builds the rows for both modes, so the local log and the remote request get the same
 * rows in the same order. In local mode Update collects them and hands them to the shopper rules
 * in one call; otherwise it joins them to text and sends a single request over the shopper link.
 * Only the remote rows put the store id in front of the docket.
 */
#include "KavShopUpdate.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/LockRetry.h"
#include "till/sale/values/KavSellItem.h"
#include "KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "schema/FieldValues.h"
#include "shopper/ShopperRules.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillUi.h"

#include <vector>

namespace norvik {

namespace {

const QByteArray LogBar("\xA6");

// Text for a row of the block: the separator and line breaks become blanks.
QByteArray blockText(const QString &text)
{
    QByteArray bytes = Cp1252::fromUnicode(text);
    // Done on the converted bytes, one for one; a separator left in a description would shift the
    // columns behind it.
    for (char &c : bytes)
        if (c == '\xA6' || c == '\r' || c == '\n')
            c = ' ';
    return bytes;
}

} // namespace

Currency TrackLogAmount(Currency Price, Currency Qty, Currency Discount)
{
    // Each raw value is the amount times Scale, so the product holds Scale three times; dividing
    // by Scale squared and by 100 leaves one Scale and a plain factor. For 2.50 × 3 less 10%:
    // 25000 × 30000 × 900000 / 10^10 = 67500, which is 6.75. Larger sales would overflow 64 bits
    // before the division.
    const __int128 scale = Currency::Scale;
    const __int128 product =
        __int128(Price.raw()) * Qty.raw() * (100 * scale - Discount.raw());
    return Currency::fromRaw(int64_t(roundedDivide(product, scale * scale * 100, Rounding::HalfEven)));
}

void TTrackLogUpdater::ForEachRow(TPosShopper &Shopper, const RowProc &Proc)
{
    TSell &sale = Shopper.sell();
    for (int i = 1; i <= sale.LineCount(); ++i) {
        const TISell &line = sale.GetItem(i);
        Proc(line.CODE, line.DESCR, line.QTY, TrackLogAmount(line.Prices[0], line.QTY, line.DISCOUNT), line.DEPT);
    }
    const Currency t = Shopper.money().Amount(TenderCatalogue::Get("SHOPPER"));
    const QString balance = FormatMoney(true, Shopper.DOLLAVAIL);
    const Currency one = Currency::fromInt(1);
    // The sign of the tender picks the row: 0 logs the balance itself with quantity 0, 5.00 logs
    // PTS with 5.00, and -5.00 logs REFUND with a positive 5.00.
    if (t.isZero())
        Proc(QStringLiteral("BALANCE"), QStringLiteral("Shopper Balance ") + balance, Currency(), Shopper.DOLLAVAIL, 99);
    else if (t > Currency())
        Proc(QStringLiteral("PTS"), QStringLiteral("Paid  - Balance ") + balance, one, t, 99);
    else
        Proc(QStringLiteral("REFUND"), QStringLiteral("Refnd - Balance ") + balance, one, -t, 99);
}

void TTrackLogUpdater::Update(TPosShopper &Shopper)
{
    const QDate day = Shopper.today();
    if (Shopper.IsLocal()) {
        std::vector<shopper::LogRow> rows;
        const dbf::DbfDate date = fields::toDbfDate(day);
        const QByteArray account = Cp1252::fromUnicode(Shopper.TrimmedAccount);
        const QByteArray docket = Cp1252::fromUnicode(Shopper.docket());
        ForEachRow(Shopper, [&](const QString &CODE, const QString &DESCR, Currency QTY, Currency AMOUNT, int GROUP) {
            rows.push_back({account, date, docket, Cp1252::fromUnicode(CODE), GROUP, Cp1252::fromUnicode(DESCR),
                            AMOUNT, QTY});
        });
        Shopper.localRules().writeLog(rows);
        return;
    }
    // This abort leaves Update and makes UpdateAfterSale report failure, while a failed request
    // further down is only logged.
    if (!Shopper.LinkConnected())
        throw SilentAbort("the shopper link is not connected");
    Request = {"DBF" + LogBar + "APPEND" + LogBar + "TRACKLOG", "INDEX=TRACKLOG,TRAKHIST", "DATA",
               "ACCOUNTNUM" + LogBar + "SALEDATE" + LogBar + "DOCKET" + LogBar + "PRODCODE" + LogBar + "GROUP" + LogBar + "DESCRIPTIO"
                   + LogBar + "AMOUNT" + LogBar + "QTY"};
    RowPrefix = Cp1252::fromUnicode(Shopper.TrimmedAccount) + LogBar + day.toString(QStringLiteral("dd/MM/yyyy")).toLatin1()
                + LogBar + Cp1252::fromUnicode(Shopper.storeId() + Shopper.docket()) + LogBar;
    HubSettings &settings = Shopper.services().Settings;
    ForEachRow(Shopper, [this, &settings](const QString &CODE, const QString &DESCR, Currency QTY, Currency AMOUNT,
                                          int GROUP) {
        AddRemoteRow(settings, CODE, DESCR, QTY, AMOUNT, GROUP);
    });
    Request << LogBar + "DATA";
    try {
        Shopper.request(Request);
    } catch (const SilentAbort &) {
        Shopper.services().Ui.BugTrack(
            QStringLiteral("TPosShopper.UpdateTrackLog - Failed to update TrackLog on remote server."));
    }
}

void TTrackLogUpdater::AddRemoteRow(HubSettings &Settings, const QString &CODE, const QString &DESCR, Currency QTY, Currency AMOUNT, int GROUP)
{
    // Keeps the header's column order from PRODCODE on; RowPrefix supplies the three columns
    // before it.
    RowText = blockText(CODE) + LogBar + QByteArray::number(GROUP) + LogBar + blockText(DESCR) + LogBar
              + ShopperAmountText(AMOUNT) + LogBar + Cp1252::fromUnicode(FormatQuantity(Settings, QTY));
    Request << RowPrefix + RowText;
}

} // namespace norvik
