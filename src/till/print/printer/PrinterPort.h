#pragma once

#include "till/print/devices/KavCommDrv.h"
#include "PrintMarkup.h"
#include "till/foundation/base/KavTypes.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace norvik {

// One printer row of PRNTPORT.DBF in memory (PORTID is not held).
struct TPortRecord {
    bool Active = false;
    QString FILENAME;
    QString REDIR;
    QString PORTTYPE;
    QString PORTNAME;
    QString PORTDESC;
    QString PORTPATH;
    QString PORTSTATUS;
    QString PORTPAR1;
    QString PORTPAR2;
};

// What printer threads need, copied into each thread in the main thread: they never read the hub
// or the store settings themselves.
struct TPrintServerSettings {
    QString DataFolder;  // PRNTPORT.DBF, PRNTCODE.DBF and the Debug folder
    QString PrintFolder; // the job files
    QString PortId;      // store number and terminal id
    TSendQueryEvent RequestPath;
    int PollInterval = 300;  // ms between passes
    int PollGap = 600;       // ms between NEXT requests without a pushed job
    int StatusRepeat = 3000; // ms after which an unchanged status is sent again
    int RetryWait = 100;     // ms a write that took nothing waits before the next try
    int WriteTries = 20;
    // Milliseconds of a steady clock; the system's when unset.
    std::function<qint64()> Ticks;
    // Log lines; the till's status log when unset.
    std::function<void(const QString &line)> Log;
    // Called on a new serial driver before it connects (tests set its modem lines).
    std::function<void(TKAVCommDriver &driver)> PrepareSerial;
};

// The print thread of one printer of this terminal: asks the server for the printer's next job,
// prints it through a port driver and reports its state.
class TPrinterThread {
public:
    enum class State { Init, Poll, Print, Stop };

    TPrinterThread(const TPortRecord &Port, const TPrintServerSettings &Settings,
                   std::shared_ptr<std::atomic<bool>> Abort);
    // Asks the thread to end and joins it.
    ~TPrinterThread();
    TPrinterThread(const TPrinterThread &) = delete;
    TPrinterThread &operator=(const TPrinterThread &) = delete;

    const TPortRecord &Port() const { return m_port; }
    const QString &PrinterName() const { return m_name; }

    // A request to end: a job in print runs to its end unless the abort flag is set.
    void Terminate();
    bool Terminated() const { return m_terminated; }
    bool Running() const { return m_running; }
    // Waits up to slice for the thread to stop running; true once it has.
    bool WaitStopped(std::chrono::milliseconds slice);
    // Discards the driver's pending output (any thread).
    void Purge();

    std::atomic<int> PendingJobs{0};

    // A job name from the server that may become a path: an 8-byte safe printer name, ".0" and two digits.
    static bool IsSpoolName(QByteArrayView Name);

private:
    void run();
    void step();
    bool createDriver();
    bool pollNextJob();
    void printJob();
    void setJobAside();
    bool writeOut(QByteArrayView text);
    void reportStatus(const QByteArray &state = QByteArray());
    void debugCopy(const QString &path);
    QString printerDescription(const QByteArray &name);
    qint64 ticks() const;
    void log(const QString &line) const;
    bool serial() const { return m_serial != nullptr; }
    void freeDriver();

    TPortRecord m_port;
    TPrintServerSettings m_settings;
    std::shared_ptr<std::atomic<bool>> m_abort;
    QString m_name;
    QByteArray m_nameBytes;

    State m_state = State::Init;
    std::mutex m_driverMutex;
    std::unique_ptr<TKAVPrintDriver> m_driver;
    TKAVCommDriver *m_serial = nullptr;
    PrintMarkup::CodeSet m_codes;
    int m_deviceFails = 0;
    QByteArray m_job;
    QString m_jobPath;
    QByteArray m_lastState;
    QByteArray m_statusMessage;
    qint64 m_lastSent = 0;
    qint64 m_lastPoll = 0;
    bool m_polledOnce = false;
    QSet<QByteArray> m_badNames;
    bool m_loop = true;

    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_running{true};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

// The terminal's print server: every printer row of the site in a slot, a printer thread for each
// row of this terminal. Main thread only.
class TPrinterPorts {
public:
    explicit TPrinterPorts(TPrintServerSettings Settings = {});
    // Stops every thread (without showing anything).
    ~TPrinterPorts();

    TPrintServerSettings &Settings() { return m_settings; }

    // Loads PRNTPORT.DBF into the slots and starts a thread for each row of this terminal.
    void StartPrinters();
    // A job for the named printer waits: its thread asks at its next pass.
    void NotifyPrintJob(const QString &Name);

    // 1-based; 0 when no slot holds the name.
    int FindSlot(const QString &Name) const;
    // The record of the first slot holding the name; an empty record when none does.
    TPortRecord FindPort(const QString &Name) const;
    // Keeps the record in a slot and in PRNTPORT.DBF as a port of this terminal, and (re)starts its
    // thread when the device settings changed. False when the table could not be written.
    bool SavePort(const QString &Name, const TPortRecord &Record);
    // Stops the printer's thread, frees its slot and deletes its row (packing the table when no
    // other till holds it); false when no slot or no row held the name.
    bool DeletePort(const QString &Name);
    void StopPort(const QString &Name);
    // "Abort Print Job": stops jobs at their next line and discards pending output.
    void Abort();
    // Ends every thread (jobs finish unless aborted), waiting with the pump.
    void StopAll();

    int SlotCount() const { return int(m_slots.size()); }
    const TPortRecord &SlotRecord(int Number) const { return m_slots[size_t(Number - 1)].record; }
    TPrinterThread *SlotThread(int Number) const { return m_slots[size_t(Number - 1)].thread.get(); }

    // Small jobs of the form's own (the preview's drawer kick), with the job-name rules of the
    // print-job component: a name from REQUEST that is not "<printer>.Lnn" is refused (empty).
    QByteArray RequestJob(const QString &Printer);
    bool AppendJobText(const QByteArray &Job, const QByteArray &Text);
    // A job with something written goes to the server and the local printer is told; an empty
    // one is deleted.
    void SubmitJob(const QByteArray &Job);

    // The server's status list: name and description of each printer.
    void ListPrinters(QStringList &List) const;
    QString FindPrinterByDescription(const QString &Description) const;
    QString GetPrinterDescription(const QString &Name) const;

    // Shown while threads are stopped: caption and whether "Abort Print Job" is enabled; hidden after.
    std::function<void(const QString &Caption, bool AbortEnabled)> OnShowStopping;
    std::function<void()> OnHideStopping;
    // The guarded message pump, run while waiting for threads.
    std::function<void()> Pump;

private:
    struct Slot {
        TPortRecord record;
        std::unique_ptr<TPrinterThread> thread;
    };
    void startThread(Slot &slot);
    void stopThreads(const std::vector<Slot *> &targets);
    void log(const QString &line) const;
    QList<QList<QByteArray>> statusList() const;

    TPrintServerSettings m_settings;
    std::vector<Slot> m_slots;
    std::shared_ptr<std::atomic<bool>> m_abort;
    bool m_jobWritten = false;
};

} // namespace norvik
