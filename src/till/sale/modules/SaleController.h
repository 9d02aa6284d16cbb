#pragma once

#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"

namespace norvik {

class SaleModules;
class TPosMenu;

// The sale controller with the operations of the libraries above it: the controller (items), its
// table operations (tables) and its popups, menu buttons and delivery-charge offer (menus), made
// together and living as long as each other. The sales form and saledrv's till own one. The parts
// it is made over outlive it. Main thread only.
class TSaleController {
public:
    // Over the sale engine's objects (SaleModules::MainParts) and its touch menus when it has them.
    explicit TSaleController(SaleModules &Sale);
    // Over parts handed one by one (a sales form over parts without the whole engine); TouchMenus
    // null: the till has no touch menus (buttons and codes still sell).
    TSaleController(const TPosMain::TParts &Parts, TPosMenu *TouchMenus);
    TSaleController(const TSaleController &) = delete;
    TSaleController &operator=(const TSaleController &) = delete;

    TPosMain Main;
    TMenuActions Menus;
    TTableActions Tables;
};

} // namespace norvik
