/*
 * Puts a mutex around FifoBuffer to make the byte queue TFifo, and holds small text, token and
 * rounding routines. A TFifo method holds the lock for its one call only, so another thread may
 * change the queue between, say, Available and Read. The token routines build on each other:
 * NextTokenCurrency uses NextTokenUpper, which uses NextToken, which cuts at the TokenSeparator
 * set at that moment.
 */
#include "MiscFuncs.h"
#include "MiscFuncsDetail.h"

#include "ByteText.h"

#include <cmath>
#include <stdexcept>

namespace norvik {

int64_t TFifo::Available() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Available();
}

int64_t TFifo::Write(const void *buffer, int64_t count)
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Write(buffer, count);
}

int64_t TFifo::Read(void *buffer, int64_t count)
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Read(buffer, count);
}

int64_t TFifo::Peek(void *buffer, int64_t count) const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Peek(buffer, count);
}

int64_t TFifo::FindByte(uint8_t value) const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.FindByte(value);
}

// The lock is released on return, while the caller still writes through the pointer; that is why
// no other call may come before the bytes are filled.
char *TFifo::Reserve(int64_t size)
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Reserve(size);
}

int64_t TFifo::ReadPos() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.ReadPos();
}

int64_t TFifo::WritePos() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.WritePos();
}

int64_t TFifo::BlockSize() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.BlockSize();
}

int64_t TFifo::Capacity() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Capacity();
}

namespace MiscFuncs {

TAppLock AppLock;
TStopWatch StopWatch;
std::atomic<char> TokenSeparator{'\0'};

QByteArray TextBefore(QByteArrayView text, QByteArrayView sub)
{
    qsizetype at = sub.isEmpty() ? -1 : text.indexOf(sub);
    return at < 0 ? QByteArray() : text.first(at).toByteArray();
}

QByteArray TextAfter(QByteArrayView text, QByteArrayView sub)
{
    // An empty sub counts as not found and then gives the whole text. With text "ABCDE" and sub
    // "xyz", from is 2 and the result "CDE".
    qsizetype at = sub.isEmpty() ? -1 : text.indexOf(sub);
    qsizetype from = at < 0 ? std::max<qsizetype>(sub.size() - 1, 0) : at + sub.size();
    return from >= text.size() ? QByteArray() : text.sliced(from).toByteArray();
}

QByteArray PadLeftChar(const QByteArray &text, int len, char ch)
{
    return text.size() >= len ? text : QByteArray(len - text.size(), ch) + text;
}

QByteArray PadLeft(const QByteArray &text, int len)
{
    return PadLeftChar(text, len, ' ');
}

QByteArray PadRight(const QByteArray &text, int len)
{
    return text.size() >= len ? text : text + QByteArray(len - text.size(), ' ');
}

bool IsBlank(QByteArrayView text)
{
    return isBlankBytes(text);
}

} // namespace MiscFuncs

namespace detail {

QByteArray nextToken(QByteArray &text, char separator)
{
    // Two separators in a row give an empty token: "A;;B" cut at ";" yields "A", "", "B".
    qsizetype at = text.indexOf(separator);
    QByteArray token;
    if (at < 0) {
        token = text;
        text.clear();
    } else {
        token = text.left(at);
        text.remove(0, at + 1);
    }
    return token;
}

} // namespace detail

namespace MiscFuncs {

QByteArray NextToken(QByteArray &text)
{
    return detail::nextToken(text, TokenSeparator.load());
}

QByteArray NextTokenUpper(QByteArray &text)
{
    return upperAscii(trimBytes(NextToken(text)));
}

Currency NextTokenCurrency(QByteArray &text)
{
    // Works on a copy and assigns text only after the parse, so a throw leaves the caller's text
    // whole.
    QByteArray rest = text;
    QByteArray token = NextTokenUpper(rest);
    Currency value;
    if (!token.isEmpty())
        value = Currency::parse(std::string_view(token.constData(), size_t(token.size())));
    text = rest;
    return value;
}

int64_t RoundInt64(long double value)
{
    // The range is tested before the cast, because converting an out-of-range value to int64_t is
    // undefined.
    long double r = std::nearbyint(value);
    // 2^63 is exact in long double; the range is [-2^63, 2^63).
    if (!std::isfinite(r) || r < -9223372036854775808.0L || r >= 9223372036854775808.0L)
        throw std::range_error("Value out of the 64-bit integer range");
    return int64_t(r);
}

} // namespace MiscFuncs

} // namespace norvik
