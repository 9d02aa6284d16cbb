/*
 * Drives serial ports, parallel ports and plain files as byte sinks behind one interface, with a
 * process-wide register of who holds which port. Constructing a driver claims its port name,
 * Connect opens the device (COM and LPT names go through Ports.ini), and the destructor closes it
 * before the base class gives the claim back. Opening and sending report trouble through the log
 * or a count of 0, while a claim conflict throws. A serial driver can also run a thread that polls
 * for input and queues it to the main thread. Where both locks are needed, m_pollMutex is taken
 * before m_io.
 */
#include "KavCommDrv.h"

#include "core/FileResolver.h"
#include "core/IniFile.h"
#include "KavCommBaud.h"
#include "till/foundation/base/TillLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace norvik {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::mutex g_logMutex;
TKAVPrintDriver::Log g_log;

std::mutex g_mapMutex;
QString g_mapFolder;

} // namespace

// ---------------------------------------------------------------------------------------------
// Ownership

TPortUsage &PortUsage()
{
    static TPortUsage usage;
    return usage;
}

QString TPortUsage::holderLocked(const QString &port) const
{
    // The blank belongs to the prefix, so a search for COM1 does not hit the entry "COM10 Till".
    const QString prefix = port + u' ';
    for (const QString &entry : m_entries) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return {};
}

// Asks without claiming, so another owner may still take the port before Claim runs. Port names
// ignore case, owner names do not.
bool TPortUsage::CheckPort(const QString &Port, const QString &Owner, bool RaiseOnConflict)
{
    const QString port = Port.toUpper();
    std::lock_guard lock(m_mutex);
    const QString holder = holderLocked(port);
    if (holder.isNull() || m_entries.contains(port + u' ' + Owner))
        return true;
    if (RaiseOnConflict)
        throw EKavCommDriver(QStringLiteral("%1 already owned by %2 when %3 tried to connect.")
                                 .arg(port, holder, Owner)
                                 .toStdString());
    return false;
}

void TPortUsage::Claim(const QString &Port, const QString &Owner)
{
    const QString port = Port.toUpper();
    std::lock_guard lock(m_mutex);
    const QString holder = holderLocked(port);
    // A repeated claim by the same owner adds no second entry. Claims are not counted, so the
    // first Release frees the port.
    if (holder.isNull())
        m_entries.append(port + u' ' + Owner);
    else if (holder != Owner)
        throw EKavCommDriver(QStringLiteral("%1 already owned by %2 when %3 tried to connect.")
                                 .arg(port, holder, Owner)
                                 .toStdString());
}

void TPortUsage::Release(const QString &Port, const QString &Owner, bool RaiseIfMissing)
{
    const QString port = Port.toUpper();
    std::lock_guard lock(m_mutex);
    const QString holder = holderLocked(port);
    if (holder.isNull()) {
        if (RaiseIfMissing)
            throw EKavCommDriver(
                QStringLiteral("%1 tried to free %2 which it did not own.").arg(Owner, port).toStdString());
        return;
    }
    // Raises whatever RaiseIfMissing says; that flag covers just the port nobody holds.
    if (holder != Owner)
        throw EKavCommDriver(
            QStringLiteral("%1 tried to free %2 which is owned by %3")
                .arg(Owner, port, holder)
                .toStdString());
    m_entries.removeOne(port + u' ' + Owner);
}

QString TPortUsage::PortOfOwner(const QString &Owner) const
{
    std::lock_guard lock(m_mutex);
    for (const QString &entry : m_entries) {
        // The first blank parts port from owner: "COM1 Rear Display" has it at 4, so the owner is
        // everything from 5 on.
        const qsizetype blank = entry.indexOf(u' ');
        if (blank > 0 && entry.mid(blank + 1) == Owner)
            return entry.left(blank);
    }
    return {};
}

QStringList TPortUsage::Entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

// ---------------------------------------------------------------------------------------------
// Port map

void TPortMap::SetFolder(const QString &Folder)
{
    std::lock_guard lock(g_mapMutex);
    g_mapFolder = Folder;
}

QString TPortMap::Folder()
{
    std::lock_guard lock(g_mapMutex);
    return g_mapFolder;
}

TPortMap TPortMap::Current()
{
    return TPortMap(Folder());
}

