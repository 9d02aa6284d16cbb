#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

namespace norvik {

// Splits one line of CP1252 bytes into numbered fields, awk style: field 0 is the whole line,
// fields 1..Count the pieces between separators. Positions and lengths count bytes.
//
// Separator: empty = runs of blanks separate fields; "^X" = the control character X - 64 for
// X in A-Z, "[" or a-z ("^I" tab, "^a" "!"), "^" itself for any other X; otherwise the first byte.
// A line of more than 255 fields throws std::range_error and leaves the parser empty.
class TAwkParser {
public:
    static constexpr int MaxFields = 255;

    TAwkParser() = default;
    TAwkParser(const QByteArray &separator, const QByteArray &line);

    const QByteArray &Separator() const { return m_separator; }
    // Takes effect at the next Parse.
    void SetSeparator(const QByteArray &separator) { m_separator = separator; }

    void Parse(const QByteArray &line);

    // 0 = the whole line; past Count (or negative) an empty text.
    QByteArray GetField(int n) const;

    const QByteArray &Line() const { return m_line; }
    int Count() const { return m_count; }
    // 1-based byte position of field n in Line (0 when the field has none) and its length.
    int Start(int n) const { return n >= 1 && n <= m_count ? m_starts[n] : 0; }
    int Length(int n) const { return n >= 1 && n <= m_count ? m_lengths[n] : 0; }

private:
    QByteArray m_separator;
    QByteArray m_line;
    int m_count = 0;
    std::array<int32_t, MaxFields + 1> m_starts{};
    std::array<int32_t, MaxFields + 1> m_lengths{};
};

} // namespace norvik
