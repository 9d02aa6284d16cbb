#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

namespace norvik {

class TDM;
class TillUi;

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

// The setup row was locked at another terminal beyond the data module's tries: nothing was taken.
class InvoiceNumberInUse : public std::runtime_error {
public:
    InvoiceNumberInUse()
        : std::runtime_error("The invoice number is in use at another terminal. Please try again.")
    {
    }
};

// Takes the invoice number of a charge sale: NEXTINV of the setup table's first row, read and
// written back under that row's lock, moved past the numbers of the invoice table (INVNUMHD).
// A reset to 1 shows (through Ui) "Next Invoice number has been reset to 1.". Throws InvoiceNumberInUse when
// the lock is refused and NoFreeInvoiceNumber after a whole round; the setup row is then as it was.
// Both tables are closed on return.
InvoiceNumber TakeInvoiceNumber(TDM &Dm, TillUi &Ui);

} // namespace norvik
