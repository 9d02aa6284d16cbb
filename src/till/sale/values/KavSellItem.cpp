/*
 * Holds the lines and part payments of one sale and reworks them as a whole: sorting, merging
 * equal items, spreading a set's price over its parts, reloading from the journal, and turning
 * tenders into part payments and back. Lines are numbered from 1 to m_lineCount and slot 0 stays
 * unused. A main line owns the sub-lines that follow it up to the next main line, and sorting and
 * merging keep such a group together. The writable GetItem grows the storage and marks the line as
 * changed; the const one does neither. Reading and writing run through two indexes that must stay
 * within the counted lines.
 */
#include "KavSellItem.h"

#include "core/base/Exceptions.h"
#include "KavClerk.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillUi.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace norvik {


namespace {

[[noreturn]] void assertion(const char *text)
{
    throw AssertionFailure(KavSellItemModule, text);
}

QString seatText(const QString &seat)
{
    // Seat " 4 " gives "4,". The closing comma lets mergeLine join lists by plain appending, as in
    // "4,7,".
    const QString trimmed = seat.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed + u',';
}

// The item's notes into List; an item not in the cache leaves List alone.
void itemNotes(const SaleDataSource &data, const QString &code, QStringList &list)
{
    TDMS *cache = data.ItemCache();
    TSQL_PLU *plu = cache ? cache->SQL_PLU() : nullptr;
    if (!plu || !plu->Find(code))
        return;
    // The two-character break is tried first, so it counts as one break and adds no empty note. A
    // closing break leaves an empty last entry, which is dropped: "a\nb\n" gives two notes.
    list = plu->Notes().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
}


} // namespace

// ---- TISell ----

TISell::TISell(TSell *owner) : Owner(owner) {}

int TISell::slot(int Slot)
{
    if (Slot < 0 || Slot > 6)
        throw std::out_of_range("price slot " + std::to_string(Slot));
    return Slot;
}

int TISell::qtyBreak(int N)
{
    // Quantity breaks are numbered 1 to 5 for callers and stored at 0 to 4.
    if (N < 1 || N > 5)
        throw std::out_of_range("quantity break " + std::to_string(N));
    return N - 1;
}

// Copies what the line sells but not ITEMNUM or Owner, which belong to the slot and the sale
// holding it.
void TISell::Assign(const TISell &Source)
{
    if (&Source == this)
        return;
    SetCode(Source.CODE);
    SetDescr(Source.DESCR);
    // SetQty judges this line by the kind it had before the copy, since PSTATUS, LCOND and LPREP
    // follow later. A slot above m_lineCount is not found by indexOf, so filling a new line
    // changes no neighbour.
    SetQty(Source.QTY);
    for (int i = 0; i < 7; ++i)
        SetPrice(i, Source.Prices[i]);
    for (int i = 0; i < 7; ++i)
        BasePrices[i] = Source.BasePrices[i];
    for (int i = 1; i <= 5; ++i)
        SetQtyBreak(i, Source.GetQtyBreak(i));
    // The discount passes even from a line that may not be discounted.
    LDISC = true;
    SetDiscount(Source.DISCOUNT);
    SetDiscRate(Source.DISCRATE);
    LDISC = Source.LDISC;
    SetLineTotal(Source.LINETOT);
    GrossTotal = Source.GrossTotal;
    SurchargeAmount = Source.SurchargeAmount;
    ValueUnitPrice = Source.ValueUnitPrice;
    SetSeat(Source.SEAT);
    // Must come after SetSeat, which rebuilds SeatText from the one seat and would lose a list
    // gathered by Consolidate.
    SeatText = Source.SeatText;
    LCALC = Source.LCALC;
    MENU = Source.MENU;
    CLERK = Source.CLERK;
    TIME = Source.TIME;
    DATE = Source.DATE;
    LEVEL = Source.LEVEL;
    STARTDATE = Source.STARTDATE;
    ENDDATE = Source.ENDDATE;
    SPECIAL1 = Source.SPECIAL1;
    DEPT = Source.DEPT;
    GROUP = Source.GROUP;
    TAX = Source.TAX;
    TaxRate = Source.TaxRate;
    PSTATUS = Source.PSTATUS;
    KP1 = Source.KP1;
    KP2 = Source.KP2;
    KP3 = Source.KP3;
    KP4 = Source.KP4;
    KP5 = Source.KP5;
    KPQTY = Source.KPQTY;
    KPORDER = Source.KPORDER;
    PRTPRICE = Source.PRTPRICE;
    AskPrice = Source.AskPrice;
    AskDesc = Source.AskDesc;
    AskQty = Source.AskQty;
    WeighItem = Source.WeighItem;
    LDESC = Source.LDESC;
    Suspended = Source.Suspended;
    LCOND = Source.LCOND;
    LPREP = Source.LPREP;
    ZeroPrice = Source.ZeroPrice;
    Flags = Source.Flags;
    LRED = Source.LRED;
    MIX = Source.MIX;
    OfferID = Source.OfferID;
    OfferPrice = Source.OfferPrice;
    OfferDiscount = Source.OfferDiscount;
    NOTELEN = Source.NOTELEN;
    LVALD = Source.LVALD;
    W_USER1 = Source.W_USER1;
    W_USER2 = Source.W_USER2;
    W_PERIOD = Source.W_PERIOD;
    STOCKCODE = Source.STOCKCODE;
    KPCAPTION = Source.KPCAPTION;
    Dirty = true;
}

