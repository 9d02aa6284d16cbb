#pragma once

#include "till/sale/menus/ButtonFont.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace norvik {

class TDM;
class TIni;
class TLIni;
class TPosMenu;
class TStore;
class TMyMenuItem;
class TillUi;

// The touch-menu editor without windows: the menu being edited (loaded from the menu model, saved
// when another menu becomes current and at Done), the menu list with its header fields, the button
// list operations, the item list the manager drags from, button appearance, button sizes and font,
// and the sales-grid layout settings. The form TfButtonEdit paints this state and forwards its
// events here; saledrv drives it directly.
//
// Storage: menu rows go to the data folder's TLEXMENU through the menu model (SaveMenu, DeleteMenu)
// or, for header fields changed on the menu list, straight through the data module's menu table;
// the model's local copy is refreshed afterwards. Sizes go to the shared settings through the model,
// Columns/FontSize/SellRowHeight/BkResumed to the terminal settings, the button font to Font1.bin in
// the data folder (written beside and renamed into place).
//
// Failure: refusals are boxes through TillUi and change nothing. A save the menu table refuses (a
// lock another till keeps, a damaged table) shows the error; the loaded menu stays loaded and
// current so that the next save writes it. Main thread only.
class TButtonEdit {
public:
    struct Parts {
        TPosMenu &Menus;
        TDM &DM;
        TIni &Ini;   // shared settings: [Store] MainCols/SecCols
        TLIni &LIni; // terminal settings: [MainForm], [Color]
        TStore &Store;
        TillUi &Ui;
        QString DataPath;    // Font1.bin
        QString MediaFolder; // "Add Picture" browses here
    };
    explicit TButtonEdit(const Parts &P);
    ~TButtonEdit();
    TButtonEdit(const TButtonEdit &) = delete;
    TPosMenu &Menus() const { return m_p.Menus; }
    TDM &DM() const { return m_p.DM; }
    TStore &Store() const { return m_p.Store; }
    TillUi &Ui() const { return m_p.Ui; }
    TLIni &LIni() const { return m_p.LIni; }
    const QString &MediaFolder() const { return m_p.MediaFolder; }
    TButtonEdit &operator=(const TButtonEdit &) = delete;

    // ---- menus (loading, saving, the menu list) ----

    // The opening pick: MenuNo (first five characters) when it names a listed menu, else the first
    // menu of the list, else a new "Main Menu" made and saved. Depth 1, page 0.
    void Open(const QString &MenuNo);
    // Saves and unloads the current menu.
    void Done();
    // Saves the loaded menu when one is loaded and loads MenuNo (empty: none). False when the save
    // was refused (the error shown, nothing unloaded).
    bool SetCurrentMenu(const QString &MenuNo);
    QString CurrentMenu() const { return m_current; }
    int Depth = 1;
    int PageOffset = 0;
    // The loaded buttons, item 0 the header; and the buttons deleted since the last save.
    const QList<TMyMenuItem *> &Loaded() const { return m_loaded; }
    const QList<TMyMenuItem *> &Removed() const { return m_removed; }
    // The same list for the button area to show (the form never edits it).
    QList<TMyMenuItem *> &LoadedList() { return m_loaded; }
    QString MenuTitle() const;

    // The menu list: "#", "Menu", "Min", "Max", "Main?" per menu.
    struct MenuRow {
        QString No, Name, Min, Max, Main;
    };
    const QVector<MenuRow> &MenuRows() const { return m_menuRows; }
    void FillMenuList();
    enum class MenuSort { Number, Name };
    void SortMenus(MenuSort By);
    MenuSort MenuSortedBy() const { return m_menuSort; }
    int MenuRowOf(const QString &MenuNo) const;

    void AddMenu();
    bool DelMenu(const QString &MenuNo);
    bool RenMenu(const QString &MenuNo);
    void EdMenu(const QString &MenuNo);
    // The header fields: the keypad asks; a non-number changes nothing; Min above Max raises Max,
    // Max below Min lowers Min. Written to the table at once and to the loaded header.
    bool SetMin(const QString &MenuNo);
    bool SetMax(const QString &MenuNo);
    bool ToggleMain(const QString &MenuNo);
    // The menus marked main: "number=name".
    QStringList MainMenus() const;
    void MainMenuPick(const QString &MenuNo);
    // Opens the selected link button's menu one level deeper.
    bool OpenSubMenu();

    // ---- buttons ----

