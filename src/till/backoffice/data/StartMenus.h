#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class FoundationModules;
class TPosClerk;

// The start screen's Reports and Utilities menus without windows: which report items a clerk sees
// and their captions (items 1 to 6 named by the first rows of REPORTS.DBF), and the maintenance
// actions of the utilities menu: the server's REINDEX, the stock and item update import (from the
// data folder or a folder the user picked), the zip backup of the data folder, the reindex of the
// data folder run by the server's own code inside the till, and the bug tracker switch. Boxes go
// to the till's user side. Main thread; the modules and the clerk outlive the object.
class TStartMenus {
public:
    // The reports menu's items in menu order; 1 to 6 are the report runs of that kind.
    static constexpr int ReportItemCount = 14;
    static const QStringList &DefaultReportCaptions();
    // Shared Store:UpdatePath while it was never written.
    static constexpr const char *DefaultUpdatePath = "c:\\";

    TStartMenus(FoundationModules &Foundation, TPosClerk &Clerk);

    // Makes Code (trimmed) current for the reports menu. False, and nothing to show, for a blank or
    // unknown code (silently) and for a training clerk (after its refusal box); the clerk made
    // current stays current.
    bool ReportClerk(const QString &Code);
    // The captions of the items, 1 to 6 from RNAME of REPORTS.DBF's first six rows (fewer rows
    // leave the later ones); a missing or unreadable table leaves the defaults and logs a line
    // naming the file.
    QStringList ReportCaptions();
    // Item i is shown when the current clerk holds report right i + 1; item 0 (End of Shift
    // Report) never is.
    QList<bool> ReportVisible() const;
    // ReportClerk, then the captions of the items shown (empty after a refusal).
    QStringList ReportItems(const QString &Code);

    // "REINDEX" to the server (time-out 30 seconds, failures not traced); false without an answer.
    bool RebuildIndexes();
    // Imports the stock and item update files of the data folder.
    void UpdateStockAndPLU();
    // Where the update-file dialog opens: Store:UpdatePath while that folder exists, else the data
    // folder; and the file it proposes ("PLUPD" + the store id + ".DBF").
    QString UpdateDialogFolder();
    QString ProposedUpdateFile();
    // The user chose File: its folder goes to Store:UpdatePath and is imported. Throws
    // std::invalid_argument (nothing written) when the file does not exist.
    void UpdateFromFile(const QString &File);

    // Zip backup of the data folder into Target; throws std::runtime_error with the reason, the
    // target then untouched. Progress gets 0..100.
    void Backup(const QString &Target, const std::function<void(int)> &Progress = {});
    // Backup with its outcome said: the box BackupDoneText, or a status-log line with the reason
    // and the box BackupFailedText «Sorry!». True when the zip was written.
    bool BackupWithBox(const QString &Target, const std::function<void(int)> &Progress = {});
    // The name the backup dialog proposes: "PosData YYYY-MM-DD .ZIP".
    static QString BackupFileName(const QDate &Date);
    // The server's reindex of the data folder: the general tables, the housekeeping with the stores
    // of PreLoad.Txt loaded, every loaded store, every loaded stock store; stops at the first error
    // and gives its text (empty on success). The server objects live for the run only. Progress
    // gets the server's progress lines.
    QString Reindex(const std::function<void(const QByteArray &)> &Progress = {});
    // Reindex with its box: "Reindex successful!" «Reindex» or the error «Reindex Failed».
    bool ReindexWithBox(const std::function<void(const QByteArray &)> &Progress = {});

    // The hub's ShowExceptions (every status-log line also a box) and its box.
    void SetBugTracker(bool On);

private:
    QString dataFolder() const;

    FoundationModules &m_foundation;
    TPosClerk &m_clerk;
};

} // namespace norvik
