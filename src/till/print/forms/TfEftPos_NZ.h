#pragma once

#include "till/print/printer/EftPos_NZ.h"

#include <QDialog>

class QPushButton;

namespace norvik {

class TPosPrinter;

// The Cadmus EFTPOS test form ("Cadmus EFTPOS"): its buttons run a purchase of 12.34, one with 50.00
// cash out and a refund of 12.34 on the terminal, and read what has arrived on the port. The link
// opens at the first transaction and stays open between buttons until the form is freed. Boxes go
// through the hub of the print component's foundation. Main thread.
class TfEftPos_NZ : public QDialog {
    Q_OBJECT

public:
    explicit TfEftPos_NZ(TPosPrinter &Printer, QWidget *owner = nullptr);
    ~TfEftPos_NZ() override;

    TCadmusLink &Link() { return m_link; }

    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QPushButton *Button5;
    QPushButton *CM_Close;

private:
    void readComms();

    TPosPrinter &m_printer;
    TCadmusLink m_link;
};

} // namespace norvik
