#pragma once

#include "server/protocol/LockOrder.h"
#include "server/stores/StoreLinks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace norvik {

class TAStore;
class TSvrRxTx;

// The store registry: finds a store by its three-character number, loads it on first use and keeps
// the loaded stores sorted by number. Stores are handed out shared: a request keeps its store alive
// to its end even when a reload drops it from the list meanwhile.
class TDStore {
public:
    using StorePtr = std::shared_ptr<TAStore>;

    explicit TDStore(TStoreLinks links);
    ~TDStore();
    TDStore(const TDStore &) = delete;
    TDStore &operator=(const TDStore &) = delete;

    // Points the registry and every loaded store to the data folder.
    void SetDataPath(const QString &folder);
    QString DataPath() const;

    // Finds or loads the store (first three characters of number). A failure is answered on the
    // request ("STAT¦" + message); without one it is shown as the start-up error box.
    StorePtr GetStore(TSvrRxTx *request, const QByteArray &number);
    // The store that field 2 of the request names; else answers "Store number needed after ...".
    StorePtr StoreOfRequest(TSvrRxTx &request);
    // Pre-load list and reload: GetStore without a request for the first three characters.
    void LoadStore(const QByteArray &text);

    // The command families.
    void Net_TrSum(TSvrRxTx &request);
    void Net_Table(TSvrRxTx &request);
    void Net_Clerk(TSvrRxTx &request);
    void Net_Store(TSvrRxTx &request);

    // Reindexes every loaded store in number order; the first error text, empty on success.
    QByteArray ReindexAll(TSvrRxTx *request, bool quiet);
    QStringList StoreList() const;
    void FreeAll();
    void ReloadAll();

    // A store number that may name files: three letters, digits, "_" or "-".
    static bool ValidStoreNumber(const QByteArray &number);
    // Throws EKAVServer naming the first of the store's files missing in the folder.
    static void CheckStoreFiles(const QString &folder, const QByteArray &store);

private:
    std::vector<StorePtr> snapshot() const;

    const TStoreLinks m_links;
    mutable TRankedMutex m_lock{LockRank::Registry, "store registry"};
    mutable std::mutex m_pathMutex;
    QString m_dataPath;
    std::vector<StorePtr> m_stores; // ascending by number
};

} // namespace norvik
