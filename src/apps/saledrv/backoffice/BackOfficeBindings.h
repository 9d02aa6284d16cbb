#pragma once

#include <memory>

namespace norvik {

class DriverTill;
class SaleDriver;
class TTableCursor;

// The driver's one table cursor of the back office. Closed without posting when the slot goes, so
// it must go before the data module whose table it holds.
class CursorSlot {
public:
    CursorSlot();
    ~CursorSlot();
    CursorSlot(const CursorSlot &) = delete;
    CursorSlot &operator=(const CursorSlot &) = delete;
    std::unique_ptr<TTableCursor> Cursor;
};

// TTableCursor over a table of the data module (Open|DataSet|Order, moves, fields, buffered edits,
// Post and Delete under the row lock, search and filter by typed text) and StoredText.Allowed.
void BindBackOffice(SaleDriver &driver, DriverTill &till, CursorSlot &slot);

} // namespace norvik
