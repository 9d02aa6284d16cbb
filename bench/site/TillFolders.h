#pragma once

// A till's folders for the benchmarks that open the till's own fixture data.

#include <QString>

namespace norvik::bench {

// Writes the till's fixture data into data, makes the program folder prog and makes it the program
// folder, its Halcyon.cfg giving data as POSPATH.
void writeTillFolders(const QString &prog, const QString &data);

} // namespace norvik::bench
