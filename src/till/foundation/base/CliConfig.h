#pragma once

#include <QString>
#include <atomic>
#include <mutex>

namespace norvik {

// The till's program folder ("beside the program"): its state folder, always ending in "/".
// It holds ClientConfig.ini, Server.INI, Halcyon.cfg and Media/.
void SetProgramFolder(const QString &folder);
QString ProgramFolder();

// ClientConfig.ini of the program folder. Every key is read when the object is made and written
// back when the program ends, so the file always ends up holding all keys. Other lines of the file
// are kept. A file that exists but cannot be read is never overwritten.
class tConfig {
public:
    explicit tConfig(const QString &programFolder);
    tConfig(const tConfig &) = delete;
    tConfig &operator=(const tConfig &) = delete;

    // Writes every key back; false when the file was unreadable or could not be written.
    bool Save() const;

    // "Debug"/"Path" with a trailing "/", then "STATUS", the terminal id and ".TXT"; the folder is
    // made when missing. Safe from any thread.
    void SetStatusFileName(const QString &termId);
    QString StatusFileName() const;

    QString FileName() const { return m_fileName; }

    // [Debug]
    std::atomic<bool> DebugEnabled{false};
    QString DebugPath;
    // [HospitalityDone]
    int HospitalityTimeOut = 10000;
    // [MainMenu]
    bool ShowItemCountPanel = false;
    bool DisableOnPay = true;
    bool DisableOnProcessMenu = true;
    // [SellGrid]
    bool AllowManualWeighItem = false;
    // [Payment]
    bool FreqShopCredAccrue = false;
    // [ClerkDefaults]
    bool AllowPriceLevelChange = false;
    bool CheckCurrentClerkID = true;
    // [General]
    bool PriceBreakEnabled = true;

private:
    QString debugFolder() const;

    QString m_programFolder;
    QString m_fileName;
    bool m_readable = true;
    mutable std::mutex m_mutex;
    QString m_statusFileName;
};

// The configuration of this process, made on the first call.
tConfig &Config();
// Writes the configuration back and frees it (program end); the next Config() reads afresh.
void FreeConfig();

} // namespace norvik
