// The device forms for review: the customer display's mirror with a sale line and the "Scale"
// dialog. They run over the till's foundation in a temporary till folder, without devices.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/devices/RearDisplay.h"
#include "ShotSite.h"
#include "till/print/forms/TfRearDisplay.h"
#include "till/print/forms/TfTareWeight.h"
#include "till/sale/modules/SaleModules.h"


#include <functional>

using namespace norvik;

void shootDevices(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site(ShotSite::Tables::None);
    if (!site.Valid())
        return save(QPixmap(), QStringLiteral("rear_display.png"));
    {
        ShotFoundation shot(site);
        FoundationModules &foundation = shot.Foundation;
        SaleModules sale(foundation, false);
        TPosPrinter printer(foundation, sale);

        // The mirror shows the lines as a 20-column display is sent them.
        TfRearDisplay mirror(foundation.Store());
        mirror.Display().OnShown(RearDisplay::DisplayLine(QStringLiteral("Flat White"), 20),
                                 RearDisplay::DisplayLine(QStringLiteral("4.50"), 20));
        mirror.adjustSize();
        mirror.show();
        save(mirror.grab(), QStringLiteral("rear_display.png"));

        TfTareWeight scale(printer, [] { return Currency(); });
        scale.show();
        save(scale.grab(), QStringLiteral("tare_weight.png"));
    }
}
