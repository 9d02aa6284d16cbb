#pragma once

#include <QString>

namespace norvik {

// The data folder (Halcyon.cfg [Alias] POSPATH) and the server address (Server.INI [Store] Server)
// that the till needs before anything else, both kept in the program folder.
struct StartPaths {
    QString dataPath;
    QString server;
};

namespace StartPathFiles {

// Longest data folder text the path dialog accepts.
inline constexpr int MaxDataPathLength = 255;

QString serverIniFile(const QString &programFolder);

// Both values as stored (Halcyon.cfg through Halcyon.h); the server without a default.
StartPaths read(const QString &programFolder);
// True when the path dialog must be shown: no server address, no data folder, or no PosSetup.DBF
// (in any letter case) in the data folder.
bool needDialog(const StartPaths &paths);
// Writes the server address to Server.INI and the data folder to Halcyon.cfg; false when either
// file could not be written.
bool write(const QString &programFolder, const StartPaths &paths);
// The address the main server link starts from: Server.INI [Store] Server, default "localhost".
QString serverAddress(const QString &programFolder);

} // namespace StartPathFiles

} // namespace norvik
