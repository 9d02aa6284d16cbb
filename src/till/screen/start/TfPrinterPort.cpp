/*
 * Gives the terminal's print server a window and feeds it its settings. The constructor puts three
 * hooks on the shared port object: two show and hide this dialog around a stop, and the third
 * processes waiting messages. StartPrinters fills in the settings before it starts the ports.
 * CloseForm stops them, and the destructor does the same before it takes the hooks back.
 */
#include "TfPrinterPort.h"

#include "core/base/MiscFuncs.h"
#include "till/foundation/base/TillPaths.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvik {

TfPrinterPort::TfPrinterPort(TPrinterPorts &Ports, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_ports(Ports)
{
    setObjectName(QStringLiteral("fPrinterPort"));
    Label1 = new QLabel(QStringLiteral("Completing Active Print Jobs"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    CM_Cancel = new QPushButton(QStringLiteral("Abort Print Job"), this);
    CM_Cancel->setObjectName(QStringLiteral("CM_Cancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(CM_Cancel);
    connect(CM_Cancel, &QPushButton::clicked, this, [this] { m_ports.Abort(); });

    m_ports.OnShowStopping = [this](const QString &caption, bool abortEnabled) {
        Label1->setText(caption);
        CM_Cancel->setEnabled(abortEnabled);
        show();
        raise();
    };
    m_ports.OnHideStopping = [this] {
        hide();
        Label1->setText(QStringLiteral("Completing Active Print Jobs"));
        CM_Cancel->setEnabled(true);
    };
    m_ports.Pump = [] { MiscFuncs::AppLock.ProcessMessages(); };
}

TfPrinterPort::~TfPrinterPort()
{
    // The stop comes before the hooks are cleared, so a hook called while stopping still finds a
    // live dialog.
    CloseForm();
    m_ports.OnShowStopping = nullptr;
    m_ports.OnHideStopping = nullptr;
    m_ports.Pump = nullptr;
}

void TfPrinterPort::StartPrinters(const TillPaths &Paths, const QString &StoreNumber,
                                  const TSendQueryEvent &RequestPath)
{
    TPrintServerSettings &s = m_ports.Settings();
    s.DataFolder = Paths.DataPath;
    s.PrintFolder = Paths.GetPrintPath();
    // The two parts are joined without a separator: store 12 and terminal 03 give 1203.
    s.PortId = StoreNumber + Paths.TermID;
    s.RequestPath = RequestPath;
    TPortMap::SetFolder(Paths.GetExePath());
    m_ports.StartPrinters();
}

void TfPrinterPort::CloseForm()
{
    m_ports.StopAll();
    hide();
}

} // namespace norvik
