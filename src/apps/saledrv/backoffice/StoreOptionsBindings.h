#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TStoreOptions, the store options page without windows: Load, Get|Control, Set|Control|Value,
// Center|Tag, ShowDiscount|N, ChangeStore|Entry, ChangeOffer|Entry, TestConnection and Save (false
// after its box, nothing written). Load makes the object on the started till; the others need it.
void BindStoreOptions(SaleDriver &driver, DriverTill &till);

} // namespace norvik
