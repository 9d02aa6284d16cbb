/*
 * Shows a frameless start-up window that stays on top, and lets other code change its status line
 * without holding a pointer to it. SetSrvSplashForm() registers a form but does not take
 * ownership, so the caller still deletes it. SetSplashStatus() writes to the registered form and
 * does nothing when there is none.
 */
#include "server/ui/SrvSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace norvik {

namespace {
// QPointer turns null when the form is deleted, so a late status call finds no form instead of a
// dangling pointer.
QPointer<TSrvSplashForm> g_splash;
}

TSrvSplashForm::TSrvSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SrvSplashForm"));
    auto *title = m_title = new QLabel(QStringLiteral("Starting POS Server"));
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    m_status = new QLabel(QStringLiteral("Loading..."));
    m_status->setObjectName(QStringLiteral("ID_Status"));
    ID_Prog = new QProgressBar;
    ID_Prog->setObjectName(QStringLiteral("ID_Prog"));
    ID_Prog->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(title);
    layout->addWidget(m_status);
    layout->addWidget(ID_Prog);
    setFixedSize(420, 160);
    setAutoFillBackground(true);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSrvSplashForm::setTitle(const QString &text)
{
    m_title->setText(text);
}

QString TSrvSplashForm::statusText() const
{
    return m_status->text();
}

TSrvSplashForm *SrvSplashForm()
{
    return g_splash.data();
}

void SetSrvSplashForm(TSrvSplashForm *form)
{
    g_splash = form;
}

void SetSplashStatus(const QString &text)
{
    if (!g_splash)
        return;
    g_splash->m_status->setText(text);
    // Paints at once; an ordinary update would wait until control returns to the event loop.
    g_splash->m_status->repaint();
}

} // namespace norvik
