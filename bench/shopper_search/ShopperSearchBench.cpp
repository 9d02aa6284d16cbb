// The shopper page's surname search over 100,000 TRACKER rows: the table cursor's predicate (the
// typed text contained in the upper-cased SURNAME) against the DBF engine's own walk of the table
// reading SURNAME and testing the same, both on the table opened shared as the page opens it; same
// run, best of 5 each.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "site/TillFolders.h"
#include "dbf/DbfTable.h"
#include "dbf/ExpressionValue.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

using namespace norvik;

namespace {

const int Rows = bench::sized(100000, 2000);

const char *const Surnames[] = {"Smith", "Jones", "O'Brien", "Taylor", "Brown", "Wilson", "Smithers", "Ngata"};

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    const QString data = dir.path() + "/data";
    bench::writeTillFolders(prog, data);
    const std::string table = LocalPath(data + "/TRACKBIG.DBF");
    {
        std::printf("filling %d rows ...\n", Rows);
        dbf::DbfTable::create(table,
                              {"ACCOUNTNUM;C;16;0", "TITLE;C;4;0", "SURNAME;C;20;0", "FIRSTNAME;C;15;0",
                               "ADDR1;C;25;0", "PHONE;C;13;0", "DOLLAVAIL;N;10;2"},
                              true);
        dbf::DbfTable t;
        t.open(table, dbf::DbfTable::OpenMode::Exclusive);
        for (int i = 0; i < Rows; ++i) {
            t.append();
            t.setText("ACCOUNTNUM", std::to_string(100000 + i));
            t.setText("SURNAME", std::string(Surnames[i % 8]) + std::to_string(i % 97));
            t.setText("FIRSTNAME", "Pat");
            t.setText("PHONE", std::to_string(5550000 + i));
            t.post();
        }
        t.close();
    }

    bench::BenchServices pieces;
    bench::NoSiteServer server;
    bench::NoWaitUi ui;
    const TillServices till = pieces.With(server, ui);
    TDM dm(till, nullptr, nullptr);
    TDbfDataSet &rows = dm.tGeneric;
    rows.DatabaseName = data;
    rows.TableName = "TRACKBIG.DBF";

    int listed = 0;
    int walked = 0;
    // The page holds the table open; a search sets the cursor's predicate, one walk of the table.
    TTableCursor cursor(dm, ui);
    cursor.Open(rows, QString());
    const auto [engine, baseline] = bench::bestOf(
        bench::sized(5, 1),
        [&] {
            cursor.SetFilter(TTableCursor::FieldContains("SURNAME", "smi"));
            listed = cursor.RecordCount();
        },
        [&] {
            dbf::DbfTable t;
            t.open(table, dbf::DbfTable::OpenMode::Shared);
            int found = 0;
            for (t.goTop(); !t.eof(); t.skip()) {
                std::string surname = t.text("SURNAME");
                for (char &c : surname)
                    c = dbf::xbUpper(c);
                if (surname.find("SMI") != std::string::npos)
                    ++found;
            }
            walked = found;
            t.close();
        });
    cursor.Close();
    if (listed != walked || listed == 0) {
        std::printf("listed %d, walked %d\n", listed, walked);
        return 1;
    }
    return bench::reportRatio("search", engine, baseline, 1.5) ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
