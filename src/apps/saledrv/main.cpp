// saledrv: drives the till's sale engine without a window, one command per line of standard input
// (`saledrv help` lists them). It starts as the till does, on the same state folder.

#include "apps/saledrv/backoffice/BackOfficeBindings.h"
#include "apps/saledrv/sale/CalcBindings.h"
#include "apps/saledrv/sale/ControllerBindings.h"
#include "apps/saledrv/sale/ConversionBindings.h"
#include "core/CrashReport.h"
#include "core/base/Exceptions.h"
#include "core/InstanceLock.h"
#include "dbf/DbfTestPoints.h"
#include "apps/saledrv/customers/DebtorBindings.h"
#include "apps/saledrv/reports/DeviceBindings.h"
#include "apps/saledrv/driver/DriverDocumentHost.h"
#include "apps/saledrv/driver/DriverEvents.h"
#include "apps/saledrv/driver/DriverOutlets.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/customers/InvoiceStatusBindings.h"
#include "apps/saledrv/backoffice/ItemEditBindings.h"
#include "apps/saledrv/backoffice/DepartmentEditBindings.h"
#include "apps/saledrv/backoffice/HappyHourBindings.h"
#include "apps/saledrv/backoffice/OfferEditBindings.h"
#include "apps/saledrv/backoffice/SurchargeBindings.h"
#include "apps/saledrv/payment/EftPosBindings.h"
#include "apps/saledrv/driver/ItemEntryBindings.h"
#include "apps/saledrv/sale/LineEditBindings.h"
#include "apps/saledrv/sale/MenuBindings.h"
#include "apps/saledrv/backoffice/MenuEditBindings.h"
#include "apps/saledrv/sale/OfferBindings.h"
#include "apps/saledrv/tables/ParkedBindings.h"
#include "apps/saledrv/payment/PayoutBindings.h"
#include "apps/saledrv/payment/DebtorPaymentBindings.h"
#include "apps/saledrv/reports/JournalBindings.h"
#include "apps/saledrv/payment/PaymentBindings.h"
#include "apps/saledrv/sale/PopupSearchBindings.h"
#include "apps/saledrv/reports/PrintBindings.h"
#include "apps/saledrv/reports/ReceiptReportBindings.h"
#include "apps/saledrv/reports/ReportBindings.h"
#include "apps/saledrv/reports/BackReportBindings.h"
#include "apps/saledrv/sale/SaleBindings.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/sale/SalesMenuBindings.h"
#include "apps/saledrv/customers/ShopperBindings.h"
#include "apps/saledrv/backoffice/StoreOptionsBindings.h"
#include "apps/saledrv/backoffice/SetupPageBindings.h"
#include "apps/saledrv/customers/ShopperChooserBindings.h"
#include "apps/saledrv/tables/TablePlanBindings.h"
#include "apps/saledrv/backoffice/HardwareBindings.h"
#include "apps/saledrv/backoffice/LinkBindings.h"
#include "apps/saledrv/sale/StartMenuBindings.h"
#include "apps/saledrv/tables/SplitTransferBindings.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillStartUp.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrinterPort.h"
#include "till/sale/journal/FinaliseJournal.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/TextSalesView.h"

#include <QCommandLineParser>
#include <chrono>
#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>

using namespace norvik;

