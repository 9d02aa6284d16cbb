// The offers page on its rules and on its items with the PLU selector shown, over a scratch site of
// the general tables and store 100's items and sales summary, two offers and two offer groups.

#include "ShotSite.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/setup/Offers.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <functional>

using namespace norvik;

namespace {

// Store 100's item and sales-summary tables with their indexes; the items with their offer groups.
void writeOfferShotStore(const ShotSite &Site)
{
    Site.AddStoreTables();
    // MIXMATCH ties an item to an offer group: the two coffees carry A and the two cakes B, the
    // same letters the offers use below. Mocha has an empty value and so is in neither group.
    Site.AddItems({{{"PLU_NUM", "            1001"}, {"CAPTION", "Flat White"}, {"MIXMATCH", "A"}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            1002"}, {"CAPTION", "Long Black"}, {"MIXMATCH", "A"}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            1003"}, {"CAPTION", "Mocha"}, {"MIXMATCH", ""}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            2001"}, {"CAPTION", "Carrot Cake"}, {"MIXMATCH", "B"}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            2002"}, {"CAPTION", "Blueberry Muffin"}, {"MIXMATCH", "B"},
                    {"DEPT", "1"}}});
}

// Opens the table, appends one row and closes it again, so the caller needs no open table and may
// add rows to several tables in turn. Fields and values are Latin-1 texts; a field that is not
// named keeps what Append gave it.
void addOfferShotRow(TDbfDataSet &Ds, const std::vector<std::pair<const char *, const char *>> &Values)
{
    Ds.Open();
    Ds.Append();
    for (const auto &[field, value] : Values)
        Ds.SetAsString(QString::fromLatin1(field), QString::fromLatin1(value));
    // The row has to be posted before Close, while the table is still in its append state.
    Ds.Post();
    Ds.Close();
}

} // namespace

// Fills the scratch site in two stages: the item tables directly as files, then the offers through
// the data module's own tables. One page is then shot three times, on its first tab, on its second
// tab and with the progress panel over that.
void shootOffers(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    // The tables must exist before the foundation is built over the site and opens its data
    // modules.
    writeOfferShotStore(site);
    ShotFoundation shot(site);
    UnattendedUi &ui = shot.Ui;
    FoundationModules &foundation = shot.Foundation;
    foundation.Data().OpenDataModules();
    foundation.Store().SetStoreNumber(QStringLiteral("100"));
    TDM &dm = *foundation.Data().DataModule();
    // This offer joins both groups, A in MIX1 and B in MIX2, and has all seven day flags set. The
    // next one uses group A alone and only Monday, so the two rows differ in nearly every field.
    addOfferShotRow(dm.tOffers, {{"STORE", "100"}, {"OFFERNAME", "Coffee and cake"}, {"TYPE", "5"}, {"MIX1", "A"},
                                 {"MIX2", "B"}, {"DOLLARS", "7.50"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"},
                                 {"WED", "T"}, {"THU", "T"}, {"FRI", "T"}, {"SAT", "T"}});
    // AFTER 2 and MAXQTY 1 fit the offer's name: two coffees come first, then one more.
    addOfferShotRow(dm.tOffers, {{"STORE", "100"}, {"OFFERNAME", "Third coffee free"}, {"TYPE", "1"}, {"MIX1", "A"},
                                 {"AFTER", "2"}, {"MAXQTY", "1"}, {"CHEAPEST", "T"}, {"MON", "T"}});
    // MIXID must be the letter used in MIX1, MIX2 and the items' MIXMATCH, as it is what gives the
    // group its name.
    addOfferShotRow(dm.tOfferNames, {{"STORE", "100"}, {"MIXID", "A"}, {"OFFERNAME", "Coffees"}});
    addOfferShotRow(dm.tOfferNames, {{"STORE", "100"}, {"MIXID", "B"}, {"OFFERNAME", "Cakes"}});
    // Declared before the page that receives it, so it is destroyed after the page.
    ItemNotices notices(dm, foundation.Store(), shot.NoServer);
    TfrmOffers page(dm, foundation.Store(), ui, {notices, {}, {}});
    page.resize(900, 620);
    page.ShowChild();
    save(page.grab(), QStringLiteral("offers_rules.png"));
    page.Pages->setCurrentIndex(1);
    // Shown directly, as no user is there to open it.
    page.PLUSelector->show();
    save(page.grab(), QStringLiteral("offers_items.png"));
    // The panel shown while the item table is walked.
    page.Processing->show();
    // No walk is running here; the panel is only made visible for the picture and hidden again
    // before the page closes.
    save(page.grab(), QStringLiteral("offers_items_processing.png"));
    page.Processing->hide();
    page.CloseChild();
}
