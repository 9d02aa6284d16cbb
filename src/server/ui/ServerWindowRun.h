#pragma once

#include <QString>

namespace norvik {

// The server with its window, tray icon and splash screen; runs until the window is closed (or
// SIGTERM, SIGINT). Exit status as RunServerHeadless.
int RunServerWindow(int &argc, char **argv, const QString &configArg);

} // namespace norvik
