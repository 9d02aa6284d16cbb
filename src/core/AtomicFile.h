#pragma once

#include <QByteArray>
#include <QString>

namespace norvik {

// Writes bytes into a temporary file beside path, flushes it and renames it over path.
// On any failure path is left as it was and false is returned (errorText says why when given); a
// name that is there but is no regular file (a link, a FIFO, a folder) is refused.
// mode: the new file's permissions; -1 keeps the old file's (0644 for a new one).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *errorText = nullptr, int mode = -1);

} // namespace norvik
