#pragma once

#include "support/FakeServer.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/PosChat.h"

#include <QDateTime>
#include <QDir>
#include <chrono>

namespace norvik::test {

// Empty state and data folders for a till started in this process against the fake server, which
// answers the store open (its version and time) and OK to every other request. Connects are looked
// at every 10 ms instead of every second.
inline void prepareTillStart(const QString &root, const QString &state, const QString &data,
                             FakeServer &server)
{
    QDir(root).removeRecursively();
    QDir().mkpath(state);
    QDir().mkpath(data);
    SetProgramFolder(state);
    FreeConfig();
    qputenv("NORVIK_PORT_BASE", QByteArray::number(server.port()));
    TPosChat::SetRetryBase(std::chrono::milliseconds(10));
    server.clearReplies();
    server.addReply("VERS.*", {"VERS|07.19.09", "STAT|OK|0"});
    server.setScript([](FakeServer::Conn &c, const FakeServer::Request &r) {
        const QByteArray word = r.lines.value(0).split('\xA6').value(0);
        const QDateTime now = QDateTime::currentDateTime();
        if (word == "NOW")
            c.reply({"TIME\xA6" + now.toString("hh:mm:ss").toLatin1(),
                     "DATE\xA6" + now.toString("dd/MM/yyyy").toLatin1(), "STAT\xA6OK\xA6" "0"});
        else
            c.reply({"STAT\xA6OK\xA6" "0"});
    });
}

} // namespace norvik::test
