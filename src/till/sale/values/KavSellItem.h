#pragma once

#include "core/base/Currency.h"
#include "SaleDataSource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvik {

class TDbfDataSet;
class TIni;
class TPosClerk;
struct SaleServices;
class TStore;
class TSell;
class TTenderTotals;

// The charge-account customer's price level and discount percent.
struct TCustomerPrice {
    int Level = 1;
    Currency Discount;
    bool operator==(const TCustomerPrice &) const = default;
};

// What line pricing reads beyond the line itself, read once for a run over many lines (TSell's
// PriceContext): today's date, the frequent shopper's club level, the over-the-counter level while
// the table is "OTC", the charge-account customer's price, whether quantity breaks apply and the
// surcharge percent in force (0: none). Equal contexts price an unchanged line alike.
struct TPriceContext {
    QDate Today;
    std::optional<int> ShopperLevel;
    std::optional<int> OTCLevel;
    std::optional<TCustomerPrice> Customer;
    bool PriceBreaks = false;
    Currency Surcharge;
    bool operator==(const TPriceContext &) const = default;
};

// The values of the whole sale that every parked row carries.
struct TParkStamp {
    QString Name;
    QString OrderNo;
    QString Account;
    int Covers = 0;
    int DiscountNo = 0;
    bool VIP = false;
};

// The module named by the sale's assertion failures.
inline constexpr const char *KavSellItemModule = "Client\\PosBPL\\KavSellItem";

// One line of a sale. Texts are cut to their widths by the setters. Every setter that must show
// on screen marks the line Dirty; the sales grid clears it when it redraws the line.
class TISell {
public:
    explicit TISell(TSell *Owner);

    // Every field except Owner and ITEMNUM; a non-discountable source still passes its discount.
    void Assign(const TISell &Source);
    // Every field except Owner and ITEMNUM to its empty value (LDISC true, SEAT two blanks).
    void Clear();
    // 0 main line (also the set header "SP"), 2 condiment or preparation line, 1 set part.
    int GetItemKind() const;

    void SetCode(const QString &Value);
    void SetDescr(const QString &Value);
    // Slots 0-6; others throw std::out_of_range.
    void SetPrice(int Slot, Currency Value);
    Currency GetPrice(int Slot) const;
    void SetAllPrices(Currency Value);
    void SetLineTotal(Currency Value);
    // Ignored on a line that may not be discounted.
    void SetDiscount(Currency Percent);
    void SetDiscRate(int Number);
    // A main line carries its sub-lines of the same quantity along.
    void SetQty(Currency Qty);
    void Negate();
    void SetSeat(const QString &Seat);
    void SetCalcQty(bool Flag);
    Currency GetBasePrice(int Slot) const;
    void SetBasePrice(int Slot, Currency Value);
    void SaveBasePrices();
    // Breaks 1-5; others throw std::out_of_range.
    Currency GetQtyBreak(int N) const;
    void SetQtyBreak(int N, Currency Value);
    // The base price on a value-entered line, 0 on any other.
    Currency GetValueBasePrice(int Slot) const;
    // The item's notes from the item cache; an item not found leaves List as it was.
    void GetNotes(const SaleDataSource &Data, QStringList &List) const;
    // DATE then TIME: "yyyymmddhhnn".
    QString GetSortKey() const;
    // Price slot min(Level, 6), falling back past empty slots to slot 1 unless ZeroPrice.
    Currency GetLevelPrice(int Level) const;

    // The line's figures to the cent (halves away from zero, as a total is paid to the cent): what
    // the receipt prints and the sales summary books for it. The line is charged at its total to
    // the cent; the sale's rounding takes up what lies between its lines' cents and its total.
    Currency ChargedTotal() const;
    // What a discount took off: the gross less the total without surcharge, each to the cent.
    Currency ChargedDiscount() const;
    // What the line's offer took off (0 on a line no offer priced): the line at its price before
    // the offer less the line at the offer's price, each to the cent.
    Currency ChargedOfferDiscount() const;
    // The gross before any offer, to the cent.
    Currency ChargedListGross() const;

