#pragma once

#include <QObject>

namespace norvik {

class ServerMain;

// The server without a display: questions take the answer that changes nothing (No) and are logged,
// boxes go to the status log and to stderr, splash texts and changes of the online status go to the
// status log; there is no folder dialog.
class HeadlessFront : public QObject {
    Q_OBJECT
public:
    explicit HeadlessFront(ServerMain &server, QObject *parent = nullptr);
    ~HeadlessFront() override;

    // Splash texts are logged until the start-up is over.
    void setStarting(bool starting) { m_starting = starting; }

private:
    bool m_starting = true;
};

} // namespace norvik
