/*
 * Finds files and folders whose names may be spelled in a different case on disk than in the
 * request, as file names here are case-sensitive. A name is checked first, then tried in its exact
 * spellings, and the folder is listed only when those fail. Lookups that find nothing still return
 * a path, so callers can create the file there or let the open fail. The last functions read and
 * remove files by full path and do no case matching.
 */
#include "FileResolver.h"

#include "core/base/Exceptions.h"
#include "core/UnixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>
#include <cerrno>
#include <sys/stat.h>

namespace norvik::FileResolver {

namespace {

const QStringList &canonicalNames()
{
    static const QStringList names = {
        QStringLiteral("POSSETUP.DBF"), QStringLiteral("Client.SQD"), QStringLiteral("Client.SQB"),
        QStringLiteral("POS_SQL.sqd"), QStringLiteral("PreLoad.Txt"), QStringLiteral("OFFERS.DBF"),
        QStringLiteral("BANKING.DBF"), QStringLiteral("REPPLU.DBF"), QStringLiteral("REPTRSUM.DBF"),
    };
    return names;
}

// One stat of the path (links followed): it exists and is not a folder.
bool isFile(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

// Accepts a single path component only, so a joined path cannot leave its folder. Two dots are
// refused anywhere, so "a..b" fails too.
void checkName(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral(".."))
        || name.contains(QChar(0)) || name == QStringLiteral("."))
        throw FileNameError("Bad file name : " + name.toStdString());
}

// Gives the listed spelling for any case, so "offers.dbf" becomes "OFFERS.DBF"; an unlisted name
// comes back unchanged.
QString canonicalName(const QString &name)
{
    for (const QString &c : canonicalNames())
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return name;
}

QString join(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString resolve(const QString &folder, const QString &name)
{
    checkName(name);
    const QString canon = canonicalName(name);
    const QString canonPath = join(folder, canon);
    QStringList found;
    if (isFile(canonPath))
        found << canon;
    // Tested even when the canonical file exists, so that a second spelling is noticed and warned
    // about below. The canonical one was added first and wins.
    if (canon != name && isFile(join(folder, name)))
        found << name;
    if (found.isEmpty()) {
        const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &e : entries)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                found << e;
    }
    // A file that does not exist yet gets the canonical spelling, so creating it through this path
    // adds no new variant.
    if (found.isEmpty())
        return canonPath;
    if (found.size() > 1)
        qWarning().noquote() << "Several spellings of" << name << "in" << folder << ": using" << found.first();
    return join(folder, found.first());
}

QString resolveFolder(const QString &folder, const QString &name)
{
    checkName(name);
    const QString given = join(folder, name);
    // The given spelling wins; otherwise the first folder that differs only in case is taken,
    // without a warning.
    if (QFileInfo(given).isDir())
        return given;
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return join(folder, e);
    return given;
}

bool exists(const QString &folder, const QString &name)
{
    return isFile(resolve(folder, name));
}

QStringList match(const QString &folder, const QString &mask)
{
    // The converted pattern is anchored, so the mask must fit the whole name: "*.sqd" takes
    // "Client.SQD" but not "Client.SQD.bak".
    QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                          QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &e : entries)
        if (re.match(e).hasMatch())
            out << e;
    return out;
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

bool readInSubfolder(const QString &path, std::size_t limit, QByteArray &bytes, QString &error)
{
    bytes.clear();
    const std::string native = nativePath(path);
    const std::size_t slash = native.rfind('/');
    std::string read;
    // "/data/in/a.txt" is read as "a.txt" within "/data/in". With no slash, or only the leading
    // one as in "/a.txt", there is no folder part to split off and the path is read directly.
    const bool ok = slash != std::string::npos && slash > 0
                        ? SharedFolder(native.substr(0, slash)).read(native.substr(slash + 1), read, limit)
                        : ReadRegularFile(native.c_str(), read, limit);
    if (!ok) {
        const int saved = errno;
        error = QFile::decodeName(SharedFileError(native, saved).c_str());
        // Building the text may change errno, so it is put back for callers that test it after a
        // false return.
        errno = saved;
        return false;
    }
    bytes = QByteArray::fromStdString(read);
    return true;
}

bool removeInSubfolder(const QString &path)
{
    return RemoveSharedInFolder(nativePath(path).c_str()) == 0;
}

} // namespace norvik::FileResolver
