#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TOfferEdit, the store's offers and offer groups without windows: Show, Close, Locate|Name,
// Get|Field, Set|Field|Value, Post, SetType|Type, AddOffer, DeleteOffer, AllDays, FSLabel, Groups
// ("id=name;…"), ChooseGroup|Id, NewGroup, RenameGroup, Items ("number|caption;…"), Skip|Bool,
// AddItems|Dept|Number, AddItems|Group|Number, AddItems|Desc|Condition|Text,
// AddItems|Num|Condition|Text (Condition "Starts With", "Contains", "Ends With"), SelectAll,
// RemoveSelected, Changed and NewOfferGroupId|P|Q. Prompts and boxes go through the driver's user
// side; the changed items go through the offers' own item-notice list at Close.
void BindOfferEditor(SaleDriver &driver, DriverTill &till);

} // namespace norvik
