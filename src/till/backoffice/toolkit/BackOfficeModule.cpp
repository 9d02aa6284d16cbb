#include "BackOfficeModule.h"

#include "till/app/TillModules.h"
#include "till/backoffice/data/cursor/ItemNotices.h"

namespace norvik {

BackOfficeModule::BackOfficeModule() = default;
BackOfficeModule::~BackOfficeModule() = default;

BackOfficeModule &BackOfficeOf(TillModules &Modules)
{
    if (BackOfficeModule *office = Modules.BackOffice())
        return *office;
    auto office = std::make_shared<BackOfficeModule>();
    Modules.SetBackOffice(office, office->Seams);
    return *office;
}

} // namespace norvik
