// The item editor over 100,000 generated items of store 100, same run:
// - number find: TPLUEdit::GoToNumber (PLNUL seek, visibility, record read) against the DBF engine's
//   raw seek of the same keys with a field read; median of 1,000 finds each, ratio <= 2;
// - "?text" matching 1 % into the caption list against a raw walk of every row with the same test,
//   ratio <= 1.5; "?" alone (every item) under 1 s.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "core/Cp1252.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "support/till/TillData.h"
#include "till/backoffice/data/ItemNotices.h"
#include "till/backoffice/data/PLUEdit.h"
#include "till/foundation/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/UnattendedUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace norvik;

namespace {

constexpr int Items = 100000;
constexpr int Finds = 1000;

class BenchUi : public UnattendedUi {
public:
    QString Answer;
    void YieldFor(int) override {}
    bool MessageOk(const QString &, const QString &) override { return true; }
    QString KeyBoardText(const QString &, int, const QString &) override { return Answer; }
};

class NoServer : public TillServer {
public:
    bool SendQuery(TRxTx &, int) override { return true; }
    bool Tx(const QString &, int, bool) override { return true; }
    bool ServerConnected() override { return false; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }
};

QString number(int i)
{
    return QString::number(100000 + (i * 7919) % Items);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    const QString data = dir.path() + "/data";
    QDir().mkpath(prog);
    test::writeTillData(data);
    SetProgramFolder(prog);
    {
        QFile cfg(prog + "/Halcyon.cfg");
        cfg.open(QIODevice::WriteOnly);
        cfg.write(("[Alias]\r\nPOSPATH=" + data + "/\r\n").toLocal8Bit());
    }
    const auto local = [&](const QString &name) { return LocalPath(data + "/" + name); };
    std::vector<std::string> indexFiles;
    for (const IndexSpec &ix : PluIndexes())
        indexFiles.push_back(local(QString::fromLatin1(ix.stem) + "100.NTX"));
    {
        std::printf("filling %d items ...\n", Items);
        dbf::NtxTable t;
        t.open(local("PLU__100.DBF"), dbf::DbfTable::OpenMode::Exclusive);
        for (int i = 0; i < Items; ++i) {
            t.table().append();
            t.table().setText("PLU_NUM", number(i).rightJustified(16).toStdString());
            // One caption in a hundred holds "ZQX".
            t.table().setText("CAPTION", (i % 100 == 0 ? "Item ZQX " : "Item ") + std::to_string(i));
            t.table().setText("PRICE1", "1.00");
            t.table().post();
        }
        for (const IndexSpec &ix : PluIndexes())
            t.createIndex(local(QString::fromLatin1(ix.stem) + "100.NTX"), ix.key);
        t.close();
    }

    bench::BenchServices pieces;
    NoServer server;
    BenchUi ui;
    const TillServices till = pieces.With(server, ui);
    TIni ini(till, prog);
    ini.SetFileName(data + "/Tillex.INI");
    TLIni lini(till, prog);
    lini.SetFileName(prog + "/TillexL.INI");
    TStore store(ini, lini, till);
    store.SetStoreNumber("100");
    TDM dm(till, &store, &ini);
    ItemNotices notices(dm, store, server);
    TPLUEdit edit(TPLUEdit::Parts{dm, store, ini, ui, notices, {}});
    edit.Open();

    dbf::NtxTable raw;
    raw.open(local("PLU__100.DBF"));
    raw.attach(indexFiles);
    raw.setOrder("PLNUL100");

    bool ok = true;
    std::vector<double> engineTimes, rawTimes;
    int i = 0;
    bench::alternate(
        50, Finds,
        [&] {
            const QString n = number((i * 31) % Items);
            const auto start = bench::Clock::now();
            ok = edit.GoToNumber(n) && ok;
            (void)edit.Get("CAPTION");
            engineTimes.push_back(bench::micros(bench::Clock::now() - start));
        },
        [&] {
            const QString n = number((i++ * 31) % Items);
            const auto start = bench::Clock::now();
            ok = raw.seek(Cp1252::fromUnicode(n.rightJustified(16)).toStdString()) && ok;
            (void)raw.table().text("CAPTION");
            rawTimes.push_back(bench::micros(bench::Clock::now() - start));
        },
        [&] {
            engineTimes.clear();
            rawTimes.clear();
        });
    if (!ok) {
        std::printf("a number was not found\n");
        return 1;
    }
    const double findEngine = bench::median(engineTimes), findRaw = bench::median(rawTimes);
    std::printf("find     engine %8.1f us  baseline %8.1f us  ratio %5.2f (limit 2.0)\n", findEngine, findRaw,
                findEngine / findRaw);
    ok = findEngine / findRaw <= 2.0;

    std::size_t listed = 0, walked = 0;
    const auto [search, scan] = bench::bestOf(
        5,
        [&] {
            ui.Answer = "?zqx";
            edit.Find();
            listed = std::size_t(edit.CaptionList().size());
        },
        [&] {
            dbf::DbfTable t;
            t.open(local("PLU__100.DBF"), dbf::DbfTable::OpenMode::ReadOnly);
            QStringList found;
            const std::uint32_t count = t.recordCount();
            for (std::uint32_t n = 1; n <= count; ++n) {
                t.goTo(n);
                const QString caption = Cp1252::toUnicode(QByteArray::fromStdString(t.text("CAPTION"))).trimmed();
                if (caption.toUpper().contains(QLatin1String("ZQX")))
                    found << Cp1252::toUnicode(QByteArray::fromStdString(t.text("PLU_NUM"))).trimmed() + u'=' + caption;
            }
            walked = std::size_t(found.size());
        });
    if (listed != std::size_t(Items / 100) || walked != listed) {
        std::printf("listed %zu, walked %zu\n", listed, walked);
        return 1;
    }
    ok = bench::reportRatio("caption", search, scan, 1.5) && ok;
    ui.Answer = "?";
    const double all = bench::timed([&] { edit.Find(); });
    std::printf("\"?\" alone: %zu items in %.3f s (limit 1 s)\n", std::size_t(edit.CaptionList().size()), all);
    ok = all < 1.0 && ok;
    edit.Close();
    return ok ? 0 : 1;
}
