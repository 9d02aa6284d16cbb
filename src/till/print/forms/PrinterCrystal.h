#pragma once

#include "till/print/printer/CrystalInvoice.h"

#include <QObject>
#include <QPointer>

namespace norvik {

class TCrystalPanel;
class TfPrinter;

// The report invoice's engine on the till: printer output goes to the system's default printer
// (QPrinter, CUPS) with the copies asked; a terminal without one saves the PDF as the PDF engine
// does. Window output shows the pages on the print form's "Crystal" page (maximised, at the top
// left corner, modal until closed); closing the page closes the engine, which empties the panel.
// Made and owned by the print form, which hands it to the modules' report invoice. Main thread.
class TPrinterCrystal : public QObject, public TPdfCrystal {
    Q_OBJECT

public:
    TPrinterCrystal(TfPrinter &Form, TillUi &Ui, const QString &StateFolder);
    ~TPrinterCrystal() override;

    void CloseEngine() override;
    TCrystalPanel *Panel() const { return m_panel; }

protected:
    // On the "Crystal" page the page book fills the (maximised) form.
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString print(const InvoiceRenderer &Invoice, int Copies) override;
    QString preview(const InvoiceRenderer &Invoice) override;

private:
    TfPrinter &m_form;
    QPointer<TCrystalPanel> m_panel;
};

} // namespace norvik
