#pragma once

#include <QString>

namespace norvik {

// Exit status of Norvik_Server. A supervisor may restart after ExitCannotServe (a port or a table
// may come free); the others need the administrator.
enum ServerExit {
    ExitNormal = 0,
    ExitBadCommandLine = 1,
    ExitNoDataPath = 2,
    ExitAlreadyRunning = 3, // the config folder or the data folder is in use by another server
    ExitCannotServe = 4,    // a listener or the general tables could not be started
    ExitConfigFolder = 5,   // the config folder cannot be created or written
};

// The server with no display (a systemd service): runs until SIGTERM or SIGINT.
// configArg: --config-dir as given (empty: $NORVIK_HOME, then ~/.config/norvik).
int RunServerHeadless(int &argc, char **argv, const QString &configArg);

} // namespace norvik
