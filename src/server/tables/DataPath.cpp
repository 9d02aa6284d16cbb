/*
 * Finds the data folder named in the config folder's Halcyon.cfg, tells why it cannot be used, and
 * locates or makes its sub-folders. Reading passes through normalise, so a path from readDataPath
 * is either empty or ends in "/", while writeDataPath hands its text on as given. makeFolders asks
 * subFolder for each path first, so a folder present in another letter case is reused instead of
 * made a second time.
 */
#include "server/tables/DataPath.h"

#include "core/FileResolver.h"
#include "core/UnixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <sys/stat.h>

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

// The tests run from the config file inwards and stop at the first that fails, so the message
// names the cause and not its consequences.
QString problem(const QString &configDir)
{
    const QString cfg = Halcyon::file(configDir);
    if (!QFileInfo(cfg).isFile())
        return QStringLiteral("There is no Halcyon.cfg in %1").arg(QDir::cleanPath(configDir));
    const QString dataPath = readDataPath(configDir);
    if (dataPath.isEmpty())
        return QStringLiteral("There is no [Alias] POSPATH in %1").arg(cfg);
    const QString folder = QDir::cleanPath(dataPath);
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("%1 does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    // On a folder the read permission lists the names and the execute permission reaches the
    // files; both are needed.
    if (!info.isReadable() || !info.isExecutable())
        return QStringLiteral("%1 cannot be read").arg(folder);
    if (!isValid(dataPath))
        return QStringLiteral("%1 has no POSSETUP.DBF - make a new site with: "
                              "Norvik_Server --config-dir %2 --init-site")
            .arg(folder, QDir::cleanPath(configDir));
    return {};
}

QString subFolder(const QString &dataPath, const QString &name)
{
    // The spelling asked for wins when it exists. Otherwise "Print" can find "PRINT", and with no
    // match the given name is kept, which is the one makeFolders then creates.
    QString found = name;
    if (!QFileInfo(FileResolver::join(dataPath, name)).isDir()) {
        // The folders of the data folder itself, never through a link.
        const SharedFolder data(QFile::encodeName(dataPath).toStdString(), true);
        for (const std::string &e : data.names()) {
            struct stat st {};
            const QString entry = QFile::decodeName(QByteArray::fromStdString(e));
            if (entry.compare(name, Qt::CaseInsensitive) == 0 && data.status(e, &st) == 0 && S_ISDIR(st.st_mode)) {
                found = entry;
                break;
            }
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
        // mkdir makes the name itself and follows nothing planted there (it then fails).
        if (!QDir().mkdir(folder)) {
            ok = false;
            if (fail)
                fail(folder);
        }
    }
    return ok;
}

} // namespace norvik::DataPath