    // Selected list index (-1: none); only 1 .. count-1 are buttons.
    int Selected() const { return m_selected; }
    bool Select(int Index);
    void ClearSelection() { m_selected = -1; }
    TMyMenuItem *SelectedItem() const;
    // TITLE := Text, or CAPTION when Text is blank.
    bool ButtonText(const QString &Text);
    // New buttons at Pos (below -1 or past the end: appended); their look copied from the button at
    // Pos (the last one when appending). False when nothing is loaded or the row does not exist.
    bool InsertItemButton(int Pos, int Row);
    bool InsertMenuButton(int Pos, const QString &MenuNo);
    // Moves From to To (past the end: the last place); False when nothing moved.
    bool MoveButton(int From, int To);
    // Refused when only one button is left; asks first.
    bool DeleteItem();
    // The selected button becomes an item button of the item list's row / a link to a menu.
    bool UseItemRow(int Row);
    bool UseMenu(const QString &MenuNo);
    // The page of the button area: "Prev"/"Next" by PageSize buttons.
    void PagePrev(int PageSize);
    void PageNext(int PageSize);

    // ---- the item list ----

    struct ItemRow {
        QString Number; // right-justified to 16
        QString Caption;
    };
    const QVector<ItemRow> &ItemRows() const { return m_items; }
    enum class ItemField { PluNum, Caption, MixMatch };
    enum class Condition { StartsWith, Contains, EndsWith };
    static ItemField ParseField(const QString &Name);
    static Condition ParseCondition(const QString &Name);
    // The walks: the item table in its key order, items with status "#" never taken.
    void AllAdd();
    void AllRem();
    void DepAdd(int Dept);
    void PLUAdd(ItemField Field, Condition How, const QString &Text);
    bool PLURem(ItemField Field, Condition How, const QString &Text);
    void SortItems(int Column);
    // Progress: called per walked record (the form pumps its events there).
    std::function<void()> OnWalkStep;

    // ---- appearance ----

    bool SetColours(int Fg, int Bg);
    bool SetPictureBack(bool On);
    // "Original" or a shape name (without ".gib").
    bool SetShape(const QString &Name);
    // The shape names the "Button Shape" box lists: "Original" then the media's ".gib" names.
    QStringList ShapeNames() const;
    // Whether "Button Shape" is enabled and which entry it shows for the selected button.
    bool ShapeEnabled() const;
    QString ShapeShown() const;
    // File: a path; its name over 30 characters is refused.
    bool AddPicture(const QString &File);
    bool RemovePicture();

    // The button font: the stream Font1.bin holds, and the write of a new one (kept old on failure).
    static QByteArray FontStream(const TButtonFont &Font);
    static QString StoredFontName(const QString &Family);
    bool ChangeFont(const QString &Family, int Points, bool Bold, bool Italic, bool Underline, bool StrikeOut);
    static constexpr const char *FontFailedText = "The button font could not be saved.";

    // Sizes: Kind 0 main, 1 secondary, 2 popup.
    void SetSizes(int Kind, int Width, int Height, int Gap);
    void SetAllSame(bool On);

    // ---- sales grid ----

    // The stored Columns made eight fields (six: a seat column added; seven: a total column;
    // anything else not eight whole numbers: the default); written back when it changed.
    QList<int> LoadColumns();
    void SetColumns(const QList<int> &Values);
    static QList<int> SampleColumns(int GridWidth, const QList<int> &Values);
    int SellGridWidth(int ClientWidth) const;
    void SetFontSize(int Size);
    void SetRowHeight(int Height);
    // Grey of the shading percentage as a stored colour (0x00BBGGRR), stored as BkResumed.
    static int ShadingColour(int Value);
    void SetShading(int Value);

    // Rounding helpers of the layout: half away from zero.
    static int MulDiv(int A, int B, int C);
    // Speed buttons of the bottom panel: left and width of each of the twelve.
    static QList<QPair<int, int>> SpeedButtons(int PanelWidth);

private:
    void release(QList<TMyMenuItem *> &List);
    bool save();
    void writeHeader(const QString &MenuNo, const std::function<void(class TDbfDataSet &)> &Change);
    bool askRepeat(const QString &MenuNo, bool Min);
    TMyMenuItem *newButton(int Pos);
    int insertAt(int Pos) const;
    void walk(const std::function<bool(const std::function<QString(const char *)> &Field)> &Take);
    void addItem(const QString &Number, const QString &Caption);

    Parts m_p;
    QString m_current;
    QList<TMyMenuItem *> m_loaded;
    QList<TMyMenuItem *> m_removed;
    int m_selected = -1;
    QVector<MenuRow> m_menuRows;
    MenuSort m_menuSort = MenuSort::Number;
    QVector<ItemRow> m_items;
};

} // namespace norvik
