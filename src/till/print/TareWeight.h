#pragma once

#include "till/foundation/base/KavTypes.h"

namespace norvik {

class TPosPrinter;

// What the "Scale" dialog does: weigh an item and print a weight slip on the receipt printer, or
// take a tare weight that the sale engine subtracts from the next weighed item. The weight comes
// from the sale controller's weight request; boxes, the number prompt and today's date come from
// the hub of the print-job component's foundation, the tare goes to its sale values. Main thread.
class TareWeight {
public:
    TareWeight(TPosPrinter &Printer, TGetCurrencyEvent GetWeight);

    // A weight of 0 or more prints a slip: today "dd/mm/yyyy" and "Weight:" with the quantity, tall,
    // then the cut, as one receipt job of one copy. An error code (below 0) shows "Item did not
    // weigh correctly" and prints nothing. False for an error code.
    bool Weigh();
    // Asks "Enter Tare" on the number pad (from 0, no negatives); the answer becomes the tare.
    void Tare();

private:
    TPosPrinter &m_printer;
    TGetCurrencyEvent m_getWeight;
};

} // namespace norvik
