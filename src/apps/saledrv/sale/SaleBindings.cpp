/*
 * Exposes the state of the sale being rung up, the current clerk, and the selected sale with its
 * lines and part payments to the driver by name, converting between text and typed values. Small
 * factories turn accessors, setters and member pointers into fields and operations, and the bind
 * functions fill the driver's tables with them. The lambdas keep only references or pointers to
 * the state, paths and till, which must outlive the tables. Clerk and sale are looked up at each
 * call, so a change of selection takes effect without binding again.
 */
#include "SaleBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "core/base/ClerkRights.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"

namespace norvik {

namespace {

using Field = SaleDriver::Field;
using RecordField = SaleDriver::RecordField;
using Operation = SaleDriver::Operation;

// Builds the name of one array element, with the index exactly as passed: "Prices" and 2 give
// "Prices[2]". Where the engine counts from 1, the caller shifts the index itself.
QString indexed(const char *name, int i)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(i);
}

// ---- hub ----

// A value of the sale being rung up: read through its accessor, written through its operation.
template <class T>
Field stateField(SaleState &state, std::function<T(const SaleState &)> get,
                 std::function<void(SaleState &, T)> set)
{
    // The three functions read, write and check. The check parses the text and drops the result,
    // so a value can be tried for its type without touching the state; it tests no range.
    return {[&state, get] { return DriverValue::text(get(state)); },
            [&state, set](const QString &v) { set(state, DriverValue::parse<T>(v)); },
            [](const QString &v) { (void)DriverValue::parse<T>(v); }};
}

// Builds a field from a getter and setter pair. The getter may return a const reference and the
// setter may take one, so R and A are deduced separately and the decayed R becomes the value type
// that is parsed and stored.
template <class R, class A>
Field accessorField(SaleState &state, R (SaleState::*get)() const, void (SaleState::*set)(A))
{
    using T = std::decay_t<R>;
    return stateField<T>(state, get, set);
}

// The cheque's details and the totals are recorded as a whole: one of them changes the rest as they stand.
Field chequeField(SaleState &state, QString SaleState::Cheque::*member)
{
    return stateField<QString>(
        state, [member](const SaleState &s) { return s.GetCheque().*member; },
        [member](SaleState &s, QString v) {
            // The copy is taken at the moment of writing, not of binding. Setting ChequeNo and
            // then Bank therefore keeps both, since the second write starts from the cheque the
            // first one recorded.
            SaleState::Cheque cheque = s.GetCheque();
            cheque.*member = v;
            s.RecordCheque(cheque);
        });
}

Field totalField(SaleState &state, Currency SaleState::Totals::*member)
{
    return stateField<Currency>(
        state, [member](const SaleState &s) { return s.GetTotals().*member; },
        [member](SaleState &s, Currency v) {
            // Same read, change and record as for the cheque. No other total is worked out again
            // here, so a script that wants consistent totals sets every one it depends on.
            SaleState::Totals totals = s.GetTotals();
            totals.*member = v;
            s.RecordTotals(totals);
        });
}

// ---- engine objects ----

TPosClerk &clerk(const DriverTill &till)
{
    // A till without a sale engine gives a null pointer here, which is handed on as null so that
    // Need is given the message instead of the engine being dereferenced.
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? &sale->Clerk() : nullptr, "there is no current clerk object (TPosClerk)");
}

int intArg(const QString &text)
{
    return DriverValue::parse<int>(text);
}

Operation op(QStringList params, std::function<QString(const QStringList &)> call)
{
    return {std::move(params), std::move(call)};
}

// A clerk test without arguments.
Operation right(const DriverTill *d, bool (TPosClerk::*test)() const)
{
    // The member pointer is applied to the clerk object found at call time, so the operation holds
    // no clerk of its own.
    return op({}, [d, test](const QStringList &) { return DriverValue::text((clerk(*d).*test)()); });
}

// Hands the driver a way to reach the member rather than its address, because the clerk object is
// looked up through the till for every access and may not exist yet when the field is bound.
template <class T> Field clerkField(const DriverTill *d, T TPosClerk::*member)
{
    return SaleDriver::valueField<T>([d, member]() -> T & { return clerk(*d).*member; });
}

