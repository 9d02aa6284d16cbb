// norvik_menu_shots OUT: paints the standard 80 x 50 buttons into PNG files in the folder OUT, with
// the shape pictures of tests/till/sale/fixtures/menu.
#include "support/till/MenuFixture.h"
#include "till/sale/menus/KavMenu.h"
#include "till/screen/menus/MenuPainter.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <functional>

using namespace norvik;

// Returns 2 when no folder is given, 1 when at least one picture could not be written, and 0
// otherwise. A failed write does not stop the remaining shots.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: norvik_menu_shots OUT\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The result is not looked at: a folder that could not be made shows up as a failed save
    // below.
    QDir().mkpath(out);
    const QString fixtures = QStringLiteral(NORVIK_SOURCE_DIR "/tests/till/sale/fixtures/menu/");
    test::MenuStage stage({fixtures + "flat.gib", fixtures + "flat.gim"});
    // Each setUp runs just before its button is painted, so the order counts: the countdown set
    // for badge.png stays in the stage until soldout.png replaces it. A button is tied to it by
    // its PLU_NUM.
    const struct {
        const char *file;
        std::function<void(TMyMenuItem &)> setUp;
    } shots[] = {
        {"plain.png", [](TMyMenuItem &) {}},
        {"shaded.png",
         [](TMyMenuItem &item) {
             item.STYLE = QStringLiteral("2");
             item.SHAPE = QStringLiteral("flat.gib");
         }},
        {"badge.png",
         [&stage](TMyMenuItem &item) {
             stage.setCountDown(QStringLiteral("A1"), QStringLiteral("3.5"));
             item.PLU_NUM = QStringLiteral("A1");
         }},
        {"soldout.png",
         [&stage](TMyMenuItem &item) {
             stage.setCountDown(QStringLiteral("A1"), QStringLiteral("0"));
             item.PLU_NUM = QStringLiteral("A1");
         }},
        {"amp.png", [](TMyMenuItem &item) { item.TITLE = QStringLiteral("Fish & Chips"); }},
    };
    TMenuPainter painter(stage.menu());
    int rc = 0;
    for (const auto &shot : shots) {
        TMyMenuItem *item = stage.button(9);
        shot.setUp(*item);
        QImage image(80, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the QPainter before the image is saved, as an image should not
            // be read while it is still painted on.
            QPainter p(&image);
            painter.PaintItem(p, QRect(0, 0, 80, 50), *item);
        }
        // Each button goes back once painted; the save needs only the image.
        stage.menu().ReleaseItem(item);
        const QString path = out + "/" + shot.file;
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "norvik_menu_shots: cannot write %s\n", qPrintable(path));
            rc = 1;
        }
    }
    return rc;
}
