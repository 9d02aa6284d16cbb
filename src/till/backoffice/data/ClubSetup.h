#pragma once

#include "till/backoffice/data/cursor/TableCursor.h"

#include <QString>
#include <memory>

namespace norvik {

class TDM;
class TillUi;

// The frequent-shopper clubs of CLUB.DBF as the club editor changes them, without windows: a table
// cursor on the clubs (the page's binder and navigator work on it), the tab to show, a new club
// inserted by its code and the price level kept within 1..6.
//
// Open binds to CLUB.DBF: already open (the shopper page holds it) → the "&Edit" tab on its current
// row, left open by Close; otherwise opened here and "&Browse". Insert asks "Enter Unique Club
// Code" (10 characters); the answer without blanks, upper-cased: empty cancels, an existing code
// goes to that club on "&Browse", a new one is handed to the data module's new-row rule and shows
// "&Edit". SetField keeps the stored-text rule for text fields (a refused text shows its box,
// throws SilentAbort and changes nothing). Post is the cursor's: a lock refused keeps the values.
// Main thread.
class TClubSetup {
public:
    static constexpr const char *BrowseTab = "&Browse";
    static constexpr const char *EditTab = "&Edit";
    static constexpr const char *CodeTitle = "Enter Unique Club Code";
    static constexpr int CodeLength = 10;
    static constexpr int LowestLevel = 1;
    static constexpr int HighestLevel = 6;

    TClubSetup(TDM &DM, TillUi &Ui);
    // On a cursor of the caller's (a page's), not owned.
    TClubSetup(TDM &DM, TillUi &Ui, TTableCursor &Cursor);
    ~TClubSetup();
    TClubSetup(const TClubSetup &) = delete;
    TClubSetup &operator=(const TClubSetup &) = delete;

    void Open();
    void Close();
    TTableCursor &Cursor() { return *m_cursor; }
    QString Tab() const { return m_tab; }
    void SetTab(const QString &Tab) { m_tab = Tab; }
    bool OpenedHere() const { return m_openedHere; }

    // False when cancelled or the code exists (then on that club).
    bool Insert();
    // A code as stored: blanks dropped, upper case.
    static QString ClubCode(const QString &Answer);

    // PRICELEVEL of the current row (1 when blank); Set clamps to 1..6 and edits the row.
    int PriceLevel() const;
    int SetPriceLevel(int Level);
    void SetField(const QString &Name, const QString &Value);
    bool Post() { return m_cursor->Post(); }

private:
    TDM &m_dm;
    TillUi &m_ui;
    std::unique_ptr<TTableCursor> m_own;
    TTableCursor *m_cursor;
    bool m_openedHere = false;
    QString m_tab = QString::fromLatin1(BrowseTab);
};

} // namespace norvik
