#pragma once

// The reindex of a data folder away from a running server: the till's start screen runs it on its own
// data folder with the server's table, store and stock modules, made for the run only.

#include <QByteArray>
#include <QString>
#include <functional>

namespace norvik {

// What a run tells its caller: progress lines, the boxes the modules show (text, caption) and the
// status-log lines of the housekeeping. Unset hooks are left out.
struct ReindexHooks {
    std::function<void(const QByteArray &Line)> Progress;
    std::function<void(const QString &Text, const QString &Caption)> Message;
    std::function<void(const QString &Line)> Log;
};

// Reindexes the general tables of folder, then (when they succeeded) the stores its PreLoad list
// names, after the housekeeping of old suspend and print files, then their stock. The item database
// is never opened. Returns the first error text, empty on success; nothing throws. The server's
// window hooks are the run's own while it lasts and put back on every path (main thread).
QString ReindexDataFolder(const QString &folder, const ReindexHooks &hooks);

} // namespace norvik
