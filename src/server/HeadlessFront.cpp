/*
 * Connects the server to a run without a display: the constructor swaps the start-up prompts,
 * progress hook and message boxes for functions that log and return at once. Their texts are
 * flattened by oneLine, and questions and boxes also reach stderr through report. The destructor
 * takes the global UI hooks out again.
 */
#include "HeadlessFront.h"

#include "Cp1252.h"
#include "ServerMain.h"
#include "ServerUi.h"
#include "StatusLog.h"

#include <cstdio>

namespace norvik {

namespace {

QByteArray oneLine(const QString &text)
{
    QString t = text;
    // simplified() also trims the ends and collapses runs of spaces, so a line break followed by
    // an indent becomes one space.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    return Cp1252::fromUnicode(t.simplified());
}

void report(const QByteArray &line)
{
    StatusLog(line);
    std::fprintf(stderr, "%s\n", QString::fromLatin1(line).toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

HeadlessFront::HeadlessFront(ServerMain &server, QObject *parent) : QObject(parent)
{
    ServerStartup::Prompts prompts;
    prompts.yesNo = [](const QString &text, const QString &caption) {
        report(oneLine(caption) + " : " + oneLine(text) + " - answered No");
        return false;
    };
    prompts.message = [](const QString &text, const QString &caption) {
        report(oneLine(caption) + " : " + oneLine(text));
    };
    prompts.chooseDataFile = [](const QString &) { return QString(); };
    server.startup().setPrompts(prompts);

    // Starts from a copy of the present hooks, so that only progress changes.
    ServerStartup::Hooks hooks = server.startup().hooks();
    hooks.progress = [this](const QString &text) {
        if (m_starting)
            StatusLog(oneLine(text));
    };
    server.startup().setHooks(hooks);

    TServerUiHooks ui;
    ui.messageBox = [](const QByteArray &text, const QByteArray &caption) {
        report(oneLine(Cp1252::toUnicode(caption)) + " : " + oneLine(Cp1252::toUnicode(text)));
    };
    ui.progress = [this](const QByteArray &text) {
        if (m_starting)
            StatusLog(text);
    };
    SetServerUiHooks(ui);

    connect(&server, &ServerMain::statusChanged, this, [](const QString &text) { StatusLog(oneLine(text)); });
}

HeadlessFront::~HeadlessFront()
{
    // ui.progress captures this object, so the global hooks must let go of it before it is gone.
    SetServerUiHooks({});
}

} // namespace norvik