void TISell::Clear()
{
    CODE.clear();
    DESCR.clear();
    // Set directly, because SetQty on a main line would also zero the sub-lines that share its
    // quantity.
    QTY = Currency();
    std::fill(std::begin(Prices), std::end(Prices), Currency());
    std::fill(std::begin(BasePrices), std::end(BasePrices), Currency());
    std::fill(std::begin(QtyBreaks), std::end(QtyBreaks), Currency());
    DISCOUNT = Currency();
    DISCRATE = 0;
    LINETOT = Currency();
    GrossTotal = Currency();
    SurchargeAmount = Currency();
    ValueUnitPrice = Currency();
    SEAT = QStringLiteral("  ");
    SeatText.clear();
    LCALC = false;
    MENU.clear();
    CLERK.clear();
    TIME.clear();
    DATE.clear();
    LEVEL = 0;
    STARTDATE = QDateTime();
    ENDDATE = QDateTime();
    SPECIAL1 = Currency();
    // A cleared line accepts discounts. AddJournalLine relies on this, as SetDiscount and
    // SetDiscRate ignore their value while LDISC is false.
    LDISC = true;
    DEPT = 0;
    GROUP = 0;
    TAX = 0;
    TaxRate = Currency();
    PSTATUS.clear();
    KP1 = KP2 = KP3 = KP4 = KP5 = false;
    KPQTY = Currency();
    KPORDER = 0;
    PRTPRICE = false;
    AskPrice = AskDesc = AskQty = false;
    WeighItem = false;
    LDESC = false;
    Suspended = false;
    LCOND = LPREP = false;
    ZeroPrice = false;
    Flags = 0;
    LRED = false;
    MIX.clear();
    OfferID.clear();
    OfferPrice = Currency();
    OfferDiscount = Currency();
    NOTELEN = 0;
    LVALD = false;
    W_USER1.clear();
    W_USER2.clear();
    W_PERIOD.clear();
    STOCKCODE.clear();
    KPCAPTION.clear();
    Dirty = true;
}

// Gives 0 for a main line, 1 for a part of a set and 2 for a line with LCOND or LPREP. "SP", the
// set's header, is tested first because it also contains an S. LCOND and LPREP win over the S, so
// such a line takes no share in SpreadSetPrices.
int TISell::GetItemKind() const
{
    if (PSTATUS == QLatin1String("SP"))
        return 0;
    if (LCOND || LPREP)
        return 2;
    if (PSTATUS.contains(u'S'))
        return 1;
    return 0;
}

void TISell::SetCode(const QString &Value)
{
    // Cut before the comparison, so a longer code with the same first 16 characters does not count
    // as a change.
    const QString v = Value.left(16);
    if (v != CODE) {
        CODE = v;
        Dirty = true;
    }
}

void TISell::SetDescr(const QString &Value)
{
    const QString v = Value.left(40);
    if (v != DESCR) {
        DESCR = v;
        Dirty = true;
    }
}

void TISell::SetPrice(int Slot, Currency Value)
{
    Currency &price = Prices[slot(Slot)];
    if (price != Value) {
        price = Value;
        Dirty = true;
    }
}

Currency TISell::GetPrice(int Slot) const
{
    return Prices[slot(Slot)];
}

void TISell::SetAllPrices(Currency Value)
{
    for (int i = 0; i < 7; ++i)
        SetPrice(i, Value);
}

void TISell::SetLineTotal(Currency Value)
{
    if (LINETOT != Value) {
        LINETOT = Value;
        Dirty = true;
    }
}

namespace {

Currency cents(Currency Value)
{
    // Raw values count ten-thousandths, so 100 is one cent. Halves go away from zero: 1.2350
    // becomes 1.24 and -1.2350 becomes -1.24.
    return Value.roundTo(Currency::fromRaw(100), Rounding::HalfAwayFromZero);
}

} // namespace

Currency TISell::ChargedTotal() const
{
    return cents(LINETOT);
}

Currency TISell::ChargedDiscount() const
{
    // The surcharge is taken out first, so it cannot hide part of the discount: a gross of 10.00
    // and a line total of 9.50 that includes a 0.50 surcharge give a discount of 1.00. Each side
    // is rounded by itself, so the result is whole cents.
    return cents(GrossTotal) - cents(LINETOT - SurchargeAmount);
}

Currency TISell::ChargedListGross() const
{
    if (OfferID.trimmed().isEmpty() || OfferDiscount.isZero())
        return cents(GrossTotal);
    // Adds the offer's discount back onto the gross. It counts once for an LCALC line and per unit
    // otherwise: gross 9.00, offer discount 0.50 and quantity 3 give 9.50 with LCALC and 10.50
    // without.
    return cents(GrossTotal + (LCALC ? OfferDiscount : Currency::mul(OfferDiscount, QTY, Rounding::HalfEven)));
}

Currency TISell::ChargedOfferDiscount() const
{
    // Taken as a difference of rounded amounts, so the rounded gross plus this discount gives
    // exactly the list gross.
    return ChargedListGross() - cents(GrossTotal);
}

