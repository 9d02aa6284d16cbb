#pragma once

// Folders, the till's services and file helpers shared by the settings-store tests.

#include "core/base/Cp1252.h"
#include "support/DbfReader.h"
#include "support/TestFiles.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavIni.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace settings_test {

using norvik::test::readFile;
using norvik::test::writeFile;

// The table as python3-dbf reads it: the field specs line, then one line per live record with
// its values joined by tabs.
QStringList dumpTable(const QString &path);

// A data folder and a program folder, services whose user side answers the yes/no question with
// Answer and that keep the log lines and requests they are given.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The site settings (Tillex.INI in the data folder), for the program folder given or prog.
    std::unique_ptr<norvik::TIni> makeIni(const QString &programFolder = QString());
    // The till-local settings (TillexL.INI in the program folder).
    std::unique_ptr<norvik::TLIni> makeLIni();
    QString master() const { return data + "/Tillex.DBF"; }

    QTemporaryDir dir;
    QString data;
    QString prog;
    norvik::test::TestServices services;
    bool Answer = true;
    QStringList asked;
    QStringList logged;
    QStringList sent;
};

} // namespace settings_test
