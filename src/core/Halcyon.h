#pragma once

#include <QString>

// Halcyon.cfg: the file beside a program that names its data folder ([Alias] POSPATH). The file
// name, the section and the key are found in any letter case; a new file is "Halcyon.cfg".
namespace norvik::Halcyon {

// Halcyon.cfg in folder, in the spelling found there.
QString file(const QString &folder);
// POSPATH as stored (blanks around it dropped); empty when the file or the key is missing.
QString readPosPath(const QString &folder);
// Writes POSPATH, keeping the rest of the file; false (file unchanged) when it cannot be written.
bool writePosPath(const QString &folder, const QString &dataPath);
// True when dataPath is a folder holding POSSETUP.DBF (any letter case). Nothing is made.
bool isDataFolder(const QString &dataPath);

} // namespace norvik::Halcyon
