#pragma once

#include "core/base/Currency.h"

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
    const QString &GetTableName() const { return m_tableName; }
    const QString &GetOrderNo() const { return m_orderNo; }
    // "PUR" purchase, "LBY" layby, "CHG" charge, "RCH" room charge, "LPY", "FSD"...
    const QString &GetSaleType() const { return m_saleType; }
    const QStringList &GetTableAreaNames() const { return m_tableAreaNames; }
    // Group n, 0 to TableGroupCount - 1; others throw std::out_of_range.
    const QString &GetTableGroupName(int n) const { return m_tableGroupNames[groupIndex(n)]; }
    int GetCovers() const { return m_covers; }
    // The number of the sale discount in force, 0 for none.
    int GetSaleDiscount() const { return m_saleDiscount; }
    bool IsVIPSale() const { return m_vipSale; }
    bool InRefundMode() const { return m_refundMode; }
    bool AppliesSurcharge() const { return m_applySurcharge; }
    Currency GetSurchargePercent() const { return m_surchargePercent; }
    const QString &GetOrderRef() const { return m_orderRef; }
    const QString &GetCustomerOrderNo() const { return m_customerOrderNo; }
    Cheque GetCheque() const { return {m_chequeNo, m_chequeName, m_bank, m_branch}; }
    // Card n, 1 to CardCount; others throw std::out_of_range.
    const QString &GetCardNumber(int n) const { return m_cardNumbers[cardIndex(n)]; }
    const QString &GetRoomNo() const { return m_roomNo; }
    const QString &GetGuestName() const { return m_guestName; }
    const QDateTime &GetSaleDateTime() const { return m_saleDateTime; }
    const QString &GetDocketNo() const { return m_docketNo; }
    Currency GetTareWeight() const { return m_tareWeight; }
    const QString &GetHeaderUserText() const { return m_headerUserText; }
    Totals GetTotals() const
    {
        return {m_totalQty,     m_grossTotal,       m_taxTotal,      m_taxedTotalNoTax,
                m_taxFreeTotal, m_noSurchargeTotal, m_surchargeTotal};
    }
    // The line discounts booked so far by the statistics pass.
    Currency GetDiscountTotal() const { return m_discountTotal; }

    // ---- operations ----
    // The next sale: no covers, VIP or discount, a purchase, no order number or reference, the
    // day's surcharge percent, and ResetTotals(). The table, refund mode and tender details stay.
    void Reset(Currency todaysSurchargePercent)
    {
        m_covers = 0;
        m_vipSale = false;
        m_vipAsked = false;
        m_saleDiscount = 0;
        m_saleType = QStringLiteral("PUR");
        m_orderNo.clear();
        m_surchargePercent = todaysSurchargePercent;
        m_orderRef.clear();
        ResetTotals();
    }
    // The sale's running totals, the discount total and the tare weight back to zero.
    void ResetTotals()
    {
        for (Currency *total : {&m_grossTotal, &m_surchargeTotal, &m_taxTotal, &m_taxedTotalNoTax, &m_taxFreeTotal,
                                &m_noSurchargeTotal, &m_discountTotal, &m_totalQty})
            *total = Currency();
        m_tareWeight = Currency();
    }
    // The table (or tab) the sale is rung up on, as given; the order number is left alone.
    void SetTableName(const QString &name) { m_tableName = name; }
    void SetOrderNo(const QString &orderNo) { m_orderNo = orderNo; }
    // The table plan's area names, copied from the store when the sales form opens.
    void SetTableAreaNames(const QStringList &names) { m_tableAreaNames = names; }
    void SetTableGroupName(int n, const QString &name) { m_tableGroupNames[groupIndex(n)] = name; }
    void SetCovers(int covers) { m_covers = covers; }
    void SetSaleType(const QString &type) { m_saleType = type; }
    // Discount number n on the whole sale; 0 takes it off.
    void ApplySaleDiscount(int n) { m_saleDiscount = n; }
    void MarkVIP(bool vip) { m_vipSale = vip; }
    // The VIP question was put to the clerk in this sale (asked once a sale).
    bool VIPAsked() const { return m_vipAsked; }
    void MarkVIPAsked() { m_vipAsked = true; }
    void EnterRefundMode() { m_refundMode = true; }
    void LeaveRefundMode() { m_refundMode = false; }
    // Refund mode flips, and with it the sign of the gross, tax, taxed and tax-free totals (the
    // caller negates the lines and the money); quantity, surcharge and discount totals stay. A total
    // with no negative (Currency's minimum) throws std::overflow_error and changes nothing.
    void ToggleRefund()
    {
        const Currency gross = -m_grossTotal, tax = -m_taxTotal;
        const Currency taxed = -m_taxedTotalNoTax, taxFree = -m_taxFreeTotal;
        m_refundMode = !m_refundMode;
        m_grossTotal = gross;
        m_taxTotal = tax;
        m_taxedTotalNoTax = taxed;
        m_taxFreeTotal = taxFree;
    }
    // Whether the sale's surcharge is charged, and at what percent.
    void ApplySurchargeOn(bool on) { m_applySurcharge = on; }
    void SetSurchargePercent(Currency percent) { m_surchargePercent = percent; }
    // The invoice, layby or account reference the sale is booked under.
    void SetOrderRef(const QString &ref) { m_orderRef = ref; }
    // The customer's own order number, asked on a charge sale.
    void SetCustomerOrderNo(const QString &orderNo) { m_customerOrderNo = orderNo; }
    void RecordCheque(const Cheque &cheque)
    {
        m_chequeNo = cheque.No;
        m_chequeName = cheque.Name;
        m_bank = cheque.Bank;
        m_branch = cheque.Branch;
    }
    // Card n, 1 to CardCount (others throw std::out_of_range and change nothing).
    void RecordCardNumber(int n, const QString &number) { m_cardNumbers[cardIndex(n)] = number; }
    // The hotel guest a room charge goes to.
    void RecordRoomGuest(const QString &roomNo, const QString &guestName)
    {
        m_roomNo = roomNo;
        m_guestName = guestName;
    }
    void StampDocket(const QString &docketNo) { m_docketNo = docketNo; }
    void StampTime(const QDateTime &when) { m_saleDateTime = when; }
    // The container weight taken off the next weighed item; zero for none.
    void SetTareWeight(Currency weight) { m_tareWeight = weight; }
    // The clerk's text for the receipt header.
    void SetHeaderUserText(const QString &text) { m_headerUserText = text; }
    // The totals of the sale's lines just summed; the discount total stays.
    void RecordTotals(const Totals &t)
    {
        m_totalQty = t.Qty;
        m_grossTotal = t.Gross;
        m_taxTotal = t.Tax;
        m_taxedTotalNoTax = t.TaxedNoTax;
        m_taxFreeTotal = t.TaxFree;
        m_noSurchargeTotal = t.NoSurcharge;
        m_surchargeTotal = t.Surcharge;
    }
    void AddToDiscountTotal(Currency discount) { m_discountTotal += discount; }
    // The discount total back to zero before the statistics pass sums it again.
    void ClearDiscountTotal() { m_discountTotal = Currency(); }

private:
    QString m_tableName;
    QString m_orderNo;
    QString m_saleType = QStringLiteral("PUR");
    QStringList m_tableAreaNames;
    QString m_tableGroupNames[TableGroupCount];

    int m_covers = 0;
    int m_saleDiscount = 0;
    bool m_vipSale = false;
    bool m_vipAsked = false;
    bool m_refundMode = false;
    bool m_applySurcharge = false;
    Currency m_surchargePercent;
    QString m_orderRef;
    QString m_customerOrderNo;
    QString m_chequeNo;
    QString m_chequeName;
    QString m_bank;
    QString m_branch;
    QString m_cardNumbers[CardCount];
    QString m_roomNo;
    QString m_guestName;
    QDateTime m_saleDateTime;
    QString m_docketNo;
    Currency m_tareWeight;
    QString m_headerUserText;
    Currency m_grossTotal;
    Currency m_surchargeTotal;
    Currency m_taxTotal;
    Currency m_taxedTotalNoTax;
    Currency m_taxFreeTotal;
    Currency m_noSurchargeTotal;
    Currency m_discountTotal;
    Currency m_totalQty;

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
