#pragma once

#include "till/backoffice/toolkit/SetupRegistry.h"
#include "till/screen/sales/BackOfficeSeams.h"

#include <memory>

namespace norvik {

class ItemNotices;
class TillModules;
class TillShell;

// The back office over the till's modules, owned by them (TillModules::BackOffice): the back-office
// forms the screen forms open, the setup menu's pages and editors, and the till's one pending list
// of item notices (made when an editor first needs it); the start screen's shell it serves, when
// there is one. Main thread.
struct BackOfficeModule : ScreenOffice {
    BackOfficeModule();
    ~BackOfficeModule();
    BackOfficeModule(const BackOfficeModule &) = delete;
    BackOfficeModule &operator=(const BackOfficeModule &) = delete;

    TSetupRegistry Setup;
    std::unique_ptr<ItemNotices> Notices;
    // The start screen's shell: the screen's reports and supplies menus, its long-lived shopper
    // forms and the parent of the debtor lookup; null: none (those entries do nothing).
    TillShell *Shell = nullptr;
};

// The back office on Modules; null until it is built.
BackOfficeModule *FindBackOffice(const TillModules &Modules);
// The back office of Modules, built empty (no seams, no pages) and handed to them on first use.
BackOfficeModule &BackOfficeOf(TillModules &Modules);

} // namespace norvik
