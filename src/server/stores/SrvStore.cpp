/*
 * Keeps the loaded stores in one sorted list and passes each command family on to the store its
 * request names. A request goes through StoreOfRequest, which checks field 2, and then GetStore,
 * which searches the list and loads the store on a miss; a null result means the error is already
 * in the reply. Two mutexes guard the shared state, one for the list and one for the data folder.
 * Work over all stores runs on a snapshot, so the registry lock is not held meanwhile. The data
 * folder must be set before the first load.
 */
#include "server/stores/SrvStore.h"

#include "core/base/ByteText.h"
#include "core/FileResolver.h"
#include "server/protocol/DataType.h"
#include "server/protocol/ServerUi.h"
#include "server/stores/OneStore.h"
#include "server/stores/StoreFields.h"

#include <algorithm>

namespace norvik {

namespace {

using storefields::Bar;

} // namespace

TDStore::TDStore(TStoreLinks links) : m_links(std::move(links)) {}

// Nothing else uses the registry any more: the stores go without taking its lock.
TDStore::~TDStore() = default;

void TDStore::SetDataPath(const QString &folder)
{
    {
        // This lock ends before snapshot() takes m_lock. GetStore takes the two the other way
        // round (m_lock, then the path lock inside DataPath), so holding both here could deadlock.
        std::lock_guard lock(m_pathMutex);
        m_dataPath = folder;
    }
    for (const StorePtr &store : snapshot())
        store->SetDataPath(folder);
}

QString TDStore::DataPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_dataPath;
}

bool TDStore::ValidStoreNumber(const QByteArray &number)
{
    if (number.size() != 3)
        return false;
    // The ranges admit ASCII characters only and keep dots and path separators out, since the
    // number becomes part of file names.
    return std::all_of(number.begin(), number.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'
               || ch == '-';
    });
}

void TDStore::CheckStoreFiles(const QString &folder, const QByteArray &store)
{
    for (const char *pattern :
         {"TRSUMxxx.DBF", "SUSP_xxx.DBF", "PLU__xxx.DBF", "PLU__xxx.DBT", "CLERKxxx.DBF", "TABLExxx.DBF"}) {
        QByteArray name(pattern);
        // Each pattern has its placeholder at positions 5 to 7: for store "A01", "SUSP_xxx.DBF"
        // becomes "SUSP_A01.DBF".
        name.replace(5, 3, store);
        if (!FileResolver::exists(folder, QString::fromLatin1(name)))
            throw EKAVServer("File \"" + name + "\" not found!\r\nWill not load store " + store, false);
    }
}

TDStore::StorePtr TDStore::GetStore(TSvrRxTx *request, const QByteArray &number)
{
    const QByteArray wanted = number.left(3);
    QByteArray error;
    {
        std::lock_guard lock(m_lock);
        // Yields either the store or the place to insert it. With "001" and "003" loaded, a search
        // for "002" stops at "003", and the new store goes in before it. The order is by bytes, so
        // "a01" and "A01" are different stores.
        auto at = std::lower_bound(
            m_stores.begin(), m_stores.end(), wanted,
            [](const StorePtr &s, const QByteArray &n) { return s->StoreNumber() < n; });
        if (at != m_stores.end() && (*at)->StoreNumber() == wanted)
            return *at;
        try {
            if (!ValidStoreNumber(wanted))
                throw EKAVServer("Store number \"" + wanted + "\" cannot name a store", false);
            const QString folder = DataPath();
            if (folder.isEmpty())
                throw EKAVServer("No data folder has been set", false);
            CheckStoreFiles(folder, wanted);
            StorePtr store = std::make_shared<TAStore>(wanted, folder, m_links);
            // Reached only once the constructor has succeeded, so a failed load leaves the list as
            // it was and the next request tries again. The iterator is still valid because m_lock
            // has been held since the search.
            m_stores.insert(at, store);
            return store;
        } catch (const std::exception &e) {
            error = e.what();
        }
    }
    // Reported outside the registry lock: a message box must not hold up the other stores.
    if (request)
        AddReply(request, "STAT" + Bar + error);
    else
        ServerMessage("* * E R R O R * *\r\n" + error + "\r\nPlease fix and restart the server.", "Sorry");
    return {};
}

TDStore::StorePtr TDStore::StoreOfRequest(TSvrRxTx &request)
{
    // A request with fewer than two fields gives an empty number, which fails the check below.
    const QByteArray number = request.FieldCount() >= 2 ? request.Field(2).left(3) : QByteArray();
    if (!ValidStoreNumber(number)) {
        const QByteArray word = request.Field(1);
        AddReply(&request,
                 "STAT" + Bar + "Store number needed after " + word + " : " + request.Parser().Line());
        return {};
    }
    return GetStore(&request, number);
}

void TDStore::LoadStore(const QByteArray &text)
{
    // Requests name stores in upper case; a pre-load line does the same.
    GetStore(nullptr, trimBytes(text).left(3).toUpper());
}

void TDStore::Net_TrSum(TSvrRxTx &request)
{
    if (StorePtr store = StoreOfRequest(request))
        store->Net_TrSum(request);
}

void TDStore::Net_Table(TSvrRxTx &request)
{
    if (StorePtr store = StoreOfRequest(request))
        store->Net_Table(request);
}

void TDStore::Net_Clerk(TSvrRxTx &request)
{
    if (StorePtr store = StoreOfRequest(request))
        store->Net_Clerk(request);
}

void TDStore::Net_Store(TSvrRxTx &request)
{
    if (StorePtr store = StoreOfRequest(request))
        store->Net_Store(request);
}

std::vector<TDStore::StorePtr> TDStore::snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_stores;
}

QByteArray TDStore::ReindexAll(TSvrRxTx *request, bool quiet)
{
    // A copy of the list: the stores are reindexed without holding up requests for other stores.
    for (const StorePtr &store : snapshot()) {
        // The first failure ends the run: stores later in the order are not reindexed.
        const QByteArray error = store->Reindex(request, quiet);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QStringList TDStore::StoreList() const
{
    QStringList list;
    for (const StorePtr &store : snapshot())
        list << QString::fromLatin1(store->StoreNumber());
    return list;
}

void TDStore::FreeAll()
{
    // Declared outside the locked block, so stores whose last reference is here are destroyed
    // after m_lock is released.
    std::vector<StorePtr> dropped;
    {
        std::lock_guard lock(m_lock);
        dropped.swap(m_stores);
    }
    // Stores still serving a request live on until it ends.
}

void TDStore::ReloadAll()
{
    // The numbers must be read before FreeAll empties the list.
    const QStringList numbers = StoreList();
    FreeAll();
    for (const QString &number : numbers)
        LoadStore(number.toLatin1());
}

} // namespace norvik
