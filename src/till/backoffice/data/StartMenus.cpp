/*
 * Carries out the till's back-office commands: choosing the reports a clerk may see, rebuilding
 * indexes, updating stock and PLUs, and backing up the data folder. For reports, ReportClerk loads
 * the code into the shared clerk object and ReportVisible then tests that object's rights, so a
 * clerk must be set first. Captions, rights and visibility are matched purely by position. The
 * methods with a box run the plain operation and turn its outcome into a message.
 */
#include "StartMenus.h"

#include "core/base/ClerkRights.h"
#include "core/base/Cp1252.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "upkeep/DataFolderBackup.h"
#include "upkeep/DataFolderReindex.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace norvik {

namespace {

const QString UpdateSection = QStringLiteral("Store");
const QString UpdateKey = QStringLiteral("UpdatePath");

} // namespace

const QStringList &TStartMenus::DefaultReportCaptions()
{
    // The position in this list is the report's item number, counted from 0, and must agree with
    // ClerkRights::Reports. ReportItems reads an entry for each number below ReportItemCount, so
    // the list may not be shorter than that.
    static const QStringList captions = {
        QStringLiteral("End of Shift Report"),     QStringLiteral("End of Day Report"),
        QStringLiteral("End of Week Report"),      QStringLiteral("End of Month Report"),
        QStringLiteral("End of Year Report"),      QStringLiteral("Custom Report #5"),
        QStringLiteral("Date to Date Report"),     QStringLiteral("Best/Worst Selling Items"),
        QStringLiteral("Paid Out Report"),         QStringLiteral("Print Journal"),
        QStringLiteral("PLU Report"),              QStringLiteral("Outstanding Layby Report"),
        QStringLiteral("Time in Attendance"),      QStringLiteral("Clerk Report"),
    };
    return captions;
}

TStartMenus::TStartMenus(FoundationModules &Foundation, TPosClerk &Clerk) : m_foundation(Foundation), m_clerk(Clerk)
{
}

QString TStartMenus::dataFolder() const
{
    return m_foundation.Paths().DataPath;
}

bool TStartMenus::ReportClerk(const QString &Code)
{
    // A blank code is refused without a box, unlike an unknown clerk or one in training.
    if (Code.trimmed().isEmpty())
        return false;
    try {
        // Changes the clerk object handed to the constructor, so its owner sees the new clerk too.
        m_clerk.SetClerk(Code.trimmed());
    } catch (const EClerk &) {
        m_foundation.Ui().MessageOk(QStringLiteral("The requested clerk does not exist."),
                                    QStringLiteral("Invalid Clerk"));
        return false;
    }
    // Covers a code that SetClerk accepts without throwing but that leaves no clerk number.
    if (m_clerk.Number.trimmed().isEmpty())
        return false;
    if (m_clerk.Has(TClerkRight::Training)) {
        m_foundation.Ui().MessageOk(QStringLiteral("Clerks in training may not generate reports !"),
                                    QStringLiteral("Sorry Mate !"));
        return false;
    }
    return true;
}

QStringList TStartMenus::ReportCaptions()
{
    // A copy, so names read from the table do not alter the shared defaults. Whatever goes wrong
    // below, the menu still gets a full list.
    QStringList captions = DefaultReportCaptions();
    TDM *dm = m_foundation.Data().DataModule();
    if (!dm)
        return captions;
    const QString path = dm->tReports.FilePath();
    try {
        // Thrown only to reach the catch below, so that a missing file, a missing field and a
        // table error are all logged in one place and none stops the menu.
        if (!QFileInfo::exists(path))
            throw std::runtime_error("the file does not exist");
        dbf::DbfTable t;
        t.open(LocalPath(path), dbf::DbfTable::OpenMode::ReadOnly);
        const int field = t.fieldIndex("RNAME");
        if (field < 0)
            throw std::runtime_error("it has no field RNAME");
        t.goTop();
        // The first six rows rename items 1 to 6, so row 1 replaces "End of Day Report". Item 0
        // and items from 7 on keep their defaults, as do those left over when the table has fewer
        // rows.
        for (int item = 1; item <= 6 && !t.eof(); ++item, t.skip()) {
            const std::string_view raw = t.raw(field);
            captions[item] = Cp1252::toUnicode(QByteArrayView(raw.data(), qsizetype(raw.size()))).trimmed();
        }
    } catch (const std::exception &e) {
        dm->Log(QStringLiteral("Report captions: %1 could not be read (%2); the default captions are used")
                    .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(e.what())));
    }
    return captions;
}

QList<bool> TStartMenus::ReportVisible() const
{
    QList<bool> visible;
    // Item 0 is hidden whatever the clerk's rights are, and its entry in Reports is not even read.
    for (int i = 0; i < ReportItemCount; ++i)
        visible << (i > 0 && m_clerk.Has(ClerkRights::Reports[std::size_t(i)].Right));
    return visible;
}

