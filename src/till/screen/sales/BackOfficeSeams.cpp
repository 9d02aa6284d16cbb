/*
 * Tells which back-office callbacks are set and finds the structure holding them on the modules.
 */
#include "BackOfficeSeams.h"

namespace norvik {

std::vector<BackOfficeSeams::Entry> BackOfficeSeams::Entries() const
{
    // A list kept by hand: a callback added to the structure shows up here only when an entry is
    // added too.
    return {{"ReportRunner", bool(ReportRunner)}, {"SelectDebtor", bool(SelectDebtor)},
            {"EditItem", bool(EditItem)},
            {"RegisterStartUpForms", bool(RegisterStartUpForms)},
            {"SelectShopper", bool(SelectShopper)},
            {"EditFuelPumps", bool(EditFuelPumps)}, {"DebtorLookup", bool(DebtorLookup)},
            {"EditMenu", bool(EditMenu)},
            {"WarrantyEditor", bool(WarrantyEditor)},
            {"ReportsMenu", bool(ReportsMenu)}, {"SuppliesForm", bool(SuppliesForm)},
            {"ShowJournal", bool(ShowJournal)}};
}

const BackOfficeSeams *OfficeSeamsOf(const TillModules &Modules)
{
    // The cast gives null both for no office and for one that is not a ScreenOffice.
    const auto *office = dynamic_cast<const ScreenOffice *>(Modules.BackOffice());
    return office ? &office->Seams : nullptr;
}

} // namespace norvik
