/*
 * Checks how the till's modules are put together from the seams a program hands them. Each test
 * starts from wired(), which sets just the required seams, changes what it is about and builds
 * TillModules on a temporary data folder. The tests then look at what was built through
 * Foundation() and Sale(), or at the error and the untouched folder when building is refused. The
 * program folder and the configuration outlive a single test, so the fixture sets the folder
 * before and clears both afterwards.
 */
#include "till/app/TillModules.h"

#include "support/ScriptedTillUi.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <string>

using namespace norvik;

namespace {

class TillModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + "/prog");
        QDir().mkpath(dir.path() + "/data");
        SetProgramFolder(dir.path() + "/prog");
        data = dir.path() + "/data";
    }
    void TearDown() override
    {
        // Both are state of the whole process; left standing, they would point the next test at a
        // folder that is already removed.
        FreeConfig();
        SetProgramFolder(QString());
    }

    // Every required seam wired: the scripted user side, no links.
    TillSeams wired()
    {
        TillSeams seams;
        seams.Ui = &ui;
        seams.Links = [] { return TillLinks{}; };
        return seams;
    }

    QTemporaryDir dir;
    QString data;
    test::ScriptedTillUi ui;
};

// One required seam to leave out: name is both the seam's name expected in the error and the
// test's name suffix, and unwire clears it.
struct Unwired {
    const char *name;
    std::function<void(TillSeams &)> unwire;
};

class UnwiredSeam : public TillModulesTest, public ::testing::WithParamInterface<Unwired> {};

TEST_P(UnwiredSeam, IsNamedAndNothingIsBuilt)
{
    TillSeams seams = wired();
    GetParam().unwire(seams);
    try {
        TillModules modules(seams, data);
        FAIL() << "built without " << GetParam().name;
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("TillModules: the seam \"") + GetParam().name + "\" is not wired");
    }
    // Checked before anything was built: the data folder's working folders were not made.
    EXPECT_FALSE(QDir(data + "/Print").exists());
}

INSTANTIATE_TEST_SUITE_P(TillModules, UnwiredSeam,
                         ::testing::Values(Unwired{"ui", [](TillSeams &s) { s.Ui = nullptr; }},
                                           Unwired{"links", [](TillSeams &s) { s.Links = nullptr; }}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TillModulesTest, OptionalSeamsMayStayUnset)
{
    const TillSeams seams = wired();
    // Guards the premise: if wired() came to set an optional seam, the build below would no longer
    // show that it can be missing.
    for (const TillSeams::Entry &entry : seams.Entries()) {
        if (!entry.Required) {
            EXPECT_FALSE(entry.Wired) << entry.Name;
        }
    }
    TillModules modules(seams, data);
    EXPECT_FALSE(modules.Sale().Shopper().PrintBonusReceipt);
}

TEST_F(TillModulesTest, TheServerAnswersFromTheSeamsLinksAsTheyStand)
{
    test::TestServices till;
    TPosChat main(nullptr, till.Services());
    TPosChat shopper(nullptr, till.Services());
    TillLinks links;
    TillSeams seams = wired();
    // Captured by reference, so the assignment to links further down reaches a server that is
    // already built.
    seams.Links = [&links] { return links; };
    TillModules modules(seams, data);
    TillServer &server = modules.Foundation().Server();
    // No links yet: not connected, nothing sent.
    EXPECT_EQ(server.MainLink(), nullptr);
    EXPECT_EQ(server.ShopperLink(), nullptr);
    EXPECT_FALSE(server.ServerConnected());
    EXPECT_FALSE(server.Tx(QStringLiteral("NOW"), 1, false));
    links = {&main, &shopper};
    EXPECT_EQ(server.MainLink(), &main);
    EXPECT_EQ(server.ShopperLink(), &shopper);
    // Having a link is not the same as being connected: neither chat has been opened.
    EXPECT_FALSE(server.ServerConnected());
}

TEST_F(TillModulesTest, TheFoundationAnswersThroughTheSeamsOnTheDataFolder)
{
    TillModules modules(wired(), data);
    FoundationModules &foundation = modules.Foundation();
    foundation.Ui().MessageOk(QStringLiteral("text"), QStringLiteral("caption"));
    // The call takes the text first, while the record has the caption first.
    EXPECT_EQ(ui.Fired, QStringList{QStringLiteral("MessageOk|caption|text")});
    // The folder was given without a closing slash; the paths add it, so file names can be
    // appended directly.
    EXPECT_EQ(foundation.Paths().DataPath, data + "/");
    // Building makes the working folders, which is why their absence in UnwiredSeam proves that
    // nothing was built.
    EXPECT_TRUE(QDir(foundation.Paths().GetPrintPath()).exists());
    // The sale's tender totals are the store's.
    EXPECT_EQ(foundation.Store().TenderTotals, &modules.Sale().Money());
}

} // namespace
