/*
 * Prints the text between quotes, without escaping quotes or control characters inside.
 */
#include "TestPrint.h"

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
