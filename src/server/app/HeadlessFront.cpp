/*
 * Takes the place of the windows when the server has no display. The constructor registers the
 * object as the prompter, so questions arrive in ask and wait texts in showWait, and routes
 * start-up progress, message boxes and status changes to the log. The destructor clears the UI
 * hooks and puts the earlier prompter back.
 */
#include "server/app/HeadlessFront.h"

#include "core/base/Cp1252.h"
#include "server/app/ServerMain.h"
#include "server/protocol/ServerUi.h"
#include "server/protocol/StatusLog.h"

#include <cstdio>

namespace norvik {

namespace {

QString oneLine(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    return t.simplified();
}

// Caption "Start" with the text "a", a line feed and "b" gives "Start : a b"; without a caption
// the separator goes too.
QString box(const QString &text, const QString &caption)
{
    return caption.isEmpty() ? oneLine(text) : oneLine(caption) + QStringLiteral(" : ") + oneLine(text);
}

} // namespace

void HeadlessFront::report(const QString &line)
{
    StatusLog(Cp1252::fromUnicode(line));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

HeadlessFront::HeadlessFront(ServerMain &server, QObject *parent) : QObject(parent)
{
    m_previous = setPrompter(this);

    // Copied first, so the other prompts stay as they are.
    ServerStartup::Prompts prompts = server.startup().prompts();
    prompts.chooseDataFile = [](const QString &) { return QString(); };
    server.startup().setPrompts(prompts);

    ServerStartup::Hooks hooks = server.startup().hooks();
    hooks.progress = [this](const QString &text) {
        if (m_starting)
            StatusLog(Cp1252::fromUnicode(oneLine(text)));
    };
    server.startup().setHooks(hooks);

    TServerUiHooks ui;
    ui.messageBox = [](const QByteArray &text, const QByteArray &caption) {
        report(box(Cp1252::toUnicode(text), Cp1252::toUnicode(caption)));
    };
    ui.progress = [this](const QByteArray &text) {
        if (m_starting)
            StatusLog(text);
    };
    SetServerUiHooks(ui);

    connect(&server, &ServerMain::statusChanged, this,
            [](const QString &text) { StatusLog(Cp1252::fromUnicode(text)); });
}

HeadlessFront::~HeadlessFront()
{
    // The hooks and the prompter both refer to this object. Since the earlier prompter is
    // restored, nested fronts must end in reverse order.
    SetServerUiHooks({});
    setPrompter(m_previous);
}

int HeadlessFront::ask(MsgKind kind, const QString &text, const QString &caption)
{
    const int answer = HeadlessPrompter::answerFor(kind);
    QString line = box(text, caption);
    // Only the yes/no kinds get their answer appended; for them anything but mrNo is logged as
    // Cancel.
    if (kind == MsgKind::YesNo || kind == MsgKind::YesNoCancel)
        line += answer == mrNo ? QStringLiteral(" - answered No") : QStringLiteral(" - answered Cancel");
    report(line);
    return answer;
}

void HeadlessFront::showWait(const QString &text, const QString &caption)
{
    report(box(text, caption));
}

} // namespace norvik
