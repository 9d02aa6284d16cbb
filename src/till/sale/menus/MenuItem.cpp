/*
 * Lends menu items from a pool that keeps ownership: Acquire hands out a raw pointer, Release only
 * marks the item free again, and Assign fills one item from another. Nothing here removes an item,
 * so a lent pointer stays valid for the pool's lifetime.
 */
#include "MenuItem.h"

namespace norvik {

// Only a return to the pool marks the face dirty; passing false leaves Dirty unchanged.
void TMyMenuItem::SetFree(bool Value)
{
    Free = Value;
    if (Value)
        Dirty = true;
}

void TMyMenuItem::Assign(const TMyMenuItem &Other)
{
    Dirty = true;
    MENU_NO = Other.MENU_NO;
    ITEM_NO = Other.ITEM_NO;
    TITLE = Other.TITLE;
    L_PLU = Other.L_PLU;
    PLU_NUM = Other.PLU_NUM;
    IMAGE = Other.IMAGE;
    PicturePath = Other.PicturePath;
    STYLE = Other.STYLE;
    FG_COLOUR = Other.FG_COLOUR;
    BG_COLOUR = Other.BG_COLOUR;
    CAPTION = Other.CAPTION;
    MIN = Other.MIN;
    MAX = Other.MAX;
    Picks = Other.Picks;
}

TMyMenuItem *TPosMenuItemCache::Acquire()
{
    for (const auto &item : m_items) {
        if (item->Free) {
            item->Free = false;
            return item.get();
        }
    }
    // Each item has its own allocation, so pointers already lent survive when the vector grows.
    m_items.push_back(std::make_unique<TMyMenuItem>());
    m_items.back()->Free = false;
    return m_items.back().get();
}

void TPosMenuItemCache::Release(TMyMenuItem *Item)
{
    if (Item)
        Item->SetFree(true);
}

void TPosMenuItemCache::InvalidateAll()
{
    for (const auto &item : m_items)
        item->Invalidate();
}

int TPosMenuItemCache::FreeCount() const
{
    int n = 0;
    for (const auto &item : m_items)
        n += item->Free ? 1 : 0;
    return n;
}

TPosMenuItemCache &MenuItemCache()
{
    static TPosMenuItemCache cache;
    return cache;
}

} // namespace norvik
