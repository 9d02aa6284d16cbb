#include "TestWait.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace norvik::test {

namespace {

constexpr std::chrono::milliseconds PollPause{5};

} // namespace

bool waitFor(const std::function<bool()> &condition, int polls)
{
    for (int i = 0; i < polls; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(PollPause);
    }
    return condition();
}

bool waitForEvents(const std::function<bool()> &condition, int polls)
{
    for (int i = 0; i < polls; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(PollPause.count()));
        if (condition())
            return true;
        std::this_thread::sleep_for(PollPause);
    }
    QCoreApplication::processEvents();
    return condition();
}

} // namespace norvik::test
