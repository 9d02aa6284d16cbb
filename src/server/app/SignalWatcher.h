#pragma once

#include <QObject>

class QSocketNotifier;

namespace norvik {

// Turns SIGTERM and SIGINT into a Qt signal in the main thread (a socket pair written by the handler).
// SIGPIPE is ignored. One watcher per process.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminateRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace norvik
