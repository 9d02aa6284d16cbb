#pragma once

#include "core/Currency.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/KavTypes.h"

#include <array>

namespace norvik {

class TIni;

// The money side of the current sale: items and sale total, what was tendered in cash and in each
// other tender of the tender catalogue, cash out, tip, the amount paid now and what earlier part payments
// covered; from these the tender surcharges, the cash-rounded total, the rounding, the amount due
// and the change. Touches no table and shows nothing. Main thread only.
class TPosMoney : public TTenderTotals {
public:
    // The non-cash tenders, in the order they are held (the catalogue's slots).
    enum Slot {
        slCheque = 0,
        slCard1 = 1, // cards 1 to 6 are slots 1 to 6
        slCard6 = 6,
        slVoucher = 7,
        slShopperDollars = 8,
        slRoomCharge = 9,
        slAccountCharge = 10,
    };
    static constexpr int SlotCount = TenderCatalogue::SlotCount;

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

    // Card n, 1 to 6; other numbers throw std::out_of_range.
    Currency GetTender(int n) const override;
    void SetTender(int n, Currency Value) override;
    // Slot 0 to SlotCount - 1 (see Slot and the tender catalogue); others throw std::out_of_range.
    Currency GetSlot(int slot) const override;
    void SetSlot(int slot, Currency Value) override;
    Currency ChequeAmount() const override { return m_slots[slCheque]; }
    void SetChequeAmount(Currency Value) override { m_slots[slCheque] = Value; }
    Currency VoucherAmount() const override { return m_slots[slVoucher]; }
    void SetVoucherAmount(Currency Value) override { m_slots[slVoucher] = Value; }
    Currency ShopperDollars() const override { return m_slots[slShopperDollars]; }
    void SetShopperDollars(Currency Value) override { m_slots[slShopperDollars] = Value; }
    Currency RoomChargeAmount() const override { return m_slots[slRoomCharge]; }
    void SetRoomChargeAmount(Currency Value) override { m_slots[slRoomCharge] = Value; }
    Currency AccountChargeAmount() const override { return m_slots[slAccountCharge]; }
    void SetAccountChargeAmount(Currency Value) override { m_slots[slAccountCharge] = Value; }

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
    // entry's setting, and the two together.
    Currency Amount(const TenderEntry &Tender) const;
    void SetAmount(const TenderEntry &Tender, Currency Value);
    Currency Surcharge(const TenderEntry &Tender) const;
    Currency Total(const TenderEntry &Tender) const { return Amount(Tender) + Surcharge(Tender); }

    // Surcharges: 0 without the tender; else the fixed amount, or the percent of the tender.
    Currency GetCardSurcharge(int n) const;
    Currency GetChequeSurcharge() const;
    Currency GetChargeSurcharge() const;
    Currency GetRoomSurcharge() const;
    // Tender plus its surcharge.
    Currency GetCardTotal(int n) const;
    Currency CardTotal(int Card) const override { return GetCardTotal(Card); }
    Currency GetChequeTotal() const;
    Currency GetChargeTotal() const;
    Currency GetRoomTotal() const;

    // Cash and the other tenders; no cash out, tip or surcharges.
    Currency GetTotalTendered() const override;
    // The sale total, cash-rounded when cash covers the rounded total.
    Currency GetRoundedTotal() const;
    Currency GetAmountDue() const;
    Currency GetRounding() const;
    // Never below 0.
    Currency GetChange() const override;

    // Refund mode: items total, sale total and the tenders change sign, but those the catalogue
    // keeps (room charge, account charge); cash out, tip, part paid and payment amount keep theirs.
    void Negate();

    // The sale controller's part-paid event.
    TCurrencyEvent OnPartPaidChanged;

private:
    static void checkCard(int n);
    Currency surcharge(Currency amount, Currency setting, int type) const;

    TIni &m_ini;
    Currency m_itemsTotal;
    Currency m_saleTotal;
    Currency m_cash;
    Currency m_cashOut;
    std::array<Currency, SlotCount> m_slots{};
    Currency m_paymentAmount;
    Currency m_partPaid;
    Currency m_quickCash;
    Currency m_tip;
};

// The till's tender totals, made by the hub's sale-engine hook; null before and after.

} // namespace norvik
