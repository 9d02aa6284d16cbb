// The sales form's answers to the sale controller's events.
#include "Main.h"

#include "till/screen/prompts/ClerkGate.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/menus/PopupMenu.h"
#include "till/screen/prompts/SeatPrompter.h"
#include "till/screen/prompts/TfProgress.h"
#include "till/app/TillModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/devices/ScaleReader.h"
#include "till/print/forms/TfRearDisplay.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace norvik {

namespace {

const QString ShopperServerDown = QStringLiteral(
    "The Frequent Shopper server is not currently connected, so no frequent shopper tracking will "
    "work at this time.");

const QString ShopperTransactionsDown = QStringLiteral(
    "The Frequent Shopper server is not currently connected, so no frequent shopper transactions may "
    "be done at this time.");

// Button colours of the quick-pay panel ($BBGGRR).
QString buttonColour(int value)
{
    // The low byte is red and the high byte blue, so the bytes are taken lowest first to give the
    // #RRGGBB order of a style sheet. For 15713493, which is $EFC4D5, the result is #d5c4ef. Each
    // byte is padded to two digits; without that a value below 16 would shorten the colour and
    // shift its meaning.
    return QStringLiteral("background-color: #%1%2%3")
        .arg(value & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((value >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((value >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

void TfMain::AssignControllerEvents()
{
    TPosMain &pm = *m_posMain;
    // Both handlers capture the form, so they may run only while it lives; the form owns the
    // controller whose part holds them.
    pm.OnClerkPassword = [this](const TRightRequest &Request) { return CheckClerkRight(Request); };
    pm.OnManagerPassword = [this](const TRightRequest &Request) { return AskManagerID(Request); };
}

QString TfMain::OnGetGeneralResumedName()
{
    return TableSeams.SelectResumeSale ? TableSeams.SelectResumeSale() : QString();
}

QString TfMain::OnSetGeneralSuspendName()
{
    const QString table = m_parts.State.GetTableName();
    // The current table name is what the prompt starts from, and the answer is upper-cased however
    // it was typed.
    return keyboardPrompter().text(table, 16, QStringLiteral("Name of suspended sale")).toUpper();
}

QString TfMain::OnGetFrequentShopper()
{
    return m_parts.Shopper ? m_parts.Shopper->Account : QString();
}

void TfMain::OnNewFreqShopper()
{
    if (MenuSeams.SelectShopper)
        NewFreqShopper(MenuSeams.SelectShopper);
}

int TfMain::OnGetCovers()
{
    return AskCovers(0, m_parts.Store.GetTouchScreen());
}

QString TfMain::OnGetSeat()
{
    // Cut to three characters before both uses, so the seat button's caption and the seat handed
    // to the controller agree.
    const QString seat = SelectSeat().left(3);
    SetSeatCaption(seat);
    return seat;
}

QString TfMain::OnTableArrayResume(bool OTCMode)
{
    return TableSeams.SelectTable ? TableSeams.SelectTable(OTCMode) : QString();
}

// The scale and the customer display of the start screen's till; none without one.
Currency TfMain::OnGetWeight()
{
    ScaleReader *scales = ShellSeams.Scales ? ShellSeams.Scales() : nullptr;
    return scales ? scales->PosMainGetWeight() : Currency();
}

void TfMain::OnRearDisplay(const QString &Line1, const QString &Line2)
{
    if (TfRearDisplay *display = ShellSeams.RearDisplay ? ShellSeams.RearDisplay() : nullptr)
        display->ShowLines(Line1, Line2);
}

void TfMain::OnCountDown()
{
    // The counts are refreshed before the repaints are asked for, so the buttons are drawn from
    // the new figures.
    if (m_parts.Menus)
        m_parts.Menus->RefreshCountDown();
    Menu1->update();
    Menu2->update();
}

void TfMain::OnShowItemInfo(const QString &Code)
{
    if (LineSeams.ItemInfo)
        LineSeams.ItemInfo(Code);
}

void TfMain::OnSearchPLU(const QString &Text)
{
    // HidePopupMenu is the counterpart: it brings back the menu frames, the form's style and the
    // enabled panels.
    DarkenForPopup();
    if (m_popupMenu)
        m_popupMenu->SearchItems(Text);
}

void TfMain::OnRedrawMenu()
{
    LoadMenus(5);
    FormResize();
}

void TfMain::OnShowPopupMenu()
{
    DarkenForPopup();
    if (m_popupMenu)
        m_popupMenu->ShowSubMenu(Controller().Menus.CurrentPopup());
}

TfProgress *TfMain::Progress()
{
    // The start screen's progress window; one of the form's own without one.
    if (TfProgress *progress = ShellSeams.Progress ? ShellSeams.Progress() : nullptr)
        return progress;
    // Made on first need and kept for later calls. The form is its Qt parent and deletes it;
    // should it be deleted earlier, the QPointer turns null and the next call makes another.
    if (!m_ownProgress)
        m_ownProgress = new TfProgress(this);
    return m_ownProgress;
}

void TfMain::ShowProgress(int ProgMin, int ProgPos, int ProgMax)
{
    // A limit or position of -1 leaves that value as it is: (0, 0, 200) sets up the bar, then (-1,
    // 50, -1) only moves it to 50. The limits go in before the position because a Qt progress bar
    // ignores a value outside its range.
    TfProgress *progress = Progress();
    if (!progress->isVisible())
        progress->show();
    if (ProgMin != -1)
        progress->P->setMinimum(ProgMin);
    if (ProgMax != -1)
        progress->P->setMaximum(ProgMax);
    if (ProgPos != -1)
        progress->P->setValue(ProgPos);
}

void TfMain::HideProgress()
{
    TfProgress *progress = Progress();
    if (progress->isVisible())
        progress->hide();
}

void TfMain::QuickPayColours()
{
    const QList<std::pair<QPushButton *, int>> colours{{bQuick5, 15713493},
                                                       {bQuick10, 14349519},
                                                       {bQuick20, 12179967},
                                                       {bQuick50, 14150122},
                                                       {bQuickDue, 14996729}};
    for (const auto &c : colours)
        c.first->setStyleSheet(buttonColour(c.second));
}

void TfMain::ResetForNewSale()
{
    // Either sign of a refund is enough, so a label still showing is cleared even when the state
    // has already left refund mode.
    if (m_parts.State.InRefundMode() || RefundLabel->isVisible())
        SetRefundOff();
    SetSeatCaption(m_posMain->CurrentSeat);
    QuickPayPanel->setVisible(m_parts.Ini.QuickPay.GetValue());
    m_pay->NewSale();
    ID_Total->setText(QStringLiteral("$0.00"));
    ID_Count->setText(QStringLiteral("0"));
    // Row 0 is the title row, so no sale line counts as the last one touched.
    GridTag = 0;
    QuickPayColours();
    // A held price level outlasts the sale, so its caption in panel 2 stays; otherwise the panel
    // is closed up.
    if (!m_posMain->HeldLevelOn)
        StatusBar->SetPanelWidth(2, 0);
}

void TfMain::SetFrequentShopper(const QString &Account)
{
    if (!m_parts.Shopper)
        return;
    // A blank account passes without the server, so the shopper can be cleared while the link is
    // down. An unset ShopperServerUp counts as down. With ShopLocal off and no link, a filled
    // account is refused and the earlier shopper stays.
    if (!Account.trimmed().isEmpty() && !m_parts.Ini.GetShopLocal() &&
        !(m_parts.ShopperServerUp && m_parts.ShopperServerUp())) {
        m_parts.Ui.MessageOk(ShopperServerDown, QStringLiteral("Sorry"));
        return;
    }
    m_parts.Shopper->SetAccount(Account);
}

void TfMain::NewFreqShopper(const std::function<bool()> &Select)
{
    // The selection runs before the link is looked at, so one that succeeds is accepted whatever
    // the server's state.
    if (!Select || Select())
        return;
    if (m_parts.Ini.GetShopLocal() || (m_parts.ShopperServerUp && m_parts.ShopperServerUp()))
        return;
    m_parts.Ui.MessageOk(ShopperTransactionsDown, QStringLiteral("Sorry"));
    if (m_parts.Shopper)
        m_parts.Shopper->SetAccount(QString());
    SetStatMsg(TStatMsg::msOK);
}

void TfMain::PartPaidChanged(Currency Amount)
{
    m_pay->PartPaidChanged(Amount);
}

void TfMain::ShowPartPaid(bool Visible, const QString &Amount)
{
    PartPayPanel->setVisible(Visible);
    ID_PartPay->setText(Amount);
    // Under the total box, with its label 163 pixels to the left.
    const QPoint total = ID_Total->mapTo(SellPanel, QPoint(0, 0));
    // The total's position is in SellPanel's coordinates and is turned into the part-pay panel's
    // own. With the total at x 600 and the panel at 200, the amount goes to 400 and its label to
    // 237.
    const int left = total.x() - PartPayPanel->x();
    ID_PartPay->setGeometry(left, 0, ID_Total->width(), ID_Total->height());
    // Sized to its text before the move, since the vertical centring uses the label's height: 16
    // in a box of 40 gives y 12.
    CM_PartPay->adjustSize();
    CM_PartPay->move(left - 163, (ID_Total->height() - CM_PartPay->height()) / 2);
}

bool TfMain::IsActiveForm() const
{
    return QApplication::activeWindow() == this;
}

void TfMain::ActivateForm()
{
    activateWindow();
    QApplication::setActiveWindow(this);
    // Lets the pending activation events run before the caller goes on; other waiting events run
    // here too, so handlers may be entered from within this call.
    QCoreApplication::processEvents();
}

void TfMain::SetLastSaleText(const QString &Text)
{
    StatusBar->SetPanelText(3, Text);
}

void TfMain::CollapsePriceLevelPanel()
{
    // Only the width goes to 0; the panel keeps its text.
    StatusBar->SetPanelWidth(2, 0);
}

void TfMain::RepaintStatusBar()
{
    // Draws at once instead of queuing a paint, so the text shows even if the caller then keeps
    // the main thread busy.
    StatusBar->repaint();
    QCoreApplication::processEvents();
}

void TfMain::SetSB11Enabled(bool Enabled)
{
    SB_11->setEnabled(Enabled);
}

void TfMain::SetQuickPayText(const QString &Text)
{
    idQuickPay->setText(Text);
}

void TfMain::HospitalityDone()
{
    // Outside table service the button keeps the state it was last given.
    if (TableService())
        SB_11->setEnabled(true);
    if (m_parts.Menus)
        m_parts.Menus->RefreshCountDown();
    // A new sale shows the menus as last saved.
    LoadSavedMenus();
    // Laid out after the menus are loaded, so that the sizes fit the buttons now in place.
    FormResize();
    SetStatMsg(m_lastStatus);
    // Cleared last; the steps above still run with the flag as the finished sale left it.
    m_posMain->Cancelled = false;
}

void TfMain::HidePopupMenu()
{
    if (m_popupMenu)
        m_popupMenu->CloseChild();
    MenuNamePanel->show();
    Menu1->show();
    // The second menu frame comes back only when the settings give it columns.
    if (m_parts.Ini.SecCols.GetValue() > 0)
        Menu2->show();
    // Empties the form's own style sheet, which removes the darkening; sheets set on single
    // controls, such as the quick-pay colours, are untouched.
    setStyleSheet(QString());
    // The panels are enabled before FocusGrid because a disabled widget cannot take the focus. The
    // seat question comes last, when the form is usable again.
    SellPanel->setEnabled(true);
    SpeedPanel->setEnabled(true);
    FocusGrid();
    m_tableActions->AskSeat(m_parts.Ini.GetOptionBool(3));
}

} // namespace norvik
