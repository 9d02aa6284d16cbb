#pragma once

// A Total's questions answered from a script, as saledrv answers them: "Tender" takes the payment
// begun as the payment form begins it and answers "Paid" (its prefilled tenders, when the checks at
// OK pass), "Split", "PartPay" or anything else (cancelled); "Part Pay: How Much?" takes its amount
// as cash; no split dialog, no miscellaneous payments. With PlayTender set, the tender is played by
// it instead (saledrv's StartSale: the steps that follow). Every question and the amounts shown are
// recorded.

#include "till/foundation/base/TillUi.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/PaymentPrompts.h"

#include <QStringList>
#include <functional>
#include <optional>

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
        if (PlayTender)
            return PlayTender();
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
        if (PlayTender) {
            Refusal = m_checkout.StartAmount(TCheckout::Mode::PartPay, Amount);
            return Refusal.isEmpty() && PlayTender() == Tendered::Paid;
        }
        const Currency amount = Currency::parse(ask("Part Pay: How Much?", "0.00").toStdString());
        return !amount.isZero() && m_checkout.StartAmount(TCheckout::Mode::PartPay, amount).isEmpty();
    }
    // A layby deposit of Amount when the tender is played (no other asks for one).
    std::optional<Currency> LaybyDeposit(Currency) override
    {
        if (!PlayTender)
            return std::nullopt;
        return Amount;
    }
    Tendered LaybyTender() override
    {
        Refusal.clear();
        return PlayTender ? PlayTender() : Tendered::Cancelled;
    }
    void LaybyRefused(const QString &Why) override { Refusal = Why; }
    int ReceiptCopies() override { return Copies >= 0 ? Copies : m_checkout.ReceiptCopies(); }
    bool SplitItems() override { return false; }
    void ApplyNowList() override {}
    void ApplyLaterList() override {}
    void RestoreSale() override {}
    void ShowChange(Currency SaleAmount, Currency TenderedAmount, Currency ChangeAmount) override
    {
        Shown << QString::fromStdString(SaleAmount.toFixed(2) + " " + TenderedAmount.toFixed(2) + " " +
                                        ChangeAmount.toFixed(2));
    }
    bool PayMisc() override
    {
        // A played tender on an empty sale is told so, as saledrv's StartSale is.
        if (PlayTender)
            m_checkout.RefuseEmpty();
        return false;
    }
    QString ReferenceNumber(const QString &Title) override
    {
        return m_checkout.Parts().Ui.KeyBoardText(QString(), 25, Title);
    }
    void PaymentOver() override { Asked << "PaymentOver"; }

    // Plays the tender (its payment begun) and answers how it ended; the own tender of a part
    // payment or layby deposit of Amount asked there too, once it was begun (Refusal: why it was
    // not, empty when it was).
    std::function<Tendered()> PlayTender;
    Currency Amount;
    QString Refusal;
    // The receipts chosen at the tender; below 0: those of the sale type.
    int Copies = -1;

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
