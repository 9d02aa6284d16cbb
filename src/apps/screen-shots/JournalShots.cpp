// The electronic journal for review: a sale with part payments, the media change tab and a pay-out
// record, over a scratch data folder.

#include "core/Halcyon.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/reports/Journal.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/modules/SaleModules.h"

#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>

using namespace norvik;

namespace {

class ShotHost : public TDocumentHost {
public:
    void PreviewCleared() override {}
    void PreviewShown() override {}
    void PreviewShownModally() override {}
    QDate AskStartDate() override { return {}; }
};

void addRows(const std::string &path, const std::vector<std::vector<std::pair<const char *, const char *>>> &rows)
{
    dbf::DbfTable t;
    t.open(path, dbf::DbfTable::OpenMode::Exclusive);
    for (const auto &row : rows) {
        t.append();
        for (const auto &[field, value] : row)
            t.setText(field, value);
        t.post();
    }
}

// The indexes of file over its rows.
void indexes(const QString &data, const char *file, const std::vector<std::pair<std::string, std::string>> &keys)
{
    dbf::NtxTable t;
    t.open((data + QLatin1Char('/') + QLatin1String(file)).toStdString(), dbf::DbfTable::OpenMode::Exclusive);
    for (const auto &[ntx, key] : keys)
        t.createIndex((data + QLatin1Char('/') + QString::fromStdString(ntx)).toStdString(), key, {});
    t.close();
}

std::vector<std::pair<std::string, std::string>> generalKeys(const char *table)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const TableIndexes &t : GeneralIndexes())
        if (t.table == table)
            for (const IndexDef &i : t.indexes)
                out.emplace_back(i.file, i.key);
    return out;
}

} // namespace

void shootJournal(const std::function<void(const QPixmap &, const QString &)> &save)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QString prog = dir.path() + QStringLiteral("/prog");
    QDir().mkpath(data);
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    FreeConfig();
    for (const TableDef &def : GeneralTableDefs())
        CreateTable(def, (data + QLatin1Char('/') + QString::fromStdString(def.file)).toStdString(), true);
    for (const TableDef &def : StoreTableDefs())
        CreateTable(def, (data + QLatin1Char('/') + QString::fromStdString(def.fileFor("100"))).toStdString(), true);
    const char *const cash = TenderCatalogue::Cash().HeadAmount;
    const char *const card = TenderCatalogue::ByCard(1)->HeadAmount;
    addRows((data + QStringLiteral("/POSHEAD.DBF")).toStdString(),
            {{{"NUMBER", "      101"}, {"TR_TYPE", "PUR"}, {"INVDATE", "20250304"}, {"TRN_TIME", "12:30"},
              {"CLERK", "1"}, {"INVTOTAL", "42.50"}, {cash, "22.50"}, {card, "20.00"}},
             {{"NUMBER", "      102"}, {"TR_TYPE", "PO"}, {"INVDATE", "20250304"}, {"TRN_TIME", "12:45"},
              {"CLERK", "1"}, {cash, "15.00"}, {"COMMENT", "Milk delivery"}, {"CUSTOMER", "OTC"}}});
    addRows((data + QStringLiteral("/POSLINE.DBF")).toStdString(),
            {{{"TRSNUM", "      101"}, {"CODE", "A1"}, {"DESC", "Flat white"}, {"QTY", "2"}, {"PRICE", "5.25"},
              {"CLERK", "1"}, {"TIME", "1230"}},
             {{"TRSNUM", "      101"}, {"CODE", "B7"}, {"DESC", "Club sandwich"}, {"QTY", "1"}, {"PRICE", "32.00"},
              {"CLERK", "1"}, {"TIME", "1230"}},
             {{"TRSNUM", "      101"}, {"DESC", "Cash"}, {"PRICE", "22.50"}, {"CLERK", "1"}, {"TIME", "1230"},
              {"PSTATUS", "PP"}},
             {{"TRSNUM", "      101"}, {"DESC", "Card"}, {"PRICE", "20.00"}, {"CLERK", "1"}, {"TIME", "1231"},
              {"PSTATUS", "PP"}}});
    addRows((data + QStringLiteral("/TRSUM100.DBF")).toStdString(),
            {{{"CATEG", "5"}, {"NUMBR", "    1"}, {"DESCRIP", "Ann"}}});
    std::vector<std::pair<std::string, std::string>> trsum;
    for (const IndexSpec &i : TrSumIndexes())
        trsum.emplace_back(std::string(i.stem) + "100.NTX", i.key);
    indexes(data, "TRSUM100.DBF", trsum);
    indexes(data, "POSHEAD.DBF", generalKeys("POSHEAD.DBF"));
    indexes(data, "POSLINE.DBF", generalKeys("POSLINE.DBF"));
    Halcyon::writePosPath(prog, data);
    {
        UnattendedUi quiet;
        TillSeams seams;
        seams.Ui = &quiet;
        seams.Links = [] { return TillLinks{}; };
        TillModules modules(seams, data);
        modules.Foundation().Data().OpenDataModules();
        ShotHost host;
        TPosPrinter printer(modules.Foundation(), modules.Sale());
        const TfJournal::TParts parts{modules.Sale(), printer, host, [](bool) { return false; }, {}};
        TfJournal::ShowJournal(parts, nullptr, [&save](TfJournal &form) {
            form.resize(900, 600);
            form.BackClick();
            save(form.grab(), QStringLiteral("journal_sale.png"));
            form.PC->setCurrentWidget(form.TS_Media);
            save(form.grab(), QStringLiteral("journal_media_change.png"));
            form.PC->setCurrentWidget(form.TS_Journal);
            form.ForwardClick();
            save(form.grab(), QStringLiteral("journal_payout.png"));
        });
    }
    SetProgramFolder(QString());
}
