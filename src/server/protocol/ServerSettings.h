#pragma once

#include "core/IniFile.h"

#include <QString>
#include <mutex>

namespace norvik {

// The server's settings in Server.Ini of the data folder. Every read takes the file as it is on
// disk and every write rewrites it at once (Windows profile semantics), so the sender thread, the
// settings dialog and an operator editing the file all see one state. Safe from any thread.
class ServerSettings {
public:
    struct Vardo {
        bool enabled = false;
        int freq = 0;
        QString server;
        QString login = QStringLiteral("Anonymous");
        QString password;       // plain text
        bool passwordOk = true; // false: a protected value that cannot be read (key missing)
    };

    // dataPath ends with "/"; configDir holds the password key.
    explicit ServerSettings(QString dataPath = {}, QString configDir = {});
    ServerSettings(const ServerSettings &) = delete;
    ServerSettings &operator=(const ServerSettings &) = delete;

    void setDataPath(const QString &dataPath);
    QString dataPath() const;
    void setConfigDir(const QString &configDir);
    // Server.Ini in the spelling found in the data folder; empty without a data folder.
    QString fileName() const;

    // Reads never follow a link nor wait on a FIFO; a file not read gives every key its default, and
    // a write refuses it. problem (when given) says why Server.Ini is there but was not read (a link,
    // a FIFO, a folder: "<path> is not a regular file"); empty when it was read or is missing.
    QString readString(const QString &section, const QString &key, const QString &def = {},
                       QString *problem = nullptr) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    // A whole number above 0; a missing key gives def, any other text gives def and a status-log line.
    int readPositive(const QString &section, const QString &key, int def) const;
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);

    // [SQL] Refresh, default false: rebuild the SQL item data at start-up.
    bool sqlRefresh() const;
    bool setSqlRefresh(bool on);
    // [UI] Autohide, default true: hide the window to the tray when going online.
    bool autohide() const;
    bool setAutohide(bool on);

    // [VardoBI] Enabled, Freq, Server, Login and Password.
    Vardo vardo() const;
    // Writes the five keys, the password in its protected form. False when the file or the key
    // cannot be written (errorText says why).
    bool setVardo(const Vardo &v, QString *errorText = nullptr);

private:
    QString fileNameLocked() const;
    // The file as it is now; a new reason for not reading it goes to the status log once.
    IniFile loadLocked(const QString &file, QString *error = nullptr) const;

    mutable std::mutex m_mutex;
    QString m_dataPath;
    QString m_configDir;
};

} // namespace norvik
