#pragma once

// A till's folders for the benchmarks that open the till's own fixture data.

#include <QString>

namespace norvik::bench {

// Writes the till's fixture data into data, makes the program folder prog and makes it the program
// folder, its Halcyon.cfg giving data as POSPATH.
void writeTillFolders(const QString &prog, const QString &data);

// Replaces store 100's item table in data by count items "Item <n>" numbered from 100000 (one
// caption in a hundred holds "zqx"), priced 1.00 when priced, with the item table's indexes.
void writeItems(const QString &data, int count, bool priced);

} // namespace norvik::bench
