/*
 * Converts between Windows-1252 bytes and UTF-16. The two single-character functions share the
 * High table for bytes 0x80 to 0x9F, and the text functions apply them character by character.
 */
#include "Cp1252.h"

namespace norvik::Cp1252 {

namespace {

constexpr char16_t High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char16_t byteToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return High[byte - 0x80];
    return char16_t(byte);
}

int unicodeToByte(char16_t ch)
{
    // U+0080 to U+009F must go through the table: U+0081 is found at entry 1, while U+0080 is not
    // there and gives -1.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i)
        if (High[i] == ch)
            return 0x80 + i;
    return -1;
}

QString toUnicode(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(byteToUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QByteArray fromUnicode(QStringView text, bool *lossy)
{
    QByteArray out;
    out.reserve(text.size());
    bool lost = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t ch = text[i].unicode();
        int b = unicodeToByte(ch);
        if (b < 0) {
            lost = true;
            out.append('?');
            // A surrogate pair is one character, so its second half is skipped and it leaves one
            // "?" instead of two.
            if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        } else {
            out.append(char(b));
        }
    }
    if (lossy)
        *lossy = lost;
    return out;
}

} // namespace norvik::Cp1252