Currency TSell::ChargedRemainder() const
{
    Currency remainder;
    // Sums what rounding each line to the cent left over: totals of 1.2340 and 2.2330 leave
    // 0.0070. A line rounded up counts negative, so 1.2350 leaves -0.0050.
    for (int i = 1; i <= m_lineCount; ++i) {
        const TISell &line = GetItem(i);
        remainder += line.LINETOT - line.ChargedTotal();
    }
    return remainder;
}

void TISell::SetDiscount(Currency Percent)
{
    if (Percent != DISCOUNT && LDISC) {
        DISCOUNT = Percent;
        Dirty = true;
    }
}

void TISell::SetDiscRate(int Number)
{
    if (Number != DISCRATE && LDISC)
        DISCRATE = Number;
}

void TISell::SetQty(Currency Qty)
{
    const Currency old = QTY;
    if (Qty == old)
        return;
    QTY = Qty;
    Dirty = true;
    // Only a main line with an owner passes its quantity on, which also ends the nested SetQty
    // calls below after one level.
    if (!Owner || GetItemKind() != 0)
        return;
    const int index = Owner->indexOf(this);
    if (index == 0)
        return;
    for (int j = index + 1; j <= Owner->m_lineCount; ++j) {
        TISell &sub = Owner->GetItem(j);
        if (sub.GetItemKind() == 0)
            break;
        // Sub-lines follow only if they had the main line's old quantity. With a main quantity of
        // 2 and sub-lines of 2 and 1, a change to 3 gives sub-lines of 3 and 1.
        if (sub.QTY == old)
            sub.SetQty(Qty);
    }
}

void TISell::Negate()
{
    // Bypasses SetQty, so only this line changes sign and its sub-lines keep theirs.
    QTY = -QTY;
    LINETOT = -LINETOT;
    Dirty = true;
}

void TISell::SetSeat(const QString &Seat)
{
    SEAT = Seat.left(3);
    SeatText = seatText(SEAT);
    Dirty = true;
}

void TISell::SetCalcQty(bool Flag)
{
    LCALC = Flag;
}

Currency TISell::GetBasePrice(int Slot) const
{
    return BasePrices[slot(Slot)];
}

void TISell::SetBasePrice(int Slot, Currency Value)
{
    BasePrices[slot(Slot)] = Value;
}

void TISell::SaveBasePrices()
{
    std::copy(std::begin(Prices), std::end(Prices), std::begin(BasePrices));
}

Currency TISell::GetQtyBreak(int N) const
{
    return QtyBreaks[qtyBreak(N)];
}

void TISell::SetQtyBreak(int N, Currency Value)
{
    QtyBreaks[qtyBreak(N)] = Value;
}

Currency TISell::GetValueBasePrice(int Slot) const
{
    const Currency base = BasePrices[slot(Slot)];
    // Only an LCALC line has a value base price; others give zero whatever the slot holds.
    return LCALC ? base : Currency();
}

void TISell::GetNotes(const SaleDataSource &Data, QStringList &List) const
{
    itemNotes(Data, CODE, List);
}

QString TISell::GetSortKey() const
{
    return DATE + TIME;
}

Currency TISell::GetLevelPrice(int Level) const
{
    // A level outside 0 to 6 is clamped. An empty level falls back to the next lower one: with
    // levels 4 and 3 at zero and level 2 at 5.00, level 4 gives 5.00. The walk ends at slot 1 even
    // if that is zero, and ZeroPrice makes a zero count as a real price.
    int s = std::clamp(Level, 0, 6);
    while (s >= 2 && Prices[s].isZero() && !ZeroPrice)
        --s;
    return Prices[s];
}

// ---- TIPartPay ----

TIPartPay::TIPartPay(TSell *owner) : Owner(owner) {}

void TIPartPay::Assign(const TIPartPay &Source)
{
    CLERK = Source.CLERK;
    TIME = Source.TIME;
    DATE = Source.DATE;
    Amount = Source.Amount;
    CODE = Source.CODE;
    DESCR = Source.DESCR;
}

void TIPartPay::Clear()
{
    CLERK.clear();
    TIME.clear();
    DATE.clear();
    Amount = Currency();
    CODE.clear();
    DESCR.clear();
}

QString TIPartPay::GetSortKey() const
{
    // TendersToPartPays writes the date as yyyyMMdd and the time as hhmm, so comparing these keys
    // as text gives time order.
    return DATE + TIME;
}

// ---- TSell: storage ----

TSell::TSell()
{
    // Room for 15 slots means 14 lines, as slot 0 holds none. The part payments start with slot 0
    // alone.
    SetItemCapacity(15);
    SetPartPayCapacity(1);
    Clear();
}

TSell::~TSell() = default;

