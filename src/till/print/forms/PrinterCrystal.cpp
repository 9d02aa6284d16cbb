/*
 * Connects report invoices to the print form: attachCrystal puts an engine into the component's
 * invoice, and detachCrystal takes it out again before deleting it. While it is in place, printer
 * output is painted on the system's default printer, and window output is drawn into a panel on
 * the form's Crystal page and shown modally. Printing from that panel goes through the same print
 * method. The form's CrystalCloser leads to CloseEngine, which also empties the panel.
 */
#include "PrinterCrystal.h"

#include "CrystalPanel.h"
#include "Printer.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/InvoiceRenderer.h"
#include "till/print/printer/KavPrint.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvik {

TPrinterCrystal::TPrinterCrystal(TfPrinter &Form, TillUi &Ui, const QString &StateFolder)
    : QObject(&Form), TPdfCrystal(Ui, StateFolder), m_form(Form)
{
    // The page's panels fill the maximised form: the close bar above, the pages below.
    QWidget *page = Form.CrystalPanel->parentWidget();
    // Built only when the page has no layout yet, since a Qt widget accepts just one.
    if (page && !page->layout()) {
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        Form.Panel1->setFixedHeight(44);
        pageLayout->addWidget(Form.Panel1);
        pageLayout->addWidget(Form.CrystalPanel, 1);
    }
    auto *panelLayout = new QVBoxLayout(Form.CrystalPanel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    m_panel = new TCrystalPanel(Form.CrystalPanel);
    panelLayout->addWidget(m_panel);
    // A print from the preview makes one copy, and the returned text is dropped.
    m_panel->OnPrint = [this](const InvoiceRenderer &Invoice) { print(Invoice, 1); };
    Form.installEventFilter(this);
}

bool TPrinterCrystal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form && (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        && m_form.Book->currentIndex() == TfPrinter::pgCrystal) {
        // The size limits are lifted first because setGeometry is held to them. The event itself
        // still goes on to the form.
        m_form.Book->setMinimumSize(0, 0);
        m_form.Book->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_form.Book->setGeometry(m_form.rect());
    }
    return QObject::eventFilter(watched, event);
}

TPrinterCrystal::~TPrinterCrystal() = default;

void TPrinterCrystal::CloseEngine()
{
    TPdfCrystal::CloseEngine();
    if (m_panel)
        m_panel->Clear();
}

QString TPrinterCrystal::print(const InvoiceRenderer &Invoice, int Copies)
{
    // Without a default printer the PDF base class takes the job. Copies below 1 count as 1, so a
    // request for 0 still prints once.
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull())
        return TPdfCrystal::print(Invoice, Copies);
    QPrinter printer(target, QPrinter::HighResolution);
    printer.setCopyCount(std::max(1, Copies));
    printer.setDocName(Invoice.Data().Title + QLatin1Char(' ') + Invoice.Data().InvNo);
    Invoice.Paint(printer);
    // A failed print is reported to the user and gives an empty string instead of the target's
    // description.
    if (printer.printerState() == QPrinter::Error) {
        ui().MessageOk(QStringLiteral("The invoice could not be printed on %1").arg(target.printerName()),
                       QLatin1String(Caption));
        return QString();
    }
    return QStringLiteral("printer %1 (%2 copies)").arg(target.printerName()).arg(std::max(1, Copies));
}

QString TPrinterCrystal::preview(const InvoiceRenderer &Invoice)
{
    m_form.SelectPage(TfPrinter::pgCrystal);
    m_form.move(0, 0);
    m_form.Book->setMinimumSize(0, 0);
    m_form.Book->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_form.Book->setGeometry(m_form.rect());
    // The pages must be drawn before exec, which returns only once the form is closed.
    m_panel->ShowPages(Invoice);
    m_form.exec();
    m_form.SelectPage(TfPrinter::pgPrint);
    return QStringLiteral("screen");
}

void TfPrinter::attachCrystal()
{
    auto *invoice = PosPrinter ? dynamic_cast<CrystalInvoice *>(PosPrinter->CrystalInvoice) : nullptr;
    if (!invoice)
        return;
    Crystal = new TPrinterCrystal(*this, PosPrinter->Foundation().Ui(), invoice->Folder());
    invoice->SetEngine(Crystal);
    // The guarded pointer and the Crystal test turn a call after the form or engine has gone into
    // a no-op.
    CrystalCloser = [form = QPointer<TfPrinter>(this)] {
        if (form && form->Crystal)
            form->Crystal->CloseEngine();
    };
}

void TfPrinter::detachCrystal()
{
    if (!Crystal)
        return;
    auto *invoice = PosPrinter ? dynamic_cast<CrystalInvoice *>(PosPrinter->CrystalInvoice) : nullptr;
    // Only this form's own engine is withdrawn; one set in its place stays. This comes before the
    // delete, so the invoice keeps no pointer to a freed engine.
    if (invoice && &invoice->Engine() == static_cast<TXRCrystal *>(Crystal))
        invoice->SetEngine(nullptr);
    CrystalCloser = nullptr;
    delete Crystal;
    Crystal = nullptr;
}

} // namespace norvik
