/*
 * Builds the foundation, then the services and the sale engine made from it, over new folders
 * inside a temporary one. openTillData releases all three and builds them again over copied till
 * data, so pointers a test took from them earlier are no longer valid. TearDown releases them in
 * the reverse order and clears the program folder.
 */
#include "SaleHubFixture.h"

#include "TillData.h"
#include "core/Halcyon.h"
#include "support/TestFiles.h"
#include "till/foundation/base/CliConfig.h"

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
    ui.OnFired = [this](const QString &name, const QStringList &args) {
        if (name == u"MessageOk")
            shown << args.value(0) + ": " + args.value(1);
        else if (name == u"BugTrack")
            logged << args.value(0);
    };
    foundation = std::make_unique<FoundationModules>(data, siteServer, ui);
    services = std::make_unique<SaleServices>(foundation->Services(), state);
    sale = std::make_unique<SaleModules>(*foundation, true);
}

void SaleHubTest::openTillData()
{
    // The engine and the services are made from the foundation, so they go before it.
    sale.reset();
    services.reset();
    foundation.reset();
    ASSERT_TRUE(copyFolder(tillData(), data));
    ASSERT_TRUE(Halcyon::writePosPath(prog, data));
    foundation = std::make_unique<FoundationModules>(data, siteServer, ui);
    foundation->Data().OpenDataModules();
    services = std::make_unique<SaleServices>(foundation->Services(), state);
    sale = std::make_unique<SaleModules>(*foundation, true);
}

void SaleHubTest::TearDown()
{
    sale.reset();
    services.reset();
    foundation.reset();
    FreeConfig();
    SetProgramFolder(QString());
}

} // namespace norvik::test
