#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace norvik {

// One touch-menu button: a row of the menu table and whether its painted face is stale. Items are lent out by the
// pool and handed back, never freed before it.
class TMyMenuItem {
public:
    TMyMenuItem() = default;
    TMyMenuItem(const TMyMenuItem &) = delete;
    TMyMenuItem &operator=(const TMyMenuItem &) = delete;

    // Back in the pool; setting it also marks the face dirty.
    bool Free = true;
    void SetFree(bool Value);
    // The painter keeps the face it painted until the item is marked dirty.
    bool Dirty = true;
    void Invalidate() { Dirty = true; }
    // Copies the menu fields (not the face or ExtraText) and marks the face dirty.
    void Assign(const TMyMenuItem &Other);

    QString MENU_NO;
    QString ITEM_NO; // "000" the menu's header
    QString TITLE;
    QString ExtraText; // a second line under TITLE
    bool L_PLU = false; // sells PLU_NUM, else opens menu PLU_NUM
    QString PLU_NUM;
    QString IMAGE;
    QString SHAPE;
    QString PicturePath; // IMAGE in the Media folder when the file exists
    QString STYLE;       // blank plain, "1" picture, "2" (or "3") shaded
    int FG_COLOUR = 0;
    int BG_COLOUR = 0;
    QString CAPTION;
    int MIN = 0;
    int MAX = 0;
    int Picks = 0; // choices made from this popup so far
};

// Asks the sales form to show a popup menu, given its header item.
using TShowPopupMenuEvent = std::function<void(TMyMenuItem *Item)>;

// The pool of menu items. Main thread only.
class TPosMenuItemCache {
public:
    // The first free item, else a new one; handed out not free, its fields as they were.
    TMyMenuItem *Acquire();
    // Marks the item free (and dirty); it stays in the pool. Null does nothing.
    void Release(TMyMenuItem *Item);
    void InvalidateAll();
    int Count() const { return static_cast<int>(m_items.size()); }
    int FreeCount() const;

private:
    std::vector<std::unique_ptr<TMyMenuItem>> m_items;
};

// The pool of the process, made at first use and freed at exit.
TPosMenuItemCache &MenuItemCache();

} // namespace norvik
