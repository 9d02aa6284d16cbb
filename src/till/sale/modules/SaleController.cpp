#include "SaleController.h"

#include "SaleModules.h"

namespace norvik {

TSaleController::TSaleController(SaleModules &Sale) : TSaleController(Sale.MainParts(), Sale.Menus()) {}

TSaleController::TSaleController(const TPosMain::TParts &Parts, TPosMenu *TouchMenus)
    : Main(nullptr, Parts), Menus(TouchMenus ? TMenuActions(Main, *TouchMenus) : TMenuActions(Main)),
      Tables(Main)
{
}

} // namespace norvik
