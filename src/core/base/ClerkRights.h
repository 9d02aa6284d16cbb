#pragma once

#include <QByteArrayView>
#include <QString>

namespace norvik {

// The two rights strings of a clerk, kept in the shared settings table under section ClerkR (report
// rights, 14 positions) and ClerkS (option rights, 20 positions), keyed by the store number and the
// clerk code padded on the left with blanks to 5 characters. Position n is "1" when the clerk has
// right n. Strings written by older versions are shorter; the upgrades bring them to full length.
namespace ClerkRights {

inline constexpr int ReportCount = 14;
inline constexpr int OptionCount = 20;
// The option right "Manager".
inline constexpr int ManagerOption = 15;

// A clerk code as a clerk is given one: a whole number from 1 to 99999 without leading zeros.
bool IsCode(QByteArrayView Code);
// The first 5 characters of the trimmed code, padded on the left with blanks to 5.
QString PaddedCode(const QString &Code);
// The settings key of a clerk: store number (3 characters) and the padded code.
QString Key(const QString &Store, const QString &Code);
// A stored report string brought up to 14 characters.
QString UpgradeReports(const QString &Text);
// A stored option string brought up to 20 characters; a string without position 18 ("Allow Price
// Level change") takes it from the terminal's default.
QString UpgradeOptions(const QString &Text, bool AllowPriceLevelChange);

} // namespace ClerkRights

} // namespace norvik
