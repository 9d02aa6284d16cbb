// Touch-menu buttons: the first paint of 60 shaded buttons (pictures decoded, faces shaded); then
// repainting 200 clean 80 x 50 buttons (cached faces) against drawing 200 prepared images of the
// same size, same run.
#include "BenchTiming.h"
#include "support/till/MenuFixture.h"
#include "till/sale/menus/KavMenu.h"
#include "till/screen/menus/MenuPainter.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norvik;

int main(int argc, char **argv)
try {
    QGuiApplication app(argc, argv);
    const QString fixtures = QStringLiteral(NORVIK_SOURCE_DIR "/tests/till/sale/fixtures/menu/");
    const QStringList media{fixtures + "flat.gib", fixtures + "flat.gim"};
    constexpr int Buttons = 200;
    constexpr int Shaded = 60;
    // Each timed run repaints the 200 buttons this often, so that a run outlasts the clock's noise.
    const int Passes = bench::sized(50, 2);
    QImage canvas(10 * 85, 20 * 55, QImage::Format_RGB32);
    auto rect = [](int i) { return QRect((i % 10) * 85, (i / 10) * 55, 80, 50); };

    // The first paint of shaded buttons, each time on fresh menus whose picture cache is empty; the
    // best of 5. The screen has drawn text before the menus come: the font system is up.
    double first = 1e9;
    double coldest = 0; // the first run, whose captions the glyph cache has not seen
    for (int run = 0; run < bench::sized(5, 1); ++run) {
        test::MenuStage fresh(media);
        TMenuPainter painter(fresh.menu());
        {
            QImage scratch(80, 50, QImage::Format_RGB32);
            QPainter p(&scratch);
            p.setFont(ButtonQFont(fresh.menu().ButtonFont));
            p.drawText(scratch.rect(), Qt::AlignCenter, QStringLiteral("Warm"));
        }
        std::vector<TMyMenuItem *> shaded;
        for (int i = 0; i < Shaded; ++i) {
            TMyMenuItem *item = fresh.button(i % 40);
            item->STYLE = QStringLiteral("2");
            item->SHAPE = QStringLiteral("flat.gib");
            item->TITLE = QStringLiteral("Item %1").arg(i);
            shaded.push_back(item);
        }
        const double t = bench::timed([&] {
            QPainter p(&canvas);
            for (int i = 0; i < Shaded; ++i)
                painter.PaintItem(p, rect(i), *shaded[size_t(i)]);
        });
        first = std::min(first, t);
        if (run == 0)
            coldest = t;
        for (TMyMenuItem *item : shaded)
            fresh.menu().ReleaseItem(item);
    }

    test::MenuStage stage(media);
    TPosMenu &menu = stage.menu();
    TMenuPainter painter(menu);
    std::vector<TMyMenuItem *> items;
    std::vector<QImage> prepared;
    for (int i = 0; i < Buttons; ++i) {
        TMyMenuItem *item = stage.button(i % 40);
        item->TITLE = QStringLiteral("Button %1").arg(i);
        items.push_back(item);
    }
    {
        QPainter p(&canvas);
        for (int i = 0; i < Buttons; ++i)
            painter.PaintItem(p, rect(i), *items[size_t(i)]);
    }
    // The cached faces, copied out.
    for (int i = 0; i < Buttons; ++i) {
        QImage face(80, 50, QImage::Format_RGB32);
        QPainter p(&face);
        painter.PaintItem(p, face.rect(), *items[size_t(i)]);
        prepared.push_back(face);
    }
    const auto [repaint, images] = bench::bestOf(
        bench::sized(20, 1),
        [&] {
            QPainter p(&canvas);
            for (int pass = 0; pass < Passes; ++pass)
                for (int i = 0; i < Buttons; ++i)
                    painter.PaintItem(p, rect(i), *items[size_t(i)]);
        },
        [&] {
            QPainter p(&canvas);
            for (int pass = 0; pass < Passes; ++pass)
                for (int i = 0; i < Buttons; ++i)
                    p.drawImage(rect(i).topLeft(), prepared[size_t(i)]);
        });
    for (TMyMenuItem *item : items)
        menu.ReleaseItem(item);

    std::printf("first paint of %d shaded buttons: %.1f ms (bound 50 ms); the first run %.1f ms\n", Shaded,
                first * 1000, coldest * 1000);
    std::printf("repaint of %d clean buttons: %.3f ms; %d prepared images: %.3f ms; ratio %.2f (bound 1.5)\n",
                Buttons, repaint * 1000 / Passes, Buttons, images * 1000 / Passes, repaint / images);
    return bench::goalMet(first < 0.05 && repaint / images <= 1.5) ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
