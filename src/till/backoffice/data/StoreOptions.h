#pragma once

#include "till/backoffice/data/cursor/SettingRows.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace norvik {

class TDM;
class TIni;
class TLIni;
class TPosChat;
class TStore;
class TillPaths;
class TillUi;

// What the store options page edits, without windows: every value of its ten tabs by control name
// ("ID_OTC", "ID_OptBeep", "ID_InvMsg3"...), as text: check boxes "1"/"0", lists the index of the
// entry, the store and offer lists their entry text, money "$" and two decimals, percents one
// decimal and "%", the discount's days seven "0"/"1" from Sunday to Saturday.
//
// Load clears the shared store's cache (another terminal's changes show) and reads everything:
// the shared store, the terminal store, ClientConfig.ini, the store's area names, tax rates
// (O7SETUP.DBF), the first row of POSSETUP.DBF, the store list (STORLIST.DBF) and the offers of
// type 1 or 2 (offers.dbf). Save checks every value first (numbers, the stored-text rule, Terminal
// ID and Store ID): a refusal shows its box, writes nothing and answers false. Then it writes the
// changed values only: areas, the layby lines through a table cursor (the row locked for the post;
// a row in use at another terminal refuses the save with its box), the discount shown, the tax
// rates, the settings rows, Terminal ID (padded with "0" to 3: the terminal store, then the
// status log's name), Store ID, the messages, ConsolidateInvoice false, last Cash Payment Rounding.
//
// "At once" values: Set of ID_TouchScreen writes [Options] TouchScreen, of ID_ShopperLocal
// [Store] ShopLocal; ChangeStore and ChangeOffer act as their lists do. Set refuses (throws
// std::invalid_argument) an unknown control, a text longer than the control holds and a list index
// or spin value out of range: the form's controls cannot give those. Main thread.
class TStoreOptions {
public:
    enum class Kind { Text, Number, Spin, Percent, Money, Check, Choice, Label };

    struct ControlDef {
        QString Name;
        QString Caption;
        QString Tab;
        Kind K = Kind::Text;
        int MaxLength = 0;
        // Spin range.
        int Low = 0;
        int High = 0;
        // Choice entries (the store and offer lists are filled at load).
        QStringList Items;
    };

    static constexpr const char *InvalidEntryCaption = "Invalid Entry";
    static constexpr const char *ResetQuestion = "Do you want to clear the Frequent Shopper Offer count to zero?";
    static constexpr const char *ResetCaption = "Reset FS Offer Count";
    static constexpr const char *SureCaption = "Are you sure?";
    static const QString &SureQuestion();
    static const QStringList &TabNames();

    TStoreOptions(TDM &DM, TStore &Store, TIni &Ini, TLIni &LIni, TillPaths &Paths, TillUi &Ui);
    ~TStoreOptions();
    TStoreOptions(const TStoreOptions &) = delete;
    TStoreOptions &operator=(const TStoreOptions &) = delete;

    // The shopper server's link (null or unset: none, the test answers "NOT Connected").
    std::function<TPosChat *()> ShopLink;
    // Resets every shopper's offer count (locally or through the shopper server).
    std::function<void()> ResetOfferCounts;
    // Told when the model changed a control's value itself (centring, discount, store, offer).
    std::function<void(const QString &Name)> OnChanged;

    const std::vector<ControlDef> &Controls() const { return m_defs; }
    const TSettingRows &Rows() const { return m_rows; }
    const ControlDef *Find(const QString &Name) const;

    void Load();
    QString Get(const QString &Name) const;
    void Set(const QString &Name, const QString &Value);
    // Writes the values; a changed industry type is saved and the clerk told that the tills must be
    // restarted for it (IndustryRestartText); parked sales and tables stay on the server as they are.
    bool Save();
    static const QString &IndustryRestartText();

    // The centre button of message line Tag (1..13 receipt lines, 14..23 bill lines 1..10).
    void Center(int Tag);
    // Makes discount N (1..10) the one shown, first writing the shown one. False (after the box)
    // when the shown values are refused; nothing switches.
    bool ShowDiscount(int N);
    int CurrentDiscount() const { return m_disc; }
    // The store list's entry chosen: the old store's areas saved, the store changed, the new
    // store's areas shown. False (after the box) when an area name is refused.
    bool ChangeStore(const QString &Entry);
    // The offer list's entry chosen (asks about the offer counts). True when the stored id changed.
    bool ChangeOffer(const QString &Entry);
    // The shopper-server connection test: ShopLocal written, then, with shopper data on a server,
    // the link (re)connected to the address shown. Answers the status shown.
    QString TestConnection();

    QStringList StoreEntries() const { return defOf(QStringLiteral("ID_StoreNum"))->Items; }
    QStringList OfferEntries() const { return defOf(QStringLiteral("cmbFS_Offer"))->Items; }
    // "Tables" with a table-service industry selected (1, 3), else "Layby".
    QString AreaTabCaption() const;
    // Text of cbDontPrint, naming this terminal.
    QString DontPrintCaption() const;

    // A centred message line: (20 - L div 2) blanks before the text without outer blanks.
    static QString Centered(const QString &Text);
    // The day mask of seven "0"/"1" from Sunday to Saturday (Sunday bit 6 ... Saturday bit 0).
    static int DaysMask(const QString &Ticks);
    static QString DaysTicks(int Mask);

private:
    void define();
    void addRows();
    ControlDef *defOf(const QString &Name) const;
    QString &value(const QString &Name);
    void changed(const QString &Name);
    bool check();
    bool refuse(const QString &Text, const QString &Caption) const;
    void loadAreas();
    void saveAreas();
    void writeDiscount();
    void showDiscount(int N);
    bool writeLayby();
    QString storedOfferEntry() const;

    TDM &m_dm;
    TStore &m_store;
    TIni &m_ini;
    TLIni &m_lini;
    TillPaths &m_paths;
    TillUi &m_ui;
    std::vector<ControlDef> m_defs;
    QHash<QString, int> m_index;
    QHash<QString, QString> m_values;
    TSettingRows m_rows;
    int m_disc = 0;
    QStringList m_layby;
    // The industry type as loaded: a change is told to need a restart.
    QString m_industry;
};

} // namespace norvik
