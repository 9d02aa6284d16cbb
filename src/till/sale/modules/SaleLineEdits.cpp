// The sale-line editor's edits without its window.
#include "SaleLineEdits.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "SaleModules.h"
#include "till/sale/values/SetupTexts.h"
#include "till/sale/journal/MoneyFields.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"

#include <stdexcept>

namespace norvik {

namespace {

// PresetList asks the settings for presets numbered 1 to this, and such a number is what
// EditDiscount stores with SetDiscRate.
constexpr int DiscountPresets = 10;
// The base prices, the NAMEPRICE fields and the quick list of EditPrice all count to this; the
// error text in SetLevel spells out 1-6 and has to be changed with it.
constexpr int Levels = 6;
const Currency FullDiscount = Currency::fromInt(100);

} // namespace

// Tests a price from the narrowest scope to the widest and returns the text for the first limit it
// breaks. EditPrice runs this before it stores anything, so a refused price never reaches the
// line.
QString TLineEdits::PriceMisfit(int Line, Currency Price) const
{
    const TISell &item = line(Line);
    const QString shown = FormatDollars(m_sale.Services().Settings, true, Price);
    // A line's price and total as its parked and journal rows hold them (PRICE 10.4, LINETOT 11.4).
    if (!FieldHolds(Price, 10, 4))
        return QStringLiteral("A price of %1 is more than a sale line can hold.").arg(shown);
    // Price times quantity with no discount taken off, so a discounted line is measured by its
    // full amount.
    const Currency total = Currency::mul(Price, item.QTY, Rounding::HalfAwayFromZero);
    if (!FieldHolds(total, 11, 4))
        return QStringLiteral("A price of %1 makes the line's total more than a sale line can hold.").arg(shown);
    // The sale's total as its header's tender amounts hold it (9.2).
    TSell &sale = m_sale.Sale();
    Currency saleTotal = total;
    for (int n = 1; n <= sale.LineCount(); ++n)
        if (n != Line)
            saleTotal += sale.GetItem(n).LINETOT;
    if (!FieldHolds(saleTotal, 9, 2))
        return QStringLiteral("A price of %1 makes the sale's total more than a sale can hold.").arg(shown);
    return {};
}

// The three references are kept and not owned, so the engine, the controller and the prompts must
// outlive this object.
TLineEdits::TLineEdits(SaleModules &Sale, TPosMain &Main, TLineEditPrompts &Prompts)
    : m_sale(Sale), m_main(Main), m_prompts(Prompts)
{
}

// The one place where a line number is checked. The edits call it before they reset their flags,
// so a bad number throws with Changed, Delete and Level as they were.
TISell &TLineEdits::line(int Line) const
{
    TSell &sale = m_sale.Sale();
    if (Line < 1 || Line > sale.LineCount())
        throw std::out_of_range("line " + std::to_string(Line) + " is not a line of the sale");
    return sale.GetItem(Line);
}

void TLineEdits::clearOffers(TISell &Item)
{
    // The complement is an int, so the cast brings it back to the 16 bits of Flags; the other
    // flags of the line stay set.
    Item.Flags &= uint16_t(~(TPosOffer::FlagPriced | TPosOffer::FlagConsumed));
}

bool TLineEdits::HasSubLine(int Line) const
{
    (void)line(Line);
    // The line number was checked just above for its exception alone. The last line has nothing
    // after it, so the size test must come before Line + 1 is read.
    TSell &sale = m_sale.Sale();
    return Line < sale.LineCount() && sale.GetItem(Line + 1).GetItemKind() != 0;
}

bool TLineEdits::LevelEnabled(int Line, int LevelNo) const
{
    const TPosClerk &clerk = m_sale.Clerk();
    // A level outside 1 to 6 answers false before the line is looked up; with a valid level, a bad
    // line number still throws.
    return LevelNo >= 1 && LevelNo <= Levels && line(Line).GetBasePrice(LevelNo) > Currency() &&
           clerk.Has(TClerkRight::ModifySale) && clerk.Has(TClerkRight::PriceLevelChange);
}

QStringList TLineEdits::LevelNames() const
{
    // Level n has its name at index n - 1; EditPrice relies on that when it builds its quick list.
    QStringList fieldNames;
    for (int n = 1; n <= Levels; ++n)
        fieldNames << QStringLiteral("NAMEPRICE%1").arg(n);
    return ReadSetupTexts(m_sale.Services().Paths.DataPath, fieldNames);
}

QStringList TLineEdits::PresetList(QList<int> &Numbers) const
{
    TIni &ini = m_sale.Foundation().Ini();
    const TPosClerk &clerk = m_sale.Clerk();
    // Qt counts Monday as 1 to Sunday as 7, and the remainder turns Sunday into 0. The day mask
    // therefore has Sunday as its highest bit, 64, and Saturday as its lowest, 1; a Wednesday
    // gives 3 and the bit 1 << 3 = 8.
    const int fromSunday = m_sale.Services().Clock.Now().date().dayOfWeek() % 7;
    const int todaysBit = 1 << (6 - fromSunday);
    QList<int> named;
    for (int n = 1; n <= DiscountPresets; ++n)
        if (!ini.Discounts(n).GetName().isEmpty())
            named << n;
    // With fewer than six named presets each one is followed by a dummy entry. Presets 1, 4 and 7
    // give Numbers 1, 0, 4, 0, 7, 0, so position 2 in the list is preset 4. The two lists must
    // grow together, as EditDiscount uses the picked position as an index into Numbers.
    const bool pad = named.size() < 6;
    QStringList quick;
    Numbers.clear();
    for (int n : named) {
        TiniDisc &preset = ini.Discounts(n);
        const Currency rate = m_main.PresetRate(n);
        QString entry = preset.GetName() + u'=';
        // A preset not valid today, without a rate or beyond the clerk's rights stays in the list
        // with nothing after its equals sign, so its name keeps its place.
        if ((preset.GetDays() & todaysBit) && rate > Currency() && clerk.Has(TClerkRight::ModifySale) &&
            clerk.Has(TClerkRight::PriceChange))
            entry += FormatPercent(true, rate);
        quick << entry;
        Numbers << n;
        if (pad) {
            quick << QStringLiteral("Dummy=0");
            Numbers << 0;
        }
    }
    return quick;
}

void TLineEdits::EditQuantity(int Line, Currency Delta)
{
    TISell &item = line(Line);
    Changed = false;
    Delete = false;
    Level = 0;
    if (item.Suspended && !m_main.Gate.Allow(&m_sale.Clerk(), TClerkRight::ModifySale))
        return;
    clearOffers(item);
    const Currency old = item.QTY;
    Currency qty;
    // A step is applied to the present quantity and stops at zero: 1 with a step of -3 becomes 0,
    // which ends as Delete.
    if (!Delta.isZero()) {
        qty = old + Delta;
        if (qty < Currency())
            qty = Currency();
    } else {
        qty = m_prompts.Number(QStringLiteral("Enter Quantity"), old, true);
    }
    if (qty == old)
        return;
    Currency remaining;
    TPosMenu *menus = m_sale.Menus();
    if (menus && menus->GetCountDownQty(item.CODE, remaining)) {
        // The server is asked for the difference, not the new quantity: from 2 to 5 asks for 3,
        // from 5 to 2 asks for -3. This comes before the quantity is stored, so a partial grant
        // leaves QTY alone.
        const Currency asked = qty - old;
        if (menus->ReduceCountDown(item.CODE.trimmed(), asked) != asked) {
            m_sale.Services().Ui.MessageOk(QStringLiteral("Countdown PLU item not available for change"),
                                           QStringLiteral("Sorry"));
            return;
        }
    }
    // The line keeps its old quantity here; removing it is left to the caller, who reads Delete.
    if (qty.isZero()) {
        Delete = true;
        return;
    }
    Changed = true;
    item.SetQty(qty);
}

bool TLineEdits::EditPrice(int Line, bool LevelsAllowed)
{
    TISell &item = line(Line);
    Changed = false;
    Delete = false;
    Level = 0;
    const TPosClerk &clerk = m_sale.Clerk();
    bool freePrice = false;
    bool levels = false;
    if (clerk.Has(TClerkRight::ModifySale) &&
        (clerk.Has(TClerkRight::PriceChange) || clerk.Has(TClerkRight::PriceLevelChange))) {
        // The current clerk needs the right to modify sales plus at least one of the two price
        // rights to get here; the two answers then decide which kind of entry the prompt offers.
        freePrice = clerk.Has(TClerkRight::PriceChange);
        levels = clerk.Has(TClerkRight::PriceLevelChange) && LevelsAllowed;
    } else {
        // Another clerk's rights for this one edit; the sale's clerk stays current.
        std::optional<TPosClerk> other;
        try {
            const auto pad = [this](const QString &Title) { return m_prompts.ClerkNumber(Title); };
            // The clerk's rights decide both kinds.
            other = m_main.Gate.OtherClerk(clerk, pad);
        } catch (const EClerk &e) {
            // An unknown ID is said, as the payment checks say it.
            const QString text = QString::fromStdString(e.what());
            TillLog(text);
            m_sale.Foundation().Ui().MessageOk(text, QStringLiteral("Error"));
            return false;
        }
        // When no other clerk is given both answers stay false, and the edit ends with the message
        // about missing rights below.
        if (other) {
            freePrice = other->Has(TClerkRight::ModifySale) && other->Has(TClerkRight::PriceChange);
            levels = other->Has(TClerkRight::ModifySale) && other->Has(TClerkRight::PriceLevelChange) &&
                     LevelsAllowed;
        }
    }
    if (!freePrice && !levels) {
        m_sale.Foundation().Ui().MessageOk(QString::fromLatin1(NoPriceRightText), QStringLiteral("Contact Store Manager"));
        return true;
    }
    // Kept so that a refused price can put the offer flags back. They are cleared before the unit
    // price is worked out, as that price is what the prompt starts from and what the new amount is
    // compared with.
    const std::uint16_t flags = item.Flags;
    clearOffers(item);
    const Currency unit = item.CalcUnitPrice();
    Currency amount;
    if (levels) {
        const QStringList names = LevelNames();
        QStringList quick;
        // A level without a base price keeps its entry with an empty value. Leaving it out would
        // shift the later ones, and the picked index is turned into a level by adding 1: entry 2
        // is base price 3.
        for (int n = 1; n <= Levels; ++n) {
            const Currency base = item.GetBasePrice(n);
            quick << names[n - 1] + u'=' + (base.isZero() ? QString() : FormatDollars(m_sale.Services().Settings, true, base));
        }
        int options = freePrice ? 0 : 2;
        if (m_sale.Foundation().Ini().HideLevelPrice.GetValue())
            options |= 1;
        TQuickAnswer answer = m_prompts.Money(QStringLiteral("Enter Money"), quick, options, unit);
        amount = answer.Picked >= 0 && answer.Picked < Levels ? item.GetBasePrice(answer.Picked + 1) : answer.Value;
        // Without the right to a free price a typed amount is dropped in favour of the present
        // unit price, which then counts as no change.
        if (!freePrice && answer.Picked < 0)
            amount = unit;
    } else {
        amount = m_prompts.Money(QStringLiteral("Enter Money"), {}, 0, unit).Value;
    }
    const QString misfit = PriceMisfit(Line, amount);
    if (!misfit.isEmpty()) {
        item.Flags = flags;
        m_sale.Foundation().Ui().MessageOk(misfit, QStringLiteral("Price Too Large"));
        return true;
    }
    if (!ZeroPriceAccepted(item, amount, m_sale.Foundation().Ui())) {
        item.Flags = flags;
        return true;
    }
    // The price at index 0 can differ from the unit price, so it is compared by itself. Changed
    // follows the unit price alone, since that is the price the line sells at.
    if (item.GetPrice(0) != amount)
        item.SetPrice(0, amount);
    if (amount != unit) {
        Changed = true;
        item.SetAllPrices(amount);
    }
    return true;
}

void TLineEdits::EditDiscount(int Line, bool WithPresets)
{
    TISell &item = line(Line);
    Changed = false;
    Delete = false;
    Level = 0;
    const TPosClerk &clerk = m_sale.Clerk();
    if (!m_main.Gate.AllowBoth(&clerk, TClerkRight::ModifySale, TClerkRight::Discounts))
        return;
    Currency discount;
    int number = 0;
    if (WithPresets) {
        QList<int> numbers;
        const QStringList quick = PresetList(numbers);
        // Zeros in the list are padding, so this counts the real presets and agrees with the limit
        // of six in PresetList.
        const bool fewer = numbers.size() - numbers.count(0) < 6;
        const TQuickAnswer answer =
            m_prompts.Percent(QStringLiteral("Enter Discount"), quick, fewer, item.DISCOUNT);
        discount = answer.Value;
        // The picked entry's own preset number: "Dummy=0" padding does not shift it.
        if (answer.Picked >= 0 && answer.Picked < numbers.size())
            number = numbers[answer.Picked];
    } else {
        discount = m_prompts.Percent(QStringLiteral("Enter Discount"), {}, false, item.DISCOUNT).Value;
    }
    if (discount > FullDiscount)
        discount = FullDiscount;
    // A typed discount goes in with preset number 0, a picked one with its own number, so the line
    // never keeps the number of an earlier preset beside a new percentage.
    if (discount != item.DISCOUNT) {
        Changed = true;
        item.SetDiscount(discount);
        item.SetDiscRate(number);
    }
}

void TLineEdits::EditDescription(int Line)
{
    TISell &item = line(Line);
    Changed = false;
    Delete = false;
    Level = 0;
    if (!m_main.Gate.Allow(&m_sale.Clerk(), TClerkRight::ModifySale))
        return;
    // The limit is given to the prompt and applied again to its answer, so the line gets at most
    // 40 characters whatever the prompt returns.
    const QString text = m_prompts.Text(QStringLiteral("Enter Description"), item.DESCR, 40).left(40);
    if (text != item.DESCR) {
        Changed = true;
        item.SetDescr(text);
    }
}

void TLineEdits::SetLevel(int Line, int LevelNo)
{
    TISell &item = line(Line);
    Changed = false;
    Delete = false;
    Level = 0;
    if (LevelNo < 1 || LevelNo > Levels)
        throw std::out_of_range("price level " + std::to_string(LevelNo) + " is not one of 1-6");
    clearOffers(item);
    const Currency unit = item.CalcUnitPrice();
    const Currency base = item.GetBasePrice(LevelNo);
    if (item.GetPrice(0) != base)
        item.SetPrice(0, base);
    // Level is reported only when the price really moves; choosing the level the line already
    // sells at leaves Changed false and Level 0.
    if (base != unit) {
        Changed = true;
        item.SetAllPrices(base);
        Level = LevelNo;
    }
}

void TLineEdits::SetWarranty(int Line, const QString &Text1, const QString &Text2)
{
    TISell &item = line(Line);
    // Shorter texts go in whole, and an empty one clears the field.
    item.W_USER1 = Text1.left(16);
    item.W_USER2 = Text2.left(16);
}

} // namespace norvik
