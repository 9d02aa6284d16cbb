#pragma once

#include <QString>
#include <QStringList>

namespace norvik {

class TDM;
class TStore;
class TTableCursor;
class TillUi;

// The store's happy hours without windows: named periods of HAP_HOUR.DBF (shared by the stores,
// STORENUM) on chosen weekdays between a start and an end time, during which the tills sell at
// another price level and may show another main menu. Only the rows of this terminal's store are
// walked, by the caller's TTableCursor (a setup page's) under a filter of its own; the data
// module's view keeps no filter.
//
// Every control change writes the period's days, times, level and menu and posts at once; "Active"
// writes ACTIVE alone. Values outside the controls' ranges throw std::invalid_argument, nothing
// written. Names obey StoredText (a "¦" would shift the level in the tills' happy-hour reply).
// Refusals show their box and answer false. Main thread.
class THappyHourEdit {
public:
    struct Parts {
        TDM &DM;
        TStore &Store;
        TillUi &Ui;
    };
    // What the controls show of the current period.
    struct Controls {
        bool Enabled = false;  // a period is current
        bool Active = false;   // its day, time, level and menu controls are enabled
        QString Days;          // seven "1"/"0", Sunday first; missing characters count as "1"
        int StartHour = 0, StartMinute = 0, EndHour = 0, EndMinute = 0;
        int Level = 1;
        QString Menu;          // the menu number; "X" no menu change; empty: a menu the list lacks
    };
    THappyHourEdit(Parts P, TTableCursor &Cursor);

    // Opens the table on this store's rows; Close posts a pending change and closes it.
    void Show();
    void Close();
    bool Active() const;
    // "X=No Menu Change" first, then the store's menus as "MENU_NO=TITLE".
    QStringList MenuList() const;

    // The name prompt and a new period with the defaults (ACTIVE, every day, 11:30 to 13:30, level
    // 2, no menu change), posted at once; false when nothing was added.
    bool Insert();
    // To the period named Name; false (unmoved) when this store has none.
    bool Locate(const QString &Name);
    Controls Read() const;
    // Days, times, level and menu as the controls hold them, posted; false after a lock box.
    bool Write(const Controls &C);
    bool SetActive(bool On);
    // The name prompt on the current period; true when a changed name went into the edit.
    bool Rename();

private:
    Parts m_p;
    TTableCursor &m_cursor;
};

} // namespace norvik