namespace {

const char *const Usage =
    "usage: saledrv [--state-dir DIR] [--now \"yyyy-mm-dd hh:nn:ss\"] [--retry-base MS] [--wait-answers]\n"
    "               [--help] [help]\n"
    "  --state-dir DIR  the terminal's own folder, as for Norvik_Client\n"
    "                   (default: $NORVIK_HOME, else ~/.local/share/norvik/till)\n"
    "  --now TIME       the sale engine's clock stands at TIME (specials, the day's surcharge);\n"
    "                   the machine's clock is left alone\n"
    "  --retry-base MS  the base of the server links' reconnect waits (default 1000): a lost link is\n"
    "                   tried again 3 bases later, then every 10 until it is back; and of the retries\n"
    "                   of a sale left pending (2 bases later, doubling up to every 30)\n"
    "  --kill-at NAME[#K]  the process kills itself at the K-th (default first) pass of the\n"
    "                   fault point NAME of the finalisation (\"fin.10.written\"), of the Z closing\n"
    "                   (\"z.clear.row.done#3\") or of the table engine (\"append:before-index\"),\n"
    "                   as a crash there would stop it\n"
    "  --stop-at NAME[#K]  instead: at the same points the process writes \"stopped|NAME\" and stops\n"
    "                   itself (SIGSTOP), as a till frozen there would, until it is continued\n"
    "  --wait-answers   a prompt with no queued answer waits for the next \"answer|\" line of the input\n"
    "  help             list the commands and end, without starting\n"
    "Starts as the till does, then reads one command per line from standard input and writes\n"
    "what the engine raised and \"= result\" or \"! Class: message\" per command. The command\n"
    "help lists every command.\n"
    "TCheckout.StartSale runs the sales form's Total: \"= true\" once its payment began (\"= false\"\n"
    "when it ended before), then the lines after it are the clerk's on the payment form, each\n"
    "answered, until TCheckout.Pay passes the checks at OK (it then answers how the Total ended:\n"
    "\"Booked\", \"Part paid\"...), TCheckout.CancelPayment (\"Cancelled\") or the end of input.\n"
    "TCheckout.Split there opens the split of the bill (\"=\" once its lists are filled): the\n"
    "TSplitLists commands that follow move the lines, TSplitLists.Accept takes them (its result;\n"
    "the lines paid now then have their own tender, whose Pay answers once they are booked and the\n"
    "rest is back) and TCheckout.CancelPayment refuses them (\"Cancelled\"); either way the tender\n"
    "of the sale is asked again, as on the payment form.\n"
    "Where the payment form would not list them, TCheckout.StartAmount|PartPay answers \"Refused:\n"
    "Part payment is not allowed\" (Options \"AllowPartPay\" off, or no split shown and no part\n"
    "payment yet) and TCheckout.Split \"Refused: Split sales are not allowed\" (Options\n"
    "\"SplitSales\" off) or \"Refused: The bill cannot be split in this payment\"; the tender stays.\n"
    "A TCheckout.Total whose tender is answered \"PartPay\" or \"Split\" so refused is \"Cancelled\".\n"
    "Outside that payment TCheckout.Pay, Split and CancelPayment answer \"Refused: No payment under way\".\n";

// The armed fault point of --kill-at or --stop-at ("stop " before the point's name) and the pass
// at which it strikes: the table engine's fault handler is a plain function, one for the process.
QByteArray killPoint;
int killPass = 1;

void atTestPoint(const char *point)
{
    const bool stop = killPoint.startsWith("stop ");
    const QByteArrayView name = QByteArrayView(killPoint).sliced(stop ? 5 : 0);
    if (name != point || --killPass != 0)
        return;
    if (!stop)
        std::raise(SIGKILL);
    const QByteArray line = "stopped|" + name.toByteArray() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    std::raise(SIGSTOP);
}

// The driver's output: whole lines on standard output, one at a time whichever thread writes.
class OutputLines {
public:
    void operator()(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
};

// Reads standard input while the event loop runs, so the server links keep working between
// commands; each complete line is one command. The end of input ends the program.
class CommandReader {
public:
    explicit CommandReader(SaleDriver &driver)
        : m_driver(driver), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readInput(); });
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            m_pending.append(buffer, n);
        if (m_waiting) {
            // A command waits for the next line (nextCommand): it runs it.
            m_ended = n <= 0;
            m_notifier.setEnabled(false);
            m_waiting->quit();
            return;
        }
        // Commands may run event loops of their own: no reading until this one is done.
        m_notifier.setEnabled(false);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0 && !ApplicationTerminating()) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            m_driver.execute(QString::fromUtf8(line));
        }
        if (n <= 0) {
            if (!m_pending.isEmpty() && !ApplicationTerminating())
                m_driver.execute(QString::fromUtf8(m_pending));
            m_pending.clear();
            QCoreApplication::exit(0);
            return;
        }
        m_notifier.setEnabled(true);
    }

