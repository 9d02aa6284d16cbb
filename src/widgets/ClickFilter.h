#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace norvik {

// Runs an action on each mouse-button release over a widget (a click, or a tap on a touch
// screen), for the boxes that answer a click as a button does. It is made on the widget it watches
// and freed with it. With Release::Passed the widget has the release as well (a text box still
// ends its selection); with Release::Taken it does not. While When answers false the filter does
// nothing and the widget has the release; no When: always. Main thread.
class ClickFilter : public QObject {
public:
    enum class Release { Passed, Taken };

    ClickFilter(QWidget *Watched, std::function<void()> Action, Release After = Release::Passed,
                std::function<bool()> When = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_action;
    Release m_after;
    std::function<bool()> m_when;
};

} // namespace norvik
