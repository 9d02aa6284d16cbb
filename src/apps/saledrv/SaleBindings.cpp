/*
 * Exposes the clerk, the sale with its lines and part payments, and the hub's fields to driver
 * commands. A command names a field or operation; the stored lambda finds the live object, parses
 * the text and calls it. Sale commands go through sell(), which resolves the name in selectedSale
 * on each use, so TSell.Select redirects operations, lines and part payments together. Hub fields
 * are tied instead to the hub passed to BindHubFields, which must outlive the driver's use of
 * them.
 */
#include "SaleBindings.h"

#include "KavClerk.h"
#include "KavGlobals.h"
#include "KavSellItem.h"
#include "SaleDriver.h"

namespace norvik {

namespace {

using Field = SaleDriver::Field;
using RecordField = SaleDriver::RecordField;
using Operation = SaleDriver::Operation;

QString indexed(const char *name, int i)
{
    // For example, "Prices" and 3 give "Prices[3]", the name a command uses for that element.
    return QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(i);
}

// ---- hub ----

// A field of the hub or of one of the pieces it carries (the sale's values, the folders).
template <class T, class Of> Field hubField(TPosGlobals &hub, T Of::*member)
{
    // The member's class is deduced separately as Of because a pointer to an inherited member has
    // the base class in its type, even when it is written &TPosGlobals::name. The lambda returns a
    // reference so that a write reaches the hub and not a copy.
    return SaleDriver::valueField<T>([&hub, member]() -> T & { return hub.*member; });
}

// N is deduced from the array's own type, so the number of bound names follows its declaration.
// Each lambda captures its own i by value; a reference would refer to a loop variable that no
// longer exists.
template <class T, size_t N, class Of>
void bindHubArray(SaleDriver &driver, TPosGlobals &hub, const char *name, T (Of::*member)[N])
{
    for (int i = 0; i < int(N); ++i)
        driver.hubFields()[indexed(name, i)] =
            SaleDriver::valueField<T>([&hub, member, i]() -> T & { return (hub.*member)[i]; });
}

// ---- engine objects ----

TPosClerk &clerk()
{
    // Checked on each use, so a clerk object created or replaced after binding is found by the
    // next command.
    if (!PosClerk)
        throw DriverError(QStringLiteral("there is no current clerk object (TPosClerk)"));
    return *PosClerk;
}

TSell &saleNamed(const QString &name)
{
    // Names must match exactly. A missing PosSell gets its own message, because the name is right
    // but no sale exists.
    if (name == QLatin1String("PosSell")) {
        if (!PosSell)
            throw DriverError(QStringLiteral("there is no current sale (TSell)"));
        return *PosSell;
    }
    // When there is no kitchen cancel sale, this name falls through to the same error as an
    // unknown one.
    if (name == QLatin1String("PosKitchenCancel") && PosKitchenCancel)
        return *PosKitchenCancel;
    throw DriverError(QStringLiteral("\"%1\" is no sale (PosSell, PosKitchenCancel)").arg(name));
}

// The sale that TSell, line and pp work on (TSell.Select): the current sale unless another is chosen.
QString selectedSale = QStringLiteral("PosSell");

TSell &sell()
{
    // Throws when the selected name has no sale behind it at this moment, even if it had one when
    // it was selected.
    return SelectedSale();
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
Operation right(bool (TPosClerk::*test)() const)
{
    // The test is a method pointer, applied to whichever clerk object is current when the command
    // runs.
    return op({}, [test](const QStringList &) { return DriverValue::text((clerk().*test)()); });
}

template <class T> Field clerkField(T TPosClerk::*member)
{
    return SaleDriver::valueField<T>([member]() -> T & { return clerk().*member; });
}

// ---- lines and part payments ----

TISell &lineAt(int n)
{
    return sell().GetItem(n);
}

TIPartPay &partPayAt(int n)
{
    return sell().GetPartPay(n);
}

// Chooses the accessor by record type, so plain can serve both lines and part payments. The
// general template has no body: another record type needs its own specialisation before plain can
// be used with it.
template <class R> std::function<R &(int)> recordAt();
template <> std::function<TISell &(int)> recordAt<TISell>() { return lineAt; }
template <> std::function<TIPartPay &(int)> recordAt<TIPartPay>() { return partPayAt; }

// Read and written as it stands.
template <class R, class T> RecordField plain(T R::*member)
{
    // The write goes straight into the member and runs no setter, so nothing that depends on the
    // field is updated by it.
    return SaleDriver::recordField<T, R>(
        recordAt<R>(), [member](const R &r) { return r.*member; }, [member](R &r, T v) { r.*member = v; });
}

// Written through the line's own setter (widths, sub-lines, the Dirty mark).
template <class T, class P> RecordField viaSetter(T TISell::*member, void (TISell::*setter)(P))
{
    // Reads take the member directly; only writes go through the setter. P is separate from T
    // because a setter may take its value in another form, such as a const reference.
    return SaleDriver::recordField<T, TISell>(
        lineAt, [member](const TISell &l) { return l.*member; },
        [setter](TISell &l, T v) { (l.*setter)(v); });
}

template <class T> RecordField readOnly(std::function<T(const TISell &)> get)
{
    // The empty third argument leaves the field without a write function.
    return SaleDriver::recordField<T, TISell>(lineAt, std::move(get), {});
}

// These macros expect a local named fields or pp where they are used. The member's spelling
// becomes the driver's field name, so renaming a member also renames the field that commands must
// use.
#define LINE_PLAIN(name) fields[QStringLiteral(#name)] = plain(&TISell::name)
#define LINE_SETTER(name, setter) fields[QStringLiteral(#name)] = viaSetter(&TISell::name, &TISell::setter)
#define PP_PLAIN(name) pp[QStringLiteral(#name)] = plain(&TIPartPay::name)

void bindLines(SaleDriver &driver)
{
    SaleDriver::RecordTable &table = driver.lines();
    // The count is asked of the selected sale on each call, so it follows both TSell.Select and
    // changes to the sale.
    table.count = [] { return sell().LineCount(); };
    table.append = [] {
        TSell &s = sell();
        // The new line is built for its own sale and cleared before AddItem receives it.
        TISell blank(&s);
        blank.Clear();
        s.AddItem(blank);
    };
    auto &fields = table.fields;
    fields[QStringLiteral("ITEMNUM")] = readOnly<int>([](const TISell &l) { return l.ITEMNUM; });
    LINE_SETTER(CODE, SetCode);
    LINE_SETTER(DESCR, SetDescr);
    LINE_SETTER(QTY, SetQty);
    // Covers price slots 0 to 6. Prices and BasePrices can be written and go through the line's
    // own methods both ways; LevelPrice can only be read. The slot is captured by value, so each
    // field keeps its own number.
    for (int slot = 0; slot < 7; ++slot) {
        fields[indexed("Prices", slot)] = SaleDriver::recordField<Currency, TISell>(
            lineAt, [slot](const TISell &l) { return l.GetPrice(slot); },
            [slot](TISell &l, Currency v) { l.SetPrice(slot, v); });
        fields[indexed("BasePrices", slot)] = SaleDriver::recordField<Currency, TISell>(
            lineAt, [slot](const TISell &l) { return l.GetBasePrice(slot); },
            [slot](TISell &l, Currency v) { l.SetBasePrice(slot, v); });
        fields[indexed("LevelPrice", slot)] =
            readOnly<Currency>([slot](const TISell &l) { return l.GetLevelPrice(slot); });
    }
    // Field names count from 0 but the line's quantity breaks count from 1: QtyBreaks[0] is break
    // 1 and QtyBreaks[4] is break 5.
    for (int i = 0; i < 5; ++i)
        fields[indexed("QtyBreaks", i)] = SaleDriver::recordField<Currency, TISell>(
            lineAt, [i](const TISell &l) { return l.GetQtyBreak(i + 1); },
            [i](TISell &l, Currency v) { l.SetQtyBreak(i + 1, v); });
    LINE_SETTER(DISCOUNT, SetDiscount);
    LINE_SETTER(DISCRATE, SetDiscRate);
    LINE_SETTER(LINETOT, SetLineTotal);
    // The fields bound plainly from here on are stored exactly as given. Setting GrossTotal, for
    // instance, recalculates nothing, while LINETOT above goes through SetLineTotal.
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
    LINE_PLAIN(Dirty);
    // Both values come from methods of the line rather than from members, so there is nothing to
    // write back to.
    fields[QStringLiteral("ItemKind")] = readOnly<int>([](const TISell &l) { return l.GetItemKind(); });
    fields[QStringLiteral("SortKey")] = readOnly<QString>([](const TISell &l) { return l.GetSortKey(); });
}

void bindPartPays(SaleDriver &driver)
{
    SaleDriver::RecordTable &table = driver.partPays();
    table.count = [] { return sell().PartPayCount; };
    table.append = [] {
        TSell &s = sell();
        // Part payments count from 1, so the new one is at PartPayCount + 1. With two present,
        // slot 3 is cleared and then the count becomes 3. Clearing comes first so that the entry
        // holds no old values once it is counted.
        s.GetPartPay(s.PartPayCount + 1).Clear();
        ++s.PartPayCount;
    };
    auto &pp = table.fields;
    // The empty last argument makes the entry's number readable only, like ITEMNUM of a line.
    pp[QStringLiteral("ITEMNUM")] = SaleDriver::recordField<int, TIPartPay>(
        partPayAt, [](const TIPartPay &p) { return p.ITEMNUM; }, {});
    PP_PLAIN(CLERK);
    PP_PLAIN(TIME);
    PP_PLAIN(DATE);
    PP_PLAIN(Amount);
    PP_PLAIN(CODE);
    PP_PLAIN(DESCR);
    pp[QStringLiteral("SortKey")] = SaleDriver::recordField<QString, TIPartPay>(
        partPayAt, [](const TIPartPay &p) { return p.GetSortKey(); }, {});
}

#undef LINE_PLAIN
#undef LINE_SETTER
#undef PP_PLAIN

void bindClerk(SaleDriver &driver)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosClerk"));
    const QStringList code{QStringLiteral("Code")};
    t.operations[QStringLiteral("SetClerk")] = op(code, [](const QStringList &a) {
        clerk().SetClerk(a[0]);
        return QString();
    });
    t.operations[QStringLiteral("GetClerkNumber")] =
        op({}, [](const QStringList &) { return clerk().GetClerkNumber(); });
    t.operations[QStringLiteral("GetClerkName")] =
        op(code, [](const QStringList &a) { return clerk().GetClerkName(a[0]); });
    t.operations[QStringLiteral("FindClerk")] =
        op(code, [](const QStringList &a) { return DriverValue::text(clerk().FindClerk(a[0])); });
    t.operations[QStringLiteral("IsManagerCode")] =
        op(code, [](const QStringList &a) { return DriverValue::text(clerk().IsManagerCode(a[0])); });
    t.operations[QStringLiteral("GetDrawer")] =
        op({}, [](const QStringList &) { return clerk().GetDrawer(); });
    t.operations[QStringLiteral("HasReportRight")] = op({QStringLiteral("N")}, [](const QStringList &a) {
        return DriverValue::text(clerk().HasReportRight(intArg(a[0])));
    });
    // Clerk tests that take no argument and return bool. The loop below turns each row into an
    // operation, so a further test of this shape needs only a row; tests with an argument, such as
    // HasReportRight, are bound one by one above.
    const std::pair<const char *, bool (TPosClerk::*)() const> rights[] = {
        {"IsTraining", &TPosClerk::IsTraining},
        {"AllowPriceChange", &TPosClerk::AllowPriceChange},
        {"AllowDiscounts", &TPosClerk::AllowDiscounts},
        {"AllowCashPaidOut", &TPosClerk::AllowCashPaidOut},
        {"CompulsoryTender", &TPosClerk::CompulsoryTender},
        {"AllowAccountOverride", &TPosClerk::AllowAccountOverride},
        {"AllowCreateAccount", &TPosClerk::AllowCreateAccount},
        {"AllowModifySale", &TPosClerk::AllowModifySale},
        {"AllowItemDeleteBeforeSuspend", &TPosClerk::AllowItemDeleteBeforeSuspend},
        {"AllowItemDeleteAfterSuspend", &TPosClerk::AllowItemDeleteAfterSuspend},
        {"AllowCancelSale", &TPosClerk::AllowCancelSale},
        {"AllowExitSaleScreen", &TPosClerk::AllowExitSaleScreen},
        {"AllowRefundMode", &TPosClerk::AllowRefundMode},
        {"IsManager", &TPosClerk::IsManager},
        {"AllowOpenDrawer", &TPosClerk::AllowOpenDrawer},
        {"AllowDebtorFunctions", &TPosClerk::AllowDebtorFunctions},
        {"AllowPriceLevelChange", &TPosClerk::AllowPriceLevelChange},
        {"AllowDebtorSale", &TPosClerk::AllowDebtorSale},
        {"AllowDebtorPayments", &TPosClerk::AllowDebtorPayments},
        {"AllowPrintJournal", &TPosClerk::AllowPrintJournal},
        {"HasHadClerk", &TPosClerk::HasHadClerk},
    };
    for (const auto &[name, test] : rights)
        t.operations[QLatin1String(name)] = right(test);
    t.members[QStringLiteral("Number")] = clerkField(&TPosClerk::Number);
    t.members[QStringLiteral("ReportRights")] = clerkField(&TPosClerk::ReportRights);
    t.members[QStringLiteral("OptionRights")] = clerkField(&TPosClerk::OptionRights);
    t.members[QStringLiteral("FoundName")] = clerkField(&TPosClerk::FoundName);
    t.members[QStringLiteral("ShortNumber")] = clerkField(&TPosClerk::ShortNumber);
    t.members[QStringLiteral("Name")] = clerkField(&TPosClerk::Name);
}

void bindSell(SaleDriver &driver)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TSell"));
    // For sale methods without arguments whose command answers an empty text. The sale is looked
    // up when the command runs, not when it is bound.
    const auto none = [](std::function<void(TSell &)> call) {
        return op({}, [call](const QStringList &) {
            call(sell());
            return QString();
        });
    };
    // For sale methods that take one whole number. The body supplies the answer text itself and
    // returns an empty QString when there is nothing to report.
    const auto withInt = [](const QString &param, std::function<QString(TSell &, int)> call) {
        return op({param}, [call](const QStringList &a) { return call(sell(), intArg(a[0])); });
    };
    t.operations[QStringLiteral("Select")] = op({QStringLiteral("Sale")}, [](const QStringList &a) {
        const QString name = a[0].trimmed();
        // Called only for its check: it throws for an unknown name or a missing sale, so a failed
        // Select leaves the earlier selection in place.
        saleNamed(name);
        selectedSale = name;
        return QString();
    });
    // Reports the stored name without looking the sale up, so it can be read even when that sale
    // does not exist.
    t.members[QStringLiteral("Selected")] =
        SaleDriver::readOnlyField<QString>([] { return selectedSale; });
    t.operations[QStringLiteral("Clear")] = none([](TSell &s) { s.Clear(); });
    t.operations[QStringLiteral("ClearItems")] = none([](TSell &s) { s.ClearItems(); });
    t.operations[QStringLiteral("Rewind")] = none([](TSell &s) { s.Rewind(); });
    t.operations[QStringLiteral("SpreadSetPrices")] = none([](TSell &s) { s.SpreadSetPrices(); });
    // Line pricing of line I.
    const auto line = [](TSell &s, int i) -> TISell & {
        // Lines count from 1: in a sale of three lines, 0 and 4 are refused and 1 to 3 are
        // accepted. The check comes before GetItem, so the three pricing operations below work
        // only on counted lines.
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
    // Answers the ITEMNUM of the line that Next returns, since a command can only receive text.
    t.operations[QStringLiteral("Next")] =
        op({}, [](const QStringList &) { return DriverValue::text(sell().Next().ITEMNUM); });
    t.operations[QStringLiteral("HasSetMenu")] =
        op({}, [](const QStringList &) { return DriverValue::text(sell().HasSetMenu()); });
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
        op({QStringLiteral("Primary"), QStringLiteral("Secondary")}, [](const QStringList &a) {
            sell().OrderByKeys(intArg(a[0]), intArg(a[1]));
            return QString();
        });
    t.operations[QStringLiteral("GetPLUNotes")] = op({QStringLiteral("Code")}, [](const QStringList &a) {
        // GetPLUNotes delivers its notes through the list passed to it. They are answered one per
        // line, and a code without notes gives an empty text.
        QStringList notes;
        sell().GetPLUNotes(a[0], notes);
        return notes.join(u'\n');
    });
    t.operations[QStringLiteral("CopyTo")] = op({QStringLiteral("Dest")}, [](const QStringList &a) {
        // Copies from the selected sale to the named one. The destination is resolved before the
        // copy starts, so a bad name changes nothing.
        sell().CopyTo(saleNamed(a[0]));
        return QString();
    });
    t.operations[QStringLiteral("CopyItemGroupTo")] =
        op({QStringLiteral("I"), QStringLiteral("Dest")}, [](const QStringList &a) {
            sell().CopyItemGroupTo(intArg(a[0]), saleNamed(a[1]));
            return QString();
        });
    t.operations[QStringLiteral("AddLine")] = op({}, [](const QStringList &) {
        return DriverValue::text(sell().AddLine());
    });
    t.operations[QStringLiteral("WithdrawLine")] = op({}, [](const QStringList &) {
        sell().WithdrawLine();
        return QString();
    });
    // Set, the count moves by lines counted in or out as they stand, as AddLine and WithdrawLine do.
    t.members[QStringLiteral("LineCount")] = {
        [] { return DriverValue::text(sell().LineCount()); },
        [](const QString &v) {
            const int n = DriverValue::parse<int>(v);
            // The highest count is one less than MaxItemSlots. The check precedes both loops, so a
            // refused number leaves the sale untouched.
            if (n < 0 || n >= TSell::MaxItemSlots)
                throw DriverError(
                    QStringLiteral("a sale holds 0 to %1 lines, not %2").arg(TSell::MaxItemSlots - 1).arg(n));
            TSell &sale = sell();
            // At most one of the two loops runs. Going from 2 to 4 calls AddLine twice; going from
            // 4 to 1 calls WithdrawLine three times. Both loops end only because each call moves
            // LineCount by one.
            while (sale.LineCount() < n)
                sale.AddLine();
            while (sale.LineCount() > n)
                sale.WithdrawLine();
        },
        [](const QString &v) { (void)DriverValue::parse<int>(v); }};
    // Unlike LineCount, this writes the counter itself: no entry is cleared, added or removed when
    // it changes.
    t.members[QStringLiteral("PartPayCount")] =
        SaleDriver::valueField<int>([]() -> int & { return sell().PartPayCount; });
    t.members[QStringLiteral("ItemCapacity")] =
        SaleDriver::readOnlyField<int>([] { return sell().GetItemCapacity(); });
    t.members[QStringLiteral("PartPayCapacity")] =
        SaleDriver::readOnlyField<int>([] { return sell().GetPartPayCapacity(); });
    t.members[QStringLiteral("AtEnd")] = SaleDriver::readOnlyField<bool>([] { return sell().AtEnd(); });
}

} // namespace

TSell &SelectedSale()
{
    // Resolves the name anew on each call, so callers should not hold the reference across
    // commands that may replace the sale or the selection.
    return saleNamed(selectedSale);
}

void BindHubFields(SaleDriver &driver, TPosGlobals &hub)
{
    auto &f = driver.hubFields();
// Uses the local names f and hub, and makes the member's spelling the field name. It is undefined
// again right after the list.
#define HUB(name) f[QStringLiteral(#name)] = hubField(hub, &TPosGlobals::name)
    HUB(TableName);
    HUB(OrderNo);
    HUB(SaleType);
    HUB(Covers);
    HUB(SaleDiscount);
    HUB(VIPSale);
    HUB(RefundMode);
    HUB(ApplySurcharge);
    HUB(SurchargePercent);
    HUB(OrderRef);
    HUB(CustomerOrderNo);
    HUB(ChequeNo);
    HUB(ChequeName);
    HUB(Bank);
    HUB(Branch);
    HUB(RoomNo);
    HUB(GuestName);
    HUB(SaleDateTime);
    HUB(DocketNo);
    HUB(TareWeight);
    HUB(HeaderUserText);
    HUB(GrossTotal);
    HUB(SurchargeTotal);
    HUB(TaxTotal);
    HUB(TaxedTotalNoTax);
    HUB(TaxFreeTotal);
    HUB(NoSurchargeTotal);
    HUB(DiscountTotal);
    HUB(TotalQty);
#undef HUB
    bindHubArray(driver, hub, "CardNumbers", &TPosGlobals::CardNumbers);
    bindHubArray(driver, hub, "TableGroupNames", &TPosGlobals::TableGroupNames);
    // The terminal's identity can be read by commands but not changed.
    f[QStringLiteral("TermID")] = SaleDriver::readOnlyField<QString>([&hub] { return hub.TermID; });
}

// Only stores lambdas, so it can run before any clerk or sale exists; a missing object is reported
// by the command that needs it. The four calls fill separate tables and do not depend on their
// order.
void BindSaleEngine(SaleDriver &driver)
{
    bindClerk(driver);
    bindSell(driver);
    bindLines(driver);
    bindPartPays(driver);
}

} // namespace norvik
