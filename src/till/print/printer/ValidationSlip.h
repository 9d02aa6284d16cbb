#pragma once

#include <QByteArray>

namespace norvik {

class TPosPrinter;

// The validation slip: the current sale's lines marked for validation (LVALD) printed on a slip
// that the clerk puts into printer 2, a serial slip printer ([Print] Port2 at [Print] ValidBaud,
// owner "PrintValidationSlip"). The slip goes straight to the port, not through the spool. It reads
// the sale, its tender totals and hub values, the clerk and the settings of the modules the print
// component was built over. Main thread only.
namespace ValidationSlip {

inline constexpr const char *Owner = "PrintValidationSlip";

// The slip's bytes: ESC "c40", the header (store and till, sale number and time, clerk, the tenders
// that are not 0, an empty line), per validation line its code (ShowPlu), "qty x description" and
// amount, and its discount, then ESC "q" CR; lines end CR LF. Empty for a sale without validation
// lines. Data text is made plain (no printer codes).
QByteArray Text(TPosPrinter &Printer);

// Prints the slip of the current sale. Without validation lines nothing is opened, shown or sent.
// A port held by another owner raises EKavCommDriver before anything prints (the document that
// fired the slip ends). A port that does not open writes a status-log line and shows "Could not
// open the validation printer on <port>." (the caller's document goes on); otherwise the clerk is
// asked to insert the slip, then the bytes go out and the port is freed.
void Print(TPosPrinter &Printer);

} // namespace ValidationSlip

} // namespace norvik
