/*
 * Keeps the till's program folder and the one configuration object read from the ini file in it.
 * Config() builds that object on first use from ProgramFolder(), so SetProgramFolder must run
 * earlier to have an effect on it, and FreeConfig() saves and drops it. Folder and object have a
 * mutex each; Config() takes the folder's while holding its own, so code that holds the folder's
 * mutex must not call Config().
 */
#include "CliConfig.h"

#include "core/Folders.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace norvik {

namespace {

std::mutex programFolderMutex;
QString storedProgramFolder;

std::mutex configMutex;
std::unique_ptr<tConfig> config;

} // namespace

void SetProgramFolder(const QString &folder)
{
    std::lock_guard lock(programFolderMutex);
    // An empty folder clears the stored one, and the next ProgramFolder() falls back to the state
    // folder.
    storedProgramFolder = folder.isEmpty() ? QString() : Folders::withSlash(QDir::cleanPath(folder));
}

QString ProgramFolder()
{
    std::lock_guard lock(programFolderMutex);
    if (storedProgramFolder.isEmpty())
        storedProgramFolder = Folders::withSlash(Folders::tillStateDir());
    return storedProgramFolder;
}

tConfig::tConfig(const QString &folder)
    : m_programFolder(Folders::withSlash(folder)), m_fileName(m_programFolder + QStringLiteral("ClientConfig.ini"))
{
    IniFile ini;
    // A missing file leaves the object writable. One that exists but fails to load makes Save()
    // refuse, so the values set here cannot replace its contents.
    if (!ini.load(m_fileName) && QFileInfo::exists(m_fileName))
        m_readable = false;

    DebugEnabled = ini.readBool("Debug", "Enabled", false);
    DebugPath = ini.readString("Debug", "Path", m_programFolder + QStringLiteral("debug/"));
    // A Windows or relative folder cannot hold the log here.
    if (!QDir::isAbsolutePath(DebugPath) || DebugPath.contains(u'\\'))
        DebugPath = m_programFolder + QStringLiteral("debug/");
    HospitalityTimeOut = ini.readInteger("HospitalityDone", "TimeOut", 10000);
    ShowItemCountPanel = ini.readBool("MainMenu", "ShowItemCountPanel", false);
    DisableOnPay = ini.readBool("MainMenu", "DisableOnPay", true);
    DisableOnProcessMenu = ini.readBool("MainMenu", "DisableOnProcessMenu", true);
    AllowManualWeighItem = ini.readBool("SellGrid", "AllowManualWeighItem", false);
    FreqShopCredAccrue = ini.readBool("Payment", "FreqShopCredAccrue", false);
    AllowPriceLevelChange = ini.readBool("ClerkDefaults", "AllowPriceLevelChange", false);
    CheckCurrentClerkID = ini.readBool("ClerkDefaults", "CheckCurrentClerkID", true);
    PriceBreakEnabled = ini.readBool("General", "PriceBreak_Enabled", true);

    // Needs DebugPath settled first. Without a terminal id the name is STATUS.TXT; a later call
    // with "07" makes it STATUS07.TXT.
    SetStatusFileName(QString());
}

bool tConfig::Save() const
{
    if (!m_readable)
        return false;
    IniFile ini;
    // Loaded afresh so that the file's other keys and lines go into the save along with the values
    // below.
    ini.load(m_fileName);
    ini.writeBool("Debug", "Enabled", DebugEnabled);
    ini.writeString("Debug", "Path", DebugPath);
    ini.writeInteger("HospitalityDone", "TimeOut", HospitalityTimeOut);
    ini.writeBool("MainMenu", "ShowItemCountPanel", ShowItemCountPanel);
    ini.writeBool("MainMenu", "DisableOnPay", DisableOnPay);
    ini.writeBool("MainMenu", "DisableOnProcessMenu", DisableOnProcessMenu);
    ini.writeBool("SellGrid", "AllowManualWeighItem", AllowManualWeighItem);
    ini.writeBool("Payment", "FreqShopCredAccrue", FreqShopCredAccrue);
    ini.writeBool("ClerkDefaults", "AllowPriceLevelChange", AllowPriceLevelChange);
    ini.writeBool("ClerkDefaults", "CheckCurrentClerkID", CheckCurrentClerkID);
    ini.writeBool("General", "PriceBreak_Enabled", PriceBreakEnabled);
    // It holds the mail account's password: the terminal's user alone reads it.
    return ini.saveAs(m_fileName, 0600);
}

QString tConfig::debugFolder() const
{
    return Folders::withSlash(DebugPath);
}

void tConfig::SetStatusFileName(const QString &termId)
{
    const QString folder = debugFolder();
    QDir().mkpath(folder);
    std::lock_guard lock(m_mutex);
    m_statusFileName = folder + QStringLiteral("STATUS") + termId + QStringLiteral(".TXT");
}

QString tConfig::StatusFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_statusFileName;
}

tConfig &Config()
{
    std::lock_guard lock(configMutex);
    if (!config)
        config = std::make_unique<tConfig>(ProgramFolder());
    return *config;
}

void FreeConfig()
{
    std::unique_ptr<tConfig> old;
    {
        // Only the move happens under the lock. The file is written after its release, so a call
        // to Config() does not wait for the disk. References handed out earlier are dead once this
        // function returns.
        std::lock_guard lock(configMutex);
        old = std::move(config);
    }
    if (old)
        old->Save();
}

} // namespace norvik
