#pragma once

#include <QDialog>
#include <QTime>
#include <functional>

class QLineEdit;
class QPushButton;
class QTimer;

namespace norvik {

// "Ready When?": the clerk sets how long the kitchen has to prepare an order; the ready-at time
// follows the clock. Six buttons change the preparation time, kept between 00:00 and 12:00.
class TfReadyWhen : public QDialog {
public:
    // Clock: the time of day now; unset, the system clock.
    explicit TfReadyWhen(QWidget *parent = nullptr, std::function<QTime()> Clock = {});

    // ready-at := now + preparation time (an unreadable preparation time counts as 15 minutes).
    void Timer1Timer();
    // preparation time += Minutes, kept within 00:00 .. 12:00.
    void RzBitBtn1Click(int Minutes);

    QLineEdit *eTimePrep;
    QLineEdit *eReadyAt;
    QPushButton *btnProceed;
    QTimer *Timer1;

private:
    QTime now() const;
    std::function<QTime()> m_clock;
};

// The kitchen dockets' ready-at prompt: this dialog shown modally over parent; its ready-at text.
QString AskReadyWhen(QWidget *parent);

} // namespace norvik
