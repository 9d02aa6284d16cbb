// The print-job component as the till's modules build it: the sale's receipt written by their
// invoice builder, the kitchen dockets by their kitchen builder asking the program's ready-at seam.

#include "till/app/TillModules.h"

#include "support/ScriptedTillUi.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/printer/KavKitchen.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace norvik;

namespace {

// Gives each test its own program and data folder. The modules are built by the test through
// build(), not in SetUp, because the ready-at seam has to be chosen before they are made.
class PrintModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + "/prog");
        QDir().mkpath(dir.path() + "/data");
        // The program folder is set for the whole process and must be in place before the modules
        // are built.
        SetProgramFolder(dir.path() + "/prog");
        data = dir.path() + "/data";
    }
    void TearDown() override
    {
        // The modules go first, while the configuration and folders they were built on still
        // exist. The process-wide folder is then cleared, as the temporary one is about to be
        // removed.
        modules.reset();
        FreeConfig();
        SetProgramFolder(QString());
    }
    // The modules with the required seams wired (the scripted user side, no links), the preview
    // recorded and output 1 and kitchen 1 on the screen only.
    void build(TfP_Kitchen::TReadyWhenPrompt readyWhen = {})
    {
        TillSeams seams;
        seams.Ui = &ui;
        seams.Links = [] { return TillLinks{}; };
        seams.ReadyWhen = std::move(readyWhen);
        modules = std::make_unique<TillModules>(seams, data);
        // The recorder can attach only now, since the printer belongs to the modules.
        preview.Attach(modules->Printer());
        modules->Foundation().Store().SetPrintOutput(1, "Screen");
        modules->Foundation().Store().SetKitchenOutput(1, "Screen");
    }

    QTemporaryDir dir;
    QString data;
    test::ScriptedTillUi ui;
    std::unique_ptr<TillModules> modules;
    TPreviewRecorder preview;
};

TEST_F(PrintModules, TheSaleReceiptIsWrittenByTheModulesInvoiceBuilder)
{
    build();
    modules->Foundation().Ini().SetInvMsg(1, "My Cafe");
    modules->Printer().PrintInvoice("000001234", false, false, 1, false);
    EXPECT_TRUE(preview.Lines.contains("My Cafe"));
    // Nothing was sold, so the receipt still has a total line, with the amount 0.00.
    EXPECT_TRUE(preview.Lines.contains("               T O T A L   $      0.00"));
    EXPECT_EQ(preview.Presented, 1);
}

// wired says whether the seam is set, ask is the stored setting, and readyLine is whether the
// docket must show the time.
struct ReadyCase {
    const char *name;
    bool wired;
    bool ask;
    bool readyLine;
};

class ReadyWhenSeam : public PrintModules, public testing::WithParamInterface<ReadyCase> { };

// The ready-at line comes from the seam, only when the setting asks for it.
TEST_P(ReadyWhenSeam, KitchenDocket)
{
    const ReadyCase &c = GetParam();
    // An empty prompt stands for a program that sets no seam.
    build(c.wired ? TfP_Kitchen::TReadyWhenPrompt([] { return QStringLiteral("19:05"); })
                  : TfP_Kitchen::TReadyWhenPrompt());
    modules->Foundation().Ini().WriteBool("Options", "AskKitchenPrepTime", c.ask);
    TSell &sale = modules->Sale().Sale();
    TISell line(&sale);
    line.SetCode("1");
    line.DESCR = "Soup";
    line.QTY = Currency::fromInt(1);
    line.KP1 = true;
    sale.AddItem(line);
    // The result is false although a docket was made; its lines are checked in the preview below.
    EXPECT_FALSE(modules->Printer().PrintKitchenDockets(sale, 0));
    // The preview is searched for the text inside a line, because the line may hold more than
    // these words.
    bool ready = false;
    for (const QByteArray &text : preview.Lines)
        ready = ready || text.contains("Ready By - 19:05");
    EXPECT_EQ(ready, c.readyLine);
    // In "T11 Soup" the code is T1 and the second 1 is the quantity; T0 switches back after the
    // name.
    EXPECT_TRUE(preview.Lines.contains("1: \xA6T11 Soup\xA6T0")) << preview.Lines.join('\n').toStdString();
}

// The line needs both the seam and the setting. With the setting on but no seam, the docket is
// still printed, without the time.
INSTANTIATE_TEST_SUITE_P(PrintModules, ReadyWhenSeam,
                         testing::Values(ReadyCase{"asked", true, true, true},
                                         ReadyCase{"not_asked", true, false, false},
                                         ReadyCase{"seam_unset", false, true, false}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
