#pragma once

#include <QByteArray>
#include <QList>

namespace norvik {

class TSvrRxTx;

// The HELP texts of the command families.
enum class HelpFamily { General, Table, TrSum, Clerk, Store, Stock, Dbf, Sql };

// The text lines from "TEXT" to "¦TEXT" (CP1252 bytes). store is the three-character store number
// that the store families put into their prefixes; the other families ignore it.
QList<QByteArray> HelpLines(HelpFamily family, const QByteArray &store = {});

// Adds the text to the connection's reply and ends it with the success status line.
void AddHelpText(TSvrRxTx *connection, HelpFamily family, const QByteArray &store = {});

} // namespace norvik
