/*
 * Gives each test a hub over fresh data and program folders, collects its message boxes and log
 * lines in lists, and resets the process-wide pointer and folder afterwards.
 */
#include "SaleHubFixture.h"

#include "CliConfig.h"
#include "SaleGlobals.h"

#include <QDir>

namespace norvik::test {

void SaleHubTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    data = dir.path() + "/data";
    prog = dir.path() + "/prog";
    QDir().mkpath(data);
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    FreeConfig();
    PosGlobals = &hub;
    hub.OnMessageOk = [this](const QString &text, const QString &caption) {
        shown << caption + ": " + text;
        return true;
    };
    hub.OnBugTrack = [this](const QString &line) { logged << line; };
    InstallSaleGlobals();
    hub.SetDataPath(data);
    hub.CreateGlobals(false);
}

void SaleHubTest::destroyHub()
{
    // Cleared before the hub is freed, so the global does not outlive it; a pointer to another hub
    // stays.
    if (PosGlobals == owned.get())
        PosGlobals = nullptr;
    owned.reset();
}

void SaleHubTest::TearDown()
{
    destroyHub();
    FreeConfig();
    SetProgramFolder(QString());
}

} // namespace norvik::test
