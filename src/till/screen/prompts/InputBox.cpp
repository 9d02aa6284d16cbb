/*
 * Puts a text question to the installed prompter or, when there is none, to a modal dialog that
 * dialogInput runs in the main thread. The pointer to the prompter is atomic, so questions from
 * other threads can read it while it is being exchanged.
 */
#include "InputBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QThread>
#include <atomic>

namespace norvik {

namespace {

std::atomic<InputPrompter *> installedInput{nullptr};

QString dialogInput(const QString &caption, const QString &prompt, const QString &def)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return def;
    QString answer = def;
    auto ask = [&] {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextValue(def);
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (dialog.exec() == QDialog::Accepted)
            answer = dialog.textValue();
    };
    QCoreApplication *app = QCoreApplication::instance();
    // Widgets belong to the main thread. Another thread blocks until ask has run there, which
    // keeps the locals captured by reference alive; the main thread must call directly, since a
    // blocking call to itself would deadlock.
    if (QThread::currentThread() == app->thread())
        ask();
    else
        QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace

QString InputBox(const QString &caption, const QString &prompt, const QString &def)
{
    if (InputPrompter *p = installedInput.load())
        return p->inputBox(caption, prompt, def);
    return dialogInput(caption, prompt, def);
}

InputPrompter *setInputPrompter(InputPrompter *prompter)
{
    return installedInput.exchange(prompter);
}

} // namespace norvik
