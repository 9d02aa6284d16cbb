#pragma once

namespace norvik {

class SaleDriver;

// TCalc: the sales-summary rows, transaction headers and lines, item and stock statistics.
void BindCalc(SaleDriver &driver);

} // namespace norvik
