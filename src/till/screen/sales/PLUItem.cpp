/*
 * Edits one line of the current sale, in a modal dialog or straight from the sale grid, and ties
 * that editor to the sales form. Grid taps arrive through the seams set in WireSalesForm;
 * description, quantity, price, level and discount edits go on to TLineEdits, which puts its
 * questions to the keyboard prompts. The outcome comes back in the shared Changed, Delete and
 * Level flags, which the follow-up reads after the edit returns. The dialog itself deletes
 * nothing: it raises Delete and closes, and the sales form removes the line. The line index must
 * be set before a button's handler runs.
 */
#include "PLUItem.h"

#include "ItemInfo.h"
#include "till/print/printer/KavPrint.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "Main.h"
#include "till/screen/prompts/SeatPrompter.h"
#include "StartUpForms.h"
#include "StartScreen.h"
#include "Warranty.h"
#include "till/foundation/EntryConversions.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/KavTypes.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"
#include "BackOfficeSeams.h"
#include "widgets/ClickFilter.h"
#include "widgets/FormLook.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

namespace norvik {

namespace {

// The start screen's keyboard, or one for this question while there is none.
template <typename F> auto withKeyBoard(const std::function<TfKeyBoard *()> &KeyBoard, F &&f)
{
    // The callback must return a value of its own, not something that points into the keyboard,
    // because a board made here is destroyed on return.
    if (TfKeyBoard *board = KeyBoard ? KeyBoard() : nullptr)
        return f(*board);
    TfKeyBoard board(QApplication::activeWindow());
    return f(board);
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &place)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default, so Enter could press one of them; this turns
    // that off.
    b->setAutoDefault(false);
    // The ampersand marks the shortcut letter and is taken out of the accessible name: "&Done" is
    // read as "Done".
    b->setAccessibleName(QString(caption).remove(u'&'));
    b->setGeometry(place);
    return b;
}

QLineEdit *field(QWidget *parent, const char *name, const QRect &place)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // Values are not typed into the field; they change through an edit, and refreshFigures shows
    // the result.
    e->setReadOnly(true);
    e->setGeometry(place);
    return e;
}

void label(QWidget *parent, const QString &text, const QRect &place)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(place);
}

// Tapping a read-only field presses its button when that is enabled.
void tapPresses(QLineEdit *Field, QPushButton *Button)
{
    // Going through click() runs the same handler as the button. The enabled test is made at the
    // tap, so a field follows its button when FillFromLine disables it.
    new ClickFilter(Field, [Button] { Button->click(); }, ClickFilter::Release::Taken,
                    [Button] { return Button->isEnabled(); });
}

} // namespace

// ---- the keyboard's answers

Currency TKeyBoardLinePrompts::Number(const QString &Title, Currency Value, bool AllowNegative)
{
    return keyboardPrompter().number(Value, AllowNegative, Title);
}

TQuickAnswer TKeyBoardLinePrompts::Money(const QString &Title, const QStringList &Quick, int Options, Currency Value)
{
    // With no quick amounts the plain pad is enough. The index -1 tells the caller that no quick
    // entry was picked.
    if (Quick.isEmpty())
        return {keyboardPrompter().money(Value, Title), -1};
    return withKeyBoard(KeyBoard, [&](TfKeyBoard &k) {
        // The amount must be fetched first: QuickPicked and QuickIndex describe the question just
        // answered. An amount that was not picked from the list returns with index -1.
        const Currency v = k.GetMoney(Title, Quick, Options, Value);
        return TQuickAnswer{v, k.QuickPicked ? k.QuickIndex : -1};
    });
}

TQuickAnswer TKeyBoardLinePrompts::Percent(const QString &Title, const QStringList &Quick, bool Wide, Currency Value)
{
    if (Quick.isEmpty())
        return {keyboardPrompter().percent(Value, false, Title), -1};
    return withKeyBoard(KeyBoard, [&](TfKeyBoard &k) {
        // As with money, the question has to be finished before the picked key is read.
        const Currency v = k.GetPercent(false, Title, false, Wide, Quick, Value);
        return TQuickAnswer{v, k.QuickPicked ? k.QuickIndex : -1};
    });
}

