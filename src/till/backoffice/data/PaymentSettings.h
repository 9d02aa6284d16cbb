#pragma once

#include "till/backoffice/data/cursor/SettingRows.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>

namespace norvik {

class TDM;
class TIni;
class TStore;
class TillUi;

// What the payment settings page edits, without windows: every value by its control name
// ("ID_PM1", "idCardSurch3", "ID_RoomChType"...), as text: check and radio boxes "1"/"0", the room
// charge system and the surcharge types the index of their entry, the Hirum list its entry text
// ("number=description", empty: none), card minimums "$" and two decimals, surcharge amounts two
// decimals. Each tender's receipt-copy and surcharge keys come from the tender catalogue.
//
// Load reads the first row of POSSETUP.DBF (ROOMCHTYPE, ROOMCHGPTH), [Hirum] with the department
// or group list of the store's sales summary, the settings rows, ClientConfig.ini's item-count
// panel and the terminal's Cadmus merchant. Save checks every row first: a receipt count that is
// empty or no number → "<tender> needs a number." «Invalid Number», nothing written, false. Then
// it writes changed keys only, the merchant (its first character when "1".."9"; empty → "1"),
// [Hirum] Default (only when an entry is selected) and Sort, and the POSSETUP row through a table
// cursor (locked for the post: a row in use at another terminal shows the toolkit's box and Save
// answers false with every value kept, so it can be tried again). Set refuses (throws
// std::invalid_argument) an unknown control, a text longer than its box, an entry out of range and a
// text the stored-text rule refuses (card names are printed). Main thread.
class TPaymentSettings {
public:
    static constexpr const char *PathTooLongText = "The folder path is too long (at most 30 characters).";
    static constexpr const char *PathTooLongCaption = "Path Too Long";
    static constexpr int PathLength = 30;
    static const QStringList &RoomSystems();

    TPaymentSettings(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui);

    // Every control by name, in page order.
    const QStringList &Controls() const { return m_names; }
    const TSettingRows &Rows() const { return m_rows; }
    QString Caption(const QString &Name) const { return m_captions.value(Name); }
    // The kind of value a control holds: "check", "text", "digit", "money" (two decimals),
    // "minimum" ("$" and two decimals), "stype" ("%"/"$" index), "choice" (room systems), "entry"
    // (the Hirum list); its box's length (0: none).
    QString KindOf(const QString &Name) const { return m_kinds.value(Name); }
    int LengthOf(const QString &Name) const { return m_lengths.value(Name); }

    void Load();
    QString Get(const QString &Name) const;
    // Also: ID_Dept/ID_Group "1" fill the Hirum list (first entry dropped, none selected);
    // ID_RoomChPath is ChoosePath. A text longer than its box keeps the box's length of it.
    void Set(const QString &Name, const QString &Value);
    bool Save();

    // A folder chosen for the room-charge data; false (after «Path Too Long») when longer than the
    // field holds, the path unchanged.
    bool ChoosePath(const QString &Folder);
    // The Hirum group shows while "Hirum" is chosen.
    bool HirumShown() const { return Get(QStringLiteral("ID_RoomChType")) == u"3"; }
    const QStringList &HirumEntries() const { return m_hirum; }

private:
    void define();
    QString &value(const QString &Name);
    void fillHirum(bool Departments);
    bool writeSetup();

    TDM &m_dm;
    TIni &m_ini;
    TStore &m_store;
    TillUi &m_ui;
    QStringList m_names;
    QHash<QString, QString> m_captions;
    QHash<QString, int> m_lengths;
    // Node-based: the settings rows keep pointers to the values.
    std::map<QString, QString> m_values;
    QHash<QString, QString> m_kinds;
    TSettingRows m_rows;
    QStringList m_hirum;
    // POSSETUP as loaded.
    QString m_roomType;
    QString m_roomPath;
};

} // namespace norvik
