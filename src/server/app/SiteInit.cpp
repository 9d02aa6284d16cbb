// Preparation of a new site's data folder.
#include "server/app/SiteInit.h"

#include "server/tables/DataPath.h"
#include "FileResolver.h"
#include "Folders.h"
#include "server/app/ServerLocks.h"
#include "server/app/ServerRun.h"
#include "server/tables/SrvDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace norvik {

namespace {

bool validStore(const QString &store)
{
    if (store.size() != 3)
        return false;
    for (QChar c : store)
        if (!(c.isDigit() || (c >= u'A' && c <= u'Z')) || c.unicode() > 127)
            return false;
    return true;
}

// Store numbers already listed in PreLoad.Txt (the first three characters of each line).
QStringList preloadStores(const QString &file)
{
    QStringList stores;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return stores;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            stores << QString::fromLatin1(line.left(3)).toUpper();
    }
    return stores;
}

} // namespace

int InitSite(const QString &configDir, const QStringList &storesGiven,
             const std::function<void(const QString &)> &report)
{
    QStringList stores;
    for (const QString &s : storesGiven.isEmpty() ? QStringList{QStringLiteral("100")} : storesGiven) {
        const QString store = s.trimmed().toUpper();
        if (!validStore(store)) {
            std::fprintf(stderr, "Store number \"%s\" must be three letters or digits\n", qPrintable(s));
            return ExitBadCommandLine;
        }
        if (!stores.contains(store))
            stores << store;
    }

    const QString dataPath = DataPath::readDataPath(configDir);
    if (dataPath.isEmpty()) {
        std::fprintf(stderr, "%s names no data folder ([Alias] POSPATH)\n",
                     qPrintable(Halcyon::file(configDir)));
        return ExitNoDataPath;
    }
    int made = 0;
    if (!QFileInfo(dataPath).isDir()) {
        if (!QDir().mkpath(dataPath)) {
            std::fprintf(stderr, "Could not make the data folder %s\n", qPrintable(dataPath));
            return ExitNoDataPath;
        }
        report(QStringLiteral("Made the data folder ") + dataPath);
        ++made;
    }

    // No table is made while a server serves the folder.
    ServerLocks dataLock;
    QString error;
    if (const int status = dataLock.lockData(dataPath, error); status != ExitNormal) {
        std::fprintf(stderr, "%s; the site was not prepared.\n", qPrintable(error));
        return status;
    }

    TSrvDM dm;
    dm.SetDataPath(dataPath);
    bool generalMade = false;
    try {
        for (const TableDef &def : GeneralTableDefs()) {
            if (dm.CreateFromSite(def, QString::fromStdString(def.file))) {
                report(QStringLiteral("Created ") + QString::fromStdString(def.file));
                generalMade = true;
                ++made;
            }
        }
        for (const QString &store : stores) {
            for (const TableDef &def : StoreTableDefs()) {
                const QString file = QString::fromStdString(def.fileFor(store.toStdString()));
                if (dm.CreateFromSite(def, file)) {
                    report(QStringLiteral("Created ") + file);
                    ++made;
                }
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return ExitNoDataPath;
    }

    const QString preload = FileResolver::resolve(dataPath, QStringLiteral("PreLoad.Txt"));
    const QStringList listed = preloadStores(preload);
    QByteArray add;
    for (const QString &store : stores)
        if (!listed.contains(store))
            add += store.toLatin1() + "\r\n";
    if (!add.isEmpty()) {
        QFile f(preload);
        QByteArray before;
        if (f.open(QIODevice::ReadOnly)) {
            before = f.readAll();
            f.close();
        }
        if (!before.isEmpty() && !before.endsWith('\n'))
            before += "\r\n";
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(before + add) != before.size() + add.size()) {
            std::fprintf(stderr, "Could not write %s\n", qPrintable(preload));
            return ExitNoDataPath;
        }
        report(QStringLiteral("Added to PreLoad.Txt: ")
               + QString::fromLatin1(add).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(u' '));
        ++made;
    }

    bool indexMissing = false;
    for (const std::string &ntx : GeneralIndexFiles())
        indexMissing = indexMissing || !FileResolver::exists(dataPath, QString::fromStdString(ntx));
    if (generalMade || indexMissing) {
        const QByteArray reindexError = dm.ReindexGeneral(nullptr, true);
        if (!reindexError.isEmpty()) {
            std::fprintf(stderr, "%s\n", reindexError.constData());
            return ExitNoDataPath;
        }
        report(QStringLiteral("Built the general indexes"));
        ++made;
    }
    if (made == 0)
        report(QStringLiteral("Nothing created: the site is complete"));
    return ExitNormal;
}

int RunInitSite(const QString &configArg, const QStringList &stores)
{
    const QString configDir = Folders::serverConfigDir(configArg);
    ServerLocks locks;
    QString error;
    switch (const int status = locks.lockConfig(configDir, error)) {
    case ExitNormal:
        break;
    case ExitAlreadyRunning:
        std::fprintf(stderr, "A server is running with the config folder %s; the site was not prepared.\n",
                     qPrintable(configDir));
        return status;
    default:
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return status;
    }
    return InitSite(configDir, stores, [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
}

} // namespace norvik
