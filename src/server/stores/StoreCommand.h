#pragma once

// Running one store command: failures become the command's error line.

#include "server/protocol/DataType.h"

#include <QByteArray>
#include <stdexcept>

namespace norvik {

// Runs body; a failure replaces whatever the command had added to the reply with prefix + message.
// Errors that end the connection (a field read past the request, a line the splitter refuses) are
// passed on.
template <class Body>
void RunStoreCommand(TSvrRxTx &c, const QByteArray &prefix, Body body)
{
    const qsizetype start = c.ReplyLines.size();
    auto fail = [&](const char *message) {
        c.ReplyLines.resize(start);
        AddReply(&c, prefix + ErrorText(message));
    };
    try {
        body();
    } catch (const EKAVServer &e) {
        if (e.ClosesConnection())
            throw;
        fail(e.what());
    } catch (const std::range_error &) {
        throw;
    } catch (const std::exception &e) {
        fail(e.what());
    }
}

} // namespace norvik
