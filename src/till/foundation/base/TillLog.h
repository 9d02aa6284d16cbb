#pragma once

#include "core/StatusLogWriter.h"

#include <QString>

namespace norvik {

// The till's status log: each line goes to the status file that ClientConfig.ini names
// (Config().StatusFileName()), as date and time, the current clerk's name and the text.
// Safe from any thread; never throws.
void TillLog(const QString &text);

// The clerk name written on each line; the clerk object sets it (empty until then).
void SetLogClerkName(const QString &name);
QString LogClerkName();

// Tests pin the time of the lines.
void SetTillLogClock(StatusLogWriter::Clock clock);

} // namespace norvik
