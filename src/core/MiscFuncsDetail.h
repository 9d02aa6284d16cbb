#pragma once

// Shared by the MiscFuncs and KavMiscFuncs routines; not for other callers.
#include <QByteArray>
#include <QString>

namespace norvik::detail {

QByteArray nextToken(QByteArray &text, char separator);
// Makes the folder; empty text when it exists afterwards, else the failure box's text.
QString makeDirectory(const QString &path);
void reportToStderr(const QString &text, const QString &caption);

} // namespace norvik::detail
