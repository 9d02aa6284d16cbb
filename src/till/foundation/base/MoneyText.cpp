/*
 * Turns Currency amounts into display text and keyed text back into Currency. Both parsers share
 * one decimal reader that works in integers, so no binary floating-point error gets in. Its
 * failure becomes 0, so a caller cannot tell bad text from a keyed zero.
 */
#include "MoneyText.h"

#include "HubSettings.h"
#include "SettingKeys.h"

#include <algorithm>

namespace norvik {

namespace {

// Sign, digits and at most one "."; blanks around are ignored. Places beyond the fourth are
// rounded half away from zero.
bool parseDecimal(QStringView text, Currency &out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        i = 1;
    }
    // fracScale is ten to the number of places read: "12.345" ends as whole 12, frac 345,
    // fracScale 1000.
    __int128 whole = 0, frac = 0, fracScale = 1;
    bool point = false, digit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digit = true;
            if (!point) {
                whole = whole * 10 + (c.unicode() - u'0');
                // Checked after each digit, this bound keeps whole times Scale within 128 bits;
                // the 64-bit range is tested at the end.
                if (whole > (__int128(1) << 80))
                    return false;
            } else if (fracScale < (__int128(1) << 80)) {
                // Once fracScale reaches the bound, further places are still checked as digits but
                // no longer counted.
                frac = frac * 10 + (c.unicode() - u'0');
                fracScale *= 10;
            }
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Refuses a lone "." or "-", while ".5" and "5." pass.
    if (!digit)
        return false;
    // The magnitude is rounded before the sign is applied, so both signs round alike. The fraction
    // may carry into the whole: "1.99996" gives 10000 + 10000, which is 2.
    __int128 raw = whole * Currency::Scale
        + roundedDivide(frac * Currency::Scale, fracScale, Rounding::HalfAwayFromZero);
    if (negative)
        raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN)
        return false;
    out = Currency::fromRaw(int64_t(raw));
    return true;
}

int placesSetting(HubSettings &settings, const SettingKey &key)
{
    int places = settings.readInteger(key);
    // Currency holds four decimal places, so a setting of 7 counts as 4 and a negative one as 0.
    return std::clamp(places, 0, 4);
}

QString signedMoney(bool dollarSign, Currency value, int places)
{
    // The sign is taken off first so that it can go before the "$": -5.5 at two places becomes
    // "-$5.50".
    const Currency magnitude = value.raw() < 0 ? -value : value;
    QString text = QString::fromStdString(magnitude.toFixed(places, Rounding::HalfAwayFromZero));
    if (dollarSign)
        text.prepend(u'$');
    if (value.raw() < 0)
        text.prepend(u'-');
    return text;
}

} // namespace

QString FormatQuantity(HubSettings &Settings, Currency Value)
{
    QString text = QString::fromStdString(Value.toFixed(placesSetting(Settings, Setting::DecimalsQuantity),
                                                        Rounding::HalfAwayFromZero));
    // Zeros are dropped only after a point: "2.50" becomes "2.5" and "3.00" becomes "3", but "100"
    // at zero places stays whole.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString FormatMoney(bool DollarSign, Currency Value)
{
    return signedMoney(DollarSign, Value, 2);
}

QString FormatDollars(HubSettings &Settings, bool DollarSign, Currency Value)
{
    return signedMoney(DollarSign, Value, placesSetting(Settings, Setting::DecimalsDollars));
}

QString FormatPercent(bool PercentSign, Currency Value)
{
    QString text = QString::fromStdString(Value.toFixed(1, Rounding::HalfAwayFromZero));
    if (PercentSign)
        text += u'%';
    return text;
}

Currency ParseMoney(const QString &Text)
{
    if (Text.isEmpty())
        return Currency();
    QString t = Text;
    const qsizetype dollar = t.indexOf(u'$');
    // The "$" is removed wherever it stands, so "-$5.00" reads back as -5. A second "$" or a
    // thousands comma makes the result 0.
    if (dollar >= 0)
        t.remove(dollar, 1);
    Currency value;
    return parseDecimal(t, value) ? value : Currency();
}

Currency ParsePercent(const QString &Text)
{
    const qsizetype percent = Text.indexOf(u'%');
    // What follows the "%" is not looked at: "12.5% off" gives 12.5, while "%5" leaves nothing to
    // read and gives 0.
    const QStringView number = percent >= 0 ? QStringView(Text).left(percent) : QStringView(Text);
    Currency value;
    return parseDecimal(number, value) ? value : Currency();
}

int IndexOfText(const QStringList &Values, const QString &Text)
{
    for (qsizetype i = 0; i < Values.size(); ++i)
        if (Values[i].compare(Text, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace norvik