    // Pricing (LinePricing.cpp). The unit selling price at the line's level raised to the shopper's
    // club level and, on table "OTC", the over-the-counter level, stepping down past empty slots;
    // stores the level used in LEVEL. A set part costs 0; an offer-priced line its OfferPrice.
    Currency CalcUnitPrice();
    // The same choice of level on the value-entered base prices; LEVEL is left alone.
    Currency CalcBaseUnitPrice() const;
    // Prices the line: level, customer price, quantity breaks, specials, value-entered quantity and
    // today's surcharge, then LINETOT. A product beyond the currency range throws
    // std::overflow_error naming the line and changes nothing.
    void CalcLineTotal();
    // The same with what lies beyond the line read beforehand (the owner's PriceContext; a line
    // without an owner: today, no shopper, customer, table or surcharge).
    Currency CalcUnitPrice(const TPriceContext &Context);
    Currency CalcBaseUnitPrice(const TPriceContext &Context) const;
    void CalcLineTotal(const TPriceContext &Context);

    TSell *const Owner;
    int ITEMNUM = 0;
    QString CODE;
    QString DESCR;
    Currency QTY;
    Currency Prices[7];
    Currency BasePrices[7];
    Currency QtyBreaks[5];
    Currency DISCOUNT;
    int DISCRATE = 0;
    Currency LINETOT;
    Currency GrossTotal;
    Currency SurchargeAmount;
    Currency ValueUnitPrice;
    QString SEAT = QStringLiteral("  ");
    QString SeatText;
    bool LCALC = false;
    QString MENU;
    QString CLERK;
    QString TIME;
    QString DATE;
    int LEVEL = 0;
    QDateTime STARTDATE;
    QDateTime ENDDATE;
    Currency SPECIAL1;
    bool LDISC = true;
    int DEPT = 0;
    int GROUP = 0;
    int TAX = 0;
    Currency TaxRate;
    QString PSTATUS;
    bool KP1 = false, KP2 = false, KP3 = false, KP4 = false, KP5 = false;
    Currency KPQTY;
    int KPORDER = 0;
    bool PRTPRICE = false;
    bool AskPrice = false, AskDesc = false, AskQty = false;
    bool WeighItem = false;
    bool LDESC = false;
    bool Suspended = false;
    bool LCOND = false, LPREP = false;
    bool ZeroPrice = false;
    // Bit 1: priced by an offer; bit 2: consumed by an offer; low 12 bits only.
    uint16_t Flags = 0;
    bool LRED = false;
    QString MIX;
    QString OfferID;
    Currency OfferPrice;
    Currency OfferDiscount;
    int NOTELEN = 0;
    bool LVALD = false;
    QString W_USER1, W_USER2, W_PERIOD;
    QString STOCKCODE;
    QString KPCAPTION;
    bool Dirty = true;

private:
    static int slot(int Slot);
    static int qtyBreak(int N);
    // Steps 2 and 3 of the unit price over the slots that Price gives.
    int pricedLevel(const TPriceContext &Context, const std::function<Currency(int)> &Price) const;
    // The context of this line's pricing: its owner's, else today's without shopper or table.
    TPriceContext priceContext() const;
};

// One part payment taken against an unfinished sale.
class TIPartPay {
public:
    explicit TIPartPay(TSell *Owner);
    void Assign(const TIPartPay &Source);
    void Clear();
    QString GetSortKey() const;

    TSell *const Owner;
    int ITEMNUM = 0;
    QString CLERK;
    QString TIME;
    QString DATE;
    Currency Amount;
    QString CODE;
    QString DESCR;
};

// What the lines read back from a parked table tell the sale's offers engine (TSell::Offers).
class TParkedOffers {
public:
    virtual ~TParkedOffers() = default;
    // A line naming a mix group was read back.
    virtual void NoteVIPOffer() = 0;
    // Line, read back whole, counts into the mix groups it belongs to.
    virtual void CountLine(TISell &Line) = 0;
};

