#include "TillModules.h"

#include "CliConfig.h"
#include "FoundationModules.h"
#include "KavGlobals.h"
#include "KavIni.h"
#include "KavSellItem.h"
#include "KavStore.h"
#include "PosMoney.h"
#include "SaleModules.h"
#include "ScriptedTillUi.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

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
        hub.SetDataPath(dir.path() + "/data");
    }
    void TearDown() override
    {
        FreeConfig();
        SetProgramFolder(QString());
    }

    QTemporaryDir dir;
    TPosGlobals hub;
    test::ScriptedTillUi ui;
};

TEST_F(TillModulesTest, AnUnwiredRequiredSeamIsNamedAndNothingIsBuilt)
{
    try {
        TillModules modules(hub, TillSeams{});
        FAIL() << "built without the user side";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "TillModules: the seam \"ui\" is not wired");
    }
    EXPECT_EQ(PosStore, nullptr);
    EXPECT_EQ(PosSell, nullptr);
}

TEST_F(TillModulesTest, OptionalSeamsMayStayUnset)
{
    TillSeams seams;
    seams.Ui = &ui;
    for (const TillSeams::Entry &entry : seams.Entries())
        if (!entry.Required)
            EXPECT_FALSE(entry.Wired) << entry.Name;
    TillModules modules(hub, seams);
    EXPECT_EQ(PosStore, &modules.Foundation().Store());
    EXPECT_EQ(PosSell, &modules.Sale().Sale());
}

TEST_F(TillModulesTest, TheHubAnswersThroughTheUiAndTheObjectsGoInReverse)
{
    TillSeams seams;
    seams.Ui = &ui;
    {
        TillModules modules(hub, seams);
        hub.MessageOk(QStringLiteral("text"), QStringLiteral("caption"));
        EXPECT_EQ(ui.Fired, QStringList{QStringLiteral("MessageOk|caption|text")});
        // The sale's tender totals are the store's.
        EXPECT_EQ(modules.Foundation().Store().TenderTotals, &modules.Sale().Money());
        EXPECT_EQ(&modules.Sale().State(), static_cast<SaleState *>(&hub));
    }
    EXPECT_EQ(PosMoney, nullptr);
    EXPECT_EQ(PosSell, nullptr);
    EXPECT_EQ(PosStore, nullptr);
    EXPECT_EQ(PosIni, nullptr);
    EXPECT_FALSE(hub.TenderTotalsReset);
}

} // namespace
