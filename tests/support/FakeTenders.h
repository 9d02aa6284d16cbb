#pragma once

// Tender totals held as plain values for the sale tests (header only: they link the sale library
// whose tender catalogue sets the slots). Change is set by the test; setters store as given.

#include "till/foundation/KavStore.h"
#include "till/foundation/TenderCatalogue.h"

#include <array>

#include <iterator>
#include <stdexcept>

namespace norvik::test {

struct FakeTenders : TTenderTotals {
    Currency cash, cheque, voucher, shopper, room, charge, cashOut, tip, partPaid, payment, change;
    Currency cards[6];
    Currency surcharges[6];
    std::array<Currency, TenderCatalogue::SlotCount> further{};

    static int card(int n)
    {
        if (n < 1 || n > 6)
            throw std::out_of_range("card number");
        return n - 1;
    }

    Currency CashAmount() const override { return cash; }
    Currency ChequeAmount() const override { return cheque; }
    Currency VoucherAmount() const override { return voucher; }
    Currency ShopperDollars() const override { return shopper; }
    Currency CardTotal(int n) const override { return cards[card(n)] + surcharges[card(n)]; }
    Currency GetTender(int n) const override { return cards[card(n)]; }
    Currency RoomChargeAmount() const override { return room; }
    Currency AccountChargeAmount() const override { return charge; }
    Currency CashOutAmount() const override { return cashOut; }
    Currency TipAmount() const override { return tip; }
    Currency PartPaidAmount() const override { return partPaid; }
    Currency GetTotalTendered() const override
    {
        Currency sum = cash + cheque + voucher + shopper + room + charge;
        for (Currency c : cards)
            sum += c;
        for (Currency c : further)
            sum += c;
        return sum;
    }
    Currency GetChange() const override { return change; }
    // Slots as the tender totals hold them: cheque, cards 1-6, voucher, shopper, room, charge, then
    // any further tender of the catalogue.
    Currency *slot(int n)
    {
        Currency *const held[] = {&cheque, &cards[0], &cards[1], &cards[2], &cards[3], &cards[4], &cards[5],
                                  &voucher, &shopper, &room, &charge};
        const int named = int(std::size(held));
        if (n < 0 || n >= TenderCatalogue::SlotCount)
            throw std::out_of_range("tender slot");
        return n < named ? held[n] : &further[size_t(n - named)];
    }
    Currency GetSlot(int n) const override { return *const_cast<FakeTenders *>(this)->slot(n); }
    void SetSlot(int n, Currency v) override { *slot(n) = v; }

    void SetCash(Currency v) override { cash = v; }
    void SetTender(int n, Currency v) override { cards[card(n)] = v; }
    void SetChequeAmount(Currency v) override { cheque = v; }
    void SetVoucherAmount(Currency v) override { voucher = v; }
    void SetShopperDollars(Currency v) override { shopper = v; }
    void SetRoomChargeAmount(Currency v) override { room = v; }
    void SetAccountChargeAmount(Currency v) override { charge = v; }
    void SetCashOut(Currency v) override { cashOut = v; }
    void SetTip(Currency v) override { tip = v; }
    void SetPartPaid(Currency v) override { partPaid = v; }
    void SetPaymentAmount(Currency v) override { payment = v; }
};

} // namespace norvik::test
