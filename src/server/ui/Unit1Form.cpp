/*
 * Shows a dialog with one button and a 0 to 100 bar; a click runs TestLoadPLU100 on the item
 * database, with hooks that move the bar and let messages be processed.
 */
#include "server/ui/Unit1Form.h"

#include "core/base/MiscFuncs.h"
#include "server/itemdb/Unit1.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvik {

TForm1::TForm1(TSrvDMS &dms, QWidget *parent) : QDialog(parent), m_dms(dms)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Button1);
    layout->addWidget(Progress);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

void TForm1::Button1Click()
{
    TTestLoadHooks hooks;
    hooks.progress = [this](int percent) { Progress->setValue(percent); };
    // The load runs inside this click handler, so the event loop gets no turn of its own until it
    // returns.
    hooks.yield = [] { MiscFuncs::AppLock.ProcessMessages(); };
    try {
        TestLoadPLU100(m_dms, hooks);
    } catch (const std::exception &e) {
        // Caught here because Qt does not support exceptions that leave a slot.
        QMessageBox::warning(this, QStringLiteral("Form1"), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace norvik
