// The menu editor's item list over 100,000 generated items of store 100, same run:
// - "All PLU Items" (every shown item into the list) against the DBF engine's raw walk of every row
//   reading number, caption and status; ratio <= 3 and under 2 s;
// - Item Filter "Contains" on the caption matching 1 % against a raw walk with the same test; ratio <= 3.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "site/TillFolders.h"
#include "core/base/Cp1252.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "till/backoffice/data/ButtonEdit.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/menus/KavMenu.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace norvik;

namespace {

// Both checks in main derive from this count: the full list must hold all of it and the filtered
// list a hundredth.
const int Items = bench::sized(100000, 2000);

// Yields return at once and every MessageOk is accepted, so no wait or prompt enters the measured
// times.
class BenchUi : public UnattendedUi {
public:
    void YieldFor(int) override {}
    bool MessageOk(const QString &, const QString &) override { return true; }
};

// Queries report success without touching the request object, while the connection state is false
// and both links are null. Code under test therefore sees no failed send, but gets no reply data
// either.
class NoServer : public TillServer {
public:
    bool SendQuery(TRxTx &, int) override { return true; }
    bool Tx(const QString &, int, bool) override { return true; }
    bool ServerConnected() override { return false; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }
};

QString text(const std::string &raw)
{
    return Cp1252::toUnicode(QByteArray::fromStdString(raw));
}

// The raw walk: every row in record order, hidden rows skipped, the rows Take accepts listed.
std::size_t rawWalk(const std::string &file, bool onlyZqx)
{
    dbf::DbfTable t;
    t.open(file, dbf::DbfTable::OpenMode::ReadOnly);
    std::vector<std::pair<QString, QString>> rows;
    const std::uint32_t count = t.recordCount();
    // Record numbers start at 1, so the last one equals the record count and the loop includes it.
    for (std::uint32_t n = 1; n <= count; ++n) {
        t.goTo(n);
        // Deleted rows and rows whose status is "#" are dropped before the caption is read or
        // decoded, so hidden rows cost only the status test.
        if (t.deleted() || text(t.text("PSTATUS")).trimmed() == QLatin1String("#"))
            continue;
        const QString caption = text(t.text("CAPTION"));
        // The caption is upper-cased for the test, which makes the match independent of case, as
        // the editor is given the text in lower case.
        if (onlyZqx && !caption.toUpper().contains(QLatin1String("ZQX")))
            continue;
        // Numbers are trimmed and padded on the left to 16 characters, so "1234" becomes 12 spaces
        // and the four digits. A longer number is kept whole. Building these pairs gives the walk
        // a list to fill, as the editor has.
        rows.emplace_back(text(t.text("PLU_NUM")).trimmed().rightJustified(16), caption.trimmed());
    }
    return rows.size();
}

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    const QString data = dir.path() + "/data";
    bench::writeTillFolders(prog, data);
    const auto local = [&](const QString &name) { return LocalPath(data + "/" + name); };
    bench::writeItems(data, Items, true);

    bench::BenchServices pieces;
    NoServer server;
    BenchUi ui;
    const TillServices till = pieces.With(server, ui);
    TIni ini(till, prog);
    ini.SetFileName(data + "/Tillex.INI");
    TLIni lini(till, prog);
    lini.SetFileName(prog + "/TillexL.INI");
    TStore store(ini, lini, till);
    // This selects the store whose item table the raw walk later opens by name, PLU__100.DBF.
    // Changing one without the other would compare different items.
    store.SetStoreNumber("100");
    TDM dm(till, &store, &ini);
    SaleState state;
    const SaleServices services{till, state};
    TPosMenu menus(false, services, ini, store, SaleDataSource(dm));
    // The editor is declared after everything handed to it, so it is destroyed first.
    TButtonEdit edit(TButtonEdit::Parts{menus, dm, ini, lini, store, ui, data, prog + "/Media"});

    const std::string table = local("PLU__100.DBF");
    std::size_t listed = 0, walked = 0;
    const auto [all, allRaw] = bench::bestOf(
        bench::sized(3, 1),
        [&] {
            // Nothing empties the list between timed runs here. The count check below therefore
            // also requires that a repeated AllAdd does not pile up: a second run that appended
            // would list 200,000 items instead of 100,000.
            edit.AllAdd();
            listed = std::size_t(edit.ItemRows().size());
        },
        [&] { walked = rawWalk(table, false); });
    // Times are compared only when both sides found the generated number of rows. Each run
    // overwrites the two counts, so the check sees the last run of each side.
    if (listed != std::size_t(Items) || walked != listed) {
        std::printf("all: listed %zu, walked %zu\n", listed, walked);
        return 1;
    }
    bool ok = bench::reportRatio("all", all, allRaw, 3.0);
    std::printf("\"All PLU Items\": %zu items in %.3f s (limit 2 s)\n", listed, all);
    // The goal is evaluated before ok, so its check runs even when the ratio has already failed.
    ok = bench::goalMet(all < 2.0) && ok;

    const auto [contains, containsRaw] = bench::bestOf(
        bench::sized(3, 1),
        [&] {
            // The list still holds the previous run's items, so it is emptied first, and that cost
            // belongs to the editor's time. Without it the count would include items that do not
            // match.
            edit.AllRem();
            edit.PLUAdd(TButtonEdit::ItemField::Caption, TButtonEdit::Condition::Contains, QStringLiteral("zqx"));
            listed = std::size_t(edit.ItemRows().size());
        },
        [&] { walked = rawWalk(table, true); });
    // One caption in a hundred must match: 1,000 of 100,000 items, or 20 of 2,000.
    if (listed != std::size_t(Items / 100) || walked != listed) {
        std::printf("contains: listed %zu, walked %zu\n", listed, walked);
        return 1;
    }
    ok = bench::reportRatio("contains", contains, containsRaw, 3.0) && ok;
    return ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
