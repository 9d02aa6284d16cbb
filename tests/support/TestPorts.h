#pragma once

// Peers of port drivers and the printer table of the print server tests.

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <termios.h>
#include <thread>

namespace norvik::test {

// A pty pair in raw mode: a driver opens the slave path, the test is the device on the master.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Bytes the driver sent, as far as they have arrived; all of them are kept in got.
    QByteArray received();
    // Sleeps on the master until count bytes (from now) have come; those bytes.
    QByteArray take(qsizetype count);
    // Sleeps on the master until got holds text; got.
    QByteArray readUntil(const QByteArray &text);
    // Sleeps until fd has bytes to read; false after the hang guard.
    static bool readable(int fd);
    // Bytes written by the peer that the driver has not read yet.
    int pendingForDevice() const;
    // The line settings as the driver left them.
    termios settings() const;

    int master = -1;
    int slave = -1;
    QString path;
    QByteArray got;
};

// A serial device played on a pty's master; it keeps every byte the driver sent. On a thread of its
// own it answers as requests come (for a driver in another thread or process). Stepped, it runs on
// the reader's waits instead: the reader's wait hook calls elapse, so the device's time is the
// reader's and nothing waits on the clock.
class ScriptedPeer {
public:
    // Once the driver has sent expect (at once when empty), reply after delayMs of the device's time
    // (on its own thread that time stands still: a delayed step never answers there); a repeated step
    // answers every such request from then on (one with an empty expect sends once each time the
    // device runs, after its delay).
    struct Step {
        QByteArray expect;
        QByteArray reply;
        bool repeat = false;
        int delayMs = 0;
    };
    enum class Drive { OwnThread, Stepped };

    ScriptedPeer(PtyPair &pty, QList<Step> steps, Drive drive = Drive::OwnThread);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // Stepped: takes the driver's bytes until driverSent of them came (the driver's BytesSent), lets
    // ms of the device's time pass, answers, and returns once its answers are readable at the driver.
    void elapse(qint64 driverSent, int ms);
    // Stepped: takes the driver's bytes until driverSent of them came.
    void collect(qint64 driverSent);
    // Stops the device; what the driver sent.
    QByteArray sent();

private:
    void run();
    void take(const char *bytes, qsizetype n);
    // Runs the steps due at the device's time; the bytes written.
    qsizetype answer();

    PtyPair &m_pty;
    QList<Step> m_steps;
    QByteArray m_sent;
    QByteArray m_pending;
    qsizetype m_next = 0;
    qint64 m_now = 0;
    // The device time the current step's request came (or its last repeat went); -1: not yet.
    qint64 m_armedAt = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A framed serial device (an EFTPOS terminal) on the master side of a pty pair: each frame the
// driver sends (STX, text, ETX and one check byte; bytes before the STX are kept with it) is kept,
// then that frame's reply steps run in order: wait, write the bytes (Repeat times). Frames beyond
// the script get no reply. On a thread of its own a write waits while the line is full and the
// peer's end stops it. Stepped, it runs on the reader's waits instead (like ScriptedPeer): the
// reader's wait hook calls elapse, so the delays are the reader's time and nothing waits on the
// clock; a write then puts what the line takes and the rest follows on later waits.
class FramedPeer {
public:
    struct Step {
        int DelayMs = 0;
        QByteArray Bytes;
        int Repeat = 1;
    };
    using Reply = QList<Step>;
    using Drive = ScriptedPeer::Drive;

    // Replies, one per frame in order; set before the driver sends.
    FramedPeer(PtyPair &pty, QList<Reply> replies, Drive drive = Drive::OwnThread);
    ~FramedPeer();
    FramedPeer(const FramedPeer &) = delete;
    FramedPeer &operator=(const FramedPeer &) = delete;

    QList<QByteArray> Frames() const;
    // Every byte the peer read.
    QByteArray Got() const;
    // Sleeps until the replies of count frames are written; false after the hang guard.
    bool WaitReplied(int count);

    // Stepped: takes the driver's bytes until driverSent of them came in all (counted over every
    // link the driver opened: Got's size before a link plus its BytesSent), lets ms of the
    // terminal's time pass, writes the replies due and returns once they are readable at the driver.
    void elapse(qint64 driverSent, int ms);
    // Stepped: the terminal's time so far.
    qint64 now() const { return m_now; }

private:
    // A reply's bytes waiting for their time (Repeat copies, Done of them written).
    struct Due {
        qint64 at;
        QByteArray bytes;
        qint64 total;
        qint64 done = 0;
    };
    void run();
    bool pause(int ms);
    bool writeAll(QByteArrayView bytes);
    // Keeps bytes read; the replies of the frames they complete: run here (own thread) or queued.
    bool take(const char *bytes, qsizetype n, bool queue);
    // Stepped: writes what is due, up to room bytes; the bytes written.
    qint64 writeDue(qint64 room);

    PtyPair &m_pty;
    QList<Reply> m_replies;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<QByteArray> m_frames;
    QByteArray m_got;
    QByteArray m_pending;
    int m_frame = 0;
    int m_replied = 0;
    qint64 m_now = 0;
    QList<Due> m_due;
    std::thread m_thread;
};

// One row of PRNTPORT.DBF.
struct PrinterRow {
    const char *name;
    const char *type;
    QString portName;
    QString path;
    QString portId = QStringLiteral("100001");
    QString baud = QStringLiteral("9600");
    QString flow = QStringLiteral("F");
    QString desc = {};
};

// Writes folder's PRNTPORT.DBF anew with these rows (description "Printer <name>" when none).
void writePrinterTable(const QString &folder, const QList<PrinterRow> &rows);

} // namespace norvik::test