// ---- lines and part payments ----

// Line n or part payment n of the selected sale.
std::function<TISell &(int)> lineAt(const DriverTill *d)
{
    // The sale is resolved inside the lambda: after TSell.Select the same field names address the
    // lines of the newly selected sale. The number n goes to GetItem unchanged.
    return [d](int n) -> TISell & { return d->SelectedSale().GetItem(n); };
}

std::function<TIPartPay &(int)> partPayAt(const DriverTill *d)
{
    return [d](int n) -> TIPartPay & { return d->SelectedSale().GetPartPay(n); };
}

// Lets plain() find the right accessor from the record type alone. Only the two specialisations
// below are defined, so a further record type needs its own before plain() can serve it.
template <class R> std::function<R &(int)> recordAt(const DriverTill *d);
template <> std::function<TISell &(int)> recordAt<TISell>(const DriverTill *d) { return lineAt(d); }
template <> std::function<TIPartPay &(int)> recordAt<TIPartPay>(const DriverTill *d) { return partPayAt(d); }

// Read and written as it stands.
template <class R, class T> RecordField plain(const DriverTill *d, T R::*member)
{
    // R and T are both deduced from the member pointer, which selects line or part payment and the
    // type the text is parsed as. The assignment runs no setter, so nothing else in the record
    // follows the change.
    return SaleDriver::recordField<T, R>(
        recordAt<R>(d), [member](const R &r) { return r.*member; }, [member](R &r, T v) { r.*member = v; });
}

// Written through the line's own setter (widths, sub-lines, the Dirty mark).
template <class T, class P>
RecordField viaSetter(const DriverTill *d, T TISell::*member, void (TISell::*setter)(P))
{
    // Reading takes the member directly and only writing takes the setter, so a value the setter
    // has adjusted reads back as adjusted. P is separate from T because a setter may take its
    // argument by const reference.
    return SaleDriver::recordField<T, TISell>(
        lineAt(d), [member](const TISell &l) { return l.*member; },
        [setter](TISell &l, T v) { (l.*setter)(v); });
}

// The empty function stands where the others pass a setter, so the field carries no way to write.
template <class T> RecordField readOnly(const DriverTill *d, std::function<T(const TISell &)> get)
{
    return SaleDriver::recordField<T, TISell>(lineAt(d), std::move(get), {});
}

// The macros turn the member's own name into the name scripts use, so renaming a member renames
// its field too. They expect d and the fields or pp table in scope, and are undefined once the
// part payments are bound.
#define LINE_PLAIN(name) fields[QStringLiteral(#name)] = plain(d, &TISell::name)
#define LINE_SETTER(name, setter) fields[QStringLiteral(#name)] = viaSetter(d, &TISell::name, &TISell::setter)
#define PP_PLAIN(name) pp[QStringLiteral(#name)] = plain(d, &TIPartPay::name)