void TSell::SetItemCapacity(int N)
{
    // Checked before anything changes, so a refused size leaves the sale as it was.
    if (N > MaxItemSlots)
        throw EKavGeneralError("MyItems is out of control");
    N = std::max(N, 0);
    if (N < GetItemCapacity())
        markChanged(std::max(N, 1));
    // Lines above the new room go with their objects.
    m_lineCount = std::min(m_lineCount, std::max(N - 1, 0));
    m_readIndex = std::min(m_readIndex, m_lineCount + 1);
    m_writeIndex = std::min(m_writeIndex, m_lineCount + 1);
    while (int(m_items.size()) > N)
        m_items.pop_back();
    while (int(m_items.size()) < N) {
        // Each line is an object of its own behind a pointer, so references from GetItem stay
        // valid while the vector grows.
        auto line = std::make_unique<TISell>(this);
        line->ITEMNUM = int(m_items.size());
        line->Clear();
        m_items.push_back(std::move(line));
    }
}

void TSell::SetPartPayCapacity(int N)
{
    if (N > MaxPartPaySlots)
        throw EKavGeneralError("MyPartPay is out of control");
    N = std::max(N, 0);
    PartPayCount = std::min(PartPayCount, std::max(N - 1, 0));
    while (int(m_partPays.size()) > N)
        m_partPays.pop_back();
    while (int(m_partPays.size()) < N) {
        auto pay = std::make_unique<TIPartPay>(this);
        pay->ITEMNUM = int(m_partPays.size());
        pay->Clear();
        m_partPays.push_back(std::move(pay));
    }
}

TISell &TSell::GetItem(int I)
{
    if (I <= 0)
        assertion("idx <= 0");
    while (I >= GetItemCapacity())
        SetItemCapacity(GetItemCapacity() + 15);
    // The caller may write through the reference, so the line is marked even if it is only read.
    // Code that must leave the mark alone uses the const GetItem or LineToPrice.
    markChanged(I);
    TISell &line = *m_items[size_t(I)];
    // Set again on each access, because DeleteItem moves line objects to other slots without
    // renumbering them.
    line.ITEMNUM = I;
    return line;
}

const TISell &TSell::GetItem(int I) const
{
    if (I <= 0)
        assertion("idx <= 0");
    if (I >= GetItemCapacity())
        assertion("idx >= MyItemsLength");
    return *m_items[size_t(I)];
}

// Gives a writable line without marking it as changed, and asserts where GetItem would grow the
// storage.
TISell &TSell::LineToPrice(int I)
{
    if (I <= 0)
        assertion("idx <= 0");
    if (I >= GetItemCapacity())
        assertion("idx >= MyItemsLength");
    TISell &line = *m_items[size_t(I)];
    line.ITEMNUM = I;
    return line;
}

// Starts a new period of change tracking. The first changed line so far is kept in
// m_firstChangedBefore, and the largest int stands for no change yet, since every line number lies
// below it. The returned mark rises by one with each call.
quint64 TSell::RestartChangeMark()
{
    m_firstChangedBefore = m_firstChanged;
    m_firstChanged = std::numeric_limits<int>::max();
    return ++m_changeMark;
}

void TSell::SetItem(int I, const TISell &Line)
{
    GetItem(I).Assign(Line);
}

TIPartPay &TSell::GetPartPay(int I)
{
    if (I <= 0)
        assertion("PartPay < 0");
    // Unlike lines, part payments grow by one slot at a time, so only the index just behind the
    // last slot is accepted as new.
    if (I > GetPartPayCapacity())
        assertion("PartPay > MyPartPayLength");
    if (I == GetPartPayCapacity())
        SetPartPayCapacity(GetPartPayCapacity() + 1);
    TIPartPay &pay = *m_partPays[size_t(I)];
    pay.ITEMNUM = I;
    return pay;
}

void TSell::Renew()
{
    ++m_identity;
}

void TSell::Clear()
{
    // Only a full Clear gives the sale a new identity. ClearItems keeps it, along with the part
    // payments, so CopyTo and OrderBy can replace the lines of a sale that goes on.
    Renew();
    ClearItems();
    for (int i = 1; i <= PartPayCount && i < GetPartPayCapacity(); ++i)
        m_partPays[size_t(i)]->Clear();
    PartPayCount = 0;
}

void TSell::ClearItems()
{
    for (int i = 1; i <= m_lineCount && i < GetItemCapacity(); ++i)
        m_items[size_t(i)]->Clear();
    markChanged(1);
    m_lineCount = 0;
    m_readIndex = 1;
    m_writeIndex = 1;
}

void TSell::Rewind()
{
    // Reading restarts at the first line, while writing continues behind the last, so AddItem
    // appends.
    m_readIndex = 1;
    m_writeIndex = m_lineCount + 1;
}

TISell &TSell::Next()
{
    // Does not look for the end: the caller stops at the line count, because GetItem would make
    // new room instead of failing.
    return GetItem(m_readIndex++);
}

int TSell::AddItem(const TISell &Line)
{
    // Expects the write index just behind the last line, where ClearItems, Rewind and AppendLine
    // leave it. The indexes move only after the copy, so a throw from GetItem leaves the counts
    // unchanged.
    const int index = m_writeIndex;
    GetItem(index).Assign(Line);
    ++m_writeIndex;
    ++m_lineCount;
    return index;
}

int TSell::AddLine()
{
    // Makes the room before the count rises, so a full sale throws without gaining a line.
    GetItem(m_lineCount + 1);
    return ++m_lineCount;
}

void TSell::WithdrawLine()
{
    if (m_lineCount <= 0)
        assertion("no line to withdraw");
    // Only the count drops; the line keeps its contents in the slot.
    --m_lineCount;
    m_writeIndex = std::min(m_writeIndex, m_lineCount + 1);
}

