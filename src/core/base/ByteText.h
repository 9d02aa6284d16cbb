#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace norvik {

// Bytes up to the blank (controls included) count as blank, as the protocol's trim does.
inline bool isBlankByte(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// The bytes without blanks and control bytes at both ends.
inline QByteArray trimBytes(QByteArrayView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlankByte(text[b]))
        ++b;
    while (e > b && isBlankByte(text[e - 1]))
        --e;
    return text.sliced(b, e - b).toByteArray();
}

inline bool isBlankBytes(QByteArrayView text)
{
    for (char c : text)
        if (!isBlankByte(c))
            return false;
    return true;
}

// a-z to A-Z; other bytes as they are.
inline QByteArray upperAscii(QByteArray text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return text;
}

} // namespace norvik
