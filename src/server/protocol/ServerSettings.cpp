/*
 * Reads and writes Server.Ini without keeping its contents: each call finds the file and loads it
 * again, so changes made on disk are seen at the next read. m_mutex guards the two folder paths
 * and is held through a whole load, change and save. The helpers ending in Locked take no lock of
 * their own and expect the caller to hold it. Without a data path, reads return their defaults and
 * writes fail.
 */
#include "server/protocol/ServerSettings.h"

#include "core/FileResolver.h"
#include "core/IniFile.h"
#include "server/protocol/StatusLog.h"
#include "core/base/VardoPassword.h"

namespace norvik {

ServerSettings::ServerSettings(QString dataPath, QString configDir)
    : m_dataPath(std::move(dataPath)), m_configDir(std::move(configDir))
{
}

void ServerSettings::setDataPath(const QString &dataPath)
{
    std::lock_guard lock(m_mutex);
    m_dataPath = dataPath;
}

QString ServerSettings::dataPath() const
{
    std::lock_guard lock(m_mutex);
    return m_dataPath;
}

void ServerSettings::setConfigDir(const QString &configDir)
{
    std::lock_guard lock(m_mutex);
    m_configDir = configDir;
}

QString ServerSettings::fileNameLocked() const
{
    // An empty name is the sign for "no data folder" that the callers test before loading.
    if (m_dataPath.isEmpty())
        return {};
    return FileResolver::resolve(m_dataPath, QStringLiteral("Server.Ini"));
}

IniFile ServerSettings::loadLocked(const QString &file, QString *error) const
{
    IniFile ini;
    QString why;
    ini.loadShared(file, &why);
    {
        // Logged when the reason changes, whichever settings object read it.
        static std::mutex logged;
        // Shared by all settings objects. A successful read sets it back to empty, so a failure
        // that returns after a good read is logged again, while the same failure on consecutive
        // reads is logged once.
        static QString last;
        std::lock_guard lock(logged);
        if (why != last && !why.isEmpty())
            StatusLog("Server.Ini not read: " + why.toLocal8Bit());
        last = why;
    }
    // Also written on success, as an empty text, so callers can test it without clearing it first.
    if (error)
        *error = why;
    return ini;
}

QString ServerSettings::fileName() const
{
    std::lock_guard lock(m_mutex);
    return fileNameLocked();
}

QString ServerSettings::readString(const QString &section, const QString &key, const QString &def,
                                   QString *problem) const
{
    std::lock_guard lock(m_mutex);
    if (problem)
        problem->clear();
    const QString file = fileNameLocked();
    if (file.isEmpty())
        return def;
    // A value comes back even when the file could not be read. A caller that must tell this from a
    // missing key has to pass problem and look at it.
    return loadLocked(file, problem).readString(section, key, def);
}

int ServerSettings::readInteger(const QString &section, const QString &key, int def) const
{
    std::lock_guard lock(m_mutex);
    const QString file = fileNameLocked();
    if (file.isEmpty())
        return def;
    return loadLocked(file).readInteger(section, key, def);
}

int ServerSettings::readPositive(const QString &section, const QString &key, int def) const
{
    // The lock is taken and released inside readString(), so it is not held while the text is
    // checked and logged.
    const QString text = readString(section, key).trimmed();
    if (text.isEmpty())
        return def;
    bool ok = false;
    const int value = text.toInt(&ok);
    // The digit test refuses "+5", which toInt() would accept. "12" is used; "0", "-3" and "12x"
    // are logged and give def, while a missing or blank value gives def silently.
    if (ok && value > 0 && text[0].isDigit())
        return value;
    StatusLog("Server.Ini [" + section.toLatin1() + "] " + key.toLatin1() + "=" + text.toLatin1()
              + " is not a positive whole number; using " + QByteArray::number(def));
    return def;
}

bool ServerSettings::readBool(const QString &section, const QString &key, bool def) const
{
    std::lock_guard lock(m_mutex);
    const QString file = fileNameLocked();
    if (file.isEmpty())
        return def;
    return loadLocked(file).readBool(section, key, def);
}

bool ServerSettings::writeString(const QString &section, const QString &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    const QString file = fileNameLocked();
    if (file.isEmpty())
        return false;
    QString why;
    IniFile ini = loadLocked(file, &why);
    // Nothing is saved after a failed load, since the file would then be written from contents
    // that were never read.
    if (!why.isEmpty())
        return false;
    ini.writeString(section, key, value);
    return ini.save();
}

bool ServerSettings::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool ServerSettings::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ServerSettings::sqlRefresh() const
{
    return readBool(QStringLiteral("SQL"), QStringLiteral("Refresh"), false);
}

bool ServerSettings::setSqlRefresh(bool on)
{
    return writeBool(QStringLiteral("SQL"), QStringLiteral("Refresh"), on);
}

// On unless the file says otherwise, also when there is no data folder; sqlRefresh() is off in the
// same cases.
bool ServerSettings::autohide() const
{
    return readBool(QStringLiteral("UI"), QStringLiteral("Autohide"), true);
}

bool ServerSettings::setAutohide(bool on)
{
    return writeBool(QStringLiteral("UI"), QStringLiteral("Autohide"), on);
}

ServerSettings::Vardo ServerSettings::vardo() const
{
    const QString section = QStringLiteral("VardoBI");
    Vardo v;
    std::lock_guard lock(m_mutex);
    const QString file = fileNameLocked();
    if (file.isEmpty())
        return v;
    // One load under one lock serves all five keys, so the values belong together even if
    // setVardo() runs in another thread on this object.
    const IniFile ini = loadLocked(file);
    v.enabled = ini.readBool(section, QStringLiteral("Enabled"), false);
    v.freq = ini.readInteger(section, QStringLiteral("Freq"), 0);
    v.server = ini.readString(section, QStringLiteral("Server"));
    v.login = ini.readString(section, QStringLiteral("Login"), QStringLiteral("Anonymous"));
    // The stored password is turned back with the help of the config folder, and passwordOk tells
    // the caller whether that worked. The folder must therefore be the one that setVardo() used.
    v.password = VardoPassword::unprotect(ini.readString(section, QStringLiteral("Password")), m_configDir,
                                          &v.passwordOk);
    return v;
}

bool ServerSettings::setVardo(const Vardo &v, QString *errorText)
{
    const QString section = QStringLiteral("VardoBI");
    std::lock_guard lock(m_mutex);
    const QString file = fileNameLocked();
    if (file.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("No data folder");
        return false;
    }
    QString stored;
    // The password is protected before the file is touched, so a failure here leaves the file as
    // it was, with the reason from protect() in errorText. An empty password skips this step and
    // is stored as empty text.
    if (!v.password.isEmpty()) {
        stored = VardoPassword::protect(v.password, m_configDir, errorText);
        if (stored.isEmpty())
            return false;
    }
    QString why;
    IniFile ini = loadLocked(file, &why);
    // As in writeString(), a file that could not be read is not written; here the caller also gets
    // the reason.
    if (!why.isEmpty()) {
        if (errorText)
            *errorText = why;
        return false;
    }
    ini.writeBool(section, QStringLiteral("Enabled"), v.enabled);
    ini.writeInteger(section, QStringLiteral("Freq"), v.freq);
    ini.writeString(section, QStringLiteral("Server"), v.server);
    ini.writeString(section, QStringLiteral("Login"), v.login);
    ini.writeString(section, QStringLiteral("Password"), stored);
    if (!ini.save()) {
        if (errorText)
            *errorText = QStringLiteral("Cannot write %1").arg(file);
        return false;
    }
    return true;
}

} // namespace norvik
