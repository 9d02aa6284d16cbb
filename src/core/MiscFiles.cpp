// File, folder and system routines of MiscFuncs.
#include "core/base/MiscFuncs.h"

#include "FileResolver.h"
#include "UnixFile.h"
#include "Version.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace norvik {

using FileResolver::nativePath;

namespace {

constexpr size_t BlockSize = 64 * 1024;

// Throws with EIO when err is 0, so the exception never carries a code that means success.
[[noreturn]] void ioError(int err, const std::string &what)
{
    throw std::system_error(err ? err : EIO, std::generic_category(), what);
}

// Reads once and may return fewer bytes than asked; only a read interrupted by a signal is
// repeated. 0 means end of file.
ssize_t readSome(int fd, char *buf, size_t n)
{
    for (;;) {
        ssize_t got = ::read(fd, buf, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// The sources are names in the shared data folder (settings masters, update tables): a regular
// file only, no link followed, no FIFO waited on.
int openSource(const QString &source, const char *routine, struct stat &st)
{
    // The status in st comes from the opened descriptor, so FileAppend can take its length from
    // it.
    const int fd = OpenRegularFile(nativePath(source).c_str(), O_RDONLY, &st);
    if (fd < 0) {
        const int err = errno;
        ioError(err, std::string(routine) + ": cannot open " +
                         (err == EINVAL || err == ENOTDIR ? SharedFileError(nativePath(source), err)
                                                          : nativePath(source)));
    }
    return fd;
}

// MakeDirectory's failure box, for both programs.
std::mutex reporterMutex;
MiscFuncs::FailureReporter failureReporter;

void reportToStderr(const QString &text, const QString &caption)
{
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

// Makes the folder; empty text when it exists afterwards, else the failure box's text.
QString makeDirectory(const QString &path)
{
    QString dir = path;
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    // The result of mkdir is not looked at: the test below decides, so a folder that another
    // process makes in between counts as success. Only the last level is made; a missing parent
    // ends in the failure text.
    if (!QFileInfo(dir).isDir())
        ::mkdir(QFile::encodeName(dir).constData(), 0777);
    if (QFileInfo(dir).isDir())
        return QString();
    return QStringLiteral("Could not make directory : ") + dir
        + QStringLiteral("\r\nCheck permissions and read-only status of the path.");
}

} // namespace

namespace MiscFuncs {

// Copies into a temporary file and renames it over dest, so a reader of dest finds either the old
// contents or the complete new ones. Errors are thrown as std::system_error after the temporary
// file is removed.
void FileCopy(const QString &source, const QString &dest)
{
    struct stat st;
    UniqueFd in(openSource(source, "FileCopy", st));
    const std::string what = "FileCopy: " + nativePath(source) + " to " + nativePath(dest);

    QByteArray target = QFile::encodeName(dest);
    // The temporary file sits beside the target because rename cannot cross file systems.
    QByteArray temp = target + ".tmp-XXXXXX";
    UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0)
        ioError(errno, what);
    auto fail = [&](int err) {
        out.close();
        ::unlink(temp.constData());
        ioError(err, what);
    };
    // mkostemp creates the file for its owner alone. The copy takes over the permissions of the
    // file it replaces, or 0644 when there is none.
    struct stat old;
    ::fchmod(out.get(), ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644);

    std::vector<char> buf(BlockSize);
    for (;;) {
        ssize_t got = readSome(in.get(), buf.data(), buf.size());
        if (got < 0)
            fail(errno);
        if (got == 0)
            break;
        if (!WriteAll(out.get(), buf.data(), size_t(got)))
            fail(errno);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (::fsync(out.get()) != 0)
        fail(errno);
    // Closed by hand, since the destructor could not report a failed close.
    if (out.close() != 0) {
        int err = errno;
        ::unlink(temp.constData());
        ioError(err, what);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        int err = errno;
        ::unlink(temp.constData());
        ioError(err, what);
    }
}

void FileAppend(const QString &dest, const QString &source)
{
    struct stat st;
    UniqueFd in(openSource(source, "FileAppend", st));
    const std::string what = "FileAppend: " + nativePath(source) + " to " + nativePath(dest);

    QByteArray target = QFile::encodeName(dest);
    // O_EXCL tells whether this call made the file, which decides how a failure is undone: a new
    // file is removed, an existing one is cut back.
    UniqueFd out(OpenSharedForWrite(target.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    bool created = out.get() >= 0;
    if (!created && errno == EEXIST)
        out.reset(OpenSharedForWrite(target.constData(), O_WRONLY));
    if (out.get() < 0)
        ioError(errno, what);
    // The end of the file is both where appending starts and the length that fail() restores.
    off_t oldLength = ::lseek(out.get(), 0, SEEK_END);
    if (oldLength < 0)
        ioError(errno, what);
    auto fail = [&](int err) {
        if (created)
            ::unlink(target.constData());
        else
            (void)::ftruncate(out.get(), oldLength);
        out.close();
        ioError(err, what);
    };

    // Only the length the source had when opened: appending a file to itself ends.
    off_t left = st.st_size;
    std::vector<char> buf(BlockSize);
    while (left > 0) {
        ssize_t got = readSome(in.get(), buf.data(), size_t(std::min<off_t>(left, off_t(buf.size()))));
        if (got < 0)
            fail(errno);
        // The source became shorter since it was opened: what was there has been appended, and
        // this is no error.
        if (got == 0)
            break;
        if (!WriteAll(out.get(), buf.data(), size_t(got)))
            fail(errno);
        left -= got;
    }
    if (out.close() != 0) {
        int err = errno;
        if (created)
            ::unlink(target.constData());
        ioError(err, what);
    }
}

// A file that is missing, or has no name, yields the current time, so the result alone does not
// prove that the file exists.
QDateTime GetFileDateTime(const QString &fileName)
{
    struct stat st;
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return QDateTime::currentDateTime();
    // Whole seconds and the nanosecond rest become milliseconds: 2 s and 500000000 ns give 2500.
    qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

bool IsFileNewer(const QString &a, const QString &b)
{
    struct stat sa, sb;
    // The order of the tests matters: a missing b makes a newer even when a is missing too. Equal
    // times count as not newer.
    if (b.isEmpty() || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return true;
    if (a.isEmpty() || a == b || ::stat(QFile::encodeName(a).constData(), &sa) != 0)
        return false;
    if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec)
        return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
    return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
}

// Returns the reporter that was set before, so a caller can put it back later.
FailureReporter SetFailureReporter(FailureReporter reporter)
{
    std::lock_guard lock(reporterMutex);
    std::swap(failureReporter, reporter);
    return reporter;
}

void MakeDirectory(const QString &path)
{
    QString text = makeDirectory(path);
    if (text.isEmpty())
        return;
    // The reporter is copied under the lock and called after its release, so it may itself call
    // SetFailureReporter without a deadlock.
    FailureReporter reporter;
    {
        std::lock_guard lock(reporterMutex);
        reporter = failureReporter;
    }
    const QString caption = QStringLiteral("Program Failure");
    if (reporter)
        reporter(text, caption);
    else
        reportToStderr(text, caption);
}

QByteArray ComputerName()
{
    // The zeroed last byte is never offered to gethostname, so a name that fills the buffer still
    // ends.
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return QByteArray();
    return QByteArray(buf);
}

QByteArray FileVersionText(const QString &fileName, bool withBuild)
{
    std::error_code ec;
    // Only the running program's own file gets a version. Both paths are made canonical first, so
    // a link or a relative name for it matches as well; other files give empty bytes.
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec || fileName.isEmpty())
        return QByteArray();
    std::filesystem::path asked = std::filesystem::canonical(QFile::encodeName(fileName).toStdString(), ec);
    if (ec || asked != self)
        return QByteArray();
    return QByteArray::fromStdString(withBuild ? versionTextWithBuild() : versionText());
}

} // namespace MiscFuncs

} // namespace norvik
