#pragma once

#include <QString>

namespace norvik {

// One server per config folder: an OFD write lock on "KAV_Tillex_Server.lock" in that folder.
// The kernel drops the lock when the process ends, so a crashed server never blocks a restart.
class InstanceLock {
public:
    enum Result { Acquired, Busy, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Waits up to waitMs for the lock. Busy: another process holds it. Failed: the file cannot be
    // opened or locked at all.
    Result acquire(const QString &configDir, int waitMs = 200);
    void release();
    bool held() const { return m_fd >= 0; }

    static QString fileName() { return QStringLiteral("KAV_Tillex_Server.lock"); }

private:
    int m_fd = -1;
};

} // namespace norvik
