// What a user of the shared data folder may put at a name the server reads or rewrites: a symbolic
// link, a FIFO or a folder. The request that meets it is answered at once with an error naming the
// file, a link's target keeps its bytes, and the server goes on answering.
#include "support/server/StoreFixture.h"

#include "support/TestFiles.h"
#include "support/TestWait.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

struct PlantedCase {
    std::string name;
    Planted plant;
    // The file planted, in the data folder.
    const char *file;
    QList<QByteArray> request;
    // The start of the reply's status line; it always names the file.
    const char *status;
    // The status-log line's text when the reply names the table rather than the file.
    const char *logged = nullptr;
};

class PlantedNames : public StoreServer, public testing::WithParamInterface<PlantedCase> {
protected:
    void SetUp() override
    {
        makeSite(dir(), {"101"});
        makeStore101();
        start();
    }
};

TEST_P(PlantedNames, AreRefusedByNameAndNothingWaits)
{
    const PlantedCase &p = GetParam();
    const QString path = dir() + "/" + p.file;
    const QString outside = dir() + "/outside.txt";
    QFile::remove(path);
    ASSERT_TRUE(plant(p.plant, path, outside));
    for (int round = 0; round < 3; ++round) {
        const Reply r = ask(port(), p.request);
        ASSERT_FALSE(r.timedOut) << p.name;
        EXPECT_TRUE(r.status().startsWith(bar(p.status))) << p.name << ": " << r.status().toStdString();
        if (!p.logged) {
            EXPECT_TRUE(r.status().contains(QByteArray(p.file))) << r.status().toStdString();
        }
    }
    if (p.logged) {
        EXPECT_TRUE(awaitFileText(dir() + "/Debug/STATUS.TXT", p.logged)) << p.logged;
    }
    EXPECT_TRUE(plantedIntact(p.plant, path, outside)) << p.name;
    EXPECT_TRUE(ask(port(), "NOW").ok());
}

std::vector<PlantedCase> plantedCases()
{
    struct Where {
        const char *name;
        const char *file;
        QList<QByteArray> request;
        const char *status;
        const char *logged = nullptr;
    };
    const Where wheres[] = {
        {"server_ini_clerk_on", "Server.Ini", {bar("CLERK|101|ON|7|1")}, "STAT|CLERK_On - Server.Ini is not a regular file"},
        {"server_ini_dbf_read", "Server.Ini", {bar("DBF|READ|TRSUM101")}, "STAT|TDM.DBF_Read - Server.Ini is not a regular file"},
        {"dbf_read_table", "CLERK101.DBF", {bar("DBF|READ|CLERK101")}, "STAT|TDM.DBF_Read - Cannot open table CLERK101.DBF"},
        {"dbf_append_index", "TRACKLOG.NTX",
         {bar("DBF|APPEND|TRACKLOG"), "INDEX=TRACKLOG", "DATA", "DESCRIPTIO", "Zed"},
         "STAT|TDM.DBF_Append - TRACKLOG.NTX: cannot open the index: not a regular file"},
        {"reindex_index", "POSNUMHD.NTX", {bar("REINDEX")}, "STAT|Failed to re-build index : POSHEAD.DBF",
         "POSNUMHD.NTX: not a regular file; the index was not rebuilt"},
    };
    std::vector<PlantedCase> cases;
    for (const Where &w : wheres)
        for (const auto &[kind, planted] : {std::pair{"link", Planted::Link}, std::pair{"fifo", Planted::Fifo},
                                            std::pair{"folder", Planted::Folder}}) {
            cases.push_back({std::string(w.name) + "_" + kind, planted, w.file, w.request, w.status, w.logged});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shared, PlantedNames, testing::ValuesIn(plantedCases()),
                         [](const auto &p) { return p.param.name; });

} // namespace
