#include "InstallBackOffice.h"

#include "till/app/TillModules.h"
#include "till/screen/BackOfficeSeams.h"

namespace norvik {

void InstallBackOffice(TillModules &Modules)
{
    Modules.Attach<BackOfficeSeams>();
}

} // namespace norvik