public:
    // The next "answer|" line of the input, read now while a command waits (other lines stay for
    // after it); none at the end of input.
    std::optional<QString> waitAnswer()
    {
        for (;;) {
            qsizetype from = 0, end;
            while ((end = m_pending.indexOf('\n', from)) >= 0) {
                QByteArray line = m_pending.mid(from, end - from);
                if (line.endsWith('\r'))
                    line.chop(1);
                if (line.startsWith("answer|")) {
                    m_pending.remove(from, end + 1 - from);
                    return QString::fromUtf8(line.mid(7));
                }
                from = end + 1;
            }
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            m_pending.append(buffer, n);
        }
    }

    // The next command line, for a command that runs the lines after it itself; the event loop
    // runs while it waits, so the server links keep working. None at the end of input.
    std::optional<QString> nextCommand()
    {
        for (;;) {
            const qsizetype end = m_pending.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_pending.left(end);
                m_pending.remove(0, end + 1);
                return QString::fromUtf8(line);
            }
            if (m_ended || ApplicationTerminating()) {
                if (m_pending.isEmpty())
                    return std::nullopt;
                const QByteArray last = m_pending;
                m_pending.clear();
                return QString::fromUtf8(last);
            }
            QEventLoop wait;
            m_waiting = &wait;
            m_notifier.setEnabled(true);
            wait.exec();
            m_waiting = nullptr;
        }
    }

private:
    SaleDriver &m_driver;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
    QEventLoop *m_waiting = nullptr;
    bool m_ended = false;
};

// Every command table of the driver, the same whether the till is started or not (help).
// Printer: null for the listing of `help` only. Answers the opening of the sales screen.
std::function<void()> bindAll(SaleDriver &driver, DriverTill &till, SaleState &state, TillPaths &paths,
                              TPosMain &controller, TTableActions &tables, TMenuActions &menus,
                              DriverOutlets &outlets, TPosPrinter *printer, CursorSlot &cursor)
{
    BindHubFields(driver, state, paths);
    BindSaleEngine(driver, till);
    BindTenderTotals(driver, till);
    std::function<void()> openSalesScreen =
        BindPaymentSession(driver, till, tables, menus, outlets, BindSplitTransfer(driver, till, tables));
    BindCalc(driver, till);
    BindOffers(driver, till);
    BindDebtors(driver, till);
    BindShopper(driver, till);
    BindSaleController(driver, controller);
    BindItemEntry(driver, controller);
    BindMenus(driver, till, menus);
    BindParkedSales(driver, tables);
    BindPrinter(driver, till, printer);
    BindBackOffice(driver, till, cursor);
    BindConversions(driver, till);
    BindInvoiceStatus(driver, printer);
    BindReports(driver, till);
    BindDevices(driver, till, controller);
    BindReceiptReports(driver, till);
    BindEftPos(driver, till, printer);
    BindTablePlan(driver, till, tables, menus);
    BindPayouts(driver, till);
    BindDebtorPayments(driver, till);
    BindJournal(driver, till);
    BindSalesMenus(driver, tables);
    BindStoreOptions(driver, till);
    BindBackReports(driver, till);
    BindItemEditor(driver, till);
    BindPopupSearch(driver, till, controller);
    BindSetupPages(driver, till);
    BindDepartmentEditor(driver, till);
    BindHappyHourEditor(driver, till);
    BindOfferEditor(driver, till);
    BindSurchargeEditor(driver, till);
    BindShopperChooser(driver, till);
    BindHardware(driver, till);
    BindLinks(driver, till);
    BindLineEdits(driver, till, controller);
    BindMenuEditor(driver, till);
    BindStartMenus(driver, till);
    return openSalesScreen;
}

