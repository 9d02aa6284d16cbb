#include "BoxPrompter.h"

#include "MyMsgBox.h"
#include "WidgetMiscFuncs.h"
#include "WindowStack.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <memory>

namespace norvik {

namespace {

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Runs fn in the main thread and waits for it.
template <typename Fn>
void inMainThread(Fn fn)
{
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
        return m_headless.ask(kind, text, caption);
    int result = 0;
    inMainThread([&] {
        std::unique_ptr<TMyMsgBox> own;
        TMyMsgBox *box = freeBox(own);
        const QPointer<TMyMsgBox> alive(box);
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
        if (!alive)
            (void)own.release(); // went with the window that asked it
    });
    return result;
}

void BoxPrompter::showWait(const QString &text, const QString &caption)
{
    wait(text, caption, false);
}

void BoxPrompter::showCancellableWait(const QString &text, const QString &caption)
{
    wait(text, caption, true);
}

bool BoxPrompter::waitCancelled()
{
    if (!haveWidgets())
        return false;
    bool cancelled = false;
    inMainThread([&] {
        // The box is modal: the taps and keys that wait are the box's own.
        if (waitBox && waitBox->isVisible() && waitBox->isModal())
            QCoreApplication::processEvents();
        cancelled = waitBox && waitBox->WaitCancelled();
    });
    return cancelled;
}

void BoxPrompter::wait(const QString &text, const QString &caption, bool cancellable)
{
    if (!haveWidgets()) {
        m_headless.showWait(text, caption);
        return;
    }
    inMainThread([&] {
        if (waitBox && waitBox != MyMsgBox() && !waitBox->inModal())
            delete waitBox.data();
        std::unique_ptr<TMyMsgBox> own;
        TMyMsgBox *box = freeBox(own);
        if (cancellable)
            box->ShowCancellableWait(text, caption);
        else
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
        box->Detach();
        if (box != MyMsgBox())
            box->deleteLater();
    });
}

BoxPrompter &boxPrompter()
{
    static BoxPrompter box;
    return box;
}

void InstallBoxPrompter()
{
    setPrompter(&boxPrompter());
    TWindowStack::Install();
    MiscFuncs::InstallFailureReporter();
}

} // namespace norvik
