// Parked sales on the real server: SUSPEND, RESUME, PREVIEW, VALUE, CLEAR, COVERS, TRANSFER, NAMES
// and BISTRO, with the parked-sale table read back by python3-dbf.
#include "support/server/StoreFixture.h"

#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace norvik;
using namespace norvik::test;

namespace {

using Rows = QList<QHash<QString, QString>>;

// Checks how parked lines survive being written, copied out, moved and refused, seen from both
// sides: the replies of a running server and the rows of SUSP_101.DBF on disk. The helpers act as
// a terminal. A RESUME locks a table and hands over a transfer file in the Table folder, and a
// SUSPEND names such a file to replace the parked lines and release the lock. A test therefore
// resumes a table before it parks or clears it, and seeds rows before start(). Tests that watch
// for leftovers need each file removed once it is read.
class Parked : public StoreServer {
protected:
    // Builds the store but leaves the server stopped, so that a test can first add parked rows or
    // set the server's environment and then call start() itself.
    void SetUp() override
    {
        makeSite(dir(), {"101"});
        makeStore101();
    }

    QString tableDir() const { return file("Table"); }
    QString transfer(const QString &name) const { return tableDir() + "/" + name; }

    // A transfer file of the parked-sale layout made by the DBF engine.
    void writeTransfer(const QString &name, const QList<Row> &rows)
    {
        // The layout is copied from the store's own parked-sale table, so a transfer file has the
        // same fields without a second definition here. An empty row list gives a file with no
        // records, which stands for an empty sale.
        dbf::DbfTable s;
        s.open(QFile::encodeName(file("SUSP_101.DBF")).toStdString());
        s.copyStructure(QFile::encodeName(transfer(name)).toStdString(), true);
        s.close();
        addRows(transfer(name), rows);
    }

    // Numbers are passed as text, as addRows takes them. The discount is a percentage of the line:
    // quantity 1 at 3.5 with discount 10 counts as 3.15.
    static Row line(const char *table, const char *code, const char *qty, const char *price,
                    const char *discount = "0")
    {
        return {{"NAME", table}, {"CODE", code}, {"QTY", qty}, {"PRICE", price}, {"DISCOUNT", discount}};
    }

    Reply cmd(const QByteArray &line, const char *source = "127.0.0.1")
    {
        return ask(port(), QList<QByteArray>{bar(line)}, source);
    }

    // RESUME: locks the table; the transfer file is read and deleted as a terminal does.
    Rows resume(const QByteArray &name)
    {
        const Reply r = cmd("TABLE|101|RESUME|" + name);
        EXPECT_TRUE(r.ok()) << r.status().toStdString();
        // The file line is the last but one, just before the status. Counting from the end matters
        // because an ERROR line may come first, making three lines instead of two. mid(7) then
        // drops the word RESUME and its separator.
        const QByteArray last = r.lines.value(r.lines.size() - 2);
        EXPECT_TRUE(last.startsWith(bar("RESUME|SUS_"))) << last.toStdString();
        const QString path = transfer(QString::fromLatin1(last.mid(7)));
        const Rows rows = readDbfRows(path);
        EXPECT_TRUE(QFile::remove(path));
        return rows;
    }

    void park(const QByteArray &name, const QList<Row> &rows)
    {
        // The file is written as PARK.DBF but requested as park.dbf, so each park also shows that
        // the server finds the file whatever the case of the name.
        writeTransfer("PARK.DBF", rows);
        const Reply r = cmd("TABLE|101|SUSPEND|" + name + "|park.dbf");
        // An ASSERT in a helper leaves the helper alone, and the calling test goes on. A failed
        // park therefore shows up again in the checks that follow it.
        ASSERT_TRUE(r.ok()) << r.status().toStdString();
        EXPECT_FALSE(QFile::exists(transfer("PARK.DBF")));
    }

    // Names of the live parked rows in file order (free rows as "").
    QStringList parkedNames()
    {
        // Reads the file on disk without asking the server. Free rows stay in the list, so a test
        // can tell which row a line landed in, not just how many there are.
        QStringList names;
        for (const auto &row : readDbfRows(file("SUSP_101.DBF")))
            names << row.value("NAME").trimmed();
        return names;
    }