// Fills the driver's line table: how many lines there are, how to append one, and a field for each
// exposed value. Whether a field goes through a setter, straight to the member or is read-only is
// decided line by line below; moving one between these groups changes what a script's write sets
// off.
void bindLines(SaleDriver &driver, const DriverTill *d)
{
    SaleDriver::RecordTable &table = driver.lines();
    table.count = [d] { return d->SelectedSale().LineCount(); };
    table.append = [d] {
        TSell &s = d->SelectedSale();
        // The new line is built with its sale as owner and cleared before AddItem takes it, so a
        // script starts from blank values and fills in the fields afterwards.
        TISell blank(&s);
        blank.Clear();
        s.AddItem(blank);
    };
    auto &fields = table.fields;
    fields[QStringLiteral("ITEMNUM")] = readOnly<int>(d, [](const TISell &l) { return l.ITEMNUM; });
    LINE_SETTER(CODE, SetCode);
    LINE_SETTER(DESCR, SetDescr);
    LINE_SETTER(QTY, SetQty);
    // Seven slots, named 0 to 6, and the slot goes to the line's accessors without a shift. It is
    // captured by value, as the loop variable is gone by the time a field is used. LevelPrice has
    // no setter and can only be read.
    for (int slot = 0; slot < 7; ++slot) {
        fields[indexed("Prices", slot)] = SaleDriver::recordField<Currency, TISell>(
            lineAt(d), [slot](const TISell &l) { return l.GetPrice(slot); },
            [slot](TISell &l, Currency v) { l.SetPrice(slot, v); });
        fields[indexed("BasePrices", slot)] = SaleDriver::recordField<Currency, TISell>(
            lineAt(d), [slot](const TISell &l) { return l.GetBasePrice(slot); },
            [slot](TISell &l, Currency v) { l.SetBasePrice(slot, v); });
        fields[indexed("LevelPrice", slot)] =
            readOnly<Currency>(d, [slot](const TISell &l) { return l.GetLevelPrice(slot); });
    }
    // Scripts count the breaks from 0 and the line counts them from 1: QtyBreaks[0] is
    // GetQtyBreak(1) and QtyBreaks[4] is GetQtyBreak(5). Reading and writing must keep the same
    // shift.
    for (int i = 0; i < 5; ++i)
        fields[indexed("QtyBreaks", i)] = SaleDriver::recordField<Currency, TISell>(
            lineAt(d), [i](const TISell &l) { return l.GetQtyBreak(i + 1); },
            [i](TISell &l, Currency v) { l.SetQtyBreak(i + 1, v); });
    LINE_SETTER(DISCOUNT, SetDiscount);
    LINE_SETTER(DISCRATE, SetDiscRate);
    LINE_SETTER(LINETOT, SetLineTotal);
    // Written to the member as given, with no recalculation of the line. A script that needs the
    // line total worked out calls TSell.CalcLineTotal.
    LINE_PLAIN(GrossTotal);
    LINE_PLAIN(SurchargeAmount);
    LINE_PLAIN(ValueUnitPrice);
    LINE_SETTER(SEAT, SetSeat);
    LINE_PLAIN(SeatText);
    LINE_SETTER(LCALC, SetCalcQty);
    LINE_PLAIN(MENU);
    LINE_PLAIN(CLERK);
    LINE_PLAIN(TIME);
    LINE_PLAIN(DATE);
    LINE_PLAIN(LEVEL);
    LINE_PLAIN(STARTDATE);
    LINE_PLAIN(ENDDATE);
    LINE_PLAIN(SPECIAL1);
    LINE_PLAIN(LDISC);
    LINE_PLAIN(DEPT);
    LINE_PLAIN(GROUP);
    LINE_PLAIN(TAX);
    LINE_PLAIN(TaxRate);
    LINE_PLAIN(PSTATUS);
    LINE_PLAIN(KP1);
    LINE_PLAIN(KP2);
    LINE_PLAIN(KP3);
    LINE_PLAIN(KP4);
    LINE_PLAIN(KP5);
    LINE_PLAIN(KPQTY);
    LINE_PLAIN(KPORDER);
    LINE_PLAIN(PRTPRICE);
    LINE_PLAIN(AskPrice);
    LINE_PLAIN(AskDesc);
    LINE_PLAIN(AskQty);
    LINE_PLAIN(WeighItem);
    LINE_PLAIN(LDESC);
    LINE_PLAIN(Suspended);
    LINE_PLAIN(LCOND);
    LINE_PLAIN(LPREP);
    LINE_PLAIN(ZeroPrice);
    LINE_PLAIN(Flags);
    LINE_PLAIN(LRED);
    LINE_PLAIN(MIX);
    LINE_PLAIN(OfferID);
    LINE_PLAIN(OfferPrice);
    LINE_PLAIN(OfferDiscount);
    LINE_PLAIN(NOTELEN);
    LINE_PLAIN(LVALD);
    LINE_PLAIN(W_USER1);
    LINE_PLAIN(W_USER2);
    LINE_PLAIN(W_PERIOD);
    LINE_PLAIN(STOCKCODE);
    LINE_PLAIN(KPCAPTION);
    // Bound plain so that a script can read the mark the setters leave and can also set or remove
    // it by hand.
    LINE_PLAIN(Dirty);
    // Kind and sort key are answers of methods, not stored values a script could assign, hence
    // read-only.
    fields[QStringLiteral("ItemKind")] = readOnly<int>(d, [](const TISell &l) { return l.GetItemKind(); });
    fields[QStringLiteral("SortKey")] = readOnly<QString>(d, [](const TISell &l) { return l.GetSortKey(); });
}

