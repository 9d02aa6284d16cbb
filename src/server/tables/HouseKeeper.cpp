#include "server/tables/HouseKeeper.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "server/tables/DataPath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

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
    QFile f(FileResolver::resolve(m_dataPath, QStringLiteral("PreLoad.Txt")));
    if (!f.open(QIODevice::ReadOnly))
        return stores;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        stores << Cp1252::toUnicode(line.left(3));
    }
    return stores;
}

int HouseKeeper::deleteOldSuspendFiles()
{
    if (m_dataPath.isEmpty())
        return 0;
    const QString folder = DataPath::subFolder(m_dataPath, QStringLiteral("Table"));
    const QDateTime t = now();
    int deleted = 0;
    for (const QString &name : FileResolver::match(folder, QStringLiteral("SUS_*.DBF"))) {
        const QString path = folder + name;
        if (FileAgeSeconds(path, t) > MaxAgeSeconds && QFile::remove(path))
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
    const QString folder = DataPath::subFolder(m_dataPath, QStringLiteral("Print"));
    const QDateTime t = now();
    // Every "*.L??" file names a printer stem (its name up to the first "."); the stem's request
    // files are the stem followed by "L" and two characters.
    QStringList stems;
    QHash<QString, int> deleted;
    for (const QString &name : FileResolver::match(folder, QStringLiteral("*.L??"))) {
        const QString stem = name.left(name.indexOf(u'.') + 1);
        const QString key = stem.toUpper();
        if (!deleted.contains(key)) {
            stems << stem;
            deleted.insert(key, 0);
        }
        const QString rest = name.mid(stem.size());
        if (rest.size() != 3 || rest.at(0).toUpper() != u'L')
            continue;
        if (FileAgeSeconds(folder + name, t) > MaxAgeSeconds && QFile::remove(folder + name))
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
    const QString folder = DataPath::subFolder(m_dataPath, QStringLiteral("Print"));
    const QString cutoff = now().date().addDays(-30).toString(QStringLiteral("yyyyMMdd"));
    int deleted = 0;
    for (const QString &name : FileResolver::match(folder, QStringLiteral("*.PLG"))) {
        const QString day = name.left(name.indexOf(u'.'));
        if (day < cutoff && QFile::remove(folder + name))
            ++deleted;
    }
    return deleted;
}

} // namespace norvik
