/*
 * Connects the till's prompts, notices and link signals to the text driver. Questions go out
 * through the driver's ask and its answer is converted back to the type the hub expects, while
 * notices are written as lines and need no answer. The message hooks go through MiscFuncs, and the
 * other keyboard hooks ask the driver directly. AssignDriverEvents first lets TillStartUp fill the
 * hub and then replaces chosen handlers, so that order must stay. The handlers hold pointers to
 * the driver, which must outlive the hub and the links.
 */
#include "DriverEvents.h"

#include "KavGlobals.h"
#include "PosChat.h"
#include "SaleDriver.h"
#include "TillLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace norvik {

namespace {

// Puts the caption in front so that one line carries both: text "Delete?" with caption "Item"
// becomes "Item: Delete?". Without a caption the text stands alone, with no stray colon.
QString prompt(const QString &text, const QString &caption)
{
    return caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
}

// Lets answers be compared without regard to case or outer spaces: " YES " becomes "yes".
QString word(const QString &answer)
{
    return answer.trimmed().toLower();
}

} // namespace

// Ok and Cancel boxes are only written and return a fixed result at once, without taking an answer
// from the driver. The two question kinds do take one, and anything they don't recognise falls to
// the cautious side: "maybe" gives mrNo for YesNo and mrCancel for YesNoCancel.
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
        // The default is "cancel", and "no" must be matched explicitly here, because an unknown
        // word means cancel and not no.
        const QString a = word(m_driver.ask(prompt(text, caption), QStringLiteral("cancel")));
        if (a == QLatin1String("yes") || a == QLatin1String("true"))
            return mrYes;
        if (a == QLatin1String("no") || a == QLatin1String("false"))
            return mrNo;
        return mrCancel;
    }
    }
    // Reached only by a kind that has no case above.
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

