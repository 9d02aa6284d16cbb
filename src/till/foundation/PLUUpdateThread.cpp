/*
 * Keeps single items of the local cache current: a worker thread takes item numbers from a queue,
 * downloads their rows and swaps them into the cache file. Queue only stores an entry and wakes
 * the worker; Execute takes it through NextQueued, runs Refresh, and gives a failed entry to
 * requeue, which sets a later due time. m_queueMutex guards the queue, the entry in hand and the
 * flags, and is not held during a download or database work; m_workMutex guards the use of the
 * cache file.
 */
#include "PLUUpdateThread.h"

#include "core/base/Cp1252.h"
#include "KavDataSQL.h"
#include "KavSQL_PLU.h"
#include "sqlite/XRSQLite.h"
#include "till/foundation/base/TillLog.h"

#include <algorithm>

namespace norvik {

namespace {

// Refresh keeps its pages by position in this array, so its fixed count of 3 has to change
// together with the list.
const QByteArray Tables[] = {"PLU_Item_Delete", "PLU_Item", "PLU_Stock"};

} // namespace

TPLUUpdateThread::TPLUUpdateThread(QString cacheFile, PathSource path, StoreSource store)
    : m_cacheFile(std::move(cacheFile))
    , m_path(std::move(path))
    , m_store(std::move(store))
{
    // Set before the thread starts, so it cannot overwrite the false that Execute stores when it
    // ends.
    m_running = true;
    m_thread = std::thread([this] { Execute(); });
}

TPLUUpdateThread::~TPLUUpdateThread()
{
    {
        std::lock_guard lock(m_queueMutex);
        // Set under the lock, so the worker cannot miss the wake between testing m_stop and
        // falling asleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TPLUUpdateThread::SetIdleWait(std::chrono::milliseconds Wait)
{
    std::lock_guard lock(m_queueMutex);
    m_idleWait = Wait;
}

void TPLUUpdateThread::SetOnRefreshDone(std::function<void()> Hook)
{
    std::lock_guard lock(m_queueMutex);
    m_onRefreshDone = std::move(Hook);
}

bool TPLUUpdateThread::Queue(const QString &Item)
{
    // The checks and the queue see the trimmed text: "  123 " is queued as "123".
    const QString item = Item.trimmed();
    QString reason;
    if (item.isEmpty())
        reason = QStringLiteral("it is empty");
    else if (item.size() > MaxItemLength)
        reason = QStringLiteral("it is longer than 16 characters");
    else if (item.contains(QChar(0xA6)) || item.contains(u'\r') || item.contains(u'\n'))
        reason = QStringLiteral("it holds a field separator or line break");
    if (!reason.isEmpty()) {
        TillLog(QStringLiteral("Item update refused for \"") + Item.left(40) + "\": " + reason);
        return false;
    }
    {
        std::lock_guard lock(m_queueMutex);
        // Due at once. Duplicates are not merged, so an item queued twice is refreshed twice.
        m_queue.push_back(Entry{item, 0, std::chrono::steady_clock::now()});
    }
    m_wake.notify_all();
    return true;
}

QString TPLUUpdateThread::NextQueued()
{
    std::lock_guard lock(m_queueMutex);
    const auto now = std::chrono::steady_clock::now();
    // Takes the first due entry in queue order, so an item waiting for its retry does not hold up
    // those behind it.
    const auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [now](const Entry &e) { return e.due <= now; });
    if (it == m_queue.end())
        return {};
    // Moved to m_current under the same lock as the erase, so Pending cannot miss the entry
    // between the two steps.
    m_current = *it;
    m_queue.erase(it);
    return m_current.item;
}

int TPLUUpdateThread::Pending() const
{
    std::lock_guard lock(m_queueMutex);
    // The entry in hand counts too: two queued and one being refreshed give 3.
    return int(m_queue.size()) + (m_current.item.isEmpty() ? 0 : 1);
}

bool TPLUUpdateThread::Running() const
{
    std::lock_guard lock(m_queueMutex);
    return m_running;
}

bool TPLUUpdateThread::Refresh(const QString &Item)
{
    const QByteArray key = ItemKey(Item);
    const QByteArray condition = "AND PLU_NUM=" + SqlLiteral(key) + " COLLATE NOCASE";
    TItemPager pager(m_path ? m_path() : TSendQueryEvent(),
                     Cp1252::fromUnicode(m_store ? m_store() : QString()));

    // Everything first; the cache is touched only when every table arrived.
    QList<TItemPage> pages[3];
    for (int t = 0; t < 3; ++t) {
        QString error;
        if (!pager.Fetch(
                Tables[t], condition, [&](const TItemPage &page, int) { pages[t] << page; }, &error)) {
            TillLog(QStringLiteral("Item update of \"") + Item +
                    "\" failed: " + QString::fromLatin1(Tables[t]) + " - " + error);
            return false;
        }
    }

    // Taken only after the downloads, so a caller of Pause never waits for the network. The
    // connection lives inside the try block and is gone before this lock is released.
    std::lock_guard work(m_workMutex);
    try {
        TSQLiteDB db(m_cacheFile, TSQLiteDB::OpenMode::Existing);
        db.SetOpenHook([](TSQLiteDB &d) {
            d.SetBusyTimeout(TDMS::BusyTimeoutMs);
            d.Exec("PRAGMA synchronous=NORMAL");
        });
        TSQLTransaction transaction(db);
        for (int t = 0; t < 3; ++t) {
            TSQLQuery remove(&db);
            // Runs even when no rows arrived, so an item the server no longer has disappears here
            // too. The name is joined in because SQL parameters can stand for values only.
            remove.SetSQL("DELETE FROM " + Tables[t] + " WHERE PLU_NUM = ?1 COLLATE NOCASE");
            remove.BindText(1, key);
            remove.Step();
            remove.Finalize();
            for (const TItemPage &page : pages[t])
                StoreItemPage(db, Tables[t], page);
        }
        transaction.Commit();
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("Item update of \"") + Item +
                "\" failed: " + QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void TPLUUpdateThread::requeue(Entry entry)
{
    ++entry.tries;
    if (entry.tries >= MaxTries) {
        TillLog(QStringLiteral("Item update of \"") + entry.item + "\" dropped after " +
                QString::number(entry.tries) + " tries");
        return;
    }
    // Doubles per failure: try 1 gives 1 s, try 6 gives 32 s, and try 7 would give 64 s but is
    // capped at 60 s. The inner limit of 20 bounds the shift.
    const auto delay = std::min<std::chrono::milliseconds>(
        m_retryBase * (1LL << std::min(entry.tries - 1, 20)), std::chrono::milliseconds(60000));
    entry.due = std::chrono::steady_clock::now() + delay;
    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(entry);
}

void TPLUUpdateThread::Execute()
{
    for (;;) {
        {
            std::unique_lock lock(m_queueMutex);
            if (m_stop)
                break;
        }
        const QString item = NextQueued();
        if (item.isEmpty()) {
            // Sleeps until asked to stop, an item is queued or the next retry is due (at most the
            // idle wait).
            std::unique_lock lock(m_queueMutex);
            // An item queued since NextQueued looked is already due, so it pulls this time into
            // the past and the wait ends at once.
            auto until = std::chrono::steady_clock::now() + m_idleWait;
            for (const Entry &e : m_queue)
                until = std::min(until, e.due);
            const qsizetype waiting = qsizetype(m_queue.size());
            m_wake.wait_until(lock, until,
                              [this, waiting] { return m_stop || qsizetype(m_queue.size()) != waiting; });
            continue;
        }
        bool ok = false;
        // An exception leaving the thread function would end the program, so one thrown during the
        // download counts as a failed try.
        try {
            ok = Refresh(item);
        } catch (const std::exception &e) {
            TillLog(QStringLiteral("Item update of \"") + item +
                    "\" failed: " + QString::fromLocal8Bit(e.what()));
        }
        // Copied out and cleared in a block of its own, because requeue locks the same
        // non-recursive mutex.
        Entry done;
        {
            std::lock_guard lock(m_queueMutex);
            done = m_current;
            m_current = Entry();
        }
        if (!ok)
            requeue(done);
        // Called from a copy without the lock, so the hook may itself call Queue or Pending.
        std::function<void()> refreshDone;
        {
            std::lock_guard lock(m_queueMutex);
            refreshDone = m_onRefreshDone;
        }
        if (refreshDone)
            refreshDone();
    }
    std::lock_guard lock(m_queueMutex);
    m_running = false;
}

} // namespace norvik
