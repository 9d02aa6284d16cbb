#pragma once

// The stock side of the item loader (TS_Stock): the item database keeps no copy of the stock tables,
// so loading a store's stock only records when it was last brought over (the "Stock_Item" event).

#include <QByteArray>

namespace norvik {

class TSeedUpdate;
class TSrvDMS;
class TSvrRxTx;

class TS_Stock {
public:
    explicit TS_Stock(TSrvDMS &dms) : m_dms(dms) {}

    // Records "<store> Stock_Item" (store cut to three characters) with one time in the item
    // database and in the store's seed database, then sends "Stock Update Complete" to target.
    // With a seed update the event goes through it (the reload's seed); without one it goes into
    // CLNT_<store>.SQD through a seed update of its own when that file exists, else only into the
    // item database.
    void LoadStock(TSvrRxTx *target, const QByteArray &store, TSeedUpdate *seed = nullptr);
    // Single stock items have nothing to load.
    void LoadStockItem(TSvrRxTx *target, const QByteArray &store, const QByteArray &item);

private:
    TSrvDMS &m_dms;
};

} // namespace norvik