TPortMap::TPortMap(const QString &Folder)
    : m_folder(Folder)
{
    // Without a folder or a Ports.ini, m_loaded stays false and the lookups fall back to the
    // default paths and to Dsr::Line.
    if (!Folder.isEmpty()) {
        m_path = FileResolver::resolve(Folder, QStringLiteral("Ports.ini"));
        m_loaded = QFile::exists(m_path);
    }
}

QString TPortMap::DevicePath(const QString &Name, QString *Error) const
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]?)$"));
    static const QRegularExpression lpt(QStringLiteral("^LPT([1-9])$"));
    const QString name = Name.trimmed().toUpper();
    const auto fail = [Error](const QString &why) {
        if (Error)
            *Error = why;
        return QString();
    };
    const QRegularExpressionMatch c = com.match(name);
    const QRegularExpressionMatch l = lpt.match(name);
    if (!c.hasMatch() && !l.hasMatch())
        return fail(QStringLiteral("Port \"%1\" is not COM1-COM99 or LPT1-LPT9").arg(Name));
    if (m_loaded) {
        const IniFile ini(m_path);
        if (ini.hasKey(QStringLiteral("Ports"), name)) {
            const QString path = ini.readString(QStringLiteral("Ports"), name).trimmed();
            // A key with a bad value is an error, not a reason to use the default path, which
            // could send the job to another device.
            if (path.isEmpty() || !QDir::isAbsolutePath(path))
                return fail(QStringLiteral("Port %1: Ports.ini names \"%2\", which is no absolute path")
                                .arg(name, path));
            return path;
        }
    }
    // Names count from 1 and device nodes from 0: COM3 gives /dev/ttyS2, LPT1 gives /dev/usb/lp0.
    if (c.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(c.captured(1).toInt() - 1);
    return QStringLiteral("/dev/usb/lp%1").arg(l.captured(1).toInt() - 1);
}

TPortMap::Dsr TPortMap::DsrMode(const QString &Name) const
{
    if (!m_loaded)
        return Dsr::Line;
    const IniFile ini(m_path);
    const QString mode = ini.readString(QStringLiteral("DSR"), Name.trimmed().toUpper()).trimmed().toLower();
    if (mode == QLatin1String("on"))
        return Dsr::On;
    if (mode == QLatin1String("off"))
        return Dsr::Off;
    // A missing key or an unknown word ends here too.
    return Dsr::Line;
}

// ---------------------------------------------------------------------------------------------
// Base driver

void TKAVPrintDriver::SetLog(Log log)
{
    std::lock_guard lock(g_logMutex);
    g_log = std::move(log);
}

void TKAVPrintDriver::WriteLog(const QString &line)
{
    Log log;
    {
        std::lock_guard lock(g_logMutex);
        // Copied so that the call below runs without g_logMutex and a log function may itself use
        // SetLog or WriteLog. Several driver methods log while holding m_io, so the function must
        // not call back into the driver that logs.
        log = g_log;
    }
    if (log)
        log(line);
    else
        TillLog(line);
}

TKAVPrintDriver::TKAVPrintDriver(const QString &PortName, const QString &Owner)
    : m_port(PortName)
    , m_owner(Owner)
{
    if (!m_port.isEmpty()) {
        // When this throws, the object was never built, so no destructor runs and the other
        // owner's claim stays untouched.
        PortUsage().Claim(m_port, m_owner);
        m_claimed = true;
    }
}

TKAVPrintDriver::~TKAVPrintDriver() noexcept
{
    // Derived destructors have closed the descriptor by now, so the port is not given up while
    // still open.
    ReleasePort();
}

void TKAVPrintDriver::ReleasePort() noexcept
{
    if (!m_claimed)
        return;
    // Cleared first, so a second call does nothing even when the release fails.
    m_claimed = false;
    try {
        PortUsage().Release(m_port, m_owner, true);
    } catch (const std::exception &e) {
        // Logging can throw as well, and an exception leaving a noexcept function would end the
        // process.
        try {
            WriteLog(QString::fromStdString(e.what()));
        } catch (...) {
        }
    }
}

qsizetype TKAVPrintDriver::SendString(QByteArrayView Text)
{
    if (Text.isEmpty())
        return 0;
    return SendData(Text.data(), Text.size());
}

