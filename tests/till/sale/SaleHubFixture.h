#pragma once

// A hub with its singletons, the sale engine's among them, over temporary data and program folders.

#include "KavGlobals.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace norvik::test {

class SaleHubTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Frees the hub and its singletons now.
    void destroyHub();

    QTemporaryDir dir;
    QString data;
    QString prog;
    std::unique_ptr<TPosGlobals> owned = std::make_unique<TPosGlobals>();
    // Gone after destroyHub.
    TPosGlobals &hub = *owned;
    // Boxes shown through the hub: "caption: text".
    QStringList shown;
    QStringList logged;
};

} // namespace norvik::test
