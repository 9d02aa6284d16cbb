#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <string>

namespace norvik {

// Appends status-log lines "dd/mm/yy hh:nn:ss:zzz " + who + " " + text + LF, local time.
// Each line is one write() on a descriptor opened with O_APPEND for that line, so lines of several
// threads and processes never mix. Never throws: a line that cannot be written is dropped; a file
// refused (a link, a FIFO, a link at its folder) is named on standard error once until it mends.
class StatusLogWriter {
public:
    using Clock = std::function<QDateTime()>;

    // createFolder: make a missing folder (the till); otherwise a missing folder skips the line
    // (the server's Debug folder switches its log on and off).
    explicit StatusLogWriter(QString path = {}, bool createFolder = false);

    void setPath(const QString &path);
    QString path() const;
    void setClock(Clock clock);

    // who and text are CP1252 bytes; who is the clerk name (empty before log-on) or "SERVER".
    bool write(const QByteArray &who, const QByteArray &text);
    bool write(const QString &who, const QString &text);

    // The line as written, without I/O.
    static QByteArray formatLine(const QDateTime &when, const QByteArray &who, const QByteArray &text);

private:
    mutable std::mutex m_mutex;
    QString m_path;
    bool m_createFolder;
    Clock m_clock;
    // The refusal last named on standard error; empty while lines are written.
    std::string m_refused;
};

} // namespace norvik
