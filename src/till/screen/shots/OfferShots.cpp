// The offers page on its rules and on its items with the PLU selector shown, over a scratch site of
// the general tables and store 100's items and sales summary, two offers and two offer groups.

#include "ShotSite.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/backoffice/Offers.h"
#include "till/backoffice/data/ItemNotices.h"
#include "till/foundation/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/UnattendedUi.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <functional>

using namespace norvik;

namespace {

// Store 100's item and sales-summary tables with their indexes; the items with their offer groups.
void writeOfferShotStore(const QString &Data)
{
    // Joins the folder and a bare file name into the std::string that the table and index calls
    // take.
    const auto path = [&](const std::string &file) {
        return (Data + QLatin1Char('/') + QString::fromStdString(file)).toStdString();
    };
    // Creates each store table under its store 100 name first, because the loop further down opens
    // two of those files by name.
    for (const TableDef &def : StoreTableDefs())
        CreateTable(def, path(def.fileFor("100")), true);
    // The file names are written out here, so they have to agree with what fileFor("100") gives
    // for the same two tables.
    const QList<std::pair<std::string, std::span<const IndexSpec>>> indexed = {
        {"PLU__100.DBF", PluIndexes()}, {"TRSUM100.DBF", TrSumIndexes()}};
    for (const auto &[file, specs] : indexed) {
        dbf::NtxTable t;
        t.open(path(file), dbf::DbfTable::OpenMode::Exclusive);
        std::vector<std::string> files;
        for (const IndexSpec &ix : specs) {
            // An index file is named by its stem followed by 100.NTX. The same path is collected
            // in files, so that attach gets exactly the indexes just built, in the order of the
            // specs.
            t.createIndex(path(std::string(ix.stem) + "100.NTX"), ix.key);
            files.push_back(path(std::string(ix.stem) + "100.NTX"));
        }
        // The indexes are built on an empty table and attached before any row is appended, so that
        // posting the items below enters them in the indexes as well.
        t.attach(files);
        // The sales summary gets its indexes but no rows; only the item table goes on to be
        // filled.
        if (file != "PLU__100.DBF")
            continue;
        // Number, caption and offer group. Groups A and B are the MIXID values that shootOffers
        // gives names to, and Mocha has an empty group, so one item belongs to no offer.
        const QList<std::tuple<const char *, const char *, const char *>> items = {
            {"1001", "Flat White", "A"}, {"1002", "Long Black", "A"}, {"1003", "Mocha", ""},
            {"2001", "Carrot Cake", "B"}, {"2002", "Blueberry Muffin", "B"}};
        for (const auto &[number, caption, mix] : items) {
            t.table().append();
            // The item number is stored right-justified in 16 characters: "1001" becomes twelve
            // spaces followed by 1001. A lookup has to pad its key in the same way to match.
            t.table().setText("PLU_NUM", QString::fromLatin1(number).rightJustified(16).toStdString());
            t.table().setText("CAPTION", caption);
            t.table().setText("MIXMATCH", mix);
            t.table().setText("DEPT", "1");
            t.table().post();
        }
    }
}

// No server: every request fails (nothing is announced in a shot).
class OfferShotServer : public TillServer {
public:
    bool SendQuery(TRxTx &, int) override { return false; }
    bool Tx(const QString &, int, bool) override { return false; }
    bool ServerConnected() override { return false; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }
};

// Adds one row and leaves the data set closed again, so calls for the same table can follow each
// other. Values are all passed as text, numbers such as "7.50" and flags such as "T" included;
// fields that are not named are not set here.
void addOfferShotRow(TDbfDataSet &Ds, const std::vector<std::pair<const char *, const char *>> &Values)
{
    Ds.Open();
    Ds.Append();
    for (const auto &[field, value] : Values)
        Ds.SetAsString(QString::fromLatin1(field), QString::fromLatin1(value));
    Ds.Post();
    Ds.Close();
}

} // namespace

// Builds the site from the bottom up: store files, modules, open tables, store number, offer rows
// and then the page. The page is created last so that it finds the rows when ShowChild runs, and
// one page serves all three pictures.
void shootOffers(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    writeOfferShotStore(site.Data());
    UnattendedUi ui;
    OfferShotServer server;
    FoundationModules foundation(site.Data(), server, ui);
    foundation.Data().OpenDataModules();
    // Has to be the store whose files were written above and whose number stands in the STORE
    // field of the rows below.
    foundation.Store().SetStoreNumber(QStringLiteral("100"));
    TDM &dm = *foundation.Data().DataModule();
    // The two offers differ in shape: the first joins groups A and B at 7.50 and sets all seven
    // day flags, while the second uses group A alone, with AFTER 2 and MAXQTY 1, and sets only
    // Monday.
    addOfferShotRow(dm.tOffers, {{"STORE", "100"}, {"OFFERNAME", "Coffee and cake"}, {"TYPE", "5"}, {"MIX1", "A"},
                                 {"MIX2", "B"}, {"DOLLARS", "7.50"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"},
                                 {"WED", "T"}, {"THU", "T"}, {"FRI", "T"}, {"SAT", "T"}});
    addOfferShotRow(dm.tOffers, {{"STORE", "100"}, {"OFFERNAME", "Third coffee free"}, {"TYPE", "1"}, {"MIX1", "A"},
                                 {"AFTER", "2"}, {"MAXQTY", "1"}, {"CHEAPEST", "T"}, {"MON", "T"}});
    addOfferShotRow(dm.tOfferNames, {{"STORE", "100"}, {"MIXID", "A"}, {"OFFERNAME", "Coffees"}});
    addOfferShotRow(dm.tOfferNames, {{"STORE", "100"}, {"MIXID", "B"}, {"OFFERNAME", "Cakes"}});
    ItemNotices notices(dm, foundation.Store(), server);
    TfrmOffers page(dm, foundation.Store(), ui, {notices, {}, {}});
    page.resize(900, 620);
    page.ShowChild();
    save(page.grab(), QStringLiteral("offers_rules.png"));
    // Tabs count from 0, so this is the second one, the items. The selector is shown explicitly
    // afterwards to get it into the picture.
    page.Pages->setCurrentIndex(1);
    page.PLUSelector->show();
    save(page.grab(), QStringLiteral("offers_items.png"));
    // The panel shown while the item table is walked.
    page.Processing->show();
    save(page.grab(), QStringLiteral("offers_items_processing.png"));
    page.Processing->hide();
    page.CloseChild();
}
