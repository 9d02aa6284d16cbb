#pragma once

// The item loader (TS_PLU): copies a store's item table PLU__<store>.DBF into the item database,
// whole (full load, which also refreshes the store's seed database) or item by item (the modified
// pass over the items queued by item-change requests), and its worker tPLUThread, which runs the
// passes and tells the terminals of the push port which stores changed ("STORE¦<s>¦PLU_MANY").

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace norvik {

class TSeedUpdate;
class TSQLiteDB;
class TSrvDMS;
class TSvrRxTx;

namespace dbf {
class DbfTable;
}

// The loader's three prepared inserts (item, stock, count-down) over one open item table.
class TItemInserter {
public:
    TItemInserter(TSQLiteDB &db, const dbf::DbfTable &table);
    ~TItemInserter();
    TItemInserter(const TItemInserter &) = delete;
    TItemInserter &operator=(const TItemInserter &) = delete;
    // Inserts the table's current row as the full load does.
    void InsertItem(const QByteArray &store);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// An item number that cannot be queued: "Item number must be 1 to 16 characters : <item>".
class EItemNumber : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TS_PLU;

// The loader's worker: every 50 ms either one round of modified passes (when something was queued,
// or a failed pass is due again 5 s after it failed) or one store's change notice.
class tPLUThread {
public:
    using Push = std::function<void(const QByteArray &line)>;
    static constexpr std::chrono::milliseconds Tick{50};
    static constexpr std::chrono::seconds RetryAfter{5};

    tPLUThread(TS_PLU &loader, Push push);
    ~tPLUThread();
    tPLUThread(const tPLUThread &) = delete;
    tPLUThread &operator=(const tPLUThread &) = delete;

    void Wake() { m_pending = true; }
    // Rounds begun so far; one round sends at most one notice.
    int Rounds() const { return m_rounds; }
    // Asks the thread to end and waits for it.
    void Stop();
    bool Running() const { return m_running; }

private:
    void Execute();
    void ProcessPending();
    void NotifyNext();

    TS_PLU &m_loader;
    Push m_push;
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_rounds{0};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleep;
    QList<QByteArray> m_notices;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_retryAt{};
    std::chrono::steady_clock::time_point m_lastNotice{};
    std::thread m_thread;
};

class TS_PLU {
public:
    static constexpr int FullLoadCommitEvery = 500;

    // With a push the worker starts at once; without one no worker runs (passes are run by hand).
    TS_PLU(TSrvDMS &dms, tPLUThread::Push push);
    ~TS_PLU();
    TS_PLU(const TS_PLU &) = delete;
    TS_PLU &operator=(const TS_PLU &) = delete;

    // The data folder changed: the item database follows it.
    void Reopen(const QString &dataPath);

    // Full load of a store: its rows are replaced from PLU__<store>.DBF in item-number order and its
    // seed database is rebuilt. Progress lines go to target.
    void LoadStore(TSvrRxTx *target, const QByteArray &store);
    // The same into a seed update that the caller finishes (ReloadStore).
    void LoadStoreRows(TSvrRxTx *target, const QByteArray &store, TSeedUpdate &seed);

    // Queues items for the modified pass. A blank item or one over 16 characters after trimming is
    // refused with EItemNumber (QueueMany queues none then); a bad store number with
    // std::runtime_error.
    void QueueOne(const QByteArray &store, const QByteArray &item);
    void QueueMany(const QByteArray &store, const QList<QByteArray> &items);
    int QueuedCount() const;

    // One modified pass: true when it did work, with store set to the store reloaded (empty when only
    // unusable entries were dropped). Everything it changes commits together or not at all.
    bool ProcessModified(QByteArray &store);
    void Wake();
    // The worker's rounds so far (0 without a worker).
    int WorkerRounds() const;
    // Stops the worker and waits for it; later queue calls only queue.
    void Stop();

    // The item number trimmed; EItemNumber when it is blank or over 16 characters.
    static QByteArray CheckItemNumber(const QByteArray &item);
    // Trimmed and padded on the left with blanks to 16 characters.
    static QByteArray PaddedItemNumber(const QByteArray &item);
    // The same, upper case.
    static QByteArray NormalizeItemNumber(const QByteArray &item);
    // NormalizeItemNumber written into out (its room kept from call to call).
    static void NormalizeItemNumberInto(QByteArrayView item, QByteArray &out);

private:
    struct Entry {
        QByteArray store;
        QByteArray item;
    };
    void drainQueue();
    void dropStore(const QByteArray &storeField, const QByteArray &why);

    TSrvDMS &m_dms;
    mutable std::mutex m_queueMutex;
    std::deque<Entry> m_queue;
    std::unique_ptr<tPLUThread> m_worker;
};

} // namespace norvik
