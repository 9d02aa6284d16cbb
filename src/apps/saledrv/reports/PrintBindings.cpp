/*
 * Connects the print-job component to the driver in both directions. BindPrinter fills tables of
 * operations and members whose closures call the component, and adds the numbered printer settings
 * of the store; HostPrinter takes the component's callbacks and writes them out as event lines.
 * Text is Unicode on the driver's side and CP1252 bytes in the component, and much of the code
 * here is that conversion. The printer, the driver, the till and the clock are held by address, so
 * they must live as long as the closures are used.
 */
#include "PrintBindings.h"

#include "core/base/Cp1252.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillClock.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/printer/KavKitchen.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/values/KavSellItem.h"

#include <QTime>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// A list argument: its lines separated by "\n" (two characters, as the driver writes line breaks).
QList<QByteArray> printLines(const QString &text)
{
    // Empty parts are kept: "A\nB\n" gives A, B and an empty third line, and an empty text gives
    // one empty line.
    QList<QByteArray> out;
    for (const QString &line : text.split(QStringLiteral("\\n")))
        out << Cp1252::fromUnicode(line);
    return out;
}

// Fetches the settings on each call, so binding needs no started till. A missing foundation is
// passed on as null, which turns into the error text instead of a null access.
TStore &printStore(const DriverTill &till)
{
    FoundationModules *foundation = till.Foundation();
    return DriverTill::Need(foundation ? &foundation->Store() : nullptr, "there are no store settings (TStore)");
}

// Printer N of a numbered setting (1-based up to Last).
int printerSlot(const QString &text, int Last)
{
    // Both ends are allowed: with Last 20, "1" and "20" pass, while "0" and "21" are refused
    // before the store is asked to read or write that slot.
    const int n = DriverValue::parse<int>(text);
    if (n < 1 || n > Last)
        throw DriverError(QStringLiteral("%1 is no printer number (1 to %2)").arg(text).arg(Last));
    return n;
}

// Generates a Get and a Set operation for each row of the table below, so a further numbered
// setting needs only a new row with its highest slot and its two accessors.
void bindStorePrinters(SaleDriver &driver, const DriverTill *d)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TStore"));
    // [Print] PortN / OutputN run to Port20 (the drawer); kitchens 1 to 5.
    struct Numbered {
        const char *name;
        const char *slot;
        int last;
        QString (TStore::*get)(int);
        void (TStore::*set)(int, const QString &);
    };
    const Numbered settings[] = {
        {"PrintPort", "N", 20, &TStore::GetPrintPort, &TStore::SetPrintPort},
        {"PrintOutput", "N", 20, &TStore::GetPrintOutput, &TStore::SetPrintOutput},
        {"KitchenPort", "K", TfP_Kitchen::Kitchens, &TStore::GetKitchenPort, &TStore::SetKitchenPort},
        {"KitchenOutput", "K", TfP_Kitchen::Kitchens, &TStore::GetKitchenOutput, &TStore::SetKitchenOutput},
    };
    for (const Numbered &setting : settings) {
        // Copied out of the row because the closures outlive the local table; a captured reference
        // to the row would dangle once this function returns.
        const int last = setting.last;
        const auto get = setting.get;
        const auto set = setting.set;
        // Only the argument's name in the operation's signature ("N" or "K"); the range check uses
        // last.
        const QString slot = QLatin1String(setting.slot);
        // The name is put together from prefix and row, so KitchenPort becomes GetKitchenPort with
        // the argument K.
        t.operations[QStringLiteral("Get") + QLatin1String(setting.name)] = {
            {slot}, [d, last, get](const QStringList &a) { return (printStore(*d).*get)(printerSlot(a[0], last)); }};
        t.operations[QStringLiteral("Set") + QLatin1String(setting.name)] = {
            {slot, QStringLiteral("Text")}, [d, last, set](const QStringList &a) {
                (printStore(*d).*set)(printerSlot(a[0], last), a[1]);
                return QString();
            }};
    }
}

} // namespace

