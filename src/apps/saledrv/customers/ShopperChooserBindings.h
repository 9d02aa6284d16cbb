#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The frequent-shopper chooser and history without windows, on the started till: TShopperChooser
// (Begin, Scan|Text, Search|Account|Surname|FirstName|Phone, Select, End|OK or Abort, Create with
// its prompt answered by "answer|", Delete|Account, State) and TShopperHistory (Copy|Count,
// Lines|Count). Each answers the chooser's state: page, tab, result, "Account Not Found" and row.
void BindShopperChooser(SaleDriver &driver, DriverTill &till);

} // namespace norvik
