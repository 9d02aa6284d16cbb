#pragma once

#include "till/app/TillModules.h"
#include "till/print/forms/Printer.h"

#include <functional>
#include <vector>

namespace norvik {

class StartUpForms;

// The back-office forms that the screen forms open (an editor from a sales-screen button, a page
// from the setup menu). The back office sits above the screen forms, so it fills these in when it
// is installed on the modules (InstallBackOffice); a screen form finds them on its modules through
// OfficeSeamsOf(). Every entry is optional: unset (or no seams at all),
// the screen form hides its button or leaves it neutral, never an error. Main thread.
struct BackOfficeSeams {
    struct Entry {
        const char *Name;
        bool Wired;
    };
    // Every entry with its name and whether it is wired.
    std::vector<Entry> Entries() const;
    // The end-of-period report run that the print preview form runs (TfPrinter::RunReport).
    TfPrinter::TReportRunner ReportRunner;
    // The modal debtor chooser: afterwards the sale's TPosDebtors holds the chosen debtor, or none
    // when the clerk cancelled. Unset: the payment form has no "Charge Acc.".
    std::function<void()> SelectDebtor;
    // The modal item editor at an item number (the sales form's long press on an item button).
    std::function<void(const QString &Number)> EditItem;
    // The modal warranty editor over SERIALS.DBF (the sales form's "Warranty" with no sale lines).
    std::function<void()> WarrantyEditor;
    // Registers the back office's long-lived start-up forms (the clerk setup of group 2) with the
    // start-up's table; makers read the modules of the start screen they are given.
    std::function<void(StartUpForms &Forms)> RegisterStartUpForms;
    // The sales screen's lookup of charge-account customers ("Debtor Browse"); the till's current
    // debtor is left as it was.
    std::function<void()> DebtorLookup;
    // The sale's modal frequent-shopper chooser; SellCode sells an item code on the sales screen
    // (its history's "Add Items to Current Sale"). False only when the shopper server cannot be
    // reached. Unset: the sale offers no shopper choice.
    std::function<bool(std::function<void(const QString &Code)> SellCode)> SelectShopper;
    // The modal fuel-pump page, offered by the scanner for a pump id without an item.
    std::function<void()> EditFuelPumps;
    // The modal menu editor at a menu number (the sales form's long press on a menu-link button).
    std::function<void(const QString &MenuNo)> EditMenu;
    // The start screen's reports menu for the clerk ID entered on its own keyboard (blank: none).
    std::function<void(const QString &Code)> ReportsMenu;
    // The start screen's order-supplies form, shown modally.
    std::function<void()> SuppliesForm;
    // The electronic journal, modal over Parent; Host is the print preview form (null: documents
    // are not previewed).
    std::function<void(TDocumentHost *Host, QWidget *Parent)> ShowJournal;
};

// The back office on the modules (TillModules::BackOffice) as the screen forms see it: its seams.
struct ScreenOffice : TillOffice {
    BackOfficeSeams Seams;
};

// The back office's seams on Modules; null until the back office is built.
const BackOfficeSeams *OfficeSeamsOf(const TillModules &Modules);

} // namespace norvik
