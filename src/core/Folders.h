#pragma once

#include <QString>

namespace norvik::Folders {

// The till's state folder ("beside the program"): --state-dir, else $NORVIK_HOME,
// else ~/.local/share/norvik/till. Made with mode 0700 when missing.
QString tillStateDir(const QString &fromCommandLine = {});
// The server's config folder: --config-dir, else $NORVIK_HOME, else ~/.config/norvik.
QString serverConfigDir(const QString &fromCommandLine = {});
// Makes the folder (and its parents) with mode 0700 when missing; false when it cannot.
bool ensureDir(const QString &path);
// The folder's path ending in "/" (an empty path stays empty).
QString withSlash(const QString &path);
// $NORVIK_PORT_BASE when it is a number from 1024 to 65534, else 7524. The server listens on
// the base and base + 1.
int portBase();
// $NORVIK_SHOPPER_PORT_BASE when it is a number from 1024 to 65534, else 7522: the frequent-shopper
// server's kept connection (requests go to the next port).
int shopperPortBase();
// A watcher process removes the folder with all it holds once this process has ended, however it
// ends (returned, killed by any signal, crashed): it waits for the end of a pipe whose writing end
// only this process holds, in a session of its own (an interrupt at the terminal does not reach it).
// It returns once the watcher has left this process's group. Call it before any thread starts. False
// (nothing watched) when the pipes or the process cannot be made.
bool removeWhenThisProcessEnds(const QString &path);

} // namespace norvik::Folders
