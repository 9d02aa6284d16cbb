#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace norvik {

class TIni;
class TPosMain;
class TSell;
class TillUi;

// The serial barcode scanner's input on the sales form: received bytes become lines, each line is
// sold as a code through the entry row's Code cell. A 13-character line with a price-embedded
// prefix ("PE Prefix"/"PE Prefix2" of the Options) sells its item at the price inside it; a
// fuel-pump controller's lines ("P<id> ... @ ...") wait in the pump queue (item number, unit price,
// quantity and total as read, joined by ";") until its "Total" line sells them in order.
// Main thread only. Enter runs synchronously, so the lines of one block sell in order. Bytes that
// arrive while the form is not active, or the grid is not on the entry row's Code cell, are
// dropped. A line that set the controller's embedded-price mark clears it afterwards, sold or not.
class TScannerInput {
public:
    struct THooks {
        // The sales form is the active form; unset: never.
        std::function<bool()> IsActiveForm;
        // Processes Enter on the entry row, which sells its Code cell with its Qty cell; required.
        std::function<void()> Enter;
        // The fuel-pump setup page, shown modally; unset: none offered.
        std::function<void()> EditFuelPumps;
    };

    TScannerInput(TPosMain &Main, TSell &Sale, TIni &Ini, TillUi &Ui, THooks Hooks);

    // A block of bytes from the scanner port.
    void Receive(const QByteArray &Bytes);
    // Empties the pump queue and rereads the pump list (the devices were opened).
    void Reset();
    const QStringList &PumpQueue() const { return m_queue; }
    // Replaces the fuel-pump page hook (unset: none offered).
    void SetFuelPumpPage(std::function<void()> Page) { m_hooks.EditFuelPumps = std::move(Page); }

    // A pump controller's line read: a pump line ("P<id>" and more than four blank-separated
    // fields), its id and the unit price, quantity and total as texts; NumbersRead when all three
    // read as numbers.
    struct TPumpLine {
        bool IsPumpLine = false;
        QString Id;
        QString Unit, Qty, Total;
        bool NumbersRead = false;
    };
    static TPumpLine ParsePumpLine(const QString &Line);

private:
    void handleLine(QString Line);
    bool priceBarcode(QString &Line);
    void sellQueue();
    // True when the line was queued (or dropped by the clerk's choice); false: sell it as a code.
    bool pumpLine(const QString &Line);
    QString pumpItem(const QString &Id) const;
    void enterCode(bool ClearMark);
    bool onEntryCell() const;
    void setCodeCell(const QString &Text);

    TPosMain &m_main;
    TSell &m_sale;
    TIni &m_ini;
    TillUi &m_ui;
    THooks m_hooks;
    QStringList m_queue;
};

} // namespace norvik
