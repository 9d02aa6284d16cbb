#pragma once

#include "core/base/Currency.h"

#include <QByteArray>

namespace norvik {

// The number formats of the back-office reports, from the Currency integer (never a double).
// Every rounding here is of the exact decimal value, halves away from zero.
class ReportFormat {
public:
    // The value with `decimals` places (0 to 4), right-aligned in at least `width` characters (a
    // wider number widens the text). A value that rounds to zero carries no sign: "0.00".
    static QByteArray fixed(Currency value, int decimals, int width);
    // fixed() appended to Out (no text of its own is made: for lines built by the thousand).
    static void appendFixed(QByteArray &Out, Currency value, int decimals, int width);
    // fixed() written at To (room for max(width, 22) bytes), for lines built on the stack; the end
    // of what was written.
    static char *writeFixed(char *To, Currency value, int decimals, int width);
    // a / b to 4 places (the exact 128-bit quotient); 0 when b is 0.
    static Currency quotient(Currency a, Currency b);
    // value x 100 / base rounded once to 0.1 (a percentage); 0 when base is 0.
    static Currency ratio(Currency value, Currency base);
    // The ratio column: "  %3.0f" from 100 up, otherwise " %4.1f".
    static QByteArray ratioText(Currency ratio);
    static void appendRatioText(QByteArray &Out, Currency ratio);
};

} // namespace norvik
