#pragma once

#include "server/protocol/DataType.h"
#include "server/protocol/LockOrder.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace norvik {

// Runs every complete request: selects the command family by field 1, answers the general commands
// (NOW, GLOBAL, VERS, NAME, REINDEX, BACKUP, HELP) itself and sends the reply. The other families
// register their handlers.
class TRequestDispatcher {
public:
    using FamilyHandler = std::function<void(TSvrRxTx &)>;
    // One part of the reindex of all data; returns the first error text, empty on success.
    using ReindexStep = std::function<QByteArray(TSvrRxTx *)>;
    enum class ReindexPart { General, Stores, Stock };
    // The archive of old sales: sends its own progress and status lines.
    using ArchiveRun = std::function<void(TSvrRxTx &, int days)>;

    TRequestDispatcher();
    ~TRequestDispatcher();
    TRequestDispatcher(const TRequestDispatcher &) = delete;
    TRequestDispatcher &operator=(const TRequestDispatcher &) = delete;

    // The server's main lock: transaction and order numbers, REINDEX, BACKUP and a change of data
    // folder. The thread that holds it may take it again.
    static TRankedMutex &MainLock();

    void SetDataPath(const QString &folder);
    QString DataPath() const;
    // Request and reply trace in the status log ("Debug"/"Enabled" of ServerConfig.ini).
    void SetDebug(bool on);
    bool Debug() const;

    // word is field 1 in upper case, such as "TABLE".
    void RegisterFamily(const QByteArray &word, FamilyHandler handler);
    void SetReindexStep(ReindexPart part, ReindexStep step);
    void SetArchive(ArchiveRun run);

    // The connection list's request handler; also runs socketless objects, whose reply is not sent.
    void DispatchRequest(TSvrRxTx &connection);
    // The debug command box: text (several lines allowed) dispatched on the socketless object.
    void DebugCommand(const QByteArray &text);
    // The socketless object of window messages and debug commands.
    TSvrRxTx &AtomMessage() { return m_atomMessage; }

    // Reindex of all data; the first error text, empty on success.
    QByteArray ReindexAll(TSvrRxTx *connection);

    static QByteArray VersionText();

    void Net_Now(TSvrRxTx &c);
    void Net_Global(TSvrRxTx &c);
    void Global_Trans(TSvrRxTx &c);
    void Global_Pizza(TSvrRxTx &c);
    void Net_Vers(TSvrRxTx &c);
    void Net_Name(TSvrRxTx &c);
    void Net_Reindex(TSvrRxTx &c);
    void Net_Backup(TSvrRxTx &c);

private:
    void NextNumber(TSvrRxTx &c, const char *field, qint64 wrapAt, const QByteArray &prefix);
    FamilyHandler Family(const QByteArray &word) const;
    void relativeToDataFolder(QList<QByteArray> &lines) const;

    mutable std::mutex m_mutex;
    QString m_dataPath;
    std::atomic<bool> m_debug{false};
    std::map<QByteArray, FamilyHandler> m_families;
    std::map<ReindexPart, ReindexStep> m_reindex;
    ArchiveRun m_archive;
    TSvrRxTx m_atomMessage;
};

// A decimal integer with an optional sign, as the protocol's numbers are written; ConversionError
// "'text' is not a valid integer value" otherwise.
qint64 StrToInt(const QByteArray &text);

} // namespace norvik
