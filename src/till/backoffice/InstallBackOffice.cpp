#include "InstallBackOffice.h"

#include "PrinterReportHost.h"
#include "till/app/TillModules.h"
#include "till/screen/BackOfficeSeams.h"

namespace norvik {

void InstallBackOffice(TillModules &Modules)
{
    BackOfficeSeams &seams = Modules.Attach<BackOfficeSeams>();
    seams.ReportRunner = RunPrinterReport;
}

} // namespace norvik
