/*
 * Offers weighing and taring as two large buttons in a modal dialog. Both go through run, which
 * carries out the action on m_tare, reports a failure and then closes the dialog, so each opening
 * serves one action. Cancel closes it without touching the scale object.
 */
#include "TfTareWeight.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "widgets/FormLook.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>

namespace norvik {

namespace {

QPushButton *bigButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The ampersand marks the shortcut key and is removed for screen readers: "&Cancel" becomes
    // "Cancel".
    b->setAccessibleName(QString(caption).remove(u'&'));
    b->setAutoDefault(false);
    b->setFixedSize(150, 90);
    b->setFont(formFont(QStringLiteral("Arial"), 14, true));
    return b;
}

} // namespace

TfTareWeight::TfTareWeight(TPosPrinter &Printer, TGetCurrencyEvent GetWeight, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_printer(Printer)
    , m_tare(Printer, std::move(GetWeight))
{
    setObjectName(QStringLiteral("fTareWeight"));
    setWindowTitle(QStringLiteral("Scale"));
    setModal(true);
    cmWeigh = bigButton(this, QStringLiteral("cmWeigh"), QStringLiteral("Weigh"));
    cmTare = bigButton(this, QStringLiteral("cmTare"), QStringLiteral("Tare"));
    cmCancel = bigButton(this, QStringLiteral("cmCancel"), QStringLiteral("&Cancel"));
    cmCancel->setFont(formFont(QStringLiteral("Arial"), 12));
    QPalette p = cmCancel->palette();
    p.setColor(QPalette::Button, sysColour(SysColour::BtnFace));
    p.setColor(QPalette::ButtonText, sysColour(SysColour::WindowText));
    cmCancel->setPalette(p);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(cmWeigh);
    layout->addWidget(cmTare);
    layout->addWidget(cmCancel);
    connect(cmWeigh, &QPushButton::clicked, this, [this] { cmWeighClick(); });
    connect(cmTare, &QPushButton::clicked, this, [this] { cmTareClick(); });
    connect(cmCancel, &QPushButton::clicked, this, [this] { cmCancelClick(); });
    // The size must be settled before centring, as rect() is used for it. Three buttons of 150
    // with gaps and margins of 12 give 498 by 114; on a 1024 by 768 screen at the origin the
    // dialog lands at 263, 327.
    adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Closes with Accepted after a failure too, so the dialog's result does not tell whether the
// action worked. Only exceptions derived from std::exception are caught here.
void TfTareWeight::run(const std::function<void()> &action)
{
    // A failure ends here, where the button meets the event loop: shown, and the dialog closes.
    try {
        action();
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("Scale: %1").arg(QString::fromStdString(e.what())));
        m_printer.Foundation().Ui().MessageOk(QString::fromStdString(e.what()), QStringLiteral("Scale"));
    }
    accept();
}

void TfTareWeight::cmWeighClick()
{
    run([this] { m_tare.Weigh(); });
}

void TfTareWeight::cmTareClick()
{
    run([this] { m_tare.Tare(); });
}

// The one button that ends the dialog with Rejected, which lets a caller tell a cancel from an
// attempted action.
void TfTareWeight::cmCancelClick()
{
    reject();
}

} // namespace norvik
