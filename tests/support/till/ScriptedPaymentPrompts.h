#pragma once

// A Total's questions answered from a script, as saledrv answers them: "Tender" takes the payment
// begun as the payment form begins it and answers "Paid" (its prefilled tenders, when the checks at
// OK pass), "Split", "PartPay" or anything else (cancelled); "Part Pay: How Much?" takes its amount
// as cash; no split dialog, no miscellaneous payments. Every question and the amounts shown are
// recorded.

#include "till/foundation/base/TillUi.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/PaymentPrompts.h"

#include <QStringList>
#include <functional>

namespace norvik::test {

class ScriptedPaymentPrompts : public TPaymentPrompts {
public:
    // Ask answers a prompt (its default when the script has none); Checkout is the one asking.
    ScriptedPaymentPrompts(TCheckout &Checkout, std::function<QString(const QString &, const QString &)> Ask)
        : m_checkout(Checkout), m_ask(std::move(Ask))
    {
    }

    Tendered Tender(bool) override
    {
        m_checkout.BeginSalePayment();
        const QString answer = ask("Tender", "Cancelled");
        if (answer == "Paid")
            return m_checkout.PayRefusal().isEmpty() ? Tendered::Paid : Tendered::Cancelled;
        if (answer == "Split")
            return Tendered::Split;
        if (answer == "PartPay")
            return Tendered::PartPay;
        return Tendered::Cancelled;
    }
    bool PartPay() override
    {
        const Currency amount = Currency::parse(ask("Part Pay: How Much?", "0.00").toStdString());
        return !amount.isZero() && m_checkout.StartAmount(TCheckout::Mode::PartPay, amount).isEmpty();
    }
    int ReceiptCopies() override { return m_checkout.ReceiptCopies(); }
    bool SplitItems() override { return false; }
    void ApplyNowList() override {}
    void ApplyLaterList() override {}
    void RestoreSale() override {}
    void ShowChange(Currency SaleAmount, Currency TenderedAmount, Currency ChangeAmount) override
    {
        Shown << QString::fromStdString(SaleAmount.toFixed(2) + " " + TenderedAmount.toFixed(2) + " " +
                                        ChangeAmount.toFixed(2));
    }
    bool PayMisc() override { return false; }
    QString ReferenceNumber(const QString &Title) override
    {
        return m_checkout.Parts().Ui.KeyBoardText(QString(), 25, Title);
    }
    void PaymentOver() override { Asked << "PaymentOver"; }

    // The prompts asked, in order ("PaymentOver" when the payment ended).
    QStringList Asked;
    // "sale tendered change" per payment shown.
    QStringList Shown;

private:
    QString ask(const QString &Prompt, const QString &Default)
    {
        Asked << Prompt;
        return m_ask(Prompt, Default).trimmed();
    }

    TCheckout &m_checkout;
    std::function<QString(const QString &, const QString &)> m_ask;
};

} // namespace norvik::test
