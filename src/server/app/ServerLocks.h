#pragma once

#include "core/InstanceLock.h"

#include <QString>

namespace norvik {

// The locks a server holds for its whole run: one on its config folder and one on its data folder,
// so that two servers never serve one data folder, whichever config folders name it. The data
// folder's lock file holds the process id of its holder, for the message of the one turned away.
class ServerLocks {
public:
    // In the data folder; no table uses the name.
    static QString dataFileName() { return QStringLiteral("SERVER.LCK"); }

    // Makes the config folder when missing and locks it. Returns ExitNormal, or the exit status
    // (already running, config folder not usable) with the sentence to show in error.
    int lockConfig(const QString &configDir, QString &error);
    // Locks the data folder. Returns ExitNormal, or ExitAlreadyRunning ("... already served by
    // another Norvik_Server (process <pid>)") or ExitCannotServe with the sentence in error.
    int lockData(const QString &dataPath, QString &error);
    void release();

private:
    InstanceLock m_config{InstanceLock::serverFileName()};
    InstanceLock m_data{dataFileName()};
};

} // namespace norvik
