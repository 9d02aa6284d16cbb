#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace norvik {

class TPosClerk;
struct SaleState;
class TillPaths;
class TPosMoney;
class TSell;

// The current sale as named texts: its lines and part payments, every tender total, the sale's
// values, the terminal and store numbers and the clerk's. What one run of the finalisation reads
// of the sale, so that it can be written to the journal and the sale built again from there alone.
// Amounts are their raw Currency count, times ISO texts, flags "1"/"0".
class SaleSnapshot {
public:
    using Fields = QMap<QString, QString>;

    // The sale as it stands; MaskCards keeps only the last four digits of card numbers (what may be
    // stored).
    static Fields Capture(const SaleState &Hub, const TillPaths &Paths, const TPosClerk &Clerk, const TPosMoney &Money,
                          TSell &Sell, bool MaskCards);
    // Makes the sale what Capture saw: lines and part payments replaced, tender totals, the sale's
    // values, the numbers and the clerk values set. Keys it does not know are left alone; a missing
    // key gives the empty value.
    static void Restore(const Fields &From, SaleState &Hub, TillPaths &Paths, TPosClerk &Clerk, TPosMoney &Money,
                        TSell &Sell);
    // Only the tender totals and part payments (what the fold of part payments changes).
    static Fields CaptureTenders(const TPosMoney &Money, TSell &Sell);
    static void RestoreTenders(const Fields &From, TPosMoney &Money, TSell &Sell);

    // "name=value" texts, and back (a text without "=" is skipped).
    static QStringList ToTexts(const Fields &From);
    static Fields FromTexts(const QStringList &Texts);
};

} // namespace norvik
