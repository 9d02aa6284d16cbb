#pragma once

#include <functional>

namespace norvik {

class TDStock;
class TS_PLU;
class TS_Stock;
class TSrvDM;
class TSrvDMS;

// The modules a loaded store works with, handed to the store registry by the server's owner.
struct TStoreLinks {
    TSrvDM &tables;       // table checks at load time
    TSrvDMS &itemDb;      // STORE RELOAD
    TS_Stock &stockToSql; // STORE STOCK
    TDStock &stock;       // STORE UPDATE merges the stock update first
    // The item loader while it runs (STORE PLU), else null.
    std::function<TS_PLU *()> itemLoader;
};

} // namespace norvik