void bindPartPays(SaleDriver &driver, const DriverTill *d)
{
    SaleDriver::RecordTable &table = driver.partPays();
    table.count = [d] { return d->SelectedSale().PartPayCount; };
    table.append = [d] {
        TSell &s = d->SelectedSale();
        // The slot after the last payment is cleared before the count takes it in. With two
        // payments, slot 3 is emptied and then the count becomes 3, so leftovers in that slot
        // never show up as a payment.
        s.GetPartPay(s.PartPayCount + 1).Clear();
        ++s.PartPayCount;
    };
    auto &pp = table.fields;
    // The payment's own number can be read but not set; the remaining stored values below are
    // plain.
    pp[QStringLiteral("ITEMNUM")] = SaleDriver::recordField<int, TIPartPay>(
        partPayAt(d), [](const TIPartPay &p) { return p.ITEMNUM; }, {});
    PP_PLAIN(CLERK);
    PP_PLAIN(TIME);
    PP_PLAIN(DATE);
    PP_PLAIN(Amount);
    PP_PLAIN(CODE);
    PP_PLAIN(DESCR);
    pp[QStringLiteral("SortKey")] = SaleDriver::recordField<QString, TIPartPay>(
        partPayAt(d), [](const TIPartPay &p) { return p.GetSortKey(); }, {});
}

#undef LINE_PLAIN
#undef LINE_SETTER
#undef PP_PLAIN

