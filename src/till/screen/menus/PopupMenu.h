#pragma once

#include "till/screen/prompts/ChildForm.h"
#include "till/foundation/KavDataSQL.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace norvik {

class TIni;
class TLIni;
class TMenuPainter;
class TMyMenuItem;
class TPosMenu;
class TillUi;

// The popup menu's grid: cells laid out as the form's page asks, never scrolled. Each cell paints
// its entry's button inside the popup button gap, inverted while pressed, and carries the entry's
// caption as its accessible name.
class TPopupGrid : public QWidget {
    Q_OBJECT

public:
    explicit TPopupGrid(QWidget *parent);
    // Columns x rows cells; Entry(col, row) is the list index a cell shows (past the list: blank).
    void SetLayout(int Cols, int Rows, std::function<TMyMenuItem *(int Index)> Item,
                   std::function<int(int Col, int Row)> Entry, TMenuPainter *Painter, int Gap);
    int Cols() const { return m_cols; }
    int Rows() const { return m_rows; }
    // The cell widget at (Col, Row); null outside the grid.
    QWidget *Cell(int Col, int Row) const;

signals:
    void cellClicked(int Index);
    void released();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TPopupCell;
    void place();

    int m_cols = 0;
    int m_rows = 0;
    QList<QWidget *> m_cells;
};

// The sales form's popup menu: the sub-menus the sale controller pops up (modifiers with minimum
// and maximum picks) and the results of an item search ("?" searches the notes). Embedded in the
// sales form's menu panel, or floating as a stay-on-top tool window of the sales form. Its item
// list (entry 0 a header) goes back to the menu-item cache when replaced and when the form goes.
// Main thread only. A failing search query raises to the caller.
class TfPopupMenu : public TfKavChild {
    Q_OBJECT

public:
    // What the form reaches; the sales form points them at its controller.
    struct TParts {
        TPosMenu &Menus;
        TIni &Ini;   // Store:PopupCols
        TLIni &LIni; // SearchNotes:ShowNotes
        TillUi &Ui;
        TDMS *Cache; // null: searches find nothing
        // The controller's popup steps.
        std::function<void()> CloseCurrentPopup;
        std::function<void()> ShowNextPopup;
        // Sells an item number found by a search, with the entry row's quantity.
        std::function<void(const QString &Code)> SellCode;
        // The sales form's menu selection of a popup button (the selection, price-level panel, status).
        std::function<void(TMyMenuItem *Item)> Select;
    };
    // Floating over owner (the sales form).
    TfPopupMenu(const TParts &Parts, QWidget *Owner);
    // Embedded in Host (the sales form's menu panel).
    TfPopupMenu(const TParts &Parts, EmbedIn Host);
    ~TfPopupMenu() override;

    void ShowSubMenu(TMyMenuItem *MenuItem);
    void SearchItems(const QString &Text);
    void ShowPage();
    void ShowChild() override;
    void CloseChild() override;

    QLabel *ID_Name;
    QLabel *ID_Repeats;
    TPopupGrid *MGrid;
    QPushButton *CM_Prev;
    QPushButton *CM_Next;
    QPushButton *CM_BtnCancel;

    void MGridClick(int Index);
    void CM_NextClick();
    void CM_PrevClick();
    void CM_BtnCancelClick();

    // Entries of the list (entry 0 the header) and entry Index (null outside the list). A search's
    // result buttons are made for the page shown only.
    int EntryCount() const;
    TMyMenuItem *Entry(int Index);
    int FirstIndex() const { return m_first; }
    bool SearchMode() const { return m_search; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void releaseItems();
    void placeButtons();
    void releasePage();

    TParts m_parts;
    std::unique_ptr<TMenuPainter> m_painter;
    QList<TMyMenuItem *> m_items;
    // A search's rows; buttons of the page shown, by entry.
    QList<TDMS::TFoundItem> m_found;
    bool m_showNotes = false;
    QList<TMyMenuItem *> m_pageItems;
    QList<int> m_pageIndexes;
    QString m_loadedMenu;
    bool m_search = false;
    int m_first = 1;
};

} // namespace norvik
