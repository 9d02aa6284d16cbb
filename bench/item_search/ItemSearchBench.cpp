// The popup menu's item search on a cache of 100,000 items (built as the item lookup benchmark builds
// it): from the search text to the first page drawn offscreen, median of 50, against the same SELECT
// with the same bound words stepped to its end through the sqlite3 C API, in the same process.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "support/ScriptedTillUi.h"
#include "support/till/ItemCacheSupport.h"
#include "support/till/MenuFixture.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/screen/menus/PopupMenu.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using namespace norvik;

namespace {

const int Items = bench::sized(100000, 2000);
const int Runs = bench::sized(50, 2);

// The search's statement and bound words, stepped to the end; the rows found.
int rawSearch(sqlite3 *db, const QString &text)
{
    // The words come from TDMS's own splitting, so the baseline does not need a second set of
    // rules for it.
    const QStringList words = TDMS::SearchWords(text);
    QByteArray sql = "SELECT PLU_NUM, Caption, Notes FROM PLU_Item";
    // Two words give "WHERE Caption LIKE ? ... AND Caption LIKE ? ...", so a caption must contain
    // both, in either order. With no words there is no WHERE and every item is returned.
    for (int i = 0; i < words.size(); ++i)
        sql += QByteArray(i == 0 ? " WHERE " : " AND ") + "Caption LIKE ? ESCAPE '\\'";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    // SQLITE_STATIC makes SQLite keep the pointers instead of copying the text, so the patterns
    // have to stay alive and unchanged until the statement is finalized.
    std::vector<QByteArray> patterns;
    for (const QString &w : words)
        patterns.push_back("%" + w.toLatin1() + "%");
    // SQLite numbers its parameters from 1, the vector from 0.
    for (size_t i = 0; i < patterns.size(); ++i)
        sqlite3_bind_text(st, int(i + 1), patterns[i].constData(), int(patterns[i].size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The values are thrown away, but asking for them makes the baseline pay for reading the
        // three columns as text.
        for (int c = 0; c < 3; ++c)
            (void)sqlite3_column_text(st, c);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

} // namespace

int main(int argc, char **argv)
try {
    // The popup is a widget, so a QCoreApplication would not be enough here.
    QApplication app(argc, argv);
    QTemporaryDir dir;
    bench::BenchServices pieces;
    TillLinkServer server([] { return TillLinks{}; });
    UnattendedUi ui;
    TDMS dms(pieces.With(server, ui), nullptr, dir.path());
    item_test::fillGeneratedItems(dms.PosDB, Items);
    dms.Init(false);

    test::MenuStage stage({});
    test::ScriptedTillUi beeps;
    FoundationModules &f = stage.foundation();
    const auto none = [] {};
    TfPopupMenu::TParts parts{stage.menu(), f.Ini(), f.LIni(), beeps, &dms, none, none,
                              [](const QString &) {}, [](TMyMenuItem *) {}};
    TfPopupMenu popup(parts, nullptr);
    popup.resize(500, 700);
    // Same size as the popup, so render draws all of it without a window being shown.
    QImage page(500, 700, QImage::Format_RGB32);

    bool ok = true;
    // Each case has two limits: the popup's median as a multiple of the SELECT's, and its median
    // in milliseconds.
    const struct {
        const char *name;
        const char *text;
        double ratioLimit;
        double msLimit;
    } cases[] = {{"two words", "number 4242", 2, 100}, {"one letter", "7", 4, 300}};
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        int rows = 0;
        std::vector<double> engine, baseline;
        // Search and baseline alternate, so a slow spell of the machine falls on both.
        for (int run = 0; run < Runs; ++run) {
            baseline.push_back(bench::timed([&] { rows = rawSearch(dms.PosDB.Handle(), text); }));
            // The timed part runs from the search text to the finished drawing, not just the
            // query.
            engine.push_back(bench::timed([&] {
                popup.SearchItems(text);
                popup.render(&page);
            }));
            // No event loop runs here, so objects released with deleteLater would pile up over the
            // runs. They are deleted outside the timed part.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const double e = bench::median(engine), b = bench::median(baseline);
        std::printf("%s \"%s\": %d rows, popup %.2f ms, SELECT %.2f ms (median of %d)\n", c.name, c.text, rows,
                    e * 1e3, b * 1e3, Runs);
        // The call stands left of && so that the ratio is still reported after an earlier failure.
        ok = bench::reportRatio(c.name, e, b, c.ratioLimit) && ok;
        // The median is in seconds: 0.12 becomes 120 ms, which is not under the 100 of the first
        // case.
        if (!bench::goalMet(e * 1e3 < c.msLimit)) {
            std::printf("%s: %.2f ms is not under %.0f ms\n", c.name, e * 1e3, c.msLimit);
            ok = false;
        }
        // The popup holds one entry besides the items found: 11 rows must give 12 entries. This
        // catches a search that is fast because it lists too little.
        if (popup.EntryCount() != rows + 1) {
            std::printf("%s: the popup lists %d items, the SELECT %d\n", c.name, popup.EntryCount() - 1, rows);
            ok = false;
        }
    }
    return ok ? 0 : 1;
} catch (...) {
    // The locals of main are already destroyed when this handler runs, and its result becomes the
    // exit status.
    return norvik::bench::endedBy();
}