// Binds the clerk's lookups, the tests of rights and the raw members. Every lambda goes through
// clerk(), so binding works before a clerk object exists and the demand for one comes at the call.
void bindClerk(SaleDriver &driver, const DriverTill *d)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosClerk"));
    const QStringList code{QStringLiteral("Code")};
    t.operations[QStringLiteral("SetClerk")] = op(code, [d](const QStringList &a) {
        clerk(*d).SetClerk(a[0]);
        return QString();
    });
    t.operations[QStringLiteral("GetClerkNumber")] =
        op({}, [d](const QStringList &) { return clerk(*d).GetClerkNumber(); });
    t.operations[QStringLiteral("GetClerkName")] =
        op(code, [d](const QStringList &a) { return clerk(*d).GetClerkName(a[0]); });
    t.operations[QStringLiteral("FindClerk")] =
        op(code, [d](const QStringList &a) { return DriverValue::text(clerk(*d).FindClerk(a[0])); });
    t.operations[QStringLiteral("IsManagerCode")] =
        op(code, [d](const QStringList &a) { return DriverValue::text(clerk(*d).IsManagerCode(a[0])); });
    t.operations[QStringLiteral("GetDrawer")] =
        op({}, [d](const QStringList &) { return clerk(*d).GetDrawer(); });
    t.operations[QStringLiteral("HasReportRight")] = op({QStringLiteral("N")}, [d](const QStringList &a) {
        // Report right N of the table; beyond it, as beyond a shorter string: held by any clerk.
        const int n = intArg(a[0]);
        // N counts from 1 and the table from 0, so N = 1 tests Reports[0] and N = ReportCount the
        // last entry. Above the table the answer is whether there has been a clerk; 0 and negative
        // numbers fail both conditions and answer false. The clerk is fetched first, so one is
        // needed whatever N is.
        const TPosClerk &c = clerk(*d);
        const bool held = n >= 1 && n <= ClerkRights::ReportCount
                              ? c.Has(ClerkRights::Reports[std::size_t(n - 1)].Right)
                              : n > ClerkRights::ReportCount && c.HasHadClerk();
        return DriverValue::text(held);
    });
    // The rights by the names scripts ask them by.
    const std::pair<const char *, TClerkRight> rights[] = {
        {"IsTraining", TClerkRight::Training},
        {"AllowPriceChange", TClerkRight::PriceChange},
        {"AllowDiscounts", TClerkRight::Discounts},
        {"AllowCashPaidOut", TClerkRight::CashPaidOut},
        {"CompulsoryTender", TClerkRight::CompulsoryTender},
        {"AllowAccountOverride", TClerkRight::AccountOverride},
        {"AllowCreateAccount", TClerkRight::CreateAccount},
        {"AllowModifySale", TClerkRight::ModifySale},
        {"AllowItemDeleteBeforeSuspend", TClerkRight::ItemDeleteBeforeSuspend},
        {"AllowItemDeleteAfterSuspend", TClerkRight::ItemDeleteAfterSuspend},
        {"AllowCancelSale", TClerkRight::CancelSale},
        {"AllowExitSaleScreen", TClerkRight::ExitSaleScreen},
        {"AllowRefundMode", TClerkRight::RefundMode},
        {"IsManager", TClerkRight::Manager},
        {"AllowOpenDrawer", TClerkRight::OpenDrawer},
        {"AllowDebtorFunctions", TClerkRight::DebtorFunctions},
        {"AllowPriceLevelChange", TClerkRight::PriceLevelChange},
        {"AllowDebtorSale", TClerkRight::DebtorSale},
        {"AllowDebtorPayments", TClerkRight::DebtorPayments},
    };
    for (const auto &entry : rights) {
        // Copied into a local so that the lambda keeps the right itself. The rights array is local
        // to this function, and a reference to its entry would dangle once binding is over.
        const TClerkRight which = entry.second;
        t.operations[QLatin1String(entry.first)] = op({}, [d, which](const QStringList &) {
            return DriverValue::text(clerk(*d).Has(which));
        });
    }
    // Bound apart from the loop because this right is a TReportRight, while the table above holds
    // TClerkRight values.
    t.operations[QStringLiteral("AllowPrintJournal")] = op({}, [d](const QStringList &) {
        return DriverValue::text(clerk(*d).Has(TReportRight::PrintJournal));
    });
    t.operations[QStringLiteral("HasHadClerk")] = right(d, &TPosClerk::HasHadClerk);
    // These reach the clerk object's own members, bypassing SetClerk; setting Number alone does
    // not look a clerk up.
    t.members[QStringLiteral("Number")] = clerkField(d, &TPosClerk::Number);
    t.members[QStringLiteral("ReportRights")] = clerkField(d, &TPosClerk::ReportRights);
    t.members[QStringLiteral("OptionRights")] = clerkField(d, &TPosClerk::OptionRights);
    t.members[QStringLiteral("FoundName")] = clerkField(d, &TPosClerk::FoundName);
    t.members[QStringLiteral("ShortNumber")] = clerkField(d, &TPosClerk::ShortNumber);
    t.members[QStringLiteral("Name")] = clerkField(d, &TPosClerk::Name);
}

