// The offers engine: loading offers.dbf with its id repair, the running mix-group counts and the
// repricing of the sale by offer type.
#include "KavOffers.h"

#include "KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

namespace norvik {


namespace {

// A line with either mark is no candidate for later offers: FlagPriced means an offer set its
// price, FlagConsumed that its units were used up to earn one.
constexpr int OfferFlags = TPosOffer::FlagPriced | TPosOffer::FlagConsumed;

// Whole units of a quantity, truncated toward zero.
int offerUnits(Currency Qty) { return int(Qty.raw() / Currency::Scale); }

// Types 4 to 7 pair units of two mix groups; the others work on MIX1 alone.
int offerGroupCount(int Type) { return Type >= 4 && Type <= 7 ? 2 : 1; }

// "A".."Z" for 0-25, then the letters of Counter div 26 and Counter mod 26 ("BA" for 26).
QString offerIdFor(int Counter)
{
    const auto letter = [](int n) { return QChar(u'A' + n); };
    if (Counter < 26)
        return QString(letter(Counter));
    // Two-letter ids start at "BA" because 26 div 26 is 1, so "AA" to "AZ" do not occur; 53 gives
    // "CB".
    return QString(letter(Counter / 26)) + letter(Counter % 26);
}

// The offer of the current row; OFFERID is left to the caller.
std::unique_ptr<TPosOfferClass> readOfferRow(const TDbfDataSet &t)
{
    auto o = std::make_unique<TPosOfferClass>();
    o->OFFERNAME = t.AsString(QStringLiteral("OFFERNAME")).left(25);
    o->MIX1 = t.AsString(QStringLiteral("MIX1")).trimmed().left(3);
    o->MIX2 = t.AsString(QStringLiteral("MIX2")).trimmed().left(3);
    o->DISC = t.AsCurrency(QStringLiteral("DISC"));
    o->DOLLARS = t.AsCurrency(QStringLiteral("DOLLARS"));
    o->AFTER = int(t.AsInteger(QStringLiteral("AFTER")));
    o->UNTIL = int(t.AsInteger(QStringLiteral("UNTIL")));
    o->MAXQTY = int(t.AsInteger(QStringLiteral("MAXQTY")));
    o->CHEAPEST = t.AsBoolean(QStringLiteral("CHEAPEST"));
    // Sunday is index 0, which ApplyOffer relies on when it takes Qt's dayOfWeek() modulo 7.
    const char *const days[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (int i = 0; i < 7; ++i)
        o->Days[i] = t.AsBoolean(QLatin1String(days[i]));
    o->TYPE = int(t.AsInteger(QStringLiteral("TYPE")));
    o->VIP = t.AsBoolean(QStringLiteral("VIP"));
    // A second group left in the row of a one-group type would otherwise get a count entry and
    // make ApplyOffersToLine try the offer for its lines.
    if (offerGroupCount(o->TYPE) == 1)
        o->MIX2.clear();
    return o;
}

// Closes the table again when the load opened it, also after a failure.
struct CloseOffersIfOpened {
    TDbfDataSet &table;
    bool opened;
    ~CloseOffersIfOpened()
    {
        if (opened) {
            // An edit still open after an exception is dropped before the table closes.
            table.Cancel();
            table.Close();
        }
    }
};

} // namespace

TPosOffer::TPosOffer(SaleDataSource Data, SaleState &State, const TillClock &DayClock, TStore &Store, TSell &Sell)
    : m_data(Data), m_state(State), m_clock(DayClock), m_store(Store), m_sell(Sell)
{
}

TPosOffer::~TPosOffer() = default;

TDM &TPosOffer::dm() const
{
    TDM *d = m_data.DataModule();
    if (!d)
        throw std::logic_error("TPosOffer: there is no data module");
    return *d;
}

TSell &TPosOffer::sell() const { return m_sell; }

TOfferShopper &TPosOffer::shopper() { return Shopper ? *Shopper : m_noShopper; }

QString TPosOffer::fsOfferId() const
{
    return m_store.GetFSOfferID().trimmed();
}

// Gives the reason an offer can't apply, or an empty string. LoadOffers logs it and ApplyOffer
// skips the offer. The AFTER test also protects the division by AFTER + 1 in applyFreeOrReduced,
// which would be by zero at -1.
QString TPosOffer::Refusal(const TPosOfferClass &Offer)
{
    if (Offer.MIX1.isEmpty())
        return QStringLiteral("it names no first mix group");
    if (Offer.TYPE < 0 || Offer.TYPE > 7)
        return QStringLiteral("type %1 is no offer type").arg(Offer.TYPE);
    if (offerGroupCount(Offer.TYPE) == 2 && Offer.MIX1 == Offer.MIX2)
        return QStringLiteral("both mix groups are %1").arg(Offer.MIX1);
    if ((Offer.TYPE == 1 || Offer.TYPE == 2) && Offer.AFTER < 0)
        return QStringLiteral("AFTER is %1").arg(Offer.AFTER);
    return {};
}

// ---- loading ----

void TPosOffer::LoadOffers()
{
    // The old offers are destroyed here, so pointers from FindOffer end with a reload, and the
    // next RepriceSale may not build on the last run.
    m_lastValid = false;
    Offers.clear();
    MixCounts.clear();
    VIPOfferSeen = false;

    TDM &d = dm();
    TDbfDataSet &t = d.tOffers;
    // A table that was already active stays open afterwards, though its current row has moved.
    const bool opened = !t.Active();
    if (opened)
        t.Open();
    CloseOffersIfOpened closer{t, opened};

    // Rows in table order: record, the id as read, the id it ends with, its offer until added.
    struct Row {
        // An empty id means the row still waits for one; offer is null once add has moved it into
        // Offers.
        std::uint32_t recNo;
        QString seen;
        QString id;
        std::unique_ptr<TPosOfferClass> offer;
    };
    std::vector<Row> rows;
    bool missing = false;
    const auto add = [this](Row &row) {
        row.offer->OFFERID = row.id.left(3);
        Offers.push_back(std::move(row.offer));
    };

    for (t.First(); !t.Eof(); t.Next()) {
        Row row{t.Table().recNo(), t.AsString(QStringLiteral("OFFERID")).trimmed(), {}, readOfferRow(t)};
        // Blank and repeated ids wait until the whole table is read, so a made-up id can't take
        // one that stands further down. Ids "A", "", "A", "B" keep the first and the last; the
        // blank then becomes "C" and the second "A" becomes "D". Repaired offers therefore stand
        // behind the others in Offers and apply after them.
        if (row.seen.isEmpty() || OfferExists(row.seen)) {
            missing = true;
        } else {
            row.id = row.seen;
            add(row);
        }
        rows.push_back(std::move(row));
    }

    if (missing) {
        int counter = 0;
        for (Row &row : rows) {
            if (!row.id.isEmpty())
                continue;
            // The counter is not set back between rows: the offer just added already holds its id,
            // so the search goes on from there.
            while (OfferExists(offerIdFor(counter)))
                ++counter;
            row.id = offerIdFor(counter);
            add(row);
        }
        // Only the OFFERID of the repaired rows, under the row's lock and only while the row still
        // holds the id read above; otherwise another till or the back office got there first.
        for (const Row &row : rows) {
            if (row.id == row.seen)
                continue;
            t.Table().goTo(row.recNo);
            // Without the lock the table keeps its old id, while the offer goes on with the new
            // one in memory.
            if (!d.RLock(t))
                continue;
            try {
                const QString now = t.AsString(QStringLiteral("OFFERID")).trimmed();
                if (now == row.seen) {
                    t.Edit();
                    t.SetAsString(QStringLiteral("OFFERID"), row.id);
                    t.Post();
                } else {
                    d.Log(QStringLiteral("TPosOffer.LoadOffers - offer id of row %1 changed to \"%2\"; "
                                         "\"%3\" not written")
                              .arg(row.recNo)
                              .arg(now, row.id));
                }
            } catch (const std::exception &e) {
                t.Cancel();
                d.Log(QStringLiteral("TPosOffer.LoadOffers - offer id \"%1\" of row %2 not written: %3")
                          .arg(row.id)
                          .arg(row.recNo)
                          .arg(QString::fromLocal8Bit(e.what())));
            }
            // Reached after a write, a mismatch and a caught failure alike, so the row does not
            // stay locked.
            t.Table().table().unlockRecord(row.recNo);
        }
    }

    // Refused offers stay in the list; they are logged at each load and passed over when offers
    // apply.
    for (const auto &o : Offers) {
        const QString why = Refusal(*o);
        if (!why.isEmpty())
            d.Log(QStringLiteral("TPosOffer.LoadOffers - offer \"%1\" (%2) never applies: %3")
                      .arg(o->OFFERNAME, o->OFFERID, why));
    }
    m_loaded = true;
    resetCounts();
}

// Puts one "GROUP=0" entry into MixCounts for each group named, however many offers share it:
// offers on AB with CD and on AB alone give "AB=0" and "CD=0". RepriceSale uses an entry's
// position as index into m_groupLines, so entries must not move during a run.
void TPosOffer::resetCounts()
{
    MixCounts.clear();
    VIPOfferSeen = false;
    for (const auto &o : Offers) {
        o->Count = 0;
        for (const QString &group : {o->MIX1, o->MIX2})
            if (!group.isEmpty() && mixEntry(group) < 0)
                MixCounts << group + QStringLiteral("=0");
    }
}

// ---- lookups and counts ----

QString TPosOffer::GetOfferName(const QString &OfferID) const
{
    // Compares three characters, the length OFFERID is cut to on loading, so a longer id still
    // finds its name; FindOffer compares the whole text.
    const QString key = OfferID.left(3);
    for (const auto &o : Offers)
        if (o->OFFERID.left(3) == key)
            return o->OFFERNAME;
    return {};
}

// The offer still belongs to Offers, and the pointer lasts until the next LoadOffers.
TPosOfferClass *TPosOffer::FindOffer(const QString &OfferID) const
{
    for (const auto &o : Offers)
        if (o->OFFERID == OfferID)
            return o.get();
    return nullptr;
}

int TPosOffer::mixEntry(QStringView Group) const
{
    // The entry's text before its first "=" (all of it without one).
    for (int i = 0; i < MixCounts.size(); ++i) {
        const QStringView entry(MixCounts[i]);
        if (entry.left(entry.indexOf(u'=')) == Group)
            return i;
    }
    return -1;
}

int TPosOffer::mixCount(QStringView Group) const
{
    const int i = mixEntry(Group);
    return i < 0 ? 0 : entryCount(i);
}

int TPosOffer::entryCount(int Entry) const
{
    const QStringView entry(MixCounts[Entry]);
    const qsizetype sign = entry.indexOf(u'=');
    return sign < 0 ? 0 : entry.mid(sign + 1).toInt();
}

// Changes a group's count and returns the new one: "AB=5" with Delta -3 becomes "AB=2" and gives
// 2. A group without an entry throws, so callers look it up or add it first.
int TPosOffer::AddToMixCount(const QString &Group, int Delta)
{
    const int i = mixEntry(Group);
    if (i < 0)
        throw std::logic_error("TPosOffer: mix group " + Group.toStdString() + " has no count");
    const int count = mixCount(Group) + Delta;
    if (Delta != 0)
        MixCounts[i] = Group + u'=' + QString::number(count);
    return count;
}

// Counts a line where its marks say. Consumed units count nowhere, priced ones go to their offer's
// Count, which its limits are measured against, and unmarked ones to their mix group. Only whole
// units count: 2.75 adds 2 and 0.4 adds nothing.
void TPosOffer::CountLine(TISell &Line)
{
    const QString group = Line.MIX.trimmed();
    if (group.isEmpty() || (Line.Flags & FlagConsumed))
        return;
    const int units = offerUnits(Line.QTY);
    if (Line.Flags & FlagPriced) {
        if (TPosOfferClass *o = FindOffer(Line.OfferID))
            o->Count += units;
    } else if (mixEntry(group) >= 0) {
        AddToMixCount(group, units);
    }
}

int TPosOffer::GetFSOfferCount() const
{
    const QString id = fsOfferId();
    const TPosOfferClass *o = id.isEmpty() ? nullptr : FindOffer(id);
    return o ? mixCount(o->MIX1) : 0;
}

void TPosOffer::AddFSOfferItems(int N)
{
    const QString id = fsOfferId();
    const TPosOfferClass *o = id.isEmpty() ? nullptr : FindOffer(id);
    if (!o || o->MIX1.isEmpty())
        return;
    // The offer's group may have no entry yet, and AddToMixCount would throw.
    if (mixEntry(o->MIX1) < 0)
        MixCounts << o->MIX1 + QStringLiteral("=0");
    AddToMixCount(o->MIX1, N);
}

// ---- repricing ----

void TPosOffer::ApplyOffers()
{
    LoadOffers();
    RepriceSale();
}

// Puts the main lines back to their level price, counts their units by mix group and then lets the
// offers apply in list order, so an earlier offer takes its lines before a later one sees them. A
// repeat run over the same sale and price context snapshots the lines it writes, and endRun leaves
// those that come out equal unmarked, which saves pricing and drawing them again.
void TPosOffer::RepriceSale()
{
    if (m_loaded)
        resetCounts();
    else
        LoadOffers();
    TSell &sale = sell();
    // The price levels (CalcUnitPrice reads only those) and what the lines were priced in.
    const TPriceContext context = sale.PriceContext();
    const bool again = m_lastValid && m_lastSale == sale.Identity() && m_lastContext == context;
    // Stays false until the run is complete, so a run broken off by an exception is followed by a
    // full one.
    m_lastValid = false;
    m_inRun = true;
    m_marking = !again;
    // Lines are numbered from 1, hence one element more than there are lines.
    if (m_before.size() <= size_t(sale.LineCount()))
        m_before.resize(size_t(sale.LineCount()) + 1);
    // The main lines of each group counted, by its entry in MixCounts, for the offers' candidates.
    if (m_groupLines.size() < size_t(MixCounts.size()))
        m_groupLines.resize(size_t(MixCounts.size()));
    // Emptied rather than removed, so the lists keep their memory from run to run; those beyond
    // the current groups stay empty.
    for (std::vector<int> &lines : m_groupLines)
        lines.clear();
    m_groupsIndexed = true;
    try {
        const Currency club = shopper().ClubDiscount();
        for (int i = 1; i <= sale.LineCount(); ++i) {
            // Read through const access, because the non-const GetItem marks the line as changed
            // for the totals.
            const TISell &seen = std::as_const(sale).GetItem(i);
            // SetDiscount leaves a line that takes no discount as it is.
            if (seen.DISCOUNT.isZero() && !club.isZero() && seen.LDISC)
                write(i).SetDiscount(club);
            // Sub-lines are not counted; they follow the main line above them when an offer prices
            // or splits it.
            if (seen.GetItemKind() != 0)
                continue;
            TISell &line = sale.LineToPrice(i);
            // A line without an offer whose level price is in slot 0 already: the reset writes
            // nothing, and a drawn line holds what pricing it in this context gave.
            bool reset = !again || line.Dirty || !line.OfferID.isEmpty() || !line.OfferDiscount.isZero() ||
                         (line.Flags & OfferFlags);
            if (!reset) {
                // CalcUnitPrice may change LEVEL, so the level is put back after the trial, and a
                // level it would change is itself a reason to reset.
                const int level = line.LEVEL;
                const Currency unit = line.CalcUnitPrice(context);
                reset = line.LEVEL != level || unit != line.GetPrice(0);
                line.LEVEL = level;
            }
            if (reset) {
                TISell &w = write(i);
                w.OfferID.clear();
                w.OfferDiscount = Currency();
                w.Flags &= uint16_t(~OfferFlags);
                // Slot 0 is the selling price, which an earlier offer may have overwritten; the
                // offers below start from the level price again.
                w.SetPrice(0, w.CalcUnitPrice(context));
                w.Dirty = true;
            }
            // CountLine of a line without offer marks: its units to its group.
            const QStringView group = QStringView(line.MIX).trimmed();
            const int entry = group.isEmpty() ? -1 : mixEntry(group);
            if (entry >= 0) {
                m_groupLines[size_t(entry)].push_back(i);
                const int units = offerUnits(line.QTY);
                if (units != 0)
                    MixCounts[entry] = group.toString() + u'=' + QString::number(entryCount(entry) + units);
            }
        }
        // Has to come after the counting and before the first offer: it is handed this object with
        // its counts, and ApplyOffer asks Selected() for the shopper's offer.
        shopper().Reselect(*this);
        // What every offer of the run reads, once, when the first needs it: the day, the shopper
        // offer's id and the lines' price context.
        m_runDay.reset();
        m_runFsOfferId.reset();
        m_runContext.reset();
        for (const auto &o : Offers)
            ApplyOffer(*o);
    } catch (...) {
        // With marking on, endRun treats the lines written so far as changed, so the totals price
        // and draw them despite the broken run.
        m_marking = true;
        endRun();
        throw;
    }
    endRun();
    m_lastValid = true;
    m_lastSale = sale.Identity();
    m_lastContext = context;
    // Called when the run is over, so lines the hook touches are no longer recorded by write.
    if (AppendBlankRow)
        AppendBlankRow();
}

// Takes the snapshot that same() compares with. A field the offers can change has to be in both,
// or a changed line would pass as unchanged and its grid row would stay stale.
void TPosOffer::keep(TLineBefore &Before, const TISell &Line)
{
    Before.written = true;
    Before.dirty = Line.Dirty;
    Before.drawLater = false;
    Before.price = Line.Prices[0];
    Before.discount = Line.DISCOUNT;
    Before.qty = Line.QTY;
    Before.kpQty = Line.KPQTY;
    Before.offerPrice = Line.OfferPrice;
    Before.offerDiscount = Line.OfferDiscount;
    Before.valueUnitPrice = Line.ValueUnitPrice;
    Before.gross = Line.GrossTotal;
    Before.surcharge = Line.SurchargeAmount;
    Before.total = Line.LINETOT;
    Before.level = Line.LEVEL;
    Before.flags = Line.Flags;
    Before.offerId = Line.OfferID;
}

bool TPosOffer::same(const TLineBefore &Before, const TISell &Line)
{
    return Before.price == Line.Prices[0] && Before.discount == Line.DISCOUNT && Before.qty == Line.QTY &&
           Before.kpQty == Line.KPQTY && Before.offerPrice == Line.OfferPrice &&
           Before.offerDiscount == Line.OfferDiscount && Before.valueUnitPrice == Line.ValueUnitPrice &&
           Before.gross == Line.GrossTotal && Before.surcharge == Line.SurchargeAmount &&
           Before.total == Line.LINETOT && Before.level == Line.LEVEL && Before.flags == Line.Flags &&
           Before.offerId == Line.OfferID;
}

// Offer code gets a line it is about to change from here. In a repeat run the first call for a
// line snapshots it, so it must come before the first assignment. While marking, outside a run, or
// for an index without a snapshot slot, it hands out GetItem, which marks the line.
TISell &TPosOffer::write(int Index)
{
    TSell &sale = sell();
    if (!m_inRun || m_marking || Index <= 0 || size_t(Index) >= m_before.size() || Index > sale.LineCount())
        return sale.GetItem(Index);
    TISell &line = sale.LineToPrice(Index);
    TLineBefore &before = m_before[size_t(Index)];
    if (!before.written) {
        keep(before, line);
        m_written.push_back(Index);
    }
    return line;
}

void TPosOffer::endRun()
{
    TSell &sale = sell();
    for (const int i : m_written) {
        TLineBefore &before = m_before[size_t(i)];
        before.written = false;
        if (i > sale.LineCount())
            continue;
        TISell &line = sale.LineToPrice(i);
        // before.dirty counts too: a line that was waiting to be drawn before the run still needs
        // it, even with equal values.
        if (m_marking || !same(before, line) || before.dirty) {
            // Changed, or not drawn yet: the totals price and draw it.
            sale.GetItem(i);
            // redrawDirty took the mark off to put the drawing off; it is set again for the
            // redraw.
            if (before.drawLater)
                line.Dirty = true;
        } else {
            // Back as it was: its row shows it still.
            line.Dirty = false;
        }
        before.drawLater = false;
    }
    m_written.clear();
    m_inRun = false;
    m_marking = false;
    m_groupsIndexed = false;
}

// Applies offers to one line without repricing the rest. It adds the line's units to its group
// itself, so the line must not have been counted before. A line without price or known group is
// left uncounted, and the first offer that marks the line ends the search.
void TPosOffer::ApplyOffersToLine(int Index)
{
    TISell &line = sell().GetItem(Index);
    line.Flags &= uint16_t(~OfferFlags);
    if (line.GetPrice(0).isZero())
        return;
    const QString group = line.MIX.left(3).trimmed();
    if (group.isEmpty() || mixEntry(group) < 0)
        return;
    AddToMixCount(group, offerUnits(line.QTY));
    for (const auto &o : Offers) {
        if (o->MIX1 != group && o->MIX2 != group)
            continue;
        ApplyOffer(*o);
        if (line.Flags & OfferFlags)
            break;
    }
}

// Tests an offer against day, counts and customer, gathers its unmarked, priced candidate lines
// and then lets the type decide how their units are priced or consumed. Units used leave the group
// count, so offers further down the list see only the rest.
void TPosOffer::ApplyOffer(TPosOfferClass &Offer)
{
    if (!Refusal(Offer).isEmpty())
        return;
    // The day is read once per run, so a run across midnight judges its offers by one date.
    if (m_inRun && !m_runDay)
        m_runDay = (Clock ? Clock() : m_clock.Now()).date();
    const QDate today = m_inRun ? *m_runDay : (Clock ? Clock() : m_clock.Now()).date();
    // Qt numbers Monday 1 to Sunday 7; modulo 7 turns Sunday into 0, its place in Days.
    if (!Offer.Days[today.dayOfWeek() % 7])
        return;
    const bool twoGroups = offerGroupCount(Offer.TYPE) == 2;
    // Also ends a two-group offer whose second group is blank, as resetCounts makes no entry for
    // it.
    if (mixEntry(Offer.MIX1) < 0 || (twoGroups && mixEntry(Offer.MIX2) < 0))
        return;
    const int a = mixCount(Offer.MIX1);
    const int b = twoGroups ? mixCount(Offer.MIX2) : 0;
    // A percent off each line of the group asks for no whole unit: a weighed line under one unit
    // takes it alone as it does beside others.
    if ((a == 0 && Offer.TYPE != 0) || (twoGroups && b == 0))
        return;

    if (m_inRun && !m_runFsOfferId)
        m_runFsOfferId = fsOfferId();
    const QString fsId = m_inRun ? *m_runFsOfferId : fsOfferId();
    const bool fsOffer = !fsId.isEmpty() && Offer.OFFERID == fsId;
    // The shopper's offer needs a selected shopper and type 1 or 2, and it passes by the VIP test
    // below.
    if (fsOffer) {
        if (!shopper().Selected() || (Offer.TYPE != 1 && Offer.TYPE != 2))
            return;
    } else if (Offer.VIP && !m_state.IsVIPSale()) {
        // Set only once day and counts have passed, so it tells that a VIP offer found units in a
        // sale that is not a VIP sale.
        VIPOfferSeen = true;
        return;
    }

    TSell &sale = sell();
    FirstCandidates.clear();
    SecondCandidates.clear();
    const int first = mixEntry(Offer.MIX1);
    const int second = twoGroups ? mixEntry(Offer.MIX2) : -1;
    // The lists from the counting serve until SplitLine adds lines they don't know; after that,
    // and outside a run, the sale is walked instead.
    if (m_inRun && m_groupsIndexed && size_t(std::max(first, second)) < m_groupLines.size()) {
        // The run's main lines of the two groups, in sale order.
        const auto add = [&sale](const std::vector<int> &Lines, QStringList &List) {
            for (const int i : Lines) {
                const TISell &line = std::as_const(sale).GetItem(i);
                if (!(line.Flags & OfferFlags) && !line.GetPrice(0).isZero())
                    List << QString::number(i);
            }
        };
        add(m_groupLines[size_t(first)], FirstCandidates);
        if (twoGroups)
            add(m_groupLines[size_t(second)], SecondCandidates);
    } else {
        for (int i = 1; i <= sale.LineCount(); ++i) {
            const TISell &line = std::as_const(sale).GetItem(i);
            if (line.GetItemKind() != 0 || (line.Flags & OfferFlags) || line.GetPrice(0).isZero())
                continue;
            const QString group = line.MIX.trimmed();
            if (group == Offer.MIX1)
                FirstCandidates << QString::number(i);
            else if (twoGroups && group == Offer.MIX2)
                SecondCandidates << QString::number(i);
        }
    }
    if (FirstCandidates.isEmpty() || (twoGroups && SecondCandidates.isEmpty()))
        return;

    switch (Offer.TYPE) {
    case 0:
        for (const QString &n : FirstCandidates)
            setOfferPercent(Offer, n.toInt(), Offer.DISC);
        // The full count goes, not just the units priced, so later offers of the other types find
        // nothing left in this group.
        AddToMixCount(Offer.MIX1, -a);
        break;
    case 1:
    case 2:
        applyFreeOrReduced(Offer, a, fsOffer);
        break;
    case 3: {
        // UNTIL limits the units sold at DOLLARS, less those the offer already has. With UNTIL 3
        // and one line of 5, take splits it into 3 and 2: the 3 get the offer price and the 2 keep
        // theirs. A line under one whole unit lowers need by 0, but it has left the list, so the
        // loop still ends.
        int need = Offer.UNTIL - Offer.Count;
        while (need > 0 && !FirstCandidates.isEmpty()) {
            const int i = take(FirstCandidates, need);
            setOfferPrice(Offer, i, Offer.DOLLARS);
            const int units = offerUnits(std::as_const(sale).GetItem(i).QTY);
            AddToMixCount(Offer.MIX1, -units);
            need -= units;
        }
        break;
    }
    default: {
        // The smaller group sets the number of pairs: 3 units of the first and 2 of the second
        // make 2 pairs, and one unit stays in the first group's count.
        const int pairs = std::min(a, b);
        int need = pairs;
        while (need > 0 && !FirstCandidates.isEmpty()) {
            const int i = take(FirstCandidates, need);
            // In the first group, type 5 charges DOLLARS, type 7 takes the percentage off, and
            // types 4 and 6 leave the price alone and just use up the units.
            if (Offer.TYPE == 5)
                setOfferPrice(Offer, i, Offer.DOLLARS);
            else if (Offer.TYPE == 7)
                setOfferPercent(Offer, i, Offer.DISC);
            else
                consume(i);
            const int units = offerUnits(std::as_const(sale).GetItem(i).QTY);
            AddToMixCount(Offer.MIX1, -units);
            need -= units;
        }
        need = pairs;
        while (need > 0 && !SecondCandidates.isEmpty()) {
            const int i = take(SecondCandidates, need);
            // In the second group, type 4 charges DOLLARS, type 5 gives the units free, and types
            // 6 and 7 take the percentage off.
            if (Offer.TYPE == 4)
                setOfferPrice(Offer, i, Offer.DOLLARS);
            else if (Offer.TYPE == 5)
                setOfferPrice(Offer, i, Currency());
            else
                setOfferPercent(Offer, i, Offer.DISC);
            const int units = offerUnits(std::as_const(sale).GetItem(i).QTY);
            AddToMixCount(Offer.MIX2, -units);
            need -= units;
        }
        break;
    }
    }
    // Not reached by the early returns above, so an offer that does not apply costs no pass over
    // the lines.
    redrawDirty();
}

// Handles types 1 and 2: for AFTER units at their own price, one is free or costs DOLLARS. With 7
// units and AFTER 2, 7 / 3 gives 2 such units; 2 + 4 leave the count and 1 remains, if MAXQTY
// allows 2.
void TPosOffer::applyFreeOrReduced(TPosOfferClass &Offer, int A, bool FsOffer)
{
    TSell &sale = sell();
    // No cap for shoppers, but never more free units than the sale holds.
    long long d = A / (Offer.AFTER + 1);
    if (FsOffer) {
        // The group count can exceed the units in the sale, because AddFSOfferItems adds to it
        // without a line.
        long long units = 0;
        for (const QString &n : FirstCandidates)
            units += offerUnits(std::as_const(sale).GetItem(n.toInt()).QTY);
        d = std::min(d, units);
    } else {
        d = std::min(d, (long long)Offer.MAXQTY - Offer.Count);
    }
    if (d <= 0)
        return;
    const int free = int(d);
    AddToMixCount(Offer.MIX1, -free - Offer.AFTER * free);
    const Currency price = Offer.TYPE == 1 ? Currency() : Offer.DOLLARS;

    // Here the order of the lines decides: each round consumes AFTER units and then prices one. A
    // single line of 3 with AFTER 2 is split into 2 consumed and 1 at the offer price.
    if (!Offer.CHEAPEST && !FsOffer) {
        for (int round = 0; round < free && !FirstCandidates.isEmpty(); ++round) {
            int need = Offer.AFTER;
            while (need > 0 && !FirstCandidates.isEmpty()) {
                const int i = take(FirstCandidates, need);
                consume(i);
                need -= offerUnits(std::as_const(sale).GetItem(i).QTY);
            }
            if (FirstCandidates.isEmpty())
                break;
            setOfferPrice(Offer, take(FirstCandidates, 1), price);
        }
        return;
    }

    // The free or reduced units first, then AFTER for each of them consumed.
    int need = free;
    while (need > 0 && !FirstCandidates.isEmpty()) {
        // The cheapest line is looked up anew for each take, as the list has changed since. With
        // prices 5, 3 and 4 and AFTER 2, the 3 gets the offer price and the 5 and 4 are consumed.
        const int i = Offer.CHEAPEST ? takeCheapest(FirstCandidates, need) : take(FirstCandidates, need);
        setOfferPrice(Offer, i, price);
        need -= offerUnits(std::as_const(sale).GetItem(i).QTY);
    }
    need = Offer.AFTER * free;
    while (need > 0 && !FirstCandidates.isEmpty()) {
        const int i = take(FirstCandidates, need);
        consume(i);
        need -= offerUnits(std::as_const(sale).GetItem(i).QTY);
    }
}

// Takes the first candidate off the list and returns its line, holding no more than Need. A larger
// line is split and the rest joins the end of the list: with Need 2, a line of 5 keeps 2 and a new
// line of 3 waits its turn. The list must not be empty.
int TPosOffer::take(QStringList &List, int Need)
{
    const int i = List.takeFirst().toInt();
    if (std::as_const(sell()).GetItem(i).QTY > Currency::fromInt(Need))
        List << QString::number(SplitLine(i, Currency::fromInt(Need)));
    return i;
}

int TPosOffer::takeCheapest(QStringList &List, int Need)
{
    int best = 0;
    // The strict comparison lets the earlier line win between equal prices.
    for (int k = 1; k < List.size(); ++k)
        if (LineGroupPrice(List[k].toInt()) < LineGroupPrice(List[best].toInt()))
            best = k;
    List.move(best, 0);
    return take(List, Need);
}

// Uses the line up for an offer at its own price, so no other offer of the run can take it.
void TPosOffer::consume(int Index)
{
    TISell &line = write(Index);
    line.Flags |= FlagConsumed;
    line.Dirty = true;
}

void TPosOffer::setOfferPrice(TPosOfferClass &Offer, int Index, Currency Price)
{
    TSell &sale = sell();
    TISell &main = write(Index);
    main.OfferID = Offer.OFFERID;
    // Feeds the UNTIL and MAXQTY limits, which are checked against Count.
    Offer.Count += offerUnits(main.QTY);
    for (int j = Index; j <= sale.LineCount(); ++j) {
        if (j > Index && std::as_const(sale).GetItem(j).GetItemKind() == 0)
            break;
        TISell &line = write(j);
        const Currency old = line.GetPrice(0);
        const Currency now = j == Index ? Price : Currency();
        line.SetPrice(0, now);
        line.OfferPrice = now;
        line.OfferDiscount = old - now;
        line.Flags |= FlagPriced;
        line.Dirty = true;
    }
}

// Unlike a fixed offer price, the percentage comes off the main line and each sub-line separately:
// 10 percent makes 9.99 into 8.991 and records 0.999 as OfferDiscount.
void TPosOffer::setOfferPercent(TPosOfferClass &Offer, int Index, Currency Percent)
{
    TSell &sale = sell();
    TISell &main = write(Index);
    main.OfferID = Offer.OFFERID;
    Offer.Count += offerUnits(main.QTY);
    constexpr __int128 hundred = 100 * Currency::Scale;
    for (int j = Index; j <= sale.LineCount(); ++j) {
        if (j > Index && std::as_const(sale).GetItem(j).GetItemKind() == 0)
            break;
        TISell &line = write(j);
        const Currency old = line.GetPrice(0);
        // Price and percentage are both scaled integers, so their product is formed in 128 bits to
        // avoid overflow and rounded once, with ties to even.
        const __int128 raw =
            roundedDivide(__int128(old.raw()) * (hundred - Percent.raw()), hundred, Rounding::HalfEven);
        const Currency now = Currency::fromRaw(int64_t(raw));
        line.SetPrice(0, now);
        line.OfferPrice = now;
        line.OfferDiscount = old - now;
        line.Flags |= FlagPriced;
        line.Dirty = true;
    }
}

// Totals the lines marked Dirty and draws them, or puts the drawing off to endRun for lines with a
// snapshot. Without a DrawLine hook the mark stays on for a later redraw.
void TPosOffer::redrawDirty()
{
    TSell &sale = sell();
    for (int i = 1; i <= sale.LineCount(); ++i) {
        if (!std::as_const(sale).GetItem(i).Dirty)
            continue;
        TISell &line = write(i);
        if (m_inRun) {
            if (!m_runContext)
                m_runContext = sale.PriceContext();
            line.CalcLineTotal(*m_runContext);
        } else
            line.CalcLineTotal();
        if (DrawLine && m_inRun && !m_marking && size_t(i) < m_before.size() && m_before[size_t(i)].written) {
            // Drawn once, at the run's end, when it no longer shows what its row shows.
            line.Dirty = false;
            m_before[size_t(i)].drawLater = true;
        } else if (DrawLine) {
            DrawLine(i);
        }
    }
}

// Adds the unit prices of a main line and its sub-lines, whatever their quantity, so a main line
// of 2.00 with a 0.50 sub-line compares as 2.50 when the cheapest is sought.
Currency TPosOffer::LineGroupPrice(int Index)
{
    const TSell &sale = sell();
    Currency sum = sale.GetItem(Index).GetPrice(0);
    for (int j = Index + 1; j <= sale.LineCount() && sale.GetItem(j).GetItemKind() != 0; ++j)
        sum = sum + sale.GetItem(j).GetPrice(0);
    return sum;
}

// Leaves Keep units on line Index and moves the rest, with the sub-lines that share its quantity,
// to new lines; returns the new main line. Keep must be below the line's quantity, as take
// ensures.
int TPosOffer::SplitLine(int Index, Currency Keep)
{
    TSell &sale = sell();
    // The split lengthens the sale and its blank row prices it: from here the run marks what it
    // writes, and what it wrote is marked now.
    if (m_inRun && !m_marking) {
        m_marking = true;
        for (const int i : m_written) {
            sale.GetItem(i);
            TLineBefore &before = m_before[size_t(i)];
            if (before.drawLater && !std::as_const(sale).GetItem(i).Dirty && DrawLine)
                DrawLine(i);
            before.drawLater = false;
        }
    }
    // The new lines are in no group's list: the run's later offers walk the sale.
    m_groupsIndexed = false;
    // This reference and those in the loop are used after AddLine, so adding a line must not move
    // the existing items.
    TISell &main = sale.GetItem(Index);
    const Currency qty = main.QTY;
    int last = Index;
    while (last < sale.LineCount() && sale.GetItem(last + 1).GetItemKind() != 0)
        ++last;
    int first = 0;
    for (int j = Index; j <= last; ++j) {
        TISell &line = sale.GetItem(j);
        // A sub-line whose quantity differs from the main line's is not copied and stays with the
        // original.
        if (line.QTY != qty)
            continue;
        const int n = sale.AddLine();
        TISell &copy = sale.GetItem(n);
        copy.Clear();
        copy.Assign(line);
        // Shares KPQTY out so that its sum stays the same: 5 with Keep 2 becomes 2 and 3, while 1
        // with Keep 2 stays 1 and the copy gets 0.
        if (line.KPQTY > Keep) {
            copy.KPQTY = line.KPQTY - Keep;
            line.KPQTY = Keep;
        } else {
            copy.KPQTY = Currency();
        }
        // The main line matches its own quantity, so the first pass sets this, and the index
        // returned is the main line's copy.
        if (!first)
            first = n;
    }
    main.SetQty(Keep);
    TISell &added = sale.GetItem(first);
    // The copy still holds the full quantity, so 5 with Keep 2 leaves 3 here.
    added.SetQty(added.QTY - Keep);
    if (AppendBlankRow)
        AppendBlankRow();
    return first;
}

// ---- wiring ----

void ConnectOffers(TPosMain &Main, TPosOffer &Offers)
{
    // The hooks hold Main by reference, so DisconnectOffers has to run before Main goes if the
    // offers live on.
    Offers.DrawLine = [&Main](int Index) { Main.DrawLine(Index); };
    Offers.AppendBlankRow = [&Main] { Main.AppendBlankRow(); };
}

// The hooks are tested before each call, so the offers still price a sale without a grid.
void DisconnectOffers(TPosOffer &Offers)
{
    Offers.DrawLine = nullptr;
    Offers.AppendBlankRow = nullptr;
}

} // namespace norvik
