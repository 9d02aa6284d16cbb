/*
 * Plays the device end of a serial line for driver tests, and fills the printer table. A PtyPair
 * owns both descriptors and the peers only refer to it, so it must outlive them. In either peer,
 * bytes read from the master go through take into a pending buffer, which is matched against the
 * script, and the replies go back through the same master. With a thread of its own a peer reads
 * and answers until it is stopped; stepped, the caller's elapse does both and moves the device's
 * clock, so no thread or lock is needed for the script.
 */
#include "TestPorts.h"

#include "dbf/DbfTable.h"
#include "SchemaTables.h"
#include "TestWait.h"

#include <QFile>

#include <algorithm>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace norvik::test {

namespace {

// What a stepped peer writes at most for the driver to read at once.
constexpr int LineHolds = 4000;

} // namespace

PtyPair::PtyPair()
{
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    path = QString::fromLocal8Bit(name);
    // Raw mode passes bytes unchanged, without echo or newline translation. The non-blocking
    // master lets the read loops drain what has come and then end instead of sleeping in read.
    termios tio;
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    if (master >= 0)
        ::close(master);
    // The pair's own slave descriptor stays open until here, so a driver closing its end does not
    // hang up the master.
    if (slave >= 0)
        ::close(slave);
}

QByteArray PtyPair::received()
{
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    got += out;
    return out;
}

// May return more than count bytes, since received drains everything there; returns fewer when the
// hang guard passes.
QByteArray PtyPair::take(qsizetype count)
{
    QByteArray out = received();
    while (out.size() < count && readable(master))
        out += received();
    return out;
}

// Searches all of got, so text that arrived before the call ends the wait at once.
QByteArray PtyPair::readUntil(const QByteArray &text)
{
    received();
    while (!got.contains(text) && readable(master))
        received();
    return got;
}

bool PtyPair::readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A hangup or error also makes poll return 1, so the caller's read may still yield nothing.
    return ::poll(&p, 1, int(HangGuard.count())) == 1;
}

int PtyPair::pendingForDevice() const
{
    int n = 0;
    ::ioctl(slave, FIONREAD, &n);
    return n;
}

termios PtyPair::settings() const
{
    termios tio{};
    ::tcgetattr(slave, &tio);
    return tio;
}

ScriptedPeer::ScriptedPeer(PtyPair &pty, QList<Step> steps, Drive drive)
    : m_pty(pty), m_steps(std::move(steps))
{
    if (drive == Drive::OwnThread)
        m_thread = std::thread([this] { run(); });
}

// Goes through sent because a std::thread that is still joinable must not be destroyed.
ScriptedPeer::~ScriptedPeer()
{
    sent();
}

QByteArray ScriptedPeer::sent()
{
    m_stop = true;
    // m_sent has no lock: joining first is what makes reading it here sound. Stepped, there is no
    // thread to join.
    if (m_thread.joinable())
        m_thread.join();
    return m_sent;
}

void ScriptedPeer::take(const char *bytes, qsizetype n)
{
    m_sent.append(bytes, n);
    m_pending.append(bytes, n);
}

// driverSent is a running total, not an increment: with 10 bytes kept and driverSent 15, it waits
// for 5 more.
void ScriptedPeer::collect(qint64 driverSent)
{
    char buffer[256];
    while (m_sent.size() < driverSent && PtyPair::readable(m_pty.master)) {
        const ssize_t n = ::read(m_pty.master, buffer, sizeof buffer);
        if (n > 0)
            take(buffer, n);
    }
}

