#pragma once
// TTrackLogUpdater: writes a finished sale of a frequent shopper into the purchase log TRACKLOG:
// one row per sale line and one row of the shopper's dollars.
#include "core/base/Currency.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace norvik {

class HubSettings;
class TPosShopper;

class TTrackLogUpdater {
public:
    using RowProc =
        std::function<void(const QString &CODE, const QString &DESCR, Currency QTY, Currency AMOUNT, int GROUP)>;

    // Writes the current sale to the log for Shopper.
    void Update(TPosShopper &Shopper);
    // RowProc for every line of the sale, then once for the balance row.
    void ForEachRow(TPosShopper &Shopper, const RowProc &Proc);

    // The remote request: command, INDEX, DATA, header, rows, "¦DATA".
    QList<QByteArray> Request;
    QByteArray RowPrefix;
    QByteArray RowText;

private:
    void AddRemoteRow(HubSettings &Settings, const QString &CODE, const QString &DESCR, Currency QTY, Currency AMOUNT, int GROUP);
};

// Unit price × quantity × (100 − discount) / 100, rounded once to 1/10000 with halves to even.
Currency TrackLogAmount(Currency Price, Currency Qty, Currency Discount);

} // namespace norvik
