#pragma once

// The background refresh of single items named by the server's pushes. Each queued item number is
// downloaded first (PLU_Item_Delete, PLU_Item, PLU_Stock rows of the key); then, in one transaction
// of the thread's own connection to the cache file, the key's local rows are replaced by them. A
// failure keeps the old rows and retries the item after 1, 2, 4 ... 60 s; after 10 tries it is
// dropped with a log line.

#include "till/foundation/base/KavTypes.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace norvik {

class TPLUUpdateThread {
public:
    static constexpr int MaxItemLength = 16;
    static constexpr int MaxTries = 10;

    using PathSource = std::function<TSendQueryEvent()>;
    using StoreSource = std::function<QString()>;

    // Starts the thread. cacheFile: the cache database; path: the server request path at the time
    // of each refresh; store: the terminal's store number (thread-safe).
    TPLUUpdateThread(QString cacheFile, PathSource path, StoreSource store);
    // Stops the thread (at most one refresh in progress is finished) and waits for it.
    ~TPLUUpdateThread();
    TPLUUpdateThread(const TPLUUpdateThread &) = delete;
    TPLUUpdateThread &operator=(const TPLUUpdateThread &) = delete;

    // Queues an item number; false (logged) for an empty one, one over 16 characters or one holding
    // the broken bar, CR or LF. Any thread.
    bool Queue(const QString &Item);
    // The next item due, taken from the queue; empty when none is due.
    QString NextQueued();
    // Items waiting (due or not).
    int Pending() const;
    bool Running() const;
    // Refreshes one item now on the calling thread; false when it failed.
    bool Refresh(const QString &Item);

    // While held, the thread holds no connection to the cache file and opens none.
    std::unique_lock<std::mutex> Pause() { return std::unique_lock<std::mutex>(m_workMutex); }

    // Retry delays, for tests (1 s by default, doubling up to 60 s).
    void SetRetryBase(std::chrono::milliseconds Base) { m_retryBase = Base; }
    // The longest sleep while nothing is due, for tests (500 ms by default); from the next sleep on.
    void SetIdleWait(std::chrono::milliseconds Wait);
    // Called on the thread after each refresh, once its rows are stored or its failure is logged
    // and the item requeued or dropped; for tests. Any thread.
    void SetOnRefreshDone(std::function<void()> Hook);

private:
    struct Entry {
        QString item;
        int tries = 0;
        std::chrono::steady_clock::time_point due;
    };
    void Execute();
    void requeue(Entry entry);

    QString m_cacheFile;
    PathSource m_path;
    StoreSource m_store;
    std::chrono::milliseconds m_retryBase{1000};
    std::chrono::milliseconds m_idleWait{500};

    mutable std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;
    bool m_stop = false;
    bool m_running = false;
    Entry m_current;
    std::function<void()> m_onRefreshDone;

    std::mutex m_workMutex;
    std::thread m_thread;
};

} // namespace norvik
