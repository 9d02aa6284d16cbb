#pragma once

namespace norvik {

class SaleDriver;
class TPosMain;

// TPosMenu (the touch menus: table, geometry, countdown) and the controller's popup operations.
void BindMenus(SaleDriver &driver, TPosMain &main);

} // namespace norvik
