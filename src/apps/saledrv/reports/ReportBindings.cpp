/*
 * Runs the till's numbered reports for a script. RunReport checks the clerk's right, then starts a
 * report run with a host that stands in for the window: it writes the stages of the preview as
 * event lines and asks for the dates as prompts. The host is made for a single run and holds the
 * driver by reference.
 */
#include "ReportBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "core/base/ClerkRights.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/backoffice/reports/ZClosing.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/KavClerk.h"

namespace norvik {

namespace {

// Answers the report run's calls to its form through the driver; clearing the preview and hiding
// the form have no counterpart without a window and do nothing.
class DriverReportHost : public TReportHost {
public:
    explicit DriverReportHost(SaleDriver &driver) : m_driver(driver) {}

    void ClearPreview() override {}
    void ShowBuilding() override { event({QStringLiteral("ShowPreview")}); }
    void HideForm() override {}
    bool AskDates(QDate &Start, QDate &End) override
    {
        // The end date is asked only if the start date was not cancelled. After a cancel at the
        // end date, Start already holds the new value, so the caller must go by the result.
        return askDate(QStringLiteral("Start Date"), Start) && askDate(QStringLiteral("End Date"), End);
    }
    void ShowFinished() override { event({QStringLiteral("HidePreview")}); }
    void Progress(const QString &Text) override { event({QStringLiteral("Progress"), Text}); }

private:
    void event(QStringList fields)
    {
        fields.prepend(QStringLiteral("event"));
        m_driver.write(fields);
    }
    // Asked until the answer is a date or "cancel".
    bool askDate(const QString &prompt, QDate &date)
    {
        const QString format = QStringLiteral("yyyy-MM-dd");
        for (;;) {
            // The date passed in is offered as the default answer; "cancel" in any case leaves it
            // unchanged.
            const QString answer = m_driver.ask(prompt, date.toString(format)).trimmed();
            if (answer.compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0)
                return false;
            const QDate chosen = QDate::fromString(answer, format);
            if (chosen.isValid()) {
                date = chosen;
                return true;
            }
            // An answer such as "2024-13-01" is reported back with its prompt, then the question
            // is put again.
            event({QStringLiteral("Refused"), prompt, answer});
        }
    }

    SaleDriver &m_driver;
};

} // namespace

void BindReports(SaleDriver &driver, DriverTill &till)
{
    SaleDriver *d = &driver;
    const DriverTill *t = &till;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TfPrinter"));
    c.operations[QStringLiteral("RunReport")] = {{QStringLiteral("Kind")}, [d, t](const QStringList &a) {
                                                    const int kind = DriverValue::parse<int>(a[0]);
                                                    // As the window's report menu: report kind n for a
                                                    // clerk holding report right n + 1.
                                                    SaleModules *sale = t->Sale();
                                                    // The kind is the index into Reports, so kind 3
                                                    // checks the entry at index 3. Without a sale engine
                                                    // there is no clerk to hold the right, and these
                                                    // kinds are refused.
                                                    if (kind >= 1 && kind <= 6
                                                        && !(sale && sale->Clerk().Has(
                                                                         ClerkRights::Reports[std::size_t(kind)].Right)))
                                                        throw DriverError(
                                                            QStringLiteral("the clerk has no right to report %1")
                                                                .arg(kind));
                                                    TPosPrinter &printer = DriverTill::Need(
                                                        t->Printer(), "there is no print-job component (TPosPrinter)");
                                                    // Lives on the stack until Run returns, which covers
                                                    // the prompts and events of the whole run.
                                                    DriverReportHost host(*d);
                                                    TReportRun(printer, host, ZClosing::Hooks(printer)).Run(kind);
                                                    return QString();
                                                }};
}

} // namespace norvik
