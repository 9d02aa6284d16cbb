#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TButtonEdit, the touch-menu editor without windows: Open|MenuNo, Done, Current, Menus, Buttons,
// Items, one operation per editor action (AddMenu, DelMenu|MenuNo, ... ShowSellArea|ClientWidth)
// and the layout arithmetic (SpeedButtons|PanelWidth, SampleColumns|ClientWidth). Prompts and
// boxes go through the driver's user side.
void BindMenuEditor(SaleDriver &driver, DriverTill &till);

} // namespace norvik
