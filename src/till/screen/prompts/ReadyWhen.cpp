/*
 * Builds a small modal dialog that turns a preparation time into a ready-at time. The preparation
 * field's text holds the state: the step buttons rewrite it, and a change to it, like the
 * one-second tick, recomputes the ready-at field from the clock. A clock function handed to the
 * constructor replaces the system time. AskReadyWhen runs the dialog and reads the ready-at text
 * back once it closes.
 */
#include "ReadyWhen.h"

#include "till/print/printer/KavKitchen.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace norvik {

namespace {

const QString TimeFormat = QStringLiteral("hh:mm");
constexpr int MaxMinutes = 12 * 60;

// Minutes of an "hh:nn" text; -1 when it cannot be read.
int minutesOf(const QString &text)
{
    // "01:30" gives 90; empty text is not a valid time and gives -1.
    const QTime t = QTime::fromString(text.trimmed(), TimeFormat);
    return t.isValid() ? t.hour() * 60 + t.minute() : -1;
}

QString hhnn(int minutes)
{
    // QTime wraps at 24 hours, so minutes must stay below 1440; the clamp to MaxMinutes sees to
    // that.
    return QTime(0, 0).addSecs(minutes * 60).toString(TimeFormat);
}

} // namespace

TfReadyWhen::TfReadyWhen(QWidget *parent, std::function<QTime()> Clock)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_clock(std::move(Clock))
{
    setObjectName(QStringLiteral("fReadyWhen"));
    setWindowTitle(QStringLiteral("Ready When?"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    eTimePrep = new QLineEdit(this);
    eTimePrep->setObjectName(QStringLiteral("eTimePrep"));
    eTimePrep->setReadOnly(true);
    eReadyAt = new QLineEdit(this);
    eReadyAt->setObjectName(QStringLiteral("eReadyAt"));
    eReadyAt->setReadOnly(true);
    form->addRow(QStringLiteral("Preparation Time"), eTimePrep);
    form->addRow(QStringLiteral("Ready At"), eReadyAt);
    layout->addLayout(form);
    auto *buttons = new QGridLayout;
    const struct {
        const char *caption;
        int tag;
    } steps[] = {{"+ 5 Min", 5},    {"- 5 Min", -5},  {"+ 15 Min", 15},
                 {"- 15 Min", -15}, {"+ 1 Hour", 60}, {"- 1 Hour", -60}};
    int n = 0;
    for (const auto &step : steps) {
        auto *button = new QPushButton(QString::fromLatin1(step.caption), this);
        button->setAutoDefault(false);
        // Captured by value, since the steps table is gone once the constructor returns.
        const int tag = step.tag;
        connect(button, &QPushButton::clicked, this, [this, tag] { RzBitBtn1Click(tag); });
        buttons->addWidget(button, n / 2, n % 2);
        ++n;
    }
    layout->addLayout(buttons);
    btnProceed = new QPushButton(QStringLiteral("Proceed"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnProceed->setDefault(true);
    connect(btnProceed, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(btnProceed);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfReadyWhen::Timer1Timer);
    // Connected before the first text is set, so setting 00:15 below already fills the ready-at
    // field without waiting for a tick.
    connect(eTimePrep, &QLineEdit::textChanged, this, &TfReadyWhen::Timer1Timer);
    eTimePrep->setText(hhnn(15));
    Timer1->start();
}

QTime TfReadyWhen::now() const
{
    return m_clock ? m_clock() : QTime::currentTime();
}

void TfReadyWhen::Timer1Timer()
{
    int prep = minutesOf(eTimePrep->text());
    if (prep < 0)
        prep = 15;
    // Wraps past midnight: at 23:50 with 00:15 the field shows 00:05.
    eReadyAt->setText(now().addSecs(prep * 60).toString(TimeFormat));
}

void TfReadyWhen::RzBitBtn1Click(int Minutes)
{
    int prep = minutesOf(eTimePrep->text());
    if (prep < 0) {
        const QTime t = now();
        prep = t.hour() * 60 + t.minute() + 15;
    }
    // From 00:15, -60 gives -45 and is held at 00:00; from 11:40, +60 gives 760 and is held at
    // 720, which is 12:00.
    eTimePrep->setText(hhnn(std::clamp(prep + Minutes, 0, MaxMinutes)));
}

QString AskReadyWhen(QWidget *parent)
{
    TfReadyWhen dialog(parent);
    // The result is not looked at, so Escape returns the ready-at text just as Proceed does.
    dialog.exec();
    return dialog.eReadyAt->text();
}

} // namespace norvik