void AssignDriverEvents(SaleDriver &driver, TPosGlobals &hub, std::function<TillLinks()> links)
{
    // Must come first: it sets the hub's standard handlers, and the assignments below overwrite
    // some of them. Called last, it could undo them.
    TillStartUp::AssignHubEvents(hub, links);
    SaleDriver *d = &driver;
    // Takes the fields by value because it prepends to them. The lambdas below copy it, which is
    // cheap and stays valid after this function returns, as it holds only the driver pointer.
    auto event = [d](QStringList fields) {
        fields.prepend(QStringLiteral("event"));
        d->write(fields);
    };
    hub.OnMessageOk = [](const QString &text, const QString &caption) {
        MiscFuncs::MessageOk(text, caption);
        return true;
    };
    hub.OnMessageESC = [](const QString &text, const QString &caption) {
        MiscFuncs::MessageCancel(text, caption);
        return true;
    };
    hub.OnMessageYesNo = [](const QString &text, const QString &caption) {
        return MiscFuncs::MessageYesNo(text, caption);
    };
    hub.OnMessageCancelYesNo = [](const QString &text, const QString &caption) {
        return MiscFuncs::MessageYesNoCancel(text, caption);
    };
    hub.OnMessageWait = [](const QString &text, const QString &caption) {
        MiscFuncs::MessageWait(text, caption);
        return true;
    };
    hub.OnMessageHide = [] { MiscFuncs::MessageHide(); };
    // Keeps at most three characters of the answer, so "12345" gives "123".
    hub.OnGetTableFlag = [d] { return d->ask(QStringLiteral("Select seat at table"), QString()).left(3); };
    // Saves the handler set by AssignHubEvents before replacing it. The new one writes the event
    // first and then runs the saved one, so the line is out before termination starts.
    const TNotifyEvent terminate = hub.OnTerminate;
    hub.OnTerminate = [event, terminate] {
        event({QStringLiteral("Terminate")});
        terminate();
    };
    // Logs before writing the event, so the text reaches the log first.
    hub.OnBugTrack = [event](const QString &text) {
        TillLog(text);
        event({QStringLiteral("BugTrack"), text});
    };
    hub.OnSplashProgress = [event] { event({QStringLiteral("SplashProgress")}); };
    hub.OnSplashMessage = [event](const QString &text) { event({QStringLiteral("SplashMessage"), text}); };
    // Runs the event loop for the time asked; a connect of the main link ends the wait early.
    hub.OnYieldFor = [links](int milliseconds) {
        // A zero or negative time handles the events already waiting and returns, without starting
        // a loop.
        if (milliseconds <= 0) {
            QCoreApplication::processEvents();
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        // The link is fetched at each wait, so one made after this handler was assigned is still
        // seen. Both signals are queued, so a quit raised before exec starts is delivered once the
        // loop runs and is not lost. An error ends the wait as a connect does. A link that is
        // already connected sends no new signal, so the full time then passes.
        if (TPosChat *link = links().main) {
            QObject::connect(link->Socket(), &QAbstractSocket::connected, &loop, &QEventLoop::quit,
                             Qt::QueuedConnection);
            QObject::connect(link->Socket(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit,
                             Qt::QueuedConnection);
        }
        loop.exec();
    };
    // The present value is offered as the default and also kept when the answer doesn't parse, so
    // a mistyped amount leaves the old one standing. Negative amounts are accepted here.
    hub.OnKeyBoardMoney = [d](Currency value, const QString &title) {
        Currency typed;
        const QString text = d->ask(title, DriverValue::text(value));
        return Currency::tryParse(text.toStdString(), typed) ? typed : value;
    };
    hub.OnKeyBoardFloat = [d](Currency value, bool allowNegative, const QString &title) {
        Currency typed;
        const QString text = d->ask(title, DriverValue::text(value));
        const bool ok = Currency::tryParse(text.trimmed().toStdString(), typed);
        // With allowNegative false, an answer of -2 against a present value of 5 returns 5, while
        // 0 is accepted.
        return (ok && (allowNegative || typed >= Currency())) ? typed : value;
    };
    hub.OnKeyBoardText = [d](const QString &textIn, int len, const QString &title) {
        const QString text = d->ask(title, textIn);
        // A length of zero or less means no limit; with a length of 5, "ABCDEFG" is cut to
        // "ABCDE".
        return len > 0 ? text.left(len) : text;
    };
    hub.OnKeyBoardPassword = [d](const QString &textIn, int len, const QString &title) {
        // Upper-casing comes before the cut because it can lengthen some texts, so the result
        // still fits the length.
        const QString text = d->ask(title, textIn).toUpper();
        return len > 0 ? text.left(len) : text;
    };
    hub.OnKeyBoardPercent = [d](Currency value, bool allowNegative, const QString &title) {
        Currency typed;
        const QString text = d->ask(title, DriverValue::text(value));
        if (!Currency::tryParse(text.toStdString(), typed) || (!allowNegative && typed.raw() < 0))
            return value;
        return typed;
    };
    // The flag is ignored and the answer goes back as typed, with no check that it is a number.
    hub.OnKeyBoardClerkNumber = [d](const QString &value, bool, const QString &title) {
        return d->ask(title, value);
    };
    hub.OnGoodBeep = [event] { event({QStringLiteral("GoodBeep")}); };
    hub.OnBadBeep = [event] { event({QStringLiteral("BadBeep")}); };
    hub.OnPrintJob = [event](const QString &job) { event({QStringLiteral("PrintJob"), job}); };
    // The field order is what a reader of the output depends on: transaction number, docket only,
    // force print, copies, reprint.
    hub.OnPrintInvoice = [event](const QString &trNo, bool docketOnly, bool forcePrint, int copies,
                                 bool reprint) {
        event({QStringLiteral("PrintInvoice"), trNo, DriverValue::text(docketOnly),
               DriverValue::text(forcePrint), DriverValue::text(copies), DriverValue::text(reprint)});
    };
}

// Both links must exist, since their pointers are used without a test. Call it once for a given
// pair: the On... handlers are replaced by a second call, but the socket connections add up, and
// each connect would then be printed twice.
void AssignLinkEvents(SaleDriver &driver, const TillLinks &links)
{
    SaleDriver *d = &driver;
    const std::pair<TPosChat *, QString> named[] = {{links.main, QStringLiteral("Server")},
                                                   {links.shopper, QStringLiteral("Shopper")}};
    for (const auto &[link, name] : named) {
        link->OnRxProgress = [d](const QString &text) { d->write({QStringLiteral("event"),
                                                                  QStringLiteral("RxProgress"), text}); };
        link->OnEndProgress = [d] { d->write({QStringLiteral("event"), QStringLiteral("EndProgress")}); };
        // The init capture copies the name into the handler, which goes on running after the local
        // array is gone.
        link->OnDisconnect = [d, name = name] {
            d->write({QStringLiteral("event"), QStringLiteral("Disconnect"), name});
        };
        // The kept connection made (at the start, or again after a loss).
        QObject::connect(link->Socket(), &QAbstractSocket::connected, link, [d, name = name] {
            d->write({QStringLiteral("event"), QStringLiteral("Connect"), name});
        });
    }
    TPosChat *main = links.main;
    // The server name is read when the question is asked, so the default offered is the current
    // one and not the one held at binding.
    main->OnGetServerName = [d, main] {
        return d->ask(QStringLiteral("Server for POS database tables (blank to abort)"), main->ServerName);
    };
    TPosChat *shopper = links.shopper;
    shopper->OnGetServerName = [d, shopper] {
        return d->ask(QStringLiteral("Frequent Shopper Server"), shopper->ServerName);
    };
}

} // namespace norvik
