#pragma once

#include "core/base/Currency.h"
#include "server/protocol/DataType.h"
#include "server/protocol/LockOrder.h"
#include "server/stores/StoreLinks.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace norvik {

namespace dbf {
class DbfTable;
class NtxTable;
} // namespace dbf

// One loaded store: its tables in the data folder (opened per command and closed again, so that the
// terminals can use them too), the locks of its command groups, the reply caches and the hold list.
// Lock order: SuspendLock or ClerkLock, then TableLock; HappyHourLock and CountDownLock are never
// taken while TableLock is held.
class TAStore {
public:
    // Checks, upgrades and if need be reindexes the store's tables, then frees tables left locked
    // ("B") by terminals. Throws when a table is missing or cannot be made ready.
    TAStore(const QByteArray &storeNumber, const QString &dataPath, TStoreLinks links);
    ~TAStore();
    TAStore(const TAStore &) = delete;
    TAStore &operator=(const TAStore &) = delete;

    const QByteArray &StoreNumber() const { return m_store; }
    void SetDataPath(const QString &dataPath);
    QString DataPath() const;

    // Packs and reindexes the sales summary and item tables (and the item-sales archive when
    // present); merges duplicate sales-summary sections. The error text, empty on success.
    QByteArray Reindex(TSvrRxTx *request, bool quiet);

    // Hold list, under TableLock: the peer holding the table (empty: none) and its entry's place.
    QByteArray HeldBy(const QByteArray &name) const;
    int HoldIndex(const QByteArray &name) const;

    // Command families.
    void Net_TrSum(TSvrRxTx &c);
    void Net_Table(TSvrRxTx &c);
    void Net_Clerk(TSvrRxTx &c);

    // Table status.
    void TABLE_GetGroup(TSvrRxTx &c);
    void TABLE_GetAll(TSvrRxTx &c);
    void TABLE_GetOne(TSvrRxTx &c);
    void TABLE_SetOne(TSvrRxTx &c);
    void TABLE_Delete(TSvrRxTx &c);
    void TABLE_Unlock(TSvrRxTx &c);
    void TABLE_Hold(TSvrRxTx &c);
    void TABLE_UnHold(TSvrRxTx &c);
    void TABLE_HoldList(TSvrRxTx &c);
    void TABLE_Init(TSvrRxTx &c);

    // The table-status operations of the parked-sale commands; each takes TableLock and throws
    // EKAVServer on failure.
    struct LockResult {
        bool locked = false;
        char oldStatus = ' ';
        Currency value;
    };
    LockResult IntTABLE_Lock(TSvrRxTx *request, const QByteArray &name);
    // True while the table is locked ("B") or held by anyone, the caller included.
    bool IntTABLE_IsLocked(TSvrRxTx *request, const QByteArray &name);
    // True while a terminal other than the caller holds the table.
    bool IntTABLE_HeldByOther(TSvrRxTx *request, const QByteArray &name);
    bool IntTABLE_Unlock(TSvrRxTx *request, const QByteArray &name, char letter, Currency value);
    // Puts letter and VALUE back exactly as given (undo of a lock), whatever the status is now.
    void IntTABLE_Restore(TSvrRxTx *request, const QByteArray &name, char letter, Currency value);

    // Parked sales (OneStoreParked.cpp). Each command runs under SuspendLock.
    void TABLE_Value(TSvrRxTx &c);
    void TABLE_Clear(TSvrRxTx &c);
    void TABLE_Suspend(TSvrRxTx &c);
    void TABLE_Resume(TSvrRxTx &c);
    void TABLE_Covers(TSvrRxTx &c);
    void TABLE_Transfer(TSvrRxTx &c);
    void TABLE_Names(TSvrRxTx &c);
    void TABLE_Bistro(TSvrRxTx &c);
    enum class MergeMode { Replace, Add };
    struct ParkedRow;
    // The rows of a transfer file (a regular file only; never waits on a FIFO), and its path.
    std::vector<ParkedRow> readTransferFile(const QByteArray &file, QString &path) const;
    // Merges the rows read from the transfer file at path into the parked-sale table; the file
    // goes only after success.
    Currency IntTABLE_Suspend(TSvrRxTx *request, MergeMode mode, const QByteArray &name,
                              const std::vector<ParkedRow> &rows, const QString &path);
    struct ResumeResult {
        QByteArray file;
        Currency total;
    };
    ResumeResult IntTABLE_Resume(TSvrRxTx *request, const QByteArray &name);
    void IntTABLE_Clear(TSvrRxTx *request, const QByteArray &name);
    Currency SuspendedValue(const QByteArray &name);
    int GetCovers(const QByteArray &name);

