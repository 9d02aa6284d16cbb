#pragma once

// Folders, the till's services and file helpers shared by the settings-store tests.

#include "CliConfig.h"
#include "Cp1252.h"
#include "DbfReader.h"
#include "KavIni.h"
#include "TestFiles.h"
#include "TillTestServices.h"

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
inline QStringList dumpTable(const QString &path)
{
    QString error;
    const std::optional<QByteArray> out = norvik::test::dumpDbfTables({path}, &error);
    if (!out) {
        ADD_FAILURE() << "settings_dump.py failed on " << path.toStdString() << ": " << error.toStdString();
        return {};
    }
    QStringList lines = norvik::Cp1252::toUnicode(*out).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A data folder and a program folder, services whose user side answers the yes/no question with
// Answer and that keep the log lines and requests they are given.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.path() + "/data";
        prog = dir.path() + "/prog";
        QDir().mkpath(data);
        QDir().mkpath(prog);
        norvik::SetProgramFolder(prog);
        norvik::FreeConfig();
        services.Paths.DataPath = data + "/";
        services.Ui.OnAsked = [this](const QString &name, const QStringList &args) -> std::optional<QString> {
            if (name != u"MessageYesNo")
                return std::nullopt;
            asked << args.value(0) + ": " + args.value(1);
            return Answer ? QStringLiteral("true") : QStringLiteral("false");
        };
        services.Ui.OnFired = [this](const QString &name, const QStringList &args) {
            if (name == u"BugTrack")
                logged << args.value(0);
        };
        services.Server.OnTx = [this](const QString &query, int timeOut, bool bugTrack) {
            sent << QStringLiteral("%1 (%2, %3)").arg(query).arg(timeOut).arg(bugTrack);
            return true;
        };
    }
    void TearDown() override
    {
        norvik::FreeConfig();
        norvik::SetProgramFolder(QString());
    }

    std::unique_ptr<norvik::TIni> makeIni(const QString &programFolder = QString())
    {
        auto ini = std::make_unique<norvik::TIni>(services.Services(), programFolder.isEmpty() ? prog : programFolder);
        ini->SetFileName(data + "/Tillex.INI");
        return ini;
    }
    std::unique_ptr<norvik::TLIni> makeLIni()
    {
        auto lini = std::make_unique<norvik::TLIni>(services.Services(), prog);
        lini->SetFileName(prog + "/TillexL.INI");
        return lini;
    }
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
