#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

// The file clean-up done whenever the data folder is applied: old parked-sale transfer files,
// old print request files and print logs older than 30 days; and the list of stores to pre-load.
class HouseKeeper {
public:
    using Clock = std::function<QDateTime()>;
    using Log = std::function<void(const QString &)>;

    explicit HouseKeeper(QString dataPath, Log log = {}, Clock clock = {});

    // Whole seconds since the file was last written; 0 when it does not exist.
    static qint64 FileAgeSeconds(const QString &path, const QDateTime &now);

    // The first three characters of every non-empty line of PreLoad.Txt; empty without the file.
    QStringList preloadStores() const;
    // SUS_*.DBF in Table/ older than a day; logs "Deleted n old suspend file(s)." when any.
    int deleteOldSuspendFiles();
    // For each printer stem with a request file (*.L??) in Print/, the stem's request files older
    // than a day; logs "Deleted n file(s) for printer <stem>." per stem that lost any.
    int deleteOldPrintFiles();
    // Print logs (*.PLG) whose name before the first "." sorts before the date 30 days ago.
    int deleteOldPrintLogs();

    static constexpr qint64 MaxAgeSeconds = 86400;

private:
    QDateTime now() const;
    void log(const QString &text) const;

    QString m_dataPath;
    Log m_log;
    Clock m_clock;
};

} // namespace norvik