    // STAT and VALUE of a table as GET shows them.
    QList<QByteArray> statusOf(const char *name)
    {
        const QList<QByteArray> f = getTable(name);
        // value() yields an empty entry when the reply is too short, so an error reply fails the
        // comparison instead of reading past the list.
        return {f.value(5), f.value(8)};
    }
};

TEST_F(Parked, ParkResumeAndClear)
{
    start();
    // The plan's HOLDER of T1: who has it open while it is busy.
    const auto holder = [this] {
        // The two fallback texts keep the failures apart: "(no row)" when T1 is not in the group,
        // "(none)" when its row has no seventh field. An empty result thus means the field is
        // there and blank.
        for (const QByteArray &row : ask(port(), bar("TABLE|101|GROUP|1")).rows())
            if (row.split('\xA6').value(1) == "T1")
                return row.split('\xA6').value(6, "(none)");
        return QByteArray("(no row)");
    };
    // A table with nothing parked can be resumed too. It gives a file without rows and still takes
    // the lock that the park below needs.
    EXPECT_TRUE(resume("T1").isEmpty());
    EXPECT_EQ(statusOf("T1").value(0), "B");
    EXPECT_EQ(holder(), "127.0.0.1");
    park("T1", {line("T1", "A", "2", "5"), line("T1", "B", "1", "3.5", "10"), line("T1", "C", "3", "1")});
    // 2 x 5 is 10, 3.5 less 10 percent is 3.15 and 3 x 1 is 3, together 16.15.
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"U", "16.15"}));
    EXPECT_EQ(holder(), "");
    EXPECT_EQ(parkedNames(), (QStringList{"T1", "T1", "T1"}));

    const Reply value = cmd("TABLE|101|VALUE|T1");
    EXPECT_EQ(value.lines.mid(0, 2), (QList<QByteArray>{bar("VALUE|16.15"), bar("COVERS|0")}));
    EXPECT_EQ(cmd("TABLE|101|VALUE|T2").lines.value(0), bar("VALUE|0"));

    // PREVIEW copies without locking; RESUME gives the rows back in file order.
    const Reply preview = cmd("TABLE|101|PREVIEW|T1");
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(statusOf("T1").value(0), "U");
    // The name starts at the eighth byte, as in a RESUME reply. This file does not pass through
    // resume(), so the test removes it itself.
    const QString previewed = transfer(QString::fromLatin1(preview.lines.value(0).mid(7)));
    EXPECT_EQ(readDbfRows(previewed).size(), 3);
    EXPECT_TRUE(QFile::remove(previewed));
    const Rows rows = resume("T1");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].value("CODE").trimmed(), "B");

    // A shorter sale frees the surplus; a longer one reuses free rows before appending.
    park("T1", {line("T1", "A", "1", "5")});
    // The new line is in row 4 although the sale before filled rows 1 to 3: new rows are written
    // while the old ones still count as taken, and those are freed afterwards.
    EXPECT_EQ(parkedNames(), (QStringList{"", "", "", "T1"}));
    resume("T1");
    park("T1", {line("T1", "A", "1", "5"), line("T1", "B", "1", "1"), line("T1", "C", "1", "1"),
                line("T1", "D", "1", "1")});
    // Rows 1 to 3 were free and take A, B and C. Row 4 still held the old line, so D is appended
    // as row 5 and row 4 is freed last.
    EXPECT_EQ(parkedNames(), (QStringList{"T1", "T1", "T1", "", "T1"}));
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"U", "8.00"}));

    // The park above released the lock, and CLEAR insists on one, so it is refused until the table
    // is resumed again.
    EXPECT_EQ(cmd("TABLE|101|CLEAR|T1").status(), bar("STAT|TABLE_Clear - \"T1\" is not locked."));
    resume("T1");
    EXPECT_TRUE(cmd("TABLE|101|CLEAR|T1").ok());
    // Clearing blanks the names and keeps the records, so the file stays at five rows.
    EXPECT_EQ(parkedNames(), (QStringList{"", "", "", "", ""}));
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{" ", "0.00"}));
    EXPECT_EQ(QDir(tableDir()).entryList(QDir::Files), QStringList());
}

