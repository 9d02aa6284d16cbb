/*
 * Keeps the payment settings page as named text boxes and moves them between the page and where
 * they are stored. The constructor runs define once, which declares each control with its kind and
 * length and ties it to a row of m_rows; the room charge, Hirum and Cadmus boxes have no row and
 * are handled by Load and Save directly. Load has to come before editing and saving, since it also
 * fills the list that ID_Hirum is checked against and the values writeSetup compares with. Set
 * checks input by kind, and Save writes the rows first and the setup record last.
 */
#include "PaymentSettings.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/TenderCatalogue.h"

#include <stdexcept>

namespace norvik {

namespace {

using Type = TSettingRows::Type;

// Kinds of values on the page.
const QString KindCheck = QStringLiteral("check");
const QString KindText = QStringLiteral("text");
const QString KindDigit = QStringLiteral("digit");
const QString KindMoney = QStringLiteral("money");
// Follows the same input rules as money, but a loaded value is shown with a leading "$".
const QString KindMinimum = QStringLiteral("minimum");
// A surcharge type, held as the index "0" or "1".
const QString KindSType = QStringLiteral("stype");
const QString KindChoice = QStringLiteral("choice");
// Holds one whole entry of m_hirum, "number=name", or nothing.
const QString KindEntry = QStringLiteral("entry");

// Stored ROOMCHTYPE of each entry of the room-charge list.
const QStringList &roomStored()
{
    // Runs parallel to RoomSystems(): the box holds one index used on both lists, so a new system
    // must take the same place in each. Index 0, "Not Used", is stored as blank.
    static const QStringList stored{QString(), QStringLiteral("OZWIZ"), QStringLiteral("MILLENIUM"),
                                    QStringLiteral("HIRUM")};
    return stored;
}

QString twoDecimals(const QString &Stored)
{
    // A blank or unreadable amount is shown as a default Currency instead of failing the load;
    // "1.5" becomes "1.50".
    Currency c;
    if (!Currency::tryParse(Stored.toStdString(), c))
        c = Currency();
    return QString::fromStdString(c.toFixed(2));
}

// A declared setting, numbered or not.
struct KeyRef {
    const SettingKey *Key;
    // The card number for a numbered setting, 0 for one that has no number.
    int N;
};

// A tender's surcharge amount and type keys.
std::pair<KeyRef, KeyRef> surchargeKeys(const TenderEntry &Tender)
{
    switch (Tender.Surcharge) {
    case TenderSurcharge::Card:
        return {{&Setting::CardSurcharge, Tender.Card}, {&Setting::CardSType, Tender.Card}};
    case TenderSurcharge::Cheque:
        return {{&Setting::CheckAmount, 0}, {&Setting::CheckType, 0}};
    case TenderSurcharge::Charge:
        return {{&Setting::ChargeAmount, 0}, {&Setting::ChargeType, 0}};
    case TenderSurcharge::Room:
        return {{&Setting::RoomAmount, 0}, {&Setting::RoomType, 0}};
    case TenderSurcharge::None:
        break;
    }
    // define asks for the keys of each card as well as cheque, charge and room, so a catalogue
    // entry among these without a surcharge kind would make the constructor throw.
    throw std::invalid_argument(std::string("The tender ") + Tender.Key + " takes no surcharge");
}

} // namespace

const QStringList &TPaymentSettings::RoomSystems()
{
    static const QStringList names{QStringLiteral("Not Used"), QStringLiteral("OzWiz"), QStringLiteral("Millenium"),
                                   QStringLiteral("Hirum")};
    return names;
}

TPaymentSettings::TPaymentSettings(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui)
    : m_dm(DM)
    , m_ini(Ini)
    , m_store(Store)
    , m_ui(Ui)
    , m_rows(Ini)
{
    // Runs in the body because it adds rows to m_rows, which has to be constructed first.
    define();
}

QString &TPaymentSettings::value(const QString &Name)
{
    // Uses find because operator[] would quietly create a box for a misspelt name.
    const auto at = m_values.find(Name);
    if (at == m_values.end())
        throw std::invalid_argument("The payment settings have no control " + Name.toStdString());
    return at->second;
}

QString TPaymentSettings::Get(const QString &Name) const
{
    const auto at = m_values.find(Name);
    if (at == m_values.end())
        throw std::invalid_argument("The payment settings have no control " + Name.toStdString());
    return at->second;
}

void TPaymentSettings::define()
{
    // Registers a control under its name. Boxes that hold a flag or an index start at "0", so they
    // are valid before Load; text boxes start empty. A Length of 0 means no limit.
    auto add = [this](const QString &Name, const QString &Caption, const QString &Kind, int Length = 0) {
        m_names << Name;
        m_captions.insert(Name, Caption);
        m_kinds.insert(Name, Kind);
        m_lengths.insert(Name, Length);
        m_values[Name] = Kind == KindCheck || Kind == KindSType || Kind == KindChoice ? QStringLiteral("0") : QString();
    };
    auto boxOf = [this](const QString &Name) {
        // The lambdas keep this pointer for as long as m_rows lives, so entries of m_values must
        // not be erased, and the container must keep its elements in place while more are added.
        QString *box = &m_values[Name];
        return TSettingRows::Control{[box] { return *box; }, [box](const QString &v) { *box = v; }};
    };
    auto checkBox = [this](const QString &Name) {
        QString *box = &m_values[Name];
        // A stored boolean is true when it begins with "1", as the readers take it.
        return TSettingRows::Control{[box] { return *box; }, [box](const QString &v) {
                                         *box = v.startsWith(u'1') ? QStringLiteral("1") : QStringLiteral("0");
                                     }};
    };
    // For a plain check box: one call declares the control and binds it to its setting under the
    // same caption.
    auto flag = [&](const QString &Name, const QString &Caption, const SettingKey &Key) {
        add(Name, Caption, KindCheck);
        m_rows.Add(Caption, checkBox(Name), Key);
    };

    // These five get no row. Load fills them from the setup record and the Hirum settings, and
    // Save and writeSetup store them.
    add(QStringLiteral("ID_RoomChType"), QStringLiteral("Room Charge System in use"), KindChoice);
    add(QStringLiteral("ID_RoomChPath"), QStringLiteral("Path to Room Charge data :"), KindText, PathLength);
    add(QStringLiteral("ID_Dept"), QStringLiteral("Department"), KindCheck);
    add(QStringLiteral("ID_Group"), QStringLiteral("Group"), KindCheck);
    add(QStringLiteral("ID_Hirum"), QStringLiteral("If not assinged then use "), KindEntry);

    flag(QStringLiteral("ID_OptOverPay"), QStringLiteral("Allow Cash out on Cheques"), Setting::OverPay);
    flag(QStringLiteral("ID_Voucher"), QStringLiteral("Allow Voucher Payment Method"), Setting::VouchDoll);
    flag(QStringLiteral("ID_FreqShop"), QStringLiteral("Allow Frequent Shopper Dollars"), Setting::FreqDoll);
    flag(QStringLiteral("ID_AcceptLayby"), QStringLiteral("Accept Layby"), Setting::AcceptLayby);
    flag(QStringLiteral("ID_AcceptChq"), QStringLiteral("Accept Cheques"), Setting::AcceptCheques);
    flag(QStringLiteral("ID_OptAutoFast"), QStringLiteral("Auto Finalise on Fast Tender"), Setting::FastFinalise);
    flag(QStringLiteral("ID_OptTipping"), QStringLiteral("Enable \"Tipping\""), Setting::Tipping);
    flag(QStringLiteral("ID_OptPartPay"), QStringLiteral("Allow Part Payment of Bills"), Setting::AllowPartPay);
    flag(QStringLiteral("idOptQuickPay"), QStringLiteral("Allow quick payment from selling screen"),
         Setting::QuickPay);
    add(QStringLiteral("cbShowItemCountPanel"), QStringLiteral("Show Item Count Panel"), KindCheck);
    // Bound to the configuration value ShowItemCountPanel instead of a Setting key.
    m_rows.AddConfig(QStringLiteral("Show Item Count Panel"), checkBox(QStringLiteral("cbShowItemCountPanel")),
                     Type::Boolean, TSettingRows::ConfigValue(Config().ShowItemCountPanel));

    // Receipt counts: one per receipt kind of the catalogue's tenders, captioned by tender; cards
    // 1-6 on the cards tab. Layby and charge sales have kinds of their own.
    const QHash<int, QString> names{{1, QStringLiteral("Cash")},
                                    {2, QStringLiteral("Cheque")},
                                    {TenderCatalogue::LaybyReceiptKind, QStringLiteral("Layby")},
                                    {4, QStringLiteral("Voucher")},
                                    {TenderCatalogue::ChargeReceiptKind, QStringLiteral("Charge Account")},
                                    {6, QStringLiteral("Frequent Shopper")}};
    // Starts with the two kinds that are always wanted, then adds each positive kind of the
    // catalogue once, since several tenders may share one. Sorting puts the boxes in order of
    // kind.
    QList<int> kinds{TenderCatalogue::LaybyReceiptKind, TenderCatalogue::ChargeReceiptKind};
    for (const TenderEntry &t : TenderCatalogue::All())
        if (t.ReceiptKind > 0 && !kinds.contains(t.ReceiptKind))
            kinds << t.ReceiptKind;
    std::sort(kinds.begin(), kinds.end());
    for (int k : kinds) {
        const QString name = QStringLiteral("ID_PM") + QString::number(k);
        // Kinds without a name in the table count as cards, starting after 6: kind 7 is captioned
        // "Card 1" and kind 12 "Card 6".
        const QString caption = names.value(k, QStringLiteral("Card ") + QString::number(k - 6));
        add(name, caption, KindDigit, 1);
        m_rows.Add(caption, boxOf(name), Setting::NumRcpt, k);
    }

    // Surcharges of the cheque, charge account and room charge.
    const std::pair<const char *, const char *> tenderBoxes[] = {{"CHEQUE", "Check"}, {"CHARGE", "Charge"},
                                                                 {"ROOM", "Room"}};
    for (const auto &[key, box] : tenderBoxes) {
        // ByKey is dereferenced unchecked, so the three keys above must exist in the catalogue.
        const auto [amount, type] = surchargeKeys(*TenderCatalogue::ByKey(QLatin1String(key)));
        const QString amountName = QStringLiteral("id%1Surcharge").arg(QLatin1String(box));
        const QString typeName = QStringLiteral("id%1SType").arg(QLatin1String(box));
        add(amountName, QStringLiteral("%1 Surcharge").arg(QLatin1String(box)), KindMoney, 10);
        add(typeName, QStringLiteral("%1 Surcharge Type").arg(QLatin1String(box)), KindSType);
        TSettingRows::Control amountBox = boxOf(amountName);
        QString *shown = &m_values[amountName];
        // Replaces the plain setter, so a stored "2.5" is shown as "2.50" on loading. Text entered
        // through TPaymentSettings::Set goes straight to the box and is kept as typed.
        amountBox.Set = [shown](const QString &v) { *shown = twoDecimals(v); };
        m_rows.Add(m_captions[amountName], amountBox, *amount.Key, amount.N);
        m_rows.Add(m_captions[typeName], boxOf(typeName), *type.Key, type.N);
    }

    // Has no row either: Load asks the store object for it and Save hands it back.
    add(QStringLiteral("ID_CadmusMerchant"),
        QStringLiteral("What is the Cadmus Merchant ID for this terminal? (1 to 9)"), KindText, 1);

    for (int n = 1; n <= TenderCatalogue::CardCount; ++n) {
        const TenderEntry &card = *TenderCatalogue::ByCard(n);
        const QString num = QString::number(n);
        const QString name = QStringLiteral("ID_Card") + num;
        add(name, QStringLiteral("Card Name ") + num, KindText, 20);
        m_rows.Add(m_captions[name], boxOf(name), Setting::CardName, n);
        const QString min = QStringLiteral("idCardMin") + num;
        add(min, QStringLiteral("Minimum Spend ") + num, KindMinimum, 10);
        TSettingRows::Control minBox = boxOf(min);
        QString *minShown = &m_values[min];
        // A stored "5" is shown as "$5.00".
        minBox.Set = [minShown](const QString &v) { *minShown = QLatin1Char('$') + twoDecimals(v); };
        m_rows.Add(m_captions[min], minBox, Setting::CardMinimum, n);
        // The names of this box and the signature box run four ahead of the card, so card 1 has
        // ID_More5 and ID_Sign5; the setting itself is still numbered by card.
        const QString more = QStringLiteral("ID_More") + QString::number(n + 4);
        add(more, QStringLiteral("Allow over tendering ") + num, KindCheck);
        m_rows.Add(m_captions[more], checkBox(more), Setting::CardCashOut, n);
        const QString sign = QStringLiteral("ID_Sign") + QString::number(n + 4);
        add(sign, QStringLiteral("Leave space on the invoice for a customer signature ") + num, KindCheck);
        m_rows.Add(m_captions[sign], checkBox(sign), Setting::CardSign, n);
        const auto [amount, type] = surchargeKeys(card);
        const QString surch = QStringLiteral("idCardSurch") + num;
        add(surch, QStringLiteral("Surcharge ") + num, KindMoney, 10);
        TSettingRows::Control surchBox = boxOf(surch);
        QString *surchShown = &m_values[surch];
        surchBox.Set = [surchShown](const QString &v) { *surchShown = twoDecimals(v); };
        m_rows.Add(m_captions[surch], surchBox, *amount.Key, amount.N);
        const QString stype = QStringLiteral("idSurchType") + num;
        add(stype, QStringLiteral("Surcharge Type ") + num, KindSType);
        m_rows.Add(m_captions[stype], boxOf(stype), *type.Key, type.N);
    }
    flag(QStringLiteral("ID_DisplayCard"), QStringLiteral("Show Credit Card Numbers"), Setting::ShowCardNumber);
}

void TPaymentSettings::fillHirum(bool Departments)
{
    m_hirum.clear();
    if (Departments)
        m_dm.AddDepartmentPairs(m_hirum);
    else
        m_dm.AddGroupPairs(m_hirum);
    // The first pair that the data module supplies is not offered here; an empty list has nothing
    // to remove.
    if (!m_hirum.isEmpty())
        m_hirum.removeFirst();
    // The two boxes are kept as opposites, so exactly one is on. The chosen entry is cleared
    // because it belonged to the list just replaced.
    value(QStringLiteral("ID_Dept")) = Departments ? QStringLiteral("1") : QStringLiteral("0");
    value(QStringLiteral("ID_Group")) = Departments ? QStringLiteral("0") : QStringLiteral("1");
    value(QStringLiteral("ID_Hirum")).clear();
}

void TPaymentSettings::Load()
{
    // Dropped first, so the reads below do not answer from values cached earlier.
    m_ini.ClearCache();
    {
        TTableCursor setup(m_dm, m_ui);
        setup.Open(m_dm.tPosSetup);
        setup.First();
        // The first record is the one used; with an empty table both values are blank. They are
        // remembered as loaded so that writeSetup can tell whether anything changed.
        m_roomType = setup.Eof() ? QString() : setup.Field(QStringLiteral("ROOMCHTYPE")).trimmed();
        m_roomPath = setup.Eof() ? QString() : setup.Field(QStringLiteral("ROOMCHGPTH"));
        setup.Close();
    }
    // Compared in upper case, so "OzWiz" gives index 1. A blank or unknown system shows as 0, "Not
    // Used".
    const qsizetype system = roomStored().indexOf(m_roomType.toUpper());
    value(QStringLiteral("ID_RoomChType")) = QString::number(m_roomType.isEmpty() || system < 0 ? 0 : system);
    value(QStringLiteral("ID_RoomChPath")) = m_roomPath;

    // Has to come before the default is looked up: it builds the list that is searched and clears
    // ID_Hirum.
    fillHirum(m_ini.ReadInteger(Setting::HirumSort) == 1);
    const QString def = QString::number(m_ini.ReadInteger(Setting::HirumDefault));
    // The default is stored as the number before "=", so 12 selects the entry beginning "12=".
    // Without a match the box stays empty.
    for (const QString &e : m_hirum)
        if (e.section(u'=', 0, 0).trimmed() == def)
            value(QStringLiteral("ID_Hirum")) = e;

    m_rows.Load();
    value(QStringLiteral("ID_CadmusMerchant")) = m_store.GetCadmusMerchant();
}

bool TPaymentSettings::ChoosePath(const QString &Folder)
{
    // A path that is too long is refused with a box and the old one kept, because a shortened path
    // would point elsewhere.
    if (Folder.size() > PathLength) {
        m_ui.MessageOk(QString::fromLatin1(PathTooLongText), QString::fromLatin1(PathTooLongCaption));
        return false;
    }
    value(QStringLiteral("ID_RoomChPath")) = Folder;
    return true;
}

void TPaymentSettings::Set(const QString &Name, const QString &Value)
{
    QString &box = value(Name);
    const QString kind = m_kinds.value(Name);
    // Always throws, so the code after a refuse call runs only for accepted values.
    auto refuse = [&Name](const char *Why) {
        throw std::invalid_argument(Name.toStdString() + ": " + Why);
    };
    if (Name == u"ID_RoomChPath") {
        ChoosePath(Value);
        return;
    }
    if (kind == KindCheck) {
        if (Value != u"0" && Value != u"1")
            refuse("a check box is 1 or 0");
        // The pair acts like radio buttons: "1" on either switches the list and turns the other
        // off, while "0" changes nothing, so one stays chosen.
        if (Name == u"ID_Dept" || Name == u"ID_Group") {
            if (Value == u"1")
                fillHirum(Name == u"ID_Dept");
            return;
        }
    } else if (kind == KindSType || kind == KindChoice) {
        bool ok = false;
        const int index = Value.toInt(&ok);
        // Surcharge types have two entries; the room charge box has as many as RoomSystems().
        if (!ok || index < 0 || index >= (kind == KindSType ? 2 : RoomSystems().size()))
            refuse("no such entry");
    } else if (kind == KindEntry) {
        // Only an entry of the list now loaded is accepted, or nothing at all.
        if (!Value.isEmpty() && !m_hirum.contains(Value))
            refuse("no such entry");
    } else {
        if (!StoredText::Allowed(Value))
            refuse("the text holds a character that cannot be stored");
        // A box takes no more than it holds: typing past its length keeps the first characters.
        const int length = m_lengths.value(Name);
        if (length > 0 && Value.size() > length) {
            box = Value.left(length);
            return;
        }
    }
    box = Value;
}

bool TPaymentSettings::writeSetup()
{
    const QString type = roomStored().value(Get(QStringLiteral("ID_RoomChType")).toInt());
    const QString path = Get(QStringLiteral("ID_RoomChPath"));
    // Nothing changed since the last load or successful write, so the setup table is not opened
    // and the call counts as a success.
    if (type == m_roomType && path == m_roomPath)
        return true;
    TTableCursor setup(m_dm, m_ui);
    setup.Open(m_dm.tPosSetup);
    setup.First();
    // A table without a record gets its first one here; otherwise the first record is changed.
    if (setup.Eof())
        setup.Insert();
    setup.SetField(QStringLiteral("ROOMCHTYPE"), type);
    setup.SetField(QStringLiteral("ROOMCHGPTH"), path);
    const bool posted = setup.Post();
    // A failed post leaves the edit pending, and it is dropped before the cursor is closed.
    if (!posted)
        setup.Cancel();
    setup.Close();
    // Updated only after a successful post, so that after a failure the next Save still sees the
    // difference and tries again.
    if (posted) {
        m_roomType = type;
        m_roomPath = path;
    }
    return posted;
}

bool TPaymentSettings::Save()
{
    // When the rows are not saved, nothing below is written either.
    if (!m_rows.Save(m_ui))
        return false;
    // The added "1" is the fallback for an empty box: "" gives "1", while "4" becomes "41" and is
    // cut back to "4". A character outside 1 to 9 is not stored.
    const QString merchant = (Get(QStringLiteral("ID_CadmusMerchant")) + QLatin1Char('1')).left(1);
    if (merchant >= u"1" && merchant <= u"9" && merchant != m_store.GetCadmusMerchant())
        m_store.SetCadmusMerchant(merchant);
    const QString def = Get(QStringLiteral("ID_Hirum")).section(u'=', 0, 0).trimmed();
    // An empty box leaves the stored default alone; an entry such as "12=Bar" stores "12".
    if (!def.isEmpty() && def != m_ini.ReadString(Setting::HirumDefault))
        m_ini.WriteString(Setting::HirumDefault, 0, def);
    // Mirrors Load, where 1 means departments: with ID_Group on, "0" is stored.
    const QString sort = Get(QStringLiteral("ID_Group")) == u"1" ? QStringLiteral("0") : QStringLiteral("1");
    if (m_ini.ReadString(Setting::HirumSort) != sort)
        m_ini.WriteString(Setting::HirumSort, 0, sort);
    // Comes last, so a false result from here means the settings above have already been stored.
    return writeSetup();
}

} // namespace norvik
