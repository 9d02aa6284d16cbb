// Selling on the sales form: a code typed into the entry row and Enter until its line is drawn, a
// menu button press until its line is drawn, and the item lookup alone for the same codes, on item
// caches of 1,000 and 100,000 items. No step of a sale may grow with the item count: the ratio of
// entry to lookup at 100,000 items stays within 1.5 times the ratio at 1,000.
#include "BenchTiming.h"
#include "core/Halcyon.h"
#include "support/TestFiles.h"
#include "support/till/ItemCacheSupport.h"
#include "support/till/MenuFixture.h"
#include "support/till/TillData.h"
#include "till/foundation/base/UnattendedUi.h"

#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillStartUp.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/prompts/ClerkGate.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/prompts/KeyRouter.h"
#include "till/screen/sales/Main.h"
#include "till/screen/payment/SalesParts.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <random>

using namespace norvik;
using namespace norvik::bench;

namespace {

// Rounds per item count. Each round gives one typed sale, one menu sale and one lookup, so the
// three series have the same length.
const int Entries = sized(600, 20);
// Caps the length of a sale, so that the cost of a long grid does not creep into the times. A
// round adds two lines, so a new sale starts after every 20 rounds.
constexpr int LinesPerSale = 40;

// All values are in milliseconds.
struct Figures {
    double typedMedian, typedP95, menuMedian, menuP95, lookupMedian, lookupP95;
};

// Nobody at the till; a yield does nothing.
class QuietUi : public UnattendedUi {
public:
    void YieldFor(int) override {}
};

double ms(Clock::duration d)
{
    return micros(d) / 1000;
}

// The codes sold: items whose flags ask nothing (every third generated item sets them all).
QByteArray plainItem(std::mt19937 &random, int items)
{
    // Moves off every multiple of three to a neighbour: 6 becomes 7. The last index has no next
    // item and steps back, so with 1,000 items 999 becomes 998.
    int n = int(random() % unsigned(items));
    if (n % 3 == 0)
        n = n + 1 < items ? n + 1 : n - 1;
    return item_test::generatedItem(n);
}

// Builds a whole till from a fresh copy of the test data, sells on it and tears it down again, so
// the two item counts share no tables, cache or form.
Figures run(int items)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString prog = dir.path() + "/prog";
    QDir().mkpath(prog);
    test::copyFolder(test::tillData(), data);
    SetProgramFolder(prog);
    // Drops any configuration already loaded, so that nothing from an earlier folder is used in
    // this run.
    FreeConfig();

    // A fixed seed repeats the same draws on every start. The menu takes the first six, the codes
    // to type the ones after.
    std::mt19937 random(11);
    // The first row is the menu itself, number 000; the loop adds its six item buttons, 001 to
    // 006.
    QList<test::MenuRow> rows{{"00001", "000", "Menu", false, "", 0, 0, 0, 1, "64"}};
    for (int i = 1; i <= 6; ++i)
        rows << test::MenuRow("00001", QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')),
                              QStringLiteral("Item %1").arg(i), true,
                              QString::fromLatin1(plainItem(random, items)));
    test::writeMenuTable(data, rows);

