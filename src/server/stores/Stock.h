#pragma once

#include "server/protocol/LockOrder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace norvik {

class TAStock;
class TSvrRxTx;

// The stock registry: finds a stock store by its key (the first two characters of a store number and
// "_"), loads it on first use and keeps the loaded ones sorted by key. Stock stores are handed out
// shared, like stores.
class TDStock {
public:
    using StockPtr = std::shared_ptr<TAStock>;

    TDStock();
    ~TDStock();
    TDStock(const TDStock &) = delete;
    TDStock &operator=(const TDStock &) = delete;

    void SetDataPath(const QString &folder);
    QString DataPath() const;

    // Finds or loads the stock store of key (first three characters). A failure is answered on the
    // request ("STAT¦" + message); without one it goes to the status log (and the window's box).
    StockPtr GetStock(TSvrRxTx *request, const QByteArray &key);
    // The stock store of the store number in field 2; else answers "Store number needed after STOCK".
    StockPtr StockOfRequest(TSvrRxTx &request);
    // The stock store of a store number (pre-load list).
    void LoadStock(const QByteArray &storeNumber);

    // The STOCK family; STORE UPDATE runs it with its own request.
    void Net_Stock(TSvrRxTx &request);

    QByteArray ReindexAll(TSvrRxTx *request, bool quiet);
    QStringList StockList() const;
    void FreeAll();
    void ReloadAll();

    // Throws EKAVServer naming the first of the stock store's files missing in the folder.
    static void CheckStockFiles(const QString &folder, const QByteArray &key);

private:
    std::vector<StockPtr> snapshot() const;

    mutable TRankedMutex m_lock{LockRank::StockRegistry, "stock registry"};
    mutable std::mutex m_pathMutex;
    QString m_dataPath;
    std::vector<StockPtr> m_stocks; // ascending by key
};

} // namespace norvik
