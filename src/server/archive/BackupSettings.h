#pragma once

#include <QString>

namespace norvik {

// Backup.Ini in the server's config folder, section [Backup]: Primary and Backup (default off) and
// Path, the folder the backup task writes to (default the user's home folder).
class BackupSettings {
public:
    explicit BackupSettings(QString configDir);

    QString fileName() const;
    bool primary() const;
    bool setPrimary(bool on);
    bool backup() const;
    bool setBackup(bool on);
    QString path() const;
    bool setPath(const QString &path);

private:
    QString m_configDir;
};

} // namespace norvik
