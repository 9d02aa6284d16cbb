#pragma once
// The till's wiring of the shopper chooser and the shopper history: its settings, folders, clock,
// data modules and shopper link, as the forms and the sale driver use them.
#include "ShopperChooser.h"
#include "ShopperHistory.h"

namespace norvik {

class FoundationModules;
class TPosShopper;

// Connects the shopper link when it is not connected (the shopper's own link when it has one);
// false when it still is not.
bool ConnectShopperLink(FoundationModules &F, TPosShopper &Shopper);
// SellCode unset: setup-page use.
TShopperChooser::Context ShopperChooserContext(FoundationModules &F, TPosShopper &Shopper,
                                               std::function<void(const QString &)> SellCode = {});
TShopperHistory::Context ShopperHistoryContext(FoundationModules &F, TPosShopper &Shopper);

} // namespace norvik
