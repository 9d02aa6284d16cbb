/*
 * Checks dBase field descriptions and converts field contents between their fixed-width text and
 * values. parseFieldSpec and storedFieldFault share the name and shape rules. Numbers travel as a
 * 64-bit mantissa with a count of decimals: decodeNumber makes such a pair, scaled changes its
 * decimals, and encodeNumber uses scaled to fit a value to its field. Bad specs throw DbfError,
 * while unreadable field contents are only flagged in the result.
 */
#include "DbfInternal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace norvik::dbf {

namespace {

bool isBlank(std::string_view s)
{
    // Empty text counts as blank too.
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// Strips blanks only, not tabs or zero bytes. The result points into the caller's bytes and lives
// no longer than they do.
std::string_view trimmed(std::string_view s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

bool parseInt(std::string_view s, int &out)
{
    s = trimmed(s);
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The number must reach the end of the text, so "10x" fails, though out may already hold 10. A
    // leading "+" fails as well.
    return ec == std::errc() && p == s.data() + s.size();
}

} // namespace

// The form parseFieldSpec reads, such as "PRICE;N;8;2".
std::string DbfField::spec() const
{
    return name + ";" + std::string(1, type) + ";" + std::to_string(length) + ";" + std::to_string(decimals);
}

namespace {

// Why a name breaks the rules (a letter, then letters, digits and _); empty when it keeps them.
std::string nameFault(std::string_view name)
{
    if (name.empty())
        return "the name is empty";
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Only the local copy is raised: small letters pass the check, and the name itself is not
        // changed.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        bool letter = c >= 'A' && c <= 'Z';
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '_'))))
            return i == 0 ? "the name must begin with a letter"
                          : "the name may hold only letters, digits and _";
    }
    return {};
}

// Why type, length and decimals break the dBase III rules; empty when they keep them.
std::string shapeFault(const DbfField &f, int longestChar)
{
    if (f.decimals != 0 && f.type != 'N')
        return "only N fields have decimals";
    switch (f.type) {
    case 'C':
        if (f.length < 1 || f.length > longestChar)
            return "a C field is 1 to " + std::to_string(longestChar) + " long";
        return {};
    case 'N':
        if (f.length < 1 || f.length > 20)
            return "an N field is 1 to 20 long";
        // The point and one digit before it need two places: length 5 allows 3 decimals, as in
        // "9.999", and a field shorter than 3 can have none.
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
            return "an N field has 0 decimals or at most its length - 2";
        return {};
    case 'D':
        return f.length == 8 ? std::string() : "a D field is 8 long";
    case 'L':
        return f.length == 1 ? std::string() : "an L field is 1 long";
    case 'M':
        return f.length == 10 ? std::string() : "an M field is 10 long";
    default:
        return "the type must be one of C N D L M";
    }
}

} // namespace

DbfField parseFieldSpec(std::string_view spec)
{
    // Only builds the error; the callers throw it.
    auto fail = [&](const std::string &why) -> DbfError {
        return DbfError("Bad field spec \"" + std::string(spec) + "\": " + why);
    };
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t p = spec.find(';', start);
        // The last part has no ";" after it and runs to the end. A trailing ";" adds an empty
        // fifth part, which the count below refuses.
        parts.push_back(spec.substr(start, p == std::string_view::npos ? p : p - start));
        if (p == std::string_view::npos)
            break;
        start = p + 1;
    }
    if (parts.size() != 4)
        throw fail("expected NAME;TYPE;LENGTH;DECIMALS");

    DbfField f;
    std::string_view name = trimmed(parts[0]);
    // Cut before the check, so characters past the tenth are not looked at: "CUSTOMER_NAME"
    // becomes "CUSTOMER_N".
    if (name.size() > 10)
        name = name.substr(0, 10);
    if (std::string why = nameFault(name); !why.empty())
        throw fail(why);
    for (char c : name)
        f.name += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    std::string_view type = trimmed(parts[1]);
    if (type.size() != 1)
        throw fail("the type must be one of C N D L M");
    f.type = type[0];
    if (f.type >= 'a' && f.type <= 'z')
        f.type = char(f.type - 'a' + 'A');
    if (!parseInt(parts[2], f.length))
        throw fail("the length is not a number");
    if (!parseInt(parts[3], f.decimals))
        throw fail("the decimals are not a number");
    // A spec may ask for a C field of at most 254, while storedFieldFault accepts 255.
    if (std::string why = shapeFault(f, 254); !why.empty())
        throw fail(why);
    return f;
}