bool TKAVPrintDriver::SendAll(QByteArrayView Text)
{
    while (!Text.isEmpty()) {
        const qsizetype sent = SendData(Text.data(), Text.size());
        if (sent <= 0)
            return false;
        // If 64 of 100 bytes were taken, the next round offers the other 36. After a false return,
        // the part already sent stays sent.
        Text = Text.sliced(sent);
    }
    return true;
}

int TKAVPrintDriver::openDevice(const QString &Path, int Flags) const
{
    // O_NONBLOCK keeps the open from waiting for a carrier or a FIFO reader, O_NOCTTY keeps the
    // line from becoming the controlling terminal, and O_CLOEXEC keeps it out of child programs.
    // There is no O_CREAT, so a missing device is an error.
    const int fd = ::open(QFile::encodeName(Path).constData(), Flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        WriteLog(QStringLiteral("%1 (%2): cannot open %3: %4").arg(m_port, m_owner, Path, errnoText(errno)));
        return fd;
    }
    // A port mapped to a plain file takes each job after the last one instead of over it.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    return fd;
}

qsizetype TKAVPrintDriver::writeSome(int Fd, const char *Buffer, qsizetype Count) const
{
    if (Fd < 0 || Count <= 0)
        return 0;
    // The descriptor is non-blocking, so the waiting happens here. A signal restarts the poll with
    // the full wait.
    pollfd p{Fd, POLLOUT, 0};
    int ready;
    do
        ready = ::poll(&p, 1, m_writeWaitMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0 || !(p.revents & POLLOUT))
        return 0;
    const ssize_t n = ::write(Fd, Buffer, size_t(Count));
    // A write error and a full device both become 0, so callers cannot tell them apart from a
    // timeout.
    return n > 0 ? qsizetype(n) : 0;
}

// ---------------------------------------------------------------------------------------------
// Serial driver

// What a queued receive call needs; it outlives the driver so that late calls find it gone.
struct TKAVCommDriver::Receiver {
    // Held while OnReceive runs, so a destructor on another thread waits for the handler to end.
    // It is recursive because a destructor called from within the handler locks it again on the
    // same thread.
    std::recursive_mutex mutex;
    TKAVCommDriver *driver = nullptr;
};

// Five characters hold the longest valid name, COM99.
TKAVCommDriver::TKAVCommDriver(const QString &PortName, const QString &Owner, bool WithReceiveThread)
    : TKAVPrintDriver(PortName.isEmpty() ? QStringLiteral("COM2") : PortName.left(5), Owner)
    , m_receiver(std::make_shared<Receiver>())
{
    m_receiver->driver = this;
    m_modemLines = [](int fd, int &lines) { return ::ioctl(fd, TIOCMGET, &lines) == 0; };
    // Started last, once m_receiver is filled. The loop runs before Connect too, where ReadData
    // returns 0 because no descriptor is open.
    if (WithReceiveThread)
        m_pollThread = std::thread([this] { pollLoop(); });
}

TKAVCommDriver::~TKAVCommDriver() noexcept
{
    {
        // Detached before anything else, so receive calls still queued in the main thread find a
        // null driver.
        std::lock_guard lock(m_receiver->mutex);
        m_receiver->driver = nullptr;
    }
    if (m_pollThread.joinable()) {
        {
            // Set under the lock, otherwise the loop could test the flag, miss the wake-up and
            // sleep out its whole interval. The lock is dropped before the join because the loop
            // needs it to finish.
            std::lock_guard lock(m_pollMutex);
            m_stopPoll = true;
        }
        m_pollWake.notify_all();
        m_pollThread.join();
    }
    Disconnect();
}

