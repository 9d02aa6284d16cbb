#pragma once

#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/ClubSetup.h"

#include <memory>

class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace norvik {

class TDbNavigator;
class TRecordBinder;

// "Edit Club Details": the frequent-shopper clubs of CLUB.DBF over TClubSetup on the page's cursor.
// "&Browse" lists code, description and discount; "&Edit" binds a box to each field, the price level
// to the spin box ID_PriceLevel (1..6). The navigator's insert asks for the unique club code first
// (an existing code goes to that club on "&Browse"); its delete is confirmed. ShowChild shows
// "&Edit" on the current row when the shopper page holds CLUB.DBF open, else opens it on
// "&Browse"; closing posts a pending change and closes the table only when this page opened it.
// Embedded, ClosePanel is hidden. Main thread.
class TfClub : public TSetupPage {
    Q_OBJECT

public:
    TfClub(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TfClub(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TfClub() override;

    void ShowChild() override;
    TClubSetup &Clubs() { return *m_clubs; }

    QTabWidget *Pages = nullptr;
    QSpinBox *ID_PriceLevel = nullptr;
    TDbNavigator *HalcyonNavigator1 = nullptr;
    QWidget *ClosePanel = nullptr;
    QPushButton *CM_Done = nullptr;

private:
    void build();
    void showTab();

    TTableCursor *m_cursor = nullptr;
    TRecordBinder *m_binder = nullptr;
    std::unique_ptr<TClubSetup> m_clubs;
};

} // namespace norvik
