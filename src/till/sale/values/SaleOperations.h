#pragma once

#include <QString>

class QObject;

namespace norvik {

class HubSettings;
class TDM;
class TPosClerk;
class TillUi;
struct SaleState;
class TStore;
class TPosMoney;

// The operations on the values of the sale being rung up that the engine, the forms and the printer
// share. Main thread; each changes only what it names.
namespace SaleOperations {

// The table of the sale (trimmed, at most 16 characters; none clears the order number). The table
// label of LabelOwner (its "TableNameLabel" property; null: none) shows "#" and the name, or when
// the store (null: none) is of industry 2 (tables named after clerks) the name of the clerk Clerk
// finds for it.
void SetTableName(SaleState &State, TStore *Store, TPosClerk *Clerk, QObject *LabelOwner,
                  const QString &Name);
// The order number, asked for once per sale (three characters): the pizza number for take-away
// shops, the table flag when table flags are used and no table (or "OTC") is set; else empty. The
// user side asks.
QString GetOrderNo(SaleState &State, TillUi &Ui, HubSettings &Settings);
// A new sale: the tender totals cleared (null: none), the sale's values reset with the day's
// surcharge percent from the data module.
void ResetSale(SaleState &State, TPosMoney *Tenders, TDM &Dm);
// New payments: the tender totals cleared (null: none) and the sale's running totals zeroed.
void ResetPayments(SaleState &State, TPosMoney *Tenders);
// The terminal's main menu number (the terminal store's [Store] MainMenu).
QString GetMainMenu(HubSettings &Settings);
void SetMainMenu(HubSettings &Settings, const QString &Text);

} // namespace SaleOperations

} // namespace norvik
