// The item editor on its "Kitchen" and "Prices" pages and on the caption list, the department names
// page, the happy hour page and the special days page, over a scratch data folder of the general
// tables and store 100's tables with three items, two departments, a happy hour and a special day.

#include "core/Halcyon.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/setup/Departments.h"
#include "till/backoffice/pages/setup/HappyHour.h"
#include "till/backoffice/pages/setup/PLUEdit.h"
#include "till/backoffice/pages/setup/Surcharge.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QDir>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>

using namespace norvik;

namespace {

// The find prompt answers "?" (every item), the department prompts from a list, every other
// prompt its default.
class FindAllUi : public UnattendedUi {
public:
    QString KeyBoardText(const QString &TextIn, int Len, const QString &Title) override
    {
        if (Title.startsWith(QLatin1String("Scan PLU")))
            return QStringLiteral("?");
        if (Title.contains(QLatin1String("Department")) && !Departments.isEmpty())
            return Departments.takeFirst();
        return UnattendedUi::KeyBoardText(TextIn, Len, Title);
    }
    // The department pages' answers, number and name by turns.
    QStringList Departments;
};

void writeStoreTables(const QString &Data)
{
    const auto path = [&](const std::string &file) { return (Data + QLatin1Char('/') + QString::fromStdString(file)).toStdString(); };
    for (const TableDef &def : StoreTableDefs())
        CreateTable(def, path(def.fileFor("100")), true);
    for (const TableIndexes &table : GeneralIndexes()) {
        dbf::NtxTable t;
        t.open(path(table.table), dbf::DbfTable::OpenMode::Exclusive);
        for (const IndexDef &ix : table.indexes)
            t.createIndex(path(ix.file), ix.key, ix.forCondition);
    }
    const QList<std::pair<std::string, std::span<const IndexSpec>>> indexed = {
        {"PLU__100.DBF", PluIndexes()}, {"TRSUM100.DBF", TrSumIndexes()}};
    for (const auto &[file, specs] : indexed) {
        dbf::NtxTable t;
        t.open(path(file), dbf::DbfTable::OpenMode::Exclusive);
        for (const IndexSpec &ix : specs)
            t.createIndex(path(std::string(ix.stem) + "100.NTX"), ix.key);
        std::vector<std::string> files;
        for (const IndexSpec &ix : specs)
            files.push_back(path(std::string(ix.stem) + "100.NTX"));
        t.attach(files);
        if (file == "PLU__100.DBF") {
            const QList<std::tuple<const char *, const char *, const char *>> items = {
                {"1001", "Flat White", "3.50"}, {"1002", "Tea", "2.00"}, {"1003", "Blueberry Muffin", "4.95"}};
            for (const auto &[number, caption, price] : items) {
                t.table().append();
                t.table().setText("PLU_NUM", QString::fromLatin1(number).rightJustified(16).toStdString());
                t.table().setText("CAPTION", caption);
                t.table().setText("PRICE1", price);
                t.table().setText("TAX", "1");
                t.table().post();
            }
        }
    }
}

// No server: every request fails.
class NoServer : public TillServer {
public:
    bool SendQuery(TRxTx &, int) override { return false; }
    bool Tx(const QString &, int, bool) override { return false; }
    bool ServerConnected() override { return false; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }
};

} // namespace

void shootItemEditor(const std::function<void(const QPixmap &, const QString &)> &save)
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
    writeStoreTables(data);
    Halcyon::writePosPath(prog, data);
    {
        FindAllUi ui;
        NoServer server;
        FoundationModules foundation(data, server, ui);
        foundation.Data().OpenDataModules();
        foundation.Store().SetStoreNumber(QStringLiteral("100"));
        TDM &dm = *foundation.Data().DataModule();
        ItemNotices notices(dm, foundation.Store(), server);
        TfPLUEdit form(TPLUEdit::Parts{dm, foundation.Store(), foundation.Ini(), ui, notices, {}},
                       QStringLiteral("1001"), 0);
        form.resize(1024, 728);
        form.show();
        form.PageControl->setCurrentIndex(0);
        save(form.grab(), QStringLiteral("item_editor_kitchen.png"));
        form.PageControl->setCurrentIndex(1);
        save(form.grab(), QStringLiteral("item_editor_prices.png"));
        form.NavClick(QStringLiteral("Find"));
        save(form.grab(), QStringLiteral("item_editor_caption_list.png"));
        form.Editor().Close();
        ui.Departments = {QStringLiteral("1"), QStringLiteral("Coffee"), QStringLiteral("2"), QStringLiteral("Bakery")};
        TfDepartment page(dm, foundation.Store(), ui, QStringLiteral("D"));
        page.ShowChild();
        page.Editor().Insert();
        page.Editor().Insert();
        page.resize(420, 360);
        save(page.grab(), QStringLiteral("departments.png"));
        page.CloseChild();
        TfHappyHour hours(dm, foundation.Store(), ui);
        hours.ShowChild();
        hours.Editor().Insert();
        hours.resize(560, 520);
        save(hours.grab(), QStringLiteral("happy_hour.png"));
        hours.CloseChild();
        TfSurcharge days(dm, foundation.Store(), ui);
        days.ShowChild();
        days.Editor().Insert();
        days.Editor().Post();
        save(days.grab(), QStringLiteral("special_days.png"));
        days.CloseChild();
    }
    SetProgramFolder(QString());
    FreeConfig();
}
