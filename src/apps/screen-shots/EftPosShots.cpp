// The Cadmus EFTPOS test form, over a print component on settings of a scratch folder.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavPrint.h"
#include "ShotSite.h"
#include "till/print/forms/TfEftPos_NZ.h"
#include "till/sale/modules/SaleModules.h"

#include <QPixmap>
#include <functional>

using namespace norvik;

// Builds the foundation, the sale modules and a print component on a scratch site, then pictures
// the EFTPOS test form over that component. The locals are destroyed in reverse order, so the form
// goes before the printer and modules it was built on.
void shootEftPos(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site(ShotSite::Tables::None);
    {
        ShotFoundation shot(site);
        FoundationModules &foundation = shot.Foundation;
        SaleModules sale(foundation, false);
        TPosPrinter printer(foundation, sale);
        TfEftPos_NZ form(printer);
        form.show();
        save(form.grab(), QStringLiteral("eftpos_test.png"));
    }
}
