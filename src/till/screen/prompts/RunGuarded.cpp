/*
 * Calls an action and turns what it throws into a false result, with a log line and a message box
 * unless the exception is a silent abort.
 */
#include "RunGuarded.h"

#include "core/base/Exceptions.h"
#include "core/base/Prompter.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"

#include <QString>

namespace norvik {

bool RunGuarded(const char *where, const std::function<void()> &action, TillUi *ui)
{
    QString message;
    try {
        // An empty action throws std::bad_function_call here and is reported like other standard
        // exceptions.
        action();
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    // Logged before the box is shown, so the record exists even when showing it throws; that
    // second exception is dropped.
    TillLog(QStringLiteral("%1 - %2").arg(QLatin1String(where), message));
    try {
        if (ui)
            ui->MessageOk(message, QStringLiteral("Program Exception"));
        else
            MiscFuncs::MessageOk(message, QStringLiteral("Program Exception"));
    } catch (...) {
    }
    return false;
}

} // namespace norvik
