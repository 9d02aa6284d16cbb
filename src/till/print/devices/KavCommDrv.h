#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace norvik {

// A port claimed by one owner was asked for by another, or freed by one that does not hold it.
class EKavCommDriver : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which owner holds which port, process-wide. Entries are "<PORT> <owner>" with the port name
// upper-cased; owner names may hold blanks. Any thread.
class TPortUsage {
public:
    // True when Owner holds Port or nobody does; another holder raises (RaiseOnConflict) or answers false.
    bool CheckPort(const QString &Port, const QString &Owner, bool RaiseOnConflict);
    void Claim(const QString &Port, const QString &Owner);
    void Release(const QString &Port, const QString &Owner, bool RaiseIfMissing);
    // The port held by exactly this owner; empty when none.
    QString PortOfOwner(const QString &Owner) const;
    QStringList Entries() const;

private:
    // The holder of the first entry for port; null string when none.
    QString holderLocked(const QString &port) const;

    mutable std::mutex m_mutex;
    QStringList m_entries;
};

TPortUsage &PortUsage();

// Ports.ini in the till's state folder: [Ports] COM1-COM99, LPT1-LPT9 = absolute device path, and
// [DSR] COMn = line (default), on or off for cables without a DSR line.
class TPortMap {
public:
    enum class Dsr { Line, On, Off };

    // The folder that holds Ports.ini for drivers made from now on (the start-up sets it).
    static void SetFolder(const QString &Folder);
    static QString Folder();
    // Reads the folder's Ports.ini now.
    static TPortMap Current();

    explicit TPortMap(const QString &Folder);
    // The device of a port name (any case); empty with *Error saying why when there is none.
    QString DevicePath(const QString &Name, QString *Error) const;
    Dsr DsrMode(const QString &Name) const;

private:
    QString m_folder;
    QString m_path;
    bool m_loaded = false;
};

// A port driver: a device that takes bytes. The port name is claimed for the owner while the driver
// lives. A driver is used by one thread at a time, except Purge, which any thread may call.
class TKAVPrintDriver {
public:
    TKAVPrintDriver(const QString &PortName, const QString &Owner);
    virtual ~TKAVPrintDriver() noexcept;
    TKAVPrintDriver(const TKAVPrintDriver &) = delete;
    TKAVPrintDriver &operator=(const TKAVPrintDriver &) = delete;

    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual void Purge() = 0;
    // Bytes written; 0 when the device took none within its wait.
    virtual qsizetype SendData(const char *Buffer, qsizetype Count) = 0;
    qsizetype SendString(QByteArrayView Text);
    // Sends until all of Text went or one send took nothing; true when all went.
    bool SendAll(QByteArrayView Text);
    virtual void Pause() {}
    virtual void Resume() {}

    QString OwnerName() const { return m_owner; }
    QString PortName() const { return m_port; }

    // Log lines of every driver; the till's status log unless a test sets another.
    using Log = std::function<void(const QString &line)>;
    static void SetLog(Log log);
    static void WriteLog(const QString &line);

protected:
    // Frees the claim once; a failure is logged.
    void ReleasePort() noexcept;
    // Opens an existing device for writing (and reading); -1 with a log line when it cannot.
    int openDevice(const QString &Path, int Flags) const;
    // Waits up to the write wait for fd to take bytes, then writes what it takes.
    qsizetype writeSome(int Fd, const char *Buffer, qsizetype Count) const;

    QString m_port;
    QString m_owner;
    int m_writeWaitMs = 100;

private:
    bool m_claimed = false;
};

// A serial port on termios. Line settings may be set before or after Connect.
class TKAVCommDriver : public TKAVPrintDriver {
public:
    static constexpr int Rates[] = {110,   300,   600,    1200,   2400,   4800,   9600,  14400,
                                    19200, 38400, 56000, 57600, 115200, 128000, 256000};
    static constexpr int InputBufferSize = 32;

    using ReceiveEvent = std::function<void(TKAVCommDriver &Sender, const char *Buffer, int Count)>;
    // Modem lines (TIOCM_* bits) of an open descriptor; false with errno set when unreadable.
    using ModemLines = std::function<bool(int Fd, int &Lines)>;

    TKAVCommDriver(const QString &PortName, const QString &Owner, bool WithReceiveThread);
    ~TKAVCommDriver() noexcept override;

    void Connect() override;
    void Disconnect() override;
    bool Connected() const override;
    void Purge() override;
    qsizetype SendData(const char *Buffer, qsizetype Count) override;
    void Pause() override;
    void Resume() override;

    void SetBaudRate(int Rate);
    void SetDataBits(int Index);
    void SetStopBits(int Value);
    void SetParity(int Value);
    void SetHardwareFlow(bool On);
    void SetSoftwareFlow(bool On);
    void SetPollInterval(int Milliseconds);
    int BaudRate() const { return Rates[m_baudIndex]; }
    // The settings as set (a pty keeps neither parity nor a byte size below 8 on its line).
    int DataBits() const { return m_dataBits; }
    int Parity() const { return m_parity; }
    int StopBits() const { return m_stopBits; }

    // Received bytes, in the main thread (a queued call with a copy). Set before Connect.
    ReceiveEvent OnReceive;
    void SetModemLines(ModemLines Lines) { m_modemLines = std::move(Lines); }

    qsizetype ReadData(char *Buffer, qsizetype Count);
    // Bytes the device has taken since the driver was made.
    qint64 BytesSent() const;
    bool DeviceReady();
    static bool PortExists(const QString &Name);

private:
    // Under m_io.
    bool applyLocked();
    template <typename T>
    void setLine(T &Setting, T Value);
    void pollLoop();

    mutable std::mutex m_io;
    int m_fd = -1;
    qint64 m_bytesSent = 0;
    QString m_device;
    int m_baudIndex = 6;
    int m_dataBits = 3;
    int m_stopBits = 0;
    int m_parity = 0;
    bool m_hardwareFlow = false;
    bool m_softwareFlow = false;
    ModemLines m_modemLines;
    TPortMap::Dsr m_dsr = TPortMap::Dsr::Line;
    bool m_dsrLogged = false;

    // Receive polling.
    struct Receiver;
    std::shared_ptr<Receiver> m_receiver;
    std::thread m_pollThread;
    std::mutex m_pollMutex;
    std::condition_variable m_pollWake;
    int m_pollInterval = 100;
    bool m_paused = false;
    bool m_stopPoll = false;
};

// A driver writing to one descriptor that Connect opens and Disconnect closes.
class TKAVFdDriver : public TKAVPrintDriver {
public:
    using TKAVPrintDriver::TKAVPrintDriver;
    ~TKAVFdDriver() noexcept override;

    void Disconnect() override;
    bool Connected() const override;

protected:
    mutable std::mutex m_io;
    int m_fd = -1;
};

// A parallel port or a FIFO: the mapped device, opened for each connect.
class TKAVLptDriver : public TKAVFdDriver {
public:
    TKAVLptDriver(const QString &PortName, const QString &Owner);

    void Connect() override;
    void Purge() override;
    qsizetype SendData(const char *Buffer, qsizetype Count) override;
};

// A file the bytes are appended to; made when missing.
class TKAVFileDriver : public TKAVFdDriver {
public:
    TKAVFileDriver(const QString &FileName, const QString &Owner);

    void Connect() override;
    void Purge() override {}
    qsizetype SendData(const char *Buffer, qsizetype Count) override;
};

} // namespace norvik
