#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TMenuActions;

// TPosMenu (the touch menus: table, geometry, countdown) and the controller's popup operations.
void BindMenus(SaleDriver &driver, DriverTill &till, TMenuActions &actions);

} // namespace norvik