void TSell::DeleteItem(int I)
{
    if (I <= 0)
        assertion("idx <= 0");
    if (I > m_lineCount)
        assertion("idx > ItemCount");
    markChanged(I);
    m_items[size_t(I)]->Clear();
    std::rotate(m_items.begin() + I, m_items.begin() + I + 1, m_items.begin() + m_lineCount + 1);
    --m_lineCount;
    m_writeIndex = std::min(m_writeIndex, m_lineCount + 1);
}

Currency TSell::GetMainItemQty(int I)
{
    if (I < 1 || I > m_lineCount)
        return Currency::fromInt(1);
    // Walks back from a sub-line to its main line. Without one in front, or for an index out of
    // range, the quantity is 1.
    for (int j = I; j >= 1; --j)
        if (GetItem(j).GetItemKind() == 0)
            return GetItem(j).QTY;
    return Currency::fromInt(1);
}

int TSell::FindNextMainItem(int I)
{
    if (I <= 0)
        return -1;
    for (int j = I; j <= m_lineCount; ++j)
        if (GetItem(j).GetItemKind() == 0)
            return j;
    return -1;
}

bool TSell::HasSetMenu()
{
    for (int i = 1; i <= m_lineCount; ++i)
        if (GetItem(i).PSTATUS == QLatin1String("SP"))
            return true;
    return false;
}

void TSell::GetPLUNotes(const QString &Code, QStringList &List)
{
    itemNotes(Data, Code, List);
}

int TSell::indexOf(const TISell *Line) const
{
    for (int i = 1; i <= m_lineCount && i < GetItemCapacity(); ++i)
        if (m_items[size_t(i)].get() == Line)
            return i;
    return 0;
}

int TSell::subLineCount(int I) const
{
    int n = 0;
    // Reads the slots directly instead of through GetItem, so counting marks no line as changed.
    while (I + n + 1 <= m_lineCount && m_items[size_t(I + n + 1)]->GetItemKind() != 0)
        ++n;
    return n;
}

// ---- TSell: seams ----

void TSell::AppendLine(const std::function<void(TISell &Line)> &Fill)
{
    TISell &line = GetItem(m_lineCount + 1);
    line.Clear();
    Fill(line);
    // Counted only once Fill has returned: if Fill throws, the sale has no half-filled line, and a
    // SetQty inside Fill reaches no other line.
    ++m_lineCount;
    m_writeIndex = m_lineCount + 1;
}

TTenderTotals &TSell::tenders() const
{
    if (!Tenders)
        assertion("no tender totals");
    return *Tenders;
}

TIni &TSell::ini() const
{
    if (!Ini)
        assertion("no settings store");
    return *Ini;
}

TStore &TSell::store() const
{
    if (!Store)
        assertion("no store settings");
    return *Store;
}

const SaleServices &TSell::services() const
{
    if (!Services)
        assertion("no hub");
    return *Services;
}

QString TSell::clerkShortNumber() const
{
    return Wired(Clerk, KavSellItemModule, "Part payments", "a clerk").ShortNumber;
}

QDateTime TSell::now() const
{
    // The sale's own clock goes first, then the one of the services, and the system time is used
    // only without both.
    if (Clock)
        return Clock();
    return Services ? Services->Clock.Now() : QDateTime::currentDateTime();
}

// ---- TSell: groups ----

void TSell::CopyTo(TSell &Dest)
{
    if (&Dest == this)
        return;
    // Replaces only the lines; the part payments and identity of Dest stay.
    Dest.ClearItems();
    for (int i = 1; i <= m_lineCount; ++i)
        Dest.AddItem(GetItem(i));
}

void TSell::CopyItemGroupTo(int I, TSell &Dest)
{
    // The first line is copied whatever its kind, which OrderBy uses to move sub-lines that stand
    // at the very start.
    Dest.AddItem(GetItem(I));
    for (int j = I + 1; j <= m_lineCount && GetItem(j).GetItemKind() != 0; ++j)
        Dest.AddItem(GetItem(j));
}

namespace {

// Negative, zero or positive as A's key sorts before, with or after B's.
int compareKeys(int key, const TISell &a, const TISell &b)
{
    switch (key) {
    case 1:
        return a.SEAT.compare(b.SEAT);
    case 2:
        // Padding on the left makes number codes sort by value: "9" comes before "10" because a
        // blank sorts before a digit.
        return a.CODE.trimmed().rightJustified(16, u' ').compare(b.CODE.trimmed().rightJustified(16, u' '));
    case 3:
        return a.DEPT < b.DEPT ? -1 : a.DEPT > b.DEPT ? 1 : 0;
    default:
        return a.GROUP < b.GROUP ? -1 : a.GROUP > b.GROUP ? 1 : 0;
    }
}

} // namespace

