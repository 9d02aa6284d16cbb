#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TPLUEdit, the item editor without windows: Open|Number (blank: the first item), Get|Field,
// Set|Field|Value, Post, AskMoney|Field, ChangeNumber, ChangeCaption, Insert, Delete, Find,
// CaptionList, PickCaption|Index, List|Dept|Group|Offer|Tax|Menu|Priority|Named ("name=text" joined
// by ";"; Named: the priority levels with a name of their own), RenamePriority|Level, DefaultTax,
// SetDefaultTax|Index and Close; ItemNotices.Pending (numbers joined by ";"). Prompts and boxes go
// through the driver's user side.
void BindItemEditor(SaleDriver &driver, DriverTill &till);

} // namespace norvik
