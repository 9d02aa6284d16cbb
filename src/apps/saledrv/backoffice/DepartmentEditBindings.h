#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TDepartmentEdit, the department and group names without windows: Show|D|G (the letter), Close,
// Insert, Rename, Delete, Post and Rows ("number=name" joined by ";"). Prompts and boxes go through
// the driver's user side.
void BindDepartmentEditor(SaleDriver &driver, DriverTill &till);

} // namespace norvik
