/*
 * Presents a serial driver as a read-only sequential QIODevice. The driver's receive callback
 * appends bytes to a buffer and emits readyRead; reads then take them from the front.
 * OpenScannerPort wires the two together before connecting, and returns null when the port does
 * not open.
 */
#include "ScannerPort.h"

#include "KeyBoard.h"
#include "till/print/devices/KavCommDrv.h"

#include <algorithm>
#include <memory>

namespace norvik {

namespace {

class ScannerDevice : public QIODevice {
public:
    explicit ScannerDevice(std::unique_ptr<TKAVCommDriver> driver)
        : m_driver(std::move(driver))
    {
        m_driver->OnReceive = [this](TKAVCommDriver &, const char *buffer, int count) {
            m_buffer.append(buffer, count);
            emit readyRead();
        };
    }
    bool isSequential() const override { return true; }
    // The base class may hold bytes it has already buffered from readData, so both amounts count.
    qint64 bytesAvailable() const override { return m_buffer.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // With 13 bytes waiting and room for 8, 8 are handed out and 5 stay; an empty buffer gives
        // 0.
        const qint64 n = std::min<qint64>(maxSize, m_buffer.size());
        std::copy_n(m_buffer.constData(), n, data);
        m_buffer.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<TKAVCommDriver> m_driver;
    QByteArray m_buffer;
};

} // namespace

QIODevice *OpenScannerPort(const QString &Owner, const QString &Port, int Baud)
{
    try {
        auto driver = std::make_unique<TKAVCommDriver>(Port, Owner, true);
        if (Baud > 0)
            driver->SetBaudRate(Baud);
        // Taken before the move below empties driver; the device then owns the object that line
        // refers to.
        TKAVCommDriver &line = *driver;
        auto device = std::make_unique<ScannerDevice>(std::move(driver));
        // The receive event is set before the line opens.
        line.Connect();
        if (!line.Connected() || !device->open(QIODevice::ReadOnly))
            return nullptr;
        // The caller now owns the device, and with it the driver.
        return device.release();
    } catch (const std::exception &e) {
        TKAVPrintDriver::WriteLog(
            QStringLiteral("Scanner on %1 not opened: %2").arg(Port, QString::fromUtf8(e.what())));
        return nullptr;
    }
}

} // namespace norvik