TEST_F(Parked, ZeroPricesAndEmptySales)
{
    start();
    resume("T1");
    park("T1", {line("T1", "A", "1", "0"), line("T1", "B", "2", "0")});
    // Both lines cost 0, yet the table shows 0.01. That sets it apart from a table with nothing
    // parked, which shows 0.00 as below.
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"U", "0.01"}));
    resume("T1");
    park("T1", {});
    // Parking a file without rows works like a clear: the table's status goes blank and both old
    // rows become free.
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{" ", "0.00"}));
    EXPECT_EQ(parkedNames(), (QStringList{"", ""}));

    // A row the file left without a name still belongs to the table parked.
    resume("T1");
    park("T1", {line("", "A", "1", "3")});
    // The line lands in row 1, the first free one, under the name given in the request.
    EXPECT_EQ(parkedNames(), (QStringList{"T1", ""}));
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"U", "3.00"}));
}

TEST_F(Parked, ResumeComparesTheTableValue)
{
    addRows(file("SUSP_101.DBF"), {line("T2", "A", "1", "6"), line("T2", "B", "1", "4.02")});
    start();
    struct Case {
        const char *value;
        const char *command;
        bool error;
    };
    // The parked lines add up to 6 + 4.02 = 10.02. A table value of 10.00 is 0.02 off and is
    // reported, 10.01 is 0.01 off and passes, and PREVIEW does not compare at all.
    const QList<Case> cases = {
        {"10.00", "RESUME", true}, {"10.01", "RESUME", false}, {"10.00", "PREVIEW", false}};
    for (const Case &k : cases) {
        // Besides the value, SET writes a blank status, which undoes the lock left by the RESUME
        // of the round before.
        ASSERT_TRUE(cmd(QByteArray("TABLE|101|SET|T2|| |||") + k.value + "|").ok());
        const Reply r = cmd(QByteArray("TABLE|101|") + k.command + "|T2");
        ASSERT_TRUE(r.ok()) << k.value << k.command;
        // A difference is a warning: the reply is still OK and still names the file, with the
        // ERROR line put in front.
        EXPECT_EQ(r.lines.size(), k.error ? 3 : 2) << k.value << k.command;
        if (k.error) {
            EXPECT_EQ(r.lines[0], bar("ERROR|Table Value = $10.00, Resumed Value = $10.02"));
        }
        for (const QString &f : QDir(tableDir()).entryList(QDir::Files))
            QFile::remove(transfer(f));
    }
}

TEST_F(Parked, TransferMovesRowsAndCovers)
{
    addRows(file("SUSP_101.DBF"),
            {line("T1", "A", "1", "4"), line("T2", "B", "1", "2"), line("T1", "C", "2", "3")});
    start();
    // The values set here agree with the seeded lines: 4 + 2 x 3 = 10 for T1 and 2 for T2.
    ASSERT_TRUE(cmd("TABLE|101|SET|T1||P|||10|").ok());
    ASSERT_TRUE(cmd("TABLE|101|SET|T2||U|||2|").ok());
    ASSERT_TRUE(cmd("TABLE|101|COVERS|SET|T1|2").ok());
    ASSERT_TRUE(cmd("TABLE|101|COVERS|SET|T2|3").ok());
    EXPECT_EQ(cmd("TABLE|101|COVERS|GET|T1").lines.value(0), bar("COVERS|2"));

    const Reply moved = cmd("TABLE|101|TRANSFER|T1|T2");
    ASSERT_TRUE(moved.ok()) << moved.status().toStdString();
    EXPECT_EQ(moved.lines.size(), 1);
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{" ", "0.00"}));
    // The target takes over the source's status P in place of its own U, and the values add up to
    // 10 + 2 = 12.
    EXPECT_EQ(statusOf("T2"), (QList<QByteArray>{"P", "12.00"}));
    const Rows rows = readDbfRows(file("SUSP_101.DBF"));
    QStringList names;
    for (const auto &row : rows) {
        names << row.value("NAME").trimmed();
        if (row.value("NAME").trimmed() == "T2") {
            // Covers are summed as well, 2 + 3 = 5, and the sum is in each row of T2, including
            // the one that was there before.
            EXPECT_EQ(row.value("COVERS").trimmed(), "5");
        }
    }
    // The file had no free row, so the two moved lines are appended as rows 4 and 5, and then rows
    // 1 and 3 are freed.
    EXPECT_EQ(names, (QStringList{"", "T2", "", "T2", "T2"}));
    EXPECT_EQ(cmd("TABLE|101|NAMES").lines.mid(0, 3), (QList<QByteArray>{"DATA", "T2", bar("|DATA")}));
    EXPECT_EQ(QDir(tableDir()).entryList(QDir::Files), QStringList());
}

