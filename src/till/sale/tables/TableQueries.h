#pragma once

// The small table queries of the table plan that the print form's reports use: the names of the
// store's parked sales and one table's value and covers, asked from the site server.

#include "core/base/Currency.h"

#include <QString>
#include <QStringList>

namespace norvik {

class FoundationModules;
class TillServer;
class TStore;

namespace TableQueries {

// Clears List and fills it with the names of the store's parked sales ("TABLE¦<store>¦NAMES",
// the lines between "DATA" and "¦DATA"). A refused or failed request writes the server's STAT
// text to the status log and leaves List empty. Main thread.
void GetTableNames(FoundationModules &Foundation, QStringList &List);

// The value and covers of one table ("TABLE¦<store>¦VALUE¦<Name>"): Covers is -1 when the reply
// has no usable COVERS. A failed request logs the STAT text, answers false and leaves Value 0 and
// Covers -1.
bool GetTableValue(FoundationModules &Foundation, const QString &Name, Currency &Value, int &Covers);

// The same over a store's settings and the site server.
void GetTableNames(TStore &Store, TillServer &Server, QStringList &List);
bool GetTableValue(TStore &Store, TillServer &Server, const QString &Name, Currency &Value, int &Covers);

} // namespace TableQueries

} // namespace norvik
