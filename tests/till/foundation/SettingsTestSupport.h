#pragma once

// Folders, a hub and file helpers shared by the settings-store tests.

#include "CliConfig.h"
#include "Cp1252.h"
#include "DbfReader.h"
#include "KavGlobals.h"
#include "KavIni.h"
#include "TestFiles.h"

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

// A data folder and a program folder, a hub that answers the yes/no question with Answer and
// keeps the log lines and requests it is given.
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
        hub.DataPath = data + "/";
        hub.OnMessageYesNo = [this](const QString &text, const QString &caption) {
            asked << caption + ": " + text;
            return Answer;
        };
        hub.OnBugTrack = [this](const QString &line) { logged << line; };
        hub.OnTx = [this](const QString &query, int timeOut, bool bugTrack) {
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
        auto ini = std::make_unique<norvik::TIni>(hub.Services(), programFolder.isEmpty() ? prog : programFolder);
        ini->SetFileName(data + "/Tillex.INI");
        return ini;
    }
    std::unique_ptr<norvik::TLIni> makeLIni()
    {
        auto lini = std::make_unique<norvik::TLIni>(hub.Services(), prog);
        lini->SetFileName(prog + "/TillexL.INI");
        return lini;
    }
    QString master() const { return data + "/Tillex.DBF"; }

    QTemporaryDir dir;
    QString data;
    QString prog;
    norvik::TPosGlobals hub;
    bool Answer = true;
    QStringList asked;
    QStringList logged;
    QStringList sent;
};

} // namespace settings_test
