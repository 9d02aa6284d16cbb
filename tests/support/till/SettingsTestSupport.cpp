/*
 * Gives each settings test its own temporary data and program folders and reads tables back as
 * text. SetUp wires the service hooks to record questions, log lines and requests in the fixture's
 * lists, and the stores built afterwards work through those same services.
 */
#include "SettingsTestSupport.h"

namespace settings_test {

QStringList dumpTable(const QString &path)
{
    QString error;
    const std::optional<QByteArray> out = norvik::test::dumpDbfTables({path}, &error);
    if (!out) {
        ADD_FAILURE() << "settings_dump.py failed on " << path.toStdString() << ": " << error.toStdString();
        return {};
    }
    QStringList lines = norvik::Cp1252::toUnicode(*out).split(u'\n');
    // Output ending in a newline splits into a final empty piece: "a\nb\n" gives "a", "b", "", and
    // only that last one goes.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void SettingsTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    data = dir.path() + "/data";
    prog = dir.path() + "/prog";
    QDir().mkpath(data);
    QDir().mkpath(prog);
    norvik::SetProgramFolder(prog);
    norvik::FreeConfig();
    services.Paths.DataPath = data + "/";
    // Answer is read at each question, so a test can change it between calls.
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
        // The flag is written as a number: query Q with 30 and true is kept as "Q (30, 1)".
        sent << QStringLiteral("%1 (%2, %3)").arg(query).arg(timeOut).arg(bugTrack);
        return true;
    };
}

void SettingsTest::TearDown()
{
    // The program folder is set outside the fixture, so it is cleared before the temporary folder
    // disappears.
    norvik::FreeConfig();
    norvik::SetProgramFolder(QString());
}

std::unique_ptr<norvik::TIni> SettingsTest::makeIni(const QString &programFolder)
{
    auto ini = std::make_unique<norvik::TIni>(services.Services(), programFolder.isEmpty() ? prog : programFolder);
    ini->SetFileName(data + "/Tillex.INI");
    return ini;
}

std::unique_ptr<norvik::TLIni> SettingsTest::makeLIni()
{
    auto lini = std::make_unique<norvik::TLIni>(services.Services(), prog);
    lini->SetFileName(prog + "/TillexL.INI");
    return lini;
}

} // namespace settings_test
