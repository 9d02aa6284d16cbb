// The data module against the real Norvik_Server on loopback: transaction and order numbers, and a
// store open over the server's version and clock.
#include "support/till/RealServerFixture.h"

#include <QDir>
#include <QProcess>
#include <algorithm>

using namespace norvik;
using namespace data_test;

namespace {

// A site the server made with store 456 only.
class Site456 : public RealServer {
protected:
    void prepareSite() override
    {
        // Only the shared settings store stays, which the fixture's terminal store already uses
        // (a till makes it itself on a new site).
        const auto entries = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
        for (const QFileInfo &file : QDir(data).entryInfoList(entries)) {
            if (file.fileName().startsWith("Tillex.", Qt::CaseInsensitive))
                continue;
            ASSERT_TRUE(file.isDir() ? QDir(file.filePath()).removeRecursively()
                                     : QFile::remove(file.filePath()))
                << file.filePath().toStdString();
        }
        QProcess init;
        init.start(norvik::test::serverProgram(),
                   {"--config-dir", server.configDir(), "--init-site", "--store", "456"});
        ASSERT_TRUE(init.waitForFinished(60000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    }

    QStringList store100Files() const
    {
        return QDir(data).entryList({"*100.*"}, QDir::Files);
    }
};

TEST_F(Site456, DepartmentsGoToTheStoresOwnTotals)
{
    ASSERT_TRUE(store100Files().isEmpty());
    TDM &m = makeDM();
    ASSERT_TRUE(m.OpenStore("456"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    m.tDepartment.Open();
    m.tDepartment.Append();
    m.tDepartment.SetAsString("NUMBR", "77");
    m.tDepartment.SetAsString("DESCRIP", "Harbour Deli");
    m.tDepartment.Post();
    m.tDepartment.Close();

    const QStringList rows = dumpTable(data + "/TRSUM456.DBF");
    ASSERT_FALSE(rows.isEmpty());
    QStringList fields;
    for (const QString &spec : rows[0].split('|'))
        fields << spec.section(';', 0, 0);
    const qsizetype categ = fields.indexOf("CATEG");
    const qsizetype numbr = fields.indexOf("NUMBR");
    const qsizetype descrip = fields.indexOf("DESCRIP");
    ASSERT_GE(std::min({categ, numbr, descrip}), 0) << rows[0].toStdString();
    QStringList found;
    for (const QString &row : rows.mid(1)) {
        const QStringList values = row.split('\t');
        if (values.value(descrip).trimmed() == "Harbour Deli")
            found << values.value(categ).trimmed() + ":" + values.value(numbr).trimmed();
    }
    EXPECT_EQ(found, QStringList{"1:77"});
    EXPECT_TRUE(store100Files().isEmpty()) << store100Files().join(' ').toStdString();
}

TEST_F(RealServer, TransactionAndOrderNumbers)
{
    TDM &m = makeDM();
    EXPECT_EQ(m.GetTransactionNumber(), "        1");
    EXPECT_EQ(m.GetTransactionNumber(), "        2");
    EXPECT_EQ(m.GetPizzaNumber(), "1");
    EXPECT_EQ(dumpTable(data + "/NEXTRANS.DBF").value(1), "2\t1");

    // Without the table the server answers a failure: the caller's action ends silently.
    ASSERT_TRUE(QFile::remove(data + "/NEXTRANS.DBF"));
    EXPECT_THROW(m.GetTransactionNumber(), SilentAbort);
}

TEST_F(RealServer, OpensStore100AndTakesTheServersTime)
{
    TDM &m = makeDM();
    sent.clear();
    clock.now = QDateTime::currentDateTime().addSecs(-3600);
    ASSERT_TRUE(m.OpenStore("100"));
    EXPECT_EQ(sent, (QStringList{"VERS|07.19.09", "NOW", "STORE|100|HELP", "STOCK|10_|HELP"}));
    ASSERT_EQ(clock.set.size(), 1);
    EXPECT_LE(std::abs(clock.set[0].secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(logText().contains("Clock set from server (")) << logText().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(till.Paths.StoreID, "Main Street");

    // A reindex request reaches the server when no other till runs.
    sent.clear();
    EXPECT_TRUE(m.ReIndex());
    EXPECT_EQ(sent, QStringList{"REINDEX"});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
