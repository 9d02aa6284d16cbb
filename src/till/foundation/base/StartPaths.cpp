/*
 * Loads, judges and saves the two start values. A caller reads them, asks needDialog whether they
 * will do, and passes corrected ones to write.
 */
#include "StartPaths.h"

#include "core/FileResolver.h"
#include "core/Halcyon.h"
#include "core/IniFile.h"

namespace norvik::StartPathFiles {

QString serverIniFile(const QString &programFolder)
{
    return FileResolver::join(programFolder, QStringLiteral("Server.INI"));
}

StartPaths read(const QString &programFolder)
{
    StartPaths p;
    p.dataPath = Halcyon::readPosPath(programFolder);
    // No default is given, so a missing address stays blank and needDialog notices it; "localhost"
    // would hide the gap.
    p.server = readProfileString(serverIniFile(programFolder), "Store", "Server");
    return p;
}

bool needDialog(const StartPaths &paths)
{
    if (paths.server.trimmed().isEmpty() || paths.dataPath.trimmed().isEmpty())
        return true;
    return !Halcyon::isDataFolder(paths.dataPath);
}

bool write(const QString &programFolder, const StartPaths &paths)
{
    bool ok = writeProfileString(serverIniFile(programFolder), "Store", "Server", paths.server);
    // The call stands before "&& ok" so that the folder is still written when the server address
    // failed.
    ok = Halcyon::writePosPath(programFolder, paths.dataPath) && ok;
    return ok;
}

QString serverAddress(const QString &programFolder)
{
    return readProfileString(serverIniFile(programFolder), "Store", "Server", QStringLiteral("localhost"));
}

} // namespace norvik::StartPathFiles
