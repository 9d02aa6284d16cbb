/*
 * Lets the clerk pick a hotel guest, and for some systems a charge category, in a modal dialog.
 * SelectGuest fills the list, clears the last choice and runs the dialog until it is cancelled or
 * accepted with a guest picked. A click on a row and a typed room number both end in
 * ID_GuestClick, which writes the guest to the sale's state at once, before OK. Each row carries
 * its original entry as item data, and that entry, not the visible text, is parsed and returned.
 */
#include "RoomCharge.h"

#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace norvik {

namespace {

QPushButton *roomButton(const QString &Name, const QString &Caption, QWidget *parent)
{
    auto *b = new QPushButton(Caption, parent);
    b->setObjectName(Name);
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them.
    b->setAutoDefault(false);
    return b;
}

// The name is padded or cut to 32 characters, so the room starts at column 33 and the key at
// column 42, counted from 0. The room is padded to 8 but not cut; a longer one pushes its key to
// the right.
QString guestLine(const QString &Name, const QString &Room, const QString &Key)
{
    return Name.leftJustified(32, u' ', true) + u' ' + Room.leftJustified(8) + u' ' + Key;
}

} // namespace

TfRoomCharge::TfRoomCharge(TillUi &Ui, SaleState &State, QWidget *parent)
    : QDialog(parent), m_ui(Ui), m_state(State)
{
    setObjectName(QStringLiteral("TfRoomCharge"));
    setWindowTitle(QStringLiteral("Room Charge Selections"));
    auto *layout = new QVBoxLayout(this);
    // The list's columns as its tab stops would set them: one fixed-pitch font for heads and rows.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto *heads = new QLabel(guestLine(QStringLiteral("Name"), QStringLiteral("Room"), QStringLiteral("Key")), this);
    heads->setFont(fixed);
    layout->addWidget(heads);
    ID_Guest = new QListWidget(this);
    ID_Guest->setFont(fixed);
    ID_Guest->setObjectName(QStringLiteral("ID_Guest"));
    ID_Guest->setMinimumSize(420, 240);
    connect(ID_Guest, &QListWidget::itemClicked, this, [this] { ID_GuestClick(); });
    layout->addWidget(ID_Guest);
    ID_Option = new QGroupBox(QStringLiteral("Room Charge Category"), this);
    ID_Option->setObjectName(QStringLiteral("ID_Option"));
    ID_OptionButtons = new QButtonGroup(this);
    auto *grid = new QGridLayout(ID_Option);
    for (int i = 0; i < TRoomCharges::Categories.size(); ++i) {
        auto *r = new QRadioButton(TRoomCharges::Categories[i], ID_Option);
        // The button's id is the category's index, which SelectGuest later returns as Category.
        ID_OptionButtons->addButton(r, i);
        // Fills downwards in columns of three: category 4 goes to row 1, column 1.
        grid->addWidget(r, i % 3, i / 3);
    }
    layout->addWidget(ID_Option);
    auto *buttons = new QHBoxLayout;
    CM_RoomNo = roomButton(QStringLiteral("CM_RoomNo"), QStringLiteral("Enter Room Number"), this);
    CM_Done = roomButton(QStringLiteral("CM_Done"), QStringLiteral("OK"), this);
    CM_Cancel = roomButton(QStringLiteral("CM_Cancel"), QStringLiteral("&Cancel"), this);
    for (QPushButton *b : {CM_RoomNo, CM_Done, CM_Cancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(CM_RoomNo, &QPushButton::clicked, this, [this] { CM_RoomNoClick(); });
    connect(CM_Done, &QPushButton::clicked, this, [this] { CM_DoneClick(); });
    connect(CM_Cancel, &QPushButton::clicked, this, [this] { CM_CancelClick(); });
}

// Entry and Category are written only when the result is true; after a cancel they keep the
// caller's values.
bool TfRoomCharge::SelectGuest(TRoomCharges::TSystem System, const QStringList &Entries, QString &Entry,
                               int &Category)
{
    m_system = System;
    ID_Guest->clear();
    // The entries' tab fields in columns, as the list's tab stops show them.
    for (const QString &e : Entries) {
        const TRoomCharges::TGuest g = TRoomCharges::ParseEntry(e);
        auto *item = new QListWidgetItem(guestLine(g.Name, g.Room, QString::number(g.Key)), ID_Guest);
        item->setData(Qt::UserRole, e);
    }
    Picked = false;
    const bool categories = System != TRoomCharges::TSystem::Hirum;
    ID_Option->setVisible(categories);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // last call's choice is cleared.
    ID_OptionButtons->setExclusive(false);
    for (QAbstractButton *b : ID_OptionButtons->buttons())
        b->setChecked(false);
    ID_OptionButtons->setExclusive(true);
    // OK without a picked guest just shows the dialog again. A highlighted row is not enough:
    // Picked is set only by ID_GuestClick.
    for (;;) {
        const int result = RunModal ? RunModal(*this) : exec();
        if (result != QDialog::Accepted)
            return false;
        if (Picked && ID_Guest->currentItem()) {
            Entry = ID_Guest->currentItem()->data(Qt::UserRole).toString();
            Category = categories ? ID_OptionButtons->checkedId() : -1;
            return true;
        }
    }
}

TRoomCharges::TSelect TfRoomCharge::Chooser(TillUi &Ui, SaleState &State, QWidget *parent)
{
    // The returned function keeps references to Ui and State and a plain pointer to parent, so all
    // three must outlive it.
    return [&Ui, &State, parent](TRoomCharges::TSystem System, const QStringList &Entries, QString &Entry,
                                 int &Category) {
        TfRoomCharge form(Ui, State, parent);
        return form.SelectGuest(System, Entries, Entry, Category);
    };
}

void TfRoomCharge::ID_GuestClick()
{
    QListWidgetItem *item = ID_Guest->currentItem();
    if (!item)
        return;
    const TRoomCharges::TGuest g = TRoomCharges::ParseEntry(item->data(Qt::UserRole).toString());
    // The sale's values take at most 6 characters of the room and 30 of the name; the entry itself
    // stays uncut.
    m_state.RecordRoomGuest(g.Room.left(6), g.Name.left(30));
    GuestRecNo = g.Key;
    Picked = true;
}

// An answer that matches no room leaves the current pick as it was, without a message.
void TfRoomCharge::CM_RoomNoClick()
{
    const QString room = m_ui.KeyBoardText(QString(), 6, QStringLiteral("Enter Room ID")).trimmed();
    for (int i = 0; i < ID_Guest->count(); ++i)
        if (TRoomCharges::ParseEntry(ID_Guest->item(i)->data(Qt::UserRole).toString()).Room == room) {
            ID_Guest->setCurrentRow(i);
            // Selecting a row from code emits no itemClicked, so the pick has to be made by hand
            // here.
            ID_GuestClick();
            return;
        }
}

void TfRoomCharge::CM_DoneClick()
{
    // checkedId() is -1 while no category is chosen. isVisibleTo() asks whether the group itself
    // was hidden, so the check also works while the dialog is not on screen.
    if (ID_Option->isVisibleTo(this) && ID_OptionButtons->checkedId() < 0) {
        m_ui.MessageOk(QStringLiteral("Please select a room charge category."), QStringLiteral("Unable to Proceed"));
        return;
    }
    accept();
}

void TfRoomCharge::CM_CancelClick() { reject(); }

} // namespace norvik
