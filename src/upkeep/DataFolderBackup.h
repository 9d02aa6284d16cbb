#pragma once

// The zip backup of a data folder: the server's window and the till's start screen make it.

#include <QDate>
#include <QString>
#include <functional>

namespace norvik {

// Zip backup of the data folder into target: its *.DBF, *.DBT, *.RPT and *.SQD files and PreLoad.TXT
// (any letter case; SQLite databases from snapshots). The zip is made beside the target, read back and
// then renamed to it. Throws std::runtime_error with the reason; the target is then untouched and
// nothing is left behind. progress gets 0..100.
void BackupData(const QString &dataFolder, const QString &target,
                const std::function<void(int)> &progress = {});
// "PosData 2026-12-13 .ZIP".
QString BackupFileName(const QDate &date);
// The boxes at a backup's end: its success naming the zip («BackupDoneCaption»), and its failure
// with the reason BackupData gave («Sorry!»).
inline constexpr char BackupDoneCaption[] = "Backup Data";
QString BackupDoneText(const QString &target);
QString BackupFailedText(const QString &reason);

} // namespace norvik
