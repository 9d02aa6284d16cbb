#pragma once

#include "till/sale/modules/RoomCharges.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QPushButton;

namespace norvik {

class TillUi;
struct SaleState;

// "Room Charge Selections": the clerk picks the guest of a room charge from the hotel's guest list
// (name, room, key), by touch or by "Enter Room Number", and for OZWIZ and MILLENIUM a category.
// The picked guest's name and room go to the sale's values. Main thread.
class TfRoomCharge : public QDialog {
public:
    TfRoomCharge(TillUi &Ui, SaleState &State, QWidget *parent = nullptr);

    // Shows the entries modally until Cancel (false) or OK with a guest picked (true): Entry is the
    // picked entry, Category the chosen item (-1 for HIRUM, which has no categories).
    bool SelectGuest(TRoomCharges::TSystem System, const QStringList &Entries, QString &Entry, int &Category);
    // As TRoomCharges' chooser over a dialog made for the one call.
    static TRoomCharges::TSelect Chooser(TillUi &Ui, SaleState &State, QWidget *parent);

    void ID_GuestClick();
    // "Enter Room ID" on the keypad; the first guest whose room equals the trimmed answer.
    void CM_RoomNoClick();
    void CM_DoneClick();
    void CM_CancelClick();
    // Runs the dialog modally; tests may replace it. Unset: exec().
    std::function<int(TfRoomCharge &)> RunModal;

    QListWidget *ID_Guest;
    QGroupBox *ID_Option;
    QButtonGroup *ID_OptionButtons;
    QPushButton *CM_RoomNo, *CM_Done, *CM_Cancel;
    bool Picked = false;
    int GuestRecNo = 0;

private:
    TillUi &m_ui;
    SaleState &m_state;
    TRoomCharges::TSystem m_system = TRoomCharges::TSystem::Unknown;
};

} // namespace norvik
