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
#include "ShotSite.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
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

// Store 100's tables with the general and the item and sales-summary indexes, and three items.
void writeStoreTables(const ShotSite &Site)
{
    Site.AddStoreTables();
    Site.IndexGeneral();
    Site.AddItems({{{"PLU_NUM", "            1001"}, {"CAPTION", "Flat White"}, {"PRICE1", "3.50"}, {"TAX", "1"}},
                   {{"PLU_NUM", "            1002"}, {"CAPTION", "Tea"}, {"PRICE1", "2.00"}, {"TAX", "1"}},
                   {{"PLU_NUM", "            1003"}, {"CAPTION", "Blueberry Muffin"}, {"PRICE1", "4.95"},
                    {"TAX", "1"}}});
}

} // namespace

void shootItemEditor(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    writeStoreTables(site);
    {
        FindAllUi ui;
        TillLinkServer server(nullptr);
        FoundationModules foundation(site.Data(), server, ui);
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
}
