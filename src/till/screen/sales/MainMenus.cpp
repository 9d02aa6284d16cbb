// The sales form's menu columns, manager menu, devices and its place in the start-up.
#include "Main.h"

#include "BackOfficeSeams.h"
#include "CountDown.h"
#include "PLUItem.h"
#include "Suspend.h"

#include "till/screen/menus/BigPopupMenu.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/payment/Payment.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/KeyRouter.h"
#include "till/screen/prompts/ScannerPort.h"
#include "till/sale/items/ScannerInput.h"
#include "StartUpForms.h"
#include "till/screen/prompts/TfProgress.h"
#include "StartScreen.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/payment/Checkout.h"
#include "till/print/devices/ScaleReader.h"
#include "till/print/forms/P_Status.h"
#include "till/print/forms/Printer.h"
#include "till/print/forms/TfRearDisplay.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/modules/SaleModules.h"

#include <QEvent>
#include <memory>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>

namespace norvik {

// The items are handed back to the menu store, and the list is then emptied so that no pointer to
// a released item stays behind. Without a store the list is only emptied.
void TfMain::ReleaseMenu(QList<TMyMenuItem *> &List)
{
    if (m_parts.Menus)
        m_parts.Menus->ReleaseItems(List);
    List.clear();
}

// The frame is given the address of the list, not a copy, so the list must live as long as the
// frame shows it. The first entry carries the title, and a menu without entries clears it.
void TfMain::LoadMenuInto(TMenuFrame *Frame, QList<TMyMenuItem *> &List, const QString &MenuNo, QLabel *Title)
{
    Frame->FirstPage();
    ReleaseMenu(List);
    if (m_parts.Menus)
        m_parts.Menus->LoadMenu(MenuNo, List);
    Frame->SetItems(&List);
    Title->setText(List.isEmpty() ? QString() : List.first()->TITLE);
    Frame->update();
}

void TfMain::LoadMenus(int Kind)
{
    // A saved menu change copied the table anew: every button is read again.
    const int generation = m_parts.Menus ? m_parts.Menus->Generation() : 0;
    // Taken before the reset below clears m_loadedMenu1; otherwise the menu on screen could not be
    // found again when the sale names none.
    const QString shown = m_loadedMenu1;
    // Clearing the loaded names makes the comparisons further down fail, which is what forces both
    // columns to be read again. With the same kind and generation, only a changed or empty menu is
    // loaded.
    if (Kind != m_menuKind || generation != m_menuGeneration) {
        m_menuKind = Kind;
        m_menuGeneration = generation;
        m_loadedMenu1.clear();
        m_loadedMenu2.clear();
    }
    const int mainCols = m_parts.Ini.MainCols.GetValue();
    const int secCols = m_parts.Ini.SecCols.GetValue();
    if (mainCols < -1)
        return;
    // A typed or scanned item leaves the sale on no menu: the menu shown stays (the main menu when
    // none is shown yet), so the next sale still has its buttons.
    QString current = m_posMain->CurrentMenu;
    // With no menu named by the sale, the one on screen is used, or else the first five characters
    // of the main menu setting.
    if (current.isEmpty())
        current = shown.isEmpty() ? m_parts.MainMenu().left(5) : shown;
    // Released here as well as in LoadMenuInto, because a column with a width setting of zero
    // skips the loading below and would otherwise keep the old items.
    if (current != m_loadedMenu1)
        ReleaseMenu(m_menu1Items);
    if (SecondMenu != m_loadedMenu2)
        ReleaseMenu(m_menu2Items);
    if (mainCols > 0 && (current != m_loadedMenu1 || m_menu1Items.isEmpty())) {
        LoadMenuInto(Menu1, m_menu1Items, current, ID_MenuNameLeft);
        m_loadedMenu1 = current;
    }
    // The second column stays unloaded until a sub-menu has been chosen, which Menu1Click does by
    // setting SecondMenu.
    if (secCols > 0 && !SecondMenu.isEmpty() && (SecondMenu != m_loadedMenu2 || m_menu2Items.isEmpty())) {
        LoadMenuInto(Menu2, m_menu2Items, SecondMenu, ID_MenuNameRight);
        m_loadedMenu2 = SecondMenu;
    }
}

// Reads the buttons again only if the store's generation has moved since the last load. LoadMenus
// is called with the kind already shown, so the generation alone causes the reload.
void TfMain::LoadSavedMenus()
{
    // Buttons never loaded are loaded when the form shows.
    if (m_parts.Menus && m_menuKind >= 0 && m_parts.Ini.MainCols.GetValue() >= 1 &&
        m_parts.Menus->Generation() != m_menuGeneration)
        LoadMenus(m_menuKind);
}

void TfMain::SelectMenuItem(TMyMenuItem *Item)
{
    // The quantity comes from the current row, so a number moved to Qty with the asterisk key
    // applies to the button pressed next.
    m_menuActions->MenuItemSelected(Item, Cell(GridLayout.Qty, m_row));
    // Panel 2 is closed up after the selection unless the controller still holds the price level
    // on.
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
        // Tried first, so a press that opens the editor neither sells the item nor opens its
        // sub-menu.
        if (LongPressEdit(item, false)) {
            // Edited: nothing sold.
        } else if (item->L_PLU || secCols <= 0) {
            SelectMenuItem(item);
        } else {
            // A sub-menu fills the second column.
            Menu2->FirstPage();
            // For an entry that is not an item, PLU_NUM carries the number of the sub-menu, of
            // which the first five characters are used. Noting it as loaded keeps the next
            // LoadMenus from reading the same menu again.
            SecondMenu = item->PLU_NUM.left(5);
            LoadMenuInto(Menu2, m_menu2Items, SecondMenu, ID_MenuNameRight);
            m_loadedMenu2 = SecondMenu;
            LayoutMenuPanel();
            // Opening a sub-menu sells nothing, so whatever stood in the current cell is cleared.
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
    // The range test comes before LongPressEdit so that the list is never read outside its bounds;
    // entry 0 is skipped as in the first column.
    if (Index > 0 && Index < m_menu2Items.size() && !LongPressEdit(m_menu2Items[Index], true)) {
        const bool disable = Config().DisableOnProcessMenu;
        if (disable)
            setEnabled(false);
        // Enables the form again even when the sale throws, and leaves it alone if it was not
        // disabled here. The block ends before FocusGrid, which matters because a disabled form
        // cannot take the focus.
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
    // Built anew at each opening, because which entries are visible depends on the clerk signed on
    // now and on the hooks that are set. Entries that do not apply are added but hidden.
    PopupManager->clear();
    auto item = [this](const char *Caption, bool Visible, std::function<void()> Action) {
        QAction *action = PopupManager->addAction(QLatin1String(Caption));
        action->setVisible(Visible);
        connect(action, &QAction::triggered, this, std::move(Action));
        return action;
    };
    item("Setup POS", bool(ShellSeams.Setup), [this] {
        CloseDevices();
        // The devices come back also when the setup throws.
        struct Reopen {
            TfMain *form;
            ~Reopen() { form->OpenDevices(); }
        } reopen{this};
        ShellSeams.Setup();
        // The setup's menu and item editors save straight to the menu table.
        LoadSavedMenus();
        FormResize();
        FocusGrid();
    });
    item("Synchronise Data", true, [this] { SynchroniseData(); });
    const QString calculator = CalculatorProgram();
    // The program path is captured by value, because the action runs after this method has
    // returned.
    item("Calculator", !calculator.isEmpty(), [calculator] { QProcess::startDetached(calculator, {}); });
    const bool clerk = ClerkCurrent();
    // Both pointers are fetched once, when the menu is built, and kept by the actions. The report
    // actions test theirs before use; the status action relies on being hidden when there is no
    // printer.
    TPosPrinter *printer = m_parts.Printer ? m_parts.Printer() : nullptr;
    TfPrinter *printForm = ShellSeams.PrinterForm ? ShellSeams.PrinterForm() : nullptr;
    item("End of Shift", clerk && m_parts.Clerk.Has(TReportRight::EndOfShift), [printForm] {
        if (printForm)
            printForm->PrintShiftReport();
    });
    item("Open Sales", clerk && m_parts.Clerk.Has(TReportRight::PrintJournal), [printForm] {
        if (printForm)
            printForm->PrintOpenSales();
    });
    item("Electronic Journal", HasJournal(), [this] {
        m_tableActions->ElectronicJournal();
        FocusGrid();
    });
    item("Countdown PLU's", bool(MenuSeams.CountDown), [this] {
        if (MenuSeams.CountDown)
            m_posMain->EditCountDowns(MenuSeams.CountDown);
    });
    item("Debtor Browse", bool(MenuSeams.DebtorBrowse), [this] {
        if (MenuSeams.DebtorBrowse)
            MenuSeams.DebtorBrowse();
    });
    item("Show Printer Status", printer != nullptr, [this, printer] { ShowPrinterStatus(*printer, this); });
    item("SCALE", true, [this] { ShowScale(); });
    const bool exit = clerk && m_parts.Clerk.Has(TClerkRight::ExitSaleScreen);
    PopupManager->addSeparator()->setVisible(exit);
    item("Exit", exit, [this] {
        if (PaySeams.Exit)
            PaySeams.Exit();
    });
    // The menu is placed from the top left corner of SB_1 in screen coordinates.
    const QPoint at = SB_1->mapToGlobal(QPoint(0, 0));
    BigMenu->Popup(SB_1, at.x(), PopupManager, false, at.y());
}

void TfMain::SynchroniseData()
{
    QWidget *splash = ShellSeams.Splash ? ShellSeams.Splash(QStringLiteral("Update data from server")) : nullptr;
    // Takes the splash down on every way out, also when the update throws. A start screen that
    // supplies no splash is allowed.
    struct Hide {
        QWidget *splash;
        ~Hide()
        {
            if (splash)
                splash->hide();
        }
    } hide{splash};
    m_parts.Ui.YieldFor(0);
    if (m_parts.ItemCache)
        m_parts.ItemCache->Init(false);
    // Menu changes saved on other tills come with the data.
    if (m_parts.Menus) {
        // The local table must be brought up to date first: LoadSavedMenus compares generations
        // and would see nothing new before that.
        m_parts.Menus->UpdateLocalMenuTable();
        LoadSavedMenus();
        FormResize();
    }
}

// ---- devices

// The scanner's owner in the port registry.
static const QString ScannerOwner = QStringLiteral("Barcode Scanner");

void TfMain::OpenDevices()
{
    m_parts.Ini.LoadFuelPumps();
    OpenPopupForm();
    ScannerInput().Reset();

    // Closing first lets this method be called while a scanner is already open: the old port
    // object is deleted before its port is checked and opened again.
    CloseScanner();
    TLIni &terminal = m_parts.LIni;
    const QString port =
        terminal.ReadString(Setting::ScannerPort).trimmed();
    // A scanner is opened only when it is enabled and has a port name; "None" in upper or lower
    // case counts as having no port.
    if (terminal.ReadBool(Setting::ScannerEnabled) && !port.isEmpty() &&
        port.compare(QLatin1String("None"), Qt::CaseInsensitive) != 0) {
        // A port held by another owner raises the registry's message to the caller.
        PortUsage().CheckPort(port, ScannerOwner, true);
        const int baud = terminal.ReadInteger(Setting::ScannerBaud);
        m_scanner = OpenScannerPort(ScannerOwner, port, baud);
        if (m_scanner) {
            // The form owns the port from here on, so a port still open when the form is destroyed
            // goes with it. CloseScanner may delete it earlier, and Qt then removes it from its
            // parent.
            m_scanner->setParent(this);
            QIODevice *scanner = m_scanner;
            // A ScannerData hook gets the device and reads it itself; without one, the bytes
            // waiting are passed to the shared scanner input. The captured pointer stays valid
            // because the connection ends when the port is deleted.
            connect(scanner, &QIODevice::readyRead, this, [this, scanner] {
                if (MenuSeams.ScannerData)
                    MenuSeams.ScannerData(*scanner);
                else
                    ScannerInput().Receive(scanner->readAll());
            });
        }
    }

    if (TfRearDisplay *display = ShellSeams.RearDisplay ? ShellSeams.RearDisplay() : nullptr) {
        display->OpenDisplay();
        display->ShowLines(QString(), QString());
    }
    if (ScaleReader *scales = ShellSeams.Scales ? ShellSeams.Scales() : nullptr)
        scales->OpenScales(m_parts.Store.GetScaleCommsMode());
}

void TfMain::CloseScanner()
{
    // Deleting a null pointer does nothing, and the pointer is reset afterwards, so repeated calls
    // do no harm. That happens when OpenDevices follows CloseDevices.
    delete m_scanner;
    m_scanner = nullptr;
}

void TfMain::CloseDevices()
{
    if (TfRearDisplay *display = ShellSeams.RearDisplay ? ShellSeams.RearDisplay() : nullptr)
        display->CloseDisplay();
    CloseScanner();
    ClosePopupForm();
    if (ScaleReader *scales = ShellSeams.Scales ? ShellSeams.Scales() : nullptr)
        scales->CloseScales();
}

// ---- the total box and the quick-pay field

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse release on these widgets stands in for a click. Returning true keeps the event from
    // the widget. A field whose hook is not set falls through to the normal dialog handling.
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

// ---- the controller's outlets

bool TfMain::PrintKitchenDockets(TSell &Sale, bool Reprint)
{
    TPosPrinter *printer = m_parts.Printer ? m_parts.Printer() : nullptr;
    // Without a printer the answer is false, so the caller learns that nothing was printed.
    return printer && printer->PrintKitchenDockets(Sale, Reprint ? 1 : 0);
}

void TfMain::PrintBill(const QString &Table, int Copies)
{
    // A table's bill: docket only, printed whatever the receipt setting, no reprint banner.
    if (TPosPrinter *printer = m_parts.Printer ? m_parts.Printer() : nullptr)
        printer->PrintInvoice(Table, true, true, Copies, false);
}

// False both when no hook is set and when the hook reopened nothing.
bool TfMain::ReopenHeld() { return MenuSeams.ReopenHeld && MenuSeams.ReopenHeld(); }

void TfMain::ShowJournal()
{
    if (MenuSeams.ShowJournal)
        MenuSeams.ShowJournal();
}

// ---- start-up

void TfMain::Register(StartUpForms &forms, TillModules &Modules)
{
    // The sales form this start-up made; its satellites of later groups are made over it.
    auto made = std::make_shared<QPointer<TfMain>>();
    // The satellites get a function and not a pointer, because no sales form exists yet when they
    // are registered. It returns null until the maker below has run, and again after the form is
    // destroyed.
    const std::function<TfMain *()> salesForm = [made] { return made->data(); };
    forms.RegisterOwn(QStringLiteral("TfMain"), [&Modules, made](TStartScreen &welcome) {
        // One sales form per start screen.
        if (DirectChildForm<TfMain>(welcome.ScreenWidget()))
            return;
        // The form becomes a child of the start screen's widget, which is also what the check
        // above finds on a second run. The hooks below keep references to the start screen and the
        // modules, so both must outlive the form.
        auto *form = new TfMain(SalesPartsOf(Modules), welcome.ScreenWidget());
        *made = form;
        TShellSeams &shell = form->ShellSeams;
        shell.Setup = [&welcome] { welcome.CM_SetupClick(); };
        shell.Splash = [&welcome](const QString &Title) { return welcome.ShowSplash(Title); };
        shell.RearDisplay = [&welcome] { return TfRearDisplay::Of(welcome.ScreenWidget()); };
        shell.Scales = [&Modules]() -> ScaleReader * { return &Modules.Scales(); };
        shell.KeyBoard = [&welcome] { return &welcome.KeyBoard(); };
        shell.Printer = [&welcome] { return welcome.PosPrinter(); };
        shell.PrinterForm = [&welcome] { return welcome.PrinterForm(); };
        shell.TaskBarPixels = [&welcome] { return welcome.TaskBarPixels(); };
        shell.Progress = [&welcome] { return &welcome.Progress(); };
        // The office hooks are looked up at the moment of use here. The ones below are copied once
        // while the form is being made, so a hook added to the office later is not picked up by
        // them.
        shell.WarrantyEditor = [&Modules] {
            if (const BackOfficeSeams *office = OfficeSeamsOf(Modules); office && office->WarrantyEditor)
                office->WarrantyEditor();
        };
        if (const BackOfficeSeams *office = OfficeSeamsOf(Modules))
            form->SetDebtorChooser(office->SelectDebtor);
        if (const BackOfficeSeams *office = OfficeSeamsOf(Modules); office && office->SelectShopper) {
            auto select = office->SelectShopper;
            TMenuActions *sale = &form->MenuActions();
            // Choosing a shopper sells the returned code like a typed one, with an empty quantity.
            // The menu and the payment form share this same chooser.
            const auto chooser = [select, sale] {
                return select([sale](const QString &Code) { sale->SellCode(Code, QString()); });
            };
            form->MenuSeams.SelectShopper = chooser;
            form->Payment().Hooks.SelectShopper = chooser;
        }
        if (const BackOfficeSeams *office = OfficeSeamsOf(Modules); office && office->EditItem) {
            auto editItem = office->EditItem;
            // The item editor takes a PLU number and not a menu item, so the hook passes on the
            // trimmed number.
            form->MenuSeams.EditItem = [editItem](TMyMenuItem *Item) { editItem(Item->PLU_NUM.trimmed()); };
        }
        if (const BackOfficeSeams *office = OfficeSeamsOf(Modules); office && office->EditMenu)
            form->MenuSeams.EditMenu = office->EditMenu;
        if (const BackOfficeSeams *office = OfficeSeamsOf(Modules); office && office->DebtorLookup)
            form->MenuSeams.DebtorBrowse = office->DebtorLookup;
        if (const BackOfficeSeams *office = OfficeSeamsOf(Modules); office && office->EditFuelPumps)
            form->MenuSeams.EditFuelPumps = office->EditFuelPumps;
        if (const BackOfficeSeams *office = OfficeSeamsOf(Modules); office && office->ShowJournal)
            form->MenuSeams.ShowJournal = [show = office->ShowJournal, &welcome, form] {
                show(welcome.PrinterForm(), form);
            };
        TPosMain &pm = form->PosMain();
        SaleModules &sale = Modules.Sale();
        // The start screen keeps the callbacks below and may call them after the form has gone.
        // The guarded pointer then reads as null, so they do nothing, and ReopenHeld answers
        // false.
        const QPointer<TfMain> alive(form);
        form->MenuSeams.ReopenHeld = [alive] { return alive && alive->Pay().Checkout().ReopenHeld(); };
        // The sale's table label is the form's controller's.
        sale.SetTableLabel(&pm);
        TStartScreen::SalesScreen screen;
        // A new sale; a part-paid sale held when the till stopped opens again once a clerk is on
        // (the hospitality cycle's end), when the sales form is on screen.
        screen.resetSale = [alive] {
            if (alive)
                alive->PosMain().ResetForNewSale();
        };
        // exec shows the form as a modal dialog, so this call returns only when the sales form is
        // closed.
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
        // Handed over last, once each callback is set, because the structure is moved and not used
        // again here.
        welcome.SetSalesScreen(std::move(screen));
    });
    // These forms are made over the sales form, which they reach through salesForm when they need
    // it.
    TfCountDown::Register(forms, Modules.Sale(), salesForm);
    TfSuspend::Register(forms, Modules.Sale(), Modules.Printer(), salesForm);
    TfPLUItem::Register(forms, Modules.Sale(), salesForm);
}

} // namespace norvik
