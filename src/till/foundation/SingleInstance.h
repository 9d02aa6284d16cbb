#pragma once

#include <QString>

namespace norvik {

// One till per state folder: an exclusive flock on "KAV_Tillex.lock" in that folder, held for the
// life of this object. The kernel drops it when the process ends, also on a crash.
class SingleInstance {
public:
    enum class Result { Obtained, Running, Failed };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Tries for waitMs. Failed (with errorText) when the folder is world-writable or the
    // lock file cannot be opened.
    Result acquire(const QString &folder, int waitMs = 200, QString *errorText = nullptr);
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace norvik
