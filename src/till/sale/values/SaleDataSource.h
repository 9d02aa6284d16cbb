#pragma once

namespace norvik {

class TDM;
class TDMR;
class TDMS;
class TillDataModules;

// The data module, item cache and shopper copies a sale object reads: ones it was given (tests,
// tools), or the till's, which the start-up opens after the sale engine is built. Each reads null
// until opened (or when not given; a default SaleDataSource names none). A small value; what it names
// must outlive it. Main thread.
class SaleDataSource {
public:
    SaleDataSource() = default;
    // Given outright; no item cache or shopper copies unless named.
    SaleDataSource(TDM &dataModule, TDMS *itemCache = nullptr, TDMR *shopperData = nullptr)
        : m_dm(&dataModule), m_dms(itemCache), m_dmr(shopperData)
    {
    }
    // The till's, as its start-up opens them.
    SaleDataSource(const TillDataModules &data) : m_data(&data) {}

    TDM *DataModule() const;
    TDMS *ItemCache() const;
    TDMR *ShopperData() const;

private:
    TDM *m_dm = nullptr;
    TDMS *m_dms = nullptr;
    TDMR *m_dmr = nullptr;
    const TillDataModules *m_data = nullptr;
};

} // namespace norvik
