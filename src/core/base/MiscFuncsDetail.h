#pragma once

// Shared by the MiscFuncs and KavMiscFuncs routines; not for other callers.
#include <QByteArray>
#include <QString>

namespace norvik::detail {

QByteArray nextToken(QByteArray &text, char separator);

} // namespace norvik::detail
