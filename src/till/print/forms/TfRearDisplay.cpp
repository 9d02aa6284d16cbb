/*
 * Mirrors the customer display on screen. Text goes to the device object first, and the two line
 * edits change only when the device calls OnShown, so they follow what the device reports and not
 * what the caller asked for. The open, show and close methods just pass the call on.
 */
#include "TfRearDisplay.h"

#include "core/base/Cp1252.h"
#include "widgets/FormLook.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Read-only and without focus, so the operator can neither type into a line nor tab to it.
QLineEdit *displayLine(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setFont(formFont(QStringLiteral("Courier New"), 14, true));
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, QColor(0x00, 0xFF, 0x00));
    edit->setPalette(p);
    // Room for the widest display (20 columns).
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(22, u'W')));
    return edit;
}

} // namespace

TfRearDisplay::TfRearDisplay(TStore &Store, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_display(Store)
{
    setObjectName(QStringLiteral("fRearDisplay"));
    setWindowTitle(QStringLiteral("Rear Display"));
    ID_Top = displayLine(this, QStringLiteral("ID_Top"));
    ID_Bot = displayLine(this, QStringLiteral("ID_Bot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    layout->addWidget(ID_Top);
    layout->addWidget(ID_Bot);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    // The device hands over Windows-1252 bytes, which are converted to Unicode for the edits. The
    // hook captures this form, so it must not outlive it.
    m_display.OnShown = [this](const QByteArray &Top, const QByteArray &Bottom) {
        ID_Top->setText(Cp1252::toUnicode(Top));
        ID_Bot->setText(Cp1252::toUnicode(Bottom));
    };
}

// The hook is dropped before the display is closed, so nothing sent while closing reaches a form
// being destroyed.
TfRearDisplay::~TfRearDisplay()
{
    m_display.OnShown = nullptr;
    m_display.CloseDisplay();
}

void TfRearDisplay::OpenDisplay()
{
    m_display.OpenDisplay();
}

void TfRearDisplay::ShowLines(const QString &Top, const QString &Bottom)
{
    m_display.ShowLines(Top, Bottom);
}

void TfRearDisplay::CloseDisplay()
{
    m_display.CloseDisplay();
}

// Searches direct children only, so the mirror must have been made with this owner as its parent;
// one nested deeper is not found.
TfRearDisplay *TfRearDisplay::Of(QObject *owner)
{
    return owner ? owner->findChild<TfRearDisplay *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace norvik
