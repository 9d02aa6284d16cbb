#include "server/spool/SrvPrinter.h"

#include "core/base/ByteText.h"
#include "core/FileResolver.h"
#include "core/base/MiniAwk.h"
#include "core/base/SafeName.h"
#include "core/UnixFile.h"
#include "dbf/DbfTable.h"
#include "server/protocol/DataType.h"
#include "server/protocol/StatusLog.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

namespace {

const QByteArray Bar("\xA6");
const QByteArray SyntaxError = "STAT" + Bar + "Syntax Error : ";
const QByteArray PrintSyntaxError = "STAT" + Bar + "Syntax Error - Net_Print : ";
const QByteArray NetPrint = "STAT" + Bar + "Net_Print - ";
const QByteArray LogMarker = "-> E * O * F <-\r\n";
constexpr int StaleRequestSeconds = 300;
constexpr qint64 SilentAfterMs = 15000;
constexpr int PrinterNameMax = 8;
// A peer holds at most this many request files not yet printed.
constexpr int MaxRequestsPerPeer = 8;

QByteArray twoDigits(int n)
{
    return QByteArray::number(n).rightJustified(2, '0');
}

int advance(int counter)
{
    return counter >= 99 ? 0 : counter + 1;
}

// The name up to and including its first ".", as printers are named; the whole name without one.
QByteArray stemOf(const QByteArray &file)
{
    const qsizetype dot = file.indexOf('.');
    return dot < 0 ? file : file.left(dot + 1);
}

QByteArray withoutDot(const QByteArray &name)
{
    return name.endsWith('.') ? name.chopped(1) : name;
}

// Field n (1-based) of the rest line, trimmed and in upper case; empty past the fields.
QByteArray fieldAt(const QList<QByteArray> &fields, int n)
{
    return n >= 1 && n <= fields.size() ? upperAscii(trimBytes(fields[n - 1])) : QByteArray();
}

// A request or queued job name: a printer name that may be a file name, "." and then
// L or 0 and two digits.
bool isJobFileName(const QByteArray &name, char kind)
{
    const qsizetype dot = name.indexOf('.');
    if (dot < 0 || name.size() != dot + 4 || !IsSafeName(name.left(dot), PrinterNameMax))
        return false;
    return name[dot + 1] == kind && std::isdigit(static_cast<unsigned char>(name[dot + 2]))
           && std::isdigit(static_cast<unsigned char>(name[dot + 3]));
}

// The first size bytes of an open regular file (fewer when it is shorter); what a writer adds
// meanwhile is not waited for. False on a read error.
bool readAll(int fd, qint64 size, QByteArray &bytes)
{
    bytes.resize(qsizetype(size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return true;
}

// A job file opened for reading without following a link and without waiting on a FIFO; -1 with
// errno EINVAL for anything but a regular file of one name (a device, a FIFO, a folder), which is
// never read.
int openJobFile(const QByteArray &path, qint64 &size)
{
    struct stat st {};
    // Nor through a link planted at the print folder.
    const int fd = OpenSharedInFolder(path.constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    // A second name of some other file (a hard link made in the folder) is no job either.
    if (st.st_nlink != 1) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    size = st.st_size;
    return fd;
}

} // namespace

TSrvPrinter::TSrvPrinter() = default;

void TSrvPrinter::SetDataPathSource(std::function<QString()> source)
{
    std::lock_guard lock(m_lock);
    m_dataPath = std::move(source);
}

void TSrvPrinter::SetDataPath(const QString &folder)
{
    SetDataPathSource([folder] { return folder; });
}

void TSrvPrinter::SetPush(Push push)
{
    std::lock_guard lock(m_lock);
    m_push = std::move(push);
}

void TSrvPrinter::SetClock(Clock clock)
{
    std::lock_guard lock(m_lock);
    m_clock = std::move(clock);
}

void TSrvPrinter::SetChangedHook(std::function<void()> hook)
{
    std::lock_guard lock(m_lock);
    m_changed = std::move(hook);
}

// The local offset from UTC, looked up again once a minute (zones change it on whole minutes only):
// printers poll all the time, and a full local-time conversion looks the zone up on every call.
void TSrvPrinter::refreshOffset(qint64 ms) const
{
    const qint64 minute = ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
    if (minute == m_offsetMinute)
        return;
    m_offsetMinute = minute;
    m_offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
}

QDateTime TSrvPrinter::now() const
{
    if (m_clock)
        return m_clock();
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    refreshOffset(ms);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, m_offset);
}

QString TSrvPrinter::dataPath() const
{
    return m_dataPath ? m_dataPath() : QString();
}

QString TSrvPrinter::PrintFolder() const
{
    const QString data = dataPath();
    // A folder, which the resolver's file lookup never matches: joined directly, with no scan of
    // the data folder on every command.
    return data.isEmpty() ? QString() : FileResolver::join(data, QStringLiteral("Print"));
}

void TSrvPrinter::changed() const
{
    if (m_changed)
        m_changed();
}

QByteArray TSrvPrinter::StateWord(State state)
{
    switch (state) {
    case State::Init: return "INIT";
    case State::Idle: return "IDLE";
    case State::Print: return "PRINT";
    case State::Error: return "ERROR";
    case State::Off: return "OFF";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Printer table and job list

void TSrvPrinter::loadPrintersLocked()
{
    m_printers = readPrintersLocked();
}

std::vector<TSrvPrinter::Printer> TSrvPrinter::readPrintersLocked() const
{
    std::vector<Printer> printers;
    const QDateTime at = now();
    try {
        const QString data = dataPath();
        if (data.isEmpty())
            throw std::runtime_error("No data folder");
        const QString path = FileResolver::resolve(data, QStringLiteral("PRNTPORT.DBF"));
        dbf::DbfTable table;
        table.open(QFile::encodeName(path).toStdString());
        for (table.goTop(); !table.eof(); table.skip()) {
            Printer p;
            p.name =
                (upperAscii(trimBytes(QByteArray::fromStdString(table.text("FILENAME")))) + ".").left(10);
            p.description = trimBytes(QByteArray::fromStdString(table.text("PORTDESC"))).left(42);
            p.location = upperAscii(trimBytes(QByteArray::fromStdString(table.text("PORTID")))).left(12);
            p.redirect =
                (upperAscii(trimBytes(QByteArray::fromStdString(table.text("REDIR")))) + ".").left(10);
            p.lastReport = at;
            printers.push_back(std::move(p));
        }
    } catch (const std::exception &e) {
        StatusLog("Print spooler: cannot load the printers: " + QByteArray(e.what()));
    }
    return printers;
}

int TSrvPrinter::findOrReloadLocked(const QByteArray &name)
{
    int i = findLocked(name);
    if (i >= 0)
        return i;
    // A printer added to the table since: the table is loaded again (which starts every printer
    // afresh). A name the table does not hold changes nothing.
    std::vector<Printer> fresh = readPrintersLocked();
    const bool added = std::any_of(fresh.begin(), fresh.end(), [&](const Printer &p) { return p.name == name; });
    if (!added)
        return -1;
    m_printers = std::move(fresh);
    return findLocked(name);
}

void TSrvPrinter::LoadPrinters()
{
    {
        std::lock_guard lock(m_lock);
        loadPrintersLocked();
    }
    changed();
}

void TSrvPrinter::Create()
{
    {
        std::lock_guard lock(m_lock);
        m_jobs.clear();
        m_requestCounter = 0;
        m_jobCounter = 0;
        loadPrintersLocked();

        const QString folder = PrintFolder();
        m_requests.clear();
        // The folder held open without following a link planted at it: what is listed, read and
        // removed is in the print folder itself.
        const SharedFolder print(folder.isEmpty() ? std::string() : FileResolver::nativePath(folder));
        if (!folder.isEmpty() && !print.valid() && print.error() != ENOENT) {
            StatusLog("Print spooler: the print folder " + QFile::encodeName(folder)
                      + " is not a folder of its own; no queued file taken ("
                      + QByteArray(std::strerror(print.error())) + ")");
        }
        std::vector<std::string> requests, queued;
        for (const std::string &name : print.names()) {
            if (::fnmatch("*.L??", name.c_str(), FNM_CASEFOLD) == 0)
                requests.push_back(name);
            // Only regular files are jobs: a FIFO or a link put there is never handed out.
            if (::fnmatch("*.0*", name.c_str(), FNM_CASEFOLD) == 0 && name[0] != 'S' && name[0] != 's'
                && print.isRegular(name))
                queued.push_back(name);
        }
        // Request files that no terminal wrote into (still the bare placeholder) are left from
        // before the start: their names are free again.
        for (const std::string &name : requests) {
            UniqueFd request(print.open(name, O_RDONLY));
            QByteArray bytes;
            struct stat st {};
            if (request.valid() && ::fstat(request.get(), &st) == 0 && st.st_size == 2
                && readAll(request.get(), 2, bytes) && bytes == Bar + "H")
                print.remove(name);
        }
        struct Queued {
            std::string name;
            timespec written;
        };
        std::vector<Queued> files;
        for (const std::string &name : queued) {
            struct stat st {};
            if (print.status(name, &st) == 0)
                files.push_back({name, st.st_mtim});
        }
        std::stable_sort(files.begin(), files.end(), [](const Queued &a, const Queued &b) {
            if (a.written.tv_sec != b.written.tv_sec)
                return a.written.tv_sec < b.written.tv_sec;
            // Oldest first to the millisecond, then by name.
            const long ma = a.written.tv_nsec / 1000000, mb = b.written.tv_nsec / 1000000;
            return ma != mb ? ma < mb : a.name < b.name;
        });
        for (const Queued &f : files) {
            const QByteArray name = QByteArray::fromStdString(f.name);
            const int printer = findLocked(upperAscii(stemOf(name)));
            if (printer < 0) {
                print.remove(f.name);
                continue;
            }
            m_jobs << name;
            ++m_printers[size_t(printer)].jobCount;
        }
    }
    changed();
}

int TSrvPrinter::findLocked(const QByteArray &name) const
{
    for (size_t i = 0; i < m_printers.size(); ++i) {
        if (m_printers[i].name == name)
            return int(i);
    }
    return -1;
}

int TSrvPrinter::FindPrinter(const QByteArray &name) const
{
    std::lock_guard lock(m_lock);
    return findLocked(name);
}

std::vector<TSrvPrinter::Printer> TSrvPrinter::Printers() const
{
    std::lock_guard lock(m_lock);
    return m_printers;
}

QList<QByteArray> TSrvPrinter::Jobs() const
{
    std::lock_guard lock(m_lock);
    return m_jobs;
}

// ---------------------------------------------------------------------------------------------
// Status, redirection, files

void TSrvPrinter::setStatusLocked(int i, State state, const QByteArray &job, bool complete)
{
    Printer &p = m_printers[size_t(i)];
    if (complete) {
        m_jobs.removeAll(job);
        p.job.clear();
    } else {
        p.job = job.left(16);
    }
    p.state = state;
    p.lastReport = now();
}

void TSrvPrinter::SetPrinterStatus(const QByteArray &stateWord, const QByteArray &printer,
                                   const QByteArray &job)
{
    const QByteArray word = upperAscii(trimBytes(stateWord));
    State state;
    if (word == "IDLE" || word == "COMPLETE")
        state = State::Idle;
    else if (word == "PRINTING")
        state = State::Print;
    else if (word == "ERROR")
        state = State::Error;
    else if (word == "OFFLINE")
        state = State::Off;
    else
        return;
    const QByteArray name = upperAscii(trimBytes(printer)) + ".";
    const QByteArray jobName = upperAscii(trimBytes(job)).left(16);
    {
        std::lock_guard lock(m_lock);
        const int i = findOrReloadLocked(name);
        if (i < 0)
            return;
        setStatusLocked(i, state, jobName, word == "COMPLETE");
    }
    changed();
}

QByteArray TSrvPrinter::resolveLocked(int start, const QDateTime &at) const
{
    std::set<int> passed;
    int i = start;
    for (;;) {
        const Printer &p = m_printers[size_t(i)];
        const bool reporting =
            p.state != State::Error && p.state != State::Off && p.lastReport.msecsTo(at) <= SilentAfterMs;
        if (reporting)
            return p.name;
        if (!p.redirected())
            return {};
        passed.insert(i);
        const int next = findLocked(p.redirect);
        if (next < 0 || next == start || passed.count(next))
            return {};
        i = next;
    }
}

QByteArray TSrvPrinter::ResolveRedirect(int i) const
{
    std::lock_guard lock(m_lock);
    if (i < 0 || size_t(i) >= m_printers.size())
        return {};
    return resolveLocked(i, now());
}

QByteArray TSrvPrinter::dayName() const
{
    if (m_clock)
        return m_clock().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    refreshOffset(ms);
    constexpr qint64 Day = 86400000;
    const qint64 local = ms + qint64(m_offset) * 1000;
    const qint64 day = local >= 0 ? local / Day : (local - Day + 1) / Day;
    if (day != m_logDay) {
        m_logDay = day;
        m_logDayName = QDate(1970, 1, 1).addDays(day).toString(QStringLiteral("yyyyMMdd")).toLatin1();
    }
    return m_logDayName;
}

// Creates a request file holding "¦H"; an existing one only when it was last written more than
// StaleRequestSeconds ago.
bool TSrvPrinter::createRequestFile(const QByteArray &path) const
{
    UniqueFd fd(OpenSharedInFolder(path.constData(), O_WRONLY | O_CREAT | O_EXCL));
    if (!fd.valid()) {
        if (errno != EEXIST)
            return false;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0) {
            const qint64 written = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            if ((now().toMSecsSinceEpoch() - written) / 1000 <= StaleRequestSeconds) {
                errno = EEXIST;
                return false;
            }
        }
        fd.reset(OpenSharedInFolder(path.constData(), O_WRONLY | O_CREAT | O_TRUNC));
        if (!fd.valid())
            return false;
    }
    const QByteArray held = Bar + "H";
    return WriteAll(fd.get(), held.constData(), size_t(held.size()));
}

QByteArray TSrvPrinter::AllocRequestFile(const QByteArray &printer, const QByteArray &peer, RequestRefusal *why,
                                         QByteArray *reason)
{
    QByteArray result;
    RequestRefusal refusal = RequestRefusal::NoFreeName;
    if (why)
        *why = refusal;
    QByteArray failure = "no free request name for " + printer;
    {
        std::lock_guard lock(m_lock);
        const QString folder = PrintFolder();
        if (folder.isEmpty()) {
            if (reason)
                *reason = "no data folder";
            return {};
        }
        if (findOrReloadLocked(printer + ".") < 0) {
            if (why)
                *why = RequestRefusal::NoPrinter;
            return {};
        }
        const QByteArray stem = QFile::encodeName(folder) + '/' + printer + ".L";
        // The peer's request files still waiting for their job; past the bound it gets no more.
        std::deque<QByteArray> *held = nullptr;
        if (!peer.isEmpty()) {
            held = &m_requests[peer];
            std::erase_if(*held, [](const QByteArray &path) { return ::access(path.constData(), F_OK) != 0; });
            if (held->size() >= size_t(MaxRequestsPerPeer)) {
                if (why)
                    *why = RequestRefusal::TooMany;
                return {};
            }
        }
        if (m_requestCounter > 99)
            m_requestCounter = 0;
        for (int tries = 0; tries < 100 && result.isEmpty(); ++tries) {
            const QByteArray digits = twoDigits(m_requestCounter);
            m_requestCounter = advance(m_requestCounter);
            if (createRequestFile(stem + digits)) {
                result = printer + ".L" + digits;
                if (held)
                    held->push_back(stem + digits);
            } else if (errno != EEXIST) {
                // A name planted in the print folder, or a link at the folder: named relative to the
                // data folder when no other name serves.
                const QByteArray name = QFile::encodeName(QFileInfo(folder).fileName()) + '/' + printer + ".L" + digits;
                failure = QByteArray::fromStdString(SharedFileError(name.toStdString(), errno));
            }
        }
        if (!result.isEmpty()) {
            const int i = findLocked(printer + ".");
            if (i >= 0)
                --m_printers[size_t(i)].jobCount;
        }
    }
    if (!result.isEmpty())
        changed();
    else if (reason)
        *reason = failure;
    return result;
}

TSrvPrinter::QueueResult TSrvPrinter::QueueJob(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    qint64 size = -1;
    const int job = openJobFile(file, size);
    return queueJob(file, job, size);
}

// Queues the job file at path, open as job by openJobFile (or -1 when it could not be opened; the
// descriptor is closed here) and of the size openJobFile gave.
TSrvPrinter::QueueResult TSrvPrinter::queueJob(const QByteArray &path, int job, qint64 size)
{
    UniqueFd in(job);
    QueueResult result = QueueResult::NoFreeName;
    if (size > MaxJobBytes)
        return QueueResult::TooLarge;
    // The job is read and logged before the spooler's lock: a slow disk holds up this request only.
    QByteArray bytes;
    const bool read = in.valid() && readAll(in.get(), size, bytes);
    in.reset();
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    const std::string jobName = path.mid(slash + 1).toStdString();
    // The print folder held open without following a link: the log, the rename and the removal
    // are all inside it.
    const SharedFolder print(slash > 0 ? path.left(slash).toStdString() : std::string("."));
    QByteArray logName;
    {
        std::lock_guard lock(m_lock);
        logName = dayName() + ".plg";
    }
    const QByteArray log = folder + logName;
    bool logged = false;
    int logError = 0;
    {
        // The day's print log: every job of the day, one after another.
        std::lock_guard logLock(m_logLock);
        if (read) {
            // The log holds every job's text: never a link's target, never world-readable.
            UniqueFd out(print.open(logName.toStdString(), O_WRONLY | O_APPEND));
            const bool existed = out.valid();
            if (!existed && errno == ENOENT)
                out.reset(print.open(logName.toStdString(), O_WRONLY | O_APPEND | O_CREAT, 0640));
            logError = out.valid() ? 0 : errno;
            struct stat st {};
            if (out.valid() && ::fstat(out.get(), &st) == 0 && (st.st_mode & 0007) != 0)
                ::fchmod(out.get(), st.st_mode & 0770);
            if (existed)
                bytes.prepend(LogMarker);
            logged = out.valid() && WriteAll(out.get(), bytes.constData(), size_t(bytes.size()));
            if (out.valid() && !logged)
                logError = errno;
        }
    }
    if (!logged) {
        const std::string why = logError ? SharedFileError(log.toStdString(), logError) : log.toStdString();
        StatusLog("Print spooler: cannot add " + path + " to " + QByteArray::fromStdString(why));
    }
    {
        std::lock_guard lock(m_lock);
        m_jobCounter = advance(m_jobCounter);
        const QByteArray base = QByteArray::fromStdString(jobName).chopped(3) + '0';
        QByteArray name;
        for (int tries = 0; tries < 100; ++tries) {
            const QByteArray candidate = base + twoDigits(m_jobCounter);
            if (print.renameNoReplace(jobName, candidate.toStdString()) == 0) {
                name = candidate;
                break;
            }
            if (errno != EEXIST)
                return QueueResult::NoFreeName;
            m_jobCounter = advance(m_jobCounter);
        }
        if (name.isEmpty())
            return QueueResult::NoFreeName;

        const int printer = findLocked(upperAscii(stemOf(name)));
        if (printer >= 0) {
            m_jobs << name;
            ++m_printers[size_t(printer)].jobCount;
            result = QueueResult::Queued;
        } else {
            print.remove(name.toStdString());
            StatusLog("Print spooler: " + name + " names no printer and was deleted");
            result = QueueResult::NoPrinter;
        }
    }
    changed();
    return result;
}

// ---------------------------------------------------------------------------------------------
// The PRINT family

void TSrvPrinter::Net_PrintFamily(TSvrRxTx &c)
{
    QByteArray line = CurrentLine(&c);
    const qsizetype bar = line.indexOf(Bar);
    QByteArray rest = bar < 0 ? QByteArray() : trimBytes(line.mid(bar + 1));
    if (rest.isEmpty()) {
        rest = NextLine(&c);
        if (!rest.isEmpty())
            line = rest;
    }
    if (rest.isEmpty()) {
        AddReply(&c, SyntaxError + line);
        return;
    }
    const QList<QByteArray> fields = rest.split('\xA6');
    if (fields.size() > TAwkParser::MaxFields)
        throw std::range_error("More than 255 fields");
    const QByteArray word = fieldAt(fields, 1);
    if (word == "REQUEST")
        Net_PrintRequest(c, fields, line);
    else if (word == "PRINT")
        Net_Print(c, fields, line);
    else if (word == "NEXT")
        Net_PrintNext(c, fields, line);
    else if (word == "STATUS" && fieldAt(fields, 2) == "GET")
        Net_PrintStatusGet(c);
    else if (word == "STATUS")
        Net_PrintStatus(c, fields);
    else if (word == "REDIRECT")
        Net_PrintRedirect(c);
    else
        UnknownCommand(&c, word);
}

void TSrvPrinter::Net_PrintRequest(TSvrRxTx &c, const QList<QByteArray> &fields, const QByteArray &line)
{
    const QByteArray printer = fieldAt(fields, 2);
    if (!IsSafeName(printer, PrinterNameMax)) {
        AddReply(&c, SyntaxError + line);
        return;
    }
    RequestRefusal why = RequestRefusal::NoFreeName;
    QByteArray reason;
    const QByteArray name = AllocRequestFile(printer, QByteArray::fromStdString(c.PeerAddress()), &why, &reason);
    if (name.isEmpty()) {
        if (why == RequestRefusal::NoPrinter)
            AddReply(&c, NetPrint + "No printer " + printer);
        else if (why == RequestRefusal::TooMany)
            AddReply(&c, NetPrint + "Too many print files waiting for a job from this terminal");
        else
            AddReply(&c, NetPrint + "Could not assign print file : " + reason);
        return;
    }
    AddReply(&c, "PRINT" + Bar + name);
    ReplyOK(&c);
}

void TSrvPrinter::Net_Print(TSvrRxTx &c, const QList<QByteArray> &fields, const QByteArray &line)
{
    const QByteArray file = fieldAt(fields, 2);
    if (!isJobFileName(file, 'L')) {
        AddReply(&c, PrintSyntaxError + line);
        return;
    }
    const QString folder = PrintFolder();
    QByteArray path = folder.isEmpty() ? file : QFile::encodeName(folder) + '/' + file;
    // The name as the request handed it out, opened at once; other spellings through the resolver.
    // Only a regular file is a job: a link or a FIFO planted in the shared folder is never read.
    qint64 size = -1;
    int job = folder.isEmpty() ? -1 : openJobFile(path, size);
    if (job < 0 && errno == ENOENT && !folder.isEmpty()) {
        const QString resolved = FileResolver::resolve(folder, QFile::decodeName(file));
        path = QFile::encodeName(resolved);
        job = openJobFile(path, size);
    }
    // Replies name the file within the print folder only.
    const QByteArray shown = path.mid(path.lastIndexOf('/') + 1);
    if (job < 0 && errno != ENOENT)
        AddReply(&c, NetPrint + "Not a print file - " + shown);
    else if (job < 0)
        AddReply(&c, NetPrint + "File does not exist - " + shown);
    else if (const QueueResult queued = queueJob(path, job, size); queued == QueueResult::TooLarge)
        AddReply(&c, NetPrint + "Print file too large - " + shown + " (the most is " +
                         QByteArray::number(MaxJobBytes / (1024 * 1024)) + " MiB)");
    else if (queued != QueueResult::Queued)
        AddReply(&c, NetPrint + "Could not print file - " + shown);
    else
        ReplyOK(&c);

    // The terminals are told once the requester has its answer; the job is on disk by then.
    c.AfterReply([this, printer = "PRINT" + Bar + file.left(file.indexOf('.'))] {
        std::lock_guard lock(m_lock);
        if (m_push)
            m_push(printer);
    });
}

void TSrvPrinter::Net_PrintNext(TSvrRxTx &c, const QList<QByteArray> &fields, const QByteArray &line)
{
    const QByteArray printer = fieldAt(fields, 2);
    if (printer.isEmpty()) {
        AddReply(&c, SyntaxError + line);
        return;
    }
    const QByteArray asking = printer + ".";
    QByteArray job;
    {
        std::lock_guard lock(m_lock);
        if (!m_jobs.isEmpty()) {
            const QDateTime at = now();
            std::set<QByteArray> targets{asking};
            for (size_t i = 0; i < m_printers.size(); ++i) {
                if (m_printers[i].name != asking && resolveLocked(int(i), at) == asking)
                    targets.insert(m_printers[i].name);
            }
            const QString folder = PrintFolder();
            const SharedFolder print(folder.isEmpty() ? std::string(".") : FileResolver::nativePath(folder));
            for (qsizetype i = 0; i < m_jobs.size();) {
                if (!targets.count(upperAscii(stemOf(m_jobs[i])))) {
                    ++i;
                } else if (print.isRegular(m_jobs[i].toStdString())) {
                    job = m_jobs[i];
                    break;
                } else {
                    // Gone, or replaced by something no printer can read: dropped.
                    m_jobs.removeAt(i);
                }
            }
        }
    }
    AddReply(&c, "PRINT" + Bar + job);
    ReplyOK(&c);
    if (job.isEmpty())
        SetPrinterStatus("IDLE", printer, {});
}

void TSrvPrinter::Net_PrintStatus(TSvrRxTx &c, const QList<QByteArray> &fields)
{
    SetPrinterStatus(fieldAt(fields, 2), fieldAt(fields, 3), fieldAt(fields, 4));
    ReplyOK(&c);
}

void TSrvPrinter::Net_PrintStatusGet(TSvrRxTx &c)
{
    QList<QByteArray> lines;
    {
        std::lock_guard lock(m_lock);
        for (const Printer &p : m_printers) {
            lines << withoutDot(p.name) + Bar + p.description + Bar + p.location + Bar
                         + (p.redirected() ? withoutDot(p.redirect) : QByteArray()) + Bar
                         + StateWord(p.state) + Bar + p.job + Bar
                         + p.lastReport.toString(QStringLiteral("hh:mm:ss")).toLatin1() + Bar
                         + QByteArray::number(p.jobCount);
        }
    }
    AddReply(&c, "DATA");
    for (const QByteArray &l : lines)
        AddReply(&c, l);
    AddReply(&c, Bar + "DATA");
    ReplyOK(&c);
}

void TSrvPrinter::Net_PrintRedirect(TSvrRxTx &c)
{
    LoadPrinters();
    ReplyOK(&c);
}

} // namespace norvik
