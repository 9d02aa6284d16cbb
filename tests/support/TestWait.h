#pragma once

// Waiting for what another thread or process makes true without polling: the waiter sleeps until
// whatever changes the state says so, then checks the condition again. The bound only keeps a broken
// test from hanging; a test asserts the result, never how long it took.

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace norvik::test {

// Far beyond any healthy wait, even under a sanitizer on a loaded machine.
inline constexpr std::chrono::milliseconds HangGuard{60000};

// A state that other threads change: each calls notify() after a change, and waitUntil checks the
// condition again at every notice. Safe to notify from any thread, also when nobody waits.
class Notice {
public:
    void notify();
    // Sleeps between notices.
    bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds guard = HangGuard);
    // Runs the calling thread's Qt events between notices, for changes that arrive as events.
    bool waitUntilEvents(const std::function<bool()> &condition,
                         std::chrono::milliseconds guard = HangGuard);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned long long m_count = 0;
    QObject *m_waker = nullptr;
};

// Runs the calling thread's Qt events until condition holds, checking it after each batch of events
// and each time one of the signals named with on() is emitted (from any thread: the signal wakes the
// wait). It sleeps while no event comes. It waits in processEvents rather than in an event loop of
// its own, which a program's earlier QCoreApplication::exit would end at once.
//     EventWait(settled).on(socket, &QAbstractSocket::connected).run();
class EventWait {
public:
    explicit EventWait(std::function<bool()> condition) : m_condition(std::move(condition)) {}

    template <typename Sender, typename Signal>
    EventWait &on(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [] {});
        return *this;
    }

    // True once the condition holds; false when it still does not after bound.
    bool run(std::chrono::milliseconds bound = HangGuard);

private:
    std::function<bool()> m_condition;
    QObject m_context;
};

// The same for one signal.
template <typename Sender, typename Signal>
bool waitForSignal(const Sender *sender, Signal signal, const std::function<bool()> &condition,
                   std::chrono::milliseconds bound = HangGuard)
{
    return EventWait(condition).on(sender, signal).run(bound);
}

// A link's yield while its socket connects: runs events for at most `most`, ending as soon as the
// socket connects or fails and settled() holds. (A template, so that only users need Qt Network.)
template <typename Socket>
void yieldUntilSettled(Socket *socket, const std::function<bool()> &settled, std::chrono::milliseconds most)
{
    EventWait(settled).on(socket, &Socket::connected).on(socket, &Socket::errorOccurred).run(most);
}

// The server pushes only to a kept connection it has accepted, which a connect alone does not
// show: an answered "NOW" on it does. The link's own reader takes the answer as a push it ignores.
template <typename Socket>
bool awaitPushSeated(Socket *socket)
{
    bool answered = false;
    QObject context;
    QObject::connect(socket, &Socket::readyRead, &context, [&answered] { answered = true; });
    if (socket->write("NOW\r\n") != 5)
        return false;
    return EventWait([&answered] { return answered; }).on(socket, &Socket::readyRead).run();
}

// Sleeps on the file's folder until file holds text (a writer in another process wakes it by
// creating, writing or renaming into the folder); false when bound passed without it.
bool awaitFileText(const QString &file, const QByteArray &text, std::chrono::milliseconds bound = HangGuard);

} // namespace norvik::test
