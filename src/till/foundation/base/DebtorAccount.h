#pragma once

#include <QString>
#include <string_view>

namespace norvik {

class TDbfDataSet;

// A charge customer's account number as DEBTORS.DBF, INVHEAD.DBF and ARPAYLOG.DBF hold it. The till
// writes it padded on the left with blanks to 16; a back office or another program may store it
// padded on the right. Both name the same account.
namespace DebtorAccount {

// The account as the till writes it: without its blanks, padded on the left to 16.
QString Padded(const QString &Account);

// True when Stored (a field's bytes as the table holds them) names Account (CP1252 bytes): the
// blanks around either do not count, case does.
bool Names(std::string_view Stored, std::string_view Account);

// Makes the customer row of Account current in the customer table, open on its ACCTNUM index (the
// upper-cased number as stored): the number padded on the left, else padded on the right. False
// when neither is there, and for a blank number.
bool Seek(TDbfDataSet &Debtors, const QString &Account);

} // namespace DebtorAccount

} // namespace norvik
