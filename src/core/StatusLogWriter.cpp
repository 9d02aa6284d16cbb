#include "StatusLogWriter.h"

#include "core/base/Cp1252.h"
#include "UnixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace norvik {

StatusLogWriter::StatusLogWriter(QString path, bool createFolder)
    : m_path(std::move(path)), m_createFolder(createFolder)
{
}

void StatusLogWriter::setPath(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_path = path;
}

QString StatusLogWriter::path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void StatusLogWriter::setClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

QByteArray StatusLogWriter::formatLine(const QDateTime &when, const QByteArray &who, const QByteArray &text)
{
    QByteArray line = when.toString(QStringLiteral("dd/MM/yy hh:mm:ss:zzz")).toLatin1();
    line += ' ';
    line += who;
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

bool StatusLogWriter::write(const QString &who, const QString &text)
{
    return write(Cp1252::fromUnicode(who), Cp1252::fromUnicode(text));
}

bool StatusLogWriter::write(const QByteArray &who, const QByteArray &text)
{
    try {
        std::lock_guard lock(m_mutex);
        if (m_path.isEmpty())
            return false;
        const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
        const QByteArray line = formatLine(now, who, text);
        const QString folder = QFileInfo(m_path).absolutePath();
        const std::string native = QFile::encodeName(m_path).toStdString();
        const QFileInfo folderInfo(folder);
        // A link or a file where the folder belongs is refused below; a missing folder is a log
        // switched off (or made, for the till).
        const bool planted = folderInfo.isSymLink() || (folderInfo.exists() && !folderInfo.isDir());
        if (!planted && !folderInfo.exists()) {
            if (!m_createFolder || !QDir().mkpath(folder))
                return false;
        }
        // Never through a link planted in the shared folder, never waiting on a FIFO.
        errno = ENOTDIR;
        const int fd = planted ? -1 : OpenSharedInFolder(native.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd < 0) {
            // The log cannot carry its own refusal: it goes to standard error, once until it mends.
            const std::string why = SharedFileError(native, errno);
            if (why != m_refused) {
                m_refused = why;
                std::fprintf(stderr, "Status log refused: %s; its lines are dropped\n", why.c_str());
            }
            return false;
        }
        m_refused.clear();
        ssize_t n;
        do {
            n = ::write(fd, line.constData(), size_t(line.size()));
        } while (n < 0 && errno == EINTR);
        ::close(fd);
        return n == line.size();
    } catch (...) {
        return false;
    }
}

} // namespace norvik
