/*
 * Keeps the data path and the server name in two ini files under the program folder and decides
 * whether they are enough to start with. read() and write() use the same sections and keys, so
 * each finds what the other stored.
 */
#include "StartPaths.h"

#include "FileResolver.h"
#include "IniFile.h"

#include <QFileInfo>

namespace norvik::StartPathFiles {

QString halcyonFile(const QString &programFolder)
{
    return FileResolver::join(programFolder, QStringLiteral("Halcyon.cfg"));
}

QString serverIniFile(const QString &programFolder)
{
    return FileResolver::join(programFolder, QStringLiteral("Server.INI"));
}

StartPaths read(const QString &programFolder)
{
    StartPaths p;
    p.dataPath = readProfileString(halcyonFile(programFolder), "Alias", "POSPATH");
    p.server = readProfileString(serverIniFile(programFolder), "Store", "Server");
    return p;
}

bool needDialog(const StartPaths &paths)
{
    if (paths.server.trimmed().isEmpty() || paths.dataPath.trimmed().isEmpty())
        return true;
    if (!QFileInfo(paths.dataPath).isDir())
        return true;
    return !FileResolver::exists(paths.dataPath, QStringLiteral("PosSetup.DBF"));
}

bool write(const QString &programFolder, const StartPaths &paths)
{
    bool ok = writeProfileString(serverIniFile(programFolder), "Store", "Server", paths.server);
    // The call stands before "&& ok" so that the second file is written even when the first
    // failed.
    ok = writeProfileString(halcyonFile(programFolder), "Alias", "POSPATH", paths.dataPath) && ok;
    return ok;
}

QString serverAddress(const QString &programFolder)
{
    // Falls back to localhost, whereas read() passes no default.
    return readProfileString(serverIniFile(programFolder), "Store", "Server", QStringLiteral("localhost"));
}

} // namespace norvik::StartPathFiles