    // Sales summary.
    void TRSUM_Section(TSvrRxTx &c);
    void TRSUM_Many(TSvrRxTx &c);
    void TRSUM_GetClerks(TSvrRxTx &c, const QByteArray &variant);
    void TRSUM_GetAll(TSvrRxTx &c);
    // "NUMBR¦DESCRIP" of the clerk rows (category 5), active ones only unless all.
    void ClerkList(QList<QByteArray> &target, bool all);
    struct SectionAmounts {
        Currency quantity, dollars, gst, discount, gross;
    };
    // One section's booking, so that it can be taken back: the record (0 until known), its bytes
    // before (empty when appended; the record count before the append then) and as its post
    // writes them (empty before the post), and the amounts added.
    struct SectionUndo {
        std::uint32_t recNo = 0;
        std::string before, written;
        bool posted = false;
        bool appended = false;
        std::uint32_t countBefore = 0;
        SectionAmounts amounts;
    };
    // Adds to the section in the open sales-summary table (appending it when missing), under a
    // record lock. A clerk row (category 5) keeps its name; callers make none (ClerkSectionExists).
    // undo (when given) learns what it changes before it is written.
    void AddToSection(dbf::NtxTable &table, const QByteArray &categ, const QByteArray &numbr,
                      const QByteArray &name, const SectionAmounts &amounts, SectionUndo *undo = nullptr);
    // Takes back the bookings undone lists, newest first, each under its record lock: a field
    // nobody wrote since gets its bytes back, an amount another writer changed since loses only
    // what the booking added; a record appended and not written since is deleted. A pending edit
    // or append is cancelled first; a post that failed before writing is passed over.
    static void TakeBackSections(dbf::NtxTable &table, const std::vector<SectionUndo> &undone);

    // True when the open sales-summary table has a live clerk row for the code.
    static bool ClerkSectionExists(dbf::NtxTable &table, const QByteArray &numbr);
    // "Clerk <code> is not set up; ...": the refusal of a booking for a clerk row that is missing.
    static QByteArray NoClerkText(const QByteArray &numbr);

    // Clerk sign-on.
    void CLERK_All(TSvrRxTx &c);
    void CLERK_On(TSvrRxTx &c);
    void CLERK_Off(TSvrRxTx &c);

    // Store-wide services: countdown items, happy hour, item database refresh and update files.
    void Net_Store(TSvrRxTx &c);
    void STORE_CountDown(TSvrRxTx &c);
    void STORE_CD_Summary(TSvrRxTx &c);
    void STORE_CD_ReduceBy(TSvrRxTx &c);
    void STORE_HappyHour(TSvrRxTx &c);
    void STORE_PLU(TSvrRxTx &c);
    void STORE_Stock(TSvrRxTx &c);
    void STORE_Update(TSvrRxTx &c);
    // The clock of the happy-hour lookup; an empty one is the local time.
    static void SetHappyHourClock(std::function<QDateTime()> clock);
    // Serialises the reads of the one happy-hour table of all stores.
    static TRankedMutex &HappyHourTableLock();

    TRankedMutex TableLock;
    TRankedMutex SuspendLock;
    TRankedMutex ClerkLock;
    TRankedMutex HappyHourLock;
    TRankedMutex CountDownLock;

    TDataCache TrSumCache;
    TDataCache TableCache;
    TDataCache ClerkCache;
    TDataCache CountDownCache;

