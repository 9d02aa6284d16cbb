/*
 * Reads and writes the three settings of the [Backup] section, building an IniFile anew in each
 * getter and setter, so nothing is cached between calls. A setter changes one key and returns the
 * result of save().
 */
#include "server/archive/BackupSettings.h"

#include "core/FileResolver.h"
#include "core/IniFile.h"

#include <QDir>

namespace norvik {

namespace {
const QString Section = QStringLiteral("Backup");
}

BackupSettings::BackupSettings(QString configDir) : m_configDir(std::move(configDir)) {}

QString BackupSettings::fileName() const
{
    return FileResolver::resolve(m_configDir, QStringLiteral("Backup.Ini"));
}

bool BackupSettings::primary() const
{
    return IniFile(fileName()).readBool(Section, QStringLiteral("Primary"), false);
}

bool BackupSettings::setPrimary(bool on)
{
    IniFile ini(fileName());
    ini.writeBool(Section, QStringLiteral("Primary"), on);
    return ini.save();
}

bool BackupSettings::backup() const
{
    return IniFile(fileName()).readBool(Section, QStringLiteral("Backup"), false);
}

bool BackupSettings::setBackup(bool on)
{
    IniFile ini(fileName());
    ini.writeBool(Section, QStringLiteral("Backup"), on);
    return ini.save();
}

QString BackupSettings::path() const
{
    QString home = QDir::homePath();
    // The default ends in a slash, so /home/pos becomes /home/pos/. A stored path comes back as it
    // stands, with or without the slash.
    if (!home.endsWith(u'/'))
        home += u'/';
    return IniFile(fileName()).readString(Section, QStringLiteral("Path"), home);
}

bool BackupSettings::setPath(const QString &path)
{
    IniFile ini(fileName());
    ini.writeString(Section, QStringLiteral("Path"), path);
    return ini.save();
}

} // namespace norvik
