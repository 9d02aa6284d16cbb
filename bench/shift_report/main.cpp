// The shift report over a journal of 100,000 transactions, 20,000 of them this terminal's since its
// last Z: the whole report (scan, new number from the real server, job written and submitted, no
// preview, its own X row) against a raw read of the same records and fields through the table
// engine, in the same run. Prints both best times and their ratio (target at most 2).
#include "BenchServices.h"
#include "BenchTiming.h"
#include "core/Halcyon.h"
#include "core/IniFile.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "support/TestClient.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/ShiftReport.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>

using namespace norvik;
using namespace norvik::bench;

namespace {

const int Rows = sized(100000, 3000);
// The last Z of terminal 001 stands at this record; after it every third row is the terminal's.
const int LastZ = sized(40000, 1200);

std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

bool writePrinter(const QString &data)
{
    dbf::DbfTable t;
    t.open(local(data + "/PRNTPORT.DBF"));
    t.append();
    t.setText("FILENAME", "PRN");
    t.setText("PORTDESC", "Receipt printer");
    t.setText("PORTID", "100999");
    t.post();
    return true;
}

// The journal: sales of four terminals and two drawers, the last Z of terminal 001 at LastZ.
void writeJournal(const QString &data)
{
    dbf::NtxTable heads;
    heads.open(local(data + "/POSHEAD.DBF"), dbf::DbfTable::OpenMode::Exclusive);
    dbf::DbfTable &t = heads.table();
    const char *const types[] = {"PUR", "PUR", "PUR", "CHG", "LBY", "PO", "DPY"};
    int mine = 0;
    for (int i = 1; i <= Rows; ++i) {
        t.append();
        const bool after = i > LastZ;
        const bool own = after ? (i % 3 == 0 && mine < 20000) : i % 4 == 0;
        mine += after && own;
        t.setText("NUMBER", QByteArray::number(i).rightJustified(9, ' ').toStdString());
        t.setText("TERMINAL", own || i == LastZ ? "001" : (i % 2 ? "002" : "003"));
        t.setText("STORNUM", "100");
        t.setText("TR_TYPE", i == LastZ ? "Z" : types[i % 7]);
        t.setText("INVDATE", "20241214");
        t.setText("DRAWER", i % 5 == 0 ? "BAR" : "");
        t.setNumber("INVTOTAL", 1000 + i % 977, 2);
        t.setNumber("CASH_AMT", 1500 + i % 13, 2);
        t.setNumber("CHANGE_AMT", 500, 2);
        t.setNumber("CCARD1_AMT", i % 11, 2);
        t.setNumber("FS_AMT", i % 3, 2);
        t.post();
    }
    for (const TableIndexes &index : GeneralIndexes())
        if (index.table == "POSHEAD.DBF")
            for (const IndexDef &i : index.indexes)
                heads.createIndex(local(data + "/" + QString::fromStdString(i.file)), i.key, i.forCondition);
}

// What the raw read adds up, so that it reads what the report reads.
struct RawTotals {
    std::int64_t sum = 0;
    int count = 0;
};

// The records after the last Z, in record order, with the fields the report reads.
RawTotals rawRead(const QString &data)
{
    dbf::DbfTable t;
    t.open(local(data + "/POSHEAD.DBF"));
    const char *const names[] = {"TERMINAL", "STORNUM", "DRAWER",     "NUMBER",     "INVTOTAL",   "TR_TYPE",
                                 "CASH_AMT", "CHANGE_AMT", "CASHOUT", "CCARD1_AMT", "CCARD2_AMT", "CCARD3_AMT",
                                 "CCARD4_AMT", "CCARD5_AMT", "CCARD6_AMT", "CHQ_AMT", "FS_AMT",   "VOUCH_AMT"};
    int at[18];
    for (int i = 0; i < 18; ++i)
        at[i] = t.fieldIndex(names[i]);
    RawTotals totals;
    t.goTo(LastZ);
    for (t.skip(1); !t.eof(); t.skip(1)) {
        if (t.raw(at[0]) != "001" || t.raw(at[1]) != "100")
            continue;
        ++totals.count;
        totals.sum += std::int64_t(t.raw(at[2]).size() + t.raw(at[3]).size() + t.raw(at[5]).size());
        for (int i = 4; i < 18; ++i)
            if (i != 5)
                totals.sum += t.number(at[i]).scaled(4);
    }
    return totals;
}

class QuietUi : public UnattendedUi {
public:
    // "Clear the Sales Journal ?": No, so every run reports the same transactions.
    bool MessageYesNo(const QString &, const QString &) override { return false; }
    void BugTrack(const QString &line) override { std::fprintf(stderr, "%s\n", qPrintable(line)); }
    void YieldFor(int ms) override
    {
        QThread::msleep(ulong(std::min(ms, 20)));
        QCoreApplication::processEvents();
    }
};

class NoPreview : public TDocumentHost {
public:
    void PreviewCleared() override {}
    void PreviewShown() override {}
    void PreviewShownModally() override {}
    QDate AskStartDate() override { return QDate(); }
};

} // namespace

