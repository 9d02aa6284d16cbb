#include "KavDataRemote.h"

#include "ChatWire.h"
#include "Cp1252.h"
#include "Exceptions.h"
#include "KavGlobals.h"
#include "PosChat.h"
#include "RxTx.h"

namespace norvik {

namespace {

constexpr const char *Module = "Client\\PosBPL\\KavDataRemote";

void stopProgram(TPosGlobals &hub, const QString &logged, const QString &shown)
{
    hub.BugTrack(logged);
    hub.MessageOk(shown, QStringLiteral("Program Exception"));
    hub.Terminate();
}

} // namespace

bool CheckShopperServerVersion(TPosGlobals *hub)
{
    TPosGlobals *g = hub ? hub : PosGlobals;
    if (!g)
        throw AssertionFailure(Module);
    auto *link = qobject_cast<TPosChat *>(g->GetPosShopper());
    if (!link)
        throw AssertionFailure(Module);

    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("VERS"), g->VersionText.right(8)}));
    if (!link->SendQuery(rx, 3)) {
        const QString message =
            QStringLiteral("Initialise FS server : ") + maskedText(Cp1252::toUnicode(rx.GetStat()));
        stopProgram(*g, message, message);
        return false;
    }
    const QString found = Cp1252::toUnicode(rx.GetValue("VERS"));
    if (!versionAtLeast(found, QLatin1String(MinShopperServerVersion))) {
        const QString message = QStringLiteral("Shopper Server : Need V%1, Found V%2")
                                    .arg(QLatin1String(MinShopperServerVersion), found);
        stopProgram(*g, message, message + QStringLiteral("\r\nPlease use updated server."));
        return false;
    }
    return true;
}

} // namespace norvik
