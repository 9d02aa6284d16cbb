#pragma once

// The independent DBF reader (python3-dbf, tests/support/settings_dump.py) as one process per
// test program: started on first use, reused by every later read, and ended when the program exits.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvik::test {

// What the reader prints for the tables at Paths (see settings_dump.py), or nothing with the reader's
// message in Error when a table cannot be read or the reader fails. A reader that has died or answers
// out of turn is replaced once for the call. Safe from any thread; calls take turns.
std::optional<QByteArray> dumpDbfTables(const QStringList &Paths, QString *Error);

// The reader's process id, 0 while none runs: lets a test end it behind the kit's back.
long dbfReaderPid();

} // namespace norvik::test
