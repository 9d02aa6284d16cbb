#pragma once

#include <QString>

namespace norvik {

// Exit status of Norvik_Server.
enum ServerExit { ExitNormal = 0, ExitBadCommandLine = 1, ExitNoDataPath = 2, ExitAlreadyRunning = 3 };

// The server with no display (a systemd service): runs until SIGTERM or SIGINT.
// configArg: --config-dir as given (empty: $NORVIK_HOME, then ~/.config/norvik).
int RunServerHeadless(int &argc, char **argv, const QString &configArg);

} // namespace norvik
