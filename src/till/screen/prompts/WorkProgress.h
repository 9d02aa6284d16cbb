#pragma once

#include "till/foundation/base/KavTypes.h"

#include <QPointer>
#include <memory>

class QProgressBar;
class QWidget;

namespace norvik {

class TfProgress;

// A form's answer to the progress events of a long run (TShowProgressEvent: minimum, position,
// maximum; -1 leaves a value): the first step of a run shows ShownWidget (a page, a panel, a label), or a
// progress window of its own when none is given, and every step sets StepBar (the window's bar when it has
// one) and paints the screen through the guarded message pump, so the till does not look hung
// and no tap or key reaches it meanwhile. Done, or the end of the object's life, hides what the
// first step showed (what was on screen already stays). Main thread.
class TWorkProgress {
public:
    // ShownWidget and StepBar may be null; WindowOwner parents the own window.
    TWorkProgress(QWidget *ShownWidget, QProgressBar *StepBar, QWidget *WindowOwner = nullptr);
    // With a progress window of its own.
    explicit TWorkProgress(QWidget *WindowOwner);
    ~TWorkProgress();
    TWorkProgress(const TWorkProgress &) = delete;
    TWorkProgress &operator=(const TWorkProgress &) = delete;

    void Step(int ProgMin, int ProgPos, int ProgMax);
    void Done();
    // The event to hand a run; valid while this object lives.
    TShowProgressEvent Event();
    // The steps so far.
    int Steps() const { return m_steps; }

    // The progress window of its own, once a step showed it (null before).
    TfProgress *Window() const { return m_window.get(); }

private:
    QPointer<QWidget> m_shown;
    QPointer<QProgressBar> m_bar;
    QWidget *m_owner = nullptr;
    bool m_ownWindow = false;
    std::unique_ptr<TfProgress> m_window;
    int m_steps = 0;
    bool m_showedIt = false;
    bool m_active = false;
};

} // namespace norvik
