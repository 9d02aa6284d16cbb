#pragma once

#include "till/sale/modules/SaleController.h"

#include <functional>

namespace norvik {

class SaleDriver;
class TPosPrinter;

// The sale controller's outlets in the driver: bills, the journal and (until the till has a printer)
// kitchen dockets printed as "event|PrintBill|table|copies", "event|ShowJournal" and
// "event|PrintKitchenDockets|lines"; held sales through the driver's checkout (ReopenHeldBy, which
// the payment commands set; none: nothing is held).
class DriverOutlets : public TSaleOutlets {
public:
    explicit DriverOutlets(SaleDriver &Driver) : m_driver(Driver) {}

    // Dockets print here when set, as on the till's sales form.
    TPosPrinter *Printer = nullptr;
    std::function<bool()> ReopenHeldBy;

    bool PrintKitchenDockets(TSell &Sale, bool Reprint) override;
    void PrintBill(const QString &Table, int Copies) override;
    bool ReopenHeld() override;
    bool HasJournal() const override { return true; }
    void ShowJournal() override;

private:
    SaleDriver &m_driver;
};

} // namespace norvik
