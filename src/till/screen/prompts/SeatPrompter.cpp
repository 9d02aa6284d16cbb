/*
 * Routes the seat, flag and covers questions to an installed prompter or, without one, to the
 * modal dialogs. The prompter runs in the calling thread, while a dialog runs in the main thread
 * and the caller waits for its answer. Where no QApplication exists, the fallback answer is
 * returned.
 */
#include "SeatPrompter.h"

#include "Covers.h"
#include "Seat.h"

#include <QApplication>
#include <QThread>
#include <atomic>

namespace norvik {

namespace {

std::atomic<SeatPrompter *> installedSeats{nullptr};

// Runs ask in the main thread (waiting for it from another); fallback without widgets.
template <class T, class F> T inMainThread(F ask, T fallback)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return fallback;
    T answer = fallback;
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so the main thread asks
    // directly.
    if (QThread::currentThread() == app->thread())
        answer = ask();
    else
        QMetaObject::invokeMethod(app, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace

QString SelectSeat()
{
    if (SeatPrompter *p = installedSeats.load())
        return p->selectSeat();
    return inMainThread([] { return TfSeat::SelectSeat(QApplication::activeWindow()); }, QStringLiteral("   "));
}

QString SelectTableFlag()
{
    if (SeatPrompter *p = installedSeats.load())
        return p->selectTableFlag();
    return inMainThread([] { return TfSeat::SelectTableFlag(QApplication::activeWindow()); }, QString());
}

int AskCovers(int Number, bool TouchScreen)
{
    if (SeatPrompter *p = installedSeats.load())
        return p->askCovers(Number, TouchScreen);
    return inMainThread([=] { return TfCovers::AskCovers(Number, TouchScreen, QApplication::activeWindow()); },
                        Number);
}

SeatPrompter *setSeatPrompter(SeatPrompter *prompter)
{
    // Handing back the old pointer lets a caller put it back later.
    return installedSeats.exchange(prompter);
}

} // namespace norvik
