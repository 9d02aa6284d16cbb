#pragma once

#include "core/Currency.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace norvik {

// The values of the sale being rung up: its table and order, type, covers, discount, VIP and refund
// marks, surcharge, the details of the cheque, cards and room guest that pay it, its docket and time,
// the tare and the running totals. Read through the accessors; changed only through the operations
// below, each named for what happens in the sale. A value: copies are independent. Not thread-safe
// (the till's main thread only).
struct SaleState {
public:
    // The running totals of the sale's lines, summed by the sale engine.
    struct Totals {
        Currency Qty;
        Currency Gross;
        Currency Tax;
        Currency TaxedNoTax;
        Currency TaxFree;
        Currency NoSurcharge;
        Currency Surcharge;
    };
    // What the clerk keyed for the cheque that pays the sale.
    struct Cheque {
        QString No;
        QString Name;
        QString Bank;
        QString Branch;
    };
    static constexpr int CardCount = 6;
    static constexpr int TableGroupCount = 5;

    // ---- reading ----
    const QString &GetTableName() const { return TableName; }
    const QString &GetOrderNo() const { return OrderNo; }
    // "PUR" purchase, "LBY" layby, "CHG" charge, "RCH" room charge, "LPY", "FSD"...
    const QString &GetSaleType() const { return SaleType; }
    const QStringList &GetTableAreaNames() const { return TableAreaNames; }
    // Group n, 0 to TableGroupCount - 1; others throw std::out_of_range.
    const QString &GetTableGroupName(int n) const { return TableGroupNames[groupIndex(n)]; }
    int GetCovers() const { return Covers; }
    // The number of the sale discount in force, 0 for none.
    int GetSaleDiscount() const { return SaleDiscount; }
    bool IsVIPSale() const { return VIPSale; }
    bool InRefundMode() const { return RefundMode; }
    bool AppliesSurcharge() const { return ApplySurcharge; }
    Currency GetSurchargePercent() const { return SurchargePercent; }
    const QString &GetOrderRef() const { return OrderRef; }
    const QString &GetCustomerOrderNo() const { return CustomerOrderNo; }
    Cheque GetCheque() const { return {ChequeNo, ChequeName, Bank, Branch}; }
    // Card n, 1 to CardCount; others throw std::out_of_range.
    const QString &GetCardNumber(int n) const { return CardNumbers[cardIndex(n)]; }
    const QString &GetRoomNo() const { return RoomNo; }
    const QString &GetGuestName() const { return GuestName; }
    const QDateTime &GetSaleDateTime() const { return SaleDateTime; }
    const QString &GetDocketNo() const { return DocketNo; }
    Currency GetTareWeight() const { return TareWeight; }
    const QString &GetHeaderUserText() const { return HeaderUserText; }
    Totals GetTotals() const
    {
        return {TotalQty,     GrossTotal,       TaxTotal,      TaxedTotalNoTax,
                TaxFreeTotal, NoSurchargeTotal, SurchargeTotal};
    }
    // The line discounts booked so far by the statistics pass.
    Currency GetDiscountTotal() const { return DiscountTotal; }