// Binds the operations and members of the selected sale. Those that act on the sale call
// SelectedSale() when they run, so one Select redirects them together with the line and part
// payment tables.
void bindSell(SaleDriver &driver, DriverTill *d)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TSell"));
    // For calls without argument or result: the operation answers an empty text when the call
    // returns.
    const auto none = [d](std::function<void(TSell &)> call) {
        return op({}, [d, call](const QStringList &) {
            call(d->SelectedSale());
            return QString();
        });
    };
    // For calls with one whole number; the callback makes the answer text itself, empty where
    // there is nothing to tell.
    const auto withInt = [d](const QString &param, std::function<QString(TSell &, int)> call) {
        return op({param}, [d, call](const QStringList &a) { return call(d->SelectedSale(), intArg(a[0])); });
    };
    t.operations[QStringLiteral("Select")] = op({QStringLiteral("Sale")}, [d](const QStringList &a) {
        d->Select(a[0]);
        return QString();
    });
    t.members[QStringLiteral("Selected")] = SaleDriver::readOnlyField<QString>([d] { return d->Selected(); });
    t.operations[QStringLiteral("Clear")] = none([](TSell &s) { s.Clear(); });
    t.operations[QStringLiteral("ClearItems")] = none([](TSell &s) { s.ClearItems(); });
    t.operations[QStringLiteral("Rewind")] = none([](TSell &s) { s.Rewind(); });
    t.operations[QStringLiteral("SpreadSetPrices")] = none([](TSell &s) { s.SpreadSetPrices(); });
    // Line pricing of line I.
    const auto line = [](TSell &s, int i) -> TISell & {
        // Lines count from 1. In a sale of three lines, 1 to 3 pass and 0 or 4 end in an error
        // that names the number, before GetItem is asked.
        if (i < 1 || i > s.LineCount())
            throw DriverError(QStringLiteral("the sale has no line %1").arg(i));
        return s.GetItem(i);
    };
    t.operations[QStringLiteral("CalcLineTotal")] = withInt(QStringLiteral("I"), [line](TSell &s, int i) {
        line(s, i).CalcLineTotal();
        return QString();
    });
    t.operations[QStringLiteral("CalcUnitPrice")] = withInt(QStringLiteral("I"), [line](TSell &s, int i) {
        return DriverValue::text(line(s, i).CalcUnitPrice());
    });
    t.operations[QStringLiteral("CalcBaseUnitPrice")] =
        withInt(QStringLiteral("I"), [line](TSell &s, int i) {
            return DriverValue::text(line(s, i).CalcBaseUnitPrice());
        });
    t.operations[QStringLiteral("TendersToPartPays")] = none([](TSell &s) { s.TendersToPartPays(); });
    t.operations[QStringLiteral("PartPaysToTenders")] = none([](TSell &s) { s.PartPaysToTenders(); });
    // An item cannot travel as text, so its ITEMNUM is answered in its place.
    t.operations[QStringLiteral("Next")] =
        op({}, [d](const QStringList &) { return DriverValue::text(d->SelectedSale().Next().ITEMNUM); });
    t.operations[QStringLiteral("HasSetMenu")] =
        op({}, [d](const QStringList &) { return DriverValue::text(d->SelectedSale().HasSetMenu()); });
    t.operations[QStringLiteral("SetItemCapacity")] = withInt(QStringLiteral("N"), [](TSell &s, int n) {
        s.SetItemCapacity(n);
        return QString();
    });
    t.operations[QStringLiteral("SetPartPayCapacity")] = withInt(QStringLiteral("N"), [](TSell &s, int n) {
        s.SetPartPayCapacity(n);
        return QString();
    });
    t.operations[QStringLiteral("DeleteItem")] = withInt(QStringLiteral("I"), [](TSell &s, int i) {
        s.DeleteItem(i);
        return QString();
    });
    t.operations[QStringLiteral("GetMainItemQty")] = withInt(
        QStringLiteral("I"), [](TSell &s, int i) { return DriverValue::text(s.GetMainItemQty(i)); });
    t.operations[QStringLiteral("FindNextMainItem")] = withInt(
        QStringLiteral("I"), [](TSell &s, int i) { return DriverValue::text(s.FindNextMainItem(i)); });
    t.operations[QStringLiteral("OrderBy")] = withInt(QStringLiteral("Key"), [](TSell &s, int key) {
        s.OrderBy(key);
        return QString();
    });
    t.operations[QStringLiteral("Consolidate")] = withInt(QStringLiteral("Mode"), [](TSell &s, int mode) {
        s.Consolidate(mode);
        return QString();
    });
    t.operations[QStringLiteral("OrderByKeys")] =
        op({QStringLiteral("Primary"), QStringLiteral("Secondary")}, [d](const QStringList &a) {
            d->SelectedSale().OrderByKeys(intArg(a[0]), intArg(a[1]));
            return QString();
        });
    t.operations[QStringLiteral("GetPLUNotes")] = op({QStringLiteral("Code")}, [d](const QStringList &a) {
        // The engine fills the list and the answer holds one note per text line; with no notes it
        // is empty.
        QStringList notes;
        d->SelectedSale().GetPLUNotes(a[0], notes);
        return notes.join(u'\n');
    });
    t.operations[QStringLiteral("CopyTo")] = op({QStringLiteral("Dest")}, [d](const QStringList &a) {
        // The source is the selected sale and the destination is found by name, so a script need
        // not select the destination to copy into it.
        d->SelectedSale().CopyTo(d->SaleNamed(a[0]));
        return QString();
    });
    t.operations[QStringLiteral("CopyItemGroupTo")] =
        op({QStringLiteral("I"), QStringLiteral("Dest")}, [d](const QStringList &a) {
            d->SelectedSale().CopyItemGroupTo(intArg(a[0]), d->SaleNamed(a[1]));
            return QString();
        });
    t.operations[QStringLiteral("AddLine")] = op({}, [d](const QStringList &) {
        return DriverValue::text(d->SelectedSale().AddLine());
    });
    t.operations[QStringLiteral("WithdrawLine")] = op({}, [d](const QStringList &) {
        d->SelectedSale().WithdrawLine();
        return QString();
    });
    // Set, the count moves by lines counted in or out as they stand, as AddLine and WithdrawLine do.
    t.members[QStringLiteral("LineCount")] = {
        [d] { return DriverValue::text(d->SelectedSale().LineCount()); },
        [d](const QString &v) {
            // The range is checked before the first step, so a refused number leaves the sale as
            // it was. Going from 2 lines to 5 calls AddLine three times, going back calls
            // WithdrawLine three times, and the present count calls neither. The loops rely on
            // each call moving the count.
            const int n = DriverValue::parse<int>(v);
            if (n < 0 || n >= TSell::MaxItemSlots)
                throw DriverError(
                    QStringLiteral("a sale holds 0 to %1 lines, not %2").arg(TSell::MaxItemSlots - 1).arg(n));
            TSell &sale = d->SelectedSale();
            while (sale.LineCount() < n)
                sale.AddLine();
            while (sale.LineCount() > n)
                sale.WithdrawLine();
        },
        [](const QString &v) { (void)DriverValue::parse<int>(v); }};
    // Unlike LineCount this is the sale's own counter, reached by reference: setting it counts
    // payment slots in or out without clearing them, which the table's append does.
    t.members[QStringLiteral("PartPayCount")] =
        SaleDriver::valueField<int>([d]() -> int & { return d->SelectedSale().PartPayCount; });
    // The capacities are only read here; SetItemCapacity and SetPartPayCapacity are the operations
    // that ask for a change.
    t.members[QStringLiteral("ItemCapacity")] =
        SaleDriver::readOnlyField<int>([d] { return d->SelectedSale().GetItemCapacity(); });
    t.members[QStringLiteral("PartPayCapacity")] =
        SaleDriver::readOnlyField<int>([d] { return d->SelectedSale().GetPartPayCapacity(); });
    t.members[QStringLiteral("AtEnd")] = SaleDriver::readOnlyField<bool>([d] { return d->SelectedSale().AtEnd(); });
}

} // namespace

