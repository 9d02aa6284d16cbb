/*
 * Prints the validation slip through ValidationSlip; once the component is freed, nothing happens.
 */
#include "Printer.h"

#include "till/print/printer/KavPrint.h"
#include "till/print/printer/ValidationSlip.h"

namespace norvik {

void TfPrinter::PrintValidationSlip()
{
    if (PosPrinter)
        ValidationSlip::Print(*PosPrinter);
}

} // namespace norvik
