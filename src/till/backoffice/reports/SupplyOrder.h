#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvik {

class FoundationModules;
struct MailAccount;

// The order of supplies: the quantities entered against the supplier's items of BUYLIST.DBF in the
// data folder, headed by the business details of the settings, printed or mailed to the addresses
// of Store:Supplies. The table is read shared and read-only here (the form edits its quantities).
// Main thread; table errors are thrown.
namespace SupplyOrder {

// True when Store:Supplies is not blank and BUYLIST.DBF exists (the form may open).
bool Available(FoundationModules &F);
// Why the form may not open, naming what to set: "No supplier e-mail address ..." (Store:Supplies
// blank) or "No supplier buy list ..." (no BUYLIST.DBF in the data folder); empty when it may.
QString Unavailable(FoundationModules &F);
QString TablePath(FoundationModules &F);
// The order's lines: the business details that are not blank, one empty line, then
// "quantity x item" for every row whose quantity is not 0, in record order. Empty when no row has
// a quantity (nothing is printed or sent).
QStringList Lines(FoundationModules &F);
// The quantity as the order writes it: its shortest decimal text ("2", "-1", "2.5").
QString QuantityText(const QByteArray &Stored);
// The lines as the mail body, joined by CR LF.
QString Body(const QStringList &Lines);

} // namespace SupplyOrder

} // namespace norvik
