/*
 * Publishes the electronic journal to the driver's scripts as operations of TfJournal. ShowJournal
 * creates a browser in a session shared by the closures; the browsing operations reach it through
 * one accessor that refuses to work without an active browser, and Close drops it again. Moving
 * through the headers answers with the number of the row arrived at, so a script can follow its
 * position. The session and the document host are kept alive by the closures after binding
 * returns, while the driver and the till are held by plain pointers and must outlive them.
 */
#include "JournalBindings.h"

#include "apps/saledrv/driver/DriverDocumentHost.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/backoffice/reports/JournalBrowser.h"
#include "till/backoffice/reports/JournalReprint.h"
#include "till/backoffice/reports/MediaChange.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/sale/values/ClerkRight.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"

#include <QDate>
#include <memory>

namespace norvik {

namespace {

// The closures each copy a shared pointer to this holder, so a browser put in or dropped by one
// operation is seen by the others.
struct JournalSession {
    std::unique_ptr<JournalBrowser> browser;
};

} // namespace

void BindJournal(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *d = &till;
    SaleDriver *drv = &driver;
    auto session = std::make_shared<JournalSession>();
    auto host = std::make_shared<DriverDocumentHost>(driver);
    // Looks the browser up at call time and demands that it exists and is active, so an operation
    // called before ShowJournal or after Close ends in an error instead of a null access.
    const auto open = [session]() -> JournalBrowser & {
        if (!session->browser || !session->browser->Active())
            throw DriverError(QStringLiteral("the journal is not open (TfJournal.ShowJournal)"));
        return *session->browser;
    };
    const auto number = [](const JournalBrowser &b) { return b.Field(QStringLiteral("NUMBER")).trimmed(); };

    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TfJournal"));
    // Starts a fresh browser and puts it in place of one left from an earlier call; the answer is
    // the number of the row it opens on.
    t.operations[QStringLiteral("ShowJournal")] = {{}, [d, session, number](const QStringList &) {
        SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
        FoundationModules &f = sale.Foundation();
        TDM &dm = DriverTill::Need(f.Data().DataModule(), "the data module is not open");
        dm.RefreshClerks();
        session->browser = std::make_unique<JournalBrowser>(dm, f.Ui());
        // A browser that could not open is dropped at once, so later operations report a closed
        // journal; the script sees "None".
        if (!session->browser->Open()) {
            session->browser.reset();
            return QStringLiteral("None");
        }
        return number(*session->browser);
    }};
    t.operations[QStringLiteral("Back")] = {{}, [open, number](const QStringList &) {
        JournalBrowser &b = open();
        b.Back();
        return number(b);
    }};
    t.operations[QStringLiteral("Forward")] = {{}, [open, number](const QStringList &) {
        JournalBrowser &b = open();
        b.Forward();
        return number(b);
    }};
    // The date is checked before the browser is fetched, so "2024-02-30" is reported as a bad date
    // even while the journal is closed.
    t.operations[QStringLiteral("GoToDate")] = {{QStringLiteral("Date")}, [open, number](const QStringList &a) {
        const QDate day = QDate::fromString(a[0].trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            throw DriverError(QStringLiteral("\"%1\" is no date of the form yyyy-mm-dd").arg(a[0]));
        JournalBrowser &b = open();
        b.GoToDate(day);
        return number(b);
    }};
    // Joins four fields by "|" and leaves the second empty when the row is no layby, so positions
    // stay fixed: a Move row with caption X that cannot be printed gives "Move||X|NoPrint".
    t.operations[QStringLiteral("Kind")] = {{}, [open](const QStringList &) {
        JournalBrowser &b = open();
        const JournalBrowser::Kind k = JournalBrowser::Describe(b.Type(), b.Field(QStringLiteral("COMMENT")));
        // Indexed by the numeric value of the page, so the order must follow the enumerators.
        static const char *const pages[] = {"PosLine", "Move", "Report", "PayOut"};
        return QStringList{QLatin1String(pages[int(k.page)]), k.layby ? QStringLiteral("Layby") : QString(),
                           k.caption, k.print ? QStringLiteral("Print") : QStringLiteral("NoPrint")}
            .join(u'|');
    }};
    // Clerk codes are turned into names by the sale engine's clerk object, hence the engine is
    // needed for reading too. Fields are joined by ";" and rows by a line feed.
    t.operations[QStringLiteral("Lines")] = {{}, [open, d](const QStringList &) {
        SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
        TPosClerk *clerk = &sale.Clerk();
        const JournalBrowser::Lines l =
            open().ReadLines([clerk](const QString &Code) { return clerk->GetClerkName(Code); });
        QStringList out;
        for (const JournalBrowser::Line &r : l.rows)
            out << QStringList{r.code, r.desc, r.qty, r.price, r.clerk}.join(u';');
        return out.join(u'\n');
    }};
    t.operations[QStringLiteral("PartPays")] = {{}, [open, d](const QStringList &) {
        SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
        TPosClerk *clerk = &sale.Clerk();
        const JournalBrowser::Lines l =
            open().ReadLines([clerk](const QString &Code) { return clerk->GetClerkName(Code); });
        QStringList out;
        // Taken by value because replace changes the string in place; the broken bar between the
        // parts becomes ";".
        for (QString entry : l.partPays)
            out << entry.replace(QChar(0xA6), u';');
        return out.join(u'\n');
    }};
    t.operations[QStringLiteral("Move")] = {
        {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Amount")},
        [open, d, drv](const QStringList &a) {
            SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
            FoundationModules &f = sale.Foundation();
            TDM &dm = DriverTill::Need(f.Data().DataModule(), "the data module is not open");
            JournalBrowser &b = open();
            QStringList cards;
            for (int n = 1; n <= 6; ++n)
                cards << f.Ini().CardName(n).GetValue();
            // The script names tenders, while the media change works with positions in this list.
            // The same list goes into TenderNames, so the indexes agree; a name that is not in it
            // yields -1.
            const QStringList tenders = MediaChange::Tenders(cards);
            TPosClerk *clerk = &sale.Clerk();
            TRightGate gate;
            // The window's keypad, answered by the script: the gate decides whether an ID is asked.
            gate.OnClerkPassword = [clerk, drv](const TRightRequest &R) -> TRightAnswer {
                // The ID is asked as a driver prompt. Only a Granted answer is passed on as
                // permission by another clerk; the others are reduced to yes or no by Allowed.
                const ClerkRight::Answer answer = ClerkRight::Check(
                    *clerk, R.Held, false,
                    [drv](const QString &Title, bool *) { return drv->ask(Title, QString()); });
                return answer == ClerkRight::Answer::Granted ? TRightAnswer::ByOther()
                                                             : TRightAnswer(ClerkRight::Allowed(answer));
            };
            MediaChange move(dm, sale.Calc(), sale.Clerk(), f.Ui(), gate);
            move.TenderNames = tenders;
            // Named by the numeric result of Move, so the order must follow its enumerators.
            static const char *const outcomes[] = {"Nothing", "Refused", "GateRefused", "NoNumber",
                                                   "Failed",  "Moved",   "Pending"};
            return QLatin1String(outcomes[int(move.Move(b.Cursor(), int(tenders.indexOf(a[0])),
                                                        int(tenders.indexOf(a[1])), a[2]))]);
        }};
    // Reprints the transaction under the browser's cursor, addressed by record number, so the
    // script has to browse to it first.
    t.operations[QStringLiteral("Print")] = {{}, [open, d, host](const QStringList &) {
        JournalBrowser &b = open();
        TPosPrinter &printer = DriverTill::Need(d->Printer(), "the print component is not started");
        static const char *const results[] = {"Nothing", "Printed", "NotFound"};
        return QLatin1String(results[int(JournalReprint(printer, *host).Print(b.Cursor().RecNo()))]);
    }};
    // Can be called without an open journal. The sale and its money are cleared as well when the
    // engine is there, so nothing of them is carried into the next sale.
    t.operations[QStringLiteral("Close")] = {{}, [session, d](const QStringList &) {
        if (session->browser)
            session->browser->Close();
        session->browser.reset();
        if (SaleModules *sale = d->Sale()) {
            sale->Sale().Clear();
            sale->Money().Reset();
        }
        return QString();
    }};
}

} // namespace norvik
