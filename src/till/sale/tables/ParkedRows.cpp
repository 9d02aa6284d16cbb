// Parked-sale rows: a sale's lines and part payments written to and read from the rows of a
// parked-sale table or transfer file.
#include "ParkedRows.h"

#include "till/sale/items/KavOffers.h"
#include "till/sale/values/SaleOperations.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"

#include <QDate>

namespace norvik {

namespace {

// STATUS packs three values into one number: the line's flags in bits 0-11, the sale's discount
// number in bits 12-14 and the VIP flag in bit 15. This mask keeps a line's flags out of the
// sale's bits.
constexpr int LineFlagBits = 0x0FFF;
constexpr int VIPBit = 32768;
const QString PartPayStatus = QStringLiteral("PP");

// Flags 2 with discount number 3 on a VIP sale gives 2 + 12288 + 32768 = 45058. Flags above bit 11
// are dropped, as they would read back as a discount.
int statusBits(int Flags, const TParkStamp &Stamp)
{
    return (Flags & LineFlagBits) | ((Stamp.DiscountNo & 7) << 12) | (Stamp.VIP ? VIPBit : 0);
}

// Discount number and VIP flag of a row's STATUS into the hub.
void statusToState(SaleState &State, qint64 Status)
{
    // The mask after the shift removes the VIP bit: 45058 >> 12 is 11, and 11 & 7 leaves discount
    // number 3.
    State.ApplySaleDiscount(int((Status >> 12) & 7));
    State.MarkVIP((Status & VIPBit) != 0);
}

// Sale-wide values repeated on each row. The stamp's other two values, discount number and VIP,
// are not written here because they travel in STATUS.
void writeStamp(TDbfDataSet &T, const TParkStamp &Stamp)
{
    T.SetAsString(QStringLiteral("NAME"), Stamp.Name);
    T.SetAsString(QStringLiteral("TAKEAWAY"), Stamp.OrderNo);
    T.SetAsString(QStringLiteral("ACCOUNT"), Stamp.Account);
    T.SetAsInteger(QStringLiteral("COVERS"), Stamp.Covers);
}

// Callers pass 1 to 6, which gives PRICE1 to PRICE6. Slot 0 has no numbered field: it is kept in
// plain PRICE.
QString priceField(int Slot)
{
    return QStringLiteral("PRICE") + QString::number(Slot);
}

// A number fits an N field of Length with Decimals when its text is no longer than the field.
bool fits(Currency Value, int Length, int Decimals)
{
    // The sign and the decimal point take up room too: -12345.6789 needs 11 characters and does
    // not fit a field of 10.
    return int(Value.toFixed(Decimals, Rounding::HalfAwayFromZero).size()) <= Length;
}

bool fits(qint64 Value, int Length)
{
    // A minus sign counts as a character, so -1 still fits a field of 2. Callers that want no
    // negatives must test for them separately.
    return QString::number(Value).size() <= Length;
}

} // namespace

// ---- one line ----

void SaveParkedLine(const TISell &Line, TDbfDataSet &T, const TParkStamp &Stamp)
{
    // Fills a row the caller has already appended and leaves the posting to it, as SaveParkedSale
    // does. A field added here needs its counterpart in LoadParkedLine, and a width check in
    // ParkMisfit if it is a number.
    writeStamp(T, Stamp);
    T.SetAsString(QStringLiteral("CLERK"), Line.CLERK);
    T.SetAsString(QStringLiteral("TIME"), Line.TIME);
    T.SetAsString(QStringLiteral("DATE"), Line.DATE);
    T.SetAsString(QStringLiteral("MENU"), Line.MENU);
    T.SetAsString(QStringLiteral("CODE"), Line.CODE);
    T.SetAsString(QStringLiteral("DESCR"), Line.DESCR);
    T.SetAsCurrency(QStringLiteral("QTY"), Line.QTY);
    T.SetAsCurrency(QStringLiteral("PRICE"), Line.Prices[0]);
    T.SetAsBoolean(QStringLiteral("LDISC"), Line.LDISC);
    T.SetAsCurrency(QStringLiteral("DISCOUNT"), Line.DISCOUNT);
    T.SetAsInteger(QStringLiteral("DISCRATE"), Line.DISCRATE);
    T.SetAsCurrency(QStringLiteral("KPQTY"), Line.KPQTY);
    T.SetAsInteger(QStringLiteral("STATUS"), statusBits(Line.Flags, Stamp));
    // PRICE1 has two meanings. On an LCALC line it carries the unit price, since the load refills
    // the price slots from PRICE; otherwise it is price slot 1. LoadParkedLine and ParkMisfit make
    // the same choice and must change together with this.
    T.SetAsCurrency(priceField(1), Line.LCALC ? Line.ValueUnitPrice : Line.Prices[1]);
    for (int s = 2; s <= 6; ++s)
        T.SetAsCurrency(priceField(s), Line.Prices[s]);
    T.SetAsInteger(QStringLiteral("LEVEL"), Line.LEVEL);
    T.SetAsBoolean(QStringLiteral("LCALC"), Line.LCALC);
    T.SetAsBoolean(QStringLiteral("LDESC"), Line.LDESC);
    T.SetAsBoolean(QStringLiteral("LCOND"), Line.LCOND);
    T.SetAsBoolean(QStringLiteral("LPREP"), Line.LPREP);
    T.SetAsBoolean(QStringLiteral("LRED"), Line.LRED);
    const bool kp[5] = {Line.KP1, Line.KP2, Line.KP3, Line.KP4, Line.KP5};
    for (int k = 0; k < 5; ++k)
        T.SetAsBoolean(QStringLiteral("KP") + QString::number(k + 1), kp[k]);
    T.SetAsInteger(QStringLiteral("DEPT"), Line.DEPT);
    T.SetAsInteger(QStringLiteral("GROUP"), Line.GROUP);
    T.SetAsInteger(QStringLiteral("TAX"), Line.TAX);
    T.SetAsString(QStringLiteral("PSTATUS"), Line.PSTATUS);
    T.SetAsInteger(QStringLiteral("KPORDER"), Line.KPORDER);
    T.SetAsString(QStringLiteral("MIX"), Line.MIX);
    T.SetAsInteger(QStringLiteral("NOTELEN"), Line.NOTELEN);
    T.SetAsBoolean(QStringLiteral("LVALD"), Line.LVALD);
    // An invalid date is not written at all; the load then puts its own fallback date in its
    // place.
    if (Line.STARTDATE.isValid())
        T.SetAsDate(QStringLiteral("STARTDATE"), Line.STARTDATE.date());
    if (Line.ENDDATE.isValid())
        T.SetAsDate(QStringLiteral("ENDDATE"), Line.ENDDATE.date());
    T.SetAsCurrency(QStringLiteral("SPECIAL1"), Line.SPECIAL1);
    T.SetAsCurrency(QStringLiteral("LINETOT"), Line.LINETOT);
    T.SetAsInteger(QStringLiteral("ITEMNUM"), Line.ITEMNUM);
    T.SetAsString(QStringLiteral("SEAT"), Line.SEAT);
    T.SetAsString(QStringLiteral("W_USER1"), Line.W_USER1);
    T.SetAsString(QStringLiteral("W_USER2"), Line.W_USER2);
    T.SetAsString(QStringLiteral("W_PERIOD"), Line.W_PERIOD);
}

void LoadParkedLine(TISell &Line, const TDbfDataSet &T)
{
    // Line must already have its Owner: the shared state, the store and the offers are all reached
    // through it. The order number, discount number and VIP flag are set again from each row, not
    // just from the first.
    const SaleServices &globals = Line.Owner->services();
    globals.State.SetOrderNo(T.AsString(QStringLiteral("TAKEAWAY")).left(3));
    Line.MENU = T.AsString(QStringLiteral("MENU"));
    Line.SetCode(T.AsString(QStringLiteral("CODE")));
    const qint64 status = T.AsInteger(QStringLiteral("STATUS"));
    Line.Flags = uint16_t(status & LineFlagBits);
    statusToState(globals.State, status);

    Line.QTY = T.AsCurrency(QStringLiteral("QTY"));
    Line.SetDescr(T.AsString(QStringLiteral("DESCR")));
    const Currency price = T.AsCurrency(QStringLiteral("PRICE"));
    Line.SetPrice(0, price);
    // The row carries no offer ID. A line with flag 2 therefore takes its PRICE as the offer price
    // and "?" as a non-empty ID.
    if (Line.Flags & 2) {
        Line.OfferPrice = price;
        Line.OfferID = QStringLiteral("?");
    }

    // LDISC is held true while the two discount setters run and gets its stored value only
    // afterwards, so a stored false plays no part in how they take the amounts.
    Line.LDISC = true;
    Line.SetDiscount(T.AsCurrency(QStringLiteral("DISCOUNT")));
    Line.SetDiscRate(int(T.AsInteger(QStringLiteral("DISCRATE"))));
    Line.LDISC = T.AsBoolean(QStringLiteral("LDISC"));

    Line.CLERK = T.AsString(QStringLiteral("CLERK")).left(5);
    Line.TIME = T.AsString(QStringLiteral("TIME")).left(4);
    Line.DATE = T.AsString(QStringLiteral("DATE")).left(8);
    Line.KPQTY = T.AsCurrency(QStringLiteral("KPQTY"));
    Line.LCALC = T.AsBoolean(QStringLiteral("LCALC"));
    // What PRICE1 holds depends on LCALC, so LCALC has to be read before this value is used.
    const Currency price1 = T.AsCurrency(priceField(1));
    if (Line.LCALC) {
        // Value-entered: every slot holds the value, the unit price is the base of every level.
        for (int s = 1; s <= 6; ++s) {
            Line.SetPrice(s, price);
            Line.BasePrices[s] = price1;
        }
        // With PRICE 12 and PRICE1 4, slots 0-6 are all set to 12, base price 0 is 12, base prices
        // 1-6 are 4 and the unit price is 4. Saving the line again writes the same 12 and 4.
        Line.BasePrices[0] = price;
        Line.ValueUnitPrice = price1;
    } else {
        Line.SetPrice(1, price1);
        for (int s = 2; s <= 6; ++s)
            Line.SetPrice(s, T.AsCurrency(priceField(s)));
        // Runs once all seven slots are set, slot 0 having been filled from PRICE further up, so
        // the base prices start out equal to the prices of the resumed line.
        for (int s = 0; s <= 6; ++s)
            Line.BasePrices[s] = Line.Prices[s];
    }

    Line.LEVEL = int(T.AsInteger(QStringLiteral("LEVEL")));
    // A row with level 0 is taken as level 1, so a loaded line does not keep level 0.
    if (Line.LEVEL == 0)
        Line.LEVEL = 1;
    Line.LDESC = T.AsBoolean(QStringLiteral("LDESC"));
    Line.LCOND = T.AsBoolean(QStringLiteral("LCOND"));
    Line.LPREP = T.AsBoolean(QStringLiteral("LPREP"));
    Line.LRED = T.AsBoolean(QStringLiteral("LRED"));
    bool *kp[5] = {&Line.KP1, &Line.KP2, &Line.KP3, &Line.KP4, &Line.KP5};
    for (int k = 0; k < 5; ++k)
        *kp[k] = T.AsBoolean(QStringLiteral("KP") + QString::number(k + 1));
    Line.DEPT = int(T.AsInteger(QStringLiteral("DEPT")));
    Line.GROUP = int(T.AsInteger(QStringLiteral("GROUP")));
    Line.TAX = int(T.AsInteger(QStringLiteral("TAX")));
    // The rate itself is not parked. It is looked up by the TAX number, so a resumed line gets the
    // rate the store gives at the time of the load.
    Line.TaxRate = Line.Owner->store().GetTaxRate(Line.TAX);
    Line.PSTATUS = T.AsString(QStringLiteral("PSTATUS"));
    Line.KPORDER = int(T.AsInteger(QStringLiteral("KPORDER")));
    Line.MIX = T.AsString(QStringLiteral("MIX"));
    Line.LVALD = T.AsBoolean(QStringLiteral("LVALD"));
    // A MIX of blanks counts as empty. Offers may be null, here and at the end of the load.
    if (Line.Owner->Offers && !Line.MIX.trimmed().isEmpty())
        Line.Owner->Offers->NoteVIPOffer();
    Line.NOTELEN = int(T.AsInteger(QStringLiteral("NOTELEN")));

    Line.PRTPRICE = true;
    // Price, description and quantity have just come from the row, so the marks for asking them
    // are cleared.
    Line.AskPrice = Line.AskDesc = Line.AskQty = false;
    Line.Suspended = true;

    // Stands in for a missing date. Loaded on the 10th, a row without either date gets midnight of
    // the 8th for both, a period that is already over rather than an open one.
    const QDate fallback = Line.Owner->now().date().addDays(-2);
    const QDate start = T.AsDate(QStringLiteral("STARTDATE"));
    const QDate end = T.AsDate(QStringLiteral("ENDDATE"));
    Line.STARTDATE = QDateTime(start.isValid() ? start : fallback, QTime(0, 0));
    Line.ENDDATE = QDateTime(end.isValid() ? end : fallback, QTime(0, 0));
    Line.SPECIAL1 = T.AsCurrency(QStringLiteral("SPECIAL1"));
    // Set after quantity, prices and discount, so that the parked total goes over whatever those
    // setters may have worked out.
    Line.SetLineTotal(T.AsCurrency(QStringLiteral("LINETOT")));
    // Pads on the left to three characters: "5" becomes two blanks and a 5. A longer text is not
    // cut.
    Line.SetSeat(T.AsString(QStringLiteral("SEAT")).rightJustified(3, u' '));
    Line.W_USER1 = T.AsString(QStringLiteral("W_USER1"));
    Line.W_USER2 = T.AsString(QStringLiteral("W_USER2"));
    Line.W_PERIOD = T.AsString(QStringLiteral("W_PERIOD"));

    // The hook runs when the row's fields are in place, because it may look the item up by the
    // line's code, as the one from ReadSuspendFile does.
    if (Line.Owner->Park.ItemExtras)
        Line.Owner->Park.ItemExtras(Line);
    // Comes last so that the offers count the line with its final code, quantity and prices.
    if (Line.Owner->Offers)
        Line.Owner->Offers->CountLine(Line);
}

// ---- one part payment ----

void SaveParkedPartPay(const TIPartPay &Pay, TDbfDataSet &T, const TParkStamp &Stamp)
{
    writeStamp(T, Stamp);
    // This mark is what LoadParkedSale tells a part payment from a sale line by; without it the
    // row would be loaded as a line.
    T.SetAsString(QStringLiteral("PSTATUS"), PartPayStatus);
    // A part payment has no line flags, so only the sale's discount number and VIP flag go into
    // STATUS.
    T.SetAsInteger(QStringLiteral("STATUS"), statusBits(0, Stamp));
    T.SetAsString(QStringLiteral("CLERK"), Pay.CLERK);
    T.SetAsString(QStringLiteral("TIME"), Pay.TIME);
    T.SetAsString(QStringLiteral("DATE"), Pay.DATE);
    T.SetAsString(QStringLiteral("CODE"), Pay.CODE);
    T.SetAsString(QStringLiteral("DESCR"), Pay.DESCR);
    // The amount shares the PRICE field with the sale lines; LoadParkedPartPay reads it back from
    // there.
    T.SetAsCurrency(QStringLiteral("PRICE"), Pay.Amount);
    T.SetAsInteger(QStringLiteral("ITEMNUM"), Pay.ITEMNUM);
}

void LoadParkedPartPay(TIPartPay &Pay, const TDbfDataSet &T)
{
    const SaleServices &globals = Pay.Owner->services();
    // Sets the same shared state as a line does, so a sale parked with part payments alone still
    // gets its order number, discount and VIP flag back.
    globals.State.SetOrderNo(T.AsString(QStringLiteral("TAKEAWAY")).left(3));
    Pay.CODE = T.AsString(QStringLiteral("CODE")).left(16);
    statusToState(globals.State, T.AsInteger(QStringLiteral("STATUS")));
    Pay.DESCR = T.AsString(QStringLiteral("DESCR")).left(40);
    Pay.Amount = T.AsCurrency(QStringLiteral("PRICE"));
    Pay.CLERK = T.AsString(QStringLiteral("CLERK")).left(5);
    Pay.TIME = T.AsString(QStringLiteral("TIME")).left(4);
    Pay.DATE = T.AsString(QStringLiteral("DATE")).left(8);
}

// ---- the sale ----

TParkStamp ParkStamp(TSell &Sale)
{
    // SaveParkedSale calls this once, before its first row, so that all rows of one save carry the
    // same values.
    const SaleServices &globals = Sale.services();
    TParkStamp stamp;
    stamp.Name = globals.State.GetTableName();
    stamp.OrderNo = SaleOperations::GetOrderNo(globals.State, globals.Ui, globals.Settings);
    // Without a hook the account is parked empty. WriteSuspendFile lends the sale a hook for the
    // length of the save.
    stamp.Account = Sale.Park.ShopperAccount ? Sale.Park.ShopperAccount() : QString();
    stamp.Covers = globals.State.GetCovers();
    // Bits 12-14 of a parked row hold presets 0-7 only: a higher one parks as none (its lines keep
    // their own discount and number).
    const int discountNo = globals.State.GetSaleDiscount();
    // The three bits would turn preset 9 into 1 (9 & 7), which is a different discount; 0 is
    // stored instead.
    stamp.DiscountNo = discountNo >= 0 && discountNo <= 7 ? discountNo : 0;
    stamp.VIP = globals.State.IsVIPSale();
    return stamp;
}

QString ParkMisfit(TSell &Sale, TDbfDataSet *Layout)
{
    const SaleServices &globals = Sale.services();
    // A table made before a field was widened keeps its narrower field.
    const auto width = [Layout](const char *Field, int Length) {
        if (!Layout)
            return Length;
        const dbf::DbfTable &t = Layout->Table().table();
        const int i = t.fieldIndex(Field);
        // A field the table does not have is measured by the length the caller gave.
        return i < 0 ? Length : t.fields()[std::size_t(i)].length;
    };
    auto refuse = [](const char *Field, int Line) {
        return QStringLiteral("Sale cannot be parked: %1 of line %2 does not fit.")
            .arg(QLatin1String(Field))
            .arg(Line);
    };
    if ((globals.State.GetCovers() < 0 || !fits(globals.State.GetCovers(), 2)) &&
        (Sale.LineCount() > 0 || Sale.PartPayCount > 0))
        return refuse("COVERS", 1);
    for (int i = 1; i <= Sale.LineCount(); ++i) {
        const TISell &l = Sale.GetItem(i);
        struct Money {
            const char *field;
            Currency value;
            int length;
        };
        // These are the values SaveParkedLine writes, including its choice for PRICE1. With four
        // decimals a width of 10 holds up to 99999.9999, and the 11 of LINETOT up to 999999.9999.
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
        // Negative whole numbers are refused outright in the loop below, even where the text would
        // fit, such as -1 in a field of 2.
        const Whole whole[] = {{"DISCRATE", l.DISCRATE, 2}, {"LEVEL", l.LEVEL, 1},
                               {"DEPT", l.DEPT, 3},         {"GROUP", l.GROUP, 2},
                               {"TAX", l.TAX, 1},           {"KPORDER", l.KPORDER, 2},
                               {"NOTELEN", l.NOTELEN, 5},   {"ITEMNUM", l.ITEMNUM, 4}};
        for (const Whole &w : whole)
            if (w.value < 0 || !fits(w.value, width(w.field, w.length)))
                return refuse(w.field, i);
    }
    for (int i = 1; i <= Sale.PartPayCount; ++i) {
        const TIPartPay &p = Sale.GetPartPay(i);
        if (!fits(p.Amount, 10, 4))
            return refuse("PRICE", Sale.LineCount() + i);
    }
    return {};
}

void SaveParkedSale(TSell &Sale, TDbfDataSet &Table, const std::function<void(int)> &Progress)
{
    // Rows are only appended, so a caller that wants to replace the table's contents has to empty
    // it first, as WriteSuspendFile does.
    const TParkStamp stamp = ParkStamp(Sale);
    int line = 1;
    int pay = 1;
    int rows = 0;
    while (line <= Sale.LineCount() || pay <= Sale.PartPayCount) {
        Table.Append();
        // A merge of two lists, each taken in its own order. Lines with keys 1 and 4 and a payment
        // with key 3 give line, payment, line; on equal keys the payment goes first. The tests on
        // the counts come first so that neither list is read past its end.
        const bool takeLine =
            pay > Sale.PartPayCount ||
            (line <= Sale.LineCount() && Sale.GetItem(line).GetSortKey() < Sale.GetPartPay(pay).GetSortKey());
        if (takeLine)
            SaveParkedLine(Sale.GetItem(line++), Table, stamp);
        else
            SaveParkedPartPay(Sale.GetPartPay(pay++), Table, stamp);
        Table.Post();
        if (Progress)
            Progress(++rows);
    }
}

void LoadParkedSale(TSell &Sale, TDbfDataSet &Table, bool Append, const std::function<void(int)> &Progress)
{
    const SaleServices &globals = Sale.services();
    // Net of the part payments, booked once after the last row. Payments of 50, a PPCASHOUT of 10
    // and a PPTIP of 5 leave 40 here, with the 5 set as the tip.
    Currency paid;
    for (int row = 0; !Table.Eof(); ++row, Table.Next()) {
        // Shopper and covers come from the first row only. When appending, the sale on screen
        // keeps its own.
        if (row == 0 && !Append) {
            if (Sale.Park.SetFrequentShopper)
                Sale.Park.SetFrequentShopper(Table.AsString(QStringLiteral("ACCOUNT")).trimmed());
            globals.State.SetCovers(int(Table.AsInteger(QStringLiteral("COVERS"))));
        }
        if (Table.AsString(QStringLiteral("PSTATUS")).trimmed() == PartPayStatus) {
            // The slot just past the count is cleared and filled first, and the count is raised
            // only afterwards, so it never includes a payment that is not loaded yet.
            TIPartPay &pay = Sale.GetPartPay(Sale.PartPayCount + 1);
            pay.Clear();
            LoadParkedPartPay(pay, Table);
            ++Sale.PartPayCount;
            const QString code = pay.CODE.trimmed().toUpper();
            if (code == QLatin1String("PPCASHOUT"))
                paid -= pay.Amount;
            else if (code == QLatin1String("PPTIP"))
                Sale.tenders().SetTip(pay.Amount);
            else
                paid += pay.Amount;
        } else {
            // The loader is handed over as a callback, so each row is read into the line that
            // AppendLine supplies.
            Sale.AppendLine([&Table](TISell &line) { LoadParkedLine(line, Table); });
        }
        // Lets the screen catch up after rows 4, 8, 12 and so on.
        if ((row + 1) % 4 == 0)
            globals.Ui.YieldFor(0);
        if (Progress)
            Progress(row + 1);
    }
    // Added to what is already part paid, so an append keeps the amounts of the sale it joins.
    if (!paid.isZero())
        Sale.tenders().SetPartPaid(Sale.tenders().PartPaidAmount() + paid);
}

} // namespace norvik
