#pragma once

#include <QByteArrayView>
#include <cstring>

namespace norvik {

// A name that a peer may turn into a file name: 1 to maxLength bytes, none of them a control byte, a
// blank, ".", the broken bar, or one of / \ : * ? " < > |.
inline bool IsSafeName(QByteArrayView name, int maxLength)
{
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == 0xA6 || std::strchr("./\\:*?\"<>|", ch))
            return false;
    }
    return true;
}

} // namespace norvik
