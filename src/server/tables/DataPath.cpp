#include "server/tables/DataPath.h"

#include "FileResolver.h"
#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace norvik::DataPath {

QString halcyonFile(const QString &configDir)
{
    return FileResolver::resolve(configDir, QStringLiteral("Halcyon.cfg"));
}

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
    return normalise(
        readProfileString(halcyonFile(configDir), QStringLiteral("Alias"), QStringLiteral("POSPATH")));
}

bool writeDataPath(const QString &configDir, const QString &dataPath)
{
    return writeProfileString(halcyonFile(configDir), QStringLiteral("Alias"), QStringLiteral("POSPATH"),
                              dataPath);
}

bool isValid(const QString &dataPath)
{
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isDir())
        return false;
    return FileResolver::exists(dataPath, QStringLiteral("POSSETUP.DBF"));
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
