#include "InvoiceNumbers.h"

namespace norvik {

InvoiceNumber InvoiceNumber::Allocate(int Start, const std::function<bool(int)> &Taken)
{
    int n = Start < 0 || Start > Largest ? 1 : Start;
    // 0 is given out once when the setup row holds it; the round itself runs over 1 .. Largest.
    if (n == 0) {
        if (!Taken(0))
            return {0, 1};
        n = 1;
    }
    const int first = n;
    while (Taken(n)) {
        n = After(n);
        if (n == first)
            throw NoFreeInvoiceNumber();
    }
    return {n, After(n)};
}

} // namespace norvik
