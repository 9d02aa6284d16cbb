// Another till or the back office working on the shared offers table, started by the offers tests:
//   apply <program folder> <data folder> <n>  a till repricing a sale of one M1 line n times, then
//                                              printing the ids of its last load
//   disc <offers.dbf>                          changes DISC (+0.01, 100 back to 0, rows in turn),
//                                              each under the row's lock, printing "changing"
//                                              after the first, until its next input line; then
//                                              the number of changes per row
// Prints "ready" once set up and starts when it reads a line from standard input.
#include "dbf/DbfTable.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace norvik;

namespace {

void ready()
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

int apply(const QString &prog, const QString &data, int n)
{
    SetProgramFolder(prog);
    test::TestServices till;
    SaleState state;
    const SaleServices services{till.Services(), state};
    // Boxes go to stderr; questions are answered no.
    till.Ui.OnAsked = [](const QString &name, const QStringList &args) -> std::optional<QString> {
        if (name == u"MessageOk") {
            std::fprintf(stderr, "box: %s\n", qPrintable(args.value(1)));
            return QStringLiteral("true");
        }
        if (name == u"MessageYesNo")
            return QStringLiteral("false");
        return std::nullopt;
    };
    till.Server.OnTx = [](const QString &, int, bool) { return true; };
    TIni ini(till.Services(), prog);
    ini.SetFileName(data + "/Tillex.INI");
    TLIni lini(till.Services(), prog);
    lini.SetFileName(prog + "/TillexL.INI");
    TStore store(ini, lini, till.Services());
    TDM dm(till.Services(), &store, nullptr);

    TSell sale;
    sale.Ini = &ini;
    sale.Store = &store;
    sale.Services = &services;
    TISell line(&sale);
    line.SetCode("ITEM");
    line.MIX = "M1";
    line.QTY = Currency::fromInt(1);
    line.LEVEL = 1;
    line.SetPrice(1, Currency::fromInt(1));
    sale.AddItem(line);

    TPosOffer offers(dm, state, till.Clock, store, sale);
    ready();
    for (int i = 0; i < n; ++i)
        offers.ApplyOffers();
    QString ids;
    for (const auto &o : offers.Offers)
        ids += o->OFFERID + u' ';
    std::printf("%s\n", qPrintable(ids.trimmed()));
    return 0;
}

int disc(const char *path)
{
    dbf::DbfTable table;
    table.open(path, dbf::DbfTable::OpenMode::Shared);
    const std::uint32_t rows = table.recordCount();
    ready();
    std::atomic<bool> stop{false};
    std::thread reader([&stop] {
        std::string line;
        std::getline(std::cin, line);
        stop = true;
    });
    std::vector<long> counts(rows, 0);
    for (std::uint32_t i = 0; !stop; ++i) {
        const std::uint32_t rec = 1 + i % rows;
        table.goTo(rec);
        while (!table.tryLockRecord(rec))
            std::this_thread::yield();
        Currency value = Currency::parse(table.text("DISC")) + Currency::parse("0.01");
        if (value >= Currency::fromInt(100))
            value = Currency();
        table.edit();
        table.setNumber("DISC", value.raw() / 100, 2);
        table.post();
        table.unlockRecord(rec);
        ++counts[rec - 1];
        if (i == 0) {
            std::puts("changing");
            std::fflush(stdout);
        }
    }
    reader.join();
    for (long c : counts)
        std::printf("%ld ", c);
    std::puts("");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "apply" && argc == 5)
            return apply(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         std::atoi(argv[4]));
        if (mode == "disc" && argc == 3)
            return disc(argv[2]);
        std::fputs("usage: till_offers_peer apply <program folder> <data folder> <n> | disc <offers.dbf>\n",
                   stderr);
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "till_offers_peer: %s\n", e.what());
        return 1;
    }
}
