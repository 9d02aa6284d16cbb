#pragma once

#include "till/print/TareWeight.h"

#include <QDialog>
#include <functional>

class QPushButton;

namespace norvik {

class TPosPrinter;

// The "Scale" dialog of the sales form's SCALE entries: Weigh prints a weight slip (or shows why
// the item did not weigh), Tare takes the tare weight; either closes the dialog, as does Cancel.
// Shown modally, centred, without title-bar buttons. Main thread.
class TfTareWeight : public QDialog {
    Q_OBJECT

public:
    // GetWeight: the sale controller's weight request.
    TfTareWeight(TPosPrinter &Printer, TGetCurrencyEvent GetWeight, QWidget *owner = nullptr);

    void cmWeighClick();
    void cmTareClick();
    void cmCancelClick();

    QPushButton *cmWeigh;
    QPushButton *cmTare;
    QPushButton *cmCancel;

private:
    void run(const std::function<void()> &action);

    TPosPrinter &m_printer;
    TareWeight m_tare;
};

} // namespace norvik
