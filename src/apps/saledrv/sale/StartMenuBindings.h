#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TStartMenus, the start screen's Reports and Utilities menus without windows, on the started till:
// ReportItems|Clerk (the captions the clerk sees, one a line, or nothing after the refusal box),
// RebuildIndexes, UpdateStockPLUs, UpdateFromPath|File, Backup|Target, Reindex and
// BugTracker|On (true/false).
void BindStartMenus(SaleDriver &driver, DriverTill &till);

} // namespace norvik
