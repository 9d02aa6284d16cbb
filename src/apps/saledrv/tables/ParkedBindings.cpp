/*
 * Exposes the controller's parked-sale, table and kitchen methods as operations of TPosMain and
 * its table state as members. The lambdas all point at the one controller, so what SuspendTable or
 * ResumeTable leaves behind is what the next operation or member read finds. Arguments arrive as
 * text and are parsed just before the call; Boolean results go back as "true" or "false", and
 * methods without a result give empty text.
 */
#include "ParkedBindings.h"

#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/KavSellItem.h"

namespace norvik {

namespace {


// A refusal therefore comes back as the word "false", which a script can tell from the empty text
// of an operation that has no result.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void BindParkedSales(SaleDriver &driver, TTableActions &tables)
{
    // The lambdas below copy this pointer and run long after this function has returned, so the
    // controller must outlive the driver's bindings.
    TTableActions *m = &tables;

    // Kept as a reference so that the assignments land in the driver's own table; they would be
    // lost in a copy.
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMain"));
    // Fits only methods with no parameters and no result. The others below need a parameter name,
    // a parsed argument or a result turned into text, and are written out for that reason.
    const auto plain = [m](void (TTableActions::*op)()) { return SaleDriver::method(m, op); };
    t.operations[QStringLiteral("WriteSuspendFile")] = plain(&TTableActions::WriteSuspendFile);
    t.operations[QStringLiteral("ClearTable")] = plain(&TTableActions::ClearTable);
    t.operations[QStringLiteral("ChangeClerk")] = plain(&TTableActions::ChangeClerk);
    t.operations[QStringLiteral("SuspendTable")] = {
        {}, [m](const QStringList &) { return flag(m->SuspendTable()); }};
    // The argument is only named here; turning the "Append" text into the method's parameter type
    // is left to SaleDriver::method.
    t.operations[QStringLiteral("ReadSuspendFile")] =
        SaleDriver::method(m, &TTableActions::ReadSuspendFile, {QStringLiteral("Append")});
    t.operations[QStringLiteral("ResumeTable")] = {
        {QStringLiteral("AskPrompts"), QStringLiteral("AskSeat")}, [m](const QStringList &a) {
            // Both texts are parsed before ResumeTable is entered, so a value that makes the parse
            // throw leaves the controller untouched.
            return flag(m->ResumeTable(DriverValue::parse<bool>(a[0]), DriverValue::parse<bool>(a[1])));
        }};
    t.operations[QStringLiteral("CompleteBistroSale")] = {
        {QStringLiteral("Table")}, [m](const QStringList &a) { return flag(m->CompleteBistroSale(a[0])); }};
    t.operations[QStringLiteral("SetTableCustomer")] = {{QStringLiteral("Text")}, [m](const QStringList &a) {
                                                            m->SetTableCustomer(a[0]);
                                                            return QString();
                                                        }};
    t.operations[QStringLiteral("SaveTable")] = {
        {QStringLiteral("Caller")}, [m](const QStringList &a) { return flag(m->SaveTable(a[0])); }};
    t.operations[QStringLiteral("SendToKitchen")] = {{QStringLiteral("PrintBill")},
                                                     [m](const QStringList &a) {
                                                         m->SendToKitchen(DriverValue::parse<bool>(a[0]));
                                                         return QString();
                                                     }};
    t.operations[QStringLiteral("HospitalityDone")] = {{QStringLiteral("Caller")}, [m](const QStringList &a) {
                                                           m->HospitalityDone(a[0]);
                                                           return QString();
                                                       }};
    t.operations[QStringLiteral("AskSeat")] = {{QStringLiteral("Ask")}, [m](const QStringList &a) {
                                                   m->AskSeat(DriverValue::parse<bool>(a[0]));
                                                   return QString();
                                               }};

    // The table in use, under the controller's names; the bistro mark and the transfer file are
    // written as the table plan and a resume set them, the rest only read.
    t.members[QStringLiteral("BistroTable")] = {
        [m] { return DriverValue::text(m->BistroTable()); },
        [m](const QString &v) { m->SetBistroTable(DriverValue::parse<bool>(v)); },
        [](const QString &v) { (void)DriverValue::parse<bool>(v); }};
    // The three functions read the member, write it, and look at a new text without writing it.
    // For BistroTable the third one parses the text and drops the result; a file name needs no
    // parsing, so here it does nothing.
    t.members[QStringLiteral("SuspendFileName")] = {[m] { return m->SuspendFileName(); },
                                                    [m](const QString &v) { m->UseSuspendFile(v); },
                                                    [](const QString &) {}};
    // This and the fields after it call the controller on each read, so a script sees the present
    // state and not the one at binding time.
    t.members[QStringLiteral("FreshTable")] = SaleDriver::readOnlyField<bool>([m] { return m->FreshTable(); });
    t.members[QStringLiteral("TableActionDone")] =
        SaleDriver::readOnlyField<bool>([m] { return m->TableActionDone(); });
    t.members[QStringLiteral("EmptyAfterResume")] =
        SaleDriver::readOnlyField<bool>([m] { return m->EmptyAfterResume(); });
    t.members[QStringLiteral("FromSuspendButton")] =
        SaleDriver::readOnlyField<bool>([m] { return m->FromSuspendButton(); });
    t.members[QStringLiteral("GeneralSaleName")] =
        SaleDriver::readOnlyField<QString>([m] { return m->GeneralSaleName(); });
    t.members[QStringLiteral("SaveTableDepth")] =
        SaleDriver::readOnlyField<int>([m] { return m->SaveTableDepth(); });
}

} // namespace norvik
