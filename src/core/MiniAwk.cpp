/*
 * Splits a line into numbered fields in the manner of awk. Parse keeps its own copy of the line
 * and records a one-based start and a length for each field; GetField then cuts the bytes out of
 * that copy on demand. An empty separator selects blank runs, while a given one ends a field at
 * each occurrence.
 */
#include "MiniAwk.h"

#include <cstring>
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
    // A caret and a letter name a control byte: "^I" gives 73 - 64 = 9, a tab. A caret followed by
    // something else is the separator itself.
    if (first == '^' && separator.size() >= 2) {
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
    int f = 1;

    if (!blankRuns) {
        // One field per separator, empty fields included.
        int32_t pos = 0;
        while (pos < size) {
            const void *hit = std::memchr(base + pos, sep, size_t(size - pos));
            if (!hit)
                break;
            const int32_t at = int32_t(static_cast<const char *>(hit) - base);
            // An empty field takes the separator's own position.
            m_starts[f] = (at == pos ? at : pos) + 1;
            m_lengths[f] = at - pos;
            if (++f > MaxFields) {
                m_line.clear();
                m_count = 0;
                tooManyFields();
            }
            pos = at + 1;
        }
        // Bytes after the last separator form the last field. A line ending in a separator gets an
        // empty last field with start 0, so "a,b," counts three fields.
        if (pos < size) {
            m_starts[f] = pos + 1;
            m_lengths[f] = size - pos;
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
    // After a trailing blank, f already points past the last field: "a b " leaves f at 3 and the
    // count becomes 2.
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
    // Field 0 is the whole line; a number outside the fields found gives empty bytes, not an
    // error.
    if (n == 0)
        return m_line;
    if (n < 0 || n > m_count || m_lengths[n] == 0)
        return QByteArray();
    return m_line.mid(m_starts[n] - 1, m_lengths[n]);
}

} // namespace norvik