// The till's start-up without windows; false (with its error line printed) when it ended.
bool startUp(SaleDriver &driver, const QString &stateDir, const QDateTime &fixedNow, TillUi &ui,
             DriverTill &till, QObject &linkOwner, TillLinks &links, std::unique_ptr<TillModules> &modules,
             std::chrono::milliseconds retryBase)
{
    try {
        QString dataPath;
        if (!TillStartUp::ResolveDataPath(stateDir, {}, dataPath))
            throw DriverError(QStringLiteral("%1 has no usable data folder: Halcyon.cfg [Alias] POSPATH must "
                                             "name the folder of PosSetup.DBF and Server.INI [Store] Server "
                                             "the server")
                                  .arg(stateDir));
        TillSeams seams;
        seams.Ui = &ui;
        seams.Links = [&links] { return links; };
        // Printed once the printer is hosted; none before.
        seams.PrintBonusReceipt = [&till](const QStringList &Lines) {
            if (TPosPrinter *printer = till.Printer())
                PrintBonusReceipt(*printer, Lines);
        };
        // The layby and deposit receipts' preview: the driver's events.
        seams.DocumentHost = [&driver]() -> TDocumentHost * {
            static DriverDocumentHost host(driver);
            return &host;
        };
        seams.ReadyWhen = [&driver, &modules] {
            return driver.ask(
                QStringLiteral("Ready By"),
                modules->Foundation().Clock().Now().time().addSecs(15 * 60).toString(QStringLiteral("hh:mm")));
        };
        modules = std::make_unique<TillModules>(seams, dataPath);
        modules->Sale().SetRetryBase(retryBase);
        if (fixedNow.isValid())
            modules->Foundation().Clock().SetClock([fixedNow] { return fixedNow; });
        TillStartUp::StampVersion(modules->Foundation().Paths());
        till.Attach(modules.get());
        // Receipts of sales resumed at the store's opening already show as the driver's events.
        HostPrinter(driver, modules->Foundation().Clock(), modules->Printer());
        links = TillStartUp::MakeLinks(&linkOwner, modules->Foundation().Services());
        AssignLinkEvents(driver, links);
        // Nobody to ask: a lost link is tried again silently until it is back.
        for (TPosChat *link : {links.main, links.shopper}) {
            link->SetReconnect(TPosChat::TReconnect::Retry);
            link->SetReconnectBase(retryBase);
        }
        if (!TillStartUp::ConnectMain(*links.main))
            throw DriverError(QStringLiteral("no server at %1").arg(links.main->ServerName));
        if (ApplicationTerminating())
            throw DriverError(QStringLiteral("the start-up was ended"));
        TillStartUp::Hooks hooks;
        hooks.storeOpened = [&modules] { modules->StoreOpened(); };
        try {
            TillStartUp::OpenData(hooks, modules->Foundation().Data(), modules->Sale().State());
        } catch (const SilentAbort &) {
            if (!ApplicationTerminating())
                throw;
        }
        // Ended during the start-up (the server gone while the store opened): no commands run.
        if (ApplicationTerminating()) {
            const TDM *data = modules->Foundation().Data().DataModule();
            if (!links.main->Connected() || (data && data->ServerLost()))
                throw DriverError(QStringLiteral("no server at %1").arg(links.main->ServerName));
            throw DriverError(data && !data->EndedBy().isEmpty() ? data->EndedBy()
                                                                  : QStringLiteral("the start-up was ended"));
        }
        return true;
    } catch (...) {
        driver.write({SaleDriver::errorLine()});
        return false;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCommandLineParser parser;
    QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    QCommandLineOption stateDirOption(QStringLiteral("state-dir"), QString(), QStringLiteral("dir"));
    QCommandLineOption nowOption(QStringLiteral("now"), QString(), QStringLiteral("time"));
    QCommandLineOption killAtOption(QStringLiteral("kill-at"), QString(), QStringLiteral("point"));
    QCommandLineOption stopAtOption(QStringLiteral("stop-at"), QString(), QStringLiteral("point"));
    QCommandLineOption retryBaseOption(QStringLiteral("retry-base"), QString(), QStringLiteral("ms"));
    QCommandLineOption waitAnswersOption(QStringLiteral("wait-answers"));
    parser.addOptions(
        {helpOption, stateDirOption, nowOption, killAtOption, stopAtOption, retryBaseOption, waitAnswersOption});
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList positional = parser.parse(arguments) ? parser.positionalArguments()
                                                           : QStringList{QString()};
    if (positional == QStringList{QStringLiteral("help")}) {
        OutputLines output;
        SaleDriver driver(std::ref(output));
        DriverTill till;
        // No till started: the bindings only list their operations, over a sale engine in a folder
        // of its own, removed after.
        QTemporaryDir scratch;
        if (!scratch.isValid() || !QDir().mkpath(scratch.filePath(QStringLiteral("data")))) {
            std::fprintf(stderr, "saledrv: no temporary folder for the listing\n");
            return 1;
        }
        SetProgramFolder(scratch.path());
        TillLinkServer server([] { return TillLinks{}; });
        UnattendedUi ui;
        FoundationModules foundation(scratch.filePath(QStringLiteral("data")), server, ui);
        SaleModules sale(foundation, false);
        DriverOutlets outlets(driver);
        DriverSalesView view(driver);
        TSaleController listed(sale, view, outlets);
        CursorSlot cursor;
        bindAll(driver, till, sale.State(), foundation.Paths(), listed.Main, listed.Tables, listed.Menus, outlets,
                nullptr, cursor);
        driver.execute(QStringLiteral("help"));
        return 0;
    }
    if (!positional.isEmpty()) {
        std::fprintf(stderr, "saledrv: %s\n%s",
                     qPrintable(parser.errorText().isEmpty() ? QStringLiteral("unexpected arguments")
                                                              : parser.errorText()),
                     Usage);
        return 1;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    QDateTime fixedNow;
    if (parser.isSet(nowOption)) {
        fixedNow = QDateTime::fromString(parser.value(nowOption), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!fixedNow.isValid()) {
            std::fprintf(stderr, "saledrv: --now \"%s\" is no time of the form yyyy-mm-dd hh:nn:ss\n%s",
                         qPrintable(parser.value(nowOption)), Usage);
            return 1;
        }
    }

    std::chrono::milliseconds retryBase{1000};
    if (parser.isSet(retryBaseOption)) {
        bool ok = false;
        const int ms = parser.value(retryBaseOption).toInt(&ok);
        if (!ok || ms < 1) {
            std::fprintf(stderr, "saledrv: --retry-base \"%s\" is no number of milliseconds above 0\n%s",
                         qPrintable(parser.value(retryBaseOption)), Usage);
            return 1;
        }
        retryBase = std::chrono::milliseconds(ms);
        TPosChat::SetRetryBase(retryBase);
    }

    if (parser.isSet(killAtOption) && parser.isSet(stopAtOption)) {
        std::fprintf(stderr, "saledrv: --kill-at and --stop-at exclude each other\n%s", Usage);
        return 1;
    }
    if (parser.isSet(killAtOption) || parser.isSet(stopAtOption)) {
        const bool stop = parser.isSet(stopAtOption);
        const QString armed = parser.value(stop ? stopAtOption : killAtOption);
        bool ok = true;
        killPoint = armed.section(u'#', 0, 0).toLatin1();
        if (armed.contains(u'#'))
            killPass = armed.section(u'#', 1).toInt(&ok);
        if (!ok || killPass < 1 || killPoint.isEmpty()) {
            std::fprintf(stderr, "saledrv: --%s \"%s\" is no point of the form NAME[#K]\n%s",
                         stop ? "stop-at" : "kill-at", qPrintable(armed), Usage);
            return 1;
        }
        if (stop)
            killPoint.prepend("stop ");
        dbf::setTestPointHandler(atTestPoint);
    }

    // One program per state folder: the till and this driver exclude each other.
    InstanceLock instance(InstanceLock::tillFileName(), true);
    QString why;
    const QString stateDir =
        TillStartUp::LockStateFolder(parser.value(stateDirOption), instance, QStringLiteral("saledrv"), &why);
    if (stateDir.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }

    // The report invoice's pages need fonts: a GUI application without windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("saledrv"));
    SetProgramFolder(stateDir);
    CrashReport::install(QStringLiteral("saledrv"), CrashReport::Style::PerEvent);
    CrashReport::setFolder(stateDir + QStringLiteral("/Debug"));

    OutputLines output;
    SaleDriver driver(std::ref(output));
    DriverPrompter prompter(driver);
    setPrompter(&prompter);

    int rc = 2;
    {
        QObject linkOwner;
        TillLinks links;
        DriverTill till;
        DriverUi ui(driver, till, [&links] { return links; });
        {
            // Freed before the links go: the data modules reach the server through them.
            std::unique_ptr<TillModules> modules;
            if (startUp(driver, stateDir, fixedNow, ui, till, linkOwner, links, modules, retryBase)) {
                FoundationModules &foundation = modules->Foundation();
                SaleModules &sale = modules->Sale();
                TillPaths &paths = foundation.Paths();
                // The sale controller, as the sales form holds it, over a view of plain texts, and
                // the print-job component as the print form holds it.
                DriverSalesView view(driver);
                // With its table operations and its menu actions (over the touch menus when the till
                // has them).
                DriverOutlets outlets(driver);
                TSaleController saleController(sale, view, outlets);
                view.SetMenus(saleController.Menus);
                TPosMain &controller = saleController.Main;
                TPosPrinter &printer = modules->Printer();
                // Goes before the modules: its cursor holds a table of the data module.
                CursorSlot cursor;
                const std::function<void()> openSalesScreen =
                    bindAll(driver, till, sale.State(), paths, controller, saleController.Tables,
                            saleController.Menus, outlets, &printer, cursor);
                AssignControllerEvents(driver, controller);
                StartSalesView(controller, view);
                HostValidationSlip(driver, printer);
                // Dockets and the shopper's bonus receipt go to the printer from now on.
                till.AttachPrinter(&printer);
                // A parked table's kitchen items print as on the till's sales form.
                outlets.Printer = &printer;
                // The terminal's print server, as the till starts it: this terminal's printers of
                // PRNTPORT.DBF on the devices of Ports.ini.
                TPrinterPorts &ports = modules->PrintServer();
                {
                    TPrintServerSettings &settings = ports.Settings();
                    settings.DataFolder = paths.DataPath;
                    settings.PrintFolder = paths.GetPrintPath();
                    settings.PortId = foundation.Store().GetStoreNumber() + paths.TermID;
                    settings.RequestPath = links.main->RequestPath();
                    TPortMap::SetFolder(paths.GetExePath());
                    ports.StartPrinters();
                }
                // Print-job notices reach the print server too.
                till.AttachPorts(&ports);
                DriverPriceEnquiry enquiry(driver);
                controller.PriceEnquiry = &enquiry;
                // The table label of the sale's table name is the controller's.
                modules->Sale().SetTableLabel(&controller);
                // The sales screen opens as the window's does: a new sale, or the part-paid one
                // the till left.
                try {
                    openSalesScreen();
                } catch (...) {
                    driver.write({SaleDriver::errorLine()});
                }
                driver.write({QStringLiteral("= ready")});
                CommandReader reader(driver);
                if (parser.isSet(waitAnswersOption))
                    driver.WaitAnswer = [&reader] { return reader.waitAnswer(); };
                driver.NextCommand = [&reader] { return reader.nextCommand(); };
                rc = app.exec();
                driver.WaitAnswer = {};
                driver.NextCommand = {};
                till.AttachPorts(nullptr);
                ports.StopAll();
                till.AttachPrinter(nullptr);
                modules->Sale().SetTableLabel(nullptr);
            }
            till.Attach(nullptr);
        }
        for (TPosChat *link : {links.main, links.shopper})
            if (link)
                link->Disconnect();
    }
    setPrompter(nullptr);
    FreeConfig();
    return rc;
}
