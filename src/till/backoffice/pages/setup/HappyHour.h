#pragma once

#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/HappyHourEdit.h"

#include <QList>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;

namespace norvik {

class TDbNavigator;

// "Happy Hour Editor": the store's happy-hour periods over THappyHourEdit on the page's cursor. A
// grid of names (a click asks a new name), "Which Days" Sunday to Saturday, "When" start and end
// hour and minute, "Price Level", "Main Menu :" and "Active"; every control change is written and
// posted at once, and the day, time, level and menu controls are enabled only while "Active" is
// ticked. The navigator's insert asks the name and adds a period with the defaults. Embedded,
// ClosePanel is hidden. Main thread.
class TfHappyHour : public TSetupPage {
    Q_OBJECT

public:
    TfHappyHour(TDM &DM, TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TfHappyHour(TDM &DM, TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TfHappyHour() override;

    void ShowChild() override;
    THappyHourEdit &Editor() { return *m_edit; }

    QTableView *ID_Category = nullptr;
    QList<QCheckBox *> Days; // Sunday first
    QSpinBox *StartHour = nullptr;
    QSpinBox *StartMinute = nullptr;
    QSpinBox *EndHour = nullptr;
    QSpinBox *EndMinute = nullptr;
    QSpinBox *PriceLevel = nullptr;
    QComboBox *MainMenu = nullptr;
    QCheckBox *ID_Active = nullptr;
    TDbNavigator *HalcyonNavigator1 = nullptr;
    QWidget *ClosePanel = nullptr;
    QPushButton *CM_Done = nullptr;

private:
    void build();
    // The current period into the controls (the re-entry flag set meanwhile).
    void showPeriod();
    // Any day, time, level or menu change: all of them written and posted.
    void ID_SundayClick();
    void ID_ActiveClick();
    void enableControls(bool Active);

    TStore &m_storeRef;
    TTableCursor *m_cursor = nullptr;
    std::unique_ptr<THappyHourEdit> m_edit;
    bool m_loading = false;
};

} // namespace norvik