void TSell::OrderBy(int Key)
{
    if (Key == 0 || m_lineCount == 0)
        return;
    // Sorted through a scratch sale of its own, made at the first sort.
    if (!m_scratch)
        m_scratch = std::make_unique<TSell>();
    TSell &scratch = *m_scratch;
    scratch.Clerk = Clerk;
    scratch.Ini = Ini;
    scratch.Store = Store;
    scratch.Services = Services;
    scratch.Data = Data;
    scratch.Clock = Clock;
    // The lines move to the scratch sale and come back group by group in sorted order.
    CopyTo(scratch);
    ClearItems();
    // A sale that starts with sub-lines keeps them first.
    if (scratch.GetItem(1).GetItemKind() != 0) {
        scratch.CopyItemGroupTo(1, *this);
        while (scratch.m_lineCount > 0 && scratch.GetItem(1).GetItemKind() != 0)
            scratch.DeleteItem(1);
    }
    if (Key < 0 || Key > 4) {
        services().Ui.MessageOk(QStringLiteral("Sort order not implemented in TSell.OrderBy."),
                                QStringLiteral("Program Error"));
        // Nothing is lost: the lines not yet placed follow in their old order.
        for (int i = 1; i <= scratch.m_lineCount; ++i)
            AddItem(scratch.GetItem(i));
        scratch.ClearItems();
        return;
    }
    while (scratch.m_lineCount > 0) {
        int best = 1;
        for (int j = scratch.FindNextMainItem(2); j != -1; j = scratch.FindNextMainItem(j + 1))
            if (compareKeys(Key, scratch.GetItem(j), scratch.GetItem(best)) < 0)
                best = j;
        scratch.CopyItemGroupTo(best, *this);
        scratch.DeleteItem(best);
        // Each deletion moves the next line up to the same index, so the index stays while the
        // group's sub-lines go.
        while (best <= scratch.m_lineCount && scratch.GetItem(best).GetItemKind() != 0)
            scratch.DeleteItem(best);
    }
}

void TSell::OrderByKeys(int Primary, int Secondary)
{
    // The secondary key is sorted first, because the later sort by the primary key keeps the order
    // of equal groups. Swapping the calls would swap the keys' ranks.
    OrderBy(Secondary);
    OrderBy(Primary);
}

namespace {

bool sameMainLine(const TISell &a, const TISell &b, bool seatMatters)
{
    // Keeps a sold line apart from a returned one: 2 and -1 differ, while zero agrees with either
    // sign and is left for sameSubLines to refuse.
    const bool sameSign = !((a.QTY.raw() < 0 && b.QTY.raw() > 0) || (a.QTY.raw() > 0 && b.QTY.raw() < 0));
    return a.CODE == b.CODE && a.DESCR == b.DESCR && a.Prices[0] == b.Prices[0] &&
           a.DISCOUNT == b.DISCOUNT && a.KPORDER == b.KPORDER && (!seatMatters || a.SEAT == b.SEAT) &&
           sameSign;
}

} // namespace

bool TSell::sameSubLines(int J, int K)
{
    const TISell &mainJ = GetItem(J);
    const TISell &mainK = GetItem(K);
    // A main quantity of zero gives no share per unit to compare.
    if (mainJ.QTY.isZero() || mainK.QTY.isZero())
        return false;
    const int n = subLineCount(J);
    if (n != subLineCount(K))
        return false;
    // Sub-lines must match in order and in quantity per main unit. Main 2 with sub 4 matches main
    // 3 with sub 6, as 4 x 3 equals 6 x 2; with a sub of 5 it would not. Multiplying crosswise
    // avoids a rounded division.
    for (int s = 1; s <= n; ++s) {
        const TISell &a = GetItem(J + s);
        const TISell &b = GetItem(K + s);
        if (a.CODE != b.CODE || a.DESCR != b.DESCR || a.Prices[0] != b.Prices[0] || a.DISCOUNT != b.DISCOUNT)
            return false;
        // Equal share of the main quantity, compared exactly.
        if (__int128(a.QTY.raw()) * mainK.QTY.raw() != __int128(b.QTY.raw()) * mainJ.QTY.raw())
            return false;
    }
    return true;
}

void TSell::mergeLine(TISell &Into, int From)
{
    const TISell &from = GetItem(From);
    // Added directly, because SetQty would pass the new main quantity on to the sub-lines, whose
    // own quantities are merged afterwards.
    Into.QTY += from.QTY;
    Into.KPQTY += from.KPQTY;
    Into.SetLineTotal(Into.LINETOT + from.LINETOT);
    Into.SeatText += from.SeatText;
    Into.Dirty = true;
    DeleteItem(From);
}

void TSell::Consolidate(int Mode)
{
    bool seatMatters = Mode == 1;
    // In other modes the receipt's sort settings decide: if either is 1, the seat key of
    // compareKeys, lines of different seats stay apart.
    if (Mode != 0 && Mode != 1)
        seatMatters = ini().ReceiptPrimary.GetValue() == 1 || ini().ReceiptSecond.GetValue() == 1;
    // Each list starts again from the line's own seat, so a repeated call does not append seats to
    // an earlier list.
    for (int i = 1; i <= m_lineCount; ++i) {
        TISell &line = GetItem(i);
        line.SeatText = seatText(line.SEAT);
    }
    int j = FindNextMainItem(1);
    while (j != -1) {
        int match = 0;
        // Searched from the end for one match at a time. After a merge j stays put, so equal lines
        // with quantities 1, 2 and 1 become 2 and then 4 before the scan goes on.
        for (int k = m_lineCount; k > j; --k) {
            if (GetItem(k).GetItemKind() == 0 && sameMainLine(GetItem(j), GetItem(k), seatMatters) &&
                sameSubLines(j, k)) {
                match = k;
                break;
            }
        }
        if (match == 0) {
            j = FindNextMainItem(j + 1);
            continue;
        }
        // Deleting the matched main line brings its first sub-line to index match, so each of
        // these merges takes the line found there.
        const int subs = subLineCount(j);
        mergeLine(GetItem(j), match);
        // K's sub-lines moved up into its place, one by one.
        for (int s = 1; s <= subs; ++s)
            mergeLine(GetItem(j + s), match);
    }
}