// Fills the driver's hub table with the values of the sale state. Most names map onto one getter
// and one setter; the rest adapt values that the state records in groups, changes by difference or
// switches by separate calls.
void BindHubFields(SaleDriver &driver, SaleState &state, TillPaths &paths)
{
    auto &f = driver.hubFields();
// The field name is spelled apart from the accessors because they often differ, as with VIPSale,
// read by IsVIPSale and written by MarkVIP. The macro needs f and state in scope and ends with
// this function.
#define HUB(name, get, set) f[QStringLiteral(#name)] = accessorField(state, &SaleState::get, &SaleState::set)
    HUB(TableName, GetTableName, SetTableName);
    HUB(OrderNo, GetOrderNo, SetOrderNo);
    HUB(SaleType, GetSaleType, SetSaleType);
    HUB(Covers, GetCovers, SetCovers);
    HUB(SaleDiscount, GetSaleDiscount, ApplySaleDiscount);
    HUB(VIPSale, IsVIPSale, MarkVIP);
    // The state has separate calls for entering and leaving, so true and false choose between
    // them.
    f[QStringLiteral("RefundMode")] = stateField<bool>(
        state, &SaleState::InRefundMode,
        [](SaleState &s, bool on) { on ? s.EnterRefundMode() : s.LeaveRefundMode(); });
    HUB(ApplySurcharge, AppliesSurcharge, ApplySurchargeOn);
    HUB(SurchargePercent, GetSurchargePercent, SetSurchargePercent);
    HUB(OrderRef, GetOrderRef, SetOrderRef);
    HUB(CustomerOrderNo, GetCustomerOrderNo, SetCustomerOrderNo);
    f[QStringLiteral("ChequeNo")] = chequeField(state, &SaleState::Cheque::No);
    f[QStringLiteral("ChequeName")] = chequeField(state, &SaleState::Cheque::Name);
    f[QStringLiteral("Bank")] = chequeField(state, &SaleState::Cheque::Bank);
    f[QStringLiteral("Branch")] = chequeField(state, &SaleState::Cheque::Branch);
    // Room and guest are recorded together. Writing one passes the other as it stands, so setting
    // RoomNo to 12 keeps the guest name already there.
    f[QStringLiteral("RoomNo")] = stateField<QString>(
        state, &SaleState::GetRoomNo,
        [](SaleState &s, QString v) { s.RecordRoomGuest(v, s.GetGuestName()); });
    f[QStringLiteral("GuestName")] = stateField<QString>(
        state, &SaleState::GetGuestName,
        [](SaleState &s, QString v) { s.RecordRoomGuest(s.GetRoomNo(), v); });
    HUB(SaleDateTime, GetSaleDateTime, StampTime);
    HUB(DocketNo, GetDocketNo, StampDocket);
    HUB(TareWeight, GetTareWeight, SetTareWeight);
    HUB(HeaderUserText, GetHeaderUserText, SetHeaderUserText);
    f[QStringLiteral("GrossTotal")] = totalField(state, &SaleState::Totals::Gross);
    f[QStringLiteral("SurchargeTotal")] = totalField(state, &SaleState::Totals::Surcharge);
    f[QStringLiteral("TaxTotal")] = totalField(state, &SaleState::Totals::Tax);
    f[QStringLiteral("TaxedTotalNoTax")] = totalField(state, &SaleState::Totals::TaxedNoTax);
    f[QStringLiteral("TaxFreeTotal")] = totalField(state, &SaleState::Totals::TaxFree);
    f[QStringLiteral("NoSurchargeTotal")] = totalField(state, &SaleState::Totals::NoSurcharge);
    // The state offers an addition, not an assignment, so the difference is added: with 5.00
    // standing, setting 3.00 adds -2.00 and leaves 3.00.
    f[QStringLiteral("DiscountTotal")] = stateField<Currency>(
        state, &SaleState::GetDiscountTotal,
        [](SaleState &s, Currency v) { s.AddToDiscountTotal(v - s.GetDiscountTotal()); });
    f[QStringLiteral("TotalQty")] = totalField(state, &SaleState::Totals::Qty);
#undef HUB
    // Names count from 0 and cards from 1, so CardNumbers[0] is card 1. The table group names
    // below use the same index on both sides.
    for (int i = 0; i < SaleState::CardCount; ++i)
        f[indexed("CardNumbers", i)] = stateField<QString>(
            state, [i](const SaleState &s) { return s.GetCardNumber(i + 1); },
            [i](SaleState &s, QString v) { s.RecordCardNumber(i + 1, v); });
    for (int i = 0; i < SaleState::TableGroupCount; ++i)
        f[indexed("TableGroupNames", i)] = stateField<QString>(
            state, [i](const SaleState &s) { return s.GetTableGroupName(i); },
            [i](SaleState &s, QString v) { s.SetTableGroupName(i, v); });
    // Belongs to the terminal, not the sale, and is read from the paths object at each access.
    f[QStringLiteral("TermID")] = SaleDriver::readOnlyField<QString>([&paths] { return paths.TermID; });
}

// Only the address of the till is passed on and none of the four asks it for a clerk or sale while
// binding. They fill separate tables, so their order is free.
void BindSaleEngine(SaleDriver &driver, DriverTill &till)
{
    bindClerk(driver, &till);
    bindSell(driver, &till);
    bindLines(driver, &till);
    bindPartPays(driver, &till);
}

} // namespace norvik
