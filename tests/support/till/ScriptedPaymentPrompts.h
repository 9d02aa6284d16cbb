#pragma once

// A Total's questions answered from a script, as saledrv answers them: "Tender" takes the payment
// begun as the payment form begins it and answers "Paid" (its prefilled tenders, when the checks at
// OK pass), "Split", "PartPay" or anything else (cancelled); "Part Pay: How Much?" takes its amount
// as cash; no miscellaneous payments. With PlayTender set, the tender is played by it instead
// (saledrv's StartSale: the steps that follow); with Split and PlaySplit set, the split step fills
// the lists and PlaySplit plays them as the split dialog (else a split is refused). Every question
// and the amounts shown are recorded.

#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/PaymentPrompts.h"
#include "till/sale/values/SplitLists.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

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
    bool SplitItems() override
    {
        if (!Split || !PlaySplit)
            return false;
        Split->SplitItems(m_checkout.Parts().Store.IsTableService());
        m_splitOpen = true;
        return PlaySplit(*Split);
    }
    void ApplyNowList() override
    {
        if (m_splitOpen)
            Split->ApplyNowList();
    }
    // The part paid now was booked: the rest back on the sale.
    void ApplyLaterList() override
    {
        if (!std::exchange(m_splitOpen, false))
            return;
        Split->ApplyLaterList();
        if (SplitOver)
            SplitOver(true);
    }
    // The split refused or its part not paid: the whole sale back.
    void RestoreSale() override
    {
        if (!std::exchange(m_splitOpen, false))
            return;
        Split->RestoreSale();
        if (SplitOver)
            SplitOver(false);
    }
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
    // The split dialog's lists over the sale, played by PlaySplit once filled (true: accepted);
    // SplitOver is told how the split ended (true: the part paid now booked, the rest on the sale).
    TSplitLists *Split = nullptr;
    std::function<bool(TSplitLists &)> PlaySplit;
    std::function<void(bool Paid)> SplitOver;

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
    bool m_splitOpen = false;
};

} // namespace norvik::test
