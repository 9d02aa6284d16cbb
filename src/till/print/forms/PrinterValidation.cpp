#include "Printer.h"

#include "till/print/KavPrint.h"
#include "till/print/ValidationSlip.h"

namespace norvik {

void TfPrinter::PrintValidationSlip()
{
    if (PosPrinter)
        ValidationSlip::Print(*PosPrinter);
}

} // namespace norvik
