/*
 * Keeps a set of controls and the current happy-hour row in step in both directions. Moving to
 * another row makes the cursor report a data change, and showPeriod() copies the row into the
 * controls; a change in a control runs ID_SundayClick() or ID_ActiveClick(), which write it back
 * through m_edit. m_loading links the two paths: it is set while either side is being filled, so
 * that neither sets off the other. ShowChild() opens the data, fills the menu list and only then
 * shows the period, because the menu is chosen by searching that list.
 */
#include "HappyHour.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/FormLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>

namespace norvik {

// m_storeRef is set ahead of build(), which passes it on to THappyHourEdit as a store that can be
// changed.
TfHappyHour::TfHappyHour(TDM &DM, TStore &Store, TillUi &Ui, QWidget *owner)
    : TSetupPage(DM, Store, Ui, owner), m_storeRef(Store)
{
    build();
}

TfHappyHour::TfHappyHour(TDM &DM, TStore &Store, TillUi &Ui, EmbedIn embed)
    : TSetupPage(DM, Store, Ui, embed), m_storeRef(Store)
{
    build();
}

TfHappyHour::~TfHappyHour() = default;

void TfHappyHour::build()
{
    setObjectName(QStringLiteral("fHappyHour"));
    setWindowTitle(QStringLiteral("Happy Hour Editor"));
    m_cursor = &AddCursor();
    m_edit = std::make_unique<THappyHourEdit>(THappyHourEdit::Parts{DM(), m_storeRef, Ui()}, *m_cursor);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ID_Category = AddGrid(*m_cursor, {QStringLiteral("CATEGORY=Category Name")}, this);
    ID_Category->setObjectName(QStringLiteral("ID_Category"));
    ID_Category->setAccessibleName(QStringLiteral("Category Name"));
    // A click also asks for a new name, after the grid has taken the click as a choice of row;
    // Rename() then works on the cursor's row.
    connect(ID_Category, &QTableView::clicked, this, [this] {
        RunGuarded("TfHappyHour.ID_CategoryCellClick", [this] { m_edit->Rename(); }, &Ui());
    });
    top->addWidget(ID_Category, 1);

    auto *right = new QVBoxLayout;
    auto *days = new QGroupBox(QStringLiteral("Which Days"), this);
    auto *dayLayout = new QVBoxLayout(days);
    // The order of the names fixes the order of Days, and with it the place of each day in the
    // string of '0' and '1' that showPeriod() reads and ID_SundayClick() writes. Changing it would
    // give stored periods other days.
    for (const char *name : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}) {
        auto *box = new QCheckBox(QString::fromLatin1(name), days);
        box->setObjectName(QStringLiteral("ID_") + QString::fromLatin1(name));
        connect(box, &QCheckBox::toggled, this, [this] { ID_SundayClick(); });
        dayLayout->addWidget(box);
        Days << box;
    }
    right->addWidget(days);

    auto *when = new QGroupBox(QStringLiteral("When"), this);
    auto *grid = new QGridLayout(when);
    const auto spin = [this, when](const char *name, int high, const char *accessible) {
        auto *s = new QSpinBox(when);
        s->setObjectName(QString::fromLatin1(name));
        s->setAccessibleName(QString::fromLatin1(accessible));
        s->setRange(0, high);
        // Arrows a finger can hit; the hours and minutes go round.
        s->setWrapping(true);
        fingerSizedArrows(s);
        // valueChanged also comes when the program sets a value, so showPeriod() needs m_loading
        // to keep its own setValue calls from being written back.
        connect(s, &QSpinBox::valueChanged, this, [this] { ID_SundayClick(); });
        return s;
    };
    StartHour = spin("StartHour", 23, "Start Time hour");
    StartMinute = spin("StartMinute", 59, "Start Time minute");
    EndHour = spin("EndHour", 23, "End Time hour");
    EndMinute = spin("EndMinute", 59, "End Time minute");
    // A tap moves the minutes by five (a typed minute stays as typed).
    StartMinute->setSingleStep(5);
    EndMinute->setSingleStep(5);
    grid->addWidget(new QLabel(QStringLiteral("Start Time"), when), 0, 0);
    grid->addWidget(StartHour, 0, 1);
    grid->addWidget(StartMinute, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("End Time"), when), 1, 0);
    grid->addWidget(EndHour, 1, 1);
    grid->addWidget(EndMinute, 1, 2);
    right->addWidget(when);

    auto *form = new QFormLayout;
    PriceLevel = new QSpinBox(this);
    PriceLevel->setObjectName(QStringLiteral("PriceLevel"));
    PriceLevel->setAccessibleName(QStringLiteral("Price Level"));
    PriceLevel->setRange(1, 6);
    connect(PriceLevel, &QSpinBox::valueChanged, this, [this] { ID_SundayClick(); });
    form->addRow(QStringLiteral("Price Level"), PriceLevel);
    MainMenu = new QComboBox(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setAccessibleName(QStringLiteral("Main Menu"));
    // activated comes only from a choice by the user, not from setCurrentIndex or from refilling
    // the list.
    connect(MainMenu, &QComboBox::activated, this, [this] { ID_SundayClick(); });
    form->addRow(QStringLiteral("Main Menu :"), MainMenu);
    ID_Active = new QCheckBox(QStringLiteral("Active"), this);
    ID_Active->setObjectName(QStringLiteral("ID_Active"));
    connect(ID_Active, &QCheckBox::toggled, this, [this] { ID_ActiveClick(); });
    form->addRow(ID_Active);
    right->addLayout(form);
    right->addStretch();
    top->addLayout(right);
    layout->addLayout(top, 1);

    HalcyonNavigator1 = AddNavigator(*m_cursor, this);
    using A = TDbNavigator::Action;
    HalcyonNavigator1->SetVisibleButtons({A::Prior, A::Next, A::Insert, A::Delete});
    HalcyonNavigator1->BeforeAction = [this](A Action) {
        if (Action != A::Insert)
            return;
        m_edit->Insert();
        // The period has been added by Insert(); the exception stops the navigator from inserting
        // another row.
        throw SilentAbort();
    };
    layout->addWidget(HalcyonNavigator1);

    CM_Done = AddCloseButton(ClosePanel, QStringLiteral("CM_Done"), QStringLiteral("&Done"), "TfHappyHour.CM_DoneClick", 12);
    layout->addWidget(ClosePanel);

    m_cursor->OnDataChange([this](TTableCursor &, const QString &Field) {
        // Only a change reported without a field name reloads the controls. Changes made by this
        // page's own writes arrive while m_loading is set and are passed over.
        if (Field.isEmpty() && !m_loading)
            showPeriod();
    });
    resize(560, 520);
}

