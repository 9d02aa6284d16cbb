// The receipt of a 20-line cash sale, from the print call of finalisation to the server's answer to
// PRINT¦PRINT, against the real server on loopback; alternated with raw blocking
// connect/NOW/reply/close round trips to the same server. Prints both medians and their ratio.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "core/IniFile.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "support/TestClient.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace norvik;
using namespace norvik::bench;

namespace {

bool writePrinter(const QString &data)
{
    const std::string path = QFile::encodeName(data + "/PRNTPORT.DBF").toStdString();
    // Each entry gives name, type, width and decimals of a column.
    dbf::DbfTable::create(path,
                          {"FILENAME;C;8;0", "PORTTYPE;C;1;0", "PORTNAME;C;5;0", "PORTDESC;C;40;0",
                           "PORTPATH;C;80;0", "PORTSTATUS;C;1;0", "PORTPAR1;C;10;0", "PORTPAR2;C;10;0",
                           "PORTID;C;10;0", "REDIR;C;8;0"},
                          true);
    dbf::DbfTable t;
    t.open(path);
    t.append();
    // This name ties the setup together: main selects it as the store's print port and later asks
    // for the next job under it.
    t.setText("FILENAME", "PRN");
    t.setText("PORTDESC", "Receipt printer");
    t.setText("PORTID", "100001");
    t.post();
    return true;
}

// Errors counted as the till reports them; a yield lets the link's replies in.
class ReceiptUi : public UnattendedUi {
public:
    // The counter belongs to main and is held by reference, so it must outlive this object. Main
    // declares it outside the block that holds the UI and reads it after that block has ended.
    explicit ReceiptUi(int &errors) : m_errors(errors) {}
    void BugTrack(const QString &line) override
    {
        // The print call's outcome is not examined by its caller, so a problem reported here is
        // what turns a failed receipt into a failing exit code.
        std::fprintf(stderr, "%s\n", qPrintable(line));
        ++m_errors;
    }
    void YieldFor(int ms) override
    {
        // Long yields are cut to 20 ms, which bounds how much pure sleeping a single yield can add
        // to a measured receipt.
        QThread::msleep(ulong(std::min(ms, 20)));
        QCoreApplication::processEvents();
    }

private:
    int &m_errors;
};

void fillSale(TSell &sale, TPosMoney &money)
{
    // Clearing first makes the sale hold exactly the lines added below, even if it is filled
    // again.
    sale.Clear();
    for (int i = 1; i <= 20; ++i) {
        TISell line(&sale);
        line.SetCode(QString::number(1000 + i));
        line.DESCR = QStringLiteral("Item number %1").arg(i);
        line.QTY = Currency::fromInt(1 + i % 3);
        line.SetPrice(0, Currency::parse("2.50"));
        line.PRTPRICE = true;
        line.TAX = 1;
        sale.AddItem(line);
    }
    money.SetItemsTotal(Currency::parse("100.00"));
    money.SetSaleTotal(Currency::parse("100.00"));
    // Cash equals the sale total, so the sale is paid exactly.
    money.SetCash(Currency::parse("100.00"));
}

} // namespace

