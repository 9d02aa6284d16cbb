#pragma once

#include <QObject>

class QSocketNotifier;

namespace norvik {

// Turns SIGTERM and SIGINT into a Qt signal in the main thread (a socket pair written by the handler).
// SIGPIPE is ignored. One watcher per process. The first stop signal also arms a hard stop: a process
// still there HardStopSeconds later (a thread that never finishes holds up its end) is ended with the
// status of a program ended by SIGTERM (SIGALRM is this watcher's).
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned HardStopSeconds = 5;

    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminateRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace norvik
