#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <limits>
#include <mutex>
#include <vector>

namespace norvik {

class TSvrRxTx;

// The print spooler: the printers of PRNTPORT.DBF with the states their terminals report, the list of
// queued job files in the print folder, and the PRINT command family. Terminals write a job into a
// request file (stem + "L" + two digits), queue it (stem + "0" + two digits) and the terminal that
// drives the printer collects it with NEXT; jobs of a printer that is silent or in error go to its
// redirection target. Job contents are opaque bytes here.
class TSrvPrinter {
public:
    enum class State { Init, Idle, Print, Error, Off };

    struct Printer {
        QByteArray name;        // FILENAME in upper case + "."
        QByteArray description; // PORTDESC
        QByteArray location;    // PORTID in upper case: store, then terminal
        QByteArray redirect;    // REDIR in upper case + "."; "." alone: not redirected
        State state = State::Init;
        QByteArray job; // the job the printer reports
        QDateTime lastReport;
        int jobCount = 0;

        bool isS() const { return name.startsWith('S') || name.startsWith('s'); }
        bool redirected() const { return redirect.size() > 1; }
    };

    using Clock = std::function<QDateTime()>;
    // Queues a line (without its line end) on every terminal of the push port.
    using Push = std::function<void(const QByteArray &)>;

    enum class QueueResult { Queued, NoFreeName, NoPrinter, TooLarge };
    enum class RequestRefusal { NoFreeName, NoPrinter, TooMany };
    // The largest job queued; a larger one is refused and left where it is.
    static constexpr qint64 MaxJobBytes = qint64(4) * 1024 * 1024;

    TSrvPrinter();

    // Where the data folder comes from (asked at every use, so that a change of folder is followed).
    void SetDataPathSource(std::function<QString()> source);
    void SetDataPath(const QString &folder);
    void SetPush(Push push);
    void SetClock(Clock clock);
    // Called after every change the window shows (from any thread; the window queues its repaint).
    void SetChangedHook(std::function<void()> hook);

    // Creating the spooler's window: empty job list, both counters 0, LoadPrinters, then the queued job
    // files of the print folder (S printers excepted) in the order they were written; files of a stem
    // that names no printer are deleted.
    void Create();
    void LoadPrinters();
    // Index of the printer of that name (with its "."), or -1.
    int FindPrinter(const QByteArray &name) const;
    // PRINT¦STATUS¦state¦printer¦job.
    void SetPrinterStatus(const QByteArray &state, const QByteArray &printer, const QByteArray &job);
    // PRINT¦REQUEST: the request file's name, or empty (why says why) when the printer is not in
    // the table, when peer (empty: not counted) holds 8 request files still without their job, or
    // when none of 100 names is free; reason then names what was refused (a name planted in the
    // print folder, a link at it) or says that no name was free.
    QByteArray AllocRequestFile(const QByteArray &printer, const QByteArray &peer = {},
                                RequestRefusal *why = nullptr, QByteArray *reason = nullptr);
    QueueResult QueueJob(const QString &path);
    // The printer that serves printer i's jobs, or empty.
    QByteArray ResolveRedirect(int i) const;

    // The PRINT family and its handlers.
    void Net_PrintFamily(TSvrRxTx &c);
    void Net_PrintRequest(TSvrRxTx &c, const QList<QByteArray> &fields, const QByteArray &line);
    void Net_Print(TSvrRxTx &c, const QList<QByteArray> &fields, const QByteArray &line);
    void Net_PrintNext(TSvrRxTx &c, const QList<QByteArray> &fields, const QByteArray &line);
    void Net_PrintStatus(TSvrRxTx &c, const QList<QByteArray> &fields);
    void Net_PrintStatusGet(TSvrRxTx &c);
    void Net_PrintRedirect(TSvrRxTx &c);

    // Copies for the window and the tests.
    std::vector<Printer> Printers() const;
    QList<QByteArray> Jobs() const;
    QString PrintFolder() const;

    static QByteArray StateWord(State state);

private:
    // Local time; every use is under m_lock, which also guards the cached offset and day name.
    QDateTime now() const;
    void refreshOffset(qint64 ms) const;
    // Today's date as yyyyMMdd, the name of the day's print log.
    QByteArray dayName() const;
    bool createRequestFile(const QByteArray &path) const;
    QueueResult queueJob(const QByteArray &path, int job, qint64 size);
    QString dataPath() const;
    void loadPrintersLocked();
    std::vector<Printer> readPrintersLocked() const;
    // The printer of that name; when unknown, the table is loaded again only if it now holds it.
    int findOrReloadLocked(const QByteArray &name);
    int findLocked(const QByteArray &name) const;
    QByteArray resolveLocked(int i, const QDateTime &at) const;
    void setStatusLocked(int i, State state, const QByteArray &job, bool complete);
    void changed() const;

    mutable std::mutex m_lock;
    // Serialises appends to the day's print log (taken without m_lock).
    std::mutex m_logLock;
    // Per peer address: the request files handed out and not yet queued (under m_lock).
    std::map<QByteArray, std::deque<QByteArray>> m_requests;
    std::function<QString()> m_dataPath;
    Push m_push;
    Clock m_clock;
    std::function<void()> m_changed;
    std::vector<Printer> m_printers;
    QList<QByteArray> m_jobs;
    mutable qint64 m_offsetMinute = std::numeric_limits<qint64>::min();
    mutable int m_offset = 0;
    mutable qint64 m_logDay = std::numeric_limits<qint64>::min();
    mutable QByteArray m_logDayName;
    int m_requestCounter = 0;
    int m_jobCounter = 0;
};

} // namespace norvik