int main(int argc, char *argv[])
try {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : sized(5, 1);

    QTemporaryDir folder;
    const QString data = folder.path() + "/data";
    const QString prog = folder.path() + "/prog";
    QDir().mkpath(data);
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    FreeConfig();
    test::ServerProcess server;
    writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
    if (!test::ServerProcess::makeDataFolder(data) || !server.start()) {
        std::fprintf(stderr, "shift_report: the server did not start\n");
        return 1;
    }
    // The server made the general tables: the journal and the printer go in now.
    writeJournal(data);
    writePrinter(data);
    Halcyon::writePosPath(prog, data);

    int failures = 0;
    {
        QuietUi ui;
        BenchServices pieces;
        TPosChat *link = nullptr;
        TillLinkServer links([&link] { return TillLinks{link, nullptr}; });
        TPosChat chat(nullptr, pieces.With(links, ui));
        link = &chat;
        TillSeams seams;
        seams.Ui = &ui;
        seams.Links = [&chat] { return TillLinks{&chat, nullptr}; };
        TillModules modules(seams, data);
        FoundationModules &foundation = modules.Foundation();
        chat.OnRxProgress = [](const QString &) {};
        chat.OnEndProgress = [] {};
        chat.OnDisconnect = [] {};
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.base());
        if (!chat.ConnectToServer()) {
            std::fprintf(stderr, "shift_report: the link did not connect\n");
            return 1;
        }
        foundation.Data().OpenDataModules();
        foundation.Paths().TermID = QStringLiteral("001");
        foundation.Store().SetPrintPort(1, QStringLiteral("PRN"));
        foundation.Store().SetPrintOutput(1, QStringLiteral("Printer"));
        foundation.Ini().WriteString(QStringLiteral("Reports"), QStringLiteral("zRepLastTr001"),
                                     QString::number(LastZ));
        modules.Sale().Clerk().Name = QStringLiteral("JOHN");
        TPosPrinter &printer = modules.Printer();
        // No preview: output 1 is the printer alone.
        printer.OnAddToMemo = [](const QByteArray &) {};
        printer.OnShowPreview = [] {};
        printer.OnHidePreview = [] {};
        // No cash drawer on this terminal (the site has no store tables).
        printer.ClerkDrawer = [] { return QString(); };
        NoPreview host;

        RawTotals raw;
        const auto report = [&] {
            try {
                TShiftReport(printer, host).Print();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "shift_report: %s\n", e.what());
                ++failures;
            }
        };
        const auto baseline = [&] { raw = rawRead(data); };
        report();
        baseline();
        const auto [engine, plain] = bestOf(runs, report, baseline);
        std::printf("shift_report: %d journal rows, %d read of terminal 001 after its last Z; best of %d runs, "
                    "%d failures\n",
                    Rows, raw.count, runs, failures);
        const bool within = reportRatio("shift", engine, plain, 2.0);
        const int jobs = int(QDir(data + "/Print").entryList({"PRN.*"}, QDir::Files).size());
        std::printf("  %d report jobs spooled\n", jobs);
        if (!within)
            ++failures;
        chat.Disconnect();
    }
    server.stop();
    FreeConfig();
    SetProgramFolder(QString());
    return failures ? 1 : 0;
} catch (...) {
    return norvik::bench::endedBy();
}
