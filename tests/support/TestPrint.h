#pragma once

// Qt texts in GoogleTest failure messages as quoted text rather than bytes.

#include <QByteArray>
#include <QString>
#include <ostream>

void PrintTo(const QByteArray &bytes, std::ostream *os);
void PrintTo(const QString &text, std::ostream *os);
