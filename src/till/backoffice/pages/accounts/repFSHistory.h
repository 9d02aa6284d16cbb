#pragma once
// "Shopper History": prints or previews the current frequent shopper's last dockets (TShopperHistory),
// opened modally by the "History" button of both shopper choosers. Main thread.
#include "till/backoffice/data/ShopperHistory.h"
#include "till/screen/prompts/ChildForm.h"

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace norvik {

class TPosPrinter;

class TfrepFSHistory : public TfKavChild {
    Q_OBJECT

public:
    TfrepFSHistory(const TShopperHistory::Context &Ctx, TPosPrinter &Printer, QWidget *owner = nullptr);

    // Sets the customer label, then runs the form modally (RunModal when set, for tests).
    int ShowModal();
    std::function<int(TfrepFSHistory &)> RunModal;

    // "&Print" (Print true) and "&Show".
    void cmPrintClick(bool Print);
    void cmDoneClick();

    QLabel *lCustomer;
    QSpinBox *idHistoryCount;
    QPushButton *cmShow, *cmPrint, *cmDone;

private:
    TShopperHistory m_history;
    TPosPrinter &m_printer;
};

} // namespace norvik
