#pragma once

#include "till/sale/modules/SaleLineEdits.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace norvik {

class SaleModules;
class StartUpForms;
class TfKeyBoard;
class TfMain;
class TPosMain;

// The sale-line editor's questions on the on-screen keyboard: the quick lists on the till's
// TfKeyBoard (its picked key), the plain pads through the installed keyboard prompter.
class TKeyBoardLinePrompts : public TLineEditPrompts {
public:
    // The start screen's keyboard for the quick lists; unset or null: one made for the question.
    std::function<TfKeyBoard *()> KeyBoard;
    Currency Number(const QString &Title, Currency Value, bool AllowNegative) override;
    TQuickAnswer Money(const QString &Title, const QStringList &Quick, int Options, Currency Value) override;
    TQuickAnswer Percent(const QString &Title, const QStringList &Quick, bool Wide, Currency Value) override;
    QString Text(const QString &Title, const QString &Value, int MaxLength) override;
    QString ClerkNumber(const QString &Title) override;
};

// "Item Details": edits one line of the current sale (description, quantity, price or a price
// level, discount, seat and kitchen priority) or asks for its deletion, through TLineEdits. The
// caller reads Edits().Delete, Changed and Level afterwards. Made once with the sales form's
// controller; main thread.
class TfPLUItem : public QDialog {
public:
    // Prompts: the questions' answerer (TKeyBoardLinePrompts: the on-screen keyboard); it outlives the
    // form.
    TfPLUItem(SaleModules &Sale, TPosMain &Main, TLineEditPrompts &Prompts, QWidget *parent = nullptr);
    ~TfPLUItem() override;

    TLineEdits &Edits() { return *m_edits; }

    // The full dialog for line Index, modal.
    void ShowItem(int Index);
    // The sale grid's direct entries: with a sub-line after Index the full dialog instead (price:
    // then true); else the edit alone.
    void EditQuantityAt(int Index, Currency Delta);
    bool EditPriceAt(int Index);
    void EditDiscountAt(int Index);
    // Fills the fields and buttons for line Index (the dialog's show does it).
    void FillFromLine(int Index);

    // Registers the form's maker with the start-up (group 6): it is made over the sales form SalesForm
    // gives (null: none was made), and answers that form's line taps, "+" and "-", item information,
    // countdown, warranty and certificate.
    static void Register(StartUpForms &forms, SaleModules &Sale, std::function<TfMain *()> SalesForm);
    // Wires Sales' line editing to this form.
    void WireSalesForm(TfMain &Sales);

    // Controls.
    QLineEdit *ID_PLU_Num, *ID_Desc, *ID_Qty, *ID_Price, *ID_Disc;
    QPushButton *CM_KeyDesc, *CM_KeyQty, *CM_KeyPrice, *CM_KeyDisc;
    std::array<QPushButton *, 6> LevelButtons{}; // RzBitBtn1..6, tags 1-6
    QPushButton *CM_Delete, *CM_Done;
    QStackedWidget *Book;
    QWidget *SecItem, *PrimeItem;
    QPushButton *CM_Swap;
    QLineEdit *ID_Seat;
    QPushButton *CM_KeySeat;
    QComboBox *ID_Priority;

    // Handlers.
    void CM_KeyDescClick();
    void CM_KeyQtyClick();
    void CM_KeyPriceClick();
    void CM_KeyDiscClick();
    void CM_KeySeatClick();
    void ID_PriorityClick(int Index);
    void LevelClick(int Level);
    void CM_DeleteClick();

    int LineIndex() const { return m_index; }

private:
    void refreshFigures();

    SaleModules &m_sale;
    std::unique_ptr<TLineEdits> m_edits;
    int m_index = 0;
};

} // namespace norvik
