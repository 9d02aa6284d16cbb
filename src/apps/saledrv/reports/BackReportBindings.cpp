/*
 * Runs the back office reports for driver scripts, from text arguments to printed lines. An
 * operation parses its arguments into the report's choice, gathers store number, clock and data
 * module from the foundation, has the report class build its lines and passes them to
 * reportPrinted, which prints them and answers their count. Malformed dates and choices throw a
 * DriverError, while some conditions a user would meet on the form show a message and answer an
 * empty string. Supplies can also be mailed, and then the answer is "Sent" or "Failed".
 */
#include "BackReportBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/backoffice/reports/BestWorstReport.h"
#include "till/backoffice/reports/ClerkReport.h"
#include "till/backoffice/reports/ItemListReport.h"
#include "till/backoffice/reports/MailSender.h"
#include "till/backoffice/reports/PayoutReport.h"
#include "till/backoffice/reports/PrintJournalReport.h"
#include "till/backoffice/reports/SupplyOrder.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"

namespace norvik {

namespace {

TPosPrinter &reportPrinter(const DriverTill &till)
{
    return DriverTill::Need(till.Printer(), "there is no print-job component (TPosPrinter)");
}

FoundationModules &reportFoundation(const DriverTill &till)
{
    return DriverTill::Need(till.Foundation(), "the foundation is not started");
}

// Passes through reportFoundation first, so a foundation that is not started is reported as such
// and not as a closed data module.
TDM &reportData(const DriverTill &till)
{
    return DriverTill::Need(reportFoundation(till).Data().DataModule(), "the data module is not open");
}

// Calendar rules apply as well as the pattern: "2024-02-30" has the right shape but is no valid
// date and throws. The message quotes the text as given, before trimming.
QDate reportDate(const QString &Text)
{
    const QDate d = QDate::fromString(Text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw DriverError(QStringLiteral("\"%1\" is no date (yyyy-mm-dd)").arg(Text));
    return d;
}

// Last is the highest number allowed and 0 the lowest. With Last 2 and What "grouping", "2" is
// answered as 2, while "3" throws with "(0 to 2)" in the message. Callers cast the result to an
// enum or compare it, so this check has to come first.
int reportChoice(const QString &Text, int Last, const char *What)
{
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > Last)
        throw DriverError(QStringLiteral("\"%1\" is no %2 (0 to %3)").arg(Text, QLatin1String(What)).arg(Last));
    return n;
}

// Answers the number of lines handed to the printer, not whether paper came out. An empty list is
// still passed on and answers "0", which a script can tell from the empty string of a report that
// was not printed.
QString reportPrinted(TPosPrinter &Printer, const QList<QByteArray> &Lines)
{
    Printer.PrintLines(Lines);
    return QString::number(Lines.size());
}

using ReportOp = SaleDriver::Operation;

} // namespace

void BindBackReports(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;

    driver.bind(QStringLiteral("TfPayoutR")).operations[QStringLiteral("Print")] = ReportOp{
        {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Clerk")}, [t](const QStringList &a) {
            const QDate from = reportDate(a[0]), to = reportDate(a[1]);
            TDM &data = reportData(*t);
            // The first entry of the list stands for all clerks, so the list must not be empty
            // when front is called.
            const QStringList clerks = PayoutReport::Clerks(data);
            QString entry = clerks.front();
            if (a[2].trimmed().compare(QLatin1String("All"), Qt::CaseInsensitive) != 0) {
                entry.clear();
                // A clerk is matched by the part before "=", so "7" finds an entry "7=name". The
                // first entry is skipped because only the word All selects it. The loop runs to
                // the end, so the last match would win.
                for (const QString &e : clerks)
                    if (e != clerks.front() && e.section(u'=', 0, 0).trimmed() == a[2].trimmed())
                        entry = e;
                if (entry.isEmpty())
                    throw DriverError(QStringLiteral("clerk \"%1\" is not in the list").arg(a[2]));
            }
            return reportPrinted(reportPrinter(*t), PayoutReport::Lines(data, clerks, entry, from, to));
        }};

    driver.bind(QStringLiteral("TfR_PLU")).operations[QStringLiteral("Print")] =
        ReportOp{{QStringLiteral("GroupBy")}, [t](const QStringList &a) {
               // The range is checked before the cast, so no number outside 0 to 2 becomes an
               // Order.
               const auto by = ItemListReport::Order(reportChoice(a[0], 2, "grouping"));
               FoundationModules &f = reportFoundation(*t);
               return reportPrinted(reportPrinter(*t), ItemListReport::Lines(reportData(*t), f.LIni().GetStoreNumber(),
                                                                   f.Clock().Now(), by));
           }};

    driver.bind(QStringLiteral("TfP_ClerkReport")).operations[QStringLiteral("Print")] = ReportOp{
        {QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("GroupBy"), QStringLiteral("ShowItems"),
         QStringLiteral("ShowAverages"), QStringLiteral("Clerk")},
        [t](const QStringList &a) {
            ClerkReport::Choice c;
            c.Start = reportDate(a[0]);
            c.End = reportDate(a[1]);
            c.By = ClerkReport::Grouping(reportChoice(a[2], 2, "grouping"));
            c.ShowItems = DriverValue::parse<bool>(a[3]);
            c.ShowAverages = DriverValue::parse<bool>(a[4]);
            c.DoAll = a[5].trimmed().compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
            FoundationModules &f = reportFoundation(*t);
            QStringList numbers, names;
            // Having no clerks is shown to the user as a message and ends with an empty answer;
            // this comes before the check of the Clerk argument, which would throw.
            if (!ClerkReport::Clerks(f.Server(), f.LIni().GetStoreNumber(), numbers, names)) {
                f.Ui().MessageOk(QLatin1String(ClerkReport::NoClerks), QStringLiteral("Sorry!"));
                return QString();
            }
            // Selected is an index into numbers, not the clerk's number: with numbers 3, 7, 9 the
            // argument "7" gives 1. indexOf answers -1 for an unknown clerk. With All the field
            // keeps its default.
            if (!c.DoAll) {
                c.Selected = int(numbers.indexOf(a[5].trimmed()));
                if (c.Selected < 0)
                    throw DriverError(QStringLiteral("clerk \"%1\" is not active").arg(a[5]));
            }
            return reportPrinted(reportPrinter(*t), ClerkReport::Lines(reportData(*t), c, numbers, names));
        }};

    SaleDriver::ClassTable &bw = driver.bind(QStringLiteral("TfBestWorst"));
    bw.operations[QStringLiteral("PrintBestWorst")] = ReportOp{
        {QStringLiteral("Type"), QStringLiteral("By"), QStringLiteral("Period"), QStringLiteral("Start"),
         QStringLiteral("End"), QStringLiteral("ExcludePrep"), QStringLiteral("Count")},
        [t](const QStringList &a) {
            BestWorstReport::Choice c;
            c.Worst = reportChoice(a[0], 1, "type (0 Best, 1 Worst)") == 1;
            c.ByDollars = reportChoice(a[1], 1, "measure (0 Quantity, 1 Dollar)") == 1;
            const int period = reportChoice(a[2], 3, "period (0 Week, 1 Month, 2 Year, 3 date range)");
            c.DateRange = period == 3;
            // 3 marks a date range and is no period of its own, so Totals gets the value 0 as a
            // filler while DateRange is set.
            c.Totals = BestWorstReport::Period(period == 3 ? 0 : period);
            // The two dates are read only for a range. With period 0 to 2 whatever stands in Start
            // and End is ignored, even if it is no date.
            if (c.DateRange) {
                c.Start = reportDate(a[3]);
                c.End = reportDate(a[4]);
            }
            c.ExcludePrep = DriverValue::parse<bool>(a[5]);
            FoundationModules &f = reportFoundation(*t);
            bool ok = false;
            c.Count = a[6].trimmed().toInt(&ok);
            // A bad count is answered with a message and an empty string, unlike the choices
            // above, which throw. 0 is let through to the report.
            if (!ok || c.Count < 0) {
                f.Ui().MessageOk(QStringLiteral("Enter a whole number of items."), QStringLiteral("Sorry"));
                return QString();
            }
            const QList<QByteArray> lines = BestWorstReport::Lines(reportData(*t), f.LIni().GetStoreNumber(), c);
            // Checked before printing, so a report without items shows its message and sends
            // nothing to the printer.
            if (lines.isEmpty()) {
                f.Ui().MessageOk(QLatin1String(BestWorstReport::NoItems), QStringLiteral("Sorry"));
                return QString();
            }
            return reportPrinted(reportPrinter(*t), lines);
        }};
    bw.operations[QStringLiteral("PrintJournal")] = ReportOp{
        {QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("DateAndTime"), QStringLiteral("StartHour"),
         QStringLiteral("EndHour"), QStringLiteral("Items")},
        [t](const QStringList &a) {
            PrintJournalReport::Choice c;
            c.Start = reportDate(a[0]);
            c.End = reportDate(a[1]);
            c.DateAndTime = reportChoice(a[2], 1, "type (0 Date Only, 1 Date & Time)") == 1;
            // Both hours accept 0 to 24 inclusive. They are parsed even when DateAndTime is off,
            // so a date-only call must still pass valid numbers.
            c.StartHour = reportChoice(a[3], 24, "hour");
            c.EndHour = reportChoice(a[4], 24, "hour");
            c.Items = DriverValue::parse<bool>(a[5]);
            FoundationModules &f = reportFoundation(*t);
            // Taken without Need because the journal can be built without the sale engine;
            // ClerkName then stays unset. When it is set, it holds the engine's raw pointer, which
            // is enough as here lives only for this call.
            SaleModules *sale = t->Sale();
            PrintJournalReport::Till here;
            here.Terminal = f.Paths().TermID;
            here.Store = f.LIni().GetStoreNumber();
            here.Now = f.Clock().Now();
            here.TableService = f.Store().IsTableService();
            if (sale)
                here.ClerkName = [sale](const QString &Code) { return sale->Clerk().GetClerkName(Code); };
            // Cards are numbered from 1 but the list from 0, so the name of card 1 is at index 0
            // and that of card 6 at index 5.
            for (int n = 1; n <= 6; ++n)
                here.CardNames << f.Ini().CardName(n).GetValue();
            return reportPrinted(reportPrinter(*t), PrintJournalReport::Lines(reportData(*t), here, c));
        }};

    SaleDriver::ClassTable &supplies = driver.bind(QStringLiteral("TfSupplies"));
    supplies.operations[QStringLiteral("Print")] = ReportOp{{}, [t](const QStringList &) {
        FoundationModules &f = reportFoundation(*t);
        // Unavailable answers the reason as text, and an empty text means the order can be made.
        // The test comes before Lines is called.
        if (const QString why = SupplyOrder::Unavailable(f); !why.isEmpty())
            throw DriverError(why);
        const QStringList lines = SupplyOrder::Lines(f);
        // Nothing to order is no error: the answer is empty and the printer is not touched.
        if (lines.isEmpty())
            return QString();
        QList<QByteArray> bytes;
        // The order's lines are text, while PrintLines takes bytes, so each goes through
        // PrintMarkup::plain first.
        for (const QString &l : lines)
            bytes << PrintMarkup::plain(l);
        return reportPrinted(reportPrinter(*t), bytes);
    }};
    supplies.operations[QStringLiteral("Email")] = ReportOp{{}, [t](const QStringList &) {
        FoundationModules &f = reportFoundation(*t);
        if (const QString why = SupplyOrder::Unavailable(f); !why.isEmpty())
            throw DriverError(why);
        const QStringList lines = SupplyOrder::Lines(f);
        if (lines.isEmpty())
            return QString();
        // Fetched without Need, so a closed data module does not stop the mail; the log callback
        // below then drops its lines.
        TDM *data = f.Data().DataModule();
        TillUi *ui = &f.Ui();
        // The sender gets its message and log outlets as callbacks. They hold plain pointers into
        // the foundation, which suffices because the sender ends with this operation.
        MailSender sender(
            MailSender::TerminalAccount(f.Paths().GetExePath()),
            [ui](const QString &Text, const QString &Caption) { ui->MessageOk(Text, Caption); },
            [data](const QString &Line) {
                if (data)
                    data->Log(Line);
            });
        return sender.SendMail(f.Ini().Supplies.GetValue(), QString(), SupplyOrder::Body(lines)) ? QStringLiteral("Sent")
                                                                                                : QStringLiteral("Failed");
    }};
}

} // namespace norvik
