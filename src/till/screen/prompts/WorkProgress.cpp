/*
 * Turns progress events into a visible widget and a moving bar. The first Step after construction
 * or Done makes and shows what is needed, later ones only update the bar and pump messages, and
 * Done undoes the showing so that another run can start afresh.
 */
#include "WorkProgress.h"

#include "TfProgress.h"
#include "core/base/KavMiscFuncs.h"

#include <QProgressBar>
#include <QWidget>

namespace norvik {

TWorkProgress::TWorkProgress(QWidget *ShownWidget, QProgressBar *StepBar, QWidget *WindowOwner)
    : m_shown(ShownWidget), m_bar(StepBar), m_owner(WindowOwner)
{
}

TWorkProgress::TWorkProgress(QWidget *WindowOwner) : m_owner(WindowOwner), m_ownWindow(true) {}

TWorkProgress::~TWorkProgress()
{
    Done();
}

void TWorkProgress::Step(int ProgMin, int ProgPos, int ProgMax)
{
    if (!m_active) {
        m_active = true;
        if (m_ownWindow) {
            m_window = std::make_unique<TfProgress>(m_owner);
            m_shown = m_window.get();
            m_bar = m_window->P;
        }
        if (m_shown && !m_shown->isVisible()) {
            m_showedIt = true;
            m_shown->show();
            m_shown->raise();
        }
    }
    if (m_bar) {
        if (ProgMin != -1)
            m_bar->setMinimum(ProgMin);
        if (ProgMax != -1)
            m_bar->setMaximum(ProgMax);
        // Set after the limits, because QProgressBar ignores a value outside its current range.
        if (ProgPos != -1)
            m_bar->setValue(ProgPos);
    }
    // Done does not reset this, so it counts over all runs of the object.
    ++m_steps;
    MiscFuncs::AppLock.ProcessMessages();
}

void TWorkProgress::Done()
{
    if (m_shown && m_showedIt)
        m_shown->hide();
    m_showedIt = false;
    m_active = false;
    // Deleting the own window also clears the QPointers m_shown and m_bar that pointed to it and
    // its bar.
    m_window.reset();
}

TShowProgressEvent TWorkProgress::Event()
{
    return [this](int ProgMin, int ProgPos, int ProgMax) { Step(ProgMin, ProgPos, ProgMax); };
}

} // namespace norvik
