/*
 * Holds the store options page as named text boxes and moves their contents between the page and
 * the places where the options live: the ini settings, the local ini, the store, the program
 * configuration and the POS setup table. The constructor first builds the control table with an
 * empty value per name, then binds the settings rows to those values by address, so the set of
 * names is fixed from then on. Load fills the boxes, Set validates and stores one of them, and
 * Save checks the whole page before writing. Discounts and area names share boxes between several
 * records, so switching the discount or the store writes the edited record back before showing the
 * next one. A few controls act at once instead of waiting for Save.
 */
#include "StoreOptions.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "core/base/Exceptions.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/EntryConversions.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"

#include <QRegularExpression>
#include <stdexcept>

namespace norvik {

namespace {

using K = TStoreOptions::Kind;

// The tab texts are both the caption and the key of a tab: rows point at these strings and
// TabNames() lists the same ones, so a control finds its tab by equal text.
const QString General = QStringLiteral("General");
const QString Misc = QStringLiteral("Misc Options");
const QString Shopper = QStringLiteral("Frequent Shopper");
const QString Rates = QStringLiteral("Rates");
const QString Areas = QStringLiteral("Areas / Layby");
const QString Receipt = QStringLiteral("Receipt Printing");
const QString Kitchen = QStringLiteral("Kitchen Printing");
const QString Clerks = QStringLiteral("Clerks");
const QString ReceiptMsgs = QStringLiteral("Receipt Msgs");
const QString BillMsgs = QStringLiteral("Bill Msgs");

// The four ordering rows store the position in this list (0 is None, 2 is PLU Number), so moving
// an entry changes what already stored numbers mean.
const QStringList Orderings{"None", "Seat", "PLU Number", "Department", "Group"};
const QStringList Days{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// One settings row: the control to show and the setting it is bound to. define() makes the control
// from it and addRows() the binding.
struct RowDef {
    const char *Name;
    const char *Caption;
    const QString *Tab;
    K Kind;
    // Null: a ClientConfig.ini value.
    const SettingKey *Key;
    // Zero means no length limit. Set() applies the length to the free-text kinds and tests a Spin
    // against Low and High instead.
    int MaxLength = 0;
    // Inclusive bounds, read for Spin rows; logon timeout, for example, accepts 0 to 60.
    int Low = 0;
    int High = 0;
};

// The settings rows of the page, in the order they are written.
const RowDef RowDefs[] = {
    {"ID_OTC", "OTC Button", &General, K::Text, &Setting::OTCName, 8},
    {"ID_OTCPriceLevel", "OTC Price Level", &General, K::Spin, &Setting::OTCPrice, 1, 1, 6},
    {"ID_QtyDecs", "Qty", &General, K::Choice, &Setting::DecimalsQuantity},
    {"ID_DollarDecs", "$$$", &General, K::Choice, &Setting::DecimalsDollars},
    {"ID_Industry", "Industry Type - Suspend / Resume", &General, K::Choice, &Setting::Industry},
    {"ID_ColsMain", "Primary Menu", &General, K::Number, &Setting::MainCols, 1},
    {"ID_ColsSecond", "Secondary Menu", &General, K::Number, &Setting::SecCols, 1},
    {"ID_ColsPopup", "Popup/Search Menu", &General, K::Number, &Setting::PopupCols, 1},
    {"ID_Update", "Update Stock and PLUs", &General, K::Choice, &Setting::UpdateStock},

    {"idTaskBar", "Taskbar Pixels", &Misc, K::Number, &Setting::TaskBarPixels, 2},
    {"ID_OptNonSale", "Print Docket for Non Sales", &Misc, K::Check, &Setting::NonSale},
    {"ID_OptItemCost", "Display item-cost Data", &Misc, K::Check, &Setting::ItemCost},
    {"ID_OptNSExplain", "Request Explanation for Non Sales", &Misc, K::Check, &Setting::NSExplain},
    {"ID_OptItemise", "Itemise Suspended Sales", &Misc, K::Check, &Setting::Itemise},
    {"ID_OptMenuMode", "Display Pulldown Menu as Buttons", &Misc, K::Check, &Setting::MenuMode},
    {"ID_OptBeep", "Enable Sound", &Misc, K::Check, &Setting::Beep},
    {"ID_OptShowNotes", "Popup PLU Notes", &Misc, K::Check, &Setting::ShowNotes},
    {"ID_OptVIP", "Allow VIP Sales", &Misc, K::Check, &Setting::VIPSales},
    {"ID_OptSplit", "Allow Split Sales", &Misc, K::Check, &Setting::SplitSales},
    {"ID_OptVIPSurch", "Allow VIP Sales during Surcharge", &Misc, K::Check, &Setting::VIPSurch},
    {"ID_OptCancelExplain", "Request Explanation for Cancel Sale", &Misc, K::Check, &Setting::CancelExplain},
    {"ID_IfPLUNotFound", "If PLU Item Not Found", &Misc, K::Choice, &Setting::PLUNotFound},
    {"ID_OptAskQuotation", "Ask if this is a quote before finalise", &Misc, K::Check, &Setting::AskQuotation},
    {"ID_OptTableFlags", "Use Table Flags / Customer Tokens", &Misc, K::Check, &Setting::UseTableFlags},
    {"ID_OptRefNo", "Enable \"Reference Field\"", &Misc, K::Check, &Setting::AskRefNo},
    {"ID_OptRefNoName", "Reference Field Name", &Misc, K::Text, &Setting::RefNoName, 25},
    {"ID_OptAllowQtySubMenu", "Allow Ask Quantity on SubMenu", &Misc, K::Check, &Setting::AllowSubmenuAskQty},
    {"ID_OptHidePrice", "Hide price on price edit buttons", &Misc, K::Check, &Setting::HideLevelPrice},
    {"cbPriceBreak", "Use Price Breaks", &Misc, K::Check, nullptr},

    {"ID_FSStart", "Frequent Shopper Scan Code Start Position", &Shopper, K::Spin, &Setting::FSStart, 2, 1, 13},
    {"ID_FSLength", "Frequent Shopper Scan Code Length", &Shopper, K::Spin, &Setting::FSLength, 2, 1, 13},
    {"ID_OptQuickFS", "Use Quick Frequent Shopper Scan", &Shopper, K::Check, &Setting::QuickFS},
    {"ID_OptFSExpiry", "Check Frequent Shopper Expiry Date", &Shopper, K::Check, &Setting::FSExpiry},
    {"ID_ShopperAddress", "Address", &Shopper, K::Text, &Setting::ShopServer, 40},
    {"ID_FSLimit", "Limit Frequent Shopper deposits to:", &Shopper, K::Money, &Setting::DepositLimit},
    {"ID_OptFreqStart", "Frequent Shopper Every Sale", &Shopper, K::Check, &Setting::FreqStart},
    {"cbAcruePts", "Accrue points on freq shopper dollars spent", &Shopper, K::Check, nullptr},

    {"ID_OptGetCovers", "Get Covers for Sale (Table Tracking)", &Areas, K::Check, &Setting::GetCovers},
    {"ID_OptGetSeat", "Get Seat # for Sale (Table Tracking)", &Areas, K::Check, &Setting::GetSeat},
    {"chGetSeatEachItem", "Get Seat # for Each Sale Item", &Areas, K::Check, &Setting::AskSeatEachItem},
    {"ID_OptTableClean", "Table to Cleaning After Sale", &Areas, K::Check, &Setting::TableClean},
    {"ID_OptTableDemand", "Use Table on Demand", &Areas, K::Check, &Setting::TableDemand},
    {"ID_LaybyDeposit", "% deposit required for layby.", &Areas, K::Number, &Setting::LaybyDeposit, 2},
    {"ID_LaybyMax", "Maximum number of months that an item can be on layby.", &Areas, K::Number, &Setting::LaybyMax, 2},
    {"ID_GSTMethod", "GST Accounting Method", &Areas, K::Choice, &Setting::GSTMethod},

    {"ID_DebtRecType", "Debtors receipt style", &Receipt, K::Choice, &Setting::ReceiptDebtorType},
    {"ID_OrderRecPri", "Primary ordering of items on Receipt Print", &Receipt, K::Choice, &Setting::ReceiptPrimary},
    {"ID_OrderRecSec", "Secondary ordering of items on Receipt Print", &Receipt, K::Choice, &Setting::ReceiptSecond},
    {"ID_OptRcptNotes", "PLU Notes", &Receipt, K::Check, &Setting::RcptNotes},
    {"ID_OptPrtShopper", "Include Frequent Shopper Details", &Receipt, K::Check, &Setting::PrtShpr},
    {"ID_OptPrtFSPoints", "Include F/S Points", &Receipt, K::Check, &Setting::PrtFSPoints},
    {"ID_OptPrtFSDollars", "Include F/S Dollars", &Receipt, K::Check, &Setting::PrtFSDol},
    {"ID_OptInvDept", "Sales by Department", &Receipt, K::Check, &Setting::InvDept},
    {"ID_OptInvGroup", "Sales by Group", &Receipt, K::Check, &Setting::InvGroup},
    {"ID_OptShowPLU", "PLU Numbers", &Receipt, K::Check, &Setting::ShowPlu},
    {"ID_OptPrtFSAddress", "Include F/S Address", &Receipt, K::Check, &Setting::PrtFSAddr},
    {"ID_OptPrintStoreNumber", "Print Store Number", &Receipt, K::Check, &Setting::PrintStoreNumber},
    {"ID_OptConReceipt", "Consolidate Receipt Print", &Receipt, K::Check, &Setting::ConsolidateReceipt},
    {"ID_OptAskDelivery", "Ask if being delivered", &Receipt, K::Check, &Setting::AskDelivery},
    {"ID_PrintSuspend", "# of copies - 0 to suppress", &Receipt, K::Number, &Setting::SuspendCopies, 1},
    {"ID_OptBillSubs", "Subtotal Bill Print by Seat. (ONLY happens if primary ordering is by seat)", &Receipt,
     K::Check, &Setting::BillSubtotals},
    {"cbDontPrint", "Dont print receipt for this terminal", &Receipt, K::Check, &Setting::DontPrintReceipt},

    {"ID_OptConKitchen", "Consolidate Kitchen Print", &Kitchen, K::Check, &Setting::ConsolidateKitchen},
    {"ID_OrderKPPri", "Primary ordering of items on Kitchen Print", &Kitchen, K::Choice, &Setting::KPPrimary},
    {"ID_OrderKPSec", "Secondary ordering of items on Kitchen Print", &Kitchen, K::Choice, &Setting::KPSecond},
    {"ID_OptKPDelay", "Delay Kitchen Print when Paying", &Kitchen, K::Check, &Setting::KPDelay},
    {"ID_OptKPCovers", "Number of Covers", &Kitchen, K::Check, &Setting::KPCovers},
    {"ID_OptKPFSName", "Frequent Shopper Name", &Kitchen, K::Check, &Setting::KPFSName},
    {"ID_OptKPFSAddress", "Frequent Shopper Address", &Kitchen, K::Check, &Setting::KPFSAddress},
    {"ID_OptKPFSTelephone", "Frequent Shopper Telephone", &Kitchen, K::Check, &Setting::KPFSTelephone},
    {"ID_OptTakeAway", "\"Take Away\" Identifier", &Kitchen, K::Check, &Setting::TakeAway},
    {"ID_OptPrintNotes", "PLU Notes", &Kitchen, K::Check, &Setting::PrintNotes},
    {"ID_OptKPPriorities", "Kitchen Print Priority Names", &Kitchen, K::Check, &Setting::KPPriority},
    {"ID_OptKPSeat", "Seat Number", &Kitchen, K::Check, &Setting::KPShowSeat},
    {"ID_OptAskKPrepTime", "Ask How Long for Preparation", &Kitchen, K::Check, &Setting::AskKitchenPrepTime},
    {"chPrintPriceForKitchen", "Print price on the kitchen print", &Kitchen, K::Check, &Setting::PrintPriceForKitchen},

    {"ID_ClerkStart", "Clerk Scan Code Start Position", &Clerks, K::Spin, &Setting::ClerkStart, 2, 1, 13},
    {"ID_ClerkLength", "Clerk Scan Code Length", &Clerks, K::Spin, &Setting::ClerkLength, 2, 1, 13},
    {"ID_OptPopClerk", "Clerk-on Every Sale", &Clerks, K::Check, &Setting::PopClerk},
    {"ID_OptSimpleClerk", "Simple Clerk-on Style", &Clerks, K::Check, &Setting::SimpleClerk},
    {"spClerkRows", "Number of Rows", &Clerks, K::Spin, &Setting::ClerkLogonButtonsY, 1, 3, 9},
    {"spClerkCols", "Number of Columns", &Clerks, K::Spin, &Setting::ClerkLogonButtonsX, 1, 2, 5},
    {"spLogonTimeout", "Logon Timeout", &Clerks, K::Spin, &Setting::LogonTimeout, 2, 0, 60},
    {"chClerkSales", "Display Clerk Sales on Logon Screen", &Clerks, K::Check, &Setting::DisplayClerkSales},

    // Written after everything else.
    {"CashRounding", "Cash Payment Rounding to:", &General, K::Choice, &Setting::CashPaymentRounding},
};

// Gives the fixed entries of a choice box by control name. The box's value is the entry's
// position, not its text, so new entries belong at the end. A name without a list here gets an
// empty one, as the store and offer lists do, which Load() fills from their tables.
QStringList choices(const QString &Name)
{
    if (Name == u"ID_QtyDecs" || Name == u"ID_DollarDecs")
        return {"0", "0.1", "0.12", "0.123"};
    if (Name == u"ID_Industry")
        return {"Manual", "Fine Dining", "Clerk Interrupt", "Bistro"};
    if (Name == u"ID_Update")
        return {"Manual Update - From Menu", "When VedEvivov Starts", "At Start of New Sale",
                "After Completing Z Report"};
    if (Name == u"CashRounding") {
        // The entries of the two-value cash-rounding enumeration: "pr" dropped, "_" a blank.
        QStringList entries;
        // "pr5_Cent" loses its first two characters and becomes "5 Cent"; the second value becomes
        // "10 Cent".
        for (const char *value : {"pr5_Cent", "pr10_Cent"})
            entries << QString::fromLatin1(value).mid(2).replace(u'_', u' ');
        return entries;
    }
    if (Name == u"ID_IfPLUNotFound")
        return {"Do Nothing", "Beep", "Show Message", "Beep and Show Message"};
    if (Name == u"ID_GSTMethod")
        return {"Cash", "Accruals"};
    if (Name == u"ID_DebtRecType")
        return {"Tax Invoice", "Transaction Record"};
    // The prefix covers the primary and secondary ordering of both the receipt and the kitchen
    // print. Another control whose name begins this way would get the same list.
    if (Name.startsWith(u"ID_Order"))
        return Orderings;
    if (Name == u"ID_DiscApply")
        return {"ONLY to the last item sold", "ALL items up to the current item",
                "ALL items so far and for the rest of the sale"};
    return {};
}

// Formats a percentage for its box, a rate of 12.5 giving "12.5%" and 10 giving "10.0%". The sign
// stays in the box, so the text is read back with PercentStrToCurr.
QString oneDecimalPercent(Currency Rate)
{
    return QString::fromStdString(Rate.toFixed(1)) + QLatin1Char('%');
}

// An amount of 5 becomes "$5.00".
QString money(Currency Amount)
{
    return QLatin1Char('$') + QString::fromStdString(Amount.toFixed(2));
}

// The first control is spelt "Layby" and the other seven "LayBy". Names are looked up exactly, so
// the layby boxes should be reached through this function.
QString layByName(int N)
{
    return N == 1 ? QStringLiteral("ID_Layby1") : QStringLiteral("ID_LayBy") + QString::number(N);
}

} // namespace

const QString &TStoreOptions::SureQuestion()
{
    static const QString text = QStringLiteral(
        "Offer type has changed !\nChanging the offer type may result in accumulated offer status being carried to "
        "the new offer for existing Frequent Shoppers. Are you sure you want to do this?");
    return text;
}

// The tabs in page order. The touch screen control has an empty tab name and therefore belongs to
// none of them.
const QStringList &TStoreOptions::TabNames()
{
    static const QStringList names{General, Misc, Shopper, Rates, Areas, Receipt, Kitchen, Clerks, ReceiptMsgs,
                                   BillMsgs};
    return names;
}

TStoreOptions::TStoreOptions(TDM &DM, TStore &Store, TIni &Ini, TLIni &LIni, TillPaths &Paths, TillUi &Ui)
    : m_dm(DM)
    , m_store(Store)
    , m_ini(Ini)
    , m_lini(LIni)
    , m_paths(Paths)
    , m_ui(Ui)
    , m_rows(Ini, &LIni)
{
    // The order matters: addRows() takes the address of values that define() creates, and would
    // throw for a name not defined yet.
    define();
    addRows();
}

TStoreOptions::~TStoreOptions() = default;

// Builds the control table, the name index and the empty values together. It runs once, from the
// constructor; running it again, or adding names later, could move strings and definitions that
// other code points at.
void TStoreOptions::define()
{
    const auto add = [this](ControlDef d) {
        // A choice without entries of its own takes the fixed list for its name, so the calls
        // below can leave the entries empty.
        if (d.K == K::Choice && d.Items.isEmpty())
            d.Items = choices(d.Name);
        // The size before the push is the position the new definition will take, so the index has
        // to be recorded ahead of push_back.
        m_index.insert(d.Name, int(m_defs.size()));
        // Creating the entry here is what makes the name known: value() and Get() throw for a
        // missing name rather than adding it.
        m_values.insert(d.Name, QString());
        m_defs.push_back(std::move(d));
    };
    const auto text = [&](const QString &name, const QString &caption, const QString &tab, int len) {
        add({name, caption, tab, K::Text, len, 0, 0, {}});
    };
    const auto check = [&](const QString &name, const QString &caption, const QString &tab) {
        add({name, caption, tab, K::Check, 0, 0, 0, {}});
    };
    add({"ID_StoreNum", "Store", General, K::Choice, 0, 0, 0, {}});
    add({"ID_DataPath", "Data Path", General, K::Label, 0, 0, 0, {}});
    text("ID_PSID", "Terminal ID", General, 3);
    text("ID_StoreID", "Store ID", General, 3);
    // The row's texts are copied into the definition, and its tab pointer is resolved to the text.
    for (const RowDef &r : RowDefs)
        add({QLatin1String(r.Name), QLatin1String(r.Caption), *r.Tab, r.Kind, r.MaxLength, r.Low, r.High, {}});

    check("ID_ShopperLocal", "Frequent Shopper details are stored locally", Shopper);
    add({"ID_ShopperStatus", "Status", Shopper, K::Label, 0, 0, 0, {}});
    add({"cmbFS_Offer", "Frequent Shopper Offer:", Shopper, K::Choice, 0, 0, 0, {}});

    text("ID_DiscName", "Discount Name", Rates, 25);
    // Six characters are just enough for "100.0%".
    add({"ID_DiscRate", "Discount Rate", Rates, K::Percent, 6, 0, 0, {}});
    // Seven ticks, one character per day, in the form DaysTicks() gives and DaysMask() reads.
    add({"ID_DiscDays", "Days", Rates, K::Text, 7, 0, 0, {}});
    add({"ID_DiscApply", "How should discount be applied", Rates, K::Choice, 0, 0, 0, {}});
    for (int n = 1; n <= 5; ++n)
        add({"ID_TaxRate" + QString::number(n), n == 1 ? QStringLiteral("GST") : QString::number(n), Rates,
             K::Percent, 6, 0, 0, {}});

    for (int n = 1; n <= 5; ++n)
        text("ID_Area" + QString::number(n), "Area " + QString::number(n), Areas, 20);
    for (int n = 1; n <= 8; ++n)
        text(layByName(n), "Layby Receipt Message " + QString::number(n), Areas, 40);

    for (int n = 1; n <= 13; ++n) {
        const QString line = n <= 5 ? QStringLiteral("Top Receipt Message ") + QString::number(n)
                                    : QStringLiteral("Bottom Receipt Message ") + QString::number(n - 5);
        text("ID_InvMsg" + QString::number(n), line, ReceiptMsgs, 40);
        check("ID_InvEx" + QString::number(n), line + " Tall", ReceiptMsgs);
        // Just the five top lines have a bill tick, so Load() and Save() stop at 5 for it as well.
        if (n <= 5)
            check("ID_InvBill" + QString::number(n), line + " Bill", ReceiptMsgs);
    }
    for (int n = 1; n <= 10; ++n) {
        const QString line = QStringLiteral("Bottom Bill Message ") + QString::number(n);
        text("eBillMsg" + QString::number(n), line, BillMsgs, 40);
        check("chBillTall" + QString::number(n), line + " Tall", BillMsgs);
    }
    check("ID_TouchScreen", "Touch Screen Operation", QString());
}

// Returns null for an unknown name. The const_cast lets Load() refill a definition's entries
// through the same lookup that const methods use; the pointer stays good because the table no
// longer grows after construction.
TStoreOptions::ControlDef *TStoreOptions::defOf(const QString &Name) const
{
    const auto at = m_index.constFind(Name);
    return at == m_index.constEnd() ? nullptr : const_cast<ControlDef *>(&m_defs[size_t(*at)]);
}

const TStoreOptions::ControlDef *TStoreOptions::Find(const QString &Name) const { return defOf(Name); }

// Gives the box itself for writing. An unknown name throws instead of silently creating a value
// that has no control behind it.
QString &TStoreOptions::value(const QString &Name)
{
    const auto at = m_values.find(Name);
    if (at == m_values.end())
        throw std::invalid_argument("The store options have no control " + Name.toStdString());
    return *at;
}

QString TStoreOptions::Get(const QString &Name) const
{
    const auto at = m_values.constFind(Name);
    if (at == m_values.constEnd())
        throw std::invalid_argument("The store options have no control " + Name.toStdString());
    return *at;
}

// Tells the page that a box was altered by the code rather than by the user. The callback is
// optional. Load(), Set() and Save() do not call it, so after those the page has to read the
// values again itself.
void TStoreOptions::changed(const QString &Name)
{
    if (OnChanged)
        OnChanged(Name);
}

// Binds each settings row to its box, so that loading and saving the rows reads and writes
// m_values directly. The rows keep the order of RowDefs, which is also the order they are written
// in.
void TStoreOptions::addRows()
{
    for (const RowDef &r : RowDefs) {
        const QString name = QLatin1String(r.Name);
        // The lambdas keep this address for the life of the object. It stays right as long as
        // values are assigned in place and no entry is added to or removed from m_values.
        QString *box = &value(name);
        TSettingRows::Control control{[box] { return *box; }, [box](const QString &v) { *box = v; }};
        // A stored amount is shown as dollars: "12.5" enters the box as "$12.50". Text set by the
        // user is not reformatted here.
        if (r.Kind == K::Money)
            control.Set = [box](const QString &v) { *box = money(Currency::parse(v.toStdString())); };
        // Two rows have no key, the price breaks and the accrued points. The name test below tells
        // just these apart, so a third row without a key would need its own case or it would share
        // the points switch.
        if (!r.Key) {
            // The program's configuration as it is when the row is read or written.
            bool tConfig::*member =
                name == u"cbPriceBreak" ? &tConfig::PriceBreakEnabled : &tConfig::FreqShopCredAccrue;
            // The member pointer is captured and Config() is called inside the lambdas, so no
            // reference to a configuration object is held between calls.
            m_rows.AddConfig(QLatin1String(r.Caption), control, TSettingRows::Type::Boolean,
                             {[member] { return Config().*member ? QStringLiteral("1") : QStringLiteral("0"); },
                              [member](const QString &Text) { Config().*member = Text == QLatin1String("1"); }});
            continue;
        }
        m_rows.Add(QLatin1String(r.Caption), control, *r.Key);
    }
}

// Fills every box from storage and discards unsaved edits. It can be called again: lists are
// cleared or replaced first, and the baselines that Save() compares with (industry, layby lines)
// are taken anew.
void TStoreOptions::Load()
{
    m_ini.ClearCache();
    m_rows.Load();
    // The industry as stored, against which Save() decides whether to show the restart message.
    m_industry = value(QStringLiteral("ID_Industry"));
    // A stored boolean is true when it begins with "1", as the readers take it.
    for (const RowDef &r : RowDefs) {
        if (r.Kind == K::Check) {
            QString &v = value(QLatin1String(r.Name));
            // The box ends up as exactly "1" or "0", the two values Set() accepts for a check box;
            // an empty setting becomes "0".
            v = v.startsWith(u'1') ? QStringLiteral("1") : QStringLiteral("0");
        }
    }

    // Store list.
    ControlDef *stores = defOf(QStringLiteral("ID_StoreNum"));
    // The entries are rebuilt from the table, so a second Load() does not list the stores twice.
    stores->Items.clear();
    // Stays empty when no row has the current store number, and the box then shows no store.
    QString selected;
    const QString number = m_lini.GetStoreNumber();
    {
        TTableCursor list(m_dm, m_ui);
        list.Open(m_dm.tStorList);
        for (list.First(); !list.Eof(); list.Next()) {
            // An entry looks like "001 - ABC " with a closing blank. ChangeStore() takes the
            // number back from the first three characters, so the number has to stay in front.
            const QString entry = list.Field(QStringLiteral("STORENUM")) + QStringLiteral(" - ") +
                                  list.Field(QStringLiteral("STORE_ID")) + QLatin1Char(' ');
            stores->Items << entry;
            if (list.Field(QStringLiteral("STORENUM")) == number)
                selected = entry;
            // Leaves the loop on the last record number instead of stepping beyond it.
            if (list.RecNo() == list.RecNos().back())
                break;
        }
        list.Close();
    }
    value(QStringLiteral("ID_StoreNum")) = selected;
    value(QStringLiteral("ID_DataPath")) = m_paths.DataPath;
    value(QStringLiteral("ID_PSID")) = m_lini.GetTermID();
    value(QStringLiteral("ID_StoreID")) = m_store.GetStoreID();

    value(QStringLiteral("ID_ShopperLocal")) = m_ini.GetShopLocal() ? QStringLiteral("1") : QStringLiteral("0");
    // The link is not tried while loading; the status stays like this until TestConnection() finds
    // out.
    value(QStringLiteral("ID_ShopperStatus")) = QStringLiteral("Unknown");
    value(QStringLiteral("ID_TouchScreen")) = m_ini.ReadBool(Setting::TouchScreen) ? QStringLiteral("1") : QStringLiteral("0");

    // Offers of type 1 or 2.
    ControlDef *offers = defOf(QStringLiteral("cmbFS_Offer"));
    // Offer entries have the form id=name. Here nothing stands before the "=", so choosing this
    // entry stores an empty offer id.
    offers->Items = QStringList{QStringLiteral("=No Offer")};
    {
        TTableCursor list(m_dm, m_ui);
        list.Open(m_dm.tOffers);
        for (list.First(); !list.Eof(); list.Next()) {
            const QString type = list.Field(QStringLiteral("TYPE")).trimmed();
            if (type == u"1" || type == u"2")
                offers->Items << list.Field(QStringLiteral("OFFERID")).trimmed() + QLatin1Char('=') +
                                     list.Field(QStringLiteral("OFFERNAME")).trimmed();
            if (list.RecNo() == list.RecNos().back())
                break;
        }
        list.Close();
    }
    // Needs the entries filled above, since the stored id is matched against them.
    value(QStringLiteral("cmbFS_Offer")) = storedOfferEntry();

    // With 0 no discount counts as shown, so the old contents of the shared boxes are dropped
    // rather than written back. showDiscount() then sets it to 1.
    m_disc = 0;
    showDiscount(1);
    for (int n = 1; n <= 5; ++n)
        value("ID_TaxRate" + QString::number(n)) = oneDecimalPercent(m_store.GetTaxRate(n));
    loadAreas();

    // The lines as they are in the table, kept so that writeLayby() can tell whether anything
    // changed.
    m_layby.clear();
    {
        TTableCursor setup(m_dm, m_ui);
        setup.Open(m_dm.tPosSetup);
        setup.First();
        // An empty setup table gives eight empty lines. There must be eight entries in either
        // case, because the boxes are filled by position.
        for (int n = 1; n <= 8; ++n)
            m_layby << (setup.Eof() ? QString() : setup.Field(QStringLiteral("LBYCOFSAL") + QString::number(n)));
        setup.Close();
    }
    for (int n = 1; n <= 8; ++n)
        value(layByName(n)) = m_layby[n - 1];

    for (int n = 1; n <= 13; ++n) {
        value("ID_InvMsg" + QString::number(n)) = m_ini.GetInvMsg(n);
        value("ID_InvEx" + QString::number(n)) = m_ini.GetInvEx(n) ? QStringLiteral("1") : QStringLiteral("0");
        if (n <= 5)
            value("ID_InvBill" + QString::number(n)) = m_ini.GetInvBill(n) ? QStringLiteral("1") : QStringLiteral("0");
    }
    for (int n = 1; n <= 10; ++n) {
        value("eBillMsg" + QString::number(n)) =
            m_ini.ReadString(Setting::BillBottomLine, n);
        value("chBillTall" + QString::number(n)) =
            m_ini.ReadBool(Setting::BillBottomTall, n) ? QStringLiteral("1") : QStringLiteral("0");
    }
}

// Finds the list entry whose part before the first "=" is the stored id. An id that is no longer
// listed, because its offer is gone or has another type, is shown as no offer; the stored id
// itself is left alone.
QString TStoreOptions::storedOfferEntry() const
{
    const QString id = m_ini.ReadString(Setting::FSOfferID).trimmed();
    for (const QString &entry : defOf(QStringLiteral("cmbFS_Offer"))->Items)
        if (entry.section(u'=', 0, 0) == id)
            return entry;
    return QStringLiteral("=No Offer");
}

// Puts a new value into one box after testing it by the control's kind. A refused value throws
// std::invalid_argument and leaves the box as it was. Apart from the two controls handled at the
// end, nothing reaches storage before Save().
void TStoreOptions::Set(const QString &Name, const QString &Value)
{
    const ControlDef *d = defOf(Name);
    if (!d)
        throw std::invalid_argument("The store options have no control " + Name.toStdString());
    const std::string name = Name.toStdString();
    switch (d->K) {
    case K::Label:
        throw std::invalid_argument(name + " is read-only");
    case K::Check:
        if (Value != u"0" && Value != u"1")
            throw std::invalid_argument(name + " takes 1 or 0");
        break;
    case K::Choice:
        // These two have side effects, such as saving area names or asking about accumulated
        // counts, which a plain assignment would skip.
        if (Name == u"ID_StoreNum" || Name == u"cmbFS_Offer")
            throw std::invalid_argument(name + " changes through its list (ChangeStore, ChangeOffer)");
        {
            // The value is the entry's position as a number. With four entries, "0" to "3" pass,
            // while "4" and an entry's caption are refused.
            bool ok = false;
            const int i = Value.toInt(&ok);
            if (!ok || i < 0 || i >= d->Items.size())
                throw std::invalid_argument(name + " takes an entry 0 to " + std::to_string(d->Items.size() - 1));
        }
        break;
    case K::Spin: {
        bool ok = false;
        const int i = Value.toInt(&ok);
        if (!ok || i < d->Low || i > d->High)
            throw std::invalid_argument(name + " takes " + std::to_string(d->Low) + " to " + std::to_string(d->High));
        break;
    }
    // Text, number, money and percent boxes are tested for length alone, so half-typed numbers can
    // be held. Whether they are numbers is tested by check().
    default:
        if (d->MaxLength > 0 && Value.size() > d->MaxLength)
            throw std::invalid_argument(name + " holds at most " + std::to_string(d->MaxLength) + " characters");
        break;
    }
    value(Name) = Value;
    // Written at once: the keyboard prompts and the shopper link follow the boxes immediately.
    if (Name == u"ID_TouchScreen")
        m_store.SetTouchScreen(Value == u"1");
    else if (Name == u"ID_ShopperLocal")
        m_ini.SetShopLocal(Value == u"1");
}

// Shows the box and returns false, so that a failed test can be written as one return statement.
bool TStoreOptions::refuse(const QString &Text, const QString &Caption) const
{
    m_ui.MessageOk(Text, Caption);
    return false;
}

// Tests the whole page before Save() writes, stopping at the first failure with its box. The one
// value it alters is Taskbar Pixels.
bool TStoreOptions::check()
{
    // Every text box keeps the stored-text rule.
    for (const ControlDef &d : m_defs) {
        if (d.K == K::Text && !StoredText::Allowed(m_values.value(d.Name)))
            return refuse(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
    }
    static const QRegularExpression termId(QStringLiteral("^[0-9A-Za-z]{1,3}$"));
    if (!termId.match(m_values.value(QStringLiteral("ID_PSID"))).hasMatch())
        return refuse(QStringLiteral("Terminal ID takes 1 to 3 letters or digits."), InvalidEntryCaption);
    // The store ID goes through the same validity test as a store number.
    if (!ValidStoreNumber(m_values.value(QStringLiteral("ID_StoreID"))))
        return refuse(QStringLiteral("Store ID takes exactly 3 characters of 0-9, A-Z, a-z, \"_\" and \"-\"."),
                      InvalidEntryCaption);
    // Taskbar Pixels that is no number is 0.
    QString &taskBar = value(QStringLiteral("idTaskBar"));
    QString plain;
    // Has to come before the loop below: Taskbar Pixels is one of those rows, and its text would
    // otherwise be tested there as typed.
    if (!TSettingRows::Normalised(TSettingRows::Type::Integer, taskBar, plain))
        taskBar = QStringLiteral("0");
    // The normalised text is thrown away, as this is a trial run.
    for (const TSettingRows::Row &r : m_rows.Rows()) {
        if (!TSettingRows::Normalised(r.Kind, r.Box.Get(), plain))
            return refuse(r.Caption + QStringLiteral(" needs a number."),
                          QString::fromLatin1(TSettingRows::InvalidCaption));
    }
    // The rates are not settings rows, so the loop above does not cover them. The converted
    // amounts are discarded here; Save() converts the same texts again without catching the error
    // and relies on this test having passed.
    for (const QString &name : {QStringLiteral("ID_DiscRate"), QStringLiteral("ID_TaxRate1"),
                                QStringLiteral("ID_TaxRate2"), QStringLiteral("ID_TaxRate3"),
                                QStringLiteral("ID_TaxRate4"), QStringLiteral("ID_TaxRate5")}) {
        try {
            PercentStrToCurr(m_values.value(name));
        } catch (const ConversionError &) {
            return refuse(defOf(name)->Caption + QStringLiteral(" needs a number."),
                          QString::fromLatin1(TSettingRows::InvalidCaption));
        }
    }
    return true;
}

// Writes the page in a fixed order: layby lines, areas, discount, taxes, messages, settings rows
// and last the terminal and store IDs. When the settings rows fail it returns false with the
// earlier groups already written and the IDs untouched.
bool TStoreOptions::Save()
{
    if (!check())
        return false;
    // The one write another terminal can refuse, first: a refusal leaves everything unwritten.
    if (!writeLayby())
        return false;
    saveAreas();
    // The discount boxes belong to record m_disc; with 0 there is no record to write them to.
    if (m_disc > 0)
        writeDiscount();
    // From here the boxes belong to no discount, so the next ShowDiscount() reads a record without
    // writing the boxes back first.
    m_disc = 0;
    for (int n = 1; n <= 5; ++n)
        m_store.SetTaxRate(n, PercentStrToCurr(m_values.value("ID_TaxRate" + QString::number(n))));

    for (int n = 1; n <= 13; ++n) {
        m_ini.SetInvMsg(n, m_values.value("ID_InvMsg" + QString::number(n)));
        const bool tall = m_values.value("ID_InvEx" + QString::number(n)) == u"1";
        // The flags are written only where they differ from the stored ones, unlike the message
        // text above.
        if (m_ini.GetInvEx(n) != tall)
            m_ini.SetInvEx(n, tall);
    }
    for (int n = 1; n <= 5; ++n) {
        const bool bill = m_values.value("ID_InvBill" + QString::number(n)) == u"1";
        if (m_ini.GetInvBill(n) != bill)
            m_ini.SetInvBill(n, bill);
    }
    // Both the text and the tall flag of a bill line are compared first, so unchanged lines cause
    // no write.
    for (int n = 1; n <= 10; ++n) {
        const QString line = m_values.value("eBillMsg" + QString::number(n));
        if (m_ini.ReadString(Setting::BillBottomLine, n) != line)
            m_ini.WriteString(Setting::BillBottomLine, n, line);
        const bool tall = m_values.value("chBillTall" + QString::number(n)) == u"1";
        if (m_ini.ReadBool(Setting::BillBottomTall, n) != tall)
            m_ini.WriteBool(Setting::BillBottomTall, n, tall);
    }

    // The settings rows (Cash Payment Rounding last of them).
    if (!m_rows.Save(m_ui))
        return false;

    // Padded to three characters with leading zeros: "7" becomes "007" and "A1" becomes "0A1".
    // check() has already made sure of 1 to 3 letters or digits.
    QString termId = m_values.value(QStringLiteral("ID_PSID"));
    while (termId.size() < 3)
        termId.prepend(u'0');
    m_lini.SetTermID(termId);
    // The paths keep the terminal ID too, so both places must get the same padded text.
    m_paths.SetTermID(termId);
    value(QStringLiteral("ID_PSID")) = termId;
    m_store.SetStoreID(m_values.value(QStringLiteral("ID_StoreID")));
    m_ini.ConsolidateInvoice.SetValue(false);
    const QString industry = m_values.value(QStringLiteral("ID_Industry"));
    // Compared with the value from Load() or the last Save(). The baseline is moved before the
    // message, so saving again without another change does not repeat it.
    if (industry != m_industry) {
        m_industry = industry;
        m_ui.MessageOk(IndustryRestartText(), QStringLiteral("Industry Type"));
    }
    return true;
}

const QString &TStoreOptions::IndustryRestartText()
{
    static const QString text = QStringLiteral(
        "The Industry Type has changed. Restart every till of the store for it to take effect.\n\n"
        "Parked sales and tables stay on the server as they are.");
    return text;
}

// Writes the layby lines to the setup table. True when they were written or nothing had changed,
// false when the post was refused.
bool TStoreOptions::writeLayby()
{
    QStringList lines;
    for (int n = 1; n <= 8; ++n)
        lines << m_values.value(layByName(n));
    // Unchanged lines return before the table is opened, so a lock held elsewhere cannot stop a
    // Save() that does not touch them.
    if (lines == m_layby)
        return true;
    TTableCursor setup(m_dm, m_ui);
    setup.Open(m_dm.tPosSetup);
    setup.First();
    // A setup table without rows gets its first one here.
    if (setup.Eof())
        setup.Insert();
    // Only the fields that differ are set, which leaves the others in the record as they are.
    for (int n = 1; n <= 8; ++n) {
        const QString field = QStringLiteral("LBYCOFSAL") + QString::number(n);
        if (setup.Field(field) != lines[n - 1].trimmed())
            setup.SetField(field, lines[n - 1]);
    }
    // After a refusal the pending record is cancelled and m_layby keeps the old lines, so the next
    // Save() sees the difference and tries again.
    if (!setup.Post()) {
        setup.Cancel();
        setup.Close();
        return false;
    }
    setup.Close();
    m_layby = lines;
    return true;
}

// Reads the names of the store that is current in m_store, so it must follow a change of store
// number.
void TStoreOptions::loadAreas()
{
    for (int n = 1; n <= 5; ++n)
        value("ID_Area" + QString::number(n)) = m_store.GetAreaName(n);
}

// Writes to the store that is current in m_store, so it must run before the store number changes.
void TStoreOptions::saveAreas()
{
    for (int n = 1; n <= 5; ++n)
        m_store.SetAreaName(n, m_values.value("ID_Area" + QString::number(n)));
}

// Industry entries 1 (Fine Dining) and 3 (Bistro) call the tab Tables, the others Layby. It
// follows the box, so the caption changes before the industry is saved.
QString TStoreOptions::AreaTabCaption() const
{
    const QString industry = m_values.value(QStringLiteral("ID_Industry"));
    return industry == u"1" || industry == u"3" ? QStringLiteral("Tables") : QStringLiteral("Layby");
}

// Shows the terminal ID from the local ini, not the one being typed, so an edited ID appears after
// Save().
QString TStoreOptions::DontPrintCaption() const
{
    return QStringLiteral("Dont print receipt for this terminal (") + m_lini.GetTermID() + QLatin1Char(')');
}

// Centres a text on a line of 40: it gets 20 blanks less half its length. "Thank You" has 9
// characters, half is 4, so 16 blanks go in front. A text of up to 40 characters still fits in 40
// afterwards. Old blanks are trimmed first, so centring twice gives the same result; an empty text
// becomes 20 blanks.
QString TStoreOptions::Centered(const QString &Text)
{
    const QString t = Text.trimmed();
    const int blanks = std::max<int>(0, 20 - int(t.size()) / 2);
    return QString(blanks, u' ') + t;
}

// Centres one message line in its box; Save() stores it.
void TStoreOptions::Center(int Tag)
{
    if (Tag < 1 || Tag > 23)
        throw std::invalid_argument("A centre button's tag is 1 to 23, not " + std::to_string(Tag));
    const QString name = Tag <= 13 ? "ID_InvMsg" + QString::number(Tag) : "eBillMsg" + QString::number(Tag - 13);
    QString &line = value(name);
    line = Centered(line);
    changed(name);
}

// Reads the ticks as a binary number with the first tick highest, worth 64, and the seventh worth
// 1: "1000001" gives 65. Characters other than "1", and missing ones, count as off.
int TStoreOptions::DaysMask(const QString &Ticks)
{
    int mask = 0;
    for (int i = 0; i < 7; ++i)
        mask = mask * 2 + (i < Ticks.size() && Ticks[i] == u'1' ? 1 : 0);
    return mask;
}

// The reverse of DaysMask(): bit 0 goes to the last character and bit 6 to the first, so 65 gives
// "1000001". Higher bits are ignored.
QString TStoreOptions::DaysTicks(int Mask)
{
    QString ticks(7, u'0');
    for (int bit = 0; bit < 7; ++bit)
        if (Mask & (1 << bit))
            ticks[6 - bit] = u'1';
    return ticks;
}

// Writes the discount boxes to record m_disc, field by field where they differ. Callers make sure
// that m_disc is above 0 and that the rate converts, because a bad rate would throw after the name
// was already set.
void TStoreOptions::writeDiscount()
{
    TiniDisc &d = m_ini.Discounts(m_disc);
    if (d.GetName() != m_values.value(QStringLiteral("ID_DiscName")))
        d.SetName(m_values.value(QStringLiteral("ID_DiscName")));
    const Currency rate = PercentStrToCurr(m_values.value(QStringLiteral("ID_DiscRate")));
    // raw() counts ten-thousandths, so 12.5% arrives as 125000 and becomes 12.5.
    const float percent = float(rate.raw()) / 10000.0f;
    if (d.GetRate() != percent)
        d.SetRate(percent);
    const int apply = m_values.value(QStringLiteral("ID_DiscApply")).toInt();
    if (d.GetApply() != apply)
        d.SetApply(apply);
    const int days = DaysMask(m_values.value(QStringLiteral("ID_DiscDays")));
    if (d.GetDays() != days)
        d.SetDays(days);
}

// Fills the shared boxes from record N and makes it the one later edits belong to. It neither
// saves the previous record nor reports the change; ShowDiscount() does both around it.
void TStoreOptions::showDiscount(int N)
{
    TiniDisc &d = m_ini.Discounts(N);
    value(QStringLiteral("ID_DiscName")) = d.GetName();
    // The stored float goes through text with two decimals into a Currency and then to one
    // decimal: 12.5 becomes "12.50" and then "12.5%".
    value(QStringLiteral("ID_DiscRate")) =
        oneDecimalPercent(PercentStrToCurr(QString::number(double(d.GetRate()), 'f', 2)));
    value(QStringLiteral("ID_DiscApply")) = QString::number(d.GetApply());
    value(QStringLiteral("ID_DiscDays")) = DaysTicks(d.GetDays());
    m_disc = N;
}

// Switches the boxes to discount N and stores the edits of the one shown so far at once, without
// waiting for Save(). When the name or rate is refused it returns false, and the old discount
// stays shown with its edits.
bool TStoreOptions::ShowDiscount(int N)
{
    if (N < 1 || N > 10)
        throw std::invalid_argument("A discount is 1 to 10, not " + std::to_string(N));
    if (m_disc > 0) {
        // The same tests as check(), limited to the boxes that are about to be written.
        if (!StoredText::Allowed(m_values.value(QStringLiteral("ID_DiscName"))))
            return refuse(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        try {
            PercentStrToCurr(m_values.value(QStringLiteral("ID_DiscRate")));
        } catch (const ConversionError &) {
            return refuse(QStringLiteral("Discount Rate needs a number."),
                          QString::fromLatin1(TSettingRows::InvalidCaption));
        }
        writeDiscount();
    }
    showDiscount(N);
    for (const char *name : {"ID_DiscName", "ID_DiscRate", "ID_DiscApply", "ID_DiscDays"})
        changed(QLatin1String(name));
    return true;
}

// Switches the till to another store from the list. The edited area names go to the old store
// immediately; if one of them is refused, the store stays the same and the result is false.
bool TStoreOptions::ChangeStore(const QString &Entry)
{
    if (!StoreEntries().contains(Entry))
        throw std::invalid_argument("No store list entry \"" + Entry.toStdString() + "\"");
    for (int n = 1; n <= 5; ++n)
        if (!StoredText::Allowed(m_values.value("ID_Area" + QString::number(n))))
            return refuse(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
    // Must come before SetStoreNumber(), or the old store's names would be written to the new one.
    saveAreas();
    // "001 - ABC " gives "001".
    m_store.SetStoreNumber(Entry.left(3));
    value(QStringLiteral("ID_StoreNum")) = Entry;
    loadAreas();
    changed(QStringLiteral("ID_StoreNum"));
    for (int n = 1; n <= 5; ++n)
        changed("ID_Area" + QString::number(n));
    return true;
}

// Changes the frequent shopper offer, asking first, and writes the id at once. True when it was
// written; choosing the stored offer again asks nothing and returns false.
bool TStoreOptions::ChangeOffer(const QString &Entry)
{
    if (!OfferEntries().contains(Entry))
        throw std::invalid_argument("No offer list entry \"" + Entry.toStdString() + "\"");
    const QString id = Entry.section(u'=', 0, 0);
    const QString stored = m_ini.ReadString(Setting::FSOfferID).trimmed();
    value(QStringLiteral("cmbFS_Offer")) = Entry;
    if (id == stored)
        return false;
    bool write = false;
    // Yes resets the counts, if a reset callback is set, and writes. No leads to a second
    // question, where the offer can still be changed with the counts carried over; a second No
    // keeps the old offer.
    if (m_ui.MessageYesNo(QString::fromLatin1(ResetQuestion), QString::fromLatin1(ResetCaption))) {
        if (ResetOfferCounts)
            ResetOfferCounts();
        write = true;
    } else {
        write = m_ui.MessageYesNo(SureQuestion(), QString::fromLatin1(SureCaption));
    }
    // Without a write the box goes back to the entry of the id still stored, since it was already
    // moved to the new entry above.
    if (write)
        m_ini.WriteString(Setting::FSOfferID, 0, id);
    else
        value(QStringLiteral("cmbFS_Offer")) = storedOfferEntry();
    changed(QStringLiteral("cmbFS_Offer"));
    return write;
}

// Tries the shopper server with the address in the box, even if it is not saved yet, and returns
// the status text. With local details there is no connection to test, so the status is returned
// unchanged.
QString TStoreOptions::TestConnection()
{
    const bool local = m_values.value(QStringLiteral("ID_ShopperLocal")) == u"1";
    m_ini.SetShopLocal(local);
    if (local)
        return m_values.value(QStringLiteral("ID_ShopperStatus"));
    QString &status = value(QStringLiteral("ID_ShopperStatus"));
    const QString address = m_values.value(QStringLiteral("ID_ShopperAddress")).trimmed();
    // The link comes from an optional callback that may also give null; both cases read as not
    // connected.
    TPosChat *link = ShopLink ? ShopLink() : nullptr;
    if (!link) {
        status = QStringLiteral("NOT Connected");
    } else if (link->Connected() && link->ServerName == address) {
        status = QStringLiteral("Connected");
    } else {
        // A link to a different address is dropped before its server name is replaced, so the new
        // connection starts from a closed link.
        if (link->Connected())
            link->Disconnect();
        link->ServerName = address;
        status = link->ConnectToServer() ? QStringLiteral("Connected") : QStringLiteral("NOT Connected");
    }
    changed(QStringLiteral("ID_ShopperStatus"));
    return status;
}

} // namespace norvik
