#pragma once

#include "LockRetry.h"

#include <QString>

namespace norvik {

// One program per folder: an OFD write lock on a lock file in that folder, held for the life of this
// object (or until release). The kernel drops it when the process ends, also on a crash, so a
// crashed program never blocks a restart.
class InstanceLock {
public:
    enum Result { Acquired, Busy, Failed };

    // The server's, in its config folder.
    static QString serverFileName() { return QStringLiteral("KAV_Tillex_Server.lock"); }
    // The till's, in its state folder.
    static QString tillFileName() { return QStringLiteral("KAV_Tillex.lock"); }

    // privateFolder: the folder must not be writable by every user and the lock file must be a
    // regular file of this user (no symbolic link), else Failed without making anything.
    explicit InstanceLock(QString fileName, bool privateFolder = false);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Busy: another holder kept the lock through every try. Failed (with errorText): the folder
    // or the lock file cannot be used. Acquired again at once while held.
    Result acquire(const QString &folder, const LockRetry &wait = LockRetry::Instance,
                   QString *errorText = nullptr);
    void release();
    bool held() const { return m_fd >= 0; }
    const QString &fileName() const { return m_fileName; }

private:
    QString m_fileName;
    bool m_privateFolder;
    int m_fd = -1;
};

} // namespace norvik
