/*
 * Sends messages and questions to one exchangeable prompter. The Message routines fetch it through
 * currentPrompter on each call, which falls back to a shared HeadlessPrompter when the atomic
 * pointer is null. The pointer does not own its target, so an installed prompter must live until
 * it is replaced and calls in progress have ended.
 */
#include "Prompter.h"

#include <atomic>
#include <cstdio>

namespace norvik {

namespace {

std::atomic<Prompter *> installed{nullptr};

HeadlessPrompter &headless()
{
    // Built on first use; the language makes that initialization happen once even when several
    // threads arrive together.
    static HeadlessPrompter prompter;
    return prompter;
}

} // namespace

HeadlessPrompter::HeadlessPrompter(Sink sink) : m_sink(std::move(sink)) {}

int HeadlessPrompter::answerFor(MsgKind kind)
{
    switch (kind) {
    // The lone button of an Ok box is the Yes button, hence mrYes.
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
    // The pair goes first, so that a CR LF becomes one blank and not two.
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
    Prompter *p = installed.load();
    return p ? *p : headless();
}

Prompter *setPrompter(Prompter *prompter)
{
    return installed.exchange(prompter);
}

} // namespace norvik

namespace norvik::MiscFuncs {

int MessageOk(const QString &text, const QString &caption)
{
    return currentPrompter().ask(MsgKind::Ok, text, caption);
}

int MessageCancel(const QString &text, const QString &caption)
{
    return currentPrompter().ask(MsgKind::Cancel, text, caption);
}

bool MessageYesNo(const QString &text, const QString &caption)
{
    // Any other result, mrCancel included, counts as No.
    return currentPrompter().ask(MsgKind::YesNo, text, caption) == mrYes;
}

int MessageYesNoCancel(const QString &text, const QString &caption)
{
    return currentPrompter().ask(MsgKind::YesNoCancel, text, caption);
}

void MessageWait(const QString &text, const QString &caption)
{
    currentPrompter().showWait(text, caption);
}

void MessageWaitCancellable(const QString &text, const QString &caption)
{
    // A prompter that does not override this shows the plain notice, and WaitCancelled then stays
    // false.
    currentPrompter().showCancellableWait(text, caption);
}

bool WaitCancelled()
{
    return currentPrompter().waitCancelled();
}

void MessageHide()
{
    currentPrompter().hideWait();
}

} // namespace norvik::MiscFuncs
