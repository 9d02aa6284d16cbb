#pragma once

// A program folder, a copy of the till data folder, the till's services with a scripted fake link, the
// settings stores and a clock for the data-module tests.

#include "core/base/Cp1252.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "SettingsTestSupport.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestText.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillLog.h"
#include "TillData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace data_test {

using norvik::test::bar;
using norvik::test::copyFile;
using norvik::test::copyFolder;
using norvik::test::piped;
using norvik::test::readFile;
using settings_test::dumpTable;

// Appends one row of text values to a closed table and closes it again.
void addRow(norvik::TDbfDataSet &ds, const std::vector<std::pair<QString, QString>> &values);

// A clock that stands still at a set time and records what it was asked to set.
class FakeClock : public norvik::ClockSetter {
public:
    QDateTime now{QDate(2025, 3, 4), QTime(10, 0, 0)};
    Result answer = Result::Set;
    QList<QDateTime> set;
    QDateTime Now() const override { return now; }
    Result SetLocalTime(const QDateTime &when) override
    {
        set << when;
        return answer;
    }
};

// Another process holding a table: "lock <path> <recno>", "open <path>" or "exclusive <path>".
class Peer {
public:
    bool start(const QStringList &args);
    ~Peer();

private:
    QProcess m_process;
};

// The data folder is a copy of the till data (TillData.h: store 100, stock key 10_).
class DataTest : public ::testing::Test {
protected:
    // A fresh program folder and a copy of the till data that Halcyon.cfg names; the fake link and
    // the user side record what they are given.
    void SetUp() override;
    void TearDown() override;

    // Halcyon.cfg of the program folder names folder as the data folder.
    void setHalcyon(const QString &folder);

    // openDialog: the data-folder dialog's answer (unset: cancelled).
    norvik::TDM &makeDM(norvik::TGetStringEvent openDialog = {});

    QString logText() const { return QString::fromLatin1(readFile(norvik::Config().StatusFileName())); }

    // Copies the store-100 files of the fixture to another store's names (stock key from its first
    // two characters); withStockLog also copies the stock log.
    void cloneStore(const QString &number, bool withStockLog = true);

    // Lines the fake link was given, requests and one-line commands alike.
    QStringList sent;
    QList<int> timeOuts;
    // Replies by command word; unknown words answer OK (NOW: the fake clock's time).
    QHash<QString, QList<QByteArray>> replies;
    std::function<void()> onReindex;
    QList<bool> answers;
    QStringList asked;
    QStringList boxes;
    QStringList bugs;
    QStringList splash;
    int steps = 0;
    int terminated = 0;

    QTemporaryDir dir;
    QString prog;
    QString data;
    // The folders, clocks, trace lines, fake site server and scripted user side.
    norvik::test::TestServices till;
    norvik::SaleState state;
    // The services and sale values as the sale objects take them.
    norvik::SaleServices services{till.Services(), state};
    FakeClock clock;
    std::unique_ptr<norvik::TIni> ini;
    std::unique_ptr<norvik::TLIni> lini;
    std::unique_ptr<norvik::TStore> store;
    std::unique_ptr<norvik::TDM> dm;
};

} // namespace data_test