void TfHappyHour::enableControls(bool Active)
{
    for (QWidget *w : std::initializer_list<QWidget *>{StartHour, StartMinute, EndHour, EndMinute, PriceLevel, MainMenu})
        w->setEnabled(Active);
    for (QCheckBox *d : Days)
        d->setEnabled(Active);
}

// Reads the current row through m_edit and sets the controls from it. When Enabled is false the
// controls keep their last values, but they and the "Active" box are disabled.
void TfHappyHour::showPeriod()
{
    m_loading = true;
    const THappyHourEdit::Controls c = m_edit->Read();
    ID_Active->setEnabled(c.Enabled);
    if (c.Enabled) {
        for (int i = 0; i < Days.size(); ++i)
            Days[i]->setChecked(c.Days.at(i) == u'1');
        StartHour->setValue(c.StartHour);
        StartMinute->setValue(c.StartMinute);
        EndHour->setValue(c.EndHour);
        EndMinute->setValue(c.EndMinute);
        PriceLevel->setValue(c.Level);
        ID_Active->setChecked(c.Active);
        // The stored menu is found by the item data, not the caption. If no entry has it, the
        // index stays -1 and the combo box shows no choice.
        int index = -1;
        for (int i = 0; i < MainMenu->count(); ++i)
            if (MainMenu->itemData(i).toString() == c.Menu)
                index = i;
        MainMenu->setCurrentIndex(index);
    }
    // The boxes can be changed only when there is a period to edit and it is active.
    enableControls(c.Enabled && c.Active);
    m_loading = false;
}

// Serves the day boxes, the time and level spin boxes and the menu alike, and rewrites all their
// values together whichever one changed.
void TfHappyHour::ID_SundayClick()
{
    // Nothing is written while the controls are being filled, or when there is no open table or no
    // current record to take the values.
    if (m_loading || !m_edit->Active() || m_cursor->RecNo() == 0)
        return;
    // Starting from the stored values keeps the members not set below, such as Active, as they are
    // in the row.
    THappyHourEdit::Controls c = m_edit->Read();
    c.Days.clear();
    for (QCheckBox *d : Days)
        c.Days += d->isChecked() ? u'1' : u'0';
    c.StartHour = StartHour->value();
    c.StartMinute = StartMinute->value();
    c.EndHour = EndHour->value();
    c.EndMinute = EndMinute->value();
    c.Level = PriceLevel->value();
    // No choice (-1) and the first entry (0) are both stored as "X"; from index 1 on, the item
    // data is stored.
    c.Menu = MainMenu->currentIndex() < 1 ? QStringLiteral("X") : MainMenu->currentData().toString();
    // Writing can make the cursor report a change, which would otherwise run showPeriod() in the
    // middle of the write.
    m_loading = true;
    RunGuarded("TfHappyHour.ID_SundayClick", [this, &c] { m_edit->Write(c); }, &Ui());
    m_loading = false;
}

void TfHappyHour::ID_ActiveClick()
{
    if (m_loading)
        return;
    // The controls follow the tick before the record is checked, so they match the box even when
    // there is nothing to write.
    enableControls(ID_Active->isChecked());
    if (!m_edit->Active() || m_cursor->RecNo() == 0)
        return;
    m_loading = true;
    RunGuarded("TfHappyHour.ID_ActiveClick", [this] { m_edit->SetActive(ID_Active->isChecked()); }, &Ui());
    m_loading = false;
}

void TfHappyHour::ShowChild()
{
    ClosePanel->setVisible(!Embedded());
    if (!m_cursor->Active())
        m_edit->Show();
    m_loading = true;
    MainMenu->clear();
    // An entry has the form "number=name": for "00012=Drinks" the caption is "Drinks" and the item
    // data "00012". The name is everything after the first '=', so it may itself contain one.
    for (const QString &entry : m_edit->MenuList())
        MainMenu->addItem(entry.section(u'=', 1), entry.section(u'=', 0, 0));
    m_loading = false;
    // Called directly, because changes reported while m_loading was set did not reach the
    // controls, and the menu can be matched only now that its list is filled.
    showPeriod();
    TSetupPage::ShowChild();
}

} // namespace norvik