// UNLOCK keeps the value of the lines still parked; a transfer onto the counter answers OK; COVERS
// takes only what the field holds.
TEST_F(Parked, UnlockTransferToTheCounterAndCoversSay)
{
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4"), line("T2", "B", "1", "2")});
    start();
    resume("T1");
    ASSERT_TRUE(cmd("TABLE|101|UNLOCK|T1").ok());
    // RESUME copies the lines out and leaves them parked, so giving up the lock brings the table
    // back to U with its 4.00.
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"U", "4.00"}));

    ASSERT_TRUE(cmd("TABLE|101|SET|T2||U|||2|").ok());
    const Reply moved = cmd("TABLE|101|TRANSFER|T2|OTC");
    EXPECT_TRUE(moved.ok()) << moved.status().toStdString();
    EXPECT_EQ(cmd("TABLE|101|VALUE|OTC").lines.value(0), bar("VALUE|2"));
    EXPECT_EQ(statusOf("T2"), (QList<QByteArray>{" ", "0.00"}));

    ASSERT_TRUE(cmd("TABLE|101|COVERS|SET|T1|4").ok());
    // 4294967297 is 2 to the power of 32 plus 1, which would turn into a valid 1 if cut to 32
    // bits. 100 is the first number past the upper limit.
    for (const char *bad : {"abc", "4294967297", "-1", "100"}) {
        const Reply r = cmd(QByteArray("TABLE|101|COVERS|SET|T1|") + bad);
        // The reply shows the value in upper case, so "abc" comes back as ABC.
        EXPECT_EQ(r.status(), bar("STAT|TABLE_Covers - Covers must be a whole number from 0 to 99, was ") +
                                  QByteArray(bad).toUpper())
            << bad;
    }
    // The 4 set before the loop is still there, so none of the refused values was stored.
    EXPECT_EQ(cmd("TABLE|101|COVERS|GET|T1").lines.value(0), bar("COVERS|4"));
}

// A hold whose terminal went away ends after the hold time-out (here none).
TEST_F(Parked, HoldsEndAfterTheirTimeOut)
{
    // This must come before start(), as a process gets its environment when it is launched.
    server.setEnvironment(QStringLiteral("NORVIK_HOLD_TIMEOUT_MS"), QStringLiteral("0"));
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4")});
    start();
    resume("T1");
    ASSERT_TRUE(cmd("TABLE|101|HOLD|T1|T2", "127.0.0.2").ok());
    EXPECT_EQ(cmd("TABLE|101|HOLDLIST").lines.size(), 2);
    // With a hold in force this CLEAR would be refused as "is being held". Here the other
    // terminal's hold has already run out.
    EXPECT_TRUE(cmd("TABLE|101|CLEAR|T1").ok());
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|0"));
}

TEST_F(Parked, TransferToAnUnlockableTableRestoresTheSource)
{
    // The price of 0 is deliberate. Working the value out afresh would give 0.01, as for other
    // lines without a price, so the 0.00 checked below shows that the old entry was put back as it
    // was.
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "0")});
    start();
    ASSERT_TRUE(cmd("TABLE|101|SET|T1||P|||0|").ok());
    ASSERT_TRUE(cmd("TABLE|101|HOLD|T2|T3", "127.0.0.2").ok());
    EXPECT_EQ(cmd("TABLE|101|TRANSFER|T1|T2").status(), bar("STAT|TABLE_Transfer - \"T2\" locking failed."));
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"P", "0.00"}));
    EXPECT_EQ(parkedNames(), QStringList{"T1"});
    // The other way round, the held table is the source, and the reply again names T2 as the one
    // that could not be locked.
    EXPECT_EQ(cmd("TABLE|101|TRANSFER|T2|T1").status(), bar("STAT|TABLE_Transfer - \"T2\" locking failed."));
}

