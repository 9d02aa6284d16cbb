#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// THappyHourEdit, the store's happy hours without windows: Show, Close, Insert, Locate|Name,
// Controls (enabled|active|days|start|end|level|menu), Days|Mask, Times|Start|End ("hhmm"),
// Level|N, Menu|MenuNo ("X": no menu change), Active|Bool and Rename. Prompts and boxes go through
// the driver's user side.
void BindHappyHourEditor(SaleDriver &driver, DriverTill &till);

} // namespace norvik
