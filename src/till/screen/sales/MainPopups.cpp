// The sales form's popups of the speed buttons: discounts, menu list, price levels, Item Extras and
// the scale dialog; the long press on a menu button.
#include "Main.h"

#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/menus/F_Menu.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/forms/TfTareWeight.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/menus/MenuItem.h"

#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

namespace norvik {

namespace {

// A popup opens at its button's top-left corner on the screen.
QPoint screenPos(QWidget *Button)
{
    return Button->mapToGlobal(QPoint(0, 0));
}

} // namespace

// Makes the five menus once, as children of the form. The Show methods clear and refill them at
// each opening, so this must have run before the first of those is called.
void TfMain::BuildPopups()
{
    PopupDisc = new QMenu(this);
    PopupDisc->setObjectName(QStringLiteral("PopupDisc"));
    PopupMainMenu = new QMenu(this);
    PopupMainMenu->setObjectName(QStringLiteral("PopupMainMenu"));
    PopupItems = new QMenu(this);
    PopupItems->setObjectName(QStringLiteral("PopupItems"));
    PriceLevelPopup = new QMenu(this);
    PriceLevelPopup->setObjectName(QStringLiteral("PriceLevelPopup"));
    PriceLevelOptionsPopup = new QMenu(this);
    PriceLevelOptionsPopup->setObjectName(QStringLiteral("PriceLevelOptionsPopup"));
    MenuSeams.ItemExtras = [this] { ShowItemExtras(); };
    // The form's own pressed stamps: the hub's ticks at mouse-down, measured at the click.
    for (int i = 0; i < 2; ++i) {
        // Stamp 0 belongs to Menu1 and stamp 1 to Menu2; PressMs picks its stamp by the same rule,
        // so the two must change together.
        TMenuFrame *frame = i == 0 ? Menu1 : Menu2;
        connect(frame, &TMenuFrame::gridPressed, this, [this, i] { m_pressTick[i] = m_parts.Clock.Ticks(); });
    }
}

// Measures from the last mouse-down on the frame to now: pressed at tick 5000 and asked at 5850
// gives 850. A frame other than Menu2 is read as Menu1.
qint64 TfMain::PressMs(const TMenuFrame *Frame) const
{
    return m_parts.Clock.Ticks() - m_pressTick[Frame == Menu2 ? 1 : 0];
}

// Offers the editor for a button held long enough by a clerk with the manager right. True comes
// back after an edit, and also when Menu2's question is cancelled; false means nothing was edited
// and nothing was cancelled.
bool TfMain::LongPressEdit(TMyMenuItem *Item, bool FromMenu2)
{
    // Menu1 from 800 ms, Menu2 above 799 ms: the same for whole milliseconds.
    if (PressMs(FromMenu2 ? Menu2 : Menu1) < 800 || !ClerkCurrent() || !m_parts.Clerk.Has(TClerkRight::Manager))
        return false;
    // The editor that fits the entry must be there before the question is put, so the clerk is not
    // asked about an edit that cannot follow.
    const bool isItem = Item->L_PLU;
    if ((isItem && !MenuSeams.EditItem) || (!isItem && !MenuSeams.EditMenu))
        return false;
    const QString text = QStringLiteral("Do you wish to edit: ") + Item->TITLE;
    const QString caption = QStringLiteral("Edit?");
    if (FromMenu2) {
        // Three answers are told apart: 2 ends here with true and no edit, 6 goes on to the edit,
        // and anything else returns false. Menu1 asks a plain yes or no, so it has no way to end
        // with true but no edit.
        const int answer = m_parts.Ui.MessageCancelYesNo(text, caption);
        if (answer == 2)
            return true;
        if (answer != 6)
            return false;
    } else if (!m_parts.Ui.MessageYesNo(text, caption)) {
        return false;
    }
    if (isItem) {
        MenuSeams.EditItem(Item);
        // A caption changed in the item editor may have been copied onto the buttons.
        LoadSavedMenus();
    } else {
        // A menu entry carries its menu number in the first five characters: "00012AB" gives
        // "00012". A shorter text is taken whole.
        const QString menuNo = Item->PLU_NUM.left(5);
        MenuSeams.EditMenu(menuNo);
        ReloadMenus();
    }
    FormResize();
    return true;
}

// Drops both menus' items and forgets which menus were loaded before loading again, so that
// nothing marks the old content as current after an edit.
void TfMain::ReloadMenus()
{
    ReleaseMenu(m_menu1Items);
    ReleaseMenu(m_menu2Items);
    m_loadedMenu1.clear();
    m_loadedMenu2.clear();
    LoadMenus(5);
}

// ---- discounts

void TfMain::ShowDiscountMenu()
{
    // An empty grant means the discounts were not opened, and no menu appears. A grant given here
    // travels with the menu entries to ApplyDiscount.
    const std::optional<TRightGrant> grant = m_posMain->OpenDiscounts();
    if (!grant)
        return;
    FillDiscountMenu(*grant);
    const QPoint at = screenPos(SB_7);
    BigMenu->Popup(SB_7, at.x(), PopupDisc, false, at.y());
}

// Tags and captions are parallel lists: entry i of one belongs to entry i of the other, and there
// must be at least as many captions as tags. Clearing the menu first deletes its old actions
// together with their connections.
void TfMain::FillDiscountMenu(const TRightGrant &Grant)
{
    PopupDisc->clear();
    const QList<int> tags = m_posMain->DiscountTags();
    const QStringList captions = m_posMain->DiscountItems();
    for (int i = 0; i < tags.size(); ++i) {
        QAction *action = PopupDisc->addAction(captions[i]);
        action->setData(tags[i]);
        const int tag = tags[i];
        // The action keeps its own copy of the grant, because the one passed in is gone by the
        // time the clerk picks a discount; ApplyDiscount gets a pointer to that copy.
        connect(action, &QAction::triggered, this, [this, tag, Grant] {
            m_posMain->ApplyDiscount(tag, &Grant);
            FocusGrid();
        });
    }
}

// ---- the menu list

void TfMain::ShowMenuList()
{
    if (!m_parts.Menus)
        return;
    QStringList list;
    m_parts.Menus->GetMenuList(list, false, false);
    if (list.isEmpty())
        return;
    PopupMainMenu->clear();
    for (const QString &line : list) {
        // A line reads number=title: "00003=Drinks" gives the number "00003" and the caption
        // "Drinks". Without an equals sign the position is -1, left() then returns the whole text,
        // and the line serves as both number and caption.
        const qsizetype eq = line.indexOf(u'=');
        const QString number = line.left(eq).trimmed();
        QAction *action = PopupMainMenu->addAction(eq < 0 ? line : line.mid(eq + 1));
        action->setData(number);
        connect(action, &QAction::triggered, this, [this, number] {
            m_posMain->SelectMenu(number);
            MenuPanel->show();
            LoadMenus(5);
            FormResize();
        });
    }
    // From SB_13 at its place; from the keyboard beside SB_1, 30 pixels above it.
    if (SB_13->hasFocus() || SB_13->isDown()) {
        const QPoint at = screenPos(SB_13);
        BigMenu->Popup(SB_13, at.x(), PopupMainMenu, false, at.y());
    } else {
        const QPoint at = screenPos(SB_1);
        BigMenu->Popup(SB_1, at.x() + BigMenu->width(), PopupMainMenu, false, at.y() - 30);
    }
}

// ---- price levels

void TfMain::ShowHeldLevel(const QString &Caption)
{
    // The panel is made as wide as the text plus 10 pixels: a caption 84 pixels wide gets 94.
    StatusBar->SetPanelText(2, Caption);
    StatusBar->SetPanelWidth(2, StatusBar->fontMetrics().horizontalAdvance(Caption) + 10);
}

// Builds a two-step choice: the level first, then how long it holds. Entry 0 of the list clears
// the held level; from 1 on, the position in the list is the level number passed to
// HoldPriceLevel.
void TfMain::ShowPriceLevelMenu()
{
    const QStringList items = m_posMain->PriceLevelItems();
    PriceLevelPopup->clear();
    // value(0) gives an empty caption for an empty list instead of failing, so the clearing entry
    // is there in either case.
    connect(PriceLevelPopup->addAction(items.value(0)), &QAction::triggered, this, [this] {
        // Width 0 collapses the panel that ShowHeldLevel widens.
        StatusBar->SetPanelWidth(2, 0);
        m_posMain->ClearPriceLevel();
    });
    for (int level = 1; level < items.size(); ++level) {
        const QString caption = items[level];
        QAction *action = PriceLevelPopup->addAction(caption);
        action->setData(level);
        connect(action, &QAction::triggered, this, [this, level, caption] {
            // Refilled at each pick of a level, since the entries carry that level and its
            // caption.
            PriceLevelOptionsPopup->clear();
            const char *const scopes[] = {"This item only", "This sale only", "Continue until cleared"};
            for (int scope = 0; scope < 3; ++scope) {
                QAction *option = PriceLevelOptionsPopup->addAction(QLatin1String(scopes[scope]));
                option->setData(scope);
                // The scope passed on is the entry's position: 0 for this item, 1 for this sale, 2
                // until cleared. If HoldPriceLevel refuses, the status line keeps its former text.
                connect(option, &QAction::triggered, this, [this, level, scope, caption] {
                    if (m_posMain->HoldPriceLevel(level, scope))
                        ShowHeldLevel(caption);
                });
            }
            const QPoint at = screenPos(SB_PriceLevel);
            BigMenu->Popup(SB_PriceLevel, at.x(), PriceLevelOptionsPopup, false, at.y());
        });
    }
    const QPoint at = screenPos(SB_PriceLevel);
    BigMenu->Popup(SB_PriceLevel, at.x(), PriceLevelPopup, false, at.y());
}

// ---- Item Extras and the scale

void TfMain::ShowItemExtras()
{
    PopupItems->clear();
    // Read once while the menu is built; the warranty entry passes on this answer when it is
    // picked.
    const bool withLines = m_parts.Sell.LineCount() > 0;
    QAction *warranty = PopupItems->addAction(QStringLiteral("Warranty"));
    warranty->setVisible(bool(MenuSeams.Warranty));
    connect(warranty, &QAction::triggered, this, [this, withLines] {
        if (MenuSeams.Warranty)
            MenuSeams.Warranty(withLines);
        FocusGrid();
    });
    QAction *certificate = PopupItems->addAction(QStringLiteral("Certificate"));
    // A certificate needs a line to refer to, so the entry is hidden on an empty sale as well as
    // when no handler is set.
    certificate->setVisible(withLines && MenuSeams.Certificate);
    connect(certificate, &QAction::triggered, this, [this] {
        if (MenuSeams.Certificate)
            MenuSeams.Certificate();
        FocusGrid();
    });
    connect(PopupItems->addAction(QStringLiteral("SCALE")), &QAction::triggered, this,
            [this] { ShowScale(); });
    connect(PopupItems->addAction(QStringLiteral("Price Enquiry")), &QAction::triggered, this, [this] {
        // The same entry switches the mode on and off again.
        m_posMain->PriceEnquiryMode = !m_posMain->PriceEnquiryMode;
        SetStatMsg(TStatMsg::msOK);
        FocusGrid();
    });
    const QPoint at = screenPos(SB_Seat);
    BigMenu->Popup(SB_Seat, at.x(), PopupItems, false, at.y());
}

void TfMain::ShowScale()
{
    // The shell's printer source comes first, and the one in the parts is asked when the shell has
    // none set. A shell source that returns null is not followed by the second; the dialog is then
    // skipped, but the status line is still refreshed.
    TPosPrinter *printer = ShellSeams.Printer ? ShellSeams.Printer() : (m_parts.Printer ? m_parts.Printer() : nullptr);
    if (printer) {
        TfTareWeight dialog(*printer, [this] { return OnGetWeight(); }, this);
        dialog.exec();
    }
    // A tare now shows on the status line.
    SetStatMsg(m_lastStatus);
    FocusGrid();
}

// Gives the configured calculator's path, or an empty text when it cannot be used. A bare "calc"
// is refused because it is not absolute, a directory because it is no file, and a file with mode
// 0644 because it has no execute bit.
QString TfMain::CalculatorProgram() const
{
    const QString program = m_parts.LIni.ReadString(QStringLiteral("Programs"), QStringLiteral("Calculator"),
                                                    QString())
                                .trimmed();
    const QFileInfo file(program);
    // By its mode bits: the superuser may "execute" any file by access().
    const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (program.isEmpty() || !file.isAbsolute() || !file.isFile() || !(file.permissions() & exec))
        return QString();
    return program;
}

} // namespace norvik
