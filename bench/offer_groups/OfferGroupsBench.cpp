// The offers page over 100,000 generated items of store 100, same run: "Add PLU items where the
// Description" "Contains" a text that 1 % of the captions hold, into an offer group (each match
// written with its row lock and noted as changed), against the DBF engine's raw walk of every row
// with the same test. The items move between two groups in turns, so every run writes them all.
// Best of 5 each; ratio <= 3.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "site/TillFolders.h"
#include "core/base/Cp1252.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/OfferEdit.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace norvik;

namespace {

const int OfferBenchItems = bench::sized(100000, 2000);

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    const QString data = dir.path() + "/data";
    bench::writeTillFolders(prog, data);
    const auto local = [&](const QString &name) { return LocalPath(data + "/" + name); };
    bench::writeItems(data, OfferBenchItems, false);

    bench::BenchServices pieces;
    UnattendedUi ui;
    TillLinkServer noLinks([] { return TillLinks{}; });
    const TillServices till = pieces.With(noLinks, ui);
    TIni ini(till, prog);
    ini.SetFileName(data + "/Tillex.INI");
    TLIni lini(till, prog);
    lini.SetFileName(prog + "/TillexL.INI");
    TStore store(ini, lini, till);
    store.SetStoreNumber("100");
    TDM dm(till, &store, &ini);
    for (const char *id : {"A", "B"}) {
        dm.tOfferNames.Open();
        dm.tOfferNames.Append();
        dm.tOfferNames.SetAsString("STORE", "100");
        dm.tOfferNames.SetAsString("MIXID", id);
        dm.tOfferNames.SetAsString("OFFERNAME", QStringLiteral("Group ") + id);
        dm.tOfferNames.Post();
        dm.tOfferNames.Close();
    }
    ItemNotices notices(dm, store, noLinks);
    TTableCursor offers(dm, ui);
    TOfferEdit edit(TOfferEdit::Parts{dm, store, ui, notices, {}, {}, {}}, offers);
    edit.Show();
    edit.SetSkip(false);
    edit.ChooseGroup("A");

    int added = 0, walked = 0, run = 0;
    const auto [engine, baseline] = bench::bestOf(
        bench::sized(5, 1),
        [&] {
            edit.ChooseGroup(run++ % 2 ? "A" : "B");
            added = edit.AddByDescription(TOfferEdit::Match::Contains, "zqx");
        },
        [&] {
            dbf::DbfTable t;
            t.open(local("PLU__100.DBF"), dbf::DbfTable::OpenMode::ReadOnly);
            int found = 0;
            const std::uint32_t count = t.recordCount();
            for (std::uint32_t n = 1; n <= count; ++n) {
                t.goTo(n);
                const QString caption = Cp1252::toUnicode(QByteArray::fromStdString(t.text("CAPTION")));
                if (caption.toUpper().contains(QLatin1String("ZQX")))
                    ++found;
            }
            walked = found;
        });
    std::printf("added %d of %d items (the walk found %d), %lld changed\n", added, OfferBenchItems, walked,
                static_cast<long long>(edit.Changed().size()));
    bool ok = added == OfferBenchItems / 100 && walked == added;
    ok = bench::reportRatio("contains", engine, baseline, 3.0) && ok;
    edit.Close();
    return ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