// Registers the component's operations and state, then the store's printer settings. The closures
// written out here touch the printer only when they run, so with a null printer the operations may
// be listed but not called.
void BindPrinter(SaleDriver &driver, DriverTill &till, TPosPrinter *printer)
{
    const DriverTill *d = &till;
    TPosPrinter *p = printer;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosPrinter"));
    // This and the next two helpers adapt the recurring signatures (no argument, one text, one
    // list), so that an operation of such a shape is a single line below.
    const auto plain = [p](void (TPosPrinter::*call)()) { return SaleDriver::method(p, call); };
    const auto textOp = [p](void (TPosPrinter::*call)(const QByteArray &)) {
        return SaleDriver::method(p, call, {QStringLiteral("Text")});
    };
    // Written out instead of going through SaleDriver::method because the single text argument
    // must first be split into CP1252 lines.
    const auto listOp = [p](void (TPosPrinter::*call)(const QList<QByteArray> &)) -> Operation {
        return {{QStringLiteral("Lines")}, [p, call](const QStringList &a) {
                    (p->*call)(printLines(a[0]));
                    return QString();
                }};
    };

    // Documents, under their names and in their argument order.
    t.operations[QStringLiteral("PrintInvoice")] = SaleDriver::method(
        p, &TPosPrinter::PrintInvoice,
        {QStringLiteral("TrNo"), QStringLiteral("DocketOnly"), QStringLiteral("ForcePrint"), QStringLiteral("Copies"),
         QStringLiteral("Reprint")});
    // The sale is not an argument of the script: it is the one selected in the till at the moment
    // of the call. The component takes the reprint flag as a number, hence the 1 or 0.
    t.operations[QStringLiteral("PrintKitchenDockets")] = {
        {QStringLiteral("Reprint")}, [d, p](const QStringList &a) {
            const bool reprint = DriverValue::parse<bool>(a[0]);
            return DriverValue::text(p->PrintKitchenDockets(d->SelectedSale(), reprint ? 1 : 0));
        }};
    t.operations[QStringLiteral("PrintTableMoved")] = SaleDriver::method(
        p, &TPosPrinter::PrintTableMoved, {QStringLiteral("FromTable"), QStringLiteral("ToTable")});
    t.operations[QStringLiteral("PrintDebtorReceipt")] = SaleDriver::method(
        p, &TPosPrinter::PrintDebtorReceipt,
        {QStringLiteral("Copies"), QStringLiteral("Bill"), QStringLiteral("Amount"), QStringLiteral("Reprint"),
         QStringLiteral("ForcePrint")});
    t.operations[QStringLiteral("ReprintLastReceipt")] = {
        {}, [p](const QStringList &) { return DriverValue::text(p->ReprintLastReceipt()); }};
    t.operations[QStringLiteral("OpenDrawer")] = plain(&TPosPrinter::OpenDrawer);
    t.operations[QStringLiteral("PrintTestPage")] = plain(&TPosPrinter::PrintTestPage);
    t.operations[QStringLiteral("PrintList")] = listOp(&TPosPrinter::PrintList);
    t.operations[QStringLiteral("PreviewList")] = listOp(&TPosPrinter::PreviewList);

    // Parts of documents.
    t.operations[QStringLiteral("PrintHeader")] =
        SaleDriver::method(p, &TPosPrinter::PrintHeader, {QStringLiteral("Bill")});
    t.operations[QStringLiteral("PrintFooter")] =
        SaleDriver::method(p, &TPosPrinter::PrintFooter, {QStringLiteral("Set")});
    t.operations[QStringLiteral("PrintMessageLine")] =
        SaleDriver::method(p, &TPosPrinter::PrintMessageLine, {QStringLiteral("Set"), QStringLiteral("N")});
    t.operations[QStringLiteral("CutPaper")] = plain(&TPosPrinter::CutPaper);
    t.operations[QStringLiteral("PrintMoneyLine")] = SaleDriver::method(
        p, &TPosPrinter::PrintMoneyLine, {QStringLiteral("Label"), QStringLiteral("Force"), QStringLiteral("Amount")});
    t.operations[QStringLiteral("PrintTenderLine")] =
        SaleDriver::method(p, &TPosPrinter::PrintTenderLine,
                           {QStringLiteral("Tender"), QStringLiteral("Amount"), QStringLiteral("Surcharge")});
    t.operations[QStringLiteral("Write")] = textOp(&TPosPrinter::Write);
    t.operations[QStringLiteral("WriteLn")] = textOp(&TPosPrinter::WriteLn);
    t.operations[QStringLiteral("WriteCapture")] = textOp(&TPosPrinter::WriteCapture);
    t.operations[QStringLiteral("AddToMemo")] = textOp(&TPosPrinter::AddToMemo);
    t.operations[QStringLiteral("ShowPreview")] = plain(&TPosPrinter::ShowPreview);
    t.operations[QStringLiteral("HidePreview")] = plain(&TPosPrinter::HidePreview);
    t.operations[QStringLiteral("PrintValidation")] = plain(&TPosPrinter::PrintValidation);
    t.operations[QStringLiteral("StartInvoiceCapture")] = plain(&TPosPrinter::StartInvoiceCapture);

    // Jobs.
    t.operations[QStringLiteral("OpenReceiptJob")] = plain(&TPosPrinter::OpenReceiptJob);
    t.operations[QStringLiteral("CloseReceiptJob")] =
        SaleDriver::method(p, &TPosPrinter::CloseReceiptJob, {QStringLiteral("Copies")});
    // An empty job name is the sign of failure; the status text filled in by the component then
    // becomes the error the script sees. Otherwise the answer is the name to use in the calls that
    // follow.
    t.operations[QStringLiteral("RequestJob")] = {{QStringLiteral("PrinterName")}, [p](const QStringList &a) {
                                                      QByteArray stat;
                                                      const QByteArray name = p->RequestJob(a[0], &stat);
                                                      if (name.isEmpty())
                                                          throw DriverError(Cp1252::toUnicode(stat));
                                                      return Cp1252::toUnicode(name);
                                                  }};
    t.operations[QStringLiteral("SubmitJob")] = {
        {QStringLiteral("PrinterName"), QStringLiteral("Name"), QStringLiteral("Copies")}, [p](const QStringList &a) {
            // Converted before the job is submitted, so the component is called with a number
            // already in hand.
            const int copies = DriverValue::parse<int>(a[2]);
            QByteArray stat;
            // The printer name is handed over as Unicode, the job name as CP1252 bytes. A false
            // result raises the component's status text as the error; success answers with an
            // empty text.
            if (!p->SubmitJob(a[0], Cp1252::fromUnicode(a[1]), copies, &stat))
                throw DriverError(Cp1252::toUnicode(stat));
            return QString();
        }};
    t.operations[QStringLiteral("AppendJobText")] =
        SaleDriver::method(p, &TPosPrinter::AppendJobText, {QStringLiteral("Name"), QStringLiteral("Text")});
    t.operations[QStringLiteral("DeleteJobFile")] =
        SaleDriver::method(p, &TPosPrinter::DeleteJobFile, {QStringLiteral("Name")});
    // Job names are CP1252 bytes in the component, so the script's text is converted; the path
    // comes back as Unicode and needs no conversion.
    t.operations[QStringLiteral("JobPath")] = {
        {QStringLiteral("Name")}, [p](const QStringList &a) { return p->JobPath(Cp1252::fromUnicode(a[0])); }};
    // The component fills a list of byte lines; they are converted one by one and joined by ";" so
    // that the answer stays a single value.
    t.operations[QStringLiteral("GetPrinterStatus")] = {{}, [p](const QStringList &) {
                                                            QList<QByteArray> status;
                                                            p->GetPrinterStatus(status);
                                                            QStringList out;
                                                            for (const QByteArray &line : status)
                                                                out << Cp1252::toUnicode(line);
                                                            return out.join(u';');
                                                        }};

    // The writers' state as it stands.
    t.members[QStringLiteral("JobName")] =
        SaleDriver::readOnlyField<QString>([p] { return Cp1252::toUnicode(p->JobName); });
    // This flag and the next two are bound by reference to the component's own variables, so the
    // script works on the live state, while JobName and CaptureFile are bound for reading only.
    t.members[QStringLiteral("Printing")] = SaleDriver::valueField<bool>([p]() -> bool & { return p->Printing; });
    t.members[QStringLiteral("Capture")] = SaleDriver::valueField<bool>([p]() -> bool & { return p->Capture; });
    t.members[QStringLiteral("Preview")] = SaleDriver::valueField<bool>([p]() -> bool & { return p->Preview; });
    t.members[QStringLiteral("CaptureFile")] =
        SaleDriver::readOnlyField<QString>([p] { return p->CaptureFile; });

    // Takes the till and not the printer, because these settings belong to the store and do not
    // depend on the component.
    bindStorePrinters(driver, d);
}

