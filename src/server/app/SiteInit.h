#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

// The clerk that a new site is entered with: code and name as typed by whoever sets the site up.
struct FirstManager {
    QString code;
    QString name;
};

// Empty when code and name make a clerk as the clerk setup page stores one: the code a whole
// number from 1 to 99999 (no leading zero), the name 1 to 20 characters of CP1252 text without
// "\xA6" or a control character. Otherwise the reason, as one sentence.
QString CheckFirstManager(const FirstManager &manager);

// Adds the first manager to every store that PreLoad.Txt of dataPath lists: the clerk row of each
// store's sales-summary table (CATEG "5", NUMBR the code right-aligned, DESCRIP the name, ACTIVE),
// with its indexes, and in the shared settings table (Tillex.DBF) the option rights that a new clerk
// gets with "Manager" and every report right. Refused (ExitBadCommandLine) when a store has a clerk
// of that code; a table that cannot be read is named (ExitNoDataPath). Every table is checked before
// anything is written; the rights go first, so a run cut short can be repeated. The caller holds the
// data folder's lock.
int AddFirstManager(const QString &dataPath, const FirstManager &manager,
                    const std::function<void(const QString &)> &report);

// Prepares a new site: makes the data folder that Halcyon.cfg names when missing, creates every
// missing general table with its site fields and first rows, the tables of each store (with its
// stock and archive tables), adds the stores to PreLoad.Txt and builds the general indexes.
// Nothing that exists is changed, so a second run makes nothing. Each thing made is reported
// through `report`. With a manager it is then added (AddFirstManager); without one, and when no
// store has a clerk, one line says how to add the first manager later. Returns an exit status of
// Norvik_Server (ServerExit).
int InitSite(const QString &configDir, const QStringList &stores,
             const std::function<void(const QString &)> &report, const FirstManager *manager = nullptr);

// `Norvik_Server --init-site [--first-manager CODE NAME]`: the config folder as given on the command
// line; refused while a server holds that folder. Reports go to standard output, errors to standard
// error.
int RunInitSite(const QString &configArg, const QStringList &stores, const FirstManager *manager = nullptr);

// `Norvik_Server --first-manager CODE NAME` on an existing site, under the same locks.
int RunFirstManager(const QString &configArg, const FirstManager &manager);

} // namespace norvik
