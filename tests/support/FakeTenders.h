#pragma once

// Tender totals held as plain values for the sale tests (header only; the tender catalogue sets
// the slots). Change is set by the test; setters store as given.

#include "till/foundation/KavStore.h"
#include "till/foundation/TenderCatalogue.h"

#include <array>

#include <iterator>
#include <stdexcept>

namespace norvik::test {

struct FakeTenders : TTenderTotals {
    Currency cash, cheque, voucher, shopper, room, charge, cashOut, tip, partPaid, payment, change;
    Currency cards[6];
    std::array<Currency, TenderCatalogue::SlotCount> further{};

    Currency CashAmount() const override { return cash; }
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
    Currency Amount(const TenderEntry &e) const override
    {
        return e.isCash() ? cash : *const_cast<FakeTenders *>(this)->slot(e.Slot);
    }
    void SetAmount(const TenderEntry &e, Currency v) override { *(e.isCash() ? &cash : slot(e.Slot)) = v; }

    void SetCash(Currency v) override { cash = v; }
    void SetCashOut(Currency v) override { cashOut = v; }
    void SetTip(Currency v) override { tip = v; }
    void SetPartPaid(Currency v) override { partPaid = v; }
    void SetPaymentAmount(Currency v) override { payment = v; }
};

} // namespace norvik::test
