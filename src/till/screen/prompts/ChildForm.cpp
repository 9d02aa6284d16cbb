#include "ChildForm.h"

#include "widgets/FormLook.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

namespace norvik {


TfKavChild::TfKavChild(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("fKavChild"));
    setWindowTitle(QStringLiteral("fKavChild"));
    resize(517, 376);
    setFont(formFont(QStringLiteral("Arial"), 10));
}

TfKavChild::TfKavChild(EmbedIn embed)
    : QDialog(embed.host, Qt::Widget)
    , m_embedded(true)
    , m_host(embed.host)
{
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("fKavChild"));
    setWindowTitle(QStringLiteral("fKavChild"));
    resize(517, 376);
    setFont(formFont(QStringLiteral("Arial"), 10));
}

QPoint TfKavChild::ChildPosition(QSize screen, int panelWidth, QSize form)
{
    return QPoint((screen.width() + panelWidth - form.width()) / 2, (screen.height() - form.height()) / 2);
}


void TfKavChild::ShowChild()
{
    if (m_embedded) {
        // A page its maker placed nowhere is centred in its host. Left to the dialog's own placing
        // it would be centred on the screen and then shifted by the host's own left, off the right.
        if (m_host && !testAttribute(Qt::WA_Moved))
            move(std::max(0, (m_host->width() - width()) / 2), std::max(0, (m_host->height() - height()) / 2));
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().topLeft() + ChildPosition(screen->size(), m_setupPanelWidth, size()));
    }
    show();
}

void TfKavChild::CloseChild()
{
    close();
}

void TfKavChild::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancelAction)
            m_cancelAction();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfKavChild::closeEvent(QCloseEvent *event)
{
    // The user's close of a modal form is its cancel action, or nothing without one.
    if (event->spontaneous() && isModal()) {
        event->ignore();
        if (m_cancelAction)
            m_cancelAction();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace norvik
