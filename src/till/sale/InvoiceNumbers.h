#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

namespace norvik {

// Invoice numbers of charge sales: the setup row's next number, moved past the numbers already in
// the invoice table. Numbers run from 1 (0 only when the setup row holds it) to 9999999, the
// largest that fits the seven characters of an order reference, and then start at 1 again.
struct InvoiceNumber {
    static constexpr int Largest = 9999999;

    int Invoice = 0;  // the sale's invoice number
    int Next = 0;     // what the setup row holds afterwards
    bool Reset() const { return Next == 1; }

    // Invoice: the first number from Start on that Taken does not know, wrapping after Largest;
    // Next follows it. Throws NoFreeInvoiceNumber when a whole round finds every number taken.
    static InvoiceNumber Allocate(int Start, const std::function<bool(int)> &Taken);
    // The number after N.
    static int After(int N) { return N < Largest ? N + 1 : 1; }
};

class NoFreeInvoiceNumber : public std::runtime_error {
public:
    NoFreeInvoiceNumber() : std::runtime_error("No free invoice number") {}
};

} // namespace norvik
