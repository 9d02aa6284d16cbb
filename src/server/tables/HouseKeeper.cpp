#include "server/tables/HouseKeeper.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "server/tables/DataPath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <fnmatch.h>
#include <sys/stat.h>

namespace norvik {

HouseKeeper::HouseKeeper(QString dataPath, Log log, Clock clock)
    : m_dataPath(std::move(dataPath)), m_log(std::move(log)), m_clock(std::move(clock))
{
}

QDateTime HouseKeeper::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void HouseKeeper::log(const QString &text) const
{
    if (m_log)
        m_log(text);
}

qint64 HouseKeeper::FileAgeSeconds(const QString &path, const QDateTime &now)
{
    QFileInfo fi(path);
    if (!fi.exists())
        return 0;
    return fi.lastModified().msecsTo(now) / 1000;
}

QStringList HouseKeeper::preloadStores() const
{
    QStringList stores;
    if (m_dataPath.isEmpty())
        return stores;
    const QString file = FileResolver::resolve(m_dataPath, QStringLiteral("PreLoad.Txt"));
    const std::string path = FileResolver::nativePath(file);
    std::string bytes;
    // A link, a FIFO or a folder at the name is not read (and never waited on).
    if (!ReadRegularFile(path.c_str(), bytes)) {
        if (errno != ENOENT) {
            const QString why = QFile::decodeName(SharedFileError(path, errno).c_str());
            log(why + QStringLiteral("; nothing pre-loaded"));
        }
        return stores;
    }
    const QList<QByteArray> lines = QByteArray::fromStdString(bytes).split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        stores << Cp1252::toUnicode(line.left(3));
    }
    return stores;
}

namespace {

// A subfolder of the data folder held open without following a link planted at it: its names
// matching a mask (any case), sorted, with their ages, and their removal. Nothing is listed when
// the folder is missing or is no folder of its own (a link: why then says so).
struct HeldFolder {
    SharedFolder folder;
    QString why;
    struct Entry {
        QString name;
        qint64 ageSeconds;
    };
    explicit HeldFolder(const QString &path)
        : folder(FileResolver::nativePath(path.endsWith(u'/') ? path.chopped(1) : path))
    {
        if (!folder.valid() && folder.error() != ENOENT)
            why = path + QStringLiteral(" is not a folder of its own; left as it is");
    }
    std::vector<Entry> match(const char *mask, const QDateTime &now) const
    {
        std::vector<std::string> names = folder.names();
        std::sort(names.begin(), names.end());
        std::vector<Entry> out;
        for (const std::string &name : names) {
            struct stat st {};
            // Files of any kind but folders; a link is its own (removed, never followed).
            if (::fnmatch(mask, name.c_str(), FNM_CASEFOLD) != 0 || folder.status(name, &st) != 0
                || S_ISDIR(st.st_mode))
                continue;
            const qint64 written = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            out.push_back({QFile::decodeName(name.c_str()),
                           QDateTime::fromMSecsSinceEpoch(written).msecsTo(now) / 1000});
        }
        return out;
    }
    bool remove(const QString &name) const { return folder.remove(FileResolver::nativePath(name)) == 0; }
};

} // namespace

int HouseKeeper::deleteOldSuspendFiles()
{
    if (m_dataPath.isEmpty())
        return 0;
    const HeldFolder folder(DataPath::subFolder(m_dataPath, QStringLiteral("Table")));
    if (!folder.why.isEmpty())
        log(folder.why);
    int deleted = 0;
    for (const HeldFolder::Entry &e : folder.match("SUS_*.DBF", now())) {
        if (e.ageSeconds > MaxAgeSeconds && folder.remove(e.name))
            ++deleted;
    }
    if (deleted > 0)
        log(QStringLiteral("Deleted %1 old suspend file(s).").arg(deleted));
    return deleted;
}

int HouseKeeper::deleteOldPrintFiles()
{
    if (m_dataPath.isEmpty())
        return 0;
    const HeldFolder folder(DataPath::subFolder(m_dataPath, QStringLiteral("Print")));
    if (!folder.why.isEmpty())
        log(folder.why);
    // Every "*.L??" file names a printer stem (its name up to the first "."); the stem's request
    // files are the stem followed by "L" and two characters.
    QStringList stems;
    QHash<QString, int> deleted;
    for (const HeldFolder::Entry &e : folder.match("*.L??", now())) {
        const QString &name = e.name;
        const QString stem = name.left(name.indexOf(u'.') + 1);
        const QString key = stem.toUpper();
        if (!deleted.contains(key)) {
            stems << stem;
            deleted.insert(key, 0);
        }
        const QString rest = name.mid(stem.size());
        if (rest.size() != 3 || rest.at(0).toUpper() != u'L')
            continue;
        if (e.ageSeconds > MaxAgeSeconds && folder.remove(name))
            ++deleted[key];
    }
    int total = 0;
    for (const QString &stem : stems) {
        const int n = deleted.value(stem.toUpper());
        if (n > 0)
            log(QStringLiteral("Deleted %1 file(s) for printer %2.").arg(n).arg(stem));
        total += n;
    }
    return total;
}

int HouseKeeper::deleteOldPrintLogs()
{
    if (m_dataPath.isEmpty())
        return 0;
    const HeldFolder folder(DataPath::subFolder(m_dataPath, QStringLiteral("Print")));
    const QString cutoff = now().date().addDays(-30).toString(QStringLiteral("yyyyMMdd"));
    int deleted = 0;
    for (const HeldFolder::Entry &e : folder.match("*.PLG", now())) {
        const QString day = e.name.left(e.name.indexOf(u'.'));
        if (day < cutoff && folder.remove(e.name))
            ++deleted;
    }
    return deleted;
}

} // namespace norvik