// Takes the field as it stands, without cutting the name or raising the type, and returns the
// reason instead of throwing; empty means no fault.
std::string storedFieldFault(const DbfField &field)
{
    if (field.name.size() > 10)
        return "the name is longer than 10 characters";
    if (std::string why = nameFault(field.name); !why.empty())
        return why;
    return shapeFault(field, 255);
}

// The mantissa for toDecimals places. Dropped places round to nearest, halves away from zero:
// 12345 with 2 decimals (123.45) becomes 1235 for 1 decimal, and -12345 becomes -1235.
std::int64_t DbfNumber::scaled(int toDecimals) const
{
    __int128 v = mantissa;
    int diff = toDecimals - decimals;
    if (diff > 0) {
        for (int i = 0; i < diff; ++i) {
            v *= 10;
            // Tested after each step, so v is within 64 bits before the next multiplication and
            // cannot overflow its 128.
            if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
                throw DbfError("Number too large to scale to " + std::to_string(toDecimals) + " decimals");
        }
    } else if (diff < 0 && diff >= -18) {
        // Fewer places, in 64 bits (a 128-bit division is a library call): the same quotient.
        std::int64_t div = 1;
        // At most 18 rounds: 10^18 is the largest power of ten a signed 64-bit integer holds.
        for (int i = 0; i < -diff; ++i)
            div *= 10;
        std::int64_t q = mantissa / div;
        std::int64_t r = mantissa % div;
        // The remainder takes the sign of the mantissa; the rounding test needs its size.
        if (r < 0)
            r = -r;
        // The same as 2 * r >= div. The sign comes from the mantissa because q may be 0: -5 with
        // one place dropped has q 0 and r 5, and gives -1.
        if (r >= div - r)
            q += mantissa < 0 ? -1 : 1;
        return q;
    } else if (diff < 0) {
        __int128 div = 1;
        for (int i = 0; i < -diff; ++i)
            div *= 10;
        __int128 q = v / div;
        __int128 r = v % div;
        if (r < 0)
            r = -r;
        if (2 * r >= div)
            q += v < 0 ? -1 : 1;
        v = q;
    }
    return std::int64_t(v);
}

// Reads an optional sign, digits and at most one point, with blanks around them: "-12.50" gives
// mantissa -1250 with 2 decimals. Blank text is marked empty, anything else unreadable or too
// large invalid.
DbfNumber decodeNumber(std::string_view raw)
{
    DbfNumber n;
    std::string_view s = trimmed(raw);
    if (s.empty()) {
        n.empty = true;
        return n;
    }
    size_t i = 0;
    bool negative = false;
    if (s[i] == '-' || s[i] == '+') {
        negative = s[i] == '-';
        ++i;
    }
    __int128 v = 0;
    int digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        // A second point falls through to the digit test and makes the number invalid.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            n.invalid = true;
            n.decimals = 0;
            return n;
        }
        v = v * 10 + (c - '0');
        ++digits;
        if (point)
            ++n.decimals;
        // Checked before the sign is applied, so the lowest 64-bit value, -2^63, is refused as
        // well.
        if (v > std::numeric_limits<std::int64_t>::max()) {
            n.invalid = true;
            n.decimals = 0;
            return n;
        }
    }
    // A sign or a point alone is not a number.
    if (digits == 0) {
        n.invalid = true;
        n.decimals = 0;
        return n;
    }
    n.mantissa = std::int64_t(negative ? -v : v);
    return n;
}

