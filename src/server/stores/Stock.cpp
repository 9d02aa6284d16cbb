/*
 * Keeps the loaded stock stores in one sorted list and passes STOCK requests on to them. A store
 * number is cut to its first two characters plus "_" to form the key, so several stores can share
 * one stock store. GetStock searches the list under m_lock and loads on a miss; callers get null
 * when that fails, with the error already reported. Reindexing and folder changes work on a
 * snapshot, outside the lock.
 */
#include "server/stores/Stock.h"

#include "core/base/ByteText.h"
#include "core/FileResolver.h"
#include "server/protocol/DataType.h"
#include "server/protocol/ServerUi.h"
#include "server/protocol/StatusLog.h"
#include "server/stores/OneStock.h"
#include "server/stores/SrvStore.h"
#include "server/stores/StoreFields.h"

#include <algorithm>

namespace norvik {

namespace {

using storefields::Bar;

} // namespace

TDStock::TDStock() = default;
TDStock::~TDStock() = default;

void TDStock::SetDataPath(const QString &folder)
{
    {
        // Released before snapshot() takes m_lock, because GetStock asks for the path while
        // holding m_lock; nesting them here would reverse that order.
        std::lock_guard lock(m_pathMutex);
        m_dataPath = folder;
    }
    for (const StockPtr &stock : snapshot())
        stock->SetDataPath(folder);
}

QString TDStock::DataPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_dataPath;
}

void TDStock::CheckStockFiles(const QString &folder, const QByteArray &key)
{
    for (const char *pattern : {"STOCKxxx.DBF", "STOCKxxx.DBT"}) {
        QByteArray name(pattern);
        // Key "A0_" turns "STOCKxxx.DBT" into "STOCKA0_.DBT".
        name.replace(5, 3, key);
        if (!FileResolver::exists(folder, QString::fromLatin1(name)))
            throw EKAVServer("File \"" + name + "\" not found!\r\nWill not load store " + key, false);
    }
}

TDStock::StockPtr TDStock::GetStock(TSvrRxTx *request, const QByteArray &key)
{
    const QByteArray wanted = key.left(3);
    QByteArray error;
    {
        std::lock_guard lock(m_lock);
        auto at = std::lower_bound(m_stocks.begin(), m_stocks.end(), wanted,
                                   [](const StockPtr &s, const QByteArray &k) { return s->StockKey() < k; });
        if (at != m_stocks.end() && (*at)->StockKey() == wanted)
            return *at;
        try {
            // Keys pass the same test as store numbers, since "_" is an allowed character there.
            // It runs before the key is put into any file name.
            if (!TDStore::ValidStoreNumber(wanted))
                throw EKAVServer("Stock key \"" + wanted + "\" cannot name a stock store", false);
            const QString folder = DataPath();
            if (folder.isEmpty())
                throw EKAVServer("No data folder has been set", false);
            CheckStockFiles(folder, wanted);
            StockPtr stock = std::make_shared<TAStock>(wanted, folder);
            // Inserting at the lower bound keeps the list sorted, which the binary search above
            // relies on. A load that throws never gets here.
            m_stocks.insert(at, stock);
            return stock;
        } catch (const std::exception &e) {
            error = e.what();
        }
    }
    // Reported after m_lock is released, so a waiting message box does not block other stock
    // requests.
    if (request) {
        AddReply(request, "STAT" + Bar + error);
    } else {
        const QByteArray text = "* * E R R O R * *\r\n" + error + "\r\nPlease fix and restart the server.";
        StatusLog(text);
        // The box needs both an installed hook and the main thread; otherwise the log entry is the
        // only report.
        const TServerUiHooks hooks = ServerUiHooks();
        if (hooks.messageBox && InMainThread())
            hooks.messageBox(text, "Sorry");
    }
    return {};
}

TDStock::StockPtr TDStock::StockOfRequest(TSvrRxTx &request)
{
    const QByteArray number = request.FieldCount() >= 2 ? request.Field(2).left(3) : QByteArray();
    if (!TDStore::ValidStoreNumber(number)) {
        AddReply(&request, "STAT" + Bar + "Store number needed after STOCK : " + request.Parser().Line());
        return {};
    }
    // Numbers "A01" and "A02" both lead to key "A0_", and so to the same TAStock object.
    return GetStock(&request, number.left(2) + "_");
}

void TDStock::LoadStock(const QByteArray &storeNumber)
{
    const QByteArray number = trimBytes(storeNumber).toUpper();
    // Too short to form a key: the entry is skipped without a message.
    if (number.size() < 2)
        return;
    GetStock(nullptr, number.left(2) + "_");
}

void TDStock::Net_Stock(TSvrRxTx &request)
{
    if (StockPtr stock = StockOfRequest(request))
        stock->Net_Stock(request);
}

std::vector<TDStock::StockPtr> TDStock::snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_stocks;
}

QByteArray TDStock::ReindexAll(TSvrRxTx *request, bool quiet)
{
    for (const StockPtr &stock : snapshot()) {
        // Stops at the first error and leaves the remaining stock stores as they are.
        const QByteArray error = stock->Reindex(request, quiet);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QStringList TDStock::StockList() const
{
    QStringList list;
    for (const StockPtr &stock : snapshot())
        list << QString::fromLatin1(stock->StockKey());
    return list;
}

void TDStock::FreeAll()
{
    // Outlives the lock below, so the stock stores are released without holding m_lock.
    std::vector<StockPtr> dropped;
    {
        std::lock_guard lock(m_lock);
        dropped.swap(m_stocks);
    }
}

void TDStock::ReloadAll()
{
    // Taken before FreeAll clears the list. These are finished keys, so they go straight to
    // GetStock.
    const QStringList keys = StockList();
    FreeAll();
    for (const QString &key : keys)
        GetStock(nullptr, key.toLatin1());
}

} // namespace norvik
