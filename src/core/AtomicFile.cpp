/*
 * Replaces a file as a whole: the bytes go to a temporary file in the target's folder, which is
 * flushed and only then renamed over the target. Renaming before the flush could leave the name on
 * incomplete data after a power loss. Until the rename succeeds the old file is untouched, so the
 * error paths only have the temporary file to remove.
 */
#include "AtomicFile.h"

#include "UnixFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *errorText, int mode)
{
    auto fail = [&](const QString &what) {
        if (errorText)
            *errorText = what + QStringLiteral(" : ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    };
    QByteArray target = QFile::encodeName(path);
    // A link, FIFO or folder under the name is left as it is.
    if (CheckReplaceable(target.constData()) != 0) {
        if (errorText)
            *errorText = QString::fromStdString(SharedFileError(path.toStdString(), errno));
        return false;
    }
    // mkstemp fills in the XXXXXX in this buffer, so tmpl is the real name for the later rename
    // and unlink.
    QByteArray tmpl = target + ".tmp-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return fail(QStringLiteral("Could not create a file beside ") + path);
    // Keep the old file's permissions where there is one.
    struct stat st;
    if (mode >= 0)
        fchmod(fd, mode_t(mode) & 07777);
    else if (::lstat(target.constData(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0644);
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // close and unlink may change errno, which fail reads for its text. A write that
            // returned 0 need not have set it, hence EIO.
            int saved = errno;
            ::close(fd);
            ::unlink(tmpl.constData());
            errno = saved ? saved : EIO;
            return fail(QStringLiteral("Could not write ") + path);
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmpl.constData());
        errno = saved;
        return fail(QStringLiteral("Could not write ") + path);
    }
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        int saved = errno;
        ::unlink(tmpl.constData());
        errno = saved;
        return fail(QStringLiteral("Could not replace ") + path);
    }
    return true;
}

} // namespace norvik
