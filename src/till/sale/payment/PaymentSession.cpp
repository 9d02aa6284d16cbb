/*
 * Works out what a payment owes, what each tender should take, whether it may be closed and how
 * many receipts it prints. The amounts live in TPosMoney: the prefill and move methods write them
 * there, and the balance and counting methods read them back on each call, so an answer holds only
 * until the next tender change. Limits and permissions are read from the settings as they are
 * needed, and the loops take each tender's rules from its catalogue entry.
 */
#include "PaymentSession.h"

#include "core/base/KavMiscFuncs.h"
#include "till/sale/values/PosMoney.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"

#include <algorithm>

namespace norvik {

using KavMiscFuncs::RoundCashPayment;

const QString PaymentSession::PartPayTooMuch = QStringLiteral("A part payment may not be more than the amount due.");
const QString PaymentSession::TipCancelled =
    QStringLiteral("A tip can only be included as part of the final payment. The existing tip has been cancelled.");

// Only references are kept, so all three objects must outlive the session.
PaymentSession::PaymentSession(TPosMoney &Money, TIni &Ini, TStore &Store)
    : m_money(Money), m_ini(Ini), m_store(Store)
{
}

bool PaymentSession::NeedsRefund(bool RefundMode) const
{
    return m_money.GetRoundedTotal() < Currency() || RefundMode;
}

Currency PaymentSession::LaybyDeposit() const
{
    // The product is formed before the division, so the percentage itself is not rounded. Items of
    // 45.50 at 20 percent give 9.10.
    return KavMiscFuncs::RoundMoney(2, Currency::mulDiv(m_money.GetItemsTotal(),
                                                        Currency::fromInt(m_store.GetLaybyDeposit()),
                                                        Currency::fromInt(100), Rounding::HalfAwayFromZero));
}

QString PaymentSession::ShopperDepositRefusal(Currency Amount) const
{
    // The limit itself is already refused: with a limit of 100.00, 99.99 passes and 100.00 gets
    // the message.
    const Currency limit = m_ini.DepositLimit.GetValue();
    if (Amount < limit)
        return QString();
    return QStringLiteral("Frequent shopper deposit is limited to ") + FormatMoney(true, limit);
}

PaymentSession::PartPay PaymentSession::CheckPartPay(Currency Amount) const
{
    if (Amount.isZero())
        return PartPay::Nothing;
    // More than is due would leave the rest of the sale below zero.
    return Amount > m_money.GetAmountDue() ? PartPay::TooMuch : PartPay::Take;
}

bool PaymentSession::DropTipForPartPay()
{
    if (m_money.TipAmount().isZero())
        return false;
    m_money.SetTip(Currency());
    return true;
}

void PaymentSession::PrefillCash(bool Sale, bool CompulsoryTender)
{
    // Quick cash comes before the compulsory-tender rule, so it is filled in even for a clerk who
    // must choose the tender. This path leaves any cash out as it was.
    if (Sale && m_money.GetQuickCash() > Currency()) {
        m_money.SetCash(m_money.GetQuickCash());
        return;
    }
    if (CompulsoryTender) {
        m_money.SetCash(Currency());
        return;
    }
    if (Sale)
        m_money.SetCashOut(Currency());
    m_money.SetCash(RoundCashPayment(m_money.GetAmountDue()));
}

void PaymentSession::PrefillShopperDollars(std::optional<Currency> Available)
{
    // With 30.00 due and 12.50 available the tender gets 12.50; without a given balance it gets
    // the full 30.00. The cash amount is not touched here.
    const Currency due = RoundCashPayment(m_money.GetAmountDue());
    m_money.SetAmount(TenderCatalogue::Get("SHOPPER"), Available ? std::min(due, *Available) : due);
}

Currency PaymentSession::DueFor(const TenderEntry &Tender) const
{
    // The inner bracket is what the other tenders hold. With 50.00 due and 50.00 tendered, 20.00
    // of it on this tender, the others hold 30.00 and the answer is 20.00: a replacement for the
    // tender's amount, not an addition to it.
    Currency amount = m_money.GetAmountDue() - (m_money.GetTotalTendered() - m_money.Amount(Tender));
    if (Tender.isCash())
        amount = RoundCashPayment(amount);
    // Other tenders beyond the due leave nothing for this one.
    return std::max(amount, Currency());
}

void PaymentSession::MoveAllTo(const TenderEntry &Tender)
{
    m_money.ClearTenders();
    m_money.SetAmount(Tender, m_money.GetAmountDue());
}

bool PaymentSession::MovesAllOnSelect(bool CompulsoryTender) const
{
    // The difference is cash rounded whichever tender is used, so a payment that is off only by
    // the rounding still counts as holding it all.
    return !CompulsoryTender && CountTenders() == 1 &&
        RoundCashPayment(m_money.GetTotalTendered() - m_money.GetAmountDue()).isZero();
}

int PaymentSession::CountTenders() const
{
    // Entries with form code 0 are left out. The result stops at 2, so it must not be used as a
    // true count: four tenders in use also give 2.
    int used = 0;
    for (const TenderEntry &e : TenderCatalogue::All())
        if (e.FormCode != 0 && !m_money.Amount(e).isZero())
            ++used;
    return std::min(used, 2);
}

PaymentSession::QuickCash PaymentSession::AddQuickCash(Currency Base, int Dollars, bool CompulsoryTender) const
{
    QuickCash q;
    const Currency due = m_money.GetAmountDue();
    // When the tenders already match the due, the button starts a new amount: with 35.00
    // prefilled, 50 gives 50.00 and not 85.00. Otherwise the presses add up: 20.00 plus 10 gives
    // 30.00 and stays open, and 10 more gives 40.00 and finishes.
    if (due == m_money.GetTotalTendered() && !CompulsoryTender) {
        q.Finish = true;
        Base = Currency();
    }
    q.Amount = RoundCashPayment(Base + Currency::fromInt(Dollars));
    if (q.Amount >= due && !CompulsoryTender)
        q.Finish = true;
    return q;
}

bool PaymentSession::overPayPermitted(const TenderEntry &Tender) const
{
    switch (Tender.OverPay) {
    case TenderOverPay::Always:
        return true;
    case TenderOverPay::Cheque:
        return m_store.GetOverPay();
    case TenderOverPay::Card:
        return m_store.GetCardCashOut(Tender.Card);
    case TenderOverPay::Never:
        return false;
    }
    // Reached only by a value outside the enumerators, which then gets no permission.
    return false;
}

bool PaymentSession::CashOutAllowedFor(const TenderEntry *Tender) const
{
    // Tenders that may always be overpaid are refused here too: a cash out is tied to the cheque
    // and card settings alone. A null tender gives false.
    if (!Tender || (Tender->OverPay != TenderOverPay::Cheque && Tender->OverPay != TenderOverPay::Card))
        return false;
    return overPayPermitted(*Tender);
}

namespace {

// A tender that may go over the due only by its setting.
bool bySetting(const TenderEntry &e)
{
    return e.OverPay == TenderOverPay::Cheque || e.OverPay == TenderOverPay::Card;
}

} // namespace

bool PaymentSession::CashOutPossible() const
{
    for (const TenderEntry &e : TenderCatalogue::All()) {
        const Currency amount = m_money.Amount(e);
        // An amount of either sign bars the cash out here, while the setting below matters only
        // for a positive amount.
        if (e.BarsCashOut && !amount.isZero())
            return false;
        if (bySetting(e) && amount > Currency() && !overPayPermitted(e))
            return false;
    }
    return true;
}

PaymentBalance PaymentSession::Balance(bool Refund) const
{
    PaymentBalance b;
    const Currency due = m_money.GetAmountDue();
    const Currency tendered = m_money.GetTotalTendered();
    // The cash-rounding tolerance counts only when cash is tendered.
    const Currency short_ = m_money.CashAmount().isZero() ? tendered - due : RoundCashPayment(tendered - due);
    // A sale is owing only when short; a refund must match exactly and leave no change, so too
    // much is owing as well.
    b.Owing = Refund ? !short_.isZero() || !m_money.GetChange().isZero() : short_ < Currency();
    if (b.Owing) {
        b.Amount = due - tendered;
        return b;
    }
    b.Ok = true;
    b.Amount = m_money.GetChange();
    // Example with 50.00 due, cash permitted and cheques not: cash 40.00 and cheque 20.00 leave
    // 10.00 change, and 40.00 exceeds it, so the payment stands. A cheque of 60.00 alone gives 0
    // against 10.00 and is over-tendered.
    if (!Refund && !b.Amount.isZero()) {
        Currency mayGiveChange;
        for (const TenderEntry &e : TenderCatalogue::All()) {
            const bool permitted = overPayPermitted(e);
            if (bySetting(e) && m_money.Amount(e) > Currency() && !permitted)
                b.Ok = false;
            if (permitted)
                mayGiveChange += m_money.Amount(e);
        }
        // Still fine when the tenders that may not be over-tendered stay below the due.
        if (!b.Ok)
            b.Ok = mayGiveChange > b.Amount;
    }
    // Set before the card minimums are tested, since they also clear Ok and the caller must be
    // able to tell the two refusals apart.
    b.OverTendered = !b.Ok;
    if (b.Ok) {
        // ByCard is dereferenced unchecked, so the catalogue must have an entry for every number
        // from 1 to CardCount.
        for (int n = 1; n <= TenderCatalogue::CardCount; ++n) {
            const Currency amount = m_money.Amount(*TenderCatalogue::ByCard(n));
            if (amount > Currency() && amount < m_ini.CardMinimum(n).GetValue()) {
                b.UnderTenderedCard = n;
                b.Ok = false;
            }
        }
    }
    return b;
}

int PaymentSession::CopiesOf(int Kind) const
{
    return m_ini.NumRcpt(Kind).GetValue();
}

int PaymentSession::ReceiptCopies(const QString &SaleType) const
{
    int copies = 0;
    // The largest setting wins and they are not summed: tenders asking for 1 and 2 receipts give
    // 2. A kind of 0 or less asks for none.
    auto consider = [&](int kind, bool applies) {
        if (kind > 0 && applies)
            copies = std::max(copies, CopiesOf(kind));
    };
    for (const TenderEntry &e : TenderCatalogue::All())
        consider(e.ReceiptKind, !m_money.Amount(e).isZero());
    consider(TenderCatalogue::LaybyReceiptKind, SaleType.startsWith(u'L'));
    consider(TenderCatalogue::ChargeReceiptKind, SaleType == QLatin1String("CHG"));
    return copies;
}

QString PaymentSession::NextCopies(const QString &Copies)
{
    return Copies == QLatin1String("1")   ? QStringLiteral("2")
           : Copies == QLatin1String("2") ? QStringLiteral("3")
           : Copies == QLatin1String("3") ? QStringLiteral("0")
                                          : QStringLiteral("1");
}

} // namespace norvik
