/*
 * Passes the server's status lines to one process-wide writer, whose path follows the data folder.
 */
#include "server/protocol/StatusLog.h"

#include "core/FileResolver.h"
#include "core/StatusLogWriter.h"

namespace norvik {

namespace {

StatusLogWriter &writer()
{
    // Built on first use, which the language guards against concurrent first calls.
    static StatusLogWriter w({}, false);
    return w;
}

} // namespace

void SetStatusLogDataPath(const QString &dataFolder)
{
    if (dataFolder.isEmpty()) {
        writer().setPath({});
        return;
    }
    // The folder is resolved first, since the file is looked up inside it.
    const QString debug = FileResolver::resolve(dataFolder, QStringLiteral("Debug"));
    writer().setPath(FileResolver::resolve(debug, QStringLiteral("STATUS.TXT")));
}

QString StatusLogPath()
{
    return writer().path();
}

void StatusLog(const QByteArray &text)
{
    writer().write(QByteArray("SERVER"), text);
}

} // namespace norvik
