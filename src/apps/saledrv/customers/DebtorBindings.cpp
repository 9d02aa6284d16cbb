/*
 * Binds the charge customer, the shopper card and the charge-sale and layby bookings to the driver
 * as three command classes. The lookups at the top fetch each object from the till when a command
 * runs and report an error if the sale engine or data module isn't there. Commands that book
 * against a table set its index, open it through withOpen and close it afterwards, whatever the
 * outcome. Customer fields can only be read, while the shopper's account and name can also be set.
 */
#include "DebtorBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/base/DebtorAccount.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/customers/ChargeBookings.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/modules/SaleModules.h"

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// The null test comes before Debtors() is called, so a till without a sale engine gives the
// message and not a call through a null pointer. The lookups below follow the same pattern.
TPosDebtors &debtors(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? &sale->Debtors() : nullptr, "there is no charge customer (TPosDebtors)");
}

// The frequent shopper's card, as the laybys read it.
TShopperCard &card(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    // The type is named because the pointer is wanted as a TShopperCard; left to deduction, Need
    // would return whatever type Shopper() has.
    return DriverTill::Need<TShopperCard>(sale ? &sale->Shopper() : nullptr, "there is no shopper card");
}

// The charge-sale and layby bookings (bound under "TCalc", where the till kept them).
TChargeBookings &bookings(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? &sale->Bookings() : nullptr, "there is no bookkeeping object (TCalc)");
}

// Goes through the foundation modules rather than the sale engine, so it depends on the data
// module alone.
TDM &debtorData(const DriverTill &till)
{
    FoundationModules *foundation = till.Foundation();
    return DriverTill::Need(foundation ? foundation->Data().DataModule() : nullptr,
                            "the data module is not started");
}

// Runs Work with Table open, closing it again also when Work fails.
template <class Work> auto withOpen(TDbfDataSet &Table, Work work)
{
    // Open stands outside the try: when it fails itself, Close isn't called. The result of work is
    // held until the table is closed, so work must return a value, even if only a dummy.
    Table.Open();
    try {
        auto r = work();
        Table.Close();
        return r;
    } catch (...) {
        // Closes the table and passes the same exception on, so callers still see the original
        // error.
        Table.Close();
        throw;
    }
}

// Deletes the layby numbered Number as the layby form does: its row current, the transaction lines
// open on the first line of its sale.
QString deleteLayby(const DriverTill &till, const QString &Number)
{
    // Leaves two tables positioned for DeleteLayby, which takes no arguments: the layby row found
    // by number and the line found for its sale. Both must still be open when it runs, hence the
    // nested withOpen calls.
    TDM &d = debtorData(till);
    TDbfDataSet &layby = d.tLaybyHead;
    TDbfDataSet &lines = d.tPosLine;
    // Keys are right-aligned to nine characters: "123" becomes six blanks and "123". Without the
    // padding FindKey would search for a different key.
    const QString key = Number.trimmed().rightJustified(9, u' ');
    // The index of each table is chosen before it is opened, and the searches below rely on that
    // order of rows.
    layby.SetIndexName(QStringLiteral("LYBNUMHD"));
    lines.SetIndexName(QStringLiteral("POSNUMLN"));
    return withOpen(layby, [&] {
        // Thrown inside withOpen, so the layby table is closed again before the error reaches the
        // driver; the lines haven't been opened yet.
        if (!layby.FindKey(key))
            throw DriverError(QStringLiteral("there is no layby %1").arg(Number.trimmed()));
        // Lines close first, then the layby table. For layby "123" the line key is the
        // nine-character key plus three blanks, twelve in all.
        return withOpen(lines, [&] {
            // The lines' TRSNUM is twelve wide: the docket stands in its first nine.
            lines.FindKey(key.leftJustified(12, u' '));
            return DriverValue::text(bookings(till).DeleteLayby());
        });
    });
}

} // namespace