void TSell::SpreadSetPrices()
{
    for (int h = 1; h <= m_lineCount; ++h) {
        TISell &header = GetItem(h);
        if (header.PSTATUS != QLatin1String("SP"))
            continue;
        // The parts are collected before any is changed, since clearing PSTATUS below turns a part
        // into a main line and would end this scan early. Sub-lines of kind 2 are passed over and
        // keep their prices.
        std::vector<int> parts;
        for (int j = h + 1; j <= m_lineCount && GetItem(j).GetItemKind() != 0; ++j)
            if (GetItem(j).GetItemKind() == 1)
                parts.push_back(j);
        if (parts.empty())
            continue;
        std::vector<Currency> levelPrices;
        Currency sum;
        for (int p : parts) {
            levelPrices.push_back(GetItem(p).GetLevelPrice(header.LEVEL));
            sum += levelPrices.back();
        }
        // Without level prices there is no ratio to spread by, so the header keeps its price and
        // the parts stay parts.
        if (sum.isZero())
            continue;
        const Currency headerPrice = header.Prices[0];
        Currency spread;
        for (size_t i = 0; i < parts.size(); ++i) {
            TISell &part = GetItem(parts[i]);
            part.LDISC = true;
            part.PSTATUS.clear();
            part.DISCOUNT = header.DISCOUNT;
            part.LEVEL = header.LEVEL;
            // One rounding to the cent of the exact quotient.
            const __int128 cents = roundedDivide(__int128(headerPrice.raw()) * levelPrices[i].raw(),
                                                 __int128(sum.raw()) * 100, Rounding::HalfAwayFromZero);
            part.SetAllPrices(Currency::fromRaw(int64_t(cents * 100)));
            part.CalcLineTotal();
            spread += part.Prices[0];
        }
        // The cents lost or gained by rounding go onto the first part: three prices of 3.33 make
        // 9.99, so the first becomes 3.34.
        if (spread != headerPrice) {
            TISell &first = GetItem(parts.front());
            first.SetAllPrices(first.Prices[0] + (headerPrice - spread));
        }
        // The parts now carry the price, so the header must not charge it a second time.
        header.SetAllPrices(Currency());
    }
}

// ---- TSell: journal reload ----

void TSell::AddJournalLine(const TDbfDataSet &Row)
{
    // The tax rate is fetched before the line is touched, so a sale without store settings fails
    // unchanged.
    const int tax = int(Row.AsInteger(QStringLiteral("STAX")));
    const Currency rate = store().GetTaxRate(tax);
    TISell &line = GetItem(m_lineCount + 1);
    line.Clear();
    line.PRTPRICE = true;
    const Currency price = Row.AsCurrency(QStringLiteral("PRICE"));
    line.SetPrice(0, price);
    line.SetPrice(1, price);
    line.SetDiscount(Row.AsCurrency(QStringLiteral("DISCOUNT")));
    line.SetDescr(Row.AsString(QStringLiteral("DESC")));
    line.LCALC = false;
    line.SetCode(Row.AsString(QStringLiteral("CODE")));
    line.QTY = Row.AsCurrency(QStringLiteral("QTY"));
    line.SetLineTotal(Row.AsCurrency(QStringLiteral("LINETOT")));
    line.TAX = tax;
    line.TaxRate = rate;
    line.CLERK = Row.AsString(QStringLiteral("CLERK")).left(5);
    line.TIME = Row.AsString(QStringLiteral("TIME")).left(4);
    line.SetDiscRate(int(Row.AsInteger(QStringLiteral("DISCRATE"))));
    line.DEPT = int(Row.AsInteger(QStringLiteral("DEPT")));
    line.GROUP = int(Row.AsInteger(QStringLiteral("GROUP")));
    // With PSTATUS left blank, these two flags alone decide whether a reloaded line is a sub-line;
    // set headers and parts come back as main lines.
    line.LCOND = Row.AsBoolean(QStringLiteral("LCOND"));
    line.LPREP = Row.AsBoolean(QStringLiteral("LPREP"));
    line.LRED = Row.AsBoolean(QStringLiteral("LRED"));
    line.LEVEL = int(Row.AsInteger(QStringLiteral("LEVEL")));
    // Counted after the last field is read, so a failure on the way leaves the line outside the
    // sale.
    ++m_lineCount;
    m_writeIndex = m_lineCount + 1;
}

