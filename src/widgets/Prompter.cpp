/*
 * Puts questions and wait notices to the user in a message box, or logs them and answers by rule
 * when the process has no widget application. The box prompter stands in whenever no other
 * prompter is installed. It runs its box work in the main thread while the calling thread waits,
 * so an answer can be written straight into the caller's locals. A shown notice is remembered in
 * waitBox until it is hidden.
 */
#include "Prompter.h"

#include "MyMsgBox.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

namespace norvik {

namespace {

std::atomic<Prompter *> installed{nullptr};

BoxPrompter &boxPrompter()
{
    static BoxPrompter box;
    return box;
}

HeadlessPrompter &headless()
{
    static HeadlessPrompter prompter;
    return prompter;
}

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Runs fn in the main thread and waits for it.
template <typename Fn>
void inMainThread(Fn fn)
{
    // Needs an application object, which the callers ensure through haveWidgets(). In the main
    // thread fn must run directly, since a blocking queued call to one's own thread deadlocks.
    QCoreApplication *app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

// The box that shows the wait notice; main thread only.
QPointer<TMyMsgBox> waitBox;

// The one box unless it is already waiting for an answer: a nested question gets a box of its
// own, so the outer one keeps its text, buttons and answer.
TMyMsgBox *freeBox(std::unique_ptr<TMyMsgBox> &own)
{
    // own stays empty when the shared box is free; otherwise the returned pointer is good only as
    // long as own holds the box.
    TMyMsgBox *box = MyMsgBox();
    if (box->inModal()) {
        own = std::make_unique<TMyMsgBox>();
        box = own.get();
    }
    return box;
}

} // namespace

int BoxPrompter::ask(MsgKind kind, const QString &text, const QString &caption)
{
    if (!haveWidgets())
        return headless().ask(kind, text, caption);
    int result = 0;
    inMainThread([&] {
        std::unique_ptr<TMyMsgBox> own;
        TMyMsgBox *box = freeBox(own);
        switch (kind) {
        case MsgKind::Ok:
            result = box->ShowOk(text, caption);
            break;
        case MsgKind::Cancel:
            result = box->ShowCancel(text, caption);
            break;
        case MsgKind::YesNo:
            result = box->ShowYesNo(text, caption);
            break;
        case MsgKind::YesNoCancel:
            result = box->ShowYesNoCancel(text, caption);
            break;
        }
    });
    return result;
}

void BoxPrompter::showWait(const QString &text, const QString &caption)
{
    if (!haveWidgets()) {
        headless().showWait(text, caption);
        return;
    }
    inMainThread([&] {
        // A separate box left by an earlier notice is deleted first, because waitBox is about to
        // be overwritten and would lose it.
        if (waitBox && waitBox != MyMsgBox() && !waitBox->inModal())
            delete waitBox.data();
        std::unique_ptr<TMyMsgBox> own;
        TMyMsgBox *box = freeBox(own);
        box->ShowWait(text, caption);
        waitBox = box;
        own.release(); // freed by hideWait
    });
}

void BoxPrompter::hideWait()
{
    if (!haveWidgets())
        return;
    inMainThread([] {
        if (!waitBox)
            return;
        TMyMsgBox *box = waitBox;
        waitBox = nullptr;
        if (box->inModal())
            return; // the wait box was taken for a question; that question ends it
        box->hide();
        if (box != MyMsgBox())
            box->deleteLater();
    });
}

HeadlessPrompter::HeadlessPrompter(Sink sink) : m_sink(std::move(sink)) {}

int HeadlessPrompter::answerFor(MsgKind kind)
{
    // With nobody to ask, a kind that can be declined is declined: YesNo gives mrNo, YesNoCancel
    // gives mrCancel.
    switch (kind) {
    case MsgKind::Ok:
        return mrYes;
    case MsgKind::YesNo:
        return mrNo;
    case MsgKind::Cancel:
    case MsgKind::YesNoCancel:
        break;
    }
    return mrCancel;
}

int HeadlessPrompter::ask(MsgKind kind, const QString &text, const QString &caption)
{
    log(caption, text);
    return answerFor(kind);
}

void HeadlessPrompter::showWait(const QString &text, const QString &caption)
{
    log(caption, text);
}

void HeadlessPrompter::log(const QString &caption, const QString &text)
{
    QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
    // The pair goes first, so that a CR LF break becomes one space and not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (m_sink)
        m_sink(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

Prompter &currentPrompter()
{
    // Read once, so that the test and the use see the same pointer even if another thread swaps it
    // in between.
    Prompter *p = installed.load();
    return p ? *p : boxPrompter();
}

Prompter *setPrompter(Prompter *prompter)
{
    // Hands back the previous prompter, null for the built-in one, so that a caller can restore it
    // later.
    return installed.exchange(prompter);
}

} // namespace norvik
