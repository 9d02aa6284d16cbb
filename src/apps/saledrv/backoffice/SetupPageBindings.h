#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The payment, clerk, reason and club setup without windows, on the started till:
// TPaymentSettings (Load, Get|Control, Set|Control|Value, Save), TClerkSetup (List, New,
// Edit|Code, Save, Delete|Code, Drawers; members Code, Name, Active, Drawer, Reports, Options),
// TReasonList (Show|Type, Rows, Add, Edit|Row|Text, Remove|Row) and TClubSetup (Open, Insert with
// its prompt answered by "answer|", PriceLevel, SetPriceLevel|Level, Set|Field|Value, Post, Close).
void BindSetupPages(SaleDriver &driver, DriverTill &till);

} // namespace norvik
