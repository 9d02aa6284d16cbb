#pragma once

#include "till/backoffice/data/FuelPumps.h"
#include "till/screen/prompts/ChildForm.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace norvik {

class TEditPrompts;
class TIni;
class TStore;
class TillUi;

// "Fuel Pump System Configuration": the pump id to item mapping over TFuelPumps. PumpList is painted
// by a delegate (pump id at 2 pixels, item number at 80, rows of 30) and carries each entry as its
// accessible text. ShowChild loads, CloseChild writes the list. The two boxes ask on the on-screen
// keyboard on a touch-screen store. Main thread.
class TfS_FuelConfig : public TfKavChild {
    Q_OBJECT

public:
    TfS_FuelConfig(TIni &Ini, const TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TfS_FuelConfig(TIni &Ini, const TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TfS_FuelConfig() override;

    TFuelPumps &Pumps() { return m_pumps; }

    void ShowChild() override;
    void CloseChild() override;

    QTabWidget *Pages = nullptr;
    QListWidget *PumpList = nullptr;
    QLineEdit *ePumpID = nullptr;
    QLineEdit *ePLUNumber = nullptr;
    QPushButton *bAddEntry = nullptr;
    QPushButton *bReplaceEntry = nullptr;
    QPushButton *bDeleteEntry = nullptr;

private:
    void build();
    void refresh();
    void takeFields();

    TFuelPumps m_pumps;
    std::unique_ptr<TEditPrompts> m_prompts;
    bool m_showing = false;
};

// Opens the fuel-pump page on its own, modally; the list is written when it closes.
void EditFuelPumps(TIni &Ini, const TStore &Store, TillUi &Ui, QWidget *Parent = nullptr);

} // namespace norvik
