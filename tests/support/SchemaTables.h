#pragma once

// Test tables built from the site's table definitions, so that a fixture never spells a table's
// fields again: the file gets the fields the programs write there, in the site's order, and the
// rows a new table starts with.

#include <QString>
#include <string>

namespace norvik::test {

// Creates (replacing) `file` in folder, named as the site names it ("PRNTPORT.DBF", "TRSUM101.DBF",
// "STOCK10_.DBF"), and returns its path. Throws std::runtime_error for a file the site does not know.
std::string createSiteTable(const QString &folder, const QString &file);

// Builds one general index file ("TRAKNUM.NTX") over its table in folder from the site's key
// expression. Throws std::runtime_error for an index the site does not know.
void createSiteIndex(const QString &folder, const QString &indexFile);

} // namespace norvik::test
