#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// EntryConversions: the forms' number conversions (PercentStrToCurr, QtyToStr and DollarsToStr with
// the site's decimals).
void BindConversions(SaleDriver &driver, DriverTill &till);

} // namespace norvik
