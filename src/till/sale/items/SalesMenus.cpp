// The sales form's popup menus that need no widget: preset discounts, held price levels, the menu
// list's choice and the electronic journal around a parked sale.
#include "till/sale/items/KavMain.h"

#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/ParkedNames.h"
#include "till/sale/values/SaleOperations.h"
#include "schema/FieldValues.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "core/base/Cp1252.h"

#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

namespace norvik {

namespace {

// Bounds the tags in DiscountTags and ApplyDiscount. The latter's error text spells out "0 to 10"
// and must change with it.
constexpr int Presets = 10;

// Today's bit of a Disc:Days mask: Sunday bit 6 ... Saturday bit 0.
int todaysBit(const QDate &Today)
{
    const int fromSunday = Today.dayOfWeek() % 7; // Sunday 0 ... Saturday 6
    // Wednesday: day 3, so 1 << 3 = 8. Sunday: 7 % 7 = 0, so 1 << 6 = 64.
    return 1 << (6 - fromSunday);
}

// Either flag is enough. ApplyDiscount's passes over the whole sale leave such lines as they are.
bool offerMarked(const TISell &Line)
{
    return (Line.Flags & (TPosOffer::FlagPriced | TPosOffer::FlagConsumed)) != 0;
}

// Rate and preset number go in together: ApplyDiscount later finds a preset's lines by DISCRATE.
// Dirty makes CalcTotals redraw the row.
void discountLine(TISell &Line, Currency Rate, int Number)
{
    Line.SetDiscount(Rate);
    Line.SetDiscRate(Number);
    Line.Dirty = true;
}

} // namespace

// Tag 0 (remove) is always first, then the named presets whose day mask has today's bit. With only
// 1 and 3 valid today the list is 0, 1, 3.
QList<int> TPosMain::DiscountTags()
{
    QList<int> tags{0};
    const int bit = todaysBit(Services().Clock.Now().date());
    for (int n = 1; n <= Presets; ++n) {
        TiniDisc &preset = Ini().Discounts(n);
        if (!preset.GetName().isEmpty() && (preset.GetDays() & bit))
            tags << n;
    }
    return tags;
}

// Same order as DiscountTags, so a picked row must be turned into a tag through that list; the row
// number is not the preset number.
QStringList TPosMain::DiscountItems()
{
    QStringList items;
    for (int tag : DiscountTags())
        items << (tag == 0 ? QStringLiteral("Remove Discounts") : Ini().Discounts(tag).GetName());
    return items;
}

Currency TPosMain::PresetRate(int N)
{
    // A single-precision setting: 7.1 is read as 7.0999999 and must give 7.1000.
    const double rate = double(Ini().Discounts(N).GetRate());
    // Checked before rounding, because llround has no defined result for a value that is not
    // finite or does not fit.
    if (!std::isfinite(rate) || std::fabs(rate) > 1e9)
        throw std::invalid_argument("Disc:Rate" + std::to_string(N) + " is out of range");
    return Currency::fromRaw(std::llround(rate * double(Currency::Scale)));
}

std::optional<TRightGrant> TPosMain::OpenDiscounts()
{
    return Gate.Grant(SignedOnClerk(), TClerkRight::Discounts);
}

// A bad tag throws before the right is asked; false means the right was refused. The preset's
// Apply picks the reach: 0 the last item, 1 the lines present, otherwise the sale with its preset
// left set. Tag 0 takes the last path with a zero rate.
bool TPosMain::ApplyDiscount(int Tag, const TRightGrant *Grant)
{
    if (Tag < 0 || Tag > Presets)
        throw std::invalid_argument("There is no discount " + std::to_string(Tag) + " (0 to 10).");
    if (!Gate.Admit(SignedOnClerk(), TClerkRight::Discounts, Grant))
        return false;
    SaleState &state = Services().State;
    TSell &sale = Sale();
    const int apply = Tag > 0 ? Ini().Discounts(Tag).GetApply() : 2;
    const Currency rate = Tag > 0 ? PresetRate(Tag) : Currency();

    if (Tag > 0 && apply == 0) {
        // The last line, and the lines above it up to its main line.
        if (sale.LineCount() == 0)
            return true;
        state.ApplySaleDiscount(Tag);
        SaleDiscount = Currency();
        for (int i = sale.LineCount(); i >= 1; --i) {
            TISell &line = sale.GetItem(i);
            discountLine(line, rate, Tag);
            if (line.GetItemKind() == 0)
                break;
        }
        CalcTotals();
        if (HasViewPart(TSalesViewPart::SellGrid))
            FocusSellGrid(false);
        return true;
    }

    // The current preset comes off first.
    const int current = state.GetSaleDiscount();
    // Must precede the second pass. Going from preset 2 to 5, lines marked 2 are zeroed here and
    // so can take 5 below, while a line discounted by preset 4 counts as having its own and keeps
    // it.
    if (current != 0)
        for (int i = 1; i <= sale.LineCount(); ++i) {
            TISell &line = sale.GetItem(i);
            if (line.DISCRATE == current && !offerMarked(line))
                discountLine(line, Currency(), 0);
        }
    state.ApplySaleDiscount(Tag);
    if (Tag > 0) {
        SaleDiscount = rate;
        for (int i = 1; i <= sale.LineCount(); ++i) {
            TISell &line = sale.GetItem(i);
            const bool ownPreset = line.DISCRATE != 0 && !line.DISCOUNT.isZero();
            if (!offerMarked(line) && !ownPreset)
                discountLine(line, rate, Tag);
        }
    } else {
        SaleDiscount = Currency();
    }
    CalcTotals();
    // The sale-wide preset is dropped after CalcTotals has run; the lines keep the rate and number
    // written into them.
    if (apply == 1) {
        // The lines present only.
        state.ApplySaleDiscount(0);
        SaleDiscount = Currency();
    }
    if (HasViewPart(TSalesViewPart::SellGrid))
        FocusSellGrid(false);
    return true;
}

// The index equals the level, with 0 for "Clear". If the setup table has no record the names stay
// blank, but all six levels are still listed.
QStringList TPosMain::PriceLevelItems()
{
    QStringList items{QStringLiteral("Clear")};
    QString names[6];
    const QString path = FileResolver::resolve(Services().Paths.DataPath, QStringLiteral("O7SETUP.DBF"));
    dbf::DbfTable setup;
    setup.open(FileResolver::nativePath(path));
    setup.goTop();
    if (!setup.eof())
        for (int n = 1; n <= 6; ++n)
            names[n - 1] = Cp1252::toUnicode(QByteArray::fromStdString(
                fields::trimmedText(setup, "NAMEPRICE" + std::to_string(n))));
    setup.close();
    for (int n = 1; n <= 6; ++n)
        items << QStringLiteral("Price Level %1: ").arg(n) + names[n - 1];
    return items;
}

// Level and scope are checked before the right, so bad values throw for any clerk. On false the
// held level is unchanged.
bool TPosMain::HoldPriceLevel(int Level, int Scope)
{
    if (Level < 1 || Level > 6)
        throw std::invalid_argument("There is no price level " + std::to_string(Level) + " (1 to 6).");
    if (Scope < 0 || Scope > 2)
        throw std::invalid_argument("There is no price-level scope " + std::to_string(Scope) + " (0 to 2).");
    // As the sales form's price-level button, which only a clerk with the right can press.
    if (!HasClerkRight(SignedOnClerk(), TClerkRight::PriceLevelChange))
        return false;
    HeldLevelScope = Scope;
    HeldLevelOn = true;
    HeldLevel = Level;
    return true;
}

// Only the switch goes off. HeldLevel and HeldLevelScope keep their last values, so they count
// only while HeldLevelOn is set.
void TPosMain::ClearPriceLevel()
{
    HeldLevelOn = false;
}

// The number is padded to five digits, "12" becoming "00012", and also written to the settings.
// Anything but one to five digits throws with CurrentMenu unchanged.
void TPosMain::SelectMenu(const QString &MenuNo)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,5}$"));
    const QString trimmed = MenuNo.trimmed();
    if (!number.match(trimmed).hasMatch())
        throw std::invalid_argument("Not a menu number: \"" + MenuNo.toStdString() + "\"");
    CurrentMenu = trimmed.rightJustified(5, u'0');
    SaleOperations::SetMainMenu(Services().Settings, CurrentMenu);
}

} // namespace norvik
