#pragma once

#include <QByteArray>
#include <QString>

namespace norvik {

// Writes bytes into a temporary file beside path, flushes it and renames it over path.
// On any failure path is left as it was and false is returned (errorText says why when given).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *errorText = nullptr);

} // namespace norvik