// A sale: lines and part payments, both numbered from 1, in pooled objects that are cleared and
// reused. Bad indexes are AssertionFailure (module KavSellItemModule); a store grown past its limit
// is EKavGeneralError.
class TSell {
public:
    static constexpr int MaxItemSlots = 1020;
    static constexpr int MaxPartPaySlots = 100;

    TSell();
    ~TSell();
    TSell(const TSell &) = delete;
    TSell &operator=(const TSell &) = delete;

    // Storage.
    int GetItemCapacity() const { return int(m_items.size()); }
    void SetItemCapacity(int N);
    int GetPartPayCapacity() const { return int(m_partPays.size()); }
    void SetPartPayCapacity(int N);
    // Slot I (1 and up), grown by 15 when I is at or past the capacity; stamps ITEMNUM. Marks
    // line I as changed (see FirstChangedLine).
    TISell &GetItem(int I);
    // Slot I (1 up to the capacity) to read; nothing is marked. AssertionFailure outside.
    const TISell &GetItem(int I) const;
    // Slot I (1 up to the capacity) for a run that prices it and looks after its marks itself (the
    // sale's totals); nothing is marked. AssertionFailure outside.
    TISell &LineToPrice(int I);
    void SetItem(int I, const TISell &Line);
    // Slot I (1 up to the capacity), grown by one when I equals it; stamps ITEMNUM.
    TIPartPay &GetPartPay(int I);
    // Empties the sale: a new sale starts (a new Identity).
    void Clear();
    // Clear, keeping the part payments and the identity.
    void ClearItems();
    // The identity of the sale this object holds: a new number at each Clear or Renew, never
    // shared by two of its sales whatever their lines. Sorting, consolidating and restoring the
    // lines keep it.
    quint64 Identity() const { return m_identity; }
    // Another sale takes this one's place on screen (a split bill's part): a new identity.
    void Renew();
    void Rewind();
    bool AtEnd() const { return m_readIndex == m_writeIndex; }
    TISell &Next();
    void SetReadIndex(int I) { m_readIndex = I; }
    int AddItem(const TISell &Line);
    void DeleteItem(int I);
    Currency GetMainItemQty(int I);
    int FindNextMainItem(int I);
    bool HasSetMenu();
    void GetPLUNotes(const QString &Code, QStringList &List);

    // Groups.
    void CopyTo(TSell &Dest);
    void CopyItemGroupTo(int I, TSell &Dest);
    // Keys: 0 none, 1 seat, 2 item code, 3 department, 4 group; stable, sub-lines stay behind
    // their main line. Another key shows a box and keeps every line.
    void OrderBy(int Key);
    void OrderByKeys(int Primary, int Secondary);
    // Mode 1: seat matters, 0: it does not, other: the shared receipt sort options decide.
    void Consolidate(int Mode);
    void SpreadSetPrices();

    // Journal reload from transaction-line rows.
    void AddJournalLine(const TDbfDataSet &Row);
    void AddJournalPartPay(const TDbfDataSet &Row);

    // What the parked-sale rows (tables/ParkedRows.h) reach through the sale.
    struct TParkHooks {
        // The current frequent shopper's trimmed account; unset: none.
        std::function<QString()> ShopperAccount;
        // The account of a resumed sale; unset: not passed on.
        std::function<void(const QString &)> SetFrequentShopper;
        // Quantity breaks, stock code and kitchen caption of a resumed line from the item cache;
        // unset: left empty.
        std::function<void(TISell &Line)> ItemExtras;
    } Park;
    // Fills the line slot after the last line (cleared first) with Fill, then counts it in.
    void AppendLine(const std::function<void(TISell &Line)> &Fill);

    // Tenders of an unfinished payment to part payments, and back.
    void TendersToPartPays();
    void PartPaysToTenders();

