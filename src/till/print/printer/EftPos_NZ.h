#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace norvik {

class TKAVCommDriver;
class TPosPrinter;

// The Cadmus EFTPOS terminal on a serial port (terminal-local [Store] "EFTPOS Port", 9600 8N1, no
// flow control, owner "EFTPOS Connection"). A request travels as STX, the text, ETX and a check byte
// (0x03 exclusive-or every text byte); the reply is one such frame, approved when its text holds
// "ACCEPT". Card data of a reply is masked (each 13-19 digit run keeps its last four) before it
// reaches the preview, a box or the status log; nothing else of a reply is kept.
namespace CadmusEftPos {

inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
// Text bytes of a reply frame without ETX that end the read.
inline constexpr int MaxReplyText = 256;

// Dollars with two decimals (halves away from zero, "." in any locale) of the absolute value,
// left-padded with "0" to 9 characters; longer texts stand unpadded.
QByteArray AmountText(Currency Value);
char CheckByte(QByteArrayView Text);
QByteArray Frame(QByteArrayView Text);
QByteArray PurchaseMessage(const QString &Merchant, Currency Amount, Currency CashOut);
QByteArray RefundMessage(const QString &Merchant, Currency Amount);
// Why a request may not be sent (the merchant is not 1-10 printable characters without ",", an
// amount is negative); empty when it may. A refund passes CashOut 0 and may be negative.
QString RequestError(const QString &Merchant, Currency Amount, Currency CashOut, bool Refund);
// Reply bytes as shown and logged: STX and ETX as "<stx>" and "<etx>", other control bytes as
// "<xx>" in hex, card numbers masked.
QString ShownText(QByteArrayView Bytes);

} // namespace CadmusEftPos

// Reads one reply frame from the bytes as they come. Bytes before an STX are skipped; a new STX
// restarts the frame; after ETX the next byte is the check byte, which finishes the frame (right or
// wrong); MaxReplyText text bytes without ETX finish it unread. What came is kept up to a bound
// for the preview. Bytes after the end are ignored.
class TCadmusReply {
public:
    static constexpr int MaxKept = 512;

    void Feed(QByteArrayView Bytes);
    bool Finished() const { return m_state == State::Done || m_state == State::TooLong; }
    // A whole frame with the right check byte.
    bool Framed() const { return m_state == State::Done && m_checkOk; }
    bool Accepted() const { return Framed() && m_text.contains("ACCEPT"); }
    bool Any() const { return m_count > 0; }
    // The frame's text (the one read or being read).
    QByteArray Text() const { return m_text; }
    // The first MaxKept bytes that came.
    QByteArray Received() const { return m_kept; }

private:
    enum class State { Waiting, Text, Check, Done, TooLong };
    State m_state = State::Waiting;
    QByteArray m_text;
    QByteArray m_kept;
    qint64 m_count = 0;
    bool m_checkOk = false;
};

// The link to the terminal: opened at its first transaction and held until freed. Each transaction
// purges the port, sends its frame and reads the reply every PollMs for up to terminal-local
// [Store] "EFTPOS Timeout" seconds (default 60, 1-600) while the user side's modal wait box shows and
// takes its own input between reads; the box's Cancel (or Escape) ends the wait at the next read with
// a box that says so (the tender not confirmed). The
// reply is previewed through the print component and every exchange writes one status-log line.
// Boxes go through the hub. Main thread only.
class TCadmusLink {
public:
    static constexpr const char *Owner = "EFTPOS Connection";
    static constexpr int PollMs = 50;
    enum Result { Accepted = 1, NotAccepted = 3 };
    enum class Outcome { None, Approved, Declined, NoReply, Unreadable, NoConnection, Invalid, Cancelled };

    explicit TCadmusLink(TPosPrinter &Printer);
    ~TCadmusLink();
    TCadmusLink(const TCadmusLink &) = delete;
    TCadmusLink &operator=(const TCadmusLink &) = delete;

    // Opens the port when not open; false after the "Could not connect" box.
    bool OpenLink();
    bool IsOpen() const;
    void CloseLink();

    // A checked request: "The EFTPOS request is not valid" box and NotAccepted when it may not go.
    int Purchase(Currency Amount, Currency CashOut);
    int Refund(Currency Amount);
    // One exchange of a message that is already checked.
    int SendTransaction(const QByteArray &Message);
    // Up to 50 bytes that have arrived on the open port (none when closed).
    QByteArray ReadComms();

    Outcome LastOutcome() const { return m_outcome; }
    // The seconds a reply is waited for, as the setting gives them.
    int TimeoutSeconds() const;
    // The bytes sent on the open port (0 when closed).
    qint64 BytesSent() const;

    // How the link waits PollMs between reads of a reply: by default the thread sleeps; a test
    // plays the terminal's time here instead.
    std::function<void(int Ms)> Sleep;

private:
    int finish(const QByteArray &Message, Outcome Reached, const TCadmusReply *Reply);
    void preview(const QString &Text);

    TPosPrinter &m_printer;
    std::unique_ptr<TKAVCommDriver> m_driver;
    Outcome m_outcome = Outcome::None;
};

// A purchase (and cash out) on a link of its own: true when the terminal approved it and the clerk
// confirmed "Was the transaction approved?". Prepare, when set, is given the link before it is used
// (a test sets its Sleep).
bool EftPosPurchase(TPosPrinter &Printer, Currency Amount, Currency CashOut,
                    const std::function<void(TCadmusLink &)> &Prepare = {});
// The same for a refund of the absolute amount.
bool EftPosRefund(TPosPrinter &Printer, Currency Amount, const std::function<void(TCadmusLink &)> &Prepare = {});

} // namespace norvik