    // "name¦peer" per held table, in the order added (under TableLock). A hold ends at UNHOLD, at
    // UNLOCK, or after DefaultHoldSeconds ($NORVIK_HOLD_TIMEOUT_MS for tests): a terminal that
    // went away leaves no table held for good.
    mutable QList<QByteArray> HoldList;
    // Under TableLock: the peer whose RESUME made each table busy ("B"), until its status changes
    // again; lost at a restart (the table then shows busy with no one named).
    std::map<QByteArray, QByteArray> OpenedBy;
    static constexpr int DefaultHoldSeconds = 300;
    static qint64 HoldTimeoutMs();
    void AddHold(const QByteArray &name, const QByteArray &peer);
    void RemoveHold(int index);

    // The store's file names ("TRSUM101.DBF", ...).
    QString TrSumFile() const;
    QString StatusFile() const;
    QString SuspendFile() const;
    QString ClerkFile() const;
    QString PluFile() const;
    QString PluUpdFile() const;
    // The folder of the transfer files of parked sales.
    QString TransferFolder() const;
    // The index files of a store's sales-summary table ("TRNUM101.NTX", ...), in the order built.
    static QStringList TrSumIndexFiles(const QByteArray &store);
    // The index files of a store's item table ("PLNUM101.NTX", ...).
    static QStringList PluIndexFiles(const QByteArray &store);

private:
    struct MergeUndo;
    // Waits for SuspendLock, telling the requester each second; then undoes an interrupted replace.
    std::unique_lock<TRankedMutex> takeSuspendLock(TSvrRxTx *request);
    void suspendLocked(TSvrRxTx &c, const QByteArray &prefix, int nameField, MergeMode mode, char status);
    Currency mergeRows(TSvrRxTx *request, MergeMode mode, const QByteArray &name,
                       const std::vector<ParkedRow> &rows, int coversForAll, MergeUndo &undo);
    void undoMerge(MergeUndo &undo);
    // The replace journal beside the parked-sale table; written before a replace changes a row,
    // removed once it is flushed. Under SuspendLock.
    QString replaceJournal() const;
    void writeReplaceJournal(const QByteArray &name, const std::vector<std::uint32_t> &own);
    // Puts the rows of a replace that a kill interrupted back as they were; nothing without a journal.
    void rollBackReplace();
    // Removes transfer files older than ten minutes.
    static void sweepTransferFiles(const QString &folder);
    void openSuspend(dbf::DbfTable &table);
    bool prepareTable(const char *component, const QString &file, const QStringList &indexes,
                      const QString &controlling);
    void freeLockedTables();
    QString pathOf(const QString &file) const;
    std::string nativePath(const QString &file) const;
    QString indexFile(const char *stem) const;

    // Opening a table for one command; the opening of the status, clerk and sales-summary tables
    // clears their reply caches.
    void openStatus(dbf::DbfTable &table, bool exclusive = false);
    void openClerk(dbf::DbfTable &table);
    void openTrSum(dbf::NtxTable &table);

    // Held by a terminal other than the one sending the request.
    bool heldByOther(TSvrRxTx *request, const QByteArray &name) const;
    // STAT as the terminals see it: "B" while anyone holds the table.
    QByteArray shownStatus(const QByteArray &name, const QByteArray &stat) const;
    void mergeDuplicateSections();
    void mergePluUpdate(TSvrRxTx &c);
    // The item table with its eight indexes, ordered by item number (PLNML).
    void openPlu(dbf::NtxTable &table);

    // The transfer files of the latest previews, oldest first; under SuspendLock.
    static constexpr size_t MaxPreviewFiles = 16;
    std::deque<QString> m_previews;
    void dropExpiredHolds() const;
    // When each hold entry was added (ms of m_holdClock), beside HoldList.
    mutable QList<qint64> m_holdSince;
    QElapsedTimer m_holdClock;
    const QByteArray m_store;
    const TStoreLinks m_links;
    mutable std::mutex m_pathMutex;
    QString m_dataPath;
};

} // namespace norvik