void ScriptedPeer::elapse(qint64 driverSent, int ms)
{
    collect(driverSent);
    // The clock moves before answer runs, so a request collected in this call is armed at the new
    // time. With delayMs 50 and calls of 20 ms each from time 0, it is armed at 20, due at 70 and
    // answered in the call that reaches 80.
    m_now += ms;
    const int before = m_pty.pendingForDevice();
    const qsizetype written = answer();
    // The answer crosses the pty on the kernel's own time: wait until the driver can read all of it.
    const auto guard = std::chrono::steady_clock::now() + HangGuard;
    while (written > 0 && m_pty.pendingForDevice() < before + written && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
}

qsizetype ScriptedPeer::answer()
{
    qsizetype written = 0;
    while (m_next < m_steps.size()) {
        const Step &step = m_steps[m_next];
        if (m_armedAt < 0) {
            // Matches only at the front of m_pending and drops one byte at a time to get in step:
            // for expect "ABC", a pending "XAB" loses the "X", then "AB" waits for its last byte.
            if (!step.expect.isEmpty() && !m_pending.startsWith(step.expect)) {
                // A partial request waits for the rest; anything else is not for this step.
                if (m_pending.isEmpty() || step.expect.startsWith(m_pending))
                    break;
                m_pending.remove(0, 1);
                continue;
            }
            // The request is consumed when the step is armed, so it cannot match again while the
            // delay runs.
            m_pending.remove(0, step.expect.size());
            m_armedAt = m_now;
        }
        if (m_now < m_armedAt + step.delayMs)
            break;
        if (!step.reply.isEmpty()) {
            const ssize_t n = ::write(m_pty.master, step.reply.constData(), size_t(step.reply.size()));
            written += n > 0 ? n : 0;
        }
        m_armedAt = -1;
        // A repeated step keeps m_next where it is, so steps listed after it are not reached.
        if (!step.repeat)
            ++m_next;
        else if (step.expect.isEmpty()) {
            // Without this break an empty expect with no delay would send forever. It also means
            // one send per run: with a delay of 100, an elapse of 250 ms sends once, not twice.
            m_armedAt = m_now;
            break;
        }
    }
    return written;
}

void ScriptedPeer::run()
{
    while (!m_stop) {
        pollfd p{m_pty.master, POLLIN, 0};
        // Wakes to look at the stop flag; the driver's waits do not depend on it.
        if (::poll(&p, 1, 10) == 1) {
            char buffer[256];
            for (ssize_t n; (n = ::read(m_pty.master, buffer, sizeof buffer)) > 0;)
                take(buffer, n);
        }
        // Runs even when nothing was read, so that steps with an empty expect go out unprompted.
        answer();
    }
}

FramedPeer::FramedPeer(PtyPair &pty, QList<Reply> replies, Drive drive)
    : m_pty(pty)
    , m_replies(std::move(replies))
{
    if (drive == Drive::Stepped)
        return;
    // The read end of this pipe sits in each poll of the thread, so a stop interrupts waits that
    // have no timeout.
    if (::pipe(m_stop) != 0)
        m_stop[0] = m_stop[1] = -1;
    m_thread = std::thread([this] { run(); });
}

FramedPeer::~FramedPeer()
{
    // The byte is never read back, so the pipe stays readable and every later poll in pause,
    // writeAll and run sees the stop too. The descriptors are closed only after the join, as the
    // thread still polls them.
    if (m_stop[1] >= 0)
        (void)!::write(m_stop[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_stop)
        if (fd >= 0)
            ::close(fd);
}

QList<QByteArray> FramedPeer::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

QByteArray FramedPeer::Got() const
{
    std::lock_guard lock(m_mutex);
    return m_got;
}

bool FramedPeer::WaitReplied(int count)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, HangGuard, [&] { return m_replied >= count; });
}

