#pragma once

#include "core/base/Currency.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/SaleDataSource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvik {

class TDM;
class TISell;
class TillClock;
class TPosMain;
class TPosOffer;
class TSell;
class TStore;
struct SaleState;

// One offer of offers.dbf as loaded. MIX1 and MIX2 are trimmed; MIX2 is empty for one-group types.
class TPosOfferClass {
public:
    QString OFFERNAME;
    QString OFFERID;
    QString MIX1;
    QString MIX2;
    Currency DISC;
    Currency DOLLARS;
    int AFTER = 0;
    int UNTIL = 0;
    int MAXQTY = 0;
    bool CHEAPEST = false;
    // SUN, MON, TUE, WED, THU, FRI, SAT: index = weekday number 1 (Sunday) to 7, minus 1.
    bool Days[7] = {};
    int TYPE = 0;
    bool VIP = false;
    // Whole units priced by this offer since the offers were loaded.
    int Count = 0;
};

// What the offers engine needs of the sale's frequent shopper.
class TOfferShopper {
public:
    virtual ~TOfferShopper() = default;
    virtual bool Selected() const = 0;
    virtual Currency ClubDiscount() const = 0;
    // Selects the current shopper again; loading it adds its OFFRITEM (Offers.AddFSOfferItems).
    virtual void Reselect(TPosOffer &Offers) = 0;
};

// The shopper while none can be chosen: nobody selected, no club discount.
class TNoOfferShopper : public TOfferShopper {
public:
    bool Selected() const override { return false; }
    Currency ClubDiscount() const override { return {}; }
    void Reselect(TPosOffer &) override {}
};

// The offers engine: loads the store's offers (the data module's tOffers, already filtered to the
// store), keeps running counts per mix group and reprices the current sale by the eight offer types.
// Main thread only.
class TPosOffer : public TParkedOffers {
public:
    static constexpr int FlagPriced = 2;
    static constexpr int FlagConsumed = 4;

    // The offers are read from the data module once it is open; State gives the sale's VIP flag,
    // DayClock today's date (unless the Clock seam is set).
    TPosOffer(SaleDataSource Data, SaleState &State, const TillClock &DayClock, TStore &Store, TSell &Sell);
    ~TPosOffer();
    TPosOffer(const TPosOffer &) = delete;
    TPosOffer &operator=(const TPosOffer &) = delete;

    // Reloads every offer. Blank or duplicated ids are given new ones; only those rows' OFFERID is
    // written, each under its record lock and only while it still holds the id this load read.
    void LoadOffers();
    // Reloads the offers and reprices the whole sale.
    void ApplyOffers();
    // Reprices the whole sale by the offers loaded last (loading them when none were), reading no
    // table: the step of item entry, which the sale's start and the back office's notices keep loaded.
    // Lines end as a first repricing leaves them, and the run reads the day, the shopper offer's id
    // and the price context once. Only the lines it changed are marked changed in the sale
    // (TSell::FirstChangedLine) and left dirty for the totals to draw; a line priced again to what
    // its row shows is not drawn again. While the sale and its price context are those of the last
    // repricing (no offers loaded since), a clean main line without offer marks whose slot 0 holds
    // its level price is not reset: the reset would write nothing, and the line holds what pricing
    // it in that context gave (the totals keep it so). Otherwise every line is reset and priced
    // again as at the first repricing.
    void RepriceSale();
    // Offers for the newly sold line Index.
    void ApplyOffersToLine(int Index);
    void ApplyOffer(TPosOfferClass &Offer);

