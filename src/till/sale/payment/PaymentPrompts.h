#pragma once

#include "core/base/Currency.h"

#include <QString>

#include <optional>

namespace norvik {

// The questions a Total (TCheckout::Total) asks of whoever drives the till: the payment form and the
// sales form in the window, scripted answers in saledrv and the tests. Yes/No and OK boxes are not
// here: they go to the till's user side (TillUi). Every answer is given before the call returns;
// nothing is finalised by the answerer. Main thread only.
class TPaymentPrompts {
public:
    virtual ~TPaymentPrompts() = default;

    // How the clerk left the tender of a sale or refund (Layby: a layby deposit asked).
    enum class Tendered { Paid, Cancelled, Split, PartPay, Layby };
    // The sale's (or refund's) tender: the checkout's payment is begun in its mode, the clerk's
    // amounts put on the checkout's tenders. Paid only with a balance that is ok and the OK-time
    // checks passed. SplitShown offers the split bill.
    virtual Tendered Tender(bool SplitShown) = 0;
    // A part payment asked at the tender: its amount and tenders (the keypad "Part Pay: How Much?",
    // then the tender); true when taken, the tenders left on the checkout's part payment.
    virtual bool PartPay() = 0;
    // A layby deposit asked at the sale's tender: its amount, Suggested offered (the window's
    // keypad "Layby Deposit", where the clerk may also choose the frequent shopper it is for);
    // none: not taken.
    virtual std::optional<Currency> LaybyDeposit(Currency Suggested) = 0;
    // The layby deposit's own tender, the deposit begun on the checkout: Paid, else Cancelled.
    virtual Tendered LaybyTender() = 0;
    // Why the layby deposit was not taken (the window's "Layby" box).
    virtual void LaybyRefused(const QString &Refusal) = 0;
    // The receipts the clerk chose at the last tender.
    virtual int ReceiptCopies() = 0;

    // Split bill: the items split by the clerk (false: not accepted); the lines paid now put on
    // screen, the rest put back after a paid part, or the whole sale restored.
    virtual bool SplitItems() = 0;
    virtual void ApplyNowList() = 0;
    virtual void ApplyLaterList() = 0;
    virtual void RestoreSale() = 0;

    // A payment's amounts shown (rear display, change panel, status bar).
    virtual void ShowChange(Currency SaleAmount, Currency TenderedAmount, Currency ChangeAmount) = 0;
    // A Total without lines: the miscellaneous payments; true when one was carried out, false when
    // the till offers none or the clerk cancelled (nothing paid).
    virtual bool PayMisc() = 0;
    // The sale's reference number, asked under Title (at most 25 characters kept).
    virtual QString ReferenceNumber(const QString &Title) = 0;
    // A bistro sale began at this Total.
    virtual void BistroStarted() {}
    // The payment is over (before the table's end step, which may start the next Total).
    virtual void PaymentOver() {}
};

} // namespace norvik
