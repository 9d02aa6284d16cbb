/*
 * Gives the driver text access to the charge customer, the shopper card and the charge and layby
 * side of TCalc. The accessors at the top fetch the global objects at each call and raise a
 * DriverError when one is missing, so binding does not depend on them. Customer fields can only be
 * read, whereas the two card fields can be set as well. Operations that work on a table choose its
 * index first, then run inside withOpen, which closes the table on success and on failure.
 */
#include "DebtorBindings.h"

#include "DbfDataSet.h"
#include "KavCalcs.h"
#include "KavData.h"
#include "KavDebtor.h"
#include "SaleDriver.h"

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// SetAccount, SetShortName, Load and every field read go through here, so the object has to exist
// even for a plain read.
TPosDebtors &debtors()
{
    if (!PosDebtors)
        throw DriverError(QStringLiteral("there is no charge customer (TPosDebtors)"));
    return *PosDebtors;
}

TShopperCard &card()
{
    if (!PosShopperCard)
        throw DriverError(QStringLiteral("there is no shopper card"));
    return *PosShopperCard;
}

TCalc &debtorCalc()
{
    if (!PosCalc)
        throw DriverError(QStringLiteral("there is no bookkeeping object (TCalc)"));
    return *PosCalc;
}

TDM &debtorData()
{
    if (!DM)
        throw DriverError(QStringLiteral("the data module is not started"));
    return *DM;
}

// Runs Work with Table open, closing it again also when Work fails.
template <class Work> auto withOpen(TDbfDataSet &Table, Work work)
{
    // Open stands outside the try: when it throws, there is nothing here to close.
    Table.Open();
    try {
        // The result is held by value until the table is closed, so Work has to return something;
        // a void callable does not compile.
        auto r = work();
        Table.Close();
        return r;
    } catch (...) {
        Table.Close();
        throw;
    }
}

// Deletes the layby numbered Number as the layby form does: its row current, the transaction lines
// open on the first line of its sale.
QString deleteLayby(const QString &Number)
{
    TDM &d = debtorData();
    TDbfDataSet &layby = d.tLaybyHead;
    TDbfDataSet &lines = d.tPosLine;
    // Layby numbers are right-justified to nine places: "123" becomes six spaces and 123. The
    // input is trimmed first, so blanks around it do not shift the key.
    const QString key = Number.trimmed().rightJustified(9, u' ');
    // The indexes are chosen before the tables open, and both FindKey calls below depend on them.
    layby.SetIndexName(QStringLiteral("LYBNUMHD"));
    lines.SetIndexName(QStringLiteral("POSNUMLN"));
    return withOpen(layby, [&] {
        // Stops before the lines are opened; withOpen closes the layby table as the error passes
        // through.
        if (!layby.FindKey(key))
            throw DriverError(QStringLiteral("there is no layby %1").arg(Number.trimmed()));
        // Nested so that both tables are open with their rows current while DeleteLayby runs. The
        // lines close first, then the laybys, also when it throws.
        return withOpen(lines, [&] {
            // The lines' TRSNUM is twelve wide: the docket stands in its first nine.
            lines.FindKey(key.leftJustified(12, u' '));
            return DriverValue::text(debtorCalc().DeleteLayby());
        });
    });
}

} // namespace

