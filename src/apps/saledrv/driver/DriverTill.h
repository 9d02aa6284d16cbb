#pragma once

#include <QString>

#include <memory>

namespace norvik {

struct DriverSlots;
class FoundationModules;
class SaleModules;
class TillModules;
class TPosPrinter;
class TPrinterPorts;
class TSell;

// The till's objects as the driver's commands reach them: the modules the start-up built, the
// print-job component and the terminal's print server once they are hosted, and the sale TSell,
// line and pp work on. Commands are bound before any of them exist (help lists them without a
// till); the program attaches each once built and detaches it before it goes. Main thread.
class DriverTill {
public:
    DriverTill();
    ~DriverTill();
    DriverTill(const DriverTill &) = delete;
    DriverTill &operator=(const DriverTill &) = delete;

    // The till's modules: fresh slots are made for them; null frees the slots, before the modules go.
    void Attach(TillModules *modules);
    void AttachPrinter(TPosPrinter *printer) { m_printer = printer; }
    void AttachPorts(TPrinterPorts *ports) { m_ports = ports; }

    // Null while not attached.
    TillModules *Modules() const { return m_modules; }
    FoundationModules *Foundation() const;
    SaleModules *Sale() const;
    TPosPrinter *Printer() const { return m_printer; }
    TPrinterPorts *Ports() const { return m_ports; }
    // What the commands keep open over the attached till; DriverError while not attached.
    DriverSlots &Slots() const { return Need(m_slots.get(), "the till is not started"); }

    // The object, or DriverError(Missing) when there is none.
    template <class T> static T &Need(T *object, const char *missing)
    {
        if (!object)
            missingObject(missing);
        return *object;
    }

    // The sale being rung up; DriverError before the sale engine exists.
    TSell &CurrentSale() const;
    // A sale by its name: "PosSell" (the current sale) or "PosKitchenCancel" (the kitchen
    // cancellation); DriverError for any other name or before the sale engine exists.
    TSell &SaleNamed(const QString &name) const;
    // The sale TSell, line and pp work on: the current sale unless Select chose another.
    TSell &SelectedSale() const { return SaleNamed(m_selected); }
    void Select(const QString &name);
    const QString &Selected() const { return m_selected; }

private:
    [[noreturn]] static void missingObject(const char *missing);

    TillModules *m_modules = nullptr;
    std::unique_ptr<DriverSlots> m_slots;
    TPosPrinter *m_printer = nullptr;
    TPrinterPorts *m_ports = nullptr;
    QString m_selected = QStringLiteral("PosSell");
};

} // namespace norvik