TEST_F(Parked, KitchenTables)
{
    start();
    // Each ADD releases the table when it succeeds, so a RESUME has to come before the next one.
    // The third ADD leaves it out and is refused.
    resume("T3");
    writeTransfer("KIT1.DBF", {line("T3", "A", "1", "2")});
    EXPECT_TRUE(cmd("TABLE|101|BISTRO|ADD|T3|kit1.dbf").ok());
    resume("T3");
    writeTransfer("KIT1.DBF", {line("T3", "B", "1", "0")});
    EXPECT_TRUE(cmd("TABLE|101|BISTRO|ADD|T3|KIT1.DBF").ok());
    // ADD keeps the lines already there: 2 from the first file and 0 from the second make 2.00.
    EXPECT_EQ(statusOf("T3"), (QList<QByteArray>{"K", "2.00"}));
    EXPECT_EQ(cmd("TABLE|101|BISTRO|ADD|T3|KIT1.DBF").status(),
              bar("STAT|IntTABLE_BistroAdd - \"T3\" is not locked."));

    resume("T3");
    const Reply got = cmd("TABLE|101|BISTRO|RESUME|T3");
    ASSERT_TRUE(got.ok()) << got.status().toStdString();
    const QString path = transfer(QString::fromLatin1(got.lines.value(0).mid(7)));
    EXPECT_EQ(readDbfRows(path).size(), 2);
    // Unlike a plain RESUME, this one takes the lines out of the parked-sale table: both rows are
    // free and the table is empty afterwards.
    EXPECT_EQ(parkedNames(), (QStringList{"", ""}));
    EXPECT_EQ(statusOf("T3"), (QList<QByteArray>{" ", "0.00"}));
    EXPECT_EQ(cmd("TABLE|101|BISTRO|LIST|T3").status(),
              bar("STAT|TABLE_Names - Command should be ADD or RESUME, it was LIST"));
}

