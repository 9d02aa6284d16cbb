#pragma once

// A setup page's rules and the cursor they edit, kept in the driver's slots (DriverSlots, freed
// before the data module): the rules go first, then an edit still open is cancelled and the cursor
// closed. Failures while ending are swallowed: the driver is shutting the page down.

#include "till/app/TillModules.h"
#include "till/backoffice/data/cursor/TableCursor.h"

#include <memory>

namespace norvik {

template <class Rules>
struct SetupPageSlot {
    ~SetupPageSlot()
    {
        Editor.reset();
        if (Cursor && Cursor->Active()) {
            try {
                Cursor->Cancel();
                Cursor->Close();
            } catch (...) {
            }
        }
    }
    std::unique_ptr<TTableCursor> Cursor;
    std::unique_ptr<Rules> Editor;
};

} // namespace norvik
