#pragma once

#include "till/backoffice/data/ButtonEdit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace norvik {

class TColourGrid;
class TfBigMenu;
class TMenuFrame;
class TillModules;
class TillUi;

// The touch-menu editor window (module ButtonEdit): the sales screen's own button area in edit mode
// on the left, the pages "PLU Filter", "Menus", "Colour", "Style", "Size / Font" and "Sell Area",
// and the twelve speed buttons below. Every rule is TButtonEdit's; this form paints its state and
// forwards clicks, drags and drops. Frameless at (0, 0, screen width, screen height less
// TaskBarPixels); Escape and the window close do nothing, "Done" saves and closes. Main thread.
class TfButtonEdit : public QDialog {
public:
    // EditItem: the item editor at a number (blank: the whole table); unset hides nothing but does
    // nothing.
    TfButtonEdit(const TButtonEdit::Parts &Parts, int TaskBarPixels, std::function<void(const QString &)> EditItem,
                 QWidget *Parent = nullptr);
    ~TfButtonEdit() override;

    TButtonEdit &Editor() { return m_edit; }
    // The opening pick (the timer's work), run by the entry routines.
    void Start(const QString &MenuNo);
    // Speed button by tag (1 "Main Menu" ... 12 "Done").
    void SB_1Click(int Tag);
    // A drop on the button area at its point, from the item list row / menu / button index.
    enum class DragSource { Items, Menus, Area };
    void DropAt(const QPoint &GridPoint, DragSource Source, const QString &What);
    void FormResize();
    // Repaints the two lists from the editor's state.
    void fillMenuGrid();
    void fillItemGrid();

    TMenuFrame *Menu1MGrid = nullptr;
    QLabel *MenuName = nullptr;
    QLineEdit *ID_ButtonText = nullptr;
    QLineEdit *PluMenuNo = nullptr;
    QTabWidget *PG_Main = nullptr;
    QTabWidget *PG_Filter = nullptr;
    QTableWidget *PLUGrid = nullptr;
    QTableWidget *MenuGrid = nullptr;
    QTableWidget *ID_Sell = nullptr;
    QComboBox *ID_Field = nullptr;
    QComboBox *ID_Condition = nullptr;
    QLineEdit *ID_Text = nullptr;
    QComboBox *ID_Dept = nullptr;
    QCheckBox *AutoChange = nullptr;
    QLabel *Processing = nullptr;
    TColourGrid *ID_ColText = nullptr;
    TColourGrid *ID_ColBack = nullptr;
    QCheckBox *cbPictureBack = nullptr;
    QList<QRadioButton *> rgButtonShape;
    QCheckBox *ID_AllMenuSame = nullptr;
    QLabel *ButtonFont = nullptr;
    QList<QSpinBox *> Sizes; // main, secondary, popup: width, height, gap
    QList<QSpinBox *> ColumnEdits;
    QSpinBox *ID_FontSize = nullptr;
    QSpinBox *seRowHeight = nullptr;
    QSpinBox *ID_BkShading = nullptr;
    QList<QPushButton *> SpeedButtons;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void build();
    QWidget *buildFilterPage();
    QWidget *buildMenusPage();
    QWidget *buildColourPage();
    QWidget *buildStylePage();
    QWidget *buildSizePage();
    QWidget *buildSellPage();
    void showMenu();
    void buttonSelected(int Index);
    void afterWalk();
    void showSellArea();
    void columnsChanged();
    void changeFont();
    void addPicture();

    TButtonEdit m_edit;
    int m_taskBarPixels;
    std::function<void(const QString &)> m_editItem;
    bool m_fillingSell = false;
    bool m_closing = false;
    QPoint m_pressAt;
    QObject *m_pressOn = nullptr;
    int m_pressIndex = -1;
    QList<int> m_columns;
    // The main-menu popup, shown as the large touch list.
    TfBigMenu *m_bigMenu = nullptr;
    QMenu *m_mainMenu = nullptr;
};

// The entry routines: the terminal's main menu, or MenuNo.
void EditMenus(const TButtonEdit::Parts &Parts, int TaskBarPixels, std::function<void(const QString &)> EditItem,
               QWidget *Parent);
void EditMenu(const TButtonEdit::Parts &Parts, const QString &MenuNo, int TaskBarPixels,
              std::function<void(const QString &)> EditItem, QWidget *Parent);

} // namespace norvik
