#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace norvik {

class TKAVCommDriver;
class TStore;

// The customer pole display ("Rear Display"): two lines on a serial port, owned in the port
// registry as "Rear Display". Three display types: 0 generic (16 columns, cleared with 32 blanks),
// 1 Citizen C220x-PD (20 columns, ESC "I"), 2 DSP800 (16 columns, ESC "@"); any other type works as 0.
// Lines are CP1252; control bytes become blanks, so sale text never reaches the display as a command.
// Main thread only.
class RearDisplay {
public:
    static constexpr const char *Owner = "Rear Display";

    // Reads [Options] RearD and [Rear Display] Port, Type and Baud at each open.
    explicit RearDisplay(TStore &Store);
    ~RearDisplay();
    RearDisplay(const RearDisplay &) = delete;
    RearDisplay &operator=(const RearDisplay &) = delete;

    // With RearD on and a Port neither blank nor "None": takes the type's width and clear, frees a
    // driver still held, claims the port (EKavCommDriver with the registry's message when another
    // owner holds it, nothing opened) and connects at [Rear Display] Baud, 8 data bits, no parity,
    // one stop bit, no flow. Otherwise nothing changes.
    void OpenDisplay();
    // With the display enabled and connected: both lines padded and cut to the width, shown to
    // OnShown, then the type's clear, VT and the two lines sent. Otherwise nothing.
    void ShowLines(const QString &Top, const QString &Bottom);
    // Disconnects and frees the driver (the claim goes with it).
    void CloseDisplay();

    bool IsOpen() const { return bool(m_driver); }
    int Width() const { return m_width; }

    // The two lines as they are sent (the mirror form shows them).
    std::function<void(const QByteArray &Top, const QByteArray &Bottom)> OnShown;

    // Text as one display line: CP1252, bytes below 0x20 and 0x7F as blanks, padded and cut to Width.
    static QByteArray DisplayLine(const QString &Text, int Width);

private:
    TStore &m_store;
    std::unique_ptr<TKAVCommDriver> m_driver;
    int m_width = 16;
    QByteArray m_clear = QByteArray(32, ' ');
    bool m_enabled = false;
};

} // namespace norvik
