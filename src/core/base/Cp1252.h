#pragma once

#include <QByteArray>
#include <QString>

namespace norvik {

// Windows-1252, the one code page of the wire, the DBF files and the logs.
// All 256 bytes round-trip: the five unassigned bytes map to U+0081, U+008D, U+008F, U+0090, U+009D.
namespace Cp1252 {

QString toUnicode(QByteArrayView bytes);
// Characters outside CP1252 become "?" and set *lossy when given.
QByteArray fromUnicode(QStringView text, bool *lossy = nullptr);
char16_t byteToUnicode(unsigned char byte);
// -1 when the character has no CP1252 byte.
int unicodeToByte(char16_t ch);

} // namespace Cp1252

// The broken bar that separates protocol fields, as a byte, as text and as bytes to append.
inline constexpr char FieldSep = '\xA6';
inline constexpr const char *FieldSepText = "\xA6";
inline const QByteArray FieldBar(FieldSepText);

} // namespace norvik
