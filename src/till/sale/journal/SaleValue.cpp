/*
 * Builds a separate sale by copying the live clerk, tenders and numbers, wiring the copies to each
 * other, and optionally filling them from a snapshot.
 */
#include "SaleValue.h"

namespace norvik {

SaleValue::SaleValue(const SaleView &Live)
    : Paths(Live.Services.Paths), Clerk(Live.Clerk), Money(Live.Money), m_services(Live.Services, State, Paths)
{
    // The live sale's form hears of its own part payments only.
    Money.OnPartPaidChanged = nullptr;
    // Reset follows the unhooking of the event, so it cannot call the live form's handler.
    Money.Reset();
    Sell.Tenders = &Money;
    Sell.Clerk = &Clerk;
    Sell.Ini = Live.Sell.Ini;
    Sell.Store = Live.Sell.Store;
    Sell.Services = &m_services;
    Sell.Data = Live.Sell.Data;
    Sell.Offers = Live.Sell.Offers;
    Sell.Clock = Live.Sell.Clock;
    Sell.Pricing = Live.Sell.Pricing;
}

SaleValue::SaleValue(const SaleView &Live, const SaleSnapshot::Fields &Sale) : SaleValue(Live)
{
    SaleSnapshot::Restore(Sale, State, Paths, Clerk, Money, Sell);
}

} // namespace norvik
