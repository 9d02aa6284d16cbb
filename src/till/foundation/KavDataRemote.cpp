/*
 * Asks the shopper server for its version and ends the program when the query fails or the
 * reported version is below MinShopperServerVersion. False means Terminate has already been
 * requested, so the caller has nothing left to report; a missing link raises AssertionFailure
 * instead.
 */
#include "KavDataRemote.h"

#include "till/foundation/base/ChatWire.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/RxTx.h"
#include "PosChat.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

namespace {

constexpr const char *Module = "Client\\PosBPL\\KavDataRemote";

// Logs before showing the box, so the reason is recorded even while the box waits for the user.
// Callers still return false themselves after it.
void stopProgram(TillUi &ui, const QString &logged, const QString &shown)
{
    ui.BugTrack(logged);
    ui.MessageOk(shown, QStringLiteral("Program Exception"));
    ui.Terminate();
}

} // namespace

bool CheckShopperServerVersion(const TillServices &services)
{
    TPosChat *link = services.Server.ShopperLink();
    if (!link)
        throw AssertionFailure(Module);

    TRxTx rx;
    // Sends at most the last eight characters of the version text; a shorter text goes whole.
    rx.AddLine(commandBytes({QStringLiteral("VERS"), services.Paths.VersionText.right(8)}));
    if (!link->SendQuery(rx, 3)) {
        // The same rx carries query and reply, so the failure status is read from it.
        const QString message =
            QStringLiteral("Initialise FS server : ") + maskedText(Cp1252::toUnicode(rx.GetStat()));
        stopProgram(services.Ui, message, message);
        return false;
    }
    const QString found = Cp1252::toUnicode(rx.GetValue("VERS"));
    if (!versionAtLeast(found, QLatin1String(MinShopperServerVersion))) {
        const QString message = QStringLiteral("Shopper Server : Need V%1, Found V%2")
                                    .arg(QLatin1String(MinShopperServerVersion), found);
        stopProgram(services.Ui, message, message + QStringLiteral("\r\nPlease use updated server."));
        return false;
    }
    return true;
}

} // namespace norvik
