#pragma once

#include "core/Currency.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace norvik {

// The values of the sale being rung up, read and written by the sale engine and the forms. A plain
// value: whoever holds a reference may change it; it is not thread-safe (the till's main thread
// only). Reset() starts the next sale.
struct SaleState {
    QString TableName;
    QString OrderNo;
    QString SaleType = QStringLiteral("PUR");
    // The five table-area names of the table plan, copied from the store when the sales form opens.
    QStringList TableAreaNames;
    QString TableGroupNames[5];

    int Covers = 0;
    int SaleDiscount = 0;
    bool VIPSale = false;
    bool RefundMode = false;
    bool ApplySurcharge = false;
    Currency SurchargePercent;
    QString OrderRef;
    QString CustomerOrderNo;
    QString ChequeNo;
    QString ChequeName;
    QString Bank;
    QString Branch;
    QString CardNumbers[6];
    QString RoomNo;
    QString GuestName;
    QDateTime SaleDateTime;
    QString DocketNo;
    Currency TareWeight;
    QString HeaderUserText;
    Currency GrossTotal;
    Currency SurchargeTotal;
    Currency TaxTotal;
    Currency TaxedTotalNoTax;
    Currency TaxFreeTotal;
    Currency NoSurchargeTotal;
    Currency DiscountTotal;
    Currency TotalQty;

    // The next sale: no covers, VIP or discount, a purchase, no order number or reference, the
    // day's surcharge percent, and ResetTotals(). The table, refund mode and tender details stay.
    void Reset(Currency todaysSurchargePercent)
    {
        Covers = 0;
        VIPSale = false;
        SaleDiscount = 0;
        SaleType = QStringLiteral("PUR");
        OrderNo.clear();
        SurchargePercent = todaysSurchargePercent;
        OrderRef.clear();
        ResetTotals();
    }
    // The sale's running totals and the tare weight back to zero.
    void ResetTotals()
    {
        for (Currency *total : {&GrossTotal, &SurchargeTotal, &TaxTotal, &TaxedTotalNoTax, &TaxFreeTotal,
                                &NoSurchargeTotal, &DiscountTotal, &TotalQty})
            *total = Currency();
        TareWeight = Currency();
    }
};

} // namespace norvik
