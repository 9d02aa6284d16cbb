#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TCalc: the sales-summary rows, transaction headers and lines, item and stock statistics.
void BindCalc(SaleDriver &driver, DriverTill &till);

} // namespace norvik
