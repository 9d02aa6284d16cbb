#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TSurchargeEdit, the surcharge and discount days without windows: Show, Close (the pack's result),
// Insert, CellClick|Store|Date|% (the date editor is an "ask|Date Editor|yyyymmdd" prompt; a blank
// or unreadable answer cancels it), Post, Delete and Rows ("store|yyyymmdd|perc" joined by ";").
void BindSurchargeEditor(SaleDriver &driver, DriverTill &till);

} // namespace norvik