QStringList TStartMenus::ReportItems(const QString &Code)
{
    if (!ReportClerk(Code))
        return {};
    const QStringList captions = ReportCaptions();
    const QList<bool> visible = ReportVisible();
    QStringList shown;
    // Hidden items are left out, so a position in the result is not the item number: if only items
    // 1 and 3 are allowed, item 3 stands at position 1.
    for (int i = 0; i < ReportItemCount; ++i)
        if (visible[i])
            shown << captions[i];
    return shown;
}

bool TStartMenus::RebuildIndexes()
{
    // The till server is asked to do this rebuild, whereas Reindex works on the data folder
    // directly.
    return m_foundation.Server().Tx(QStringLiteral("REINDEX"), 30, false);
}

void TStartMenus::UpdateStockAndPLU()
{
    m_foundation.Store().UpdateStockAndPLU(0, dataFolder());
}

QString TStartMenus::UpdateDialogFolder()
{
    const QString folder =
        m_foundation.Ini().ReadString(UpdateSection, UpdateKey, QString::fromLatin1(DefaultUpdatePath));
    // The remembered folder may be gone, for instance on a removed drive; the data folder is then
    // offered and the setting is left as it is.
    if (!folder.trimmed().isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return dataFolder();
}

QString TStartMenus::ProposedUpdateFile()
{
    return QStringLiteral("PLUPD") + m_foundation.Store().GetStoreID() + QStringLiteral(".DBF");
}

void TStartMenus::UpdateFromFile(const QString &File)
{
    const QFileInfo file(File);
    // A folder is refused as well as a missing file, before the setting is changed.
    if (File.trimmed().isEmpty() || !file.isFile())
        throw std::invalid_argument(QStringLiteral("The update file %1 does not exist").arg(File).toStdString());
    // Only the folder, with a closing separator, is remembered and handed on; the file's name is
    // not passed. The setting is written before the update runs, so UpdateDialogFolder offers this
    // folder next time even if the update throws.
    const QString folder = QDir::toNativeSeparators(file.absolutePath()) + QDir::separator();
    m_foundation.Ini().WriteString(UpdateSection, UpdateKey, folder);
    m_foundation.Store().UpdateStockAndPLU(0, folder);
}

void TStartMenus::Backup(const QString &Target, const std::function<void(int)> &Progress)
{
    BackupData(dataFolder(), Target, Progress);
}

bool TStartMenus::BackupWithBox(const QString &Target, const std::function<void(int)> &Progress)
{
    try {
        Backup(Target, Progress);
    } catch (const std::exception &e) {
        const QString reason = QString::fromLocal8Bit(e.what());
        // The data module may be absent; the failure is then shown in the box but not logged.
        if (TDM *dm = m_foundation.Data().DataModule())
            dm->Log(QStringLiteral("Backup to %1 failed : %2").arg(Target, reason));
        m_foundation.Ui().MessageOk(BackupFailedText(reason), QStringLiteral("Sorry!"));
        return false;
    }
    m_foundation.Ui().MessageOk(BackupDoneText(Target), QLatin1String(BackupDoneCaption));
    return true;
}

QString TStartMenus::BackupFileName(const QDate &Date)
{
    // The qualifier is needed: a plain BackupFileName would find this member first and call itself
    // without end.
    return norvik::BackupFileName(Date);
}

QString TStartMenus::Reindex(const std::function<void(const QByteArray &)> &Progress)
{
    ReindexHooks hooks;
    hooks.Progress = Progress;
    TillUi *ui = &m_foundation.Ui();
    hooks.Message = [ui](const QString &Text, const QString &Caption) { ui->MessageOk(Text, Caption); };
    TDM *dm = m_foundation.Data().DataModule();
    // Captures the pointer even when it is null, so without a data module the log lines are
    // dropped and the reindex still runs.
    hooks.Log = [dm](const QString &Line) {
        if (dm)
            dm->Log(Line);
    };
    return ReindexDataFolder(dataFolder(), hooks);
}

bool TStartMenus::ReindexWithBox(const std::function<void(const QByteArray &)> &Progress)
{
    // The answer is an error text, and an empty one means success.
    const QString error = Reindex(Progress);
    if (error.isEmpty()) {
        m_foundation.Ui().MessageOk(QStringLiteral("Reindex successful!"), QStringLiteral("Reindex"));
        return true;
    }
    m_foundation.Ui().MessageOk(error, QStringLiteral("Reindex Failed"));
    return false;
}

void TStartMenus::SetBugTracker(bool On)
{
    m_foundation.Trace().ShowExceptions = On;
    m_foundation.Ui().MessageOk(On ? QStringLiteral("The Bug Tracker is now enabled.")
                                   : QStringLiteral("The Bug Tracker is now disabled."),
                                QStringLiteral("Info"));
}

} // namespace norvik
