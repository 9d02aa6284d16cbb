/*
 * Loads and stores one boolean in an INI file; with an empty config folder the flag starts as
 * false and save fails without touching the disk.
 */
#include "server/app/SrvConfig.h"

#include "core/FileResolver.h"
#include "core/IniFile.h"

namespace norvik {

TConfig::TConfig(QString configDir) : m_configDir(std::move(configDir))
{
    // Tests the member, because the parameter has already been moved from.
    if (!m_configDir.isEmpty())
        m_debug = IniFile(fileName()).readBool(QStringLiteral("Debug"), QStringLiteral("Enabled"), false);
}

QString TConfig::fileName() const
{
    if (m_configDir.isEmpty())
        return {};
    return FileResolver::resolve(m_configDir, QStringLiteral("ServerConfig.ini"));
}

bool TConfig::save() const
{
    if (m_configDir.isEmpty())
        return false;
    IniFile ini(fileName());
    ini.writeBool(QStringLiteral("Debug"), QStringLiteral("Enabled"), DebugEnabled());
    return ini.save();
}

} // namespace norvik
