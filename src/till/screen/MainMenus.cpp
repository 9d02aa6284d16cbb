// The sales form's menu columns, manager menu, devices and its place in the start-up.
#include "Main.h"

#include "BigPopupMenu.h"
#include "F_Menu.h"
#include "KeyBoard.h"
#include "KeyRouter.h"
#include "StartUpForms.h"
#include "TfProgress.h"
#include "TfSplash.h"
#include "TfWelcome.h"
#include "till/app/TillModules.h"
#include "till/foundation/CliConfig.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/KavPrint.h"
#include "till/sale/KavClerk.h"
#include "till/sale/KavMenu.h"
#include "till/sale/KavOffers.h"
#include "till/sale/KavShopper.h"
#include "till/sale/SaleModules.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace norvik {

namespace {

// The first child of Parent that is a T (by its C++ type: these forms have no meta-object of their
// own, so a lookup by Qt type would take any dialog).
template <class T> T *childOf(QObject *Parent)
{
    for (QObject *child : Parent->children())
        if (auto *t = dynamic_cast<T *>(child))
            return t;
    return nullptr;
}

} // namespace

// Gives the items back to the menu module before emptying the list, so no pointer to a released
// item stays in it.
void TfMain::ReleaseMenu(QList<TMyMenuItem *> &List)
{
    if (m_parts.Menus)
        m_parts.Menus->ReleaseItems(List);
    List.clear();
}

// Fills one menu column. The old items are released before the new ones go into the same list, so
// a list never mixes two menus.
void TfMain::LoadMenuInto(TMenuFrame *Frame, QList<TMyMenuItem *> &List, const QString &MenuNo, QLabel *Title)
{
    Frame->FirstPage();
    ReleaseMenu(List);
    if (m_parts.Menus)
        m_parts.Menus->LoadMenu(MenuNo, List);
    // The frame is given the list's address, so the list must live as long as the frame shows it.
    // The form's two lists are its members.
    Frame->SetItems(&List);
    Title->setText(List.isEmpty() ? QString() : List.first()->TITLE);
    Frame->update();
}

// Loads a column again only if its menu number or the kind has changed, or if its list is empty;
// otherwise the items on show are kept.
void TfMain::LoadMenus(int Kind)
{
    if (Kind != m_menuKind) {
        m_menuKind = Kind;
        // With the loaded numbers blank, the comparisons below see a change, and a menu is loaded
        // again even if its number is the same as before.
        m_loadedMenu1.clear();
        m_loadedMenu2.clear();
    }
    const int mainCols = m_parts.Ini.MainCols.GetValue();
    const int secCols = m_parts.Ini.SecCols.GetValue();
    // Below -1 neither column is touched. At 0 or -1 only the first stays unloaded, and the second
    // still follows its own setting.
    if (mainCols < -1)
        return;
    const QString current = m_posMain->CurrentMenu;
    if (current != m_loadedMenu1)
        ReleaseMenu(m_menu1Items);
    if (SecondMenu != m_loadedMenu2)
        ReleaseMenu(m_menu2Items);
    if (mainCols > 0 && (current != m_loadedMenu1 || m_menu1Items.isEmpty())) {
        LoadMenuInto(Menu1, m_menu1Items, current, ID_MenuNameLeft);
        m_loadedMenu1 = current;
    }
    if (secCols > 0 && !SecondMenu.isEmpty() && (SecondMenu != m_loadedMenu2 || m_menu2Items.isEmpty())) {
        LoadMenuInto(Menu2, m_menu2Items, SecondMenu, ID_MenuNameRight);
        m_loadedMenu2 = SecondMenu;
    }
}

void TfMain::SelectMenuItem(TMyMenuItem *Item)
{
    // The quantity standing in the current row goes along with the item.
    m_posMain->MenuItemSelected(Item, Cell(GridLayout.Qty, m_row));
    if (!m_posMain->HeldLevelOn)
        StatusBar->SetPanelWidth(2, 0);
    SetStatMsg(TStatMsg::msOK);
}

void TfMain::Menu1Click(int Index)
{
    if (m_posMain->Busy || m_guard.Locked("TfMain.Menu1MGridClick"))
        return;
    TLockSectionGuard hold(m_guard, "TfMain.Menu1MGridClick");
    // Entry 0 is the menu's header.
    if (Index > 0 && Index < m_menu1Items.size()) {
        TMyMenuItem *item = m_menu1Items[Index];
        const int secCols = m_parts.Ini.SecCols.GetValue();
        // Without a second column there is no place for a sub-menu, so the entry is then passed on
        // like an item.
        if (item->L_PLU || secCols <= 0) {
            SelectMenuItem(item);
        } else {
            // A sub-menu fills the second column.
            Menu2->FirstPage();
            // The first five characters are the sub-menu's number, so "00012AB" opens "00012". It
            // is noted as loaded below, so that LoadMenus() does not load it a second time.
            SecondMenu = item->PLU_NUM.left(5);
            LoadMenuInto(Menu2, m_menu2Items, SecondMenu, ID_MenuNameRight);
            m_loadedMenu2 = SecondMenu;
            LayoutMenuPanel();
            SetCell(m_col, m_row, QString());
        }
    }
    FocusGrid();
}

void TfMain::Menu2Click(int Index)
{
    if (m_posMain->Busy || m_guard.Locked("TfMain.Menu2MGridClick"))
        return;
    TLockSectionGuard hold(m_guard, "TfMain.Menu2MGridClick");
    if (Index > 0 && Index < m_menu2Items.size()) {
        const bool disable = Config().DisableOnProcessMenu;
        if (disable)
            setEnabled(false);
        // Enables the form again on each way out of this block, an exception included. The block
        // ends before FocusGrid(), as a disabled form cannot take the focus.
        struct Enable {
            TfMain *form;
            bool on;
            ~Enable()
            {
                if (on)
                    form->setEnabled(true);
            }
        } enable{this, disable};
        SelectMenuItem(m_menu2Items[Index]);
    }
    FocusGrid();
}

