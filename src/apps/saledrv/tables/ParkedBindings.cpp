#include "ParkedBindings.h"

#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/KavSellItem.h"

namespace norvik {

namespace {


QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void BindParkedSales(SaleDriver &driver, TTableActions &tables)
{
    TTableActions *m = &tables;

    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMain"));
    const auto plain = [m](void (TTableActions::*op)()) { return SaleDriver::method(m, op); };
    t.operations[QStringLiteral("WriteSuspendFile")] = plain(&TTableActions::WriteSuspendFile);
    t.operations[QStringLiteral("ClearTable")] = plain(&TTableActions::ClearTable);
    t.operations[QStringLiteral("ChangeClerk")] = plain(&TTableActions::ChangeClerk);
    t.operations[QStringLiteral("SuspendTable")] = {
        {}, [m](const QStringList &) { return flag(m->SuspendTable()); }};
    t.operations[QStringLiteral("ReadSuspendFile")] =
        SaleDriver::method(m, &TTableActions::ReadSuspendFile, {QStringLiteral("Append")});
    t.operations[QStringLiteral("ResumeTable")] = {
        {QStringLiteral("AskPrompts"), QStringLiteral("AskSeat")}, [m](const QStringList &a) {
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
}

} // namespace norvik