TEST_F(Parked, BadRequestsChangeNothing)
{
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4")});
    start();
    resume("T1");
    writeFile(transfer("BROKEN.DBF"), "not a table at all");
    writeTransfer("REAL.DBF", {line("T1", "B", "1", "1")});
    // On Unix this makes a symbolic link. It points at a well-formed table, so a refusal can only
    // come from the name being a link, not from the contents.
    ASSERT_TRUE(QFile::link(transfer("REAL.DBF"), transfer("SUS_0001.DBF")));
    struct Case {
        const char *request;
        const char *status;
    };
    const QList<Case> cases = {
        {"TABLE|101|SUSPEND|T1|../POSHEAD.DBF",
         "STAT|TABLE_Suspend - Invalid transfer file name : ../POSHEAD.DBF"},
        {"TABLE|101|SUSPEND|T1|SUS_0001.DBF",
         "STAT|TABLE_Suspend - Invalid transfer file name : SUS_0001.DBF"},
        {"TABLE|101|BISTRO|ADD|T1|A/B.DBF", "STAT|IntTABLE_BistroAdd - Invalid transfer file name : A/B.DBF"},
        {"TABLE|101|SUSPEND|T2|REAL.DBF", "STAT|TABLE_Suspend - \"T2\" is not locked."},
        {"TABLE|101|SUSPEND|T1", "STAT|TABLE_Suspend - Incomplete command : TABLE|101|SUSPEND|T1"},
        {"TABLE|101|VALUE", "STAT|TABLE_Value - Incomplete command : TABLE|101|VALUE"},
        {"TABLE|101|COVERS|PUT|T1", "STAT|TABLE_Covers - Command should be SET or GET, was PUT"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(cmd(k.request).status(), bar(k.status)) << k.request;

    const Reply broken = cmd("TABLE|101|SUSPEND|T1|BROKEN.DBF");
    EXPECT_TRUE(broken.status().startsWith(bar("STAT|TABLE_Suspend - "))) << broken.status().toStdString();
    EXPECT_FALSE(broken.ok());
    // A refused park leaves the terminal's file, the old line and the lock in place, so the sale
    // is not lost and can be parked again.
    EXPECT_TRUE(QFile::exists(transfer("BROKEN.DBF")));
    EXPECT_TRUE(QFile::exists(transfer("REAL.DBF")));
    EXPECT_EQ(parkedNames(), QStringList{"T1"});
    EXPECT_EQ(statusOf("T1").value(0), "B");
}

// A FIFO in place of a transfer file is refused at once: the store's other commands go on and the
// server still stops on SIGTERM.
TEST_F(Parked, AFifoAsTransferFileIsRefusedAndStallsNothing)
{
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4")});
    start();
    resume("T1");
    // Opening a FIFO for reading normally blocks until somebody writes to it. A server that simply
    // opened the file would hang here, and the commands below would get no answer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(transfer("SUS_0001.DBF")).constData(), 0666), 0);
    EXPECT_EQ(cmd("TABLE|101|SUSPEND|T1|SUS_0001.DBF").status(),
              bar("STAT|TABLE_Suspend - Invalid transfer file name : SUS_0001.DBF"));
    EXPECT_EQ(cmd("TABLE|101|BISTRO|ADD|T1|SUS_0001.DBF").status(),
              bar("STAT|IntTABLE_BistroAdd - Invalid transfer file name : SUS_0001.DBF"));
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|4"));
    EXPECT_EQ(statusOf("T1").value(0), "B");
    EXPECT_EQ(server.stop(), 0);
}

// A table another terminal holds is neither replaced nor cleared by this one; a transfer file cut
// short is refused whole.
TEST_F(Parked, HeldTablesAndTornFilesChangeNothing)
{
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4")});
    start();
    resume("T1");
    // The hold comes from another address and succeeds although the default terminal has T1
    // locked. From then on the lock alone is not enough to replace or clear the table.
    ASSERT_TRUE(cmd("TABLE|101|HOLD|T1|T2", "127.0.0.2").ok());
    writeTransfer("NEW.DBF", {line("T1", "B", "1", "9")});
    EXPECT_EQ(cmd("TABLE|101|SUSPEND|T1|NEW.DBF").status(), bar("STAT|TABLE_Suspend - \"T1\" is being held."));
    EXPECT_EQ(cmd("TABLE|101|CLEAR|T1").status(), bar("STAT|TABLE_Clear - \"T1\" is being held."));
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|4"));
    ASSERT_TRUE(cmd("TABLE|101|UNHOLD|T1|T2", "127.0.0.2").ok());

    writeTransfer("TORN.DBF", {line("T1", "B", "1", "9"), line("T1", "C", "1", "2")});
    QFile torn(transfer("TORN.DBF"));
    // The header still counts two rows while the end of the data is gone. Taking what can be read
    // would park half a sale, so the old value of 4 must remain.
    ASSERT_TRUE(torn.resize(torn.size() - 20));
    EXPECT_EQ(cmd("TABLE|101|SUSPEND|T1|TORN.DBF").status(),
              bar("STAT|TABLE_Suspend - Transfer file TORN.DBF is incomplete."));
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|4"));
    EXPECT_TRUE(QFile::exists(transfer("TORN.DBF")));
    EXPECT_EQ(statusOf("T1").value(0), "B");
    // The same file that was refused during the hold now parks without another RESUME, as the
    // refusals kept both the file and the lock.
    EXPECT_TRUE(cmd("TABLE|101|SUSPEND|T1|NEW.DBF").ok());
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|9"));
}

// A kill inside a replace leaves the old lines and the terminal's file; the same replace then works.
TEST_F(Parked, AReplaceKilledHalfwayLeavesTheOldLines)
{
    // The free row between the two tables lets a two-line sale use both ways of storing: one line
    // can reuse row 2 and the other has to be appended. The T2 line shows whether a neighbour is
    // harmed.
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4"), line("", "", "0", "0"), line("T2", "Z", "1", "1")});
    for (const char *point : {"suspend:rows-written", "suspend:merged"}) {
        // Set before start(), so that the server launched in this round stops at this point of its
        // SUSPEND.
        server.setEnvironment(QStringLiteral("NORVIK_KILL_AT"), QString::fromLatin1(point));
        start();
        // T1 stays busy from the round before (its lines are parked): the manager's unlock.
        cmd("TABLE|101|UNLOCK|T1");
        resume("T1");
        writeTransfer("NEW.DBF", {line("T1", "B", "1", "9"), line("T1", "C", "2", "1")});
        const Reply killed = cmd("TABLE|101|SUSPEND|T1|NEW.DBF");
        EXPECT_FALSE(killed.ok()) << point;
        // The old process must be gone before the next start. The kill point is then blanked, or
        // the restarted server could die in the same place.
        server.process().waitForFinished();
        server.setEnvironment(QStringLiteral("NORVIK_KILL_AT"), QString());
        start();
        // The old line is worth 4 and the new sale 9 + 2 x 1 = 11, so a half-done replace would
        // show as some other number.
        EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|4")) << point;
        EXPECT_EQ(cmd("TABLE|101|VALUE|T2").lines.value(0), bar("VALUE|1")) << point;
        EXPECT_TRUE(QFile::exists(transfer("NEW.DBF"))) << point;
        EXPECT_FALSE(QFile::exists(file("SUSP_101.JNL"))) << point;
        server.stop();
    }
    start();
    // A start keeps a table that terminals left locked busy while lines are parked on it.
    EXPECT_EQ(getTable("T1").value(5), "B");
    EXPECT_TRUE(cmd("TABLE|101|UNLOCK|T1").ok());
    resume("T1");
    EXPECT_TRUE(cmd("TABLE|101|SUSPEND|T1|NEW.DBF").ok());
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|11"));
    EXPECT_EQ(parkedNames().filter("T1").size(), 2);
}

// Previews keep only their latest files; transfer files left for long are swept.
TEST_F(Parked, PreviewFilesAreBoundedAndStaleOnesSwept)
{
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4")});
    writeFile(transfer("SUS_9999.DBF"), "left by a terminal that died");
    // Set back by an hour, the file counts as abandoned. Its contents do not matter, as it is
    // never resumed.
    setFileTime(transfer("SUS_9999.DBF"), QDateTime::currentDateTime().addSecs(-3600));
    start();
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(cmd("TABLE|101|PREVIEW|T1").ok());
    const QStringList left = QDir(tableDir()).entryList({QStringLiteral("SUS_*.DBF")}, QDir::Files);
    // 40 previews leave 16 files, so older ones go as new ones come, and a terminal has to read
    // its preview before many others follow.
    EXPECT_EQ(left.size(), 16);
    EXPECT_FALSE(left.contains(QStringLiteral("SUS_9999.DBF")));
    // The limit does not get in the way of a RESUME, whose own file is still there to be read.
    EXPECT_EQ(resume("T1").size(), 1);
}

// Error replies name files by their own names, never by a folder's path.
TEST_F(Parked, ErrorRepliesShowNoFolder)
{
    start();
    resume("T1");
    writeFile(transfer("BROKEN.DBF"), "not a table at all");
    // The second file lies in the site's folder, where DBF|READ looks, while SUSPEND looks in the
    // Table folder. Both commands thus meet a damaged file of the same name.
    writeFile(dir() + "/BROKEN.DBF", "not a table either");
    const QByteArray folder = QFile::encodeName(dir());
    for (const char *request : {"TABLE|101|SUSPEND|T1|BROKEN.DBF", "DBF|READ|BROKEN"}) {
        const Reply r = cmd(request);
        EXPECT_FALSE(r.ok()) << request;
        EXPECT_TRUE(r.status().contains("BROKEN.DBF")) << r.status().toStdString();
        EXPECT_FALSE(r.status().contains(folder)) << r.status().toStdString();
        // Stricter than the check before it: a relative path such as Table/BROKEN.DBF would not
        // contain the full folder but would be caught here.
        EXPECT_FALSE(r.status().contains("/")) << r.status().toStdString();
    }
}

TEST_F(Parked, HeldRecordFailsTheParkAndTheFileParksLater)
{
    addRows(file("SUSP_101.DBF"), {line("", "", "0", "0")});
    start();
    resume("T1");
    writeTransfer("WAIT.DBF", {line("T1", "A", "1", "7")});
    dbf::DbfTable other;
    other.open(QFile::encodeName(file("SUSP_101.DBF")).toStdString());
    // Row 1 is free, so the park wants to reuse it and has to wait for this lock, which the test
    // holds through a table handle of its own.
    ASSERT_TRUE(other.tryLockRecord(1));

    const QByteArray waiting = bar("PROGRESS|Waiting for SUSP_101.DBF");
    // A Client is used in place of cmd() because the test has to act while the request is still
    // running.
    Client parking(port());
    ASSERT_TRUE(parking.sendRequest({bar("TABLE|101|SUSPEND|T1|WAIT.DBF")}));
    // Seeing this line means that the park is already waiting. Only then is the second command
    // sent, so that it queues behind the first and not ahead of it.
    ASSERT_TRUE(parking.awaitLine(waiting));
    // A command behind it waits for the store's parked-sale lock and says so.
    Reply queued;
    std::thread behind([&] { queued = cmd("TABLE|101|VALUE|T1"); });
    QList<QByteArray> progress;
    const QList<QByteArray> failed = parking.readReply(20000, &progress);
    // The thread writes queued, so it may be read only after the join.
    behind.join();
    EXPECT_EQ(failed.value(0), bar("STAT|TABLE_Suspend - Server Lock Failed in SUSP_101.DBF"));
    EXPECT_GE(progress.size(), 3);
    for (const QByteArray &p : progress)
        EXPECT_EQ(p, "Waiting for SUSP_101.DBF");
    EXPECT_TRUE(queued.ok()) << queued.status().toStdString();
    EXPECT_GE(queued.progress.size(), 1);
    // The command that waited is answered once the park has given up, and it finds nothing parked.
    EXPECT_EQ(queued.lines.value(0), bar("VALUE|0"));
    EXPECT_TRUE(QFile::exists(transfer("WAIT.DBF")));
    EXPECT_EQ(parkedNames(), QStringList{""});
    EXPECT_EQ(statusOf("T1").value(0), "B");

    // Closing the table gives up the record lock. The same request then succeeds with the file and
    // the table lock left from the failed try, and the line goes into row 1.
    other.close();
    EXPECT_TRUE(cmd("TABLE|101|SUSPEND|T1|WAIT.DBF").ok());
    EXPECT_EQ(parkedNames(), QStringList{"T1"});
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"U", "7.00"}));
}