// Waits ms (forever when negative) or until the stop; false on the stop.
bool FramedPeer::pause(int ms)
{
    pollfd p{m_stop[0], POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

bool FramedPeer::writeAll(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // The master does not block, so a full line is waited out here, together with the stop; a
        // short write continues with the remaining bytes.
        pollfd p[2] = {{m_pty.master, POLLOUT, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN))
            return false;
        const ssize_t n = ::write(m_pty.master, bytes.data(), size_t(bytes.size()));
        if (n > 0)
            bytes = bytes.sliced(n);
    }
    return true;
}

bool FramedPeer::take(const char *bytes, qsizetype n, bool queue)
{
    m_pending.append(bytes, n);
    {
        std::lock_guard lock(m_mutex);
        m_got.append(bytes, n);
    }
    for (;;) {
        const qsizetype stx = m_pending.indexOf('\x02');
        const qsizetype etx = stx < 0 ? -1 : m_pending.indexOf('\x03', stx);
        // A frame is complete only with the check byte after ETX: STX, "A", ETX is 3 bytes with
        // etx 2 and waits, and the fourth byte completes it. The check byte is cut off with its
        // frame, so its value cannot be taken for a new STX.
        if (etx < 0 || etx + 1 >= m_pending.size())
            return true;
        const QByteArray whole = m_pending.left(etx + 2);
        m_pending.remove(0, etx + 2);
        {
            std::lock_guard lock(m_mutex);
            m_frames << whole;
        }
        qint64 at = m_now;
        for (const Step &step : m_replies.value(m_frame)) {
            if (queue) {
                // Delays add up within a reply: steps of 100 and 50 ms queued at time 1000 fall
                // due at 1100 and 1150.
                at += step.DelayMs;
                m_due << Due{at, step.Bytes, qint64(step.Bytes.size()) * step.Repeat};
                continue;
            }
            if (step.DelayMs > 0 && !pause(step.DelayMs))
                return false;
            for (int k = 0; k < step.Repeat; ++k)
                if (!writeAll(step.Bytes))
                    return false;
        }
        // Frames beyond the script count as well, with an empty reply. When queueing, a frame is
        // counted although its bytes may still wait in m_due.
        ++m_frame;
        {
            std::lock_guard lock(m_mutex);
            ++m_replied;
        }
        m_changed.notify_all();
    }
}

void FramedPeer::run()
{
    for (;;) {
        pollfd p[2] = {{m_pty.master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN))
            return;
        char buffer[4096];
        const ssize_t n = ::read(m_pty.master, buffer, sizeof buffer);
        if (n > 0 && !take(buffer, n, false))
            return;
    }
}

void FramedPeer::elapse(qint64 driverSent, int ms)
{
    char buffer[4096];
    while (m_got.size() < driverSent && PtyPair::readable(m_pty.master)) {
        const ssize_t n = ::read(m_pty.master, buffer, sizeof buffer);
        if (n > 0)
            take(buffer, n, true);
    }
    // Frames were queued at the time before this step, so ms already counts towards their delays,
    // unlike in ScriptedPeer::elapse.
    m_now += ms;
    const int before = m_pty.pendingForDevice();
    // No more than the driver's side holds unread (a raw tty keeps 4 KiB), so that all of it arrives.
    const qint64 written = writeDue(std::max(0, LineHolds - before));
    // The answer crosses the pty on the kernel's own time: wait until the driver can read all of it.
    const auto guard = std::chrono::steady_clock::now() + HangGuard;
    while (written > 0 && m_pty.pendingForDevice() < before + written && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
}

qint64 FramedPeer::writeDue(qint64 room)
{
    qint64 written = 0;
    // Only the first entry is looked at, so a reply never overtakes one queued before it, even if
    // its own time has come.
    while (!m_due.isEmpty() && m_due.first().at <= m_now) {
        Due &d = m_due.first();
        while (d.done < d.total) {
            // Resumes inside a copy. For "ABC" twice (total 6) and room 4, it writes "ABC" and
            // "A"; the next call starts at 4 % 3 = 1 with "BC". Empty bytes give total 0, so the
            // loop is skipped and nothing is divided by zero.
            const qsizetype from = qsizetype(d.done % d.bytes.size());
            const qint64 size = std::min<qint64>(d.bytes.size() - from, room - written);
            const ssize_t n = size > 0 ? ::write(m_pty.master, d.bytes.constData() + from, size_t(size)) : 0;
            if (n <= 0)
                return written; // the line is full: the rest on a later wait
            d.done += n;
            written += n;
        }
        m_due.removeFirst();
    }
    return written;
}

// The table is created before any row is added, so an empty list leaves it as createSiteTable made
// it.
void writePrinterTable(const QString &folder, const QList<PrinterRow> &rows)
{
    const std::string path = test::createSiteTable(folder, QStringLiteral("PRNTPORT.DBF"));
    dbf::DbfTable t;
    t.open(path);
    for (const PrinterRow &r : rows) {
        t.append();
        t.setText("FILENAME", r.name);
        t.setText("PORTTYPE", r.type);
        t.setText("PORTNAME", r.portName.toStdString());
        t.setText("PORTPATH", QFile::encodeName(r.path).toStdString());
        const QString desc = r.desc.isEmpty() ? QStringLiteral("Printer ") + QLatin1String(r.name) : r.desc;
        t.setText("PORTDESC", desc.toStdString());
        t.setText("PORTSTATUS", "I");
        t.setText("PORTPAR1", r.baud.toStdString());
        t.setText("PORTPAR2", r.flow.toStdString());
        t.setText("PORTID", r.portId.toStdString());
        t.post();
    }
    t.close();
}

} // namespace norvik::test
