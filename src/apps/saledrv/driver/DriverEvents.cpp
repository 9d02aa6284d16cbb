/*
 * Carries the till's messages, prompts and notices over the driver's lines instead of windows.
 * DriverUi passes message boxes to MiscFuncs, while DriverPrompter writes a box or asks a question
 * and maps the reply to a modal result. Keyboard prompts go straight to the driver's ask with the
 * present value as default, and the numeric ones fall back to that value when the reply is not
 * usable. AssignLinkEvents ties both server links to the same output. The SaleDriver is held by
 * reference or pointer throughout, so it must outlive these objects and the links' handlers.
 */
#include "DriverEvents.h"

#include "core/base/MiscFuncs.h"
#include "DriverTill.h"
#include "SaleDriver.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillLog.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrinterPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace norvik {

namespace {

QString prompt(const QString &text, const QString &caption)
{
    return caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
}

// Makes replies comparable: " YES " becomes "yes".
QString word(const QString &answer)
{
    return answer.trimmed().toLower();
}

} // namespace

// The Ok and Cancel kinds wait for no answer and return a fixed code. For questions, an unknown
// reply takes the declining side: "y" counts as mrNo for YesNo but as mrCancel for YesNoCancel,
// since neither accepts abbreviations.
int DriverPrompter::ask(MsgKind kind, const QString &text, const QString &caption)
{
    switch (kind) {
    case MsgKind::Ok:
        m_driver.write({QStringLiteral("box"), caption, text});
        return mrYes;
    case MsgKind::Cancel:
        m_driver.write({QStringLiteral("box"), caption, text});
        return mrCancel;
    case MsgKind::YesNo: {
        const QString a = word(m_driver.ask(prompt(text, caption), QStringLiteral("no")));
        return (a == QLatin1String("yes") || a == QLatin1String("true")) ? mrYes : mrNo;
    }
    case MsgKind::YesNoCancel: {
        const QString a = word(m_driver.ask(prompt(text, caption), QStringLiteral("cancel")));
        if (a == QLatin1String("yes") || a == QLatin1String("true"))
            return mrYes;
        if (a == QLatin1String("no") || a == QLatin1String("false"))
            return mrNo;
        return mrCancel;
    }
    }
    // Reached just for a kind outside the enumerators, which is treated as a cancel.
    return mrCancel;
}

void DriverPrompter::showWait(const QString &text, const QString &caption)
{
    m_driver.write({QStringLiteral("event"), QStringLiteral("MessageWait"), caption, text});
}

void DriverPrompter::hideWait()
{
    m_driver.write({QStringLiteral("event"), QStringLiteral("MessageHide")});
}

DriverUi::DriverUi(SaleDriver &driver, const DriverTill &till, std::function<TillLinks()> links)
    : m_driver(driver), m_till(till), m_links(std::move(links))
{
}

// Takes the list by value, so the prepend changes a copy: {"PrintJob", job} is written as event,
// PrintJob, job.
void DriverUi::event(QStringList fields)
{
    fields.prepend(QStringLiteral("event"));
    m_driver.write(fields);
}

// The box asks nothing, so true is returned in any case, as in MessageESC and MessageWait.
bool DriverUi::MessageOk(const QString &Text, const QString &Caption)
{
    MiscFuncs::MessageOk(Text, Caption);
    return true;
}

bool DriverUi::MessageESC(const QString &Text, const QString &Caption)
{
    MiscFuncs::MessageCancel(Text, Caption);
    return true;
}

bool DriverUi::MessageYesNo(const QString &Text, const QString &Caption)
{
    return MiscFuncs::MessageYesNo(Text, Caption);
}

int DriverUi::MessageCancelYesNo(const QString &Text, const QString &Caption)
{
    return MiscFuncs::MessageYesNoCancel(Text, Caption);
}

bool DriverUi::MessageWait(const QString &Text, const QString &Caption)
{
    MiscFuncs::MessageWait(Text, Caption);
    return true;
}

void DriverUi::MessageHide()
{
    MiscFuncs::MessageHide();
}

QString DriverUi::GetPizzaNo()
{
    // The take-away number comes from the server through the data module; none until it exists.
    FoundationModules *foundation = m_till.Foundation();
    TDM *data = foundation ? foundation->Data().DataModule() : nullptr;
    return data ? data->GetPizzaNumber() : QString();
}

QString DriverUi::GetTableFlag()
{
    // Keeps three characters at most: "12AB" becomes "12A", and a blank answer stays blank.
    return m_driver.ask(QStringLiteral("Select seat at table"), QString()).left(3);
}

// The event is written and the terminating flag set before the exit is requested.
// QCoreApplication::exit just tells the event loop to return, so the caller's code still runs on
// after this call.
void DriverUi::Terminate()
{
    event({QStringLiteral("Terminate")});
    SetApplicationTerminating();
    QCoreApplication::exit(0);
}

void DriverUi::BugTrack(const QString &Text)
{
    TillLog(Text);
    event({QStringLiteral("BugTrack"), Text});
}

void DriverUi::SplashProgress()
{
    event({QStringLiteral("SplashProgress")});
}

void DriverUi::SplashMessage(const QString &Text)
{
    event({QStringLiteral("SplashMessage"), Text});
}

