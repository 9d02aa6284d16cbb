#pragma once

#include "LockRetry.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace norvik {

// Text files that several tills append to while the server takes their content away for sending.
// Every change happens under a whole-file OFD write lock on the file, so a line is either in the file
// before it is taken or goes into the file that replaces it; none is lost or sent twice.
namespace ExportFile {

// The lock could not be had, or the file could not be opened or written. Nothing was changed.
class ExportFileError : public std::runtime_error {
public:
    ExportFileError(const std::string &message, bool locked) : std::runtime_error(message), m_locked(locked)
    {
    }
    // True when another holder kept the lock through every try.
    bool locked() const { return m_locked; }

private:
    bool m_locked;
};

// Appends bytes to the file (created when missing) under its lock. Checks that the locked file is
// still the one of that name (a rotation may have moved it away meanwhile) and opens again if not.
// A failed write is cut back off. Throws ExportFileError.
void appendBytes(const QString &path, QByteArrayView bytes,
                 const LockRetry &policy = LockRetry::ExportFiles);

// Moves the file's content to sendingPath under the file's lock: a non-empty file is renamed to
// sendingPath; when sendingPath is left over from an earlier failed send, the file's bytes are added to
// it and the file is emptied. A missing or empty file changes nothing. True when sendingPath now exists
// and is not empty. Anything but a regular file under sendingPath (a link, a FIFO, a folder) is refused
// before the lock is taken and never written through. Throws ExportFileError (nothing changed).
bool takeForSending(const QString &path, const QString &sendingPath,
                    const LockRetry &policy = LockRetry::ExportFiles);

} // namespace ExportFile

} // namespace norvik
