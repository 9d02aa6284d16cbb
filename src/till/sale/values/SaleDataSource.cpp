/*
 * Each getter asks the till's modules on every call when they were given, else returns the stored
 * pointer.
 */
#include "SaleDataSource.h"

#include "till/foundation/FoundationModules.h"

namespace norvik {

TDM *SaleDataSource::DataModule() const { return m_data ? m_data->DataModule() : m_dm; }

TDMS *SaleDataSource::ItemCache() const { return m_data ? m_data->ItemCache() : m_dms; }

TDMR *SaleDataSource::ShopperData() const { return m_data ? m_data->ShopperData() : m_dmr; }

} // namespace norvik