int main(int argc, char *argv[])
try {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : sized(200, 5);

    QTemporaryDir folder;
    const QString data = folder.path() + "/data";
    const QString prog = folder.path() + "/prog";
    QDir().mkpath(data);
    QDir().mkpath(prog);
    // The program folder is set before any till object is built, and is reset at the end, when the
    // temporary folder is about to be removed.
    SetProgramFolder(prog);
    FreeConfig();
    // The printer table is written only if the data folder could be made, and both happen before
    // the server starts.
    if (!test::ServerProcess::makeDataFolder(data) || !writePrinter(data)) {
        std::fprintf(stderr, "receipt_submit: no data folder\n");
        return 1;
    }
    test::ServerProcess server;
    // The server's configuration is pointed at the same data folder that TillModules receives
    // below, so both work on the same files. It has to be written before the start.
    writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
    if (!server.start()) {
        std::fprintf(stderr, "receipt_submit: the server did not start\n");
        return 1;
    }

    // Declared outside the block so that the count survives the link, the modules and the UI, all
    // of which are gone when the exit code is formed.
    int errors = 0;
    {
        ReceiptUi ui(errors);
        // The link outlives the modules, on services of its own.
        bench::BenchServices pieces;
        // The chat needs the link server to be constructed, and the link server hands out the
        // chat. The pointer breaks this circle: the lambda holds it by reference, so lookups give
        // null until it is set just after the chat exists.
        TPosChat *link = nullptr;
        TillLinkServer links([&link] { return TillLinks{link, nullptr}; });
        TPosChat chat(nullptr, pieces.With(links, ui));
        link = &chat;
        TillSeams seams;
        seams.Ui = &ui;
        // The modules receive the address of the UI and a lambda that refers to the chat. Both are
        // declared earlier in the block, so they are destroyed only after the modules.
        seams.Links = [&chat] { return TillLinks{&chat, nullptr}; };
        TillModules modules(seams, data);
        FoundationModules &foundation = modules.Foundation();
        SaleModules &sale = modules.Sale();
        chat.OnRxProgress = [](const QString &) {};
        chat.OnEndProgress = [] {};
        chat.OnDisconnect = [] {};
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.base());
        if (!chat.ConnectToServer()) {
            std::fprintf(stderr, "receipt_submit: the link did not connect\n");
            return 1;
        }
        TPosPrinter &printer = modules.Printer();
        TPreviewRecorder preview;
        preview.Attach(printer);
        // The port name must match the FILENAME value stored by writePrinter.
        foundation.Store().SetPrintPort(1, QStringLiteral("PRN"));
        foundation.Store().SetPrintOutput(1, QStringLiteral("Printer"));
        sale.Clerk().Name = QStringLiteral("JOHN");
        foundation.Paths().TermID = QStringLiteral("001");
        // A fixed date and time keeps the receipt the same from one run of the benchmark to the
        // next.
        sale.State().StampTime(QDateTime(QDate(2024, 12, 14), QTime(10, 30)));
        // The sale is filled once and printed again on each pass, so filling it is not part of any
        // sample.
        fillSale(sale.Sale(), sale.Money());

        std::vector<double> receipt, raw;
        auto viaReceipt = [&] {
            const auto t0 = Clock::now();
            // The sample ends when this call returns; collecting the job comes after the time has
            // been recorded.
            printer.PrintInvoice(QStringLiteral("000001234"), false, false, 1, false);
            receipt.push_back(micros(Clock::now() - t0));
            // The terminal's print server takes the job (untimed), so the spool never fills.
            TRxTx rx;
            // The hex escapes end where they should because N and P are not hex digits. A letter
            // from A to F or a digit directly after A6 would be absorbed into the escape.
            rx.AddLine("PRINT\xA6NEXT\xA6PRN");
            // The file is deleted only when the query succeeded and the reply names one. With an
            // empty name the path would be the print folder itself.
            if (chat.SendQuery(rx, 3) && !rx.GetValue("PRINT").isEmpty())
                QFile::remove(foundation.Paths().GetPrintPath() + QString::fromLatin1(rx.GetValue("PRINT")));
        };
        auto viaRaw = [&] {
            const auto t0 = Clock::now();
            // An empty reply is the only sign of failure looked at here; the content of the answer
            // is not checked.
            if (test::Client::request(server.base() + 1, {"NOW"}).isEmpty())
                ++errors;
            raw.push_back(micros(Clock::now() - t0));
        };
        // Both lists are emptied by the last lambda, so earlier passes do not weigh on the
        // medians. Errors from those passes remain counted.
        alternate(sized(10, 1), n, viaReceipt, viaRaw, [&] {
            receipt.clear();
            raw.clear();
        });
        const double receiptMedian = median(receipt);
        const double rawMedian = median(raw);
        std::printf("receipt_submit: %d receipts of a 20-line cash sale and %d NOW round trips, %d errors\n",
                    n, n, errors);
        std::printf("  receipt print to PRINT|PRINT answer median %.1f us\n", receiptMedian);
        std::printf("  raw connect/NOW/reply/close median %.1f us\n", rawMedian);
        // For example, 1,200 us against 200 us prints 6.00. A ratio above the target does not fail
        // the run, as only errors affect the exit code.
        std::printf("  ratio %.2f (target at most 8)\n", rawMedian > 0 ? receiptMedian / rawMedian : 0.0);
        // The link is closed by hand while the modules and the UI still exist, and before the
        // server is stopped.
        chat.Disconnect();
    }
    server.stop();
    // These calls come after the block has ended, so no till object is left when the configuration
    // and the folder are reset.
    FreeConfig();
    SetProgramFolder(QString());
    return errors ? 1 : 0;
} catch (...) {
    return norvik::bench::endedBy();
}
