// A parked sale of 100 lines taken out and put back on the real Norvik_Server: RESUME, reading the
// transfer file, writing it again and SUSPEND, against the same 100 rows copied by the DBF engine
// plus two raw loopback round trips to an echo server. Median of 200 each; ratio limit 3.
#include "BenchTiming.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "support/server/StoreTestUtil.h"
#include "support/TestClient.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

using namespace norvik;
using namespace norvik::bench;
using namespace norvik::test;

namespace {

constexpr int Lines = 100;
const int Rounds = sized(200, 5);

// The table engine takes byte-string paths, so the name is converted with the encoding Qt uses for
// file names.
std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Field texts of every row of a table.
std::vector<std::vector<std::string>> readRows(const std::string &path)
{
    dbf::DbfTable t;
    t.open(path);
    std::vector<std::vector<std::string>> rows;
    // Rows are read in the table's own order, each as one text per field. The position in the
    // inner vector is the field number, which writeRows relies on when it sets fields by index.
    for (t.goTop(); !t.eof(); t.skip()) {
        std::vector<std::string> row;
        for (int i = 0; i < int(t.fields().size()); ++i)
            row.push_back(t.text(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Empties the table at path and writes the rows into it.
void writeRows(const std::string &path, const std::vector<std::vector<std::string>> &rows)
{
    dbf::DbfTable t;
    // The table is opened exclusively because zap discards all its rows at once, which no other
    // user of the file may witness.
    t.open(path, dbf::DbfTable::OpenMode::Exclusive);
    t.zap();
    for (const auto &row : rows) {
        t.append();
        // Texts go back by position, so the target needs the same field layout as the table the
        // rows were read from.
        for (int i = 0; i < int(row.size()); ++i)
            t.setText(i, row[std::size_t(i)]);
        t.post();
    }
}

QByteArray line(const char *text)
{
    // Requests can be written with '|' and get the real separator byte here. Typed directly,
    // "\xA6101" would be read as one long hex escape, since the digits after A6 are hex digits
    // too.
    QByteArray b(text);
    b.replace('|', '\xA6');
    return b;
}

} // namespace

int main(int argc, char *argv[])
try {
    QCoreApplication app(argc, argv);
    ServerProcess server;
    makeSite(server.dataDir(), {"101"});
    const QString dir = server.dataDir();
    const QString susp = FileResolver::resolve(dir, "SUSP_101.DBF");
    addRows(FileResolver::resolve(dir, "TABLE101.DBF"), {{{"ID", "101"}, {"NAME", "T1"}}});
    QList<Row> rows;
    // All 100 lines carry the table name T1, with codes 1000 to 1099, so a single RESUME of T1 is
    // expected to hand over every one.
    for (int i = 0; i < Lines; ++i)
        rows << Row{{"NAME", "T1"}, {"CODE", QByteArray::number(1000 + i)}, {"QTY", "1"}, {"PRICE", "2.5"}};
    addRows(susp, rows);
    if (!server.start()) {
        std::fputs("server did not start\n", stderr);
        return 1;
    }
    EchoServer echo;
    const int port = server.base() + 1;
    const QString table = FileResolver::resolve(dir, "Table");
    const std::string copy = native(table + "/COPY.DBF");
    {
        // The copy gets the structure of the suspended-sales table, so rows read from one fit the
        // other field for field. The block ends the table object's life before the timed rounds
        // begin.
        dbf::DbfTable t;
        t.open(native(susp));
        t.copyStructure(copy, true);
    }

    int errors = 0;
    std::vector<double> engine, baseline;
    for (int round = 0; round < Rounds; ++round) {
        // The timer yields seconds, and the factor turns them into microseconds.
        engine.push_back(1e6 * timed([&] {
                             const QList<QByteArray> got =
                                 Client::request(port, {line("TABLE|101|RESUME|T1")});
                             // The transfer file's name is taken from the second-to-last reply
                             // line, after its first seven bytes. With too few lines, value()
                             // gives an empty array instead of reading out of range.
                             const QByteArray file = got.value(got.size() - 2).mid(7);
                             const std::string path = native(table + "/" + QString::fromLatin1(file));
                             const auto parked = readRows(path);
                             if (int(parked.size()) != Lines)
                                 ++errors;
                             // The same rows are written back unchanged, so the parked sale is
                             // identical in each round.
                             writeRows(path, parked);
                             // SUSPEND returns the lines to the server, and the next round's
                             // RESUME depends on that. If it fails, later rounds may find fewer
                             // than 100 lines and add errors of their own.
                             const QList<QByteArray> back =
                                 Client::request(port, {line("TABLE|101|SUSPEND|T1|") + file});
                             if (!back.value(back.size() - 1).startsWith(line("STAT|OK|")))
                                 ++errors;
                         }));
        baseline.push_back(1e6 * timed([&] {
                               // Two trips stand for the two requests of the other side, RESUME
                               // and SUSPEND, each on a new connection.
                               for (int trip = 0; trip < 2; ++trip) {
                                   Client c(echo.port());
                                   c.send("x\r\n");
                                   if (c.receive(5000, 3) != "x\r\n")
                                       ++errors;
                               }
                               const auto parked = readRows(native(susp));
                               writeRows(copy, parked);
                               // The inner read finishes before writeRows starts, so the file can
                               // be emptied and refilled from its own rows. With the line above,
                               // this makes two reads and two writes of 100 rows.
                               writeRows(copy, readRows(copy));
                           }));
    }
    const double e = percentile(engine, 0.5);
    const double b = percentile(baseline, 0.5);
    std::printf(
        "park_resume: %d lines, median of %d: engine %.1f us, baseline %.1f us, ratio %.2f (limit 3), "
        "errors %d\n",
        Lines, Rounds, e, b, e / b, errors);
    // The server is stopped first, whatever the results. The ratio goal is only consulted when the
    // stop was clean and no error was counted; 900 us against 400 us gives 2.25 and passes.
    return server.stop() == 0 && errors == 0 && goalMet(e / b <= 3) ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