void TSell::AddJournalPartPay(const TDbfDataSet &Row)
{
    TIPartPay &pay = GetPartPay(PartPayCount + 1);
    pay.Clear();
    pay.TIME = Row.AsString(QStringLiteral("TIME")).left(4);
    pay.Amount = Row.AsCurrency(QStringLiteral("PRICE"));
    pay.CODE = Row.AsString(QStringLiteral("CODE")).left(16);
    pay.DESCR = Row.AsString(QStringLiteral("DESC")).left(40);
    pay.CLERK = Row.AsString(QStringLiteral("CLERK")).left(5);
    // All reloaded payments share this fixed date, so among themselves their sort keys differ only
    // by time.
    pay.DATE = QStringLiteral("20060101");
    ++PartPayCount;
}

// ---- TSell: tenders and part payments ----

void TSell::reservePartPays(int Count)
{
    // Goes up one index at a time, as GetPartPay accepts no gap.
    for (int i = PartPayCount + 1; i <= PartPayCount + Count; ++i)
        GetPartPay(i);
}

namespace {

// The part-payment codes that are no tender.
const QString partPayCashOutCode = QStringLiteral("PPCASHOUT");
const QString partPayTipCode = QStringLiteral("PPTIP");

struct PartPayRow {
    QString code;
    QString descr;
    Currency amount;
};

} // namespace

// Builds all rows in a local list and checks their sum before it touches the sale, then writes
// them and resets the totals. A failed check leaves payments and tenders as they were.
void TSell::TendersToPartPays()
{
    TTenderTotals &t = tenders();
    const QDateTime when = now();
    const QString time = when.toString(QStringLiteral("hhmm"));
    const QString date = when.toString(QStringLiteral("yyyyMMdd"));
    const QString clerk = clerkShortNumber();
    const Currency cashOut = t.CashOutAmount();
    const Currency tip = t.TipAmount();

    // The cash out is paid from the change, so the cash kept is cash - (change - cash out).
    std::vector<PartPayRow> rows;
    for (const TenderEntry *e : TenderCatalogue::InPartPayOrder()) {
        // Cash of 50.00 with 20.00 change, of which 5.00 is cash out, gives a cash row of 50 - (20
        // - 5) = 35.00.
        const Currency amount = e->isCash() ? t.CashAmount() - (t.GetChange() - cashOut) : t.Amount(*e);
        if (amount.isZero())
            continue;
        // Cards are described by their name.
        const QString descr =
            e->Card != 0 ? ini().CardName(e->Card).GetValue() : QString::fromLatin1(e->PartPayDescr);
        rows.push_back({QString::fromLatin1(e->PartPayCode), descr, amount});
    }

    Currency sum;
    for (const PartPayRow &r : rows)
        sum += r.amount;
    // The rows must add up to the money kept, here 50 - 15 = 35.00. A tender counted in the total
    // but absent from the catalogue would break this and stop the conversion.
    if (sum != t.GetTotalTendered() - (t.GetChange() - cashOut))
        assertion("Unhandled tender type");
    // Added after the check, because cash out and tip are not part of the sum compared there.
    if (!cashOut.isZero())
        rows.push_back({partPayCashOutCode, QStringLiteral("Cash Out Amount"), cashOut});
    if (!tip.isZero())
        rows.push_back({partPayTipCode, QStringLiteral("Tip Amount"), tip});
    // Makes all the room first, so reaching the limit throws before any payment is written.
    reservePartPays(int(rows.size()));

    for (const PartPayRow &r : rows) {
        TIPartPay &pay = GetPartPay(PartPayCount + 1);
        pay.Clear();
        pay.TIME = time;
        pay.DATE = date;
        pay.CLERK = clerk.left(5);
        pay.CODE = r.code;
        pay.DESCR = r.descr.left(40);
        pay.Amount = r.amount;
        ++PartPayCount;
    }
    // Cash out went back to the customer and pays nothing off: in the example the paid part rises
    // by 35 - 5 = 30.00.
    t.SetPartPaid(t.PartPaidAmount() + sum - cashOut);
    // Both amounts now live on as rows, from which PartPaysToTenders can add them back.
    t.SetCashOut(Currency());
    t.SetTip(Currency());
    t.SetPaymentAmount(Currency());
}

void TSell::PartPaysToTenders()
{
    TTenderTotals &t = tenders();
    // Every code is checked before any tender changes.
    for (int i = 1; i <= PartPayCount; ++i) {
        const QString code = GetPartPay(i).CODE.trimmed();
        if (!TenderCatalogue::ByPartPayCode(code) && code != partPayCashOutCode && code != partPayTipCode)
            throw EKavGeneralError("Unhandled Payment Type");
    }
    // Amounts are added to what the totals already hold, so two cash payments of 10.00 and 5.00
    // raise the cash by 15.00. The payments stay in the list, and a second call would count them
    // again.
    for (int i = 1; i <= PartPayCount; ++i) {
        const TIPartPay &pay = GetPartPay(i);
        const QString code = pay.CODE.trimmed();
        const Currency a = pay.Amount;
        const TenderEntry *tender = TenderCatalogue::ByPartPayCode(code);
        if (tender && tender->isCash())
            t.SetCash(t.CashAmount() + a);
        else if (tender)
            t.SetAmount(*tender, t.Amount(*tender) + a);
        else if (code == partPayCashOutCode)
            t.SetCashOut(t.CashOutAmount() + a);
        else
            t.SetTip(t.TipAmount() + a);
    }
}

} // namespace norvik