// Failures are logged, not thrown, and leave m_fd at -1, so callers must ask Connected afterwards.
void TKAVCommDriver::Connect()
{
    std::lock_guard lock(m_io);
    if (m_fd >= 0)
        return;
    // Read anew at each connect, so a changed Ports.ini counts from the next Connect on.
    const TPortMap map = TPortMap::Current();
    QString error;
    const QString device = map.DevicePath(m_port, &error);
    if (device.isEmpty()) {
        WriteLog(QStringLiteral("%1 (%2): %3").arg(m_port, m_owner, error));
        return;
    }
    const int fd = openDevice(device, O_RDWR);
    if (fd < 0)
        return;
    // TIOCEXCL makes later opens of the terminal fail, except for privileged processes; the
    // advisory flock also stops those that ask for the same lock.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        WriteLog(QStringLiteral("%1 (%2): %3 is in use: %4").arg(m_port, m_owner, device, errnoText(errno)));
        ::close(fd);
        return;
    }
    termios tio;
    if (::tcgetattr(fd, &tio) != 0) {
        WriteLog(QStringLiteral("%1 (%2): %3 is no serial line: %4")
                     .arg(m_port, m_owner, device, errnoText(errno)));
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_device = device;
    m_dsr = map.DsrMode(m_port);
    m_dsrLogged = false;
    // Settings made before Connect reach the device here. If it refuses them, the line stays open
    // with its former settings.
    applyLocked();
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr); // lines without modem control refuse it
    // Lets the poll loop read at once. It is notified without taking m_pollMutex, since the loop
    // takes m_io while holding that lock and the reverse order could deadlock.
    m_pollWake.notify_all();
}

bool TKAVCommDriver::applyLocked()
{
    // True while closed, so setLine keeps the value for the next Connect.
    if (m_fd < 0)
        return true;
    termios old;
    if (::tcgetattr(m_fd, &old) != 0)
        return false;
    // Raw mode switches off echo and newline translation, which would alter printer data. The old
    // settings are kept for the way back.
    termios tio = old;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[m_dataBits];
    // 1 is odd, 2 even, 3 mark and 4 space; CMSPAR fixes the parity bit, at 1 with PARODD and at 0
    // without.
    switch (m_parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // Values 1 and 2 have the same effect here.
    if (m_stopBits != 0)
        tio.c_cflag |= CSTOPB;
    if (m_hardwareFlow)
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (m_softwareFlow) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 17;
        tio.c_cc[VSTOP] = 19;
    }
    // With both at 0 a read returns at once with whatever has arrived, so the poll loop never
    // blocks while holding its locks.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const int rate = Rates[m_baudIndex];
    static constexpr struct { int rate; speed_t speed; } standard[] = {
        {110, B110}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    // Stays true for 14400, 56000, 128000 and 256000, which have no constant here. Their other
    // settings go in first, then setOther changes the speeds.
    bool custom = true;
    for (const auto &s : standard) {
        if (s.rate == rate) {
            ::cfsetispeed(&tio, s.speed);
            ::cfsetospeed(&tio, s.speed);
            custom = false;
        }
    }
    bool ok = ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
    if (ok && custom)
        ok = CommBaud::setOther(m_fd, rate);
    if (!ok) {
        WriteLog(QStringLiteral("%1 (%2): %3 refused the line settings (%4 baud): %5")
                     .arg(m_port, m_owner, m_device)
                     .arg(rate)
                     .arg(errnoText(errno)));
        ::tcsetattr(m_fd, TCSANOW, &old);
    }
    return ok;
}

// The exclusive mark belongs to the terminal, not the descriptor, and would last while another
// process keeps the line open, so it is removed before closing.
void TKAVCommDriver::Disconnect()
{
    std::lock_guard lock(m_io);
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::ioctl(m_fd, TIOCNXCL);
    if (::close(m_fd) != 0)
        WriteLog(QStringLiteral("%1 (%2): closing %3 failed: %4")
                     .arg(m_port, m_owner, m_device, errnoText(errno)));
    // Reset even after a failed close: Linux frees the number anyway, and a second close could hit
    // a descriptor opened since.
    m_fd = -1;
}

bool TKAVCommDriver::Connected() const
{
    std::lock_guard lock(m_io);
    return m_fd >= 0;
}

void TKAVCommDriver::Purge()
{
    std::lock_guard lock(m_io);
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIOFLUSH);
}

bool TKAVCommDriver::DeviceReady()
{
    std::lock_guard lock(m_io);
    if (m_fd < 0)
        return false;
    if (m_dsr == TPortMap::Dsr::On)
        return true;
    if (m_dsr == TPortMap::Dsr::Off)
        return false;
    int lines = 0;
    if (!m_modemLines(m_fd, lines)) {
        // Logged once per connection; Connect resets the flag.
        if (!m_dsrLogged) {
            m_dsrLogged = true;
            WriteLog(QStringLiteral("%1 (%2): the DSR line of %3 cannot be read (%4); "
                                    "Ports.ini [DSR] %1=on treats the device as ready")
                         .arg(m_port.toUpper(), m_owner, m_device, errnoText(errno)));
        }
        return false;
    }
    return (lines & TIOCM_DSR) != 0;
}

