// Touch-menu buttons: repainting 200 clean 80 x 50 buttons (cached faces) against drawing 200
// prepared images of the same size, same run; then the first paint of 60 shaded buttons (pictures
// decoded, faces shaded).
#include "BenchTiming.h"
#include "KavMenu.h"
#include "MenuFixture.h"

#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <vector>

using namespace norvik;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString fixtures = QStringLiteral(NORVIK_SOURCE_DIR "/tests/till/sale/fixtures/menu/");
    test::MenuStage stage({fixtures + "flat.gib", fixtures + "flat.gim"});
    TPosMenu &menu = stage.menu();
    constexpr int Buttons = 200;
    constexpr int Shaded = 60;
    QImage canvas(10 * 85, 20 * 55, QImage::Format_RGB32);
    auto rect = [](int i) { return QRect((i % 10) * 85, (i / 10) * 55, 80, 50); };

    // The first paint of shaded buttons: the picture cache is still empty.
    std::vector<TMyMenuItem *> shaded;
    for (int i = 0; i < Shaded; ++i) {
        TMyMenuItem *item = stage.button(i % 40);
        item->STYLE = QStringLiteral("2");
        item->SHAPE = QStringLiteral("flat.gib");
        item->TITLE = QStringLiteral("Item %1").arg(i);
        shaded.push_back(item);
    }
    const double first = bench::timed([&] {
        QPainter p(&canvas);
        for (int i = 0; i < Shaded; ++i)
            menu.PaintItem(p, rect(i), *shaded[size_t(i)]);
    });
    for (TMyMenuItem *item : shaded)
        menu.ReleaseItem(item);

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
            menu.PaintItem(p, rect(i), *items[size_t(i)]);
    }
    for (int i = 0; i < Buttons; ++i)
        prepared.push_back(items[size_t(i)]->Bitmap.copy());
    const auto [repaint, images] = bench::bestOf(
        20,
        [&] {
            QPainter p(&canvas);
            for (int i = 0; i < Buttons; ++i)
                menu.PaintItem(p, rect(i), *items[size_t(i)]);
        },
        [&] {
            QPainter p(&canvas);
            for (int i = 0; i < Buttons; ++i)
                p.drawImage(rect(i).topLeft(), prepared[size_t(i)]);
        });
    for (TMyMenuItem *item : items)
        menu.ReleaseItem(item);

    std::printf("first paint of %d shaded buttons: %.1f ms (bound 50 ms)\n", Shaded, first * 1000);
    std::printf("repaint of %d clean buttons: %.3f ms; %d prepared images: %.3f ms; ratio %.2f (bound 1.5)\n",
                Buttons, repaint * 1000, Buttons, images * 1000, repaint / images);
    return first < 0.05 && repaint / images <= 1.5 ? 0 : 1;
}
