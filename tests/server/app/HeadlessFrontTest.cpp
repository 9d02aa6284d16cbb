/*
 * Runs a server object without a window and checks that message boxes end up as lines in
 * Debug/STATUS.TXT while questions get a refusing answer at once. The data folder and its
 * Halcyon.cfg entry are laid out before the server is built, and HeadlessFront is built on the
 * server before a box is raised.
 */
#include "core/base/Prompter.h"
#include "server/app/HeadlessFront.h"
#include "server/app/ServerMain.h"
#include "server/tables/DataPath.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

TEST(HeadlessFront, BoxesGoToTheStatusLogAndQuestionsAnswerNo)
{
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so both are locals that outlive it.
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString config = root.filePath(QStringLiteral("config"));
    const QString data = root.filePath(QStringLiteral("data")) + u'/';
    QDir().mkpath(config);
    writeFile(data + QStringLiteral("POSSETUP.DBF"), "x");
    QDir().mkpath(data + QStringLiteral("Debug"));
    DataPath::writeDataPath(config, data);

    ServerMain::Options o;
    o.configDir = config;
    o.portBase = 1; // never activated here
    ServerMain server(o);
    HeadlessFront front(server);

    // The line break in the question becomes one space in the log, which keeps a box to a single
    // line.
    EXPECT_FALSE(MiscFuncs::MessageYesNo(QStringLiteral("Rebuild the table?\r\nIt takes a while."),
                                         QStringLiteral("Check")));
    EXPECT_EQ(MiscFuncs::MessageYesNoCancel(QStringLiteral("Save?"), QStringLiteral("Exit")), mrCancel);
    MiscFuncs::MessageOk(QStringLiteral("Table unexpectedly found open : X.DBF"),
                         QStringLiteral("SetDataPath in DATA"));
    // The folder dialog cannot run: the start-up's choice gives up.
    EXPECT_TRUE(server.startup().prompts().chooseDataFile(data).isEmpty());

    const QList<QByteArray> lines = readFile(data + QStringLiteral("Debug/STATUS.TXT")).split('\n');
    QStringList texts;
    // The first 22 characters of a line are cut off and not compared.
    for (const QByteArray &l : lines)
        if (!l.isEmpty())
            texts << QString::fromLatin1(l.mid(22));
    EXPECT_EQ(
        texts,
        (QStringList{QStringLiteral("SERVER Server Startup"),
                     QStringLiteral("SERVER Check : Rebuild the table? It takes a while. - answered No"),
                     QStringLiteral("SERVER Exit : Save? - answered Cancel"),
                     QStringLiteral("SERVER SetDataPath in DATA : Table unexpectedly found open : X.DBF")}));
}