    // Change marks, for totals kept line by line: every line handed out for change (GetItem),
    // moved, deleted or cleared is marked. FirstChangedLine gives the lowest line marked since the
    // restart before the one that returned Mark (above LineCount(): none), or 1 when another
    // restart came since: a line handed out before a restart may still be written through the
    // reference kept (after a prompt, say), so it counts until the next restart too.
    quint64 RestartChangeMark();
    int FirstChangedLine(quint64 Mark) const
    {
        return Mark == m_changeMark ? std::min(m_firstChanged, m_firstChangedBefore) : 1;
    }

    // The lines of the sale, 1..LineCount(); the slots above keep what they last held.
    int LineCount() const { return m_lineCount; }
    // What the lines' totals hold beyond their cents (LINETOT less ChargedTotal, summed).
    Currency ChargedRemainder() const;
    // Counts the slot after the last line in as a new line and returns its number; the slot is
    // left as it is (callers clear or assign it).
    int AddLine();
    // Counts the last line out again (a line item entry started but did not sell); its slot is left
    // as it is. AssertionFailure on a sale without lines.
    void WithdrawLine();

    int PartPayCount = 0;

    // What the sale works with, set by whoever builds it (the sale modules): the tender totals, the
    // current clerk (on its part payments), the shared settings, the store settings and the
    // services (each an assertion failure when used unset), the item cache (the notes of items) and the
    // clock.
    TTenderTotals *Tenders = nullptr;
    TPosClerk *Clerk = nullptr;
    TIni *Ini = nullptr;
    TStore *Store = nullptr;
    const SaleServices *Services = nullptr;
    SaleDataSource Data;
    // The offers engine counting the lines read back from a parked table (null: none).
    TParkedOffers *Offers = nullptr;
    // Unset: the services' clock (the machine's without them).
    std::function<QDateTime()> Clock;
    // What pricing the lines reads now beyond each line (the pricing hooks, the table, today's
    // surcharge and date): read once for a run over the lines. AssertionFailure without the store
    // settings while the table is "OTC".
    TPriceContext PriceContext() const;

    // What line pricing asks of the rest of the till; unset hooks mean no frequent shopper, no
    // charge-account customer and the terminal configuration's "PriceBreak_Enabled".
    struct TPricingHooks {
        // The current shopper's club level; nullopt when no shopper is current.
        std::function<std::optional<int>()> ShopperLevel;
        // The current customer's level and discount; nullopt when there is none.
        std::function<std::optional<TCustomerPrice>()> CustomerPrice;
        std::function<bool()> PriceBreaksEnabled;
    } Pricing;

    // The sale's parts for the operations beside it (the parked rows): AssertionFailure when the
    // one asked for is not set. now(): Clock, else the services' clock, else the wall clock.
    TTenderTotals &tenders() const;
    TStore &store() const;
    const SaleServices &services() const;
    QDateTime now() const;

private:
    friend class TISell;
    friend class TIPartPay;
    TIni &ini() const;
    QString clerkShortNumber() const;
    // The line number of Line in this sale, 0 when it is not one of lines 1..LineCount().
    int indexOf(const TISell *Line) const;
    // The shopper's club level and the OTC level of Context, as the lines' price level reads them.
    void levelContext(TPriceContext &Context) const;
    void markChanged(int I) { m_firstChanged = std::min(m_firstChanged, I); }
    int subLineCount(int I) const;
    bool sameSubLines(int J, int K);
    void mergeLine(TISell &Into, int From);
    // Makes room for Count more part payments (throws when they would not fit).
    void reservePartPays(int Count);

    std::vector<std::unique_ptr<TISell>> m_items;
    std::vector<std::unique_ptr<TIPartPay>> m_partPays;
    int m_lineCount = 0;
    int m_readIndex = 1;
    int m_writeIndex = 1;
    // What OrderBy sorts through; made at the first sort.
    std::unique_ptr<TSell> m_scratch;
    quint64 m_identity = 0;
    quint64 m_changeMark = 0;
    int m_firstChanged = 1;
    int m_firstChangedBefore = 1;
};

// The program's current sale and kitchen-cancellation sale, made by the sale engine's globals;
// null before and after.

} // namespace norvik