// ---- manager menu

void TfMain::ShowManagerMenu()
{
    // Built anew at each call, since the entries depend on the parent and on the rights of the
    // clerk at that moment.
    PopupManager->clear();
    auto *welcome = dynamic_cast<TfWelcome *>(parentWidget());
    if (welcome)
        connect(PopupManager->addAction(QStringLiteral("Setup POS")), &QAction::triggered, this,
                [this, welcome] {
                    CloseDevices();
                    // Opens the devices again once the setup, the layout and the focus are done,
                    // even if one of them throws. OpenDevices() then reads the fuel pumps anew.
                    struct Reopen {
                        TfMain *form;
                        ~Reopen() { form->OpenDevices(); }
                    } reopen{this};
                    welcome->CM_SetupClick();
                    FormResize();
                    FocusGrid();
                });
    connect(PopupManager->addAction(QStringLiteral("Synchronise Data")), &QAction::triggered, this,
            [this] { SynchroniseData(); });
    // Without the right, the entry is still in the menu but hidden, together with its separator.
    const bool exit = ClerkCurrent() && m_parts.Clerk.AllowExitSaleScreen();
    PopupManager->addSeparator()->setVisible(exit);
    QAction *exitAction = PopupManager->addAction(QStringLiteral("Exit"));
    exitAction->setVisible(exit);
    connect(exitAction, &QAction::triggered, this, [this] {
        if (PaySeams.Exit)
            PaySeams.Exit();
    });
    const QPoint at = SB_1->mapToGlobal(QPoint(0, 0));
    BigMenu->Popup(SB_1, at.x(), PopupManager, false, at.y());
}

void TfMain::SynchroniseData()
{
    TfSplash *splash = nullptr;
    if (auto *welcome = dynamic_cast<TfWelcome *>(parentWidget()))
        splash = welcome->Splash();
    if (splash) {
        splash->SetTitle(QStringLiteral("Update data from server"));
        splash->show();
    }
    // Hides the splash on each way out, also when the reload throws. Without a start screen there
    // is no splash, and the reload runs all the same.
    struct Hide {
        TfSplash *splash;
        ~Hide()
        {
            if (splash)
                splash->hide();
        }
    } hide{splash};
    // Stands between showing the splash and the reload, so that the splash can be drawn first.
    m_parts.Ui.YieldFor(0);
    if (m_parts.ItemCache)
        m_parts.ItemCache->Init(false);
}

// ---- devices

void TfMain::OpenDevices()
{
    m_parts.Ini.LoadFuelPumps();
}

void TfMain::CloseDevices() {}

// ---- the total box and the quick-pay field

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    // The release of the button counts as the click. A payment field whose function is not set
    // lets the event go on to QDialog.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ID_Total) {
            ID_TotalClick();
            return true;
        }
        if (watched == idQuickPay && PaySeams.QuickPayClick) {
            PaySeams.QuickPayClick();
            return true;
        }
        if ((watched == ID_PartPay || watched == CM_PartPay) && PaySeams.PartPaidClick) {
            PaySeams.PartPaidClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- start-up

void TfMain::Register(StartUpForms &forms, TillModules &Modules)
{
    // Stores how to make the form and makes none yet. The functions here keep a reference to
    // Modules, which must therefore outlive the registration and the form.
    forms.Register(QStringLiteral("TfMain"), [&Modules](TfWelcome *welcome) {
        // One sales form per start screen.
        if (!welcome || childOf<TfMain>(welcome))
            return;
        // The start screen becomes the form's parent and so deletes it; childOf() above finds the
        // form by the same link.
        auto *form = new TfMain(SalesPartsOf(Modules), welcome);
        TPosMain &pm = form->PosMain();
        SaleModules &sale = Modules.Sale();
        ConnectOffers(pm, sale.Offers());
        ConnectShopper(pm, sale.Shopper());
        if (sale.Menus())
            pm.UseMenus();
        pm.ParkSeams.PrintKitchenDockets = [&Modules](TSell &Sale, bool Reprint) {
            TPosPrinter *printer = &Modules.Printer();
            return printer && printer->PrintKitchenDockets(Sale, Reprint ? 1 : 0);
        };
        // A table's bill: docket only, printed whatever the receipt setting, no reprint banner.
        pm.ParkSeams.PrintBill = [&Modules](const QString &Table, int Copies) {
            Modules.Printer().PrintInvoice(Table, true, true, Copies, false);
        };
        // The start screen may still hold the functions below when the form is gone. This pointer
        // then turns null, and they do nothing.
        const QPointer<TfMain> alive(form);
        // The sale's table label is the form's controller's.
        sale.SetTableLabel(&pm);
        TfWelcome::SalesScreen screen;
        screen.resetSale = [alive] {
            if (alive)
                alive->PosMain().ResetForNewSale();
        };
        screen.run = [alive] {
            if (alive)
                alive->exec();
        };
        screen.openDevices = [alive] {
            if (alive)
                alive->OpenDevices();
        };
        screen.closeDevices = [alive] {
            if (alive)
                alive->CloseDevices();
        };
        screen.statusMessage = [alive](TStatMsg stat) {
            if (alive)
                alive->SetStatMsg(stat);
        };
        // Handed over last, when the offers, shopper, menus and printing are already connected.
        welcome->SetSalesScreen(std::move(screen));
    });
}

} // namespace norvik