qsizetype TKAVCommDriver::SendData(const char *Buffer, qsizetype Count)
{
    // DeviceReady locks m_io itself, so it must be called before the lock below; the mutex is not
    // recursive.
    if (m_hardwareFlow && !DeviceReady())
        return 0;
    std::lock_guard lock(m_io);
    const qsizetype n = writeSome(m_fd, Buffer, Count);
    m_bytesSent += n;
    return n;
}

qint64 TKAVCommDriver::BytesSent() const
{
    std::lock_guard lock(m_io);
    return m_bytesSent;
}

qsizetype TKAVCommDriver::ReadData(char *Buffer, qsizetype Count)
{
    std::lock_guard lock(m_io);
    if (m_fd < 0 || Count <= 0)
        return 0;
    const ssize_t n = ::read(m_fd, Buffer, size_t(Count));
    return n > 0 ? qsizetype(n) : 0;
}

bool TKAVCommDriver::PortExists(const QString &Name)
{
    const QString device = TPortMap::Current().DevicePath(Name, nullptr);
    if (device.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A lock held through any other open of the device makes this fail, even one in this process.
    // Closing drops the lock again, so the answer holds for this moment only.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Under the line lock: the new setting, or the old one back when the device refuses it.
template <typename T>
void TKAVCommDriver::setLine(T &Setting, T Value)
{
    std::lock_guard lock(m_io);
    const T old = Setting;
    // Setting refers to a member that applyLocked reads, so it must be stored before the call.
    Setting = Value;
    if (!applyLocked())
        Setting = old;
}

void TKAVCommDriver::SetBaudRate(int Rate)
{
    for (int i = 0; i < int(std::size(Rates)); ++i) {
        if (Rates[i] == Rate) {
            setLine(m_baudIndex, i);
            return;
        }
    }
    WriteLog(QStringLiteral("%1 (%2): %3 baud is not a rate of the table, %4 kept")
                 .arg(m_port, m_owner)
                 .arg(Rate)
                 .arg(Rates[m_baudIndex]));
}

void TKAVCommDriver::SetDataBits(int Index)
{
    // The index selects 5 to 8 bits, so 3 means 8. Other values are ignored, which keeps the
    // lookup in applyLocked within its array.
    if (Index >= 0 && Index <= 3)
        setLine(m_dataBits, Index);
}

void TKAVCommDriver::SetStopBits(int Value)
{
    if (Value >= 0 && Value <= 2)
        setLine(m_stopBits, Value);
}

void TKAVCommDriver::SetParity(int Value)
{
    if (Value >= 0 && Value <= 4)
        setLine(m_parity, Value);
}

void TKAVCommDriver::SetHardwareFlow(bool On)
{
    setLine(m_hardwareFlow, On);
}

void TKAVCommDriver::SetSoftwareFlow(bool On)
{
    setLine(m_softwareFlow, On);
}

void TKAVCommDriver::SetPollInterval(int Milliseconds)
{
    {
        std::lock_guard lock(m_pollMutex);
        // At least 1 ms, as 0 would make the loop spin.
        m_pollInterval = std::max(1, Milliseconds);
    }
    m_pollWake.notify_all();
}

// Unread bytes wait in the kernel's queue until Resume. A delivery queued earlier can still reach
// OnReceive after this returns.
void TKAVCommDriver::Pause()
{
    std::lock_guard lock(m_pollMutex);
    m_paused = true;
}

void TKAVCommDriver::Resume()
{
    {
        std::lock_guard lock(m_pollMutex);
        m_paused = false;
    }
    m_pollWake.notify_all();
}

void TKAVCommDriver::pollLoop()
{
    std::unique_lock lock(m_pollMutex);
    while (!m_stopPoll) {
        if (!m_paused) {
            // Read under the poll lock, so that Pause returns only once no read is under way.
            char buffer[InputBufferSize];
            // One read per pass: 32 bytes every 100 ms is about 320 bytes a second at the default
            // interval.
            const qsizetype n = ReadData(buffer, InputBufferSize);
            if (n > 0 && QCoreApplication::instance()) {
                // The queued call holds the receiver, not this, because the driver may be gone
                // when it runs.
                std::shared_ptr<Receiver> receiver = m_receiver;
                QByteArray copy(buffer, n);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [receiver, copy] {
                        std::lock_guard hold(receiver->mutex);
                        TKAVCommDriver *driver = receiver->driver;
                        if (!driver || !driver->OnReceive)
                            return;
                        try {
                            driver->OnReceive(*driver, copy.constData(), int(copy.size()));
                        } catch (const std::exception &e) {
                            WriteLog(QString::fromStdString(e.what()));
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        if (m_stopPoll)
            break;
        // Releases m_pollMutex while waiting, which is when Pause, Resume and the destructor get
        // in. A spurious wake-up just reads early.
        m_pollWake.wait_for(lock, std::chrono::milliseconds(m_pollInterval));
    }
}

// ---------------------------------------------------------------------------------------------
// Parallel driver

TKAVLptDriver::TKAVLptDriver(const QString &PortName, const QString &Owner)
    : TKAVFdDriver(PortName.isEmpty() ? QStringLiteral("LPT1") : PortName.left(5), Owner)
{
}

void TKAVLptDriver::Connect()
{
    std::lock_guard lock(m_io);
    if (m_fd >= 0)
        return;
    QString error;
    const QString device = TPortMap::Current().DevicePath(m_port, &error);
    if (device.isEmpty()) {
        WriteLog(QStringLiteral("%1 (%2): %3").arg(m_port, m_owner, error));
        return;
    }
    const int fd = openDevice(device, O_WRONLY);
    if (fd < 0)
        return;
    // No termios set-up here, since the mapped device may be a printer node, a FIFO or a plain
    // file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        WriteLog(QStringLiteral("%1 (%2): %3 is in use").arg(m_port, m_owner, device));
        ::close(fd);
        return;
    }
    m_fd = fd;
}

TKAVFdDriver::~TKAVFdDriver() noexcept
{
    // The base destructor cannot reach this override, so the descriptor is closed here.
    Disconnect();
}

void TKAVFdDriver::Disconnect()
{
    std::lock_guard lock(m_io);
    if (m_fd < 0)
        return;
    if (::close(m_fd) != 0)
        WriteLog(QStringLiteral("%1 (%2): closing failed: %3").arg(m_port, m_owner, errnoText(errno)));
    m_fd = -1;
}

bool TKAVFdDriver::Connected() const
{
    std::lock_guard lock(m_io);
    return m_fd >= 0;
}

void TKAVLptDriver::Purge()
{
    std::lock_guard lock(m_io);
    if (m_fd >= 0 && ::isatty(m_fd))
        ::tcflush(m_fd, TCIOFLUSH);
}

qsizetype TKAVLptDriver::SendData(const char *Buffer, qsizetype Count)
{
    std::lock_guard lock(m_io);
    return writeSome(m_fd, Buffer, Count);
}

// ---------------------------------------------------------------------------------------------
// File driver

TKAVFileDriver::TKAVFileDriver(const QString &FileName, const QString &Owner)
    : TKAVFdDriver(FileName.isEmpty() ? QStringLiteral("Default.txt") : FileName, Owner)
{
}

void TKAVFileDriver::Connect()
{
    std::lock_guard lock(m_io);
    if (m_fd >= 0)
        return;
    // The name is used as a path directly, without TPortMap, and no file lock is taken; only the
    // claim guards it, within this process.
    const int fd =
        ::open(QFile::encodeName(m_port).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        WriteLog(QStringLiteral("%1 (%2): cannot open the file: %3").arg(m_port, m_owner, errnoText(errno)));
        return;
    }
    m_fd = fd;
}

qsizetype TKAVFileDriver::SendData(const char *Buffer, qsizetype Count)
{
    std::lock_guard lock(m_io);
    if (m_fd < 0 || Count <= 0)
        return 0;
    const ssize_t n = ::write(m_fd, Buffer, size_t(Count));
    return n > 0 ? qsizetype(n) : 0;
}

} // namespace norvik
