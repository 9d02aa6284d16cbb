#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

// Prepares a new site: makes the data folder that Halcyon.cfg names when missing, creates every
// missing general table with its site fields and first rows, the tables of each store (with its
// stock and archive tables), adds the stores to PreLoad.Txt and builds the general indexes.
// Nothing that exists is changed, so a second run makes nothing. Each thing made is reported
// through `report`. Returns an exit status of Norvik_Server (ServerExit).
int InitSite(const QString &configDir, const QStringList &stores,
             const std::function<void(const QString &)> &report);

// `Norvik_Server --init-site`: the config folder as given on the command line; refused while a
// server holds that folder. Reports go to standard output, errors to standard error.
int RunInitSite(const QString &configArg, const QStringList &stores);

} // namespace norvik