    // ---- operations ----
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
    // The sale's running totals, the discount total and the tare weight back to zero.
    void ResetTotals()
    {
        for (Currency *total : {&GrossTotal, &SurchargeTotal, &TaxTotal, &TaxedTotalNoTax, &TaxFreeTotal,
                                &NoSurchargeTotal, &DiscountTotal, &TotalQty})
            *total = Currency();
        TareWeight = Currency();
    }
    // The table (or tab) the sale is rung up on, as given; the order number is left alone.
    void SetTableName(const QString &name) { TableName = name; }
    void SetOrderNo(const QString &orderNo) { OrderNo = orderNo; }
    // The table plan's area names, copied from the store when the sales form opens.
    void SetTableAreaNames(const QStringList &names) { TableAreaNames = names; }
    void SetTableGroupName(int n, const QString &name) { TableGroupNames[groupIndex(n)] = name; }
    void SetCovers(int covers) { Covers = covers; }
    void SetSaleType(const QString &type) { SaleType = type; }
    // Discount number n on the whole sale; 0 takes it off.
    void ApplySaleDiscount(int n) { SaleDiscount = n; }
    void MarkVIP(bool vip) { VIPSale = vip; }
    void EnterRefundMode() { RefundMode = true; }
    void LeaveRefundMode() { RefundMode = false; }
    // Refund mode flips, and with it the sign of the gross, tax, taxed and tax-free totals (the
    // caller negates the lines and the money); quantity, surcharge and discount totals stay. A total
    // with no negative (Currency's minimum) throws std::overflow_error and changes nothing.
    void ToggleRefund()
    {
        const Currency gross = -GrossTotal, tax = -TaxTotal;
        const Currency taxed = -TaxedTotalNoTax, taxFree = -TaxFreeTotal;
        RefundMode = !RefundMode;
        GrossTotal = gross;
        TaxTotal = tax;
        TaxedTotalNoTax = taxed;
        TaxFreeTotal = taxFree;
    }
    // Whether the sale's surcharge is charged, and at what percent.
    void ApplySurchargeOn(bool on) { ApplySurcharge = on; }
    void SetSurchargePercent(Currency percent) { SurchargePercent = percent; }
    // The invoice, layby or account reference the sale is booked under.
    void SetOrderRef(const QString &ref) { OrderRef = ref; }
    // The customer's own order number, asked on a charge sale.
    void SetCustomerOrderNo(const QString &orderNo) { CustomerOrderNo = orderNo; }
    void RecordCheque(const Cheque &cheque)
    {
        ChequeNo = cheque.No;
        ChequeName = cheque.Name;
        Bank = cheque.Bank;
        Branch = cheque.Branch;
    }
    // Card n, 1 to CardCount (others throw std::out_of_range and change nothing).
    void RecordCardNumber(int n, const QString &number) { CardNumbers[cardIndex(n)] = number; }
    // The hotel guest a room charge goes to.
    void RecordRoomGuest(const QString &roomNo, const QString &guestName)
    {
        RoomNo = roomNo;
        GuestName = guestName;
    }
    void StampDocket(const QString &docketNo) { DocketNo = docketNo; }
    void StampTime(const QDateTime &when) { SaleDateTime = when; }
    // The container weight taken off the next weighed item; zero for none.
    void SetTareWeight(Currency weight) { TareWeight = weight; }
    // The clerk's text for the receipt header.
    void SetHeaderUserText(const QString &text) { HeaderUserText = text; }
    // The totals of the sale's lines just summed; the discount total stays.
    void RecordTotals(const Totals &t)
    {
        TotalQty = t.Qty;
        GrossTotal = t.Gross;
        TaxTotal = t.Tax;
        TaxedTotalNoTax = t.TaxedNoTax;
        TaxFreeTotal = t.TaxFree;
        NoSurchargeTotal = t.NoSurcharge;
        SurchargeTotal = t.Surcharge;
    }
    void AddToDiscountTotal(Currency discount) { DiscountTotal += discount; }
    // The discount total back to zero before the statistics pass sums it again.
    void ClearDiscountTotal() { DiscountTotal = Currency(); }

    // The fields: public only until the payment forms, the finaliser, its entries and media moves, the
    // snapshot and the journal reprint write them through the operations above. Use the operations.
public:
    QString TableName;
    QString OrderNo;
    QString SaleType = QStringLiteral("PUR");
    QStringList TableAreaNames;
    QString TableGroupNames[TableGroupCount];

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
    QString CardNumbers[CardCount];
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

private:
    static int cardIndex(int n)
    {
        if (n < 1 || n > CardCount)
            throw std::out_of_range("SaleState: card number out of range");
        return n - 1;
    }
    static int groupIndex(int n)
    {
        if (n < 0 || n >= TableGroupCount)
            throw std::out_of_range("SaleState: table group out of range");
        return n;
    }
};

} // namespace norvik
