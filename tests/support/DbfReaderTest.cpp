// The kit's DBF reader: one process serves every read of a test program, survives a table it cannot
// read, and is replaced when it dies.

#include "dbf/DbfTable.h"
#include "DbfReader.h"
#include "DbfRows.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using norvik::test::dbfReaderPid;
using norvik::test::dumpDbfTables;
using norvik::test::readDbfRows;

// Gives every test its own directory and table, while the reader process behind dumpDbfTables is
// shared by the whole program and may already be running.
class DbfReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        good = dir.filePath("GOOD.DBF");
        norvik::dbf::DbfTable::create(good.toStdString(), {"NAME;C;10;0", "QTY;N;6;2"}, false);
        norvik::dbf::DbfTable t;
        t.open(good.toStdString());
        t.append();
        // One byte in code page 1252; readDbfRows converts the reader's output from that page, so
        // é is expected back.
        t.setText("NAME", "Caf\xe9");
        // The integer carries the decimals: 150 with 2 places reads back as 1.50.
        t.setNumber("QTY", 150, 2);
        t.post();
        t.close();
    }

    void expectGoodRows()
    {
        const norvik::test::DbfRows rows = readDbfRows(good);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("NAME"), QStringLiteral("Café"));
        EXPECT_EQ(rows[0].value("QTY"), QStringLiteral("1.50"));
    }

    QTemporaryDir dir;
    QString good;
};

TEST_F(DbfReaderTest, KeepsServingAfterATableItCannotRead)
{
    expectGoodRows();
    const long pid = dbfReaderPid();
    ASSERT_NE(pid, 0);
    norvik::test::writeFile(dir.filePath("BAD.DBF"), QByteArray("\x03not a table", 12));
    const struct {
        const char *name;
        QStringList paths;
    } cases[] = {
        {"missing", {dir.filePath("NONE.DBF")}},
        {"damaged", {dir.filePath("BAD.DBF")}},
        {"good then missing", {good, dir.filePath("NONE.DBF")}},
    };
    // The last case shows that one unreadable table fails the whole request, even after a good
    // one. An unchanged pid means that the reader answered with an error and was not restarted.
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(dumpDbfTables(c.paths, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(dbfReaderPid(), pid) << c.name;
    }
    expectGoodRows();
    EXPECT_EQ(dbfReaderPid(), pid);
}

TEST_F(DbfReaderTest, ReplacesAReaderThatDied)
{
    expectGoodRows();
    const long pid = dbfReaderPid();
    ASSERT_NE(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // The dead process still counts as running here, so the first exchange fails, the reader is
    // reaped and the second attempt starts a new one.
    expectGoodRows();
    EXPECT_NE(dbfReaderPid(), 0);
    EXPECT_NE(dbfReaderPid(), pid);
}

} // namespace
