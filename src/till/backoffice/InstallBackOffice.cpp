#include "InstallBackOffice.h"

#include "Debtors.h"
#include "PrinterReportHost.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TillPaths.h"
#include "till/sale/SaleModules.h"
#include "till/screen/ClerkGate.h"
#include "till/app/TillModules.h"
#include "till/screen/BackOfficeSeams.h"

namespace norvik {

void InstallBackOffice(TillModules &Modules)
{
    BackOfficeSeams &seams = Modules.Attach<BackOfficeSeams>();
    seams.ReportRunner = RunPrinterReport;
    seams.SelectDebtor = [&Modules] {
        FoundationModules &f = Modules.Foundation();
        TDM *dm = f.Data().DataModule();
        if (!dm)
            return;
        SaleModules &sale = Modules.Sale();
        TClerkGate gate(sale.Clerk(), f.Ini(), f.Store(), f.Server(), f.Ui(), dm);
        SelectDebtor({*dm, f.Store(), f.Ui(), f.Ini(), f.LIni(), sale.Clerk(), sale.Debtors(),
                      [&gate](bool HasRight) { return gate.CheckClerkRight(HasRight); }, f.Paths().DataPath},
                     true);
    };
}

} // namespace norvik
