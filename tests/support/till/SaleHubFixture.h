#pragma once

// The till's foundation and sale engine built over temporary data and program folders, answering
// through a scripted user side and a site server the test scripts.

#include "FakeCollaborators.h"
#include "SaleEventScript.h"
#include "support/ScriptedTillUi.h"
#include "support/TillTestServices.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/sale/modules/SaleModules.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace norvik::test {

class SaleHubTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The foundation and sale engine built anew over a copy of the till data (TillData.h), with the
    // data module open as the till has it before any sale.
    void openTillData();

    QTemporaryDir dir;
    QString data;
    QString prog;
    ScriptedTillUi ui;
    ScriptedServer siteServer;
    // Folders, clocks and trace lines of the test's own, for links made before the foundation.
    TillPaths paths;
    TillClock clock;
    TillTrace trace{clock};
    HubSettings settings;
    TillServices linkServices() { return {paths, clock, trace, siteServer, ui, settings}; }
    // Sale values of the test's own, apart from the sale engine's.
    SaleState state;
    std::unique_ptr<FoundationModules> foundation;
    // The foundation's services and state as the sale objects take them.
    std::unique_ptr<SaleServices> services;
    std::unique_ptr<SaleModules> sale;
    // The sales view and the collaborators of a controller a test makes over the engine's parts
    // (sale->MainParts()); the view's answers are scripted.
    SaleEventScript salesView;
    FakeCollaborators collaborators;
    // Boxes shown through the user side: "caption: text".
    QStringList shown;
    QStringList logged;
};

} // namespace norvik::test