// Assigns the component's callbacks, replacing whatever was assigned to them before. They keep the
// addresses of the driver and the clock, so both must outlive the printer's use of them.
void HostPrinter(SaleDriver &driver, TillClock &clock, TPosPrinter &printer)
{
    SaleDriver *d = &driver;
    // The list is taken by value so that the leading "event" goes into a private copy; a call with
    // AddToMemo and a line writes the three fields event, AddToMemo and the line.
    auto event = [d](QStringList fields) {
        fields.prepend(QStringLiteral("event"));
        d->write(fields);
    };
    printer.OnShowPreview = [event] { event({QStringLiteral("ShowPreview")}); };
    printer.OnHidePreview = [event] { event({QStringLiteral("HidePreview")}); };
    // A reprint raises the whole text at once: the host splits it into lines.
    printer.OnAddToMemo = [event](const QByteArray &text) {
        // Line ends are unified before the trailing one is cut, or a carriage return would stay on
        // the lines. "A\r\nB\r\n" becomes "A\nB" and raises two events. Only one final break is
        // removed, so "A\n\n" still yields A and an empty line, and an empty text yields one event
        // with an empty line.
        QByteArray all = text;
        all.replace("\r\n", "\n");
        if (all.endsWith('\n'))
            all.chop(1);
        for (const QByteArray &line : all.split('\n'))
            event({QStringLiteral("AddToMemo"), Cp1252::toUnicode(line)});
    };
    printer.OnPrintValidation = [event] { event({QStringLiteral("PrintValidation")}); };
    // Reprint marks on the engine's clock.
    printer.Now = [&clock] { return clock.Now(); };
}

void PrintBonusReceipt(TPosPrinter &printer, const QStringList &Lines)
{
    QList<QByteArray> out;
    // Converted line by line and printed in one PrintList call, so the receipt goes out as a
    // single list.
    for (const QString &line : Lines)
        out << Cp1252::fromUnicode(line);
    printer.PrintList(out);
}

} // namespace norvik
