#pragma once

#include "till/sale/values/KavSellItem.h"

#include <QString>
#include <functional>

namespace norvik {

class TDbfDataSet;

// Parked-sale rows: a sale's lines and part payments written to and read from the rows of a
// parked-sale table or transfer file. Main thread only.

// The current row of a parked-sale table from one line, and one line (cleared) from it.
void SaveParkedLine(const TISell &Line, TDbfDataSet &Table, const TParkStamp &Stamp);
void LoadParkedLine(TISell &Line, const TDbfDataSet &Table);
// The same for one part payment.
void SaveParkedPartPay(const TIPartPay &Pay, TDbfDataSet &Table, const TParkStamp &Stamp);
void LoadParkedPartPay(TIPartPay &Pay, const TDbfDataSet &Table);

// The values of the whole sale that every parked row carries.
TParkStamp ParkStamp(TSell &Sale);
// "Sale cannot be parked: <field> of line <n> does not fit." for the first value that would not
// fit its parked-row field (as wide as in Layout, the open transfer file, when given); empty when
// every value fits.
QString ParkMisfit(TSell &Sale, TDbfDataSet *Layout = nullptr);
// Save appends one row per line and part payment, merged by their sort keys; Load reads from the
// current row to the end. Progress gets the rows done.
void SaveParkedSale(TSell &Sale, TDbfDataSet &Table, const std::function<void(int)> &Progress = {});
void LoadParkedSale(TSell &Sale, TDbfDataSet &Table, bool Append,
                    const std::function<void(int)> &Progress = {});

} // namespace norvik
