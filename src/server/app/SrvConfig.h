#pragma once

#include <QString>
#include <atomic>

namespace norvik {

// The debug switch: ServerConfig.ini in the server's config folder, [Debug] Enabled (default off).
// Read when made; written back with its current value when the program ends, so the file always
// holds the key after a run.
class TConfig {
public:
    explicit TConfig(QString configDir);
    TConfig(const TConfig &) = delete;
    TConfig &operator=(const TConfig &) = delete;

    bool DebugEnabled() const { return m_debug.load(); }
    void setDebugEnabled(bool on) { m_debug.store(on); }
    QString fileName() const;
    bool save() const;

private:
    QString m_configDir;
    std::atomic<bool> m_debug{false};
};

} // namespace norvik