// Each entry is a braced pair of parameter names and function, and the indexes into a follow the
// order of the names.
void BindDebtors(SaleDriver &driver)
{
    SaleDriver::ClassTable &d = driver.bind(QStringLiteral("TPosDebtors"));
    d.operations[QStringLiteral("SetAccount")] = {{QStringLiteral("Key")}, [](const QStringList &a) {
                                                      debtors().SetAccount(a[0]);
                                                      return QString();
                                                  }};
    d.operations[QStringLiteral("SetShortName")] = {{QStringLiteral("Key")}, [](const QStringList &a) {
                                                        debtors().SetShortName(a[0]);
                                                        return QString();
                                                    }};
    d.operations[QStringLiteral("Load")] = {
        {QStringLiteral("Key"), QStringLiteral("ByAccount")}, [](const QStringList &a) {
            // The second argument has to parse as a bool; it is passed on to Load as its choice of
            // key.
            return DriverValue::text(debtors().Load(a[0], DriverValue::parse<bool>(a[1])));
        }};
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
    // The lambda keeps a copy of the member pointer and fetches the customer at each read, so a
    // customer loaded later is seen without binding again.
    for (const auto &[name, member] : texts)
        d.members[QLatin1String(name)] =
            SaleDriver::readOnlyField<QString>([member = member] { return debtors().*member; });
    const std::pair<const char *, Currency TPosDebtors::*> amounts[] = {
        {"DISC", &TPosDebtors::DISC}, {"CURRENTBAL", &TPosDebtors::CURRENTBAL}, {"LIMIT", &TPosDebtors::LIMIT}};
    for (const auto &[name, member] : amounts)
        d.members[QLatin1String(name)] =
            SaleDriver::readOnlyField<Currency>([member = member] { return debtors().*member; });
    d.members[QStringLiteral("PRICELVL")] = SaleDriver::readOnlyField<int>([] { return debtors().PRICELVL; });
    d.members[QStringLiteral("STOPCREDIT")] =
        SaleDriver::readOnlyField<bool>([] { return debtors().STOPCREDIT; });

    SaleDriver::ClassTable &s = driver.bind(QStringLiteral("TShopperCard"));
    // Returning a reference lets the driver write to the card as well as read it, unlike the
    // customer fields above.
    s.members[QStringLiteral("TrimmedAccount")] =
        SaleDriver::valueField<QString>([]() -> QString & { return card().TrimmedAccount; });
    s.members[QStringLiteral("Name")] = SaleDriver::valueField<QString>([]() -> QString & { return card().Name; });

    // BindCalc binds the same class name. The keys used here differ from those it sets, and a new
    // one should too.
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TCalc"));
    t.operations[QStringLiteral("PrepareChargeSale")] = {
        {}, [](const QStringList &) { return DriverValue::text(debtorCalc().PrepareChargeSale()); }};
    t.operations[QStringLiteral("EndChargeSale")] = {{}, [](const QStringList &) {
                                                         debtorCalc().EndChargeSale();
                                                         return QString();
                                                     }};
    t.operations[QStringLiteral("ProcessChargeSale")] = {{}, [](const QStringList &) {
                                                             // ProcessChargeSale runs inside a summary-table
                                                             // frame, while PrepareChargeSale and EndChargeSale
                                                             // are called without one. The caller name is given
                                                             // bare, without the "TCalc." that framed puts in
                                                             // front.
                                                             debtorCalc().WithTrSum(QStringLiteral("ProcessChargeSale"),
                                                                              [] { debtorCalc().ProcessChargeSale(); });
                                                             return QString();
                                                         }};
    t.operations[QStringLiteral("AllocateToInvoices")] = {
        {QStringLiteral("Amount"), QStringLiteral("Customer")}, [](const QStringList &a) {
            // A named variable because it is read again after the call: the answer is the amount
            // as AllocateToInvoices leaves it.
            Currency amount = DriverValue::parse<Currency>(a[0]);
            TDbfDataSet &inv = debtorData().tInvHead;
            inv.SetIndexName(QStringLiteral("INVNUMHD"));
            withOpen(inv, [&] {
                // The customer key is right-justified to 16 places, so "1234" gets twelve leading
                // spaces; the layby key has nine.
                debtorCalc().AllocateToInvoices(amount, a[1].trimmed().rightJustified(16, u' '));
                // A dummy value, since withOpen needs a result to hand back.
                return 0;
            });
            return DriverValue::text(amount);
        }};
    t.operations[QStringLiteral("ProcessLaybySale")] = {{}, [](const QStringList &) {
                                                            // Framed in the same way as ProcessChargeSale, with
                                                            // its own name as the caller.
                                                            debtorCalc().WithTrSum(QStringLiteral("ProcessLaybySale"),
                                                                             [] { debtorCalc().ProcessLaybySale(); });
                                                            return QString();
                                                        }};
    t.operations[QStringLiteral("DeleteLayby")] = {{QStringLiteral("Number")},
                                                   [](const QStringList &a) { return deleteLayby(a[0]); }};
}

} // namespace norvik