TEST_F(Parked, AParkSurvivesAKillRightAfterItsReply)
{
    start();
    resume("T1");
    park("T1", {line("T1", "A", "1", "6"), line("T1", "B", "2", "1.25")});
    // On Unix this sends SIGKILL, so no shutdown code runs. Whatever the reply promised must have
    // left the process before the reply was sent.
    server.process().kill();
    server.process().waitForFinished();
    start();
    // 6 + 2 x 1.25 = 8.5. VALUE shows it without trailing zeros, while GET shows two decimals.
    EXPECT_EQ(cmd("TABLE|101|VALUE|T1").lines.value(0), bar("VALUE|8.5"));
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"U", "8.50"}));
    EXPECT_EQ(parkedNames(), (QStringList{"T1", "T1"}));
}

TEST_F(Parked, TransferWithAHeldRowRestoresBothTables)
{
    addRows(file("SUSP_101.DBF"), {line("T1", "A", "1", "4"), line("", "", "0", "0")});
    start();
    ASSERT_TRUE(cmd("TABLE|101|SET|T1||P|||4|").ok());
    // T2 gets status U although nothing is parked on it. Worked out from its lines it would be
    // blank, so finding U after the failure shows that the former status was restored.
    ASSERT_TRUE(cmd("TABLE|101|SET|T2||U|||0|").ok());
    dbf::DbfTable other;
    other.open(QFile::encodeName(file("SUSP_101.DBF")).toStdString());
    // The moved line needs a row for T2, and the free row 2 is the one it would reuse. Holding
    // that row makes the transfer fail after its wait.
    ASSERT_TRUE(other.tryLockRecord(2));
    const Reply r = cmd("TABLE|101|TRANSFER|T1|T2");
    EXPECT_EQ(r.status(), bar("STAT|TABLE_Transfer - Server Lock Failed in SUSP_101.DBF"));
    EXPECT_FALSE(r.progress.isEmpty());
    other.close();
    EXPECT_EQ(statusOf("T1"), (QList<QByteArray>{"P", "4.00"}));
    EXPECT_EQ(statusOf("T2"), (QList<QByteArray>{"U", "0.00"}));
    EXPECT_EQ(parkedNames(), (QStringList{"T1", ""}));
    EXPECT_TRUE(cmd("TABLE|101|TRANSFER|T1|T2").ok());
    // With the row released, the line goes to row 2 under T2 and row 1 is freed.
    EXPECT_EQ(parkedNames(), (QStringList{"", "T2"}));
}

} // namespace
