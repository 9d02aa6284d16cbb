#pragma once

// A program folder, a copy of the till data folder, the till's services with a scripted fake link, the
// settings stores and a clock for the data-module tests.

#include "CliConfig.h"
#include "Cp1252.h"
#include "DbfTable.h"
#include "KavData.h"
#include "KavIni.h"
#include "KavStore.h"
#include "RxTx.h"
#include "SaleServices.h"
#include "SaleState.h"
#include "SettingsTestSupport.h"
#include "TestFiles.h"
#include "TestText.h"
#include "TillLog.h"
#include "TestPaths.h"
#include "TillData.h"
#include "TillTestServices.h"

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
inline void addRow(norvik::TDbfDataSet &ds, const std::vector<std::pair<QString, QString>> &values)
{
    ds.Open();
    ds.Append();
    for (const auto &[field, value] : values)
        ds.SetAsString(field, value);
    ds.Post();
    ds.Close();
}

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
    bool start(const QStringList &args)
    {
        m_process.start(norvik::test::binaryDir() + QStringLiteral("/tests/till_data_peer"), args);
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains("ready\n")) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            out += m_process.readAllStandardOutput();
        }
        return true;
    }
    ~Peer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

// The data folder is a copy of the till data (TillData.h: store 100, stock key 10_).
class DataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prog = dir.path() + "/prog";
        data = dir.path() + "/data";
        QDir().mkpath(prog);
        ASSERT_TRUE(copyFolder(norvik::test::tillData(), data));
        norvik::SetProgramFolder(prog);
        norvik::FreeConfig();
        setHalcyon(data + "/");

        till.Paths.VersionText = QStringLiteral("Client Software Version 07.19.09");
        // Boxes and questions recorded, questions answered from answers (none left: no).
        till.Ui.OnAsked = [this](const QString &name, const QStringList &args) -> std::optional<QString> {
            if (name == u"MessageOk") {
                boxes << args.value(0) + ": " + args.value(1);
                return QStringLiteral("true");
            }
            if (name == u"MessageYesNo") {
                asked << args.value(0) + ": " + args.value(1);
                return (!answers.isEmpty() && answers.takeFirst()) ? QStringLiteral("true") : QStringLiteral("false");
            }
            return std::nullopt;
        };
        till.Ui.OnFired = [this](const QString &name, const QStringList &args) {
            if (name == u"BugTrack")
                bugs << args.value(0);
            else if (name == u"SplashProgress")
                ++steps;
            else if (name == u"SplashMessage")
                splash << args.value(0);
            else if (name == u"Terminate")
                ++terminated;
        };
        till.Server.OnSendQuery = [this](norvik::TRxTx &rx, int timeOut) {
            for (const QByteArray &line : rx.RequestLines)
                sent << piped(line);
            timeOuts << timeOut;
            const QString word = piped(rx.RequestLines.value(0)).section(u'|', 0, 0);
            if (word == QLatin1String("NOW") && !replies.contains(word))
                rx.ReplyLines = {bar("TIME|") + clock.now.toString("hh:mm:ss").toLatin1(),
                                 bar("DATE|") + clock.now.toString("dd/MM/yyyy").toLatin1(),
                                 bar("STAT|OK|0")};
            else
                rx.ReplyLines = replies.value(word, {bar("STAT|OK|0")});
            return rx.GetStat().startsWith("OK\xA6");
        };
        till.Server.OnTx = [this](const QString &query, int timeOut, bool) {
            sent << piped(norvik::Cp1252::fromUnicode(query));
            timeOuts << timeOut;
            if (query == QLatin1String("REINDEX") && onReindex)
                onReindex();
            return true;
        };
        replies.insert("VERS", {bar("VERS|07.19.09"), bar("STAT|OK|0")});

        ini = std::make_unique<norvik::TIni>(till.Services(), prog);
        ini->SetFileName(data + "/Tillex.INI");
        lini = std::make_unique<norvik::TLIni>(till.Services(), prog);
        lini->SetFileName(prog + "/TillexL.INI");
        store = std::make_unique<norvik::TStore>(*ini, *lini, till.Services());
    }

    void TearDown() override
    {
        dm.reset();
        store.reset();
        lini.reset();
        ini.reset();
        norvik::FreeConfig();
        norvik::SetProgramFolder(QString());
    }

    void setHalcyon(const QString &folder)
    {
        QFile f(prog + "/Halcyon.cfg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Alias]\r\nPOSPATH=" + folder + "\r\n").toLocal8Bit());
    }

    // openDialog: the data-folder dialog's answer (unset: cancelled).
    norvik::TDM &makeDM(norvik::TGetStringEvent openDialog = {})
    {
        dm = std::make_unique<norvik::TDM>(till.Services(), store.get(), nullptr, std::move(openDialog));
        dm->SetClockSetter(&clock);
        return *dm;
    }

    QString logText() const { return QString::fromLatin1(readFile(norvik::Config().StatusFileName())); }

    // Copies the store-100 files of the fixture to another store's names (stock key from its first
    // two characters); withStockLog also copies the stock log.
    void cloneStore(const QString &number, bool withStockLog = true)
    {
        const QString stock = number.left(2) + "_";
        for (const QString &name : QDir(data).entryList(QDir::Files)) {
            QString target;
            const QString stem = name.section(u'.', 0, 0);
            if (stem.endsWith("100") && stem != "TABLE100")
                target = stem.left(stem.size() - 3) + number;
            else if (stem.endsWith("10_"))
                target = stem.left(stem.size() - 3) + stock;
            else
                continue;
            if (!withStockLog && (stem.startsWith("STLOG") || stem.startsWith("STTRN")))
                continue;
            target += "." + name.section(u'.', 1);
            ASSERT_TRUE(copyFile(data + "/" + name, data + "/" + target)) << target.toStdString();
        }
    }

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
