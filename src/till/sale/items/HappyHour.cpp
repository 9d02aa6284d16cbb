// The happy hour in force, read from the server by the sale controller.
#include "till/sale/items/KavMain.h"
#include "till/sale/values/SaleOperations.h"

#include "core/base/Cp1252.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

namespace {

// "name¦level¦menu": the level a whole number from 0 to 6; false when it is not.
bool parseHappyHour(const QString &value, QString &name, int &level, QString &menu)
{
    const qsizetype first = value.indexOf(u'\xA6');
    if (first < 0)
        return false;
    const qsizetype second = value.indexOf(u'\xA6', first + 1);
    // The second separator is optional. In "Happy¦3¦BAR" the separators sit at 5 and 7, so one
    // character from 6 is the level; in "Happy¦3" the length -1 takes the rest.
    const QString levelText = value.mid(first + 1, second < 0 ? -1 : second - first - 1).trimmed();
    bool ok = false;
    const int parsed = levelText.toInt(&ok);
    // The output parameters are written only after this check, so a refused reply leaves them as
    // they were.
    if (!ok || parsed < 0 || parsed > 6)
        return false;
    name = value.left(first);
    level = parsed;
    menu = second < 0 ? QString() : value.mid(second + 1);
    return true;
}

} // namespace

void TPosMain::GetHappyHour()
{
    const SaleServices &globals = Services();
    // Everything returns to the no-happy-hour state before asking, so a failed, blank or malformed
    // reply can't leave an earlier happy hour in force.
    HappyHourOn = false;
    HappyHourName.clear();
    HappyHourLevel = 1;
    HappyHourMenu = SaleOperations::GetMainMenu(globals.Settings).left(5);

    RxTx.Clear();
    RxTx.AddLine(
        commandBytes({QStringLiteral("STORE"), Store().GetStoreNumber(), QStringLiteral("HAPPYHOUR")}));
    if (globals.Server.SendQuery(RxTx, 3)) {
        const QString value = Cp1252::toUnicode(RxTx.GetValue("HAPPY"));
        if (value.trimmed().isEmpty())
            return;
        QString name, menu;
        int level = 1;
        if (!parseHappyHour(value, name, level, menu)) {
            globals.Ui.BugTrack(QStringLiteral("TPosMain.GetHappyHour - bad happy hour reply : ") + value);
            return;
        }
        HappyHourName = name;
        HappyHourLevel = level;
        // A reply without a menu keeps the main menu chosen above.
        if (!menu.trimmed().isEmpty())
            HappyHourMenu = menu.left(5);
        // Set last, once name, level and menu are in place. SellItem reads this flag and prices
        // new lines at HappyHourLevel.
        HappyHourOn = true;
    } else {
        globals.Ui.BugTrack(Cp1252::toUnicode(RxTx.GetStat()));
    }
    View.OnRedrawMenu();
}

} // namespace norvik
