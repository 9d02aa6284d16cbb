/*
 * Holds the amounts of one sale and works out what is due, the rounding and the change each time
 * they are asked for, so no derived figure can go stale. The amount due builds on the rounded
 * total, the change on the amount due, and the rounding on both; none of them calls back up that
 * chain. Cash lives in its own field and goes through cash rounding, while the other tenders sit
 * in a list indexed by catalogue slot and are stored as given.
 */
#include "PosMoney.h"

#include "core/base/KavMiscFuncs.h"
#include "till/foundation/KavIni.h"

#include <algorithm>

namespace norvik {


namespace {

const Currency surchargePercentBase = Currency::fromInt(100);
// Rounding of a mixed payment of this size or more is an over- or under-payment, not rounding.
const Currency mixedPaymentRoundingLimit = Currency::fromInt(3);

} // namespace

TPosMoney::TPosMoney(TIni &ini) : m_ini(ini), m_slots(size_t(TenderCatalogue::SlotCount)) {}

void TPosMoney::ClearTotals()
{
    m_itemsTotal = Currency();
    m_saleTotal = Currency();
}

void TPosMoney::SetItemsTotal(Currency Value)
{
    m_itemsTotal = Value;
    m_saleTotal = Currency();
}

void TPosMoney::AddToItemsTotal(Currency Value)
{
    m_itemsTotal = m_itemsTotal + Value;
}

void TPosMoney::SetSaleTotal(Currency Value)
{
    m_saleTotal = Value;
}

void TPosMoney::ClearTenders()
{
    m_cash = Currency();
    std::fill(m_slots.begin(), m_slots.end(), Currency());
}

void TPosMoney::Reset()
{
    ClearTenders();
    // The event fires here, when the tenders are already 0 but totals, cash out, tip and payment
    // amount still hold the previous sale's values; a handler that reads the amount due sees
    // those.
    SetPartPaid(Currency());
    m_cashOut = Currency();
    m_itemsTotal = Currency();
    m_saleTotal = Currency();
    m_paymentAmount = Currency();
    m_quickCash = Currency();
    m_tip = Currency();
    FixedPayment = false;
}

void TPosMoney::SetCash(Currency Value)
{
    m_cash = KavMiscFuncs::RoundCashPayment(Value);
}

void TPosMoney::SetCashOut(Currency Value)
{
    // A value rounding would change is refused and the cash out stays as it was.
    if (KavMiscFuncs::RoundCashPayment(Value) != Value)
        throw EKavGeneralError("Cash Out Amount is not a legal value");
    m_cashOut = Value;
}

void TPosMoney::SetPaymentAmount(Currency Value)
{
    m_paymentAmount = KavMiscFuncs::RoundCashPayment(Value);
}

void TPosMoney::SetPartPaid(Currency Value)
{
    m_partPaid = Value;
    if (OnPartPaidChanged)
        OnPartPaidChanged(Value);
}

Currency TPosMoney::surcharge(Currency amount, Currency setting, int type) const
{
    if (amount.isZero())
        return Currency();
    // Type 0 means percent: a setting of 1.5 on 80.00 gives 80 * 1.5 / 100 = 1.20. With another
    // type the setting itself is the surcharge, whatever the size of the tender.
    if (type != 0)
        return setting;
    // A percent of the amount, rounded once to 1/10000.
    return Currency::mulDiv(amount, setting, surchargePercentBase, Rounding::HalfEven);
}

Currency TPosMoney::Amount(const TenderEntry &Tender) const
{
    if (Tender.isCash())
        return m_cash;
    // A slot beyond the list reads as 0; only SetAmount makes room for it.
    return size_t(Tender.Slot) < m_slots.size() ? m_slots[size_t(Tender.Slot)] : Currency();
}

void TPosMoney::SetAmount(const TenderEntry &Tender, Currency Value)
{
    if (Tender.isCash()) {
        SetCash(Value);
        return;
    }
    // Slots added on the way to the new one start at 0, so the total tendered is unaffected by
    // them.
    if (size_t(Tender.Slot) >= m_slots.size())
        m_slots.resize(size_t(Tender.Slot) + 1);
    m_slots[size_t(Tender.Slot)] = Value;
}

Currency TPosMoney::Surcharge(const TenderEntry &Tender) const
{
    const Currency amount = Amount(Tender);
    switch (Tender.Surcharge) {
    case TenderSurcharge::None:
        return Currency();
    case TenderSurcharge::Card:
        return surcharge(amount, m_ini.CardSurcharge(Tender.Card).GetValue(), m_ini.CardSType(Tender.Card).GetValue());
    case TenderSurcharge::Cheque:
        return surcharge(amount, m_ini.CheckAmount.GetValue(), m_ini.CheckType.GetValue());
    case TenderSurcharge::Room:
        return surcharge(amount, m_ini.RoomAmount.GetValue(), m_ini.RoomType.GetValue());
    case TenderSurcharge::Charge:
        return surcharge(amount, m_ini.ChargeAmount.GetValue(), m_ini.ChargeType.GetValue());
    }
    return Currency();
}

Currency TPosMoney::GetTotalTendered() const
{
    Currency total = m_cash;
    for (Currency slot : m_slots)
        total += slot;
    return total;
}

Currency TPosMoney::GetRoundedTotal() const
{
    return RoundedTotal(m_saleTotal, m_cash);
}

Currency TPosMoney::RoundedTotal(Currency SaleTotal, Currency Cash)
{
    const Currency rounded = KavMiscFuncs::RoundCashPayment(SaleTotal);
    // Zero cash must be ruled out first: for a card refund of -9.98 the test 0 >= rounded would
    // hold and the total would be cash-rounded. If cash rounding takes 9.98 to 10.00, cash of
    // 10.00 yields 10.00, while cash of 5.00 leaves 9.98.
    if (!Cash.isZero() && Cash >= rounded)
        return rounded;
    // Otherwise to the cent, as a card or cheque takes it: a weighed 3.531 is 3.53.
    return KavMiscFuncs::RoundMoney(2, SaleTotal);
}

Currency TPosMoney::GetAmountDue() const
{
    // A payment amount stands in for the whole sale, so sale total, tip and part paid do not
    // enter: 20.00 with 10.00 cash out is 30.00 due.
    if (m_paymentAmount > Currency() || FixedPayment)
        return m_paymentAmount + m_cashOut;
    return GetRoundedTotal() + m_cashOut + m_tip - m_partPaid;
}

Currency TPosMoney::GetRounding() const
{
    if (m_cash.isZero())
        return Currency();
    if (m_cash >= GetAmountDue())
        return KavMiscFuncs::RoundCashPayment(m_saleTotal) - m_saleTotal;
    // Cash alone does not cover what is due: what was kept beyond (or short of) the sale itself,
    // unless that is too large to be rounding.
    const Currency rounding = (GetTotalTendered() - GetChange()) - (m_saleTotal + m_tip - m_partPaid);
    // Sale 9.98 with 5.00 by card and 5.00 in cash, no change given: 10.00 - 9.98 = 0.02 is
    // rounding. Sale 20.00 with only 5.00 in cash gives -15.00, an unpaid rest, and reports 0.
    const bool tooLarge = rounding >= mixedPaymentRoundingLimit || rounding <= -mixedPaymentRoundingLimit;
    return tooLarge ? Currency() : rounding;
}

Currency TPosMoney::GetChargedRounding(Currency LineRemainder) const
{
    // GetRounding is 0 without cash, so the step to the cent is taken here: a total of 3.531 gives
    // -0.001, and a line remainder of 0.001 brings that back to 0.
    const Currency own = m_cash.isZero() ? GetRoundedTotal() - m_saleTotal : GetRounding();
    return own + LineRemainder;
}

Currency TPosMoney::GetChange() const
{
    const Currency due = GetAmountDue();
    if (due < Currency())
        return Currency();
    // The amount due already includes the cash out, so it is added back as money to hand over:
    // sale 20.00, cash out 10.00, card 30.00 gives 30.00 - 30.00 + 10.00 = 10.00.
    const Currency change = KavMiscFuncs::RoundCashPayment(GetTotalTendered() - due + m_cashOut);
    return change < Currency() ? Currency() : change;
}

void TPosMoney::Negate()
{
    // All or nothing: Currency::min() has no negative.
    const Currency itemsTotal = -m_itemsTotal;
    const Currency saleTotal = -m_saleTotal;
    const Currency cash = -m_cash;
    std::vector<Currency> tenders = m_slots;
    // The same tenders flip on every call, so a second call restores the signs. The size test
    // skips catalogue slots the list has no room for.
    for (const TenderEntry &e : TenderCatalogue::All())
        if (!e.isCash() && !e.RefundKeepsSign && size_t(e.Slot) < tenders.size())
            tenders[size_t(e.Slot)] = -tenders[size_t(e.Slot)];
    m_itemsTotal = itemsTotal;
    m_saleTotal = saleTotal;
    m_cash = cash;
    m_slots = tenders;
}

} // namespace norvik
