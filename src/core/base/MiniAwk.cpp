/*
 * Splits a line by recording where each field starts and how long it is; the bytes are copied out
 * only when GetField is called. Parse works out the separator afresh, then either closes a field
 * at each separator or collects runs of non-blank bytes. Both ways fill the same 1-based position
 * tables, which refer to the parser's own m_line.
 */
#include "MiniAwk.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>
#include <stdexcept>

namespace norvik {

namespace {

[[noreturn]] void tooManyFields()
{
    throw std::range_error("Line has more than 255 fields");
}

// The separator byte in force, and whether runs of blanks separate fields.
char effectiveSeparator(const QByteArray &separator, bool &blankRuns)
{
    blankRuns = separator.isEmpty();
    if (blankRuns)
        return ' ';
    char first = separator[0];
    if (first == '^' && separator.size() >= 2) {
        // "^I" gives 73 - 64 = 9, the tab. A lone "^" fails the size test and separates as itself.
        char c = separator[1];
        if ((c >= 'A' && c <= 'Z') || c == '[' || (c >= 'a' && c <= 'z'))
            return char(c - 64);
        return '^';
    }
    return first;
}

} // namespace

TAwkParser::TAwkParser(const QByteArray &separator, const QByteArray &line)
    : m_separator(separator)
{
    Parse(line);
}

void TAwkParser::Parse(const QByteArray &line)
{
    // Positions are stored as int32_t, so a longer line is refused before its size is narrowed.
    if (line.size() > std::numeric_limits<int32_t>::max()) {
        m_line.clear();
        m_count = 0;
        throw std::range_error("Line too long to split");
    }
    bool blankRuns = false;
    const char sep = effectiveSeparator(m_separator, blankRuns);
    m_line = line;
    const char *base = m_line.constData();
    const int32_t size = int32_t(m_line.size());
    // The number of the field being filled; slot 0 of the tables stays unused.
    int f = 1;

    if (!blankRuns) {
        // One field per separator, empty fields included.
        int32_t fieldStart = 0;
        auto separatorAt = [&](int32_t at) {
            // An empty field takes the separator's own position.
            m_starts[f] = (at == fieldStart ? at : fieldStart) + 1;
            m_lengths[f] = at - fieldStart;
            // Checked before the next slot is written, as the tables end at index 255. N
            // separators make N + 1 fields, so 254 fit and the 255th throws even at the end of the
            // line.
            if (++f > MaxFields) {
                m_line.clear();
                m_count = 0;
                tooManyFields();
            }
            fieldStart = at + 1;
        };
        int32_t i = 0;
#ifdef __SSE2__
        // Sixteen bytes at a time: protocol fields are short, so one library call per field
        // would cost more than the scan itself.
        const __m128i needle = _mm_set1_epi8(sep);
        for (; i + 16 <= size; i += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + i));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, needle)));
            // Each set bit marks a separator, the lowest being the earliest byte. With separators
            // at bytes 3 and 7 the mask is 0x88: the first pass reports 3 and clears that bit, the
            // second reports 7.
            while (mask) {
                separatorAt(i + __builtin_ctz(mask));
                mask &= mask - 1;
            }
        }
#endif
        // Takes the last bytes that do not fill a chunk, or the whole line without SSE2.
        for (; i < size; ++i)
            if (base[i] == sep)
                separatorAt(i);
        // What follows the last separator is a field too. "a;b;" split at ";" has three fields,
        // the third empty with start 0, whereas an empty field in the middle keeps a position.
        if (fieldStart < size) {
            m_starts[f] = fieldStart + 1;
            m_lengths[f] = size - fieldStart;
        } else {
            m_starts[f] = 0;
            m_lengths[f] = 0;
        }
        m_count = size == 0 ? 0 : f;
        return;
    }

    // Blank runs: fields are the runs of other bytes.
    bool inField = false;
    m_starts[1] = 0;
    m_lengths[1] = 0;
    for (int32_t i = 0; i < size; ++i) {
        if (base[i] == sep) {
            if (inField) {
                inField = false;
                ++f;
            }
        } else if (inField) {
            ++m_lengths[f];
        } else {
            // Tested only when a field begins, so blanks after field 255 do no harm.
            if (f > MaxFields) {
                m_line.clear();
                m_count = 0;
                tooManyFields();
            }
            m_starts[f] = i + 1;
            m_lengths[f] = 1;
            inField = true;
        }
    }
    // Outside a field, f is already the number of the next one. " ab  c " ends with f at 3 and
    // counts 2; a blank or empty line goes from 1 to 0.
    if (!inField)
        --f;
    m_count = f;
    if (f < MaxFields) {
        m_starts[f + 1] = 0;
        m_lengths[f + 1] = 0;
    }
}

QByteArray TAwkParser::GetField(int n) const
{
    if (n == 0)
        return m_line;
    // The length test also catches a trailing empty field, whose start of 0 would otherwise become
    // position -1 below.
    if (n < 0 || n > m_count || m_lengths[n] == 0)
        return QByteArray();
    return m_line.mid(m_starts[n] - 1, m_lengths[n]);
}

} // namespace norvik