    Figures f{};
    {
        // The till without a server link or printer; the item cache is this benchmark's own.
        QuietUi ui;
        const auto noLinks = [] { return TillLinks{}; };
        TillSeams seams;
        seams.Ui = &ui;
        seams.Links = noLinks;
        TillModules modules(seams, data);
        // A new sale reads the day's surcharge from the data module, opened as the start-up opens it
        // (Halcyon.cfg names the data folder).
        Halcyon::writePosPath(prog, data + u'/');
        modules.Foundation().Data().OpenDataModules();
        SaleModules &sale = modules.Sale();
        TSell &sell = sale.Sale();
        // A second item database, apart from the one in modules. It is filled before Init, and the
        // form is pointed at its cache below.
        TDMS dms(modules.Foundation().Services(), &modules.Foundation().Store(), prog);
        item_test::fillGeneratedItems(dms.PosDB, items);
        dms.Init(false);
        TKeyRouter::Install();
        {
            TfMain form(SalesPartsOf(modules));
            // Typed entry and the bare lookup must go through the same cache, or their ratio would
            // compare two different tables.
            form.PosMain().ItemCache = dms.SQL_PLU();
            // Answers for the clerk at once, so no prompt holds up a sale.
            form.Gate().SelectClerk = [] { return QStringLiteral("7"); };
            sale.SetMainMenu("00001");
            form.show();
            // Keeps the form's periodic work out of the samples.
            form.Timer1->stop();
            form.setEnabled(true);
            // The keys below are sent to QApplication::focusWidget(), which needs an active
            // window.
            QApplication::setActiveWindow(&form);
            form.PosMain().ResetForNewSale();
            form.FocusGrid();
            TSQL_PLU &plu = *dms.SQL_PLU();

            // Drawn in advance, so making a code costs no measured time.
            std::vector<QByteArray> codes;
            for (int i = 0; i < Entries; ++i)
                codes.push_back(plainItem(random, items));
            // Looks for the grid cell that shows item 1 of the menu; every menu press below uses
            // this one cell.
            int menuCol = 0, menuRow = 0;
            for (int c = 0; c < form.Menu1->ColCount(); ++c)
                for (int r = 0; r < form.Menu1->RowCount(); ++r)
                    if (form.Menu1->ItemIndexAt(c, r) == 1) {
                        menuCol = c;
                        menuRow = r;
                    }

            std::vector<double> typed, menu, lookup;
            // repaint() paints before it returns, where update() would only queue the work, so the
            // drawing falls inside the sample.
            auto drawn = [&form] { form.ID_Sell->viewport()->repaint(); };
            auto newSaleWhenLong = [&form, &sell] {
                if (sell.LineCount() >= LinesPerSale) {
                    form.PosMain().ResetForNewSale();
                    form.FocusGrid();
                }
            };
            for (const QByteArray &code : codes) {
                // Called before the clock starts and before the line count is taken, since a reset
                // would spoil both.
                newSaleWhenLong();
                const int before = sell.LineCount();
                auto t0 = Clock::now();
                // Each key to the focused widget: the first opens the cell's editor.
                for (char c : code)
                    QTest::keyClick(QApplication::focusWidget(), c);
                // The focus is asked for again at each key, because the first one moves it from
                // the grid to the cell's editor.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                drawn();
                typed.push_back(ms(Clock::now() - t0));
                // Exactly one new line proves the sale. Anything else ends the benchmark, so that
                // the quick time of a refused code never reaches the medians; the message carries
                // the form's own text and the code cell.
                if (sell.LineCount() != before + 1) {
                    const QString cell = form.Cell(TfMain::GridLayout.Code, form.CurrentRow());
                    throw std::runtime_error(
                        QStringLiteral("sale_entry: %1 was not sold (%2; code cell \"%3\")")
                            .arg(QString::fromLatin1(code), form.ID_Message->text(), cell)
                            .toStdString());
                }

                newSaleWhenLong();
                const int beforeMenu = sell.LineCount();
                t0 = Clock::now();
                // Calls the grid's click handler directly, so no mouse event is part of the time.
                form.Menu1->MGridClick(menuCol, menuRow);
                drawn();
                menu.push_back(ms(Clock::now() - t0));
                if (sell.LineCount() != beforeMenu + 1) {
                    throw std::runtime_error("sale_entry: the menu button sold nothing");
                }

                // Looks up the code that was just sold, so each lookup has a typed sale of the
                // same item beside it.
                t0 = Clock::now();
                plu.Find(QString::fromLatin1(code));
                lookup.push_back(ms(Clock::now() - t0));
            }
            f = {median(typed), percentile(typed, 0.95), median(menu), percentile(menu, 0.95), median(lookup),
                 percentile(lookup, 0.95)};
        }
    }
    // The form and the modules are gone here, so the configuration can be released for the next
    // run.
    FreeConfig();
    return f;
}

void print(int items, const Figures &f)
{
    std::printf("%7d items: typed code + Enter median %7.3f ms p95 %7.3f ms | menu press median %7.3f ms p95 "
                "%7.3f ms | lookup median %7.4f ms p95 %7.4f ms | ratio typed/lookup %6.1f\n",
                items, f.typedMedian, f.typedP95, f.menuMedian, f.menuP95, f.lookupMedian, f.lookupP95,
                f.typedMedian / f.lookupMedian);
}

} // namespace

int main(int argc, char **argv)
try {
    // Must be set before QApplication is built, which picks its platform then. A value from the
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int smallItems = 1000, largeItems = sized(100000, 2000);
    const Figures small = run(smallItems);
    const Figures large = run(largeItems);
    print(smallItems, small);
    print(largeItems, large);
    // Dividing by the lookup takes out the machine's speed and the lookup's own growth. With a
    // lookup of 0.01 ms, typed medians of 2.0 and 2.4 ms give 200 and 240, a growth of 1.2, within
    // the limit of 1.5.
    const double smallRatio = small.typedMedian / small.lookupMedian;
    const double largeRatio = large.typedMedian / large.lookupMedian;
    std::printf("ratio at %d / ratio at %d: %.2f (target at most 1.5)\n", largeItems, smallItems,
                largeRatio / smallRatio);
    bool ok = true;
    // Both item counts must meet all four time limits; one miss fails the whole run.
    for (const Figures &f : {small, large}) {
        ok = ok && f.typedP95 < 100 && f.menuP95 < 100 && f.typedMedian < 20 && f.menuMedian < 20;
    }
    std::printf("targets p95 < 100 ms, median < 20 ms: %s\n", ok ? "met" : "NOT met");
    ok = ok && largeRatio <= 1.5 * smallRatio;
    return goalMet(ok) ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
