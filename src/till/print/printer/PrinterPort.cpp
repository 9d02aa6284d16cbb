/*
 * Runs a till's printers: each row of PRNTPORT.DBF that belongs to this terminal gets a thread
 * that asks the server for job names, reads the job file, converts its markup and writes the bytes
 * to a serial, parallel or file driver. The slot list loads, saves and deletes those rows and
 * starts or stops the threads, which share one abort flag. A job made here passes from request
 * through appended text to submission, which raises the thread's pending counter so that it asks
 * the server sooner. Stopping sets a flag and then waits, so a job under way ends before its
 * driver is released.
 */
#include "PrinterPort.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/base/RxTx.h"
#include "core/base/SafeName.h"
#include "core/UnixFile.h"
#include "dbf/DbfTable.h"
#include "KavPrint.h"
#include "till/foundation/base/TillLog.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

namespace {

// Separates the fields in requests to the server and in the lines of its status list.
constexpr char Bar = '\xA6';
// Upper bound of one read in bytes; a longer line reaches the converter in pieces.
constexpr int MaxLineRead = 4096;

// The steady clock never runs backwards, so the differences taken from it hold when the system
// time is changed.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// DBF text fields are padded with blanks to their width, hence the trim; comparisons with a bare
// name would fail without it.
QString fieldText(const dbf::DbfTable &t, const char *name)
{
    return Cp1252::toUnicode(QByteArray::fromStdString(t.text(name))).trimmed();
}

std::string dbfBytes(const QString &text)
{
    return Cp1252::fromUnicode(text).toStdString();
}

// Only FILENAME is put in upper case, because the slot lookups raise the wanted name and then
// compare exactly. Active stays false here; the caller sets it.
TPortRecord readRecord(const dbf::DbfTable &t)
{
    TPortRecord r;
    r.FILENAME = fieldText(t, "FILENAME").toUpper();
    r.REDIR = fieldText(t, "REDIR");
    r.PORTTYPE = fieldText(t, "PORTTYPE");
    r.PORTNAME = fieldText(t, "PORTNAME");
    r.PORTDESC = fieldText(t, "PORTDESC");
    r.PORTPATH = fieldText(t, "PORTPATH");
    r.PORTSTATUS = fieldText(t, "PORTSTATUS");
    r.PORTPAR1 = fieldText(t, "PORTPAR1");
    r.PORTPAR2 = fieldText(t, "PORTPAR2");
    return r;
}

std::string tablePath(const QString &folder, const char *name)
{
    return QFile::encodeName(FileResolver::resolve(folder, QString::fromLatin1(name))).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Printer thread

TPrinterThread::TPrinterThread(const TPortRecord &Port, const TPrintServerSettings &Settings,
                               std::shared_ptr<std::atomic<bool>> Abort)
    : m_port(Port)
    , m_settings(Settings)
    , m_abort(std::move(Abort))
    , m_name(Port.FILENAME.trimmed().toUpper())
    , m_nameBytes(Cp1252::fromUnicode(m_name))
{
    // printJob reads the flag without a null check, so a thread given none gets its own.
    if (!m_abort)
        m_abort = std::make_shared<std::atomic<bool>>(false);
    // Started last, in the body: run() uses the mutexes, the condition and the flags at once, and
    // they are constructed by then.
    m_thread = std::thread([this] { run(); });
}

// Blocks until the thread has ended, which can take the rest of a job. The join is required, as
// destroying a joinable std::thread terminates the program.
TPrinterThread::~TPrinterThread()
{
    Terminate();
    if (m_thread.joinable())
        m_thread.join();
}

void TPrinterThread::Terminate()
{
    {
        // Setting the flag under the mutex keeps the notify from falling between the sleeping
        // thread's test of the flag and its wait, where it would be lost.
        std::lock_guard lock(m_wakeMutex);
        m_terminated = true;
    }
    m_wake.notify_all();
}

// Uses the same condition as the thread's own pause, which is why both sides notify everyone and
// each waiter tests its own predicate.
bool TPrinterThread::WaitStopped(std::chrono::milliseconds slice)
{
    std::unique_lock lock(m_wakeMutex);
    return m_wake.wait_for(lock, slice, [this] { return !m_running; });
}

// The lock keeps freeDriver from taking the driver away during the call. The print thread sends
// without this lock, so a purge need not wait for a write to end.
void TPrinterThread::Purge()
{
    std::lock_guard lock(m_driverMutex);
    if (m_driver)
        m_driver->Purge();
}

// Splits at the first dot: "C1.007" gives "C1" and ".007" and passes, "C1.107" fails on its first
// digit, and "A.B.007" fails because the rest is six bytes long. The size test comes before the
// indexing and guards it.
bool TPrinterThread::IsSpoolName(QByteArrayView Name)
{
    const qsizetype dot = Name.indexOf('.');
    if (dot < 0 || !IsSafeName(Name.first(dot), 8))
        return false;
    const QByteArrayView ext = Name.sliced(dot);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return ext.size() == 4 && ext[1] == '0' && digit(ext[2]) && digit(ext[3]);
}

// Clock for the status and poll intervals. writeOut uses steadyMs directly, since it really sleeps
// for the time it works out.
qint64 TPrinterThread::ticks() const
{
    return m_settings.Ticks ? m_settings.Ticks() : steadyMs();
}

void TPrinterThread::log(const QString &line) const
{
    if (m_settings.Log)
        m_settings.Log(line);
    else
        TillLog(line);
}

// An exception leaving a thread function would end the whole program, so anything thrown by a step
// is logged and ends only this printer's thread. Both ways out free the driver and clear
// m_running.
void TPrinterThread::run()
{
    try {
        while (m_loop) {
            step();
            // After a request to end there is no pause: the next step goes straight on to the Stop
            // state, which clears m_loop.
            if (!m_loop || m_terminated)
                continue;
            // Terminate cuts this pause short. A pushed job does not, so it can wait up to
            // PollInterval before it is asked for.
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(m_settings.PollInterval),
                            [this] { return bool(m_terminated); });
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Printer %1: %2").arg(m_name, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        log(QStringLiteral("Printer %1: unknown failure").arg(m_name));
    }
    freeDriver();
    {
        // Cleared only after freeDriver, so whoever sees the thread stopped can open the same port
        // again.
        std::lock_guard lock(m_wakeMutex);
        m_running = false;
    }
    m_wake.notify_all();
}

// The driver is moved out under the lock and destroyed after it, so a Purge from another thread
// does not wait for the port to close. m_serial points into the driver and has to be cleared
// together with it.
void TPrinterThread::freeDriver()
{
    std::unique_ptr<TKAVPrintDriver> driver;
    {
        std::lock_guard lock(m_driverMutex);
        driver = std::move(m_driver);
        m_serial = nullptr;
    }
    driver.reset();
}

// Moves through the states until one stays as it was or returns. A first pass with a job waiting
// goes Init, Poll, Print, Poll; when that second Poll yields no job the state is unchanged and
// run() pauses.
void TPrinterThread::step()
{
    for (;;) {
        const State before = m_state;
        switch (m_state) {
        case State::Init:
            // Without a driver the thread ends rather than trying again.
            if (!createDriver()) {
                reportStatus("OFFLINE");
                m_loop = false;
                return;
            }
            // A serial port stays connected between jobs so that Poll can ask whether the device
            // is ready; the other drivers are connected around each job in Print.
            if (serial() && !m_driver->Connected())
                m_driver->Connect();
            m_state = State::Poll;
            break;
        case State::Poll:
            // Tested before the device and the server, so a printer that is not ready can still be
            // stopped and no new job is fetched.
            if (m_terminated) {
                m_state = State::Stop;
                break;
            }
            if (serial()) {
                // The first ten failed checks in a row pass silently and the eleventh reports
                // ERROR, which is about three seconds at the default PollInterval of 300 ms. One
                // good check resets the count. Both failing branches return before pollNextJob, so
                // no job is taken for a device that cannot print it.
                if (m_serial->DeviceReady()) {
                    m_deviceFails = 0;
                } else if (m_deviceFails < 10) {
                    ++m_deviceFails;
                    return;
                } else {
                    reportStatus("ERROR");
                    return;
                }
            }
            if (pollNextJob())
                m_state = State::Print;
            break;
        case State::Print:
            if (serial()) {
                printJob();
            } else {
                if (!m_driver->Connected())
                    m_driver->Connect();
                printJob();
                if (m_driver->Connected())
                    m_driver->Disconnect();
            }
            m_state = State::Poll;
            break;
        case State::Stop:
            // Reached only from Poll, so no job is open when the driver goes.
            if (m_driver && m_driver->Connected())
                m_driver->Disconnect();
            reportStatus("OFFLINE");
            freeDriver();
            m_loop = false;
            return;
        }
        if (m_state == before)
            return;
    }
}

// The first letter of the printer name picks the driver: C serial, P parallel, F file. An
// EKavCommDriver thrown by the port check or a driver is logged and gives false, and m_driver is
// then left as it was.
bool TPrinterThread::createDriver()
{
    // An empty name gives a null character, which matches no kind and ends in the last branch.
    const QChar kind = m_name.isEmpty() ? QChar() : m_name.front();
    QString codeName;
    try {
        std::unique_ptr<TKAVPrintDriver> driver;
        TKAVCommDriver *serialDriver = nullptr;
        if (kind == u'C') {
            PortUsage().CheckPort(m_port.PORTNAME, m_name, true);
            auto comm = std::make_unique<TKAVCommDriver>(m_port.PORTNAME, m_name, true);
            bool ok = false;
            // PORTPAR1 holds the baud rate: "9600" is set, while text that is no number leaves the
            // driver's own rate and is logged.
            const int rate = m_port.PORTPAR1.trimmed().toInt(&ok);
            if (ok)
                comm->SetBaudRate(rate);
            else
                log(QStringLiteral("Printer %1: baud rate \"%2\" is no number, %3 kept")
                        .arg(m_name, m_port.PORTPAR1)
                        .arg(comm->BaudRate()));
            // PORTPAR2 is a yes/no text: anything starting with T or t turns hardware flow control
            // on.
            comm->SetHardwareFlow(m_port.PORTPAR2.trimmed().startsWith(u'T', Qt::CaseInsensitive));
            if (m_settings.PrepareSerial)
                m_settings.PrepareSerial(*comm);
            // Taken before the move, which leaves comm empty. The pointer does not own the driver
            // and lives as long as m_driver.
            serialDriver = comm.get();
            driver = std::move(comm);
            codeName = m_port.PORTPATH;
        } else if (kind == u'P') {
            PortUsage().CheckPort(m_port.PORTNAME, m_name, true);
            driver = std::make_unique<TKAVLptDriver>(m_port.PORTNAME, m_name);
            codeName = m_port.PORTPATH;
        } else if (kind == u'F') {
            // For a file printer PORTPATH is the output itself, whereas for C and P it names the
            // code set; codeName therefore stays empty here.
            PortUsage().CheckPort(m_port.PORTPATH.trimmed(), m_name, true);
            driver = std::make_unique<TKAVFileDriver>(m_port.PORTPATH.trimmed(), m_name);
        } else {
            log(QStringLiteral("Printer %1: the printer kind \"%2\" is not C, P or F; no driver")
                    .arg(m_name, QString(kind)));
            return false;
        }
        // Held only for the hand-over, so a Purge from another thread meets either no driver or a
        // finished one.
        std::lock_guard lock(m_driverMutex);
        m_driver = std::move(driver);
        m_serial = serialDriver;
    } catch (const EKavCommDriver &e) {
        log(QString::fromStdString(e.what()));
        return false;
    }
    m_codes = PrintMarkup::CodeSet::load(m_settings.DataFolder, codeName,
                                         [this](const QString &line) { log(line); });
    return true;
}

// Sends a changed state at once and an unchanged one only when more than StatusRepeat ms have
// passed. With 3000 and a last send at 10000, a call at 13000 sends nothing and one at 13001
// repeats the message. An empty argument means "repeat the last state if due".
void TPrinterThread::reportStatus(const QByteArray &state)
{
    if (state.isEmpty() && m_lastState.isEmpty())
        return;
    const qint64 now = ticks();
    const bool changed = !state.isEmpty() && state != m_lastState;
    if (!changed && now - m_lastSent <= m_settings.StatusRepeat)
        return;
    if (changed) {
        // The message is built only on a change, so a repeat carries the job name from that
        // moment, even if m_job has been cleared since.
        m_lastState = state;
        m_statusMessage = "PRINT" + QByteArray(1, Bar) + "STATUS" + Bar + state + Bar + m_nameBytes;
        if (!m_job.isEmpty())
            m_statusMessage += Bar + m_job;
    }
    // A status that does not get through must not stop printing, so failures are dropped.
    // m_lastSent moves on regardless, which keeps a dead connection from being tried at each call.
    try {
        TRxTx rx;
        rx.AddLine(m_statusMessage);
        if (m_settings.RequestPath)
            m_settings.RequestPath(rx, 3);
    } catch (...) {
    }
    m_lastSent = now;
}

// Asks the server on the first call, when a push is pending, or once PollGap has passed since the
// last request. True means that m_job and m_jobPath are set for printJob.
bool TPrinterThread::pollNextJob()
{
    const qint64 now = ticks();
    // Pushes counted before this request; one that arrives while it runs asks again next pass.
    const int pending = PendingJobs;
    if (pending == 0 && m_polledOnce && now - m_lastPoll < m_settings.PollGap)
        return false;
    TRxTx rx;
    rx.AddLine("PRINT" + QByteArray(1, Bar) + "NEXT" + Bar + m_nameBytes);
    bool ok = false;
    try {
        // No request handler, a refused request and an exception are treated alike: there is no
        // job this time.
        ok = m_settings.RequestPath && m_settings.RequestPath(rx, 3);
    } catch (...) {
        ok = false;
    }
    m_lastPoll = now;
    m_polledOnce = true;
    QByteArray job;
    if (ok) {
        job = rx.GetValue("PRINT").trimmed();
        // The name is about to become a path, so it is checked before it is resolved. A bad one is
        // logged once per name, because the server may give it again at each poll.
        if (!job.isEmpty() && !IsSpoolName(job)) {
            if (!m_badNames.contains(job)) {
                m_badNames.insert(job);
                log(QStringLiteral("Printer %1: the server named the job \"%2\", which is no job file name")
                        .arg(m_name, Cp1252::toUnicode(job)));
            }
            job.clear();
        }
    }
    if (!job.isEmpty()) {
        m_job = job;
        m_jobPath = FileResolver::resolve(m_settings.PrintFolder, QFile::decodeName(job));
        // One job uses up one push; what remains makes the next poll ask without waiting for the
        // gap.
        if (PendingJobs > 0)
            --PendingJobs;
        return true;
    }
    // Drops only the pushes counted before the request. With 2 pending and a third arriving
    // meanwhile, 3 - 2 leaves 1, and the next pass asks again at once.
    PendingJobs -= std::min(pending, int(PendingJobs));
    return false;
}

// The name must be in upper case, as the listed names are raised before the comparison. Gives an
// empty text when the printer is not listed.
QString TPrinterThread::printerDescription(const QByteArray &name)
{
    QList<QByteArray> list;
    TPosPrinter::GetPrinterStatus(list, m_settings.RequestPath);
    for (const QByteArray &line : list) {
        const QList<QByteArray> fields = line.split(Bar);
        if (fields.size() > 1 && fields[0].trimmed().toUpper() == name)
            return Cp1252::toUnicode(fields[1]).trimmed();
    }
    return {};
}

// Prints m_job from m_jobPath. A failed write or an abort ends it early and leaves the file in the
// print folder; only a job sent in full is reported COMPLETE and deleted.
void TPrinterThread::printJob()
{
    m_driver->Pause();
    // The printer the job was made for: "C1.001" gives "C1". If that is not this printer, the job
    // was redirected and a banner goes first.
    const QByteArray base = m_job.left(m_job.indexOf('.')).toUpper();
    bool failed = false;
    bool abandoned = false;
    bool replaced = false;

    // Never waits on a FIFO put in the shared folder, nor follows a link put at the print folder.
    const int fd = OpenSharedInFolder(QFile::encodeName(m_jobPath).constData(), O_RDONLY);
    if (fd < 0) {
        log(QStringLiteral("Printer %1: cannot read the job %2: %3")
                .arg(m_name, m_jobPath, errno == EINVAL ? QStringLiteral("not a regular file")
                                                        : QString::fromLocal8Bit(std::strerror(errno))));
        // Pause has to be undone on this early return too.
        m_driver->Resume();
        setJobAside();
        return;
    }
    QFile file;
    // AutoCloseHandle hands the descriptor to the QFile, which closes it.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);

    if (base != m_nameBytes) {
        const QByteArray stars = "* * * * * * * * * * * * * * * * * *\r\n";
        const QByteArray banner = stars + "This print job has been redirected\r\n" + "from : "
                                  + PrintMarkup::plain(printerDescription(base)) + "\r\n" + stars;
        // Sent straight to the driver, not through the converter. A failure is acted on at the
        // start of the loop.
        failed = !writeOut(banner);
    }
    reportStatus("PRINTING");
    PrintMarkup::Converter converter(m_codes);
    while (!file.atEnd()) {
        if (failed) {
            reportStatus("ERROR");
            break;
        }
        // Both flags are needed: a stop alone lets the job run to its end, and an abort alone does
        // not leave this loop.
        if (*m_abort && m_terminated) {
            abandoned = true;
            break;
        }
        std::this_thread::yield();
        QByteArray line = file.readLine(MaxLineRead);
        // Takes off LF and then CR, so lines ending in CR LF, in LF or in nothing reach the
        // converter alike.
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        // One such line is enough for the job file to be copied to Debug below.
        if (PrintMarkup::filterLine(line))
            replaced = true;
        if (!writeOut(converter.line(line)))
            failed = true;
    }
    // Whatever the converter still holds is sent only after a job that was read to its end.
    if (!failed && !abandoned) {
        const QByteArray rest = converter.finish();
        if (!rest.isEmpty() && !writeOut(rest))
            failed = true;
    }
    // Covers a failure on the last line, in the rest or in the banner of an empty file, where the
    // loop does not come round to report it. If the loop already did, the unchanged state is not
    // sent twice.
    if (failed)
        reportStatus("ERROR");
    file.close();
    m_driver->Resume();

    // Has to come before the job file is deleted.
    if (replaced)
        debugCopy(m_jobPath);
    if (!failed && !abandoned) {
        // COMPLETE must go out while m_job is set, because the message names the job; m_job is
        // cleared before IDLE, which names none.
        reportStatus("COMPLETE");
        if (!FileResolver::removeInSubfolder(m_jobPath))
            log(QStringLiteral("Printer %1: the printed job %2 could not be deleted").arg(m_name, m_jobPath));
        m_job.clear();
        reportStatus("IDLE");
    } else {
        m_job.clear();
    }
}

// A job that cannot be read: moved into Debug/ when it is still there, and reported done so that
// the server hands out the next one.
void TPrinterThread::setJobAside()
{
    // Print/ and Debug/ are held as folders: a link planted at either moves the job nowhere else.
    const std::string job = FileResolver::nativePath(m_jobPath);
    // Splits the path into folder and name: "/print/C1.001" gives "/print" and "C1.001". A path
    // without a slash counts as in the current folder.
    const std::size_t slash = job.rfind('/');
    const SharedFolder print(slash == std::string::npos ? std::string(".") : job.substr(0, slash));
    const std::string name = slash == std::string::npos ? job : job.substr(slash + 1);
    struct stat st {};
    // If the file is already gone there is nothing to move, and only the reports below remain.
    if (print.status(name, &st) == 0) {
        const QString folder = QDir(m_settings.DataFolder).filePath(QStringLiteral("Debug"));
        QDir().mkpath(folder);
        const std::string debug = FileResolver::nativePath(folder);
        const SharedFolder aside(debug);
        // "C1.001" becomes "C1.001.unread". The error text names the job when the Debug folder
        // could be opened, otherwise the path in that folder.
        if (print.moveTo(name, aside, name + ".unread") != 0)
            log(QStringLiteral("Printer %1: the unread job %2 could not be moved to %3: %4")
                    .arg(m_name, m_jobPath, folder,
                         QFile::decodeName(SharedFileError(aside.valid() ? job : debug + '/' + name, errno).c_str())));
    }
    reportStatus("COMPLETE");
    m_job.clear();
    reportStatus("IDLE");
}

// Keeps the job file as it was before filtering, under its own name in Debug. Failures are only
// logged and do not affect the job.
void TPrinterThread::debugCopy(const QString &path)
{
    // A print job is at most a few pages of text and codes.
    constexpr std::size_t jobLimit = 16 * 1024 * 1024;
    const QString folder = QDir(m_settings.DataFolder).filePath(QStringLiteral("Debug"));
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    QDir().mkpath(folder);
    const std::string native = FileResolver::nativePath(target);
    // O_EXCL makes the open fail if the name exists, so an earlier copy is not overwritten.
    UniqueFd out(OpenSharedInFolder(native.c_str(), O_WRONLY | O_CREAT | O_EXCL));
    if (!out.valid()) {
        // A copy made before stays.
        if (errno != EEXIST)
            log(QStringLiteral("Printer %1: the job %2 could not be copied: %3")
                    .arg(m_name, path, QFile::decodeName(SharedFileError(native, errno).c_str())));
        return;
    }
    const std::string source = FileResolver::nativePath(path);
    UniqueFd in(OpenSharedInFolder(source.c_str(), O_RDONLY));
    std::string bytes;
    const bool read = in.valid() && ReadWholeFile(in.get(), bytes, jobLimit);
    // Picks the file the error belongs to: the job when reading failed, otherwise the copy.
    const std::string failed = read ? native : source;
    if (!read || !WriteAll(out.get(), bytes.data(), bytes.size())) {
        log(QStringLiteral("Printer %1: the job %2 could not be copied: %3")
                .arg(m_name, path, QFile::decodeName(SharedFileError(failed, errno).c_str())));
        // A partial copy is closed and removed; left there, it would block a later copy of the
        // same name.
        out.reset();
        FileResolver::removeInSubfolder(target);
    }
}

// Sends the text in as many parts as the driver takes. If 60 of 100 bytes are taken, the other 40
// go next and the failure count starts again. It gives up after WriteTries sends in a row that
// took nothing, which with the defaults of 20 and 100 ms is about two seconds or more.
bool TPrinterThread::writeOut(QByteArrayView text)
{
    int fails = 0;
    while (!text.isEmpty()) {
        // Keeps the last status repeating while a slow device holds up a long job.
        reportStatus();
        const qint64 start = steadyMs();
        const qsizetype sent = m_driver->SendString(text);
        if (sent >= text.size())
            return true;
        if (sent > 0) {
            text = text.sliced(sent);
            fails = 0;
            continue;
        }
        if (++fails >= m_settings.WriteTries)
            return false;
        // The time spent in SendString counts towards the wait: after a 30 ms call with RetryWait
        // at 100, it sleeps 70 ms.
        const qint64 left = m_settings.RetryWait - (steadyMs() - start);
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The print server

TPrinterPorts::TPrinterPorts(TPrintServerSettings Settings)
    : m_settings(std::move(Settings))
    , m_abort(std::make_shared<std::atomic<bool>>(false))
{
}

// Asks the threads to end first and joins them afterwards, so they finish side by side and not one
// after another.
TPrinterPorts::~TPrinterPorts()
{
    for (Slot &slot : m_slots) {
        if (slot.thread)
            slot.thread->Terminate();
    }
    for (Slot &slot : m_slots)
        slot.thread.reset();
}

void TPrinterPorts::log(const QString &line) const
{
    if (m_settings.Log)
        m_settings.Log(line);
    else
        TillLog(line);
}

void TPrinterPorts::StartPrinters()
{
    for (Slot &slot : m_slots)
        slot.record.Active = false;
    std::vector<Slot> loaded;
    try {
        dbf::DbfTable t;
        t.open(tablePath(m_settings.DataFolder, "PRNTPORT.DBF"), dbf::DbfTable::OpenMode::ReadOnly);
        for (t.goTop(); !t.eof(); t.skip()) {
            // A row without a name is skipped, because an empty name marks a free slot.
            if (fieldText(t, "FILENAME").isEmpty())
                continue;
            Slot slot;
            slot.record = readRecord(t);
            // Rows of other terminals get a slot too, so they can be looked up, but no thread.
            slot.record.Active = fieldText(t, "PORTID") == m_settings.PortId.trimmed();
            loaded.push_back(std::move(slot));
        }
        t.close();
    } catch (const std::exception &e) {
        // Rows read before the failure are still used, since the loop below runs either way.
        log(QStringLiteral("Printers: PRNTPORT.DBF cannot be read: %1")
                .arg(QString::fromLocal8Bit(e.what())));
    }
    // Slots already driven keep their threads.
    for (Slot &slot : loaded) {
        // Also drops a second row of the same name within the table: the first has a slot by then.
        if (FindSlot(slot.record.FILENAME) > 0)
            continue;
        m_slots.push_back(std::move(slot));
        if (m_slots.back().record.Active)
            startThread(m_slots.back());
    }
}

// Building the thread object starts it. An old thread of the slot has to be stopped before this
// call, as the new one is running before the assignment destroys the old.
void TPrinterPorts::startThread(Slot &slot)
{
    slot.thread = std::make_unique<TPrinterThread>(slot.record, m_settings, m_abort);
}

void TPrinterPorts::NotifyPrintJob(const QString &Name)
{
    const QString wanted = Name.trimmed().toUpper();
    for (Slot &slot : m_slots) {
        // Only a printer driven by this terminal has a thread; a name from elsewhere is ignored.
        if (slot.thread && slot.thread->PrinterName().trimmed() == wanted) {
            ++slot.thread->PendingJobs;
            return;
        }
    }
}

int TPrinterPorts::FindSlot(const QString &Name) const
{
    const QString wanted = Name.toUpper();
    // Searches from the end, whereas FindPort takes the first match.
    for (int i = int(m_slots.size()); i > 0; --i) {
        if (m_slots[size_t(i - 1)].record.FILENAME == wanted)
            return i;
    }
    return 0;
}

TPortRecord TPrinterPorts::FindPort(const QString &Name) const
{
    const QString wanted = Name.toUpper();
    for (const Slot &slot : m_slots) {
        if (slot.record.FILENAME == wanted)
            return slot.record;
    }
    return {};
}

// Name is the key to look up and Record may carry a new one: saving "C1" with FILENAME "C2" finds
// the slot and row of C1 and renames them. The slot is changed even if the table cannot be
// written; the result tells only about the table.
bool TPrinterPorts::SavePort(const QString &Name, const TPortRecord &Record)
{
    const QString name = Name.toUpper();
    Slot *slot = nullptr;
    for (Slot &s : m_slots) {
        if (s.record.FILENAME == name) {
            slot = &s;
            break;
        }
    }
    // A new printer takes a slot freed by a delete; the slots of other terminals' rows stay theirs.
    if (!slot) {
        for (Slot &s : m_slots) {
            if (s.record.FILENAME.isEmpty() && !s.thread) {
                slot = &s;
                break;
            }
        }
    }
    if (!slot) {
        // Can move the slots in memory, so the pointer is taken afterwards. The running threads
        // are held by pointer and stay where they are.
        m_slots.emplace_back();
        slot = &m_slots.back();
    }
    slot->record = Record;
    slot->record.FILENAME = Record.FILENAME.trimmed().toUpper();
    slot->record.Active = true;

    bool saved = false;
    try {
        dbf::DbfTable t;
        t.open(tablePath(m_settings.DataFolder, "PRNTPORT.DBF"));
        bool found = false;
        for (t.goTop(); !t.eof(); t.skip()) {
            if (fieldText(t, "FILENAME").toUpper() == name) {
                found = true;
                break;
            }
        }
        if (found)
            t.edit();
        else
            t.append();
        const TPortRecord &r = slot->record;
        t.setText("FILENAME", dbfBytes(r.FILENAME));
        t.setText("REDIR", dbfBytes(r.REDIR));
        t.setText("PORTTYPE", dbfBytes(r.PORTTYPE));
        t.setText("PORTNAME", dbfBytes(r.PORTNAME));
        t.setText("PORTDESC", dbfBytes(r.PORTDESC));
        t.setText("PORTPATH", dbfBytes(r.PORTPATH));
        t.setText("PORTSTATUS", dbfBytes(r.PORTSTATUS));
        t.setText("PORTPAR1", dbfBytes(r.PORTPAR1));
        t.setText("PORTPAR2", dbfBytes(r.PORTPAR2));
        t.setText("PORTID", dbfBytes(m_settings.PortId));
        t.post();
        t.close();
        // Set only after post and close have gone through, so an exception in either leaves false.
        saved = true;
    } catch (const std::exception &e) {
        log(QStringLiteral("Printer %1: PRNTPORT.DBF cannot be written: %2")
                .arg(name, QString::fromLocal8Bit(e.what())));
    }

    if (slot->thread) {
        const TPortRecord &now = slot->thread->Port();
        const TPortRecord &r = slot->record;
        // A change of description alone, for example, is kept without disturbing a running
        // printer.
        if (r.FILENAME == now.FILENAME && r.PORTNAME == now.PORTNAME && r.PORTPAR1 == now.PORTPAR1
            && r.PORTPAR2 == now.PORTPAR2)
            return saved;
        if (OnShowStopping)
            OnShowStopping(QStringLiteral("Updating Printer Driver"), false);
        // The old thread must let go of the port before a new one opens it. "now" refers into the
        // old thread and must not be used after this.
        stopThreads({slot});
        startThread(*slot);
        if (OnHideStopping)
            OnHideStopping();
    } else {
        startThread(*slot);
    }
    return saved;
}

void TPrinterPorts::StopPort(const QString &Name)
{
    const int i = FindSlot(Name);
    if (i == 0 || !m_slots[size_t(i - 1)].record.Active)
        return;
    if (OnShowStopping)
        OnShowStopping(QStringLiteral("Stopping Printer Driver"), false);
    stopThreads({&m_slots[size_t(i - 1)]});
    if (OnHideStopping)
        OnHideStopping();
}

bool TPrinterPorts::DeletePort(const QString &Name)
{
    const int i = FindSlot(Name);
    if (i == 0)
        return false;
    // Before the record is cleared, because StopPort finds the slot by its name.
    StopPort(Name);
    // The slot is emptied, not erased, so the numbers of the slots behind it stay valid.
    m_slots[size_t(i - 1)].record = TPortRecord();
    const QString name = Name.toUpper();
    bool deleted = false;
    const std::string path = tablePath(m_settings.DataFolder, "PRNTPORT.DBF");
    try {
        dbf::DbfTable t;
        t.open(path);
        for (t.goTop(); !t.eof(); t.skip()) {
            if (fieldText(t, "FILENAME").toUpper() == name) {
                // Only marks the row as deleted; the pack below removes it from the file.
                t.deleteRecord();
                deleted = true;
                break;
            }
        }
        t.close();
    } catch (const std::exception &e) {
        log(QStringLiteral("Printer %1: PRNTPORT.DBF cannot be written: %2")
                .arg(name, QString::fromLocal8Bit(e.what())));
    }
    try {
        dbf::DbfTable t;
        // Packing rewrites the table and so needs it exclusively, in an open of its own. Its
        // failure does not change the result.
        t.open(path, dbf::DbfTable::OpenMode::Exclusive);
        t.pack();
        t.close();
    } catch (const std::exception &) {
        // Another till has the table open: the row stays marked until a later pack.
    }
    return deleted;
}

void TPrinterPorts::Abort()
{
    *m_abort = true;
    // The flag is set before the purges, so a thread that gets past its write finds it at the next
    // line.
    for (Slot &slot : m_slots) {
        if (slot.thread)
            slot.thread->Purge();
    }
}

void TPrinterPorts::StopAll()
{
    std::vector<Slot *> running;
    for (Slot &slot : m_slots) {
        if (slot.thread)
            running.push_back(&slot);
    }
    if (running.empty())
        return;
    if (OnShowStopping)
        OnShowStopping(QStringLiteral("Completing Active Print Job"), true);
    // Abort is offered here because it takes effect now: the threads are also being asked to end,
    // and printJob needs both flags.
    stopThreads(running);
    if (OnHideStopping)
        OnHideStopping();
}

// Flags the targets first so that they wind down together, then waits in slices of 20 ms, running
// Pump between them to keep the window alive. The targets point into m_slots, so nothing run by
// Pump may add a slot.
void TPrinterPorts::stopThreads(const std::vector<Slot *> &targets)
{
    for (Slot *slot : targets) {
        if (slot->thread)
            slot->thread->Terminate();
    }
    for (Slot *slot : targets) {
        if (!slot->thread)
            continue;
        while (!slot->thread->WaitStopped(std::chrono::milliseconds(20))) {
            if (Pump)
                Pump();
        }
        // Joins the thread, which has nothing left to do but return.
        slot->thread.reset();
    }
}

QByteArray TPrinterPorts::RequestJob(const QString &Printer)
{
    // One flag serves for the job being built, so only one job can be built at a time.
    m_jobWritten = false;
    const QByteArray printer = Cp1252::fromUnicode(Printer.trimmed());
    TRxTx rx;
    rx.AddLine("PRINT" + QByteArray(1, Bar) + "REQUEST" + Bar + printer);
    if (!m_settings.RequestPath || !m_settings.RequestPath(rx, 3)) {
        log(Cp1252::toUnicode(rx.GetStat()));
        return {};
    }
    const QByteArray name = rx.GetValue("PRINT").trimmed();
    // IsJobName comes first, as cutting off the last four bytes needs a name of at least that
    // length: "C1.L01" leaves "C1", which must be the printer asked for, in either case.
    if (!TPosPrinter::IsJobName(name)
        || name.first(name.size() - 4).compare(printer, Qt::CaseInsensitive) != 0) {
        log(QStringLiteral("Printer %1: the server named the job \"%2\", which is no job of this printer")
                .arg(Printer, Cp1252::toUnicode(name)));
        return {};
    }
    return name;
}

bool TPrinterPorts::AppendJobText(const QByteArray &Job, const QByteArray &Text)
{
    if (!TPosPrinter::IsJobName(Job))
        return false;
    // The server made the job: appended to, never made here, never through a link or into a FIFO.
    const QString path = FileResolver::resolve(m_settings.PrintFolder, QFile::decodeName(Job));
    UniqueFd fd(OpenSharedInFolder(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND));
    // The close is part of the test, since a write error may show up only there. errno is saved
    // before the logging calls can change it.
    if (!fd.valid() || !WriteAll(fd.get(), Text.constData(), size_t(Text.size())) || fd.close() != 0) {
        const int error = errno;
        log(QStringLiteral("Print job cannot be written: %1")
                .arg(QString::fromStdString(SharedFileError(QFile::encodeName(path).toStdString(), error))));
        return false;
    }
    m_jobWritten = true;
    return true;
}

void TPrinterPorts::SubmitJob(const QByteArray &Job)
{
    if (!TPosPrinter::IsJobName(Job))
        return;
    if (m_jobWritten) {
        TRxTx rx;
        rx.AddLine("PRINT" + QByteArray(1, Bar) + "PRINT" + Bar + Job);
        if (!m_settings.RequestPath || !m_settings.RequestPath(rx, 3))
            log(Cp1252::toUnicode(rx.GetStat()));
        // The local thread is told even when the request failed; it then asks the server at its
        // next pass.
        NotifyPrintJob(QString::fromLatin1(Job.left(Job.indexOf('.'))));
    } else {
        FileResolver::removeInSubfolder(FileResolver::resolve(m_settings.PrintFolder, QFile::decodeName(Job)));
    }
    m_jobWritten = false;
}

// Asks the server anew on each call, so the lookups below cost a request each.
QList<QList<QByteArray>> TPrinterPorts::statusList() const
{
    QList<QByteArray> lines;
    TPosPrinter::GetPrinterStatus(lines, m_settings.RequestPath);
    QList<QList<QByteArray>> out;
    for (const QByteArray &line : lines)
        out << line.split(Bar);
    return out;
}

void TPrinterPorts::ListPrinters(QStringList &List) const
{
    List.clear();
    // value() gives an empty field where a line is too short, so a line without a bar is listed
    // with no description.
    for (const QList<QByteArray> &f : statusList())
        List << Cp1252::toUnicode(f.value(0)) + u' ' + Cp1252::toUnicode(f.value(1));
}

QString TPrinterPorts::FindPrinterByDescription(const QString &Description) const
{
    for (const QList<QByteArray> &f : statusList()) {
        // An exact comparison apart from blanks at the ends: case matters, and the first match
        // wins.
        if (Cp1252::toUnicode(f.value(1)).trimmed() == Description.trimmed())
            return Cp1252::toUnicode(f.value(0)).trimmed();
    }
    return {};
}

QString TPrinterPorts::GetPrinterDescription(const QString &Name) const
{
    for (const QList<QByteArray> &f : statusList()) {
        if (Cp1252::toUnicode(f.value(0)).trimmed() == Name.trimmed())
            return Cp1252::toUnicode(f.value(1)).trimmed();
    }
    return {};
}

} // namespace norvik
