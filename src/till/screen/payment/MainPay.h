#pragma once

#include "core/base/Currency.h"
#include "SalesParts.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/PaymentPrompts.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace norvik {

class SaleFinaliser;
class TCalc;
class TCheckout;
class TDM;
class TIni;
class TLIni;
class TPaymentDialog;
class TPosClerk;
class TPosMain;
class TMenuActions;
class TTableActions;
class TPosMenu;
class TPosMoney;
class TPosOffer;
class TPosShopper;
class TSell;
class TStore;
class TillTrace;
class TillUi;
struct SaleState;

// What the payment side needs of the sales form beyond the sale view of the controller (which
// already enables the form, shows the change panel and focuses the grid). The sales form
// implements it.
class TMainPayView {
public:
    virtual ~TMainPayView() = default;
    // Whether the sales form is the active window; ActivateForm makes it so and processes pending
    // events once.
    virtual bool IsActiveForm() const = 0;
    virtual void ActivateForm() = 0;
    // Status-bar panel 3: the last sale's amounts.
    virtual void SetLastSaleText(const QString &Text) = 0;
    // Status-bar panel 2 (held price level) to width 0.
    virtual void CollapsePriceLevelPanel() = 0;
    // Repaints the status bar and processes pending events.
    virtual void RepaintStatusBar() = 0;
    virtual void SetSB11Enabled(bool Enabled) = 0;
    // The quick-pay amount (idQuickPay).
    virtual void SetQuickPayText(const QString &Text) = 0;
    // PartPayPanel shown or hidden; ID_PartPay shows Amount under ID_Total.
    virtual void ShowPartPaid(bool Visible, const QString &Amount) = 0;
    // Back to the start screen.
    virtual void CloseForm() = 0;
};

// The sales form's payment side: Total, the payment loop and what follows a payment, quick pay,
// the part-paid display, cancelling the sale and leaving the sales form. The payment's rules and
// bookkeeping are its checkout's (TCheckout: VIP, refund on a negative total, part pay, quick cash,
// the drawer rule, cancel, the hand-off to the finaliser); this side shows their outcome and asks
// the payment form, answering the checkout's questions (TPaymentPrompts). Main thread only.
class TMainPay : public TPaymentPrompts {
public:
    // Checkout: the sales form's one checkout (CheckoutOf with the controller, its seams set there),
    // outliving this side. Parts: what it works with (the sales form's); Tables: the table operations.
    TMainPay(TCheckout &Checkout, TPosMain &Main, TTableActions &Tables, TPaymentDialog &Payment,
             TMainPayView &View, const TSalesParts &Parts);
    ~TMainPay() override;

    // The checkout it drives.
    TCheckout &Checkout() const { return m_checkout; }

    // Total (the checkout's, with the form disabled around it while DisableOnPay, and the grid
    // focused after); FromSalesScreen is false for the table plan's pay command. Its outcome; a
    // Total arriving while one runs is ignored (Cancelled).
    TCheckout::Outcome TotalClick(bool FromSalesScreen);
    // The checkout's PayAndClose as a TPaymentDialog result.
    int PayAndFinalise(bool SplitAllowed);
    void ShowChange();
    // ShowChange for a payment taken outside the payment loop (a layby payment), its amounts read
    // from the tender totals.
    void ShowPaymentAmounts();

    // The checkout's questions: the tender and part payment by the payment form, the split bill by
    // the hooks, the reference number by the keypad, the amounts on the change panel.
    Tendered Tender(bool SplitShown) override;
    bool PartPay() override;
    std::optional<Currency> LaybyDeposit(Currency Suggested) override;
    Tendered LaybyTender() override;
    void LaybyRefused(const QString &Refusal) override;
    int ReceiptCopies() override;
    bool SplitItems() override;
    void ApplyNowList() override;
    void ApplyLaterList() override;
    void RestoreSale() override;
    void ShowChange(Currency SaleAmount, Currency TenderedAmount, Currency ChangeAmount) override;
    bool PayMisc() override;
    QString ReferenceNumber(const QString &Title) override;
    void BistroStarted() override;
    void PaymentOver() override;
    // Function key 2.
    void CancelSale();
    // The Exit item of the manager menu.
    void Exit1Click();

    // Quick pay.
    void idQuickPayClick();
    void QuickCash(int Dollars);
    void bQuick5Click() { QuickCash(5); }
    void bQuick10Click() { QuickCash(10); }
    void bQuick20Click() { QuickCash(20); }
    void bQuick50Click() { QuickCash(50); }
    void bQuickDueClick();
    void bBillPrintClick();

    // The controller's new-sale event: quick cash back to 0.
    void NewSale();
    // The controller's OnPartPaidChanged.
    void PartPaidChanged(Currency Amount);
    // The part-paid panel touched: the part-payments page with one line per clerk and time.
    void CM_PartPayClick();
    QStringList PartPaymentLines();

    // The amounts of the last payment, for display.
    Currency SaleAmount() const { return m_saleAmount; }
    Currency TenderedAmount() const { return m_tendered; }
    Currency ChangeAmount() const { return m_change; }

    // Later forms of the till; unset they answer neutrally.
    struct THooks {
        // Split dialog: true when accepted; unset counts as not accepted.
        std::function<bool()> SplitItems;
        std::function<void()> RestoreSale;
        std::function<void()> ApplyNowList;
        std::function<void()> ApplyLaterList;
        // Part-payments page.
        std::function<void(const QStringList &Lines)> ShowPartPayments;
        // Miscellaneous payments (Total without lines): true when an operation was carried out;
        // unset: nothing happens.
        std::function<bool()> PayMisc;
        // The current sale as a bill; unset: the controller's bill printing.
        std::function<void()> PrintBill;
    } Hooks;

private:
    void rearDisplay(const QString &Line1, const QString &Line2);
    void focusGrid();
    void recordAmounts();
    // Quick cash changed: shown, and Total when Covers (it covers the amount due).
    void quickCashChanged(bool Covers);
    // True when quick pay may act now.
    bool quickPayOpen() const;

    TPosMain &m_main;
    TTableActions &m_tables;
    TPaymentDialog &m_payment;
    TMainPayView &m_view;
    TSalesParts m_parts;
    TCheckout &m_checkout;
    Currency m_saleAmount;
    Currency m_tendered;
    Currency m_change;
    // Receipt copies chosen by quick pay; -1: the payment form's.
    int m_quickCopies = -1;
    // A Total is running; another one arriving meanwhile is ignored.
    bool m_inTotal = false;
};

} // namespace norvik
