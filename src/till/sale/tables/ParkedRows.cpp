// Parked-sale rows: a sale's lines and part payments written to and read from the rows of a
// parked-sale table or transfer file.
#include "till/sale/values/KavSellItem.h"

#include "till/sale/items/KavOffers.h"
#include "till/sale/values/SaleOperations.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"

#include <QDate>

namespace norvik {

namespace {

constexpr int LineFlagBits = 0x0FFF;
constexpr int VIPBit = 32768;
const QString PartPayStatus = QStringLiteral("PP");

int statusBits(int Flags, const TParkStamp &Stamp)
{
    return (Flags & LineFlagBits) | ((Stamp.DiscountNo & 7) << 12) | (Stamp.VIP ? VIPBit : 0);
}

// Discount number and VIP flag of a row's STATUS into the hub.
void statusToState(SaleState &State, qint64 Status)
{
    State.ApplySaleDiscount(int((Status >> 12) & 7));
    State.MarkVIP((Status & VIPBit) != 0);
}

void writeStamp(TDbfDataSet &T, const TParkStamp &Stamp)
{
    T.SetAsString(QStringLiteral("NAME"), Stamp.Name);
    T.SetAsString(QStringLiteral("TAKEAWAY"), Stamp.OrderNo);
    T.SetAsString(QStringLiteral("ACCOUNT"), Stamp.Account);
    T.SetAsInteger(QStringLiteral("COVERS"), Stamp.Covers);
}

QString priceField(int Slot)
{
    return QStringLiteral("PRICE") + QString::number(Slot);
}

// A number fits an N field of Length with Decimals when its text is no longer than the field.
bool fits(Currency Value, int Length, int Decimals)
{
    return int(Value.toFixed(Decimals, Rounding::HalfAwayFromZero).size()) <= Length;
}

bool fits(qint64 Value, int Length)
{
    return QString::number(Value).size() <= Length;
}

} // namespace

// ---- one line ----

void TISell::SaveToSuspend(TDbfDataSet &T, const TParkStamp &Stamp) const
{
    writeStamp(T, Stamp);
    T.SetAsString(QStringLiteral("CLERK"), CLERK);
    T.SetAsString(QStringLiteral("TIME"), TIME);
    T.SetAsString(QStringLiteral("DATE"), DATE);
    T.SetAsString(QStringLiteral("MENU"), MENU);
    T.SetAsString(QStringLiteral("CODE"), CODE);
    T.SetAsString(QStringLiteral("DESCR"), DESCR);
    T.SetAsCurrency(QStringLiteral("QTY"), QTY);
    T.SetAsCurrency(QStringLiteral("PRICE"), Prices[0]);
    T.SetAsBoolean(QStringLiteral("LDISC"), LDISC);
    T.SetAsCurrency(QStringLiteral("DISCOUNT"), DISCOUNT);
    T.SetAsInteger(QStringLiteral("DISCRATE"), DISCRATE);
    T.SetAsCurrency(QStringLiteral("KPQTY"), KPQTY);
    T.SetAsInteger(QStringLiteral("STATUS"), statusBits(Flags, Stamp));
    T.SetAsCurrency(priceField(1), LCALC ? ValueUnitPrice : Prices[1]);
    for (int s = 2; s <= 6; ++s)
        T.SetAsCurrency(priceField(s), Prices[s]);
    T.SetAsInteger(QStringLiteral("LEVEL"), LEVEL);
    T.SetAsBoolean(QStringLiteral("LCALC"), LCALC);
    T.SetAsBoolean(QStringLiteral("LDESC"), LDESC);
    T.SetAsBoolean(QStringLiteral("LCOND"), LCOND);
    T.SetAsBoolean(QStringLiteral("LPREP"), LPREP);
    T.SetAsBoolean(QStringLiteral("LRED"), LRED);
    const bool kp[5] = {KP1, KP2, KP3, KP4, KP5};
    for (int k = 0; k < 5; ++k)
        T.SetAsBoolean(QStringLiteral("KP") + QString::number(k + 1), kp[k]);
    T.SetAsInteger(QStringLiteral("DEPT"), DEPT);
    T.SetAsInteger(QStringLiteral("GROUP"), GROUP);
    T.SetAsInteger(QStringLiteral("TAX"), TAX);
    T.SetAsString(QStringLiteral("PSTATUS"), PSTATUS);
    T.SetAsInteger(QStringLiteral("KPORDER"), KPORDER);
    T.SetAsString(QStringLiteral("MIX"), MIX);
    T.SetAsInteger(QStringLiteral("NOTELEN"), NOTELEN);
    T.SetAsBoolean(QStringLiteral("LVALD"), LVALD);
    if (STARTDATE.isValid())
        T.SetAsDate(QStringLiteral("STARTDATE"), STARTDATE.date());
    if (ENDDATE.isValid())
        T.SetAsDate(QStringLiteral("ENDDATE"), ENDDATE.date());
    T.SetAsCurrency(QStringLiteral("SPECIAL1"), SPECIAL1);
    T.SetAsCurrency(QStringLiteral("LINETOT"), LINETOT);
    T.SetAsInteger(QStringLiteral("ITEMNUM"), ITEMNUM);
    T.SetAsString(QStringLiteral("SEAT"), SEAT);
    T.SetAsString(QStringLiteral("W_USER1"), W_USER1);
    T.SetAsString(QStringLiteral("W_USER2"), W_USER2);
    T.SetAsString(QStringLiteral("W_PERIOD"), W_PERIOD);
}

void TISell::LoadFromSuspend(const TDbfDataSet &T)
{
    const SaleServices &globals = Owner->services();
    globals.State.SetOrderNo(T.AsString(QStringLiteral("TAKEAWAY")).left(3));
    MENU = T.AsString(QStringLiteral("MENU"));
    SetCode(T.AsString(QStringLiteral("CODE")));
    const qint64 status = T.AsInteger(QStringLiteral("STATUS"));
    Flags = uint16_t(status & LineFlagBits);
    statusToState(globals.State, status);

    QTY = T.AsCurrency(QStringLiteral("QTY"));
    SetDescr(T.AsString(QStringLiteral("DESCR")));
    const Currency price = T.AsCurrency(QStringLiteral("PRICE"));
    SetPrice(0, price);
    if (Flags & 2) {
        OfferPrice = price;
        OfferID = QStringLiteral("?");
    }

    LDISC = true;
    SetDiscount(T.AsCurrency(QStringLiteral("DISCOUNT")));
    SetDiscRate(int(T.AsInteger(QStringLiteral("DISCRATE"))));
    LDISC = T.AsBoolean(QStringLiteral("LDISC"));

    CLERK = T.AsString(QStringLiteral("CLERK")).left(5);
    TIME = T.AsString(QStringLiteral("TIME")).left(4);
    DATE = T.AsString(QStringLiteral("DATE")).left(8);
    KPQTY = T.AsCurrency(QStringLiteral("KPQTY"));
    LCALC = T.AsBoolean(QStringLiteral("LCALC"));
    const Currency price1 = T.AsCurrency(priceField(1));
    if (LCALC) {
        // Value-entered: every slot holds the value, the unit price is the base of every level.
        for (int s = 1; s <= 6; ++s) {
            SetPrice(s, price);
            BasePrices[s] = price1;
        }
        BasePrices[0] = price;
        ValueUnitPrice = price1;
    } else {
        SetPrice(1, price1);
        for (int s = 2; s <= 6; ++s)
            SetPrice(s, T.AsCurrency(priceField(s)));
        for (int s = 0; s <= 6; ++s)
            BasePrices[s] = Prices[s];
    }

    LEVEL = int(T.AsInteger(QStringLiteral("LEVEL")));
    if (LEVEL == 0)
        LEVEL = 1;
    LDESC = T.AsBoolean(QStringLiteral("LDESC"));
    LCOND = T.AsBoolean(QStringLiteral("LCOND"));
    LPREP = T.AsBoolean(QStringLiteral("LPREP"));
    LRED = T.AsBoolean(QStringLiteral("LRED"));
    bool *kp[5] = {&KP1, &KP2, &KP3, &KP4, &KP5};
    for (int k = 0; k < 5; ++k)
        *kp[k] = T.AsBoolean(QStringLiteral("KP") + QString::number(k + 1));
    DEPT = int(T.AsInteger(QStringLiteral("DEPT")));
    GROUP = int(T.AsInteger(QStringLiteral("GROUP")));
    TAX = int(T.AsInteger(QStringLiteral("TAX")));
    TaxRate = Owner->store().GetTaxRate(TAX);
    PSTATUS = T.AsString(QStringLiteral("PSTATUS"));
    KPORDER = int(T.AsInteger(QStringLiteral("KPORDER")));
    MIX = T.AsString(QStringLiteral("MIX"));
    LVALD = T.AsBoolean(QStringLiteral("LVALD"));
    if (Owner->Offers && !MIX.trimmed().isEmpty())
        Owner->Offers->VIPOfferSeen = true;
    NOTELEN = int(T.AsInteger(QStringLiteral("NOTELEN")));

    PRTPRICE = true;
    AskPrice = AskDesc = AskQty = false;
    Suspended = true;

    const QDate fallback = Owner->now().date().addDays(-2);
    const QDate start = T.AsDate(QStringLiteral("STARTDATE"));
    const QDate end = T.AsDate(QStringLiteral("ENDDATE"));
    STARTDATE = QDateTime(start.isValid() ? start : fallback, QTime(0, 0));
    ENDDATE = QDateTime(end.isValid() ? end : fallback, QTime(0, 0));
    SPECIAL1 = T.AsCurrency(QStringLiteral("SPECIAL1"));
    SetLineTotal(T.AsCurrency(QStringLiteral("LINETOT")));
    SetSeat(T.AsString(QStringLiteral("SEAT")).rightJustified(3, u' '));
    W_USER1 = T.AsString(QStringLiteral("W_USER1"));
    W_USER2 = T.AsString(QStringLiteral("W_USER2"));
    W_PERIOD = T.AsString(QStringLiteral("W_PERIOD"));

    if (Owner->Park.ItemExtras)
        Owner->Park.ItemExtras(*this);
    if (Owner->Offers)
        Owner->Offers->CountLine(*this);
}

// ---- one part payment ----

void TIPartPay::SaveToSuspend(TDbfDataSet &T, const TParkStamp &Stamp) const
{
    writeStamp(T, Stamp);
    T.SetAsString(QStringLiteral("PSTATUS"), PartPayStatus);
    T.SetAsInteger(QStringLiteral("STATUS"), statusBits(0, Stamp));
    T.SetAsString(QStringLiteral("CLERK"), CLERK);
    T.SetAsString(QStringLiteral("TIME"), TIME);
    T.SetAsString(QStringLiteral("DATE"), DATE);
    T.SetAsString(QStringLiteral("CODE"), CODE);
    T.SetAsString(QStringLiteral("DESCR"), DESCR);
    T.SetAsCurrency(QStringLiteral("PRICE"), Amount);
    T.SetAsInteger(QStringLiteral("ITEMNUM"), ITEMNUM);
}

void TIPartPay::LoadFromSuspend(const TDbfDataSet &T)
{
    const SaleServices &globals = Owner->services();
    globals.State.SetOrderNo(T.AsString(QStringLiteral("TAKEAWAY")).left(3));
    CODE = T.AsString(QStringLiteral("CODE")).left(16);
    statusToState(globals.State, T.AsInteger(QStringLiteral("STATUS")));
    DESCR = T.AsString(QStringLiteral("DESCR")).left(40);
    Amount = T.AsCurrency(QStringLiteral("PRICE"));
    CLERK = T.AsString(QStringLiteral("CLERK")).left(5);
    TIME = T.AsString(QStringLiteral("TIME")).left(4);
    DATE = T.AsString(QStringLiteral("DATE")).left(8);
}

// ---- the sale ----

TParkStamp TSell::ParkStamp()
{
    const SaleServices &globals = services();
    TParkStamp stamp;
    stamp.Name = globals.State.GetTableName();
    stamp.OrderNo = SaleOperations::GetOrderNo(globals.State, globals.Ui, globals.Settings);
    stamp.Account = Park.ShopperAccount ? Park.ShopperAccount() : QString();
    stamp.Covers = globals.State.GetCovers();
    // Bits 12-14 of a parked row hold presets 0-7 only: a higher one parks as none (its lines keep
    // their own discount and number).
    const int discountNo = globals.State.GetSaleDiscount();
    stamp.DiscountNo = discountNo >= 0 && discountNo <= 7 ? discountNo : 0;
    stamp.VIP = globals.State.IsVIPSale();
    return stamp;
}

QString TSell::SuspendMisfit(TDbfDataSet *Layout)
{
    const SaleServices &globals = services();
    // A table made before a field was widened keeps its narrower field.
    const auto width = [Layout](const char *Field, int Length) {
        if (!Layout)
            return Length;
        const dbf::DbfTable &t = Layout->Table().table();
        const int i = t.fieldIndex(Field);
        return i < 0 ? Length : t.fields()[std::size_t(i)].length;
    };
    auto refuse = [](const char *Field, int Line) {
        return QStringLiteral("Sale cannot be parked: %1 of line %2 does not fit.")
            .arg(QLatin1String(Field))
            .arg(Line);
    };
    if ((globals.State.GetCovers() < 0 || !fits(globals.State.GetCovers(), 2)) &&
        (m_lineCount > 0 || PartPayCount > 0))
        return refuse("COVERS", 1);
    for (int i = 1; i <= m_lineCount; ++i) {
        const TISell &l = GetItem(i);
        struct Money {
            const char *field;
            Currency value;
            int length;
        };
        const Money money[] = {{"QTY", l.QTY, 9},
                               {"PRICE", l.Prices[0], 10},
                               {"DISCOUNT", l.DISCOUNT, 10},
                               {"KPQTY", l.KPQTY, 9},
                               {"PRICE1", l.LCALC ? l.ValueUnitPrice : l.Prices[1], 10},
                               {"PRICE2", l.Prices[2], 10},
                               {"PRICE3", l.Prices[3], 10},
                               {"PRICE4", l.Prices[4], 10},
                               {"PRICE5", l.Prices[5], 10},
                               {"PRICE6", l.Prices[6], 10},
                               {"SPECIAL1", l.SPECIAL1, 10},
                               {"LINETOT", l.LINETOT, 11}};
        for (const Money &m : money)
            if (!fits(m.value, width(m.field, m.length), 4))
                return refuse(m.field, i);
        struct Whole {
            const char *field;
            qint64 value;
            int length;
        };
        const Whole whole[] = {{"DISCRATE", l.DISCRATE, 2}, {"LEVEL", l.LEVEL, 1},
                               {"DEPT", l.DEPT, 3},         {"GROUP", l.GROUP, 2},
                               {"TAX", l.TAX, 1},           {"KPORDER", l.KPORDER, 2},
                               {"NOTELEN", l.NOTELEN, 5},   {"ITEMNUM", l.ITEMNUM, 4}};
        for (const Whole &w : whole)
            if (w.value < 0 || !fits(w.value, width(w.field, w.length)))
                return refuse(w.field, i);
    }
    for (int i = 1; i <= PartPayCount; ++i) {
        const TIPartPay &p = GetPartPay(i);
        if (!fits(p.Amount, 10, 4))
            return refuse("PRICE", m_lineCount + i);
    }
    return {};
}

void TSell::SaveToSuspend(TDbfDataSet &Table, const std::function<void(int)> &Progress)
{
    const TParkStamp stamp = ParkStamp();
    int line = 1;
    int pay = 1;
    int rows = 0;
    while (line <= m_lineCount || pay <= PartPayCount) {
        Table.Append();
        const bool takeLine = pay > PartPayCount || (line <= m_lineCount && GetItem(line).GetSortKey() <
                                                                              GetPartPay(pay).GetSortKey());
        if (takeLine)
            GetItem(line++).SaveToSuspend(Table, stamp);
        else
            GetPartPay(pay++).SaveToSuspend(Table, stamp);
        Table.Post();
        if (Progress)
            Progress(++rows);
    }
}

void TSell::LoadFromSuspend(TDbfDataSet &Table, bool Append, const std::function<void(int)> &Progress)
{
    const SaleServices &globals = services();
    Currency paid;
    for (int row = 0; !Table.Eof(); ++row, Table.Next()) {
        if (row == 0 && !Append) {
            if (Park.SetFrequentShopper)
                Park.SetFrequentShopper(Table.AsString(QStringLiteral("ACCOUNT")).trimmed());
            globals.State.SetCovers(int(Table.AsInteger(QStringLiteral("COVERS"))));
        }
        if (Table.AsString(QStringLiteral("PSTATUS")).trimmed() == PartPayStatus) {
            TIPartPay &pay = GetPartPay(PartPayCount + 1);
            pay.Clear();
            pay.LoadFromSuspend(Table);
            ++PartPayCount;
            const QString code = pay.CODE.trimmed().toUpper();
            if (code == QLatin1String("PPCASHOUT"))
                paid -= pay.Amount;
            else if (code == QLatin1String("PPTIP"))
                tenders().SetTip(pay.Amount);
            else
                paid += pay.Amount;
        } else {
            TISell &line = GetItem(m_lineCount + 1);
            line.Clear();
            line.LoadFromSuspend(Table);
            ++m_lineCount;
            m_writeIndex = m_lineCount + 1;
        }
        if ((row + 1) % 4 == 0)
            globals.Ui.YieldFor(0);
        if (Progress)
            Progress(row + 1);
    }
    if (!paid.isZero())
        tenders().SetPartPaid(tenders().PartPaidAmount() + paid);
}

} // namespace norvik