// Runs the event loop for the time asked; a connect of the main link ends the wait early.
void DriverUi::YieldFor(int Milliseconds)
{
    // Without a time to wait, pending events are handled once and no loop or timer is set up.
    if (Milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    // The links are asked for at each wait, so one made since the last wait is used; without a
    // main link the timer alone ends the wait. An error ends it too: with 5000 ms asked and a
    // connect refused after 200, the wait lasts about 200 ms. The quits are queued because a quit
    // delivered before exec has started would have no effect. The connections end with the local
    // loop.
    if (TPosChat *link = m_links().main) {
        QObject::connect(link->Socket(), &QAbstractSocket::connected, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        QObject::connect(link->Socket(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
    }
    loop.exec();
}

// A reply that is not an amount keeps Value: 5.00 answered with "abc" stays 5.00. The sign is not
// checked here, unlike in KeyBoardFloat.
Currency DriverUi::KeyBoardMoney(Currency Value, const QString &Title)
{
    Currency typed;
    const QString text = m_driver.ask(Title, DriverValue::text(Value));
    return Currency::tryParse(text.toStdString(), typed) ? typed : Value;
}

Currency DriverUi::KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title)
{
    Currency typed;
    const QString text = m_driver.ask(Title, DriverValue::text(Value));
    const bool ok = Currency::tryParse(text.trimmed().toStdString(), typed);
    // With AllowNegative false, a reply of -2.50 gives back Value; zero is accepted either way.
    return (ok && (AllowNegative || typed >= Currency())) ? typed : Value;
}

QString DriverUi::KeyBoardText(const QString &TextIn, int Len, const QString &Title)
{
    const QString text = m_driver.ask(Title, TextIn);
    // A Len of zero or less means no limit, as in KeyBoardPassword.
    return Len > 0 ? text.left(Len) : text;
}

QString DriverUi::KeyBoardPassword(const QString &TextIn, int Len, const QString &Title)
{
    // Upper case comes before the cut, because it can lengthen a text ("ß" becomes "SS") and the
    // result must still fit Len. A default that is accepted unchanged is raised as well.
    const QString text = m_driver.ask(Title, TextIn).toUpper();
    return Len > 0 ? text.left(Len) : text;
}

Currency DriverUi::KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title)
{
    Currency typed;
    const QString text = m_driver.ask(Title, DriverValue::text(Value));
    // An unreadable reply and a forbidden negative one both keep the old percentage.
    if (!Currency::tryParse(text.toStdString(), typed) || (!AllowNegative && typed.raw() < 0))
        return Value;
    return typed;
}

QString DriverUi::KeyBoardClerkNumber(const QString &Value, bool, const QString &Title)
{
    return m_driver.ask(Title, Value);
}

void DriverUi::GoodBeep()
{
    event({QStringLiteral("GoodBeep")});
}

void DriverUi::BadBeep()
{
    event({QStringLiteral("BadBeep")});
}

// The event is written whether or not a print server is attached; the server is told in addition.
void DriverUi::PrintJob(const QString &Job)
{
    event({QStringLiteral("PrintJob"), Job});
    if (TPrinterPorts *ports = m_till.Ports())
        ports->NotifyPrintJob(Job);
}

// A printer takes over completely and no event is written here. Without one, the arguments go out
// in parameter order, so a script can still see what would have been printed.
void DriverUi::PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint)
{
    if (TPosPrinter *printer = m_till.Printer())
        return printer->PrintInvoice(tr_no, DocketOnly, ForcePrint, Copies, Reprint);
    event({QStringLiteral("PrintInvoice"), tr_no, DriverValue::text(DocketOnly), DriverValue::text(ForcePrint),
           DriverValue::text(Copies), DriverValue::text(Reprint)});
}

// Both links must exist, as they are used without a null test. Call this once for a pair of links:
// a second call replaces the function handlers but adds another socket connection, so a connect
// would be printed twice.
void AssignLinkEvents(SaleDriver &driver, const TillLinks &links)
{
    SaleDriver *d = &driver;
    const std::pair<TPosChat *, QString> named[] = {{links.main, QStringLiteral("Server")},
                                                   {links.shopper, QStringLiteral("Shopper")}};
    for (const auto &[link, name] : named) {
        link->OnRxProgress = [d](const QString &text) { d->write({QStringLiteral("event"),
                                                                  QStringLiteral("RxProgress"), text}); };
        link->OnEndProgress = [d] { d->write({QStringLiteral("event"), QStringLiteral("EndProgress")}); };
        // The name is copied into the handler, because the array it comes from is gone when this
        // function returns.
        link->OnDisconnect = [d, name = name] {
            d->write({QStringLiteral("event"), QStringLiteral("Disconnect"), name});
        };
        // The kept connection made (at the start, or again after a loss).
        QObject::connect(link->Socket(), &QAbstractSocket::connected, link, [d, name = name] {
            d->write({QStringLiteral("event"), QStringLiteral("Connect"), name});
        });
    }
    TPosChat *main = links.main;
    // ServerName is read when the question is asked, so a name changed since the binding is the
    // one offered.
    main->OnGetServerName = [d, main] {
        return d->ask(QStringLiteral("Server for POS database tables (blank to abort)"), main->ServerName);
    };
    TPosChat *shopper = links.shopper;
    shopper->OnGetServerName = [d, shopper] {
        return d->ask(QStringLiteral("Frequent Shopper Server"), shopper->ServerName);
    };
}

} // namespace norvik
