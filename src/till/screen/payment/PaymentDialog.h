#pragma once

#include "core/base/Currency.h"

#include <optional>

namespace norvik {

// What the sales screen asks of the payment form: the tender of the current sale and the fixed-amount
// payments. The tenders are left in the sale's tender totals for the caller; nothing is finalised.
class TPaymentDialog {
public:
    virtual ~TPaymentDialog() = default;
    // Results of PaySale.
    static constexpr int Paid = 0;
    static constexpr int Cancelled = 1;
    static constexpr int SplitAsked = 2;
    static constexpr int PartPayAsked = 3;
    static constexpr int LaybyAsked = 4;

    // Tender of the current sale; Split offers the split-bill button.
    virtual int PaySale(bool Split) = 0;
    // Mode 1 part payment, 2 layby payment, 3 shopper deposit; true when paid.
    virtual bool PayAmount(int Mode) = 0;
    // Payment of Amount by the current debtor; true when paid.
    virtual bool PayDebtor(Currency Amount) = 0;
    // A layby deposit asked at the sale's tender (LaybyAsked): its amount on the keypad, Suggested
    // offered, and the frequent shopper it is for chosen when there is none; none: not taken.
    // A form without layby deposits: none.
    virtual std::optional<Currency> AskLaybyDeposit(Currency /*Suggested*/) { return std::nullopt; }
    // The layby deposit's tender, the deposit begun; true when paid.
    virtual bool PayLaybyDeposit() { return false; }
    // The receipt copies the form ended with (its copies button).
    virtual int ReceiptCopies() const = 0;
};

} // namespace norvik
