#pragma once

#include "till/print/printer/PrinterPort.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace norvik {

class TillPaths;

// The terminal print server's form over the till's print server (which outlives it): it shows
// itself, borderless, only while threads are being stopped, with the button that aborts the jobs in
// print.
class TfPrinterPort : public QDialog {
public:
    explicit TfPrinterPort(TPrinterPorts &Ports, QWidget *parent = nullptr);
    // Stops the threads that still run and takes its hooks back from the server.
    ~TfPrinterPort() override;

    // Takes the data folder, the print folder and the program folder from Paths, this terminal's
    // port id (StoreNumber and the terminal id) and the server link's request path, then loads the
    // printers and starts their threads.
    void StartPrinters(const TillPaths &Paths, const QString &StoreNumber, const TSendQueryEvent &RequestPath);
    void NotifyPrintJob(const QString &Name) { m_ports.NotifyPrintJob(Name); }
    // Program end: every thread finishes its job (or is aborted) and ends.
    void CloseForm();

    TPrinterPorts &Ports() { return m_ports; }

    QLabel *Label1;
    QPushButton *CM_Cancel;

private:
    TPrinterPorts &m_ports;
};

} // namespace norvik