// Writes exactly field.length bytes to to, right-aligned and without a closing zero byte. On
// false, to is untouched and why, when given, holds the reason. For a field of 8,2 the value 12345
// with 1 decimal scales to 123450 and is written as " 1234.50".
bool encodeNumber(const DbfField &field, std::int64_t mantissa, int decimals, char *to, std::string *why)
{
    std::int64_t v = mantissa;
    if (decimals != field.decimals) {
        DbfNumber n;
        n.mantissa = mantissa;
        n.decimals = decimals;
        try {
            v = n.scaled(field.decimals);
        } catch (const DbfError &) {
            if (why)
                *why = "the value does not fit the field";
            return false;
        }
    }
    const bool negative = v < 0;
    const auto magnitude = static_cast<unsigned long long>(v);
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in int64_t.
    unsigned long long a = negative ? 0ULL - magnitude : magnitude;
    // The text's length first: the digits (at least one before the point), the point, the sign.
    const int places = std::clamp(field.decimals, 0, 255);
    static constexpr auto powers = [] {
        std::array<unsigned long long, 20> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    // Zero still counts as one digit; 12345 passes 10, 100, 1000 and 10000 and so has 5.
    int digits = 1;
    while (digits < int(powers.size()) && a >= powers[std::size_t(digits)])
        ++digits;
    // Small values need leading zeros: 5 with 2 places has one digit but takes places + 1 = 3 and
    // the point, 4 bytes for "0.05".
    const std::size_t length =
        std::size_t(std::max(digits, places + 1)) + (places > 0 ? 1 : 0) + (negative ? 1 : 0);
    if (length > std::size_t(field.length)) {
        if (why) {
            // The digits from the right, the point after the decimals, as the message shows them.
            std::string text;
            // Uses up a, which is no longer needed on this path. The made <= places test supplies
            // the zeros of "0.05".
            for (int made = 0; a != 0 || made <= places; ++made) {
                if (places > 0 && made == places)
                    text.insert(text.begin(), '.');
                text.insert(text.begin(), char('0' + a % 10));
                a /= 10;
            }
            if (negative)
                text.insert(text.begin(), '-');
            *why = "the value " + text + " does not fit the field (" + std::to_string(field.length) + "," +
                   std::to_string(field.decimals) + ")";
        }
        return false;
    }
    // Written in place from the right, two digits at a time: the decimals, the point, at least one
    // digit before it; the blanks before the text.
    static constexpr auto pairs = [] {
        // Holds "00" to "99" one after another; the pair for i starts at 2 * i.
        std::array<char, 200> p{};
        for (std::size_t i = 0; i < 100; ++i) {
            p[2 * i] = char('0' + i / 10);
            p[2 * i + 1] = char('0' + i % 10);
        }
        return p;
    }();
    char *at = to + field.length;
    auto twoDigits = [&at, &a] {
        at -= 2;
        std::memcpy(at, &pairs[std::size_t(a % 100) * 2], 2);
        a /= 100;
    };
    int left = places;
    for (; left >= 2; left -= 2)
        twoDigits();
    // An odd number of places leaves one decimal, the one next to the point.
    if (left == 1) {
        *--at = char('0' + a % 10);
        a /= 10;
    }
    if (places > 0)
        *--at = '.';
    while (a >= 100)
        twoDigits();
    // Here a is below 100. A single digit, 0 included, is written alone, so no leading zero
    // appears before larger numbers.
    if (a >= 10)
        twoDigits();
    else
        *--at = char('0' + a);
    if (negative)
        *--at = '-';
    // The length check above guarantees that at has not passed to.
    std::memset(to, ' ', std::size_t(at - to));
    return true;
}

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool isCalendarDate(int year, int month, int day)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be in range before it indexes days.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    int last = days[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= last;
}

// Reads YYYYMMDD: "20240229" gives 2024, 2, 29, while "20230229" is marked invalid with all three
// parts 0. Blank text returns the default date, not an invalid one.
DbfDate decodeDate(std::string_view raw)
{
    DbfDate d;
    if (isBlank(raw))
        return d;
    d.empty = false;
    if (raw.size() != 8) {
        d.invalid = true;
        return d;
    }
    for (char c : raw) {
        if (c < '0' || c > '9') {
            d.invalid = true;
            return d;
        }
    }
    auto num = [&](size_t pos, size_t len) {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i)
            v = v * 10 + (raw[i] - '0');
        return v;
    };
    d.year = num(0, 4);
    d.month = num(4, 2);
    d.day = num(6, 2);
    if (!isCalendarDate(d.year, d.month, d.day)) {
        d.invalid = true;
        d.year = d.month = d.day = 0;
    }
    return d;
}

// Only the first byte counts; a blank, "?" or any other byte reads as false.
bool decodeLogical(std::string_view raw)
{
    if (raw.empty())
        return false;
    char c = raw[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

} // namespace norvik::dbf
