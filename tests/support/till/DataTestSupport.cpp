/*
 * Builds a throwaway till for each data-module test and lets the test script what the outside
 * world answers. SetUp makes the folders, installs hooks on the fake user side and link, then
 * builds the settings stores; a test then adds rows or cloned files and calls makeDM. The hooks
 * write to the fixture's lists and counters, which the test reads afterwards. Peer adds a second
 * process for tests about tables held elsewhere.
 */
#include "DataTestSupport.h"

namespace data_test {

void addRow(norvik::TDbfDataSet &ds, const std::vector<std::pair<QString, QString>> &values)
{
    ds.Open();
    ds.Append();
    for (const auto &[field, value] : values)
        ds.SetAsString(field, value);
    ds.Post();
    ds.Close();
}

bool Peer::start(const QStringList &args)
{
    m_process.start(norvik::test::binaryDir() + QStringLiteral("/tests/till_data_peer"), args);
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until the whole ready line is there. The ten
    // seconds apply to each wait, not to the loop as a whole.
    while (!out.contains("ready\n")) {
        if (!m_process.waitForReadyRead(10000))
            return false;
        out += m_process.readAllStandardOutput();
    }
    return true;
}

Peer::~Peer()
{
    // End of input comes first, so the peer has ten seconds to exit by itself before it is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

void DataTest::SetUp()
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
            // Each question uses up one answer, in order; the empty check must come first because
            // takeFirst needs an element.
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
        // A NOW reply set by the test wins over the clock. With the clock's starting value the
        // lines are TIME|10:00:00 and DATE|04/03/2025.
        if (word == QLatin1String("NOW") && !replies.contains(word))
            rx.ReplyLines = {bar("TIME|") + clock.now.toString("hh:mm:ss").toLatin1(),
                             bar("DATE|") + clock.now.toString("dd/MM/yyyy").toLatin1(),
                             bar("STAT|OK|0")};
        else
            rx.ReplyLines = replies.value(word, {bar("STAT|OK|0")});
        // The status must be OK followed by the 0xA6 separator, so a test makes a send fail by
        // scripting another status.
        return rx.GetStat().startsWith("OK\xA6");
    };
    till.Server.OnTx = [this](const QString &query, int timeOut, bool) {
        sent << piped(norvik::Cp1252::fromUnicode(query));
        timeOuts << timeOut;
        if (query == QLatin1String("REINDEX") && onReindex)
            onReindex();
        return true;
    };
    // Same version number as in VersionText; a test wanting a mismatch replaces this entry.
    replies.insert("VERS", {bar("VERS|07.19.09"), bar("STAT|OK|0")});

    ini = std::make_unique<norvik::TIni>(till.Services(), prog);
    ini->SetFileName(data + "/Tillex.INI");
    lini = std::make_unique<norvik::TLIni>(till.Services(), prog);
    lini->SetFileName(prog + "/TillexL.INI");
    store = std::make_unique<norvik::TStore>(*ini, *lini, till.Services());
}

void DataTest::TearDown()
{
    // Reverse order of creation: the module holds a pointer to the store, and the store was built
    // over both settings objects.
    dm.reset();
    store.reset();
    lini.reset();
    ini.reset();
    norvik::FreeConfig();
    norvik::SetProgramFolder(QString());
}

void DataTest::setHalcyon(const QString &folder)
{
    QFile f(prog + "/Halcyon.cfg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("[Alias]\r\nPOSPATH=" + folder + "\r\n").toLocal8Bit());
}

norvik::TDM &DataTest::makeDM(norvik::TGetStringEvent openDialog)
{
    // On a second call the new module is built before the old one is destroyed, and references to
    // the old one then dangle.
    dm = std::make_unique<norvik::TDM>(till.Services(), store.get(), nullptr, std::move(openDialog));
    dm->SetClockSetter(&clock);
    return *dm;
}

void DataTest::cloneStore(const QString &number, bool withStockLog)
{
    // For number 205 the stock key is 20_, so a stem ending in 100 gets 205 and one ending in 10_
    // gets 20_.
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

} // namespace data_test
