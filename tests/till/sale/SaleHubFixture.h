#pragma once

// A hub with the till's foundation and sale engine built over temporary data and program folders,
// answering through a scripted user side.

#include "FoundationModules.h"
#include "KavGlobals.h"
#include "SaleModules.h"
#include "SaleServices.h"
#include "ScriptedTillUi.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace norvik::test {

class SaleHubTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Frees the sale engine, the foundation and the hub now, in that order.
    void destroyHub();

    QTemporaryDir dir;
    QString data;
    QString prog;
    ScriptedTillUi ui;
    std::unique_ptr<TPosGlobals> owned = std::make_unique<TPosGlobals>();
    // Gone after destroyHub.
    TPosGlobals &hub = *owned;
    // The hub's pieces as the sale objects take them.
    SaleServices services{hub.Services(), hub};
    std::unique_ptr<FoundationModules> foundation;
    std::unique_ptr<SaleModules> sale;
    // Boxes shown through the hub: "caption: text".
    QStringList shown;
    QStringList logged;
};

} // namespace norvik::test
