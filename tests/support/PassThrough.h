#pragma once

// A TCP pass-through on loopback between a till and the real server, for answers that never come:
// it listens on two consecutive free ports (the till's NORVIK_PORT_BASE) and forwards each
// connection to the same port of the server's pair. A connection whose request holds the withheld
// bytes reaches the server, but the server's answer is dropped and the till's side closed once the
// answer came, so the server has done the work and the till never hears of it. Its own thread.

#include <QByteArray>
#include <atomic>
#include <thread>

namespace norvik::test {

class PassThrough {
public:
    PassThrough(int serverBase, QByteArray withhold);
    ~PassThrough();
    PassThrough(const PassThrough &) = delete;
    PassThrough &operator=(const PassThrough &) = delete;

    // The first of the two ports; 0 when none could be had.
    int base() const { return m_base; }
    // The answers dropped so far.
    int withheld() const { return m_withheld; }

private:
    void run();

    int m_serverBase;
    QByteArray m_withhold;
    int m_base = 0;
    int m_listen[2] = {-1, -1};
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_withheld{0};
    std::thread m_thread;
};

} // namespace norvik::test
