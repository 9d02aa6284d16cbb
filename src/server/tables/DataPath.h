#pragma once

#include "core/Halcyon.h"

#include <QString>
#include <functional>

namespace norvik::DataPath {

// Halcyon.cfg in the config folder names the data folder (Halcyon.h).
// POSPATH as stored, trimmed, with one trailing "/"; empty when missing or blank (no folder).
// The path is never cut: a shortened path would name another folder.
QString readDataPath(const QString &configDir);
bool writeDataPath(const QString &configDir, const QString &dataPath);
// Trims and adds the trailing "/"; an empty text stays empty.
QString normalise(const QString &path);

// A data folder is valid when it exists and holds POSSETUP.DBF (any letter case). Nothing is made.
inline bool isValid(const QString &dataPath) { return Halcyon::isDataFolder(dataPath); }

// Why the config folder names no valid data folder, as one line naming what is wrong and where;
// empty when the data folder is valid.
QString problem(const QString &configDir);

// A sub-folder of the data folder in the spelling found on disk, else as given; ends with "/".
QString subFolder(const QString &dataPath, const QString &name);

// Makes Print/, Table/, Debug/ and Hirum/ when missing. A folder that cannot be made is reported
// through fail (its path) and the others are still made. False when any failed.
bool makeFolders(const QString &dataPath, const std::function<void(const QString &)> &fail = {});

} // namespace norvik::DataPath