QString TKeyBoardLinePrompts::Text(const QString &Title, const QString &Value, int MaxLength)
{
    return keyboardPrompter().text(Value, MaxLength, Title);
}

QString TKeyBoardLinePrompts::ClerkNumber(const QString &Title)
{
    // Trimming turns an answer of blanks into an empty text.
    return keyboardPrompter().clerkNumber(QString(), true, Title).trimmed();
}

// ---- the dialog

TfPLUItem::TfPLUItem(SaleModules &Sale, TPosMain &Main, TLineEditPrompts &Prompts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sale(Sale)
{
    m_edits = std::make_unique<TLineEdits>(Sale, Main, Prompts);
    setObjectName(QStringLiteral("fPLUItem"));
    setWindowTitle(QStringLiteral("Item Details"));
    setModal(true);
    setFixedSize(479, 340);
    setFont(formFont(QStringLiteral("Arial"), 11, false));

    label(this, QStringLiteral("PLU #"), QRect(8, 10, 90, 24));
    ID_PLU_Num = field(this, "ID_PLU_Num", QRect(100, 8, 180, 28));
    label(this, QStringLiteral("Description"), QRect(8, 44, 90, 24));
    ID_Desc = field(this, "ID_Desc", QRect(100, 42, 280, 28));
    CM_KeyDesc = button(this, "CM_KeyDesc", QStringLiteral("Edit"), QRect(388, 40, 82, 32));
    label(this, QStringLiteral("Quantity"), QRect(8, 78, 90, 24));
    ID_Qty = field(this, "ID_Qty", QRect(100, 76, 120, 28));
    CM_KeyQty = button(this, "CM_KeyQty", QStringLiteral("Edit"), QRect(228, 74, 70, 32));
    label(this, QStringLiteral("Price"), QRect(8, 112, 90, 24));
    ID_Price = field(this, "ID_Price", QRect(100, 110, 120, 28));
    CM_KeyPrice = button(this, "CM_KeyPrice", QStringLiteral("Edit"), QRect(228, 108, 70, 32));
    label(this, QStringLiteral("Discount"), QRect(8, 146, 90, 24));
    ID_Disc = field(this, "ID_Disc", QRect(100, 144, 120, 28));
    CM_KeyDisc = button(this, "CM_KeyDisc", QStringLiteral("Edit"), QRect(228, 142, 70, 32));
    // Levels count from 1 and the array from 0. The buttons stand 77 pixels apart: the first
    // starts at 8, the sixth at 393 and ends at 467, inside the dialog's width of 479.
    for (int n = 1; n <= 6; ++n) {
        const QByteArray name = "RzBitBtn" + QByteArray::number(n);
        QPushButton *b = button(this, name.constData(), QString(), QRect(8 + (n - 1) * 77, 182, 74, 50));
        LevelButtons[size_t(n - 1)] = b;
        connect(b, &QPushButton::clicked, this, [this, n] { LevelClick(n); });
    }
    Book = new QStackedWidget(this);
    Book->setObjectName(QStringLiteral("Book"));
    Book->setGeometry(306, 74, 166, 104);
    // Both pages are made without a parent; addWidget below hands them to the stack, which then
    // owns them.
    SecItem = new QWidget;
    SecItem->setObjectName(QStringLiteral("SecItem"));
    CM_Swap = button(SecItem, "CM_Swap", QStringLiteral("&Swap Condiment / Prep Item with another"),
                     QRect(0, 0, 166, 100));
    CM_Swap->hide();
    PrimeItem = new QWidget;
    PrimeItem->setObjectName(QStringLiteral("PrimeItem"));
    label(PrimeItem, QStringLiteral("Seat"), QRect(0, 4, 40, 24));
    ID_Seat = field(PrimeItem, "ID_Seat", QRect(44, 2, 50, 28));
    CM_KeySeat = button(PrimeItem, "CM_KeySeat", QStringLiteral("Edit"), QRect(100, 0, 62, 32));
    label(PrimeItem, QStringLiteral("Priority Level (Kitchen Print)"), QRect(0, 40, 166, 22));
    ID_Priority = new QComboBox(PrimeItem);
    ID_Priority->setObjectName(QStringLiteral("ID_Priority"));
    ID_Priority->setGeometry(0, 64, 162, 30);
    Book->addWidget(SecItem);
    Book->addWidget(PrimeItem);
    CM_Delete = button(this, "CM_Delete", QStringLiteral("Delete &Item"), QRect(8, 280, 150, 50));
    CM_Done = button(this, "CM_Done", QStringLiteral("&Done"), QRect(320, 280, 150, 50));

    connect(CM_KeyDesc, &QPushButton::clicked, this, &TfPLUItem::CM_KeyDescClick);
    connect(CM_KeyQty, &QPushButton::clicked, this, &TfPLUItem::CM_KeyQtyClick);
    connect(CM_KeyPrice, &QPushButton::clicked, this, &TfPLUItem::CM_KeyPriceClick);
    connect(CM_KeyDisc, &QPushButton::clicked, this, &TfPLUItem::CM_KeyDiscClick);
    connect(CM_KeySeat, &QPushButton::clicked, this, &TfPLUItem::CM_KeySeatClick);
    connect(CM_Delete, &QPushButton::clicked, this, &TfPLUItem::CM_DeleteClick);
    connect(CM_Swap, &QPushButton::clicked, this, &TfPLUItem::CM_DeleteClick);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
    // The activated signal comes from the user's choice alone, so setting the index in
    // FillFromLine does not write a priority back to the line.
    connect(ID_Priority, &QComboBox::activated, this, &TfPLUItem::ID_PriorityClick);
    tapPresses(ID_Desc, CM_KeyDesc);
    tapPresses(ID_Qty, CM_KeyQty);
    tapPresses(ID_Price, CM_KeyPrice);
    tapPresses(ID_Disc, CM_KeyDisc);
    tapPresses(ID_Seat, CM_KeySeat);
}

TfPLUItem::~TfPLUItem() = default;

// Reads the figures back from the sale line, not from what was entered, so the fields show what an
// edit really left there.
void TfPLUItem::refreshFigures()
{
    const TISell &line = m_sale.Sale().GetItem(m_index);
    ID_Desc->setText(line.DESCR);
    ID_Qty->setText(QtyToStr(m_sale.Foundation().Ini(), line.QTY));
    ID_Price->setText(FormatDollars(m_sale.Foundation().Settings(), true, line.GetPrice(0)));
    ID_Disc->setText(FormatPercent(true, line.DISCOUNT));
    ID_Seat->setText(line.SEAT.trimmed());
}

// Lines count from 1: in a sale of three lines, 0 and 4 both throw, before the index or a flag has
// changed. The flags are then reset so that what the caller reads after the dialog belongs to this
// showing.
void TfPLUItem::FillFromLine(int Index)
{
    TSell &sale = m_sale.Sale();
    if (Index < 1 || Index > sale.LineCount())
        throw std::out_of_range("line " + std::to_string(Index) + " is not a line of the sale");
    m_index = Index;
    m_edits->Changed = false;
    m_edits->Delete = false;
    m_edits->Level = 0;
    const TISell &line = sale.GetItem(Index);
    ID_PLU_Num->setText(line.CODE.trimmed());
    refreshFigures();
    CM_KeyDisc->setEnabled(line.LDISC);
    // A line followed by its sub-line cannot have its quantity edited here, nor by a tap on the
    // quantity field.
    CM_KeyQty->setEnabled(!m_edits->HasSubLine(Index));
    const int industry = m_sale.Foundation().Store().GetIndustry();
    const bool tableService = industry == 1 || industry == 3;
    // Seat and priority appear for an item of kind 0 with table service: kind 0 in industry 3 gets
    // that page, while kind 1, or kind 0 in industry 2, gets the other.
    Book->setCurrentWidget(line.GetItemKind() != 0 || !tableService ? SecItem : PrimeItem);
    // Kitchen priorities and the level buttons.
    TIni &ini = m_sale.Foundation().Ini();
    ID_Priority->clear();
    for (int i = 0; i < 100; ++i)
        ID_Priority->addItem(ini.GetPriorityName(i));
    // The box holds 100 entries, so the stored priority is clamped for display: 120 shows entry
    // 99, and the line itself keeps 120.
    ID_Priority->setCurrentIndex(qBound(0, line.KPORDER, 99));
    const QStringList names = m_edits->LevelNames();
    const bool hidePrice = ini.HideLevelPrice.GetValue();
    for (int n = 1; n <= 6; ++n) {
        QPushButton *b = LevelButtons[size_t(n - 1)];
        const bool enabled = m_edits->LevelEnabled(Index, n);
        b->setEnabled(enabled);
        // The caption is the level's name with its price on a second line. The price is left out
        // for a disabled level or when the settings hide it. LevelNames must give at least six
        // names.
        QString caption = names[n - 1] + u'\n';
        if (enabled && !hidePrice)
            caption += FormatDollars(m_sale.Foundation().Settings(), true, line.GetBasePrice(n));
        b->setText(caption);
        b->setAccessibleName(names[n - 1]);
    }
}

void TfPLUItem::ShowItem(int Index)
{
    FillFromLine(Index);
    // Blocks until the dialog closes, so the flags are final when the caller gets control back.
    exec();
}

void TfPLUItem::EditQuantityAt(int Index, Currency Delta)
{
    // The direct edit does not pass through FillFromLine, so the flags are cleared here; otherwise
    // the follow-up could act again on an earlier edit's result.
    m_edits->Changed = m_edits->Delete = false;
    if (m_edits->HasSubLine(Index))
        return ShowItem(Index);
    m_index = Index;
    m_edits->EditQuantity(Index, Delta);
}

// True after the full dialog, whatever was done in it; otherwise the result of the edit itself.
// The sales form shows its password message on false.
bool TfPLUItem::EditPriceAt(int Index)
{
    m_edits->Changed = m_edits->Delete = false;
    if (m_edits->HasSubLine(Index)) {
        ShowItem(Index);
        return true;
    }
    m_index = Index;
    return m_edits->EditPrice(Index, true);
}

void TfPLUItem::EditDiscountAt(int Index)
{
    m_edits->Changed = m_edits->Delete = false;
    // The index is not set on this path because ShowItem sets it, after checking its range.
    if (m_edits->HasSubLine(Index))
        return ShowItem(Index);
    m_index = Index;
    m_edits->EditDiscount(Index, true);
}

// Each button's edit keeps the flags of the edits before it: the dialog reports any change.
void TfPLUItem::CM_KeyDescClick()
{
    const bool changed = m_edits->Changed;
    m_edits->EditDescription(m_index);
    // A quantity changed earlier and a description left alone give false or true, which stays
    // true, so the line is still redrawn afterwards.
    m_edits->Changed = m_edits->Changed || changed;
    refreshFigures();
}

void TfPLUItem::CM_KeyQtyClick()
{
    const bool changed = m_edits->Changed;
    // The zero delta is the same as for a tap on the grid's quantity column; the stepping keys
    // pass their own.
    m_edits->EditQuantity(m_index, Currency());
    m_edits->Changed = m_edits->Changed || changed;
    // A quantity edit can end in a request to delete the line. The dialog then closes at once and
    // leaves the deletion to the sales form.
    if (m_edits->Delete)
        return accept();
    refreshFigures();
}

void TfPLUItem::CM_KeyPriceClick()
{
    const bool changed = m_edits->Changed;
    // A price edit must not disturb a level chosen earlier in the same dialog, so Level is put
    // back afterwards.
    const int level = m_edits->Level;
    m_edits->EditPrice(m_index, true);
    m_edits->Changed = m_edits->Changed || changed;
    m_edits->Level = level;
    refreshFigures();
}

void TfPLUItem::CM_KeyDiscClick()
{
    const bool changed = m_edits->Changed;
    m_edits->EditDiscount(m_index, true);
    m_edits->Changed = m_edits->Changed || changed;
    refreshFigures();
}

void TfPLUItem::CM_KeySeatClick()
{
    TISell &line = m_sale.Sale().GetItem(m_index);
    line.SetSeat(SelectSeat());
    m_edits->Changed = line.Dirty;
    refreshFigures();
}

void TfPLUItem::ID_PriorityClick(int Index)
{
    // The index is 0 until a line has been taken up, and the range test keeps the choice from
    // reaching a line that does not exist. The position in the box is the priority itself: the
    // third entry stores 2.
    if (m_index >= 1 && m_index <= m_sale.Sale().LineCount())
        m_sale.Sale().GetItem(m_index).KPORDER = Index;
}

void TfPLUItem::LevelClick(int Level)
{
    const bool changed = m_edits->Changed;
    const int level = m_edits->Level;
    m_edits->SetLevel(m_index, Level);
    // If this click changed nothing, the former level stays: with level 2 chosen, a refused 4
    // leaves 2. The test must come before the flags are merged, since an earlier change would then
    // pass for this one.
    if (!m_edits->Changed)
        m_edits->Level = level;
    m_edits->Changed = m_edits->Changed || changed;
    refreshFigures();
}

void TfPLUItem::CM_DeleteClick()
{
    // Marks the line and closes; the follow-up in WireSalesForm does the deleting.
    m_edits->Delete = true;
    accept();
}

// ---- the sales form's answers

void TfPLUItem::WireSalesForm(TfMain &Sales)
{
    // These pointers turn null when their form is destroyed, so a callback that outlives either
    // one can notice and return.
    const QPointer<TfPLUItem> editor(this);
    const QPointer<TfMain> salesForm(&Sales);
    // After an edit: delete the line, or redraw and total it under the level chosen.
    auto followUp = [editor, salesForm](int Row) {
        if (!editor || !salesForm)
            return;
        TLineEdits &e = editor->Edits();
        TPosMain &pm = salesForm->PosMain();
        // Deletion is tested first: a line that was both changed and marked for deletion is just
        // deleted, with no redraw or new total.
        if (e.Delete) {
            salesForm->DeleteLine(Row);
        } else if (e.Changed) {
            // The chosen level is applied by posing as the held one while the line is drawn and
            // totalled, then the real state is restored. With level 2 held and 4 chosen, this line
            // is worked out under 4 and level 2 is held again afterwards.
            const bool held = pm.HeldLevelOn;
            const int heldLevel = pm.HeldLevel, heldScope = pm.HeldLevelScope;
            if (e.Level > 0) {
                pm.HeldLevelOn = true;
                pm.HeldLevel = e.Level;
                pm.HeldLevelScope = 0;
            }
            pm.DrawLine(Row);
            pm.LineChanged(Row);
            pm.HeldLevelOn = held;
            pm.HeldLevel = heldLevel;
            pm.HeldLevelScope = heldScope;
            if (TPosMenu *menus = editor->m_sale.Menus())
                menus->RefreshCountDown();
        }
        salesForm->ID_Sell->viewport()->update();
    };
    // The tapped column decides the edit: quantity, price and discount go straight to their
    // question, and any other column opens the full dialog. The follow-up runs in each case, even
    // after a refused price edit.
    Sales.LineSeams.EditLineAt = [editor, salesForm, followUp](int Col, int Row) {
        if (!editor || !salesForm)
            return;
        const TSaleColumns &c = TfMain::GridLayout;
        if (Col == c.Qty) {
            editor->EditQuantityAt(Row, Currency());
        } else if (Col == c.Price) {
            if (!editor->EditPriceAt(Row))
                salesForm->SetStatMsg(TStatMsg::msPassword);
        } else if (Col == c.Disc) {
            editor->EditDiscountAt(Row);
        } else {
            editor->ShowItem(Row);
        }
        followUp(Row);
    };
    Sales.LineSeams.StepQuantity = [editor, followUp](int Row, int Delta) {
        if (!editor)
            return;
        // The step is a whole number of units, turned into the Currency type that quantities use
        // here.
        editor->EditQuantityAt(Row, Currency::fromInt(Delta));
        followUp(Row);
    };
    // Held as plain pointers, unlike the two forms, so the sale modules and the menu actions must
    // outlive these callbacks.
    SaleModules *sale = &m_sale;
    TMenuActions *menus = &Sales.MenuActions();
    Sales.LineSeams.ItemInfo = [sale, menus, salesForm](const QString &Code) {
        TfItemInfo info(*sale, *menus, salesForm);
        // The notes print on the start screen's printer.
        if (salesForm && salesForm->ShellSeams.Printer)
            info.PrintLines = [printer = salesForm->ShellSeams.Printer](const QList<QByteArray> &Lines) {
                // The printer is asked for when the notes are printed, not when the window opens;
                // if there is none, nothing is printed.
                if (TPosPrinter *p = printer())
                    p->PrintLines(Lines);
            };
        if (Code.trimmed().isEmpty())
            info.ShowSearch();
        else
            info.ShowItem(Code);
    };
    Sales.MenuSeams.Warranty = [sale, salesForm](bool WithLines) {
        // With lines in the sale the warranty form works on that sale; on an empty sale the
        // shell's warranty editor opens instead, if one is set.
        if (WithLines) {
            TfWarranty form(*sale, salesForm);
            form.ShowWarranty();
            return;
        }
        if (salesForm && salesForm->ShellSeams.WarrantyEditor)
            salesForm->ShellSeams.WarrantyEditor();
    };
    Sales.MenuSeams.Certificate = [sale, salesForm] {
        if (!salesForm)
            return;
        TfCertificate form(*sale, salesForm);
        const int row = salesForm->CurrentRow();
        const int lines = sale->Sale().LineCount();
        // Keeps the row within the sale: row 0 becomes 1, and row 7 of three lines becomes 3. On
        // an empty sale the upper limit is raised to 1, because qBound needs a lower limit that
        // does not exceed the upper.
        form.ShowCertificate(qBound(1, row, qMax(1, lines)));
    };
}

namespace {

// The start-up form's keyboard questions, a child of the form.
class HeldLinePrompts : public QObject {
public:
    TKeyBoardLinePrompts Prompts;
};

} // namespace

void TfPLUItem::Register(StartUpForms &forms, SaleModules &Sale, std::function<TfMain *()> SalesForm)
{
    forms.RegisterOwn(QStringLiteral("TfPLUItem"), [&Sale, SalesForm](TStartScreen &welcome) {
        // The sales form is looked up when the maker runs, not at registration, so it may be
        // created in between. The sale modules are held by reference and must still exist then.
        TfMain *sales = SalesForm();
        // A second run finds the editor already under the start screen and makes no other.
        if (!sales || DirectChildForm<TfPLUItem>(welcome.ScreenWidget()))
            return;
        // The questions on the sales form's keyboard, ended with the form.
        auto *held = new HeldLinePrompts;
        // This copies the keyboard source as it is now; replacing the seam later does not reach
        // these prompts.
        held->Prompts.KeyBoard = sales->ShellSeams.KeyBoard;
        auto *form = new TfPLUItem(Sale, sales->PosMain(), held->Prompts, welcome.ScreenWidget());
        // The prompts must exist before the form that takes them, so the parent is set afterwards.
        // Qt deletes children in the base destructor, after the form's own members, so the prompts
        // outlive the TLineEdits that was given them.
        held->setParent(form);
        form->WireSalesForm(*sales);
    });
}

} // namespace norvik
