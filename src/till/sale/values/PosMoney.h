#pragma once

#include "core/base/Currency.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"

#include <vector>

namespace norvik {

class TIni;

// The money side of the current sale: items and sale total, what was tendered in cash and in each
// other tender of the tender catalogue, cash out, tip, the amount paid now and what earlier part payments
// covered; from these the tender surcharges, the cash-rounded total, the rounding, the amount due
// and the change. Touches no table and shows nothing. Main thread only.
class TPosMoney : public TTenderTotals {
public:
    // Surcharges and the cash-rounding rule come from the shared settings store.
    explicit TPosMoney(TIni &ini);

    // Totals.
    void ClearTotals();
    // Items total := Value; the sale total becomes 0.
    void SetItemsTotal(Currency Value);
    void AddToItemsTotal(Currency Value);
    void SetSaleTotal(Currency Value);
    Currency GetItemsTotal() const { return m_itemsTotal; }
    Currency GetSaleTotal() const { return m_saleTotal; }

    // Cash and the other tenders to 0.
    void ClearTenders();
    // Everything to 0 (part paid through SetPartPaid, so its event fires); fixed payment off.
    void Reset();

    // Cash, cash out and payment amount are stored cash-rounded. A value whose rounding leaves the
    // Currency range throws std::overflow_error and changes nothing.
    void SetCash(Currency Value) override;
    Currency CashAmount() const override { return m_cash; }
    // Throws EKavGeneralError "Cash Out Amount is not a legal value" for a value cash rounding
    // would change, keeping the cash out it had.
    void SetCashOut(Currency Value) override;
    Currency CashOutAmount() const override { return m_cashOut; }
    void SetPaymentAmount(Currency Value) override;
    Currency GetPaymentAmount() const { return m_paymentAmount; }
    // Stores Value, then fires OnPartPaidChanged when assigned.
    void SetPartPaid(Currency Value) override;
    Currency PartPaidAmount() const override { return m_partPaid; }
    void SetQuickCash(Currency Value) { m_quickCash = Value; }
    Currency GetQuickCash() const { return m_quickCash; }
    void SetTip(Currency Value) override { m_tip = Value; }
    Currency TipAmount() const override { return m_tip; }
    // The amount due is the payment amount even when that is 0 (layby deposit and payment).
    bool FixedPayment = false;

    // The tender of a catalogue entry (cash through SetCash, so rounded), its surcharge by the
    // entry's setting (0 without the tender; else the fixed amount, or the percent of the tender),
    // and the two together.
    Currency Amount(const TenderEntry &Tender) const override;
    void SetAmount(const TenderEntry &Tender, Currency Value) override;
    Currency Surcharge(const TenderEntry &Tender) const;
    Currency Total(const TenderEntry &Tender) const { return Amount(Tender) + Surcharge(Tender); }

    // Cash and the other tenders; no cash out, tip or surcharges.
    Currency GetTotalTendered() const override;
    // The sale total, cash-rounded when cash covers the rounded total, else to the cent (halves away
    // from zero): a total between cents (a weighed line) is asked and paid to the cent.
    Currency GetRoundedTotal() const;
    // The same rule for a sale total and the cash tendered for it, as a booked sale keeps them
    // (POSHEAD's INVTOTAL and CASH_AMT): the after-rounding figure of the reports.
    static Currency RoundedTotal(Currency SaleTotal, Currency Cash);
    Currency GetAmountDue() const;
    Currency GetRounding() const;
    // The rounding between the sale's lines as they are charged to the cent and what the sale
    // takes: its own rounding (GetRounding; without cash, that of the total to the cent) plus
    // LineRemainder, what the lines' totals hold beyond their cents (TSell::ChargedRemainder). Whole
    // cents: the receipt's ROUNDING and the sales summary's "Rounding".
    Currency GetChargedRounding(Currency LineRemainder) const;
    // Never below 0.
    Currency GetChange() const override;

    // Refund mode: items total, sale total and the tenders change sign, but those the catalogue
    // keeps (room charge, account charge); cash out, tip, part paid and payment amount keep theirs.
    void Negate();

    // The sale controller's part-paid event.
    TCurrencyEvent OnPartPaidChanged;

private:
    Currency surcharge(Currency amount, Currency setting, int type) const;

    TIni &m_ini;
    Currency m_itemsTotal;
    Currency m_saleTotal;
    Currency m_cash;
    Currency m_cashOut;
    // The other tenders by their catalogue slot.
    std::vector<Currency> m_slots;
    Currency m_paymentAmount;
    Currency m_partPaid;
    Currency m_quickCash;
    Currency m_tip;
};

} // namespace norvik
