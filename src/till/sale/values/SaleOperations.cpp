/*
 * Reads and changes the values of the current sale through the objects the caller passes in;
 * nothing is kept here between calls. An order number stays in the sale state once answered, so
 * later calls return it without asking until it is cleared, as SetTableName does for an empty
 * name.
 */
#include "SaleOperations.h"

#include "core/base/Exceptions.h"
#include "KavClerk.h"
#include "PosMoney.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/base/SettingKeys.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"

#include <QObject>
#include <QVariant>

namespace norvik::SaleOperations {

void SetTableName(SaleState &State, TStore *Store, TPosClerk *Clerk, QObject *LabelOwner,
                  const QString &Name)
{
    // Trimming comes before the cut, so leading blanks do not use up the 16 characters. A name of
    // blanks only counts as no table.
    State.SetTableName(Name.trimmed().left(16));
    if (State.GetTableName().isEmpty())
        State.SetOrderNo(QString());
    if (!LabelOwner)
        return;
    // A missing property, or one that holds no object, gives null here, and the sale keeps its new
    // name without a label.
    auto *label = LabelOwner->property("TableNameLabel").value<QObject *>();
    if (!label)
        return;
    QString text;
    if (!State.GetTableName().isEmpty())
        // Industry 2 ("Clerk Interrupt") names tables after clerks; the label then shows the clerk's name.
        text = Clerk && Store && Store->GetIndustry() == 2 ? Clerk->GetClerkName(State.GetTableName())
                                                          : u'#' + State.GetTableName();
    // With no table the text is still empty here, which blanks the label.
    label->setProperty("text", text);
}

QString GetOrderNo(SaleState &State, TillUi &Ui, HubSettings &Settings)
{
    if (!State.GetOrderNo().trimmed().isEmpty())
        return State.GetOrderNo();
    // Take-away is tested first and wins when both settings are on. An empty answer is stored too,
    // so the next call asks again.
    if (Settings.readBool(Setting::TakeAway)) {
        State.SetOrderNo(Ui.GetPizzaNo().left(3));
        return State.GetOrderNo();
    }
    if (Settings.readBool(Setting::UseTableFlags) &&
        (State.GetTableName() == QLatin1String("OTC") || State.GetTableName().trimmed().isEmpty())) {
        State.SetOrderNo(Ui.GetTableFlag().left(3));
        return State.GetOrderNo();
    }
    return QString();
}

void ResetSale(SaleState &State, TPosMoney *Tenders, TDM &Dm)
{
    if (Tenders)
        Tenders->Reset();
    State.Reset(Dm.GetSurchargePercent());
}

void ResetPayments(SaleState &State, TPosMoney *Tenders)
{
    if (Tenders)
        Tenders->Reset();
    State.ResetTotals();
}

QString GetMainMenu(HubSettings &Settings)
{
    return Settings.readString(Setting::MainMenu);
}

void SetMainMenu(HubSettings &Settings, const QString &Text)
{
    Settings.writeString(Setting::MainMenu, 0, Text);
}

} // namespace norvik::SaleOperations
