#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace norvik {

class TKAVCommDriver;
class TStore;

// The terminal's weighing scale on a serial port, owned in the port registry as "Scales", without a
// receive poll. One instance serves the sales form's weight answer, the tare dialog and the hardware
// page's scale test. A reading speaks one of three protocols: 0 the 'W' protocol, 1 DS-640, 2 DS-770.
//
// Weights are kilograms as Currency, 0 or more; a negative whole value is an error code (see
// ErrorText). No scale, or a port that did not open, reads 0. A reading never throws: every failure
// of the scale is an error code, and every wait is bounded (at most a few seconds), also for a scale
// that floods bytes or never gives a usable reply.
//
// Main thread only: a reading blocks the calling thread in steps of 50 ms (Sleep).
class ScaleReader {
public:
    static constexpr const char *Owner = "Scales";
    static constexpr int BufferSize = 32;
    // More tries than this end a DS-640 or DS-770 reading with TooManyRetries.
    static constexpr int MaxTries = 10;

    enum Error {
        UndefinedError = -1,
        WeightDidNotChange = -2,
        NoDsr = -3,
        CommsPortInvalid = -4,
        UnitsInvalid = -5,
        TooManyRetries = -6,
        OverUnderWeight = -7,
        OverWeight = -8,
        UnderWeight = -9,
        InMotion = -10,
    };

    // Reads [Scale] Port, Baud and Mode of the terminal settings at each open and reading.
    explicit ScaleReader(TStore &Store);
    ~ScaleReader();
    ScaleReader(const ScaleReader &) = delete;
    ScaleReader &operator=(const ScaleReader &) = delete;

    // Frees a driver still held; with [Scale] Port neither blank nor "None" claims it for "Scales"
    // (EKavCommDriver with the registry's message when another owner holds it, nothing opened),
    // sets [Scale] Baud and CommsMode 1 = even parity, 7 data bits, else no parity, 8 data bits, one
    // stop bit, and connects. A device that does not open leaves the port claimed and unconnected.
    void OpenScales(int CommsMode);
    // The same on Port at Baud instead of the stored ones (the hardware page's test of the shown,
    // unsaved choice); Port blank or "None" opens nothing.
    void OpenScales(int CommsMode, const QString &Port, int Baud);
    // Disconnects and frees the driver (the claim goes with it).
    void CloseScales();
    // A driver is held (the port is claimed), whether or not its device opened.
    bool IsOpen() const { return bool(m_driver); }
    // The driver while held, for the line settings; null otherwise.
    TKAVCommDriver *Driver() const { return m_driver.get(); }

    // One reading in protocol Mode: 0 with no connected scale, UndefinedError for another Mode.
    Currency ReadWeight(int Mode);
    // The sales form's answer to the controller's weight request: ReadWeight([Scale] Mode).
    Currency PosMainGetWeight();

    // The scale test's text of a weight result: "" for a weight, else the error's text.
    static QString ErrorText(Currency Result);

    // The pause between steps; the thread sleeps unless a test counts them.
    std::function<void(int Milliseconds)> Sleep;

private:
    // Waits in steps of 50 ms, at most Milliseconds / 50 + 1 of them, collecting bytes into a buffer
    // emptied first (never more than BufferSize bytes) until Want are held: the count held.
    int ReadScaleBytes(int Want, int Milliseconds);

    // The protocols, for a connected scale (ReadWeight checks); each starts its own try count.
    Currency ReadWeightW();
    Currency ReadWeightDS640();
    Currency ReadWeightDS770();

    // Reads until a wait of 50 ms brings nothing; a flood is cut off after a few waits.
    void drain();
    bool send(const QByteArray &Bytes);
    // Counts a try; false once there were more than MaxTries.
    bool nextTry() { return ++m_tries <= MaxTries; }

    TStore &m_store;
    std::unique_ptr<TKAVCommDriver> m_driver;
    QByteArray m_buffer;
    int m_tries = 0;
};

} // namespace norvik
