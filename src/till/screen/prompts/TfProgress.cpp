/*
 * Builds a fixed-size window filled by one progress bar and places it in the middle of the primary
 * screen.
 */
#include "TfProgress.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace norvik {


TfProgress::TfProgress(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setFixedSize(241, 53);
    P = new QProgressBar(this);
    P->setObjectName(QStringLiteral("P"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(P);
    // Needs the fixed size set above, since rect() gives the offset to the window's middle;
    // without a screen the window is not moved.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

} // namespace norvik
