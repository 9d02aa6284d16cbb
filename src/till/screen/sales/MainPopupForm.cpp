// The sales form's popup menu form and its scanner input.
#include "Main.h"

#include "till/screen/menus/F_Menu.h"
#include "till/screen/menus/PopupMenu.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/items/ScannerInput.h"

#include <QPushButton>

namespace norvik {

// At most one popup form is held at a time: the old one is closed before the menu store is tested,
// so without a store the call ends with no popup open.
void TfMain::OpenPopupForm()
{
    ClosePopupForm();
    if (!m_parts.Menus)
        return;
    TMenuActions *pm = m_menuActions;
    // The quantity for SellCode is read from the current row's cell when the callback runs, not
    // when the form opens, so later changes to the row count.
    TfPopupMenu::TParts parts{*m_parts.Menus,
                              m_parts.Ini,
                              m_parts.LIni,
                              m_parts.Ui,
                              m_parts.ItemCache.Get(),
                              [pm] { pm->CloseCurrentPopup(); },
                              [pm] { pm->ShowNextPopup(); },
                              [this, pm](const QString &Code) { pm->SellCode(Code, Cell(GridLayout.Qty, m_row)); },
                              [this](TMyMenuItem *Item) { SelectMenuItem(Item); }};
    // Embedded while the form shows menu columns, else a floating window of the form.
    if (m_parts.Ini.MainCols.GetValue() > 0)
        m_popupMenu = new TfPopupMenu(parts, TfKavChild::EmbedIn{MenuPanel});
    else
        m_popupMenu = new TfPopupMenu(parts, this);
}

void TfMain::ClosePopupForm()
{
    // Deleting null does nothing, so closing with no popup open is harmless; clearing the pointer
    // keeps a second call from deleting the same form twice.
    delete m_popupMenu;
    m_popupMenu = nullptr;
}

void TfMain::DarkenForPopup()
{
    // The selector names this one dialog, so child widgets do not turn black with it.
    setStyleSheet(QStringLiteral("QDialog#fMain { background-color: black; }"));
    SellPanel->setEnabled(false);
    SpeedPanel->setEnabled(false);
    Menu1->hide();
    Menu2->hide();
    MenuNamePanel->hide();
}

TScannerInput &TfMain::ScannerInput()
{
    if (!m_scannerInput) {
        TScannerInput::THooks hooks;
        hooks.IsActiveForm = [this] { return IsActiveForm(); };
        hooks.Enter = [this] { EnterAction(); };
        m_scannerInput =
            std::make_unique<TScannerInput>(*m_posMain, m_parts.Sell, m_parts.Ini, m_parts.Ui, std::move(hooks));
    }
    // Set at each call, not just at creation, so a seam assigned later still reaches the existing
    // object.
    m_scannerInput->SetFuelPumpPage(MenuSeams.EditFuelPumps);
    return *m_scannerInput;
}

} // namespace norvik
