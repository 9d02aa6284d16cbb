/*
 * Stamps a store's stock event under the writer lock and gives up its own hold on that lock before
 * reporting, so a slow or lost terminal connection cannot keep the database from other writers
 * through it.
 */
#include "server/itemdb/SQL_Stock.h"

#include "server/itemdb/DataSQL.h"
#include "server/protocol/DataType.h"

#include <QDateTime>
#include <QFileInfo>

namespace norvik {

void TS_Stock::LoadStock(TSvrRxTx *target, const QByteArray &store, TSeedUpdate *seed)
{
    const QByteArray number = ItemStoreNumber(store);
    const QByteArray event = number + " Stock_Item";
    const QDateTime now = QDateTime::currentDateTime();
    {
        std::lock_guard lock(m_dms.WriterLock());
        // A seed handed in is only written to here; Finish stays with the caller, who may still
        // have rows to add.
        if (seed) {
            seed->SetEvent(event, now);
        } else {
            if (!m_dms.Connected())
                m_dms.Open(target);
            if (QFileInfo::exists(m_dms.SeedFile(number))) {
                TSeedUpdate own(m_dms, number);
                own.SetEvent(event, now);
                own.Finish();
            } else {
                TSrvDMS::SetEvent(m_dms.Writer(), event, now);
            }
        }
    }
    try {
        ReportProgress(target, "Stock Update Complete");
    } catch (const std::exception &) {
        // A terminal that went away does not undo the load.
    }
}

void TS_Stock::LoadStockItem(TSvrRxTx *, const QByteArray &, const QByteArray &)
{
}

} // namespace norvik
