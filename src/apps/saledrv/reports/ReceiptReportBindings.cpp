/*
 * Lets scripts print the layby receipts and the shift, open-sales and attendance reports, query
 * the table plan and position the data module's datasets. Each operation looks up the printer,
 * foundation or dataset when it runs, so binding does not need a started till; what is missing
 * then ends in an error message. The receipts and reports share one document host, owned jointly
 * by their closures. FindKey and SetRange leave the datasets positioned, so a script calls them
 * before the operation that reads those rows.
 */
#include "ReceiptReportBindings.h"

#include "core/base/Cp1252.h"
#include "apps/saledrv/driver/DriverDocumentHost.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/print/AttendanceReport.h"
#include "till/print/DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/LaybyReceipts.h"
#include "till/print/OpenSalesReport.h"
#include "till/print/ShiftReport.h"
#include "till/sale/tables/TableQueries.h"

#include <memory>

namespace norvik {

namespace {


// Resolved on each call and not cached, so the printer only has to be hosted by the time something
// is printed.
TPosPrinter &printer(const DriverTill &till)
{
    return DriverTill::Need(till.Printer(), "the print-job component is not hosted (TPosPrinter)");
}

FoundationModules &foundation(const DriverTill &till)
{
    return DriverTill::Need(till.Foundation(), "the till is not started");
}

// A dataset of the data module by name, opened when it is not.
TDbfDataSet &dataSet(const DriverTill &till, const QString &name)
{
    // Both the data module and the name are checked here, so callers receive a reference they need
    // not test.
    TDM &dm = DriverTill::Need(foundation(till).Data().DataModule(), "there is no data module (TDM)");
    TDbfDataSet *set = dm.FindDataSet(name);
    if (!set)
        throw DriverError(QStringLiteral("\"%1\" is no dataset of the data module").arg(name));
    return *set;
}

// Closes the dataset before changing the index name and opens it again, so that the key search or
// range that follows runs in the order of that index. The dataset is the data module's own and not
// a copy: the index stays chosen after the call.
TDbfDataSet &ordered(const DriverTill &till, const QString &name, const QString &index)
{
    TDbfDataSet &set = dataSet(till, name);
    set.Close();
    set.SetIndexName(index);
    set.Open();
    return set;
}

} // namespace

void BindReceiptReports(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *d = &till;
    auto host = std::make_shared<DriverDocumentHost>(driver);
    // Builds a new receipts object for each call over the current printer; only the host is kept
    // between calls.
    const auto receipts = [d, host] { return TLaybyReceipts(printer(*d), *host); };

    // RunReport is bound under this class name too, in ReportBindings.cpp.
    SaleDriver::ClassTable &form = driver.bind(QStringLiteral("TfPrinter"));
    form.operations[QStringLiteral("PrintLaybyReceipt")] = {
        {QStringLiteral("Copies"), QStringLiteral("Reprint")}, [receipts](const QStringList &a) {
            // Arguments are converted before the receipts object is made, so the printer is looked
            // up only after that.
            const int copies = DriverValue::parse<int>(a[0]);
            const bool reprint = DriverValue::parse<bool>(a[1]);
            receipts().PrintLaybyReceipt(copies, reprint);
            return QString();
        }};
    form.operations[QStringLiteral("PrintLaybyRefund")] = {
        {QStringLiteral("Copies"), QStringLiteral("Amount")}, [receipts](const QStringList &a) {
            const int copies = DriverValue::parse<int>(a[0]);
            const Currency amount = DriverValue::parse<Currency>(a[1]);
            receipts().PrintLaybyRefund(copies, amount);
            return QString();
        }};
    form.operations[QStringLiteral("PrintShopperDeposit")] = {
        {QStringLiteral("Copies"), QStringLiteral("Reprint")}, [receipts](const QStringList &a) {
            const int copies = DriverValue::parse<int>(a[0]);
            const bool reprint = DriverValue::parse<bool>(a[1]);
            receipts().PrintShopperDeposit(copies, reprint);
            return QString();
        }};
    // The report object lives for this one run and keeps nothing for the next.
    form.operations[QStringLiteral("PrintShiftReport")] = {{}, [d, host](const QStringList &) {
                                                               TShiftReport(printer(*d), *host).Print();
                                                               return QString();
                                                           }};
    form.operations[QStringLiteral("PrintOpenSales")] = {{}, [d, host](const QStringList &) {
                                                             TOpenSalesReport(printer(*d), *host).Print();
                                                             return QString();
                                                         }};
    form.operations[QStringLiteral("PrintAttendance")] = {{}, [d, host](const QStringList &) {
                                                              TAttendanceReport(printer(*d), *host).Print();
                                                              return QString();
                                                          }};

    // The table plan's queries: names joined by ";", and "value;covers".
    SaleDriver::ClassTable &plan = driver.bind(QStringLiteral("TfSuspend"));
    plan.operations[QStringLiteral("GetTableNames")] = {{}, [d](const QStringList &) {
                                                            QStringList names;
                                                            TableQueries::GetTableNames(foundation(*d), names);
                                                            return names.join(u';');
                                                        }};
    plan.operations[QStringLiteral("GetTableValue")] = {
        {QStringLiteral("Name")}, [d](const QStringList &a) {
            Currency value;
            // Stays -1 if the query sets no number of covers; with four covers the answer ends in
            // ";4".
            int covers = -1;
            TableQueries::GetTableValue(foundation(*d), a[0], value, covers);
            return DriverValue::text(value) + u';' + QString::number(covers);
        }};

    // Positioning the data module's datasets: the row of a key, or the rows of a key.
    SaleDriver::ClassTable &dm = driver.bind(QStringLiteral("TDM"));
    // The answer tells the result of the search, and the dataset stays where the search left it.
    dm.operations[QStringLiteral("FindKey")] = {
        {QStringLiteral("Dataset"), QStringLiteral("Index"), QStringLiteral("Key")}, [d](const QStringList &a) {
            return DriverValue::text(ordered(*d, a[0], a[1]).FindKey(a[2]));
        }};
    dm.operations[QStringLiteral("SetRange")] = {
        {QStringLiteral("Dataset"), QStringLiteral("Index"), QStringLiteral("Key")}, [d](const QStringList &a) {
            // The same key is given as lower and upper bound, which limits the dataset to the rows
            // of that key. The table compares bytes, hence the conversion to CP1252.
            TDbfDataSet &set = ordered(*d, a[0], a[1]);
            const std::string key = Cp1252::fromUnicode(a[2]).toStdString();
            set.Table().setRange(key, key);
            // Tells the script whether the dataset has a row to stand on once the range is set.
            return DriverValue::text(!set.Eof());
        }};
}

} // namespace norvik
