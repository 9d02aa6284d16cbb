/*
 * Finds the back office held by the till's modules, or builds one and hands it over on first use,
 * so that later calls get the same object.
 */
#include "BackOfficeModule.h"

#include "till/app/TillModules.h"
#include "till/backoffice/data/cursor/ItemNotices.h"

namespace norvik {

BackOfficeModule::BackOfficeModule() = default;
BackOfficeModule::~BackOfficeModule() = default;

BackOfficeModule *FindBackOffice(const TillModules &Modules)
{
    // Null both when there is no office and when the office is of another type.
    return dynamic_cast<BackOfficeModule *>(Modules.BackOffice());
}

BackOfficeModule &BackOfficeOf(TillModules &Modules)
{
    if (BackOfficeModule *office = FindBackOffice(Modules))
        return *office;
    auto office = std::make_shared<BackOfficeModule>();
    Modules.SetBackOffice(office);
    return *office;
}

} // namespace norvik
