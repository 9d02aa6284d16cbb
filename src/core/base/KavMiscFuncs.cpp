/*
 * Money rounding, token, padding and month-name helpers, and a walk over QObject ownership trees.
 * RoundMoney rounds to cents or ten cents, the five-cent rule is built on it, and RoundCashPayment
 * chooses between the two by asking an installed provider. That provider is shared between threads
 * behind a mutex; with none installed, the five-cent rule applies.
 */
#include "KavMiscFuncs.h"

#include "ByteText.h"
#include "Exceptions.h"
#include "MiscFuncsDetail.h"

#include <mutex>

namespace norvik {

namespace KavMiscFuncs {

TAppLock AppLock;
TStopWatch StopWatch;
std::atomic<char> TokenSeparator{'\0'};

namespace {

std::mutex hookMutex;
CashRoundingProvider cashRoundingProvider;

constexpr const char *ShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *LongMonths[12] = {"January", "February", "March", "April", "May", "June", "July",
                                        "August", "September", "October", "November", "December"};

// classType filters only the callback: a recursive walk still goes down through objects that do
// not match. Recursion passes visitNode as true, so only the root can be left out. Without
// recursion the direct children are visited in list order, and parentsFirst only places the root
// before or after them.
void walk(QObject *node, bool visitNode, const QMetaObject *classType, bool recursive, bool parentsFirst,
          const std::function<void(QObject *)> &callback)
{
    auto matches = [classType](QObject *o) { return !classType || o->metaObject()->inherits(classType); };
    if (visitNode && parentsFirst && matches(node))
        callback(node);
    // A copy: the callback may reparent or delete what it is given.
    const QObjectList children = node->children();
    for (QObject *child : children) {
        if (recursive)
            walk(child, true, classType, recursive, parentsFirst, callback);
        else if (matches(child))
            callback(child);
    }
    if (visitNode && !parentsFirst && matches(node))
        callback(node);
}

} // namespace

QByteArray NextToken(QByteArray &text)
{
    return detail::nextToken(text, TokenSeparator.load());
}

QByteArray NextTokenUpper(QByteArray &text)
{
    return upperAscii(trimBytes(NextToken(text)));
}

QByteArray PadRightChar(const QByteArray &text, int len, char ch)
{
    // A text of len bytes or more comes back whole, uncut.
    return text.size() >= len ? text : text + QByteArray(len - text.size(), ch);
}

QByteArray PadRightFixed(const QByteArray &text, int len)
{
    // The cut handles a longer text: "abcdef" with len 4 gives "abcd".
    return len <= 0 ? QByteArray() : PadRight(text, len).left(len);
}

QByteArray RepeatText(const QByteArray &text, int count)
{
    return count <= 0 ? QByteArray() : text.repeated(count);
}

Currency RoundMoney(int kind, Currency amount)
{
    // Raw units are 1/10000, so 100 is one cent and 1000 is ten cents. Kind 2 turns 1.005 into
    // 1.01; kind 1 turns 1.25 into 1.30 and -1.25 into -1.30.
    switch (kind) {
    case 2:
        return amount.roundTo(Currency::fromRaw(100), Rounding::HalfAwayFromZero);
    case 1:
        return amount.roundTo(Currency::fromRaw(1000), Rounding::HalfAwayFromZero);
    default:
        throw SilentAbort();
    }
}

Currency RoundCashFiveCent(Currency amount)
{
    const Currency fiveCents = Currency::fromRaw(500);
    // The digit is taken from the absolute value, so a refund picks the same branch as a sale of
    // the same size.
    int64_t cents = (amount.raw() < 0 ? -amount : amount).roundTo(Currency::fromRaw(100), Rounding::HalfEven)
                        .raw() / 100;
    int64_t lastDigit = cents % 10;
    // Shifting by five cents makes the ten-cent rounding land on a 5: 1.23 becomes 1.28, then
    // 1.30, then 1.25. Likewise 1.27 goes through 1.32 and 1.30 to 1.25, while 1.22 skips the
    // shift and gives 1.20.
    if (lastDigit >= 3 && lastDigit <= 7)
        return RoundMoney(1, amount + fiveCents) - fiveCents;
    return RoundMoney(1, amount);
}

void SetCashRoundingProvider(CashRoundingProvider provider)
{
    std::lock_guard lock(hookMutex);
    cashRoundingProvider = std::move(provider);
}

Currency RoundCashPayment(Currency amount)
{
    // The provider is copied under the lock and called after it is released, so it may itself call
    // SetCashRoundingProvider without a deadlock.
    CashRoundingProvider provider;
    {
        std::lock_guard lock(hookMutex);
        provider = cashRoundingProvider;
    }
    int rule = provider ? provider() : 0;
    return rule == 0 ? RoundCashFiveCent(amount) : RoundMoney(1, amount);
}

void ForEachComponent(QObject *root, const QMetaObject *classType, bool recursive, bool parentsFirst,
                      bool includeRoot, const std::function<void(QObject *)> &callback)
{
    if (root && callback)
        walk(root, includeRoot, classType, recursive, parentsFirst, callback);
}

QByteArray EnglishShortMonthName(int month)
{
    return month >= 1 && month <= 12 ? QByteArray(ShortMonths[month - 1]) : QByteArray();
}

QByteArray EnglishLongMonthName(int month)
{
    return month >= 1 && month <= 12 ? QByteArray(LongMonths[month - 1]) : QByteArray();
}

} // namespace KavMiscFuncs

} // namespace norvik
