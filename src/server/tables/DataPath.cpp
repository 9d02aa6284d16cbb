#include "server/tables/DataPath.h"

#include "FileResolver.h"

#include <QDir>
#include <QFileInfo>

namespace norvik::DataPath {

QString normalise(const QString &path)
{
    QString p = path.trimmed();
    if (p.isEmpty())
        return {};
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}

QString readDataPath(const QString &configDir)
{
    return normalise(Halcyon::readPosPath(configDir));
}

bool writeDataPath(const QString &configDir, const QString &dataPath)
{
    return Halcyon::writePosPath(configDir, dataPath);
}

QString subFolder(const QString &dataPath, const QString &name)
{
    const QStringList entries = QDir(dataPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QString found = name;
    if (!QFileInfo(FileResolver::join(dataPath, name)).isDir()) {
        for (const QString &e : entries)
            if (e.compare(name, Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
    }
    return FileResolver::join(dataPath, found) + u'/';
}

bool makeFolders(const QString &dataPath, const std::function<void(const QString &)> &fail)
{
    if (dataPath.isEmpty())
        return false;
    bool ok = true;
    for (const char *name : {"Print", "Table", "Debug", "Hirum"}) {
        const QString folder = subFolder(dataPath, QString::fromLatin1(name));
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkdir(folder)) {
            ok = false;
            if (fail)
                fail(folder);
        }
    }
    return ok;
}

} // namespace norvik::DataPath