void BindDebtors(SaleDriver &driver, DriverTill &till)
{
    // Commands keep this pointer and look everything else up through it, so the till must outlive
    // the driver's tables.
    const DriverTill *dt = &till;
    SaleDriver::ClassTable &d = driver.bind(QStringLiteral("TPosDebtors"));
    d.operations[QStringLiteral("SetAccount")] = {{QStringLiteral("Key")}, [dt](const QStringList &a) {
                                                      debtors(*dt).SetAccount(a[0]);
                                                      return QString();
                                                  }};
    d.operations[QStringLiteral("SetShortName")] = {{QStringLiteral("Key")}, [dt](const QStringList &a) {
                                                        debtors(*dt).SetShortName(a[0]);
                                                        return QString();
                                                    }};
    // The debtor pages' new and deleted accounts, behind the "Allow Create Account" right at the
    // gate: the number asked for a new one ("Refused" when the gate said no or none was typed).
    const auto engine = [dt]() -> SaleModules & {
        return DriverTill::Need(dt->Sale(), "the sale engine is not started");
    };
    // NewAccountNumber is called on the class with the gate, clerk and user side passed in, so it
    // needs the sale engine but no customer loaded.
    d.operations[QStringLiteral("NewAccountNumber")] = {{}, [engine](const QStringList &) {
        SaleModules &sale = engine();
        const QString number =
            TPosDebtors::NewAccountNumber(sale.Gate(), sale.Clerk(), sale.Foundation().Ui());
        return number.isEmpty() ? QStringLiteral("Refused") : number;
    }};
    d.operations[QStringLiteral("MayDeleteAccount")] = {{}, [engine](const QStringList &) {
        SaleModules &sale = engine();
        // Leaves the way of asking to MayDeleteAccount's default; the page variant below passes
        // HolderEachTime instead.
        return DriverValue::text(TPosDebtors::MayDeleteAccount(sale.Gate(), sale.Clerk()));
    }};
    // As the back office's debtor pages delete: the clerk's own ID asked each time.
    d.operations[QStringLiteral("MayDeleteAccountOnPage")] = {{}, [engine](const QStringList &) {
        SaleModules &sale = engine();
        return DriverValue::text(TPosDebtors::MayDeleteAccount(sale.Gate(), sale.Clerk(), TAsk::HolderEachTime));
    }};
    d.operations[QStringLiteral("Load")] = {
        {QStringLiteral("Key"), QStringLiteral("ByAccount")}, [dt](const QStringList &a) {
            return DriverValue::text(debtors(*dt).Load(a[0], DriverValue::parse<bool>(a[1])));
        }};
    // Pairs each driver name with a pointer to the field of that name. A further text field needs
    // only a line here, since the loop below binds them all alike.
    const std::pair<const char *, QString TPosDebtors::*> texts[] = {
        {"Account", &TPosDebtors::Account},     {"SHRTNAME", &TPosDebtors::SHRTNAME},
        {"ACCOUNTNUM", &TPosDebtors::ACCOUNTNUM}, {"CONTACT", &TPosDebtors::CONTACT},
        {"CNAME", &TPosDebtors::CNAME},         {"TNAME", &TPosDebtors::TNAME},
        {"COMMENT", &TPosDebtors::COMMENT},     {"COMMENTS3", &TPosDebtors::COMMENTS3},
        {"ADDR1", &TPosDebtors::ADDR1},         {"ADDR2", &TPosDebtors::ADDR2},
        {"CITY", &TPosDebtors::CITY},           {"PCODE", &TPosDebtors::PCODE},
        {"PHONE", &TPosDebtors::PHONE},         {"FAX", &TPosDebtors::FAX},
        {"ShortContact", &TPosDebtors::ShortContact}, {"INVNAME", &TPosDebtors::INVNAME},
        {"TERMS", &TPosDebtors::TERMS},
    };
    // The init-capture copies the member pointer: C++17 doesn't let a lambda capture a structured
    // binding by its name, and a reference into this local table would dangle. The customer is
    // looked up at each read, so the value is the current one.
    for (const auto &[name, member] : texts)
        d.members[QLatin1String(name)] =
            SaleDriver::readOnlyField<QString>([dt, member = member] { return debtors(*dt).*member; });
    // Amounts need a table of their own, since a pointer to a Currency member has another type
    // than one to a QString member.
    const std::pair<const char *, Currency TPosDebtors::*> amounts[] = {
        {"DISC", &TPosDebtors::DISC}, {"CURRENTBAL", &TPosDebtors::CURRENTBAL}, {"LIMIT", &TPosDebtors::LIMIT}};
    for (const auto &[name, member] : amounts)
        d.members[QLatin1String(name)] =
            SaleDriver::readOnlyField<Currency>([dt, member = member] { return debtors(*dt).*member; });
    d.members[QStringLiteral("PRICELVL")] = SaleDriver::readOnlyField<int>([dt] { return debtors(*dt).PRICELVL; });
    d.members[QStringLiteral("STOPCREDIT")] =
        SaleDriver::readOnlyField<bool>([dt] { return debtors(*dt).STOPCREDIT; });

    // These lambdas return a reference to the field itself, so a value set by the driver lands
    // directly in the card.
    SaleDriver::ClassTable &s = driver.bind(QStringLiteral("TShopperCard"));
    s.members[QStringLiteral("TrimmedAccount")] =
        SaleDriver::valueField<QString>([dt]() -> QString & { return card(*dt).TrimmedAccount; });
    s.members[QStringLiteral("Name")] = SaleDriver::valueField<QString>([dt]() -> QString & { return card(*dt).Name; });

    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TCalc"));
    t.operations[QStringLiteral("PrepareChargeSale")] = {
        {}, [dt](const QStringList &) { return DriverValue::text(bookings(*dt).PrepareChargeSale()); }};
    t.operations[QStringLiteral("EndChargeSale")] = {{}, [dt](const QStringList &) {
                                                         bookings(*dt).EndChargeSale();
                                                         return QString();
                                                     }};
    // The booking runs as a callback of the calculator's WithTrSum, under its own name, and not by
    // a direct call as EndChargeSale does. ProcessLaybySale takes the same route.
    t.operations[QStringLiteral("ProcessChargeSale")] = {{}, [dt](const QStringList &) {
        TChargeBookings &b = bookings(*dt);
        b.Calc().WithTrSum(QStringLiteral("ProcessChargeSale"), [&b] { b.ProcessChargeSale(); });
        return QString();
    }};
    t.operations[QStringLiteral("AllocateToInvoices")] = {
        {QStringLiteral("Amount"), QStringLiteral("Customer")}, [dt](const QStringList &a) {
            // A variable and not a constant, because the answer is its value after
            // AllocateToInvoices has run, not the amount typed.
            Currency amount = DriverValue::parse<Currency>(a[0]);
            TDbfDataSet &inv = debtorData(*dt).tInvHead;
            // As with the laybys, the index is set before the table is opened. AllocateToInvoices
            // then runs while the invoice heads are open, with the customer key padded by
            // DebtorAccount.
            inv.SetIndexName(QStringLiteral("INVNUMHD"));
            withOpen(inv, [&] {
                bookings(*dt).AllocateToInvoices(amount, DebtorAccount::Padded(a[1]));
                // A dummy: withOpen stores and returns a result, so a lambda without one wouldn't
                // compile.
                return 0;
            });
            return DriverValue::text(amount);
        }};
    t.operations[QStringLiteral("ProcessLaybySale")] = {{}, [dt](const QStringList &) {
        TChargeBookings &b = bookings(*dt);
        b.Calc().WithTrSum(QStringLiteral("ProcessLaybySale"), [&b] { b.ProcessLaybySale(); });
        return QString();
    }};
    t.operations[QStringLiteral("DeleteLayby")] = {{QStringLiteral("Number")},
                                                   [dt](const QStringList &a) { return deleteLayby(*dt, a[0]); }};
}

} // namespace norvik
