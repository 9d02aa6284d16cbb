/*
 * Reads and writes the data folder's path as one profile value, looking the file's spelling up
 * again on each call, and tests whether a path is a usable data folder.
 */
#include "Halcyon.h"

#include "FileResolver.h"
#include "IniFile.h"

#include <QFileInfo>

namespace norvik::Halcyon {

namespace {

const QString Section = QStringLiteral("Alias");
const QString Key = QStringLiteral("POSPATH");

} // namespace

QString file(const QString &folder)
{
    return FileResolver::resolve(folder, QStringLiteral("Halcyon.cfg"));
}

QString readPosPath(const QString &folder)
{
    return readProfileString(file(folder), Section, Key);
}

bool writePosPath(const QString &folder, const QString &dataPath)
{
    return writeProfileString(file(folder), Section, Key, dataPath);
}

bool isDataFolder(const QString &dataPath)
{
    // An empty path or a plain file is turned down before any name lookup.
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isDir())
        return false;
    return FileResolver::exists(dataPath, QStringLiteral("POSSETUP.DBF"));
}

} // namespace norvik::Halcyon
