// Renders the big message box and the owner-drawn button in their states to PNG files for review.
// Usage: norvik_widget_shots OUT_FOLDER
#include "widgets/GradBtn.h"
#include "widgets/MyMsgBox.h"
#include "widgets/QKControls.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace norvik;

namespace {

// Where the pictures go and how many could not be written.
struct Shots {
    QString outDir;
    int failures = 0;
};

// A failed picture is counted and the run goes on; main turns the count into its exit status.
// Paths written go to stdout and errors to stderr.
void save(Shots &shots, const QPixmap &pm, const QString &name)
{
    const QString path = QDir(shots.outDir).filePath(name);
    if (pm.isNull() || !pm.save(path, "PNG")) {
        std::fprintf(stderr, "norvik_widget_shots: cannot write %s\n", qPrintable(path));
        ++shots.failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Grabs the box while its modal call waits, then presses its first visible button.
void shootBox(Shots &shots, const QString &name, const std::function<int(TMyMsgBox &)> &show)
{
    TMyMsgBox box;
    // Queued before show, whose modal wait is what lets the timer fire. box and shots outlive that
    // wait, so references are enough.
    QTimer::singleShot(0, &box, [&shots, &box, name] {
        save(shots, box.grab(), name);
        // Which buttons are visible depends on the kind of box. One click ends the modal call,
        // hence the return after the first; without a click show would keep waiting.
        for (TqkButton *b : {box.CM_Yes, box.CM_No, box.CM_Cancel}) {
            if (b->isVisible()) {
                b->Click();
                return;
            }
        }
    });
    show(box);
}

// Puts a button that is never shown on screen into a state by sending it the mouse events itself,
// so no real pointer is needed and the pictures do not depend on where it is.
void shootButton(Shots &shots, const QString &name, TqkDrawStyle style, bool hover, bool pressed, bool enabled)
{
    TqkButton b;
    b.setCaption(QStringLiteral("Ok"));
    b.setDrawStyle(style);
    b.setEnabled(enabled);
    const QPointF centre(b.width() / 2.0, b.height() / 2.0);
    if (hover) {
        // One point serves as local, window and global position: the button has no parent, and the
        // last is not a true place on the screen.
        QEnterEvent enter(centre, centre, centre);
        QCoreApplication::sendEvent(&b, &enter);
    }
    if (pressed) {
        // No release follows, so the button is still down when it is grabbed.
        QMouseEvent press(QEvent::MouseButtonPress, centre, centre, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&b, &press);
    }
    save(shots, b.grab(), name);
}

} // namespace

int main(int argc, char **argv)
{
    // Created before the arguments are counted, so Qt has already taken out its own options:
    // "-platform offscreen OUT" leaves the two that are expected.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: norvik_widget_shots OUT_FOLDER\n");
        return 2;
    }
    Shots shots;
    shots.outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(shots.outDir)) {
        std::fprintf(stderr, "norvik_widget_shots: cannot make %s\n", argv[1]);
        return 1;
    }
    const QString text = QStringLiteral("Test message");
    const QString caption = QStringLiteral("Test");

    shootBox(shots, QStringLiteral("msgbox_ok.png"), [&](TMyMsgBox &b) { return b.ShowOk(text, caption); });
    shootBox(shots, QStringLiteral("msgbox_yesno.png"), [&](TMyMsgBox &b) { return b.ShowYesNo(text, caption); });
    shootBox(shots, QStringLiteral("msgbox_yesnocancel.png"),
             [&](TMyMsgBox &b) { return b.ShowYesNoCancel(text, caption); });

    shootButton(shots, QStringLiteral("button_xp_normal.png"), dsXPStyle, false, false, true);
    shootButton(shots, QStringLiteral("button_xp_hover.png"), dsXPStyle, true, false, true);
    // The pressed picture has hover set as well, as a real pointer is over the button it presses.
    shootButton(shots, QStringLiteral("button_xp_pressed.png"), dsXPStyle, true, true, true);
    shootButton(shots, QStringLiteral("button_xp_disabled.png"), dsXPStyle, false, false, false);
    shootButton(shots, QStringLiteral("button_older.png"), dsOlderStyle, false, false, true);
    shootButton(shots, QStringLiteral("button_flat.png"), dsFlat, true, false, true);

    QPixmap gradient(40, 25);
    gradient.fill(Qt::white);
    {
        // The painter has a block of its own so that it has finished with the pixmap before that
        // is saved.
        QPainter p(&gradient);
        GradientFill(p, gradient.rect(), QColor(0, 0, 0), QColor(80, 160, 240), 0, 8);
    }
    save(shots, gradient, QStringLiteral("gradient_25x8.png"));

    // Every gradient style (rows) up, down, disabled and focused (columns), 3D frame and fancy frame.
    {
        QWidget sheet;
        // Room for four columns 130 apart and fourteen rows 40 apart, 530 by 570 in all. The last
        // button starts at 395, 525 and ends at 515, 559, inside the sheet.
        sheet.resize(4 * 130 + 10, 2 * 7 * 40 + 10);
        sheet.setAutoFillBackground(true);
        // The index is cast to TGradientStyle below, so these captions must stay in the order of
        // that enumeration.
        const char *styles[] = {"Horizontal", "Vertical", "Elliptic", "Rectangle", "VertCenter", "HorizCenter", "None"};
        QList<TGradBtn *> focused;
        for (int fancy = 0; fancy < 2; ++fancy)
            for (int g = 0; g < 7; ++g)
                for (int state = 0; state < 4; ++state) {
                    // The sheet owns the button as its parent and deletes it.
                    auto *b = new TGradBtn(&sheet);
                    b->setGeometry(5 + state * 130, 5 + (fancy * 7 + g) * 40, 120, 34);
                    b->setText(QStringLiteral("&") + QLatin1String(styles[g]));
                    b->SetGradientStyle(TGradBtn::TGradientStyle(g));
                    b->SetFancyFrame(fancy == 1);
                    b->SetBtnFrameSize(fancy ? 4 : 2);
                    b->SetTextStyle(fancy ? TGradBtn::tsInset : TGradBtn::tsRaised);
                    if (state == 1)
                        b->setDown(true);
                    if (state == 2)
                        b->setEnabled(false);
                    // Only one widget can have the focus at a time, so these are gathered now and
                    // photographed singly later. State 0 needs no setting and shows the button up.
                    if (state == 3)
                        focused << b;
                }
        sheet.show();
        // Only the focus widget paints its mark: shoot each focused button in turn.
        QPixmap pm(sheet.size());
        // A new pixmap has undefined contents until it is filled.
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            // The whole sheet is the base; the focused buttons are then painted over their
            // unfocused selves. b->pos() fits because each button is a direct child of the sheet.
            p.drawPixmap(0, 0, sheet.grab());
            for (TGradBtn *b : focused) {
                sheet.activateWindow();
                b->setFocus();
                // Activation and focus changes can arrive as events, so they are handled before
                // the button is grabbed.
                QApplication::processEvents();
                p.drawPixmap(b->pos(), b->grab());
            }
        }
        save(shots, pm, QStringLiteral("gradient_buttons.png"));
    }
    return shots.failures ? 1 : 0;
}
