// A setup page's grid over a 100,000-row table: the table cursor's ordered list of record numbers (by
// an index tag) and the 50 rows a grid shows, read through the model, against the DBF engine's own
// walk of the same index collecting record numbers; same run, best of 5 each.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "site/TillFolders.h"
#include "dbf/NtxTable.h"
#include "till/backoffice/data/cursor/DbfTableModel.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace norvik;

namespace {

const int Rows = bench::sized(100000, 2000);
constexpr int Shown = 50;

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    const QString data = dir.path() + "/data";
    bench::writeTillFolders(prog, data);
    const std::string table = LocalPath(data + "/ROWS.DBF");
    const std::string index = LocalPath(data + "/ROWSNAME.NTX");
    {
        std::printf("filling %d rows ...\n", Rows);
        dbf::DbfTable::create(table, {"NAME;C;20;0", "NUM;N;10;2"}, true);
        dbf::NtxTable t;
        t.open(table, dbf::DbfTable::OpenMode::Exclusive);
        for (int i = 0; i < Rows; ++i) {
            // Names out of file order, so the index walk jumps about the file.
            t.table().append();
            t.table().setText("NAME", "Row " + std::to_string((i * 7919) % Rows));
            t.table().setNumber("NUM", i, 0);
            t.table().post();
        }
        t.createIndex(index, "NAME");
        t.close();
    }

    bench::BenchServices pieces;
    bench::NoSiteServer server;
    bench::NoWaitUi ui;
    const TillServices till = pieces.With(server, ui);
    TDM dm(till, nullptr, nullptr);
    TDbfDataSet &rows = dm.tGeneric;
    rows.DatabaseName = data;
    rows.TableName = "ROWS.DBF";
    rows.IndexFiles = {"ROWSNAME.NTX"};

    std::size_t listed = 0;
    std::size_t walked = 0;
    const auto [engine, baseline] = bench::bestOf(
        bench::sized(5, 1),
        [&] {
            TTableCursor cursor(dm, ui);
            cursor.Open(rows, "ROWSNAME");
            TDbfTableModel model(cursor, {"NAME", "NUM"});
            for (int r = 0; r < Shown; ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    (void)model.data(model.index(r, c));
            listed = cursor.RecNos().size();
            cursor.Close();
        },
        [&] {
            dbf::NtxTable t;
            t.open(table);
            t.attach({index});
            t.setOrder("ROWSNAME");
            std::vector<std::uint32_t> recNos;
            for (t.goTop(); !t.eof(); t.skip(1))
                recNos.push_back(t.recNo());
            walked = recNos.size();
            t.close();
        });
    if (listed != std::size_t(Rows) || walked != std::size_t(Rows)) {
        std::printf("listed %zu, walked %zu of %d rows\n", listed, walked, Rows);
        return 1;
    }
    return bench::reportRatio("grid", engine, baseline, 1.5) ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
