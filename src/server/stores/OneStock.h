#pragma once

#include "server/protocol/LockOrder.h"

#include <QByteArray>
#include <QString>
#include <mutex>
#include <string>

namespace norvik {

class TSvrRxTx;

// One loaded stock store: the stock table shared by the stores whose numbers begin with the same two
// characters ("10_" for 101 and 102), its update file and the lock of its update and reindex.
class TAStock {
public:
    // Opens the stock table with its indexes (reindexing when one is missing or damaged). Throws
    // when the table is missing or cannot be made ready.
    TAStock(const QByteArray &stockKey, const QString &dataPath);
    ~TAStock();
    TAStock(const TAStock &) = delete;
    TAStock &operator=(const TAStock &) = delete;

    const QByteArray &StockKey() const { return m_key; }
    void SetDataPath(const QString &dataPath);
    QString DataPath() const;

    // Packs the stock table (and the stock log when present) and rebuilds their indexes; the error
    // text, empty on success.
    QByteArray Reindex(TSvrRxTx *request, bool quiet);

    // The STOCK family: UPDATE and HELP.
    void Net_Stock(TSvrRxTx &c);
    // Merges STUPD<key>.DBF into the stock table; OK only when the request is a STOCK one.
    void STOCK_Update(TSvrRxTx &c);

    TRankedMutex StockLock;

    QString StockFile() const;
    QString StockUpdFile() const;
    QString StockLogFile() const;

private:
    QString pathOf(const QString &file) const;
    std::string nativePath(const QString &file) const;
    QString indexFile(const char *stem) const;
    // True when an index is missing or damaged.
    bool openCheck();
    void mergeUpdate(TSvrRxTx &c);

    const QByteArray m_key;
    mutable std::mutex m_pathMutex;
    QString m_dataPath;
};

} // namespace norvik
