// Line pricing of TISell: the price level, the customer's price, quantity breaks, specials,
// value-entered quantities and the day's surcharge. Each stored product or quotient is worked out
// exactly in 128 bits and rounded once, halves to even, to 1/10000.
#include "KavSellItem.h"

#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace norvik {

namespace {

// 100 percent as a raw count, so that Hundred less a raw discount is the share left to pay: 10%
// off leaves 900000 of 1000000.
constexpr int64_t Hundred = 100 * Currency::Scale;
// 0.005 and 0.01 (percent) as raw counts.
constexpr int64_t HalfCent = 50;
constexpr int64_t OneHundredth = 100;

// A product of raw factors that fits 128 bits, or nothing.
bool rawProduct(std::initializer_list<int64_t> factors, __int128 &product)
{
    // Starts at 1 so the first factor passes through unchanged. After an overflow the value left
    // here is meaningless; callers throw without reading it.
    product = 1;
    for (int64_t f : factors)
        if (__builtin_mul_overflow(product, __int128(f), &product))
            return false;
    return true;
}

bool isCode(const QString &code, const char *word)
{
    return code.trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The line's working values, written back only when all of them were worked out.
struct TPricing {
    Currency price;
    int level = 0;
    Currency discount;
    Currency qty;
    Currency valueUnitPrice;
    Currency total;
    Currency gross;
    Currency surcharge;
};

} // namespace

// Fills only the two levels, because the unit price functions without a context need nothing else.
// An unset hook or another table leaves its level empty, which pricedLevel takes as no raise.
void TSell::levelContext(TPriceContext &Context) const
{
    if (Pricing.ShopperLevel)
        Context.ShopperLevel = Pricing.ShopperLevel();
    // store() is asked only on this table, so a sale on any other table can be priced without
    // store settings.
    if (Services && Services->State.GetTableName().trimmed() == QLatin1String("OTC"))
        Context.OTCLevel = store().GetOTCPrice();
}

TPriceContext TSell::PriceContext() const
{
    TPriceContext context;
    context.Today = now().date();
    levelContext(context);
    if (Pricing.CustomerPrice)
        context.Customer = Pricing.CustomerPrice();
    // A hook that is set replaces the configuration's answer altogether; the two are not combined.
    context.PriceBreaks =
        Pricing.PriceBreaksEnabled ? Pricing.PriceBreaksEnabled() : Config().PriceBreakEnabled;
    if (Services && Services->State.AppliesSurcharge())
        context.Surcharge = Services->State.GetSurchargePercent();
    return context;
}

TPriceContext TISell::priceContext() const
{
    if (Owner)
        return Owner->PriceContext();
    TPriceContext context;
    context.Today = QDateTime::currentDateTime().date();
    context.PriceBreaks = Config().PriceBreakEnabled;
    return context;
}

// Takes the highest of the line's, shopper's and over-the-counter levels, then steps down while
// Price gives zero. With LEVEL 2, shopper level 4 and slots 4 and 3 empty, the result is 2. The
// descent ends at 1 even if that slot is empty, and level 0 stays 0.
int TISell::pricedLevel(const TPriceContext &Context, const std::function<Currency(int)> &Price) const
{
    int level = std::clamp(LEVEL, 0, 6);
    if (Context.ShopperLevel)
        level = std::max(level, *Context.ShopperLevel);
    if (Context.OTCLevel)
        level = std::max(level, *Context.OTCLevel);
    // The levels from the context may lie outside 0 to 6, and the result indexes seven price
    // slots.
    level = std::clamp(level, 0, 6);
    while (level > 1 && !ZeroPrice && Price(level).isZero())
        --level;
    return level;
}

Currency TISell::CalcUnitPrice()
{
    if (PSTATUS == QLatin1String("S"))
        return Currency();
    TPriceContext context;
    if (Owner)
        Owner->levelContext(context);
    return CalcUnitPrice(context);
}

Currency TISell::CalcUnitPrice(const TPriceContext &Context)
{
    if (PSTATUS == QLatin1String("S"))
        return Currency();
    // The level is stored on an offer-priced line too, although the price returned is then the
    // offer's.
    LEVEL = pricedLevel(Context, [this](int s) { return Prices[s]; });
    return OfferID.trimmed().isEmpty() ? Prices[LEVEL] : OfferPrice;
}

Currency TISell::CalcBaseUnitPrice() const
{
    if (PSTATUS == QLatin1String("S"))
        return Currency();
    TPriceContext context;
    if (Owner)
        Owner->levelContext(context);
    return CalcBaseUnitPrice(context);
}

Currency TISell::CalcBaseUnitPrice(const TPriceContext &Context) const
{
    if (PSTATUS == QLatin1String("S"))
        return Currency();
    // Reads the base prices through GetValueBasePrice, so a line that is not value-entered yields
    // 0 unless an offer priced it.
    const int level = pricedLevel(Context, [this](int s) { return GetValueBasePrice(s); });
    return OfferID.trimmed().isEmpty() ? GetValueBasePrice(level) : OfferPrice;
}

void TISell::CalcLineTotal()
{
    CalcLineTotal(priceContext());
}

void TISell::CalcLineTotal(const TPriceContext &Context)
{
    const auto tooLarge = [this]() -> std::overflow_error {
        return std::overflow_error("Line " + std::to_string(ITEMNUM) + " (" + CODE.trimmed().toStdString() +
                                   "): the amount is beyond the currency range");
    };
    // a × b × c ÷ den, one rounding.
    const auto product = [&](std::initializer_list<int64_t> factors, __int128 den) {
        // The product is kept whole until the single division; rounding between factors could
        // shift the last digit.
        __int128 p;
        if (!rawProduct(factors, p))
            throw tooLarge();
        const __int128 q = roundedDivide(p, den, Rounding::HalfEven);
        // The quotient must be checked while still 128 bits wide, as the cast below would silently
        // cut it.
        if (q > INT64_MAX || q < INT64_MIN)
            throw tooLarge();
        return Currency::fromRaw(int64_t(q));
    };
    const auto sum = [&](Currency a, Currency b) {
        try {
            return a + b;
        } catch (const std::overflow_error &) {
            throw tooLarge();
        }
    };

    const QDate &today = Context.Today;
    // Both end days count in full, since only dates are compared and the times of day are ignored.
    const bool inWindow = STARTDATE.isValid() && ENDDATE.isValid() && today >= STARTDATE.date() &&
                          today <= ENDDATE.date();

    TPricing p;
    p.valueUnitPrice = CalcBaseUnitPrice(Context);
    // CalcUnitPrice writes LEVEL. The old value is put back at once, so a throw further down
    // leaves the line unchanged; the new level waits in p until the end.
    const int keptLevel = LEVEL;
    p.price = CalcUnitPrice(Context);
    p.level = LEVEL;
    LEVEL = keptLevel;
    p.discount = DISCOUNT;
    p.qty = QTY;

    // The charge-account customer's price or discount, when it is better.
    if (Context.Customer && !isCode(CODE, "TIP") && !isCode(CODE, "DELIVERY")) {
        if (const std::optional<TCustomerPrice> &customer = Context.Customer) {
            const int l = std::clamp(customer->Level, 0, 6);
            const Currency d = customer->Discount;
            // Level 0 names no price slot for the customer, so the price already found is the one
            // their discount is weighed on.
            const Currency slotL = l == 0 ? p.price : Prices[l];
            // Level 0 or 1 with a discount under 0.01 percent either way changes nothing.
            if (l > 1 || d.raw() >= OneHundredth || d.raw() <= -OneHundredth) {
                // A negative discount raises the price, so it is taken without asking which price
                // is lower.
                if (d.raw() <= -OneHundredth) {
                    if (slotL.raw() > HalfCent) {
                        p.price = slotL;
                        p.level = l;
                    }
                    p.discount = d;
                } else if (slotL.raw() > HalfCent) {
                    if (LDISC) {
                        // Compares the two discounted prices without dividing, hence without
                        // rounding. 9.00 less 5% (8.55) beats 10.00 less 10% (9.00). On a tie the
                        // line keeps its own price and discount.
                        const __int128 theirs = __int128(slotL.raw()) * (Hundred - d.raw());
                        const __int128 ours = __int128(p.price.raw()) * (Hundred - p.discount.raw());
                        if (theirs < ours) {
                            p.price = slotL;
                            p.discount = d;
                            p.level = l;
                        }
                    } else if (slotL < p.price) {
                        // A line that may not be discounted can still gain from the customer's
                        // level, but on the bare price alone.
                        p.price = slotL;
                        p.discount = Currency();
                        p.level = l;
                    }
                }
            }
        }
    }

    // Quantity breaks: break K asks for base price K + 1, falling back to the lower breaks' prices.
    if (Context.PriceBreaks) {
        // Finds the highest break the quantity reaches, skipping empty ones. With breaks at 5 and
        // 10, quantity 12 gives k = 2: base price 3 is tried first, then base price 2, and the
        // first that is set and below the current price wins.
        int k = 0;
        for (int b = 5; b >= 1 && k == 0; --b)
            if (QtyBreaks[b - 1] > Currency() && QtyBreaks[b - 1] <= p.qty)
                k = b;
        for (int j = k; j >= 1; --j)
            if (BasePrices[j + 1] > Currency() && BasePrices[j + 1] < p.price) {
                p.price = BasePrices[j + 1];
                break;
            }
    }

    const Currency special = SPECIAL1;
    if (LCALC) {
        // Slot 0 holds the value entered; the quantity follows from the unit price.
        if (p.valueUnitPrice > Currency())
            p.qty = product({p.price.raw(), Currency::Scale}, p.valueUnitPrice.raw());
        // The price is already the amount for the whole line, so quantity is no factor here. 5.00
        // entered at a unit price of 2.00 gives quantity 2.5, and a 10% discount makes the total
        // 4.50.
        p.total = product({p.price.raw(), Hundred - p.discount.raw()}, Hundred);
        if (inWindow && special > Currency() && p.valueUnitPrice > special) {
            if (LDISC)
                p.discount = Currency();
            // The amount entered stays and the quantity grows: 5.00 at a special of 1.60 gives
            // 3.125.
            p.valueUnitPrice = special;
            p.qty = product({p.price.raw(), Currency::Scale}, special.raw());
        }
        p.gross = p.price;
    } else {
        // 3.33 × 3 less 10% gives 8.9910. The divisor removes the percent's scale and one of the
        // two currency scales.
        p.total = product({p.price.raw(), p.qty.raw(), Hundred - p.discount.raw()},
                          __int128(Hundred) * Currency::Scale);
        if (inWindow) {
            __int128 atSpecial;
            if (!rawProduct({p.qty.raw(), special.raw()}, atSpecial))
                throw tooLarge();
            // Scaling the total up puts both sides in the same unit, so the special's amount is
            // compared unrounded.
            if (__int128(p.total.raw()) * Currency::Scale > atSpecial) {
                p.price = special;
                if (LDISC)
                    p.discount = Currency();
                p.total = product({p.price.raw(), p.qty.raw()}, Currency::Scale);
            }
        }
        // Uses the price left after customer, break and special, before discount and surcharge.
        p.gross = product({p.price.raw(), p.qty.raw()}, Currency::Scale);
    }

    // Today's surcharge.
    if (!PSTATUS.contains(u'N') && !isCode(CODE, "TIP") && !Context.Surcharge.isZero()) {
        // Charged on the discounted total and added to the total only, not the gross. 15% of
        // 8.9910 is 1.34865, which rounds to the even 1.3486 and makes the total 10.3396.
        p.surcharge = product({p.total.raw(), Context.Surcharge.raw()}, Hundred);
        p.total = sum(p.total, p.surcharge);
    }

    // Everything worked out: write the line.
    ValueUnitPrice = p.valueUnitPrice;
    // Slot 0 receives the price actually charged; the slots of the other levels keep theirs for
    // the next pricing.
    SetPrice(0, p.price);
    LEVEL = p.level;
    // Written directly because SetDiscount ignores a line that may not be discounted, so the line
    // has to be marked for redrawing here.
    if (DISCOUNT != p.discount) {
        DISCOUNT = p.discount;
        Dirty = true;
    }
    // On a main line this also moves sub-lines of the same quantity, which matters when a
    // value-entered amount has changed it.
    SetQty(p.qty);
    GrossTotal = p.gross;
    SurchargeAmount = p.surcharge;
    SetLineTotal(p.total);
}

} // namespace norvik
