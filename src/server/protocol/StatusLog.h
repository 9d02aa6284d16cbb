#pragma once

#include <QByteArray>
#include <QString>

namespace norvik {

// The server's status log: "STATUS.TXT" in the data folder's "Debug" folder, lines
// "dd/mm/yy hh:nn:ss:zzz SERVER text". Nothing is written while that folder does not exist.
// Safe from every thread; never throws.
void SetStatusLogDataPath(const QString &dataFolder);
QString StatusLogPath();
void StatusLog(const QByteArray &text);

} // namespace norvik
