/*
 * Connects the core's failure reports to a message box as soon as the application object exists,
 * and breaks button captions into lines.
 */
#include "WidgetMiscFuncs.h"

#include "core/base/MiscFuncs.h"
#include "core/base/Prompter.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace norvik::MiscFuncs {

void InstallFailureReporter()
{
    SetFailureReporter([](const QString &text, const QString &caption) { MessageOk(text, caption); });
}

} // namespace norvik::MiscFuncs

namespace {
// Installed as soon as the application object exists.
void installAtStartUp()
{
    norvik::MiscFuncs::InstallFailureReporter();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installAtStartUp)

namespace norvik::KavMiscFuncs {

void SetMultiLineCaption(QAbstractButton *button)
{
    if (!button)
        return;
    QString text = button->text();
    // A caption without a bar is set back as it was, so calling this twice changes nothing.
    text.replace(QLatin1Char('|'), QLatin1Char('\n'));
    button->setText(text);
}

} // namespace norvik::KavMiscFuncs