    QString GetOfferName(const QString &OfferID) const;
    TPosOfferClass *FindOffer(const QString &OfferID) const;
    bool OfferExists(const QString &OfferID) const { return FindOffer(OfferID) != nullptr; }
    // Count of Group plus Delta, stored when Delta is not 0. The group must have an entry.
    int AddToMixCount(const QString &Group, int Delta);
    void CountLine(TISell &Line) override;
    void NoteVIPOffer() override { VIPOfferSeen = true; }
    int GetFSOfferCount() const;
    void AddFSOfferItems(int N);
    // Splits line Index (with its sub-lines of its quantity) so that it keeps Keep units; the rest
    // goes to new lines at the end of the sale. The new main line's number.
    int SplitLine(int Index, Currency Keep);
    // Price slot 0 of the main line and its sub-lines.
    Currency LineGroupPrice(int Index);
    // Why an offer never applies (logged at load); empty when it may.
    static QString Refusal(const TPosOfferClass &Offer);

    // Group name, "=", count; one entry per group a loaded offer names.
    QStringList MixCounts;
    QStringList FirstCandidates;
    QStringList SecondCandidates;
    std::vector<std::unique_ptr<TPosOfferClass>> Offers;
    bool VIPOfferSeen = false;

    // Null: the stand-in (no shopper).
    TOfferShopper *Shopper = nullptr;
    // Unset: the hub's clock.
    std::function<QDateTime()> Clock;
    // The sales grid; unset: nothing drawn.
    std::function<void(int Index)> DrawLine;
    std::function<void()> AppendBlankRow;

private:
    TDM &dm() const;
    TSell &sell() const;
    TOfferShopper &shopper();
    QString fsOfferId() const;
    int mixEntry(QStringView Group) const;
    int mixCount(QStringView Group) const;
    // The count of entry Entry of MixCounts.
    int entryCount(int Entry) const;
    // The first candidate of List, split to Need units when it holds more.
    int take(QStringList &List, int Need);
    int takeCheapest(QStringList &List, int Need);
    void setOfferPrice(TPosOfferClass &Offer, int Index, Currency Price);
    void setOfferPercent(TPosOfferClass &Offer, int Index, Currency Percent);
    void consume(int Index);
    void applyFreeOrReduced(TPosOfferClass &Offer, int A, bool FsOffer);
    void redrawDirty();
    // The counts of the offers loaded back to none: every group at 0, no VIP offer seen.
    void resetCounts();
    // Line Index to write. In a repricing run its values are kept at the first write and it is
    // marked changed at the run's end only when they differ; otherwise it is marked now.
    TISell &write(int Index);
    // The run's end: marks the lines written that changed; the others keep their dirty mark.
    void endRun();

    // What a repricing run may change on a line, as it was before the run first wrote it.
    struct TLineBefore {
        bool written = false;
        bool dirty = false;
        // Priced again in the run and not drawn since.
        bool drawLater = false;
        Currency price, discount, qty, kpQty, offerPrice, offerDiscount, valueUnitPrice, gross, surcharge, total;
        int level = 0;
        uint16_t flags = 0;
        QString offerId;
    };
    static void keep(TLineBefore &Before, const TISell &Line);
    static bool same(const TLineBefore &Before, const TISell &Line);

    SaleDataSource m_data;
    SaleState &m_state;
    const TillClock &m_clock;
    TStore &m_store;
    TSell &m_sell;
    TNoOfferShopper m_noShopper;
    bool m_loaded = false;
    // A repricing run in progress, and whether it marks each line as it writes it (a split changes
    // the sale's length and prices it mid-run).
    bool m_inRun = false;
    bool m_marking = false;
    std::vector<TLineBefore> m_before;
    std::vector<std::vector<int>> m_groupLines;
    bool m_groupsIndexed = false;
    std::optional<QDate> m_runDay;
    std::optional<QString> m_runFsOfferId;
    std::optional<TPriceContext> m_runContext;
    std::vector<int> m_written;
    // The sale and price context the last repricing left, unless offers were loaded since.
    bool m_lastValid = false;
    quint64 m_lastSale = 0;
    TPriceContext m_lastContext;
};

// Points the offers' grid hooks at the controller (TSaleController, which forwards its offers to
// Offers); DisconnectOffers drops them.
void ConnectOffers(TPosMain &Main, TPosOffer &Offers);
void DisconnectOffers(TPosOffer &Offers);

// The program's offers engine, made by the sale engine's globals; null before and after.

} // namespace norvik
