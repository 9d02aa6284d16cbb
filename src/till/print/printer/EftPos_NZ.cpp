/*
 * Asks a Cadmus EFTPOS terminal on a comm port for a purchase or refund and tells the caller
 * whether it went through. The entry routines at the end build a TCadmusLink, which checks the
 * request, writes it as comma-separated text, frames it with STX, ETX and a check byte, and polls
 * for the answer. TCadmusReply takes that answer byte by byte, so it may arrive in pieces. The
 * link's finish method records the outcome and writes the log line, and after an approval the
 * clerk still has to confirm.
 */
#include "EftPos_NZ.h"

#include "core/base/Cp1252.h"
#include "till/print/devices/KavCommDrv.h"
#include "KavPrint.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"

#include <QThread>
#include <algorithm>

namespace norvik {

namespace {

// The terminal-local settings of the link.
const QString EftSorry = QStringLiteral("Sorry");
const QString EftCannotConnect = QStringLiteral("Could not connect to Cadmus EFTPOS terminal.");
const QString EftInvalid = QStringLiteral("The EFTPOS request is not valid: ");
const QString EftNoResponse = QStringLiteral("Could not get any response from Cadmus EFTPOS terminal.");
const QString EftUnreadable = QStringLiteral("The reply of the Cadmus EFTPOS terminal could not be read.\r\n"
                                          "Check the terminal before taking this payment again.");

const QString EftCancelled = QStringLiteral("The wait for the Cadmus EFTPOS terminal was cancelled: the card "
                                          "payment was not taken.\r\nCheck the terminal before taking "
                                          "this payment again.");

// Bytes read per poll at most, so that a flooding line cannot hold the read beyond its time-out.
constexpr int EftReadBudget = 4096;

const char *eftOutcomeWord(TCadmusLink::Outcome outcome)
{
    switch (outcome) {
    case TCadmusLink::Outcome::Approved: return "approved";
    case TCadmusLink::Outcome::Declined: return "declined";
    case TCadmusLink::Outcome::NoReply: return "no reply";
    case TCadmusLink::Outcome::Unreadable: return "unreadable reply";
    case TCadmusLink::Outcome::NoConnection: return "no connection";
    case TCadmusLink::Outcome::Invalid: return "invalid request";
    case TCadmusLink::Outcome::Cancelled: return "wait cancelled by the clerk";
    case TCadmusLink::Outcome::None: break;
    }
    return "";
}

// An amount of a refused request as it was asked for (the log line).
QByteArray eftPlainAmount(Currency Value)
{
    // Keeps the sign, unlike AmountText, so a refused negative amount is logged as negative.
    return QByteArray::fromStdString(Value.toFixed(2, Rounding::HalfAwayFromZero));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Frames

QByteArray CadmusEftPos::AmountText(Currency Value)
{
    // The sign is dropped: -12.5 becomes 12.50 and then 000012.50. An amount too long for 9
    // characters is not cut, so its field grows.
    const Currency absolute = Value < Currency() ? -Value : Value;
    return QByteArray::fromStdString(absolute.toFixed(2, Rounding::HalfAwayFromZero)).rightJustified(9, '0');
}

char CadmusEftPos::CheckByte(QByteArrayView Text)
{
    // Covers the text and the closing ETX but not STX; with xor, starting from ETX equals ending
    // with it. Feed checks replies by the same routine.
    char check = ETX;
    for (const char c : Text)
        check = char(check ^ c);
    return check;
}

QByteArray CadmusEftPos::Frame(QByteArrayView Text)
{
    QByteArray frame;
    frame.reserve(Text.size() + 3);
    frame += STX;
    frame += Text;
    frame += ETX;
    frame += CheckByte(Text);
    return frame;
}

QByteArray CadmusEftPos::PurchaseMessage(const QString &Merchant, Currency Amount, Currency CashOut)
{
    // The fields go by position: finish splits the text again and takes the amount from field 2
    // and the cash out from field 3, counted from 0.
    return "PUR," + Cp1252::fromUnicode(Merchant) + ',' + AmountText(Amount) + ',' + AmountText(CashOut);
}

QByteArray CadmusEftPos::RefundMessage(const QString &Merchant, Currency Amount)
{
    return "REF," + Cp1252::fromUnicode(Merchant) + ',' + AmountText(Amount);
}

QString CadmusEftPos::RequestError(const QString &Merchant, Currency Amount, Currency CashOut, bool Refund)
{
    // A comma would shift the amounts to other fields, and a control character could pass for STX
    // or ETX inside the frame.
    const bool merchantOk = !Merchant.isEmpty() && Merchant.size() <= 10
                            && std::all_of(Merchant.begin(), Merchant.end(), [](QChar c) {
                                   return c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u',';
                               });
    if (!merchantOk)
        return QStringLiteral("the merchant number must be 1 to 10 printable characters without a comma");
    // Refused for refunds as well, because AmountText negates negative amounts and the lowest
    // value may have no positive counterpart.
    if (Amount == Currency::min())
        return QStringLiteral("the amount is out of range");
    // A refund may come in with either sign, as AmountText drops it.
    if (!Refund && Amount < Currency())
        return QStringLiteral("the amount is negative");
    if (CashOut < Currency())
        return QStringLiteral("the cash out is negative");
    return {};
}

QString CadmusEftPos::ShownText(QByteArrayView Bytes)
{
    QByteArray text;
    text.reserve(Bytes.size() + 16);
    for (const char c : Bytes) {
        // Compared as unsigned, since a signed char from 0x80 up would be negative and count as
        // below 0x20. A carriage return shows as <0d>.
        const auto u = static_cast<unsigned char>(c);
        if (c == STX)
            text += "<stx>";
        else if (c == ETX)
            text += "<etx>";
        else if (u < 0x20 || u == 0x7F || u == 0xA6)
            text += '<' + QByteArray::number(u, 16).rightJustified(2, '0') + '>';
        else
            text += c;
    }
    return maskedText(Cp1252::toUnicode(text));
}

// ---------------------------------------------------------------------------------------------
// Reply

void TCadmusReply::Feed(QByteArrayView Bytes)
{
    using namespace CadmusEftPos;
    for (const char c : Bytes) {
        // Asked before each byte, so whatever follows a finished reply in the same read is neither
        // counted nor kept.
        if (Finished())
            return;
        // The count goes on past MaxKept; only the copy for log and preview is bounded. Bytes
        // ahead of STX are in both.
        ++m_count;
        if (m_kept.size() < MaxKept)
            m_kept += c;
        switch (m_state) {
        case State::Waiting:
            if (c == STX) {
                m_text.clear();
                m_state = State::Text;
            }
            break;
        case State::Text:
            // A second STX starts the text afresh, so a reply that breaks off and is sent again is
            // read from its new start.
            if (c == STX) {
                m_text.clear();
            } else if (c == ETX) {
                m_state = State::Check;
            } else {
                m_text += c;
                // Text that reaches this length without an ETX is given up, which keeps m_text
                // bounded on a noisy line.
                if (m_text.size() >= MaxReplyText)
                    m_state = State::TooLong;
            }
            break;
        case State::Check:
            // The byte after ETX is the check byte whatever its value, even that of STX or ETX. A
            // mismatch still ends the reply and is only noted.
            m_checkOk = c == CheckByte(m_text);
            m_state = State::Done;
            break;
        case State::Done:
        case State::TooLong: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Link

TCadmusLink::TCadmusLink(TPosPrinter &Printer)
    : Sleep([](int Ms) { QThread::msleep(static_cast<unsigned long>(Ms)); })
    , m_printer(Printer)
{
}

TCadmusLink::~TCadmusLink() = default;

qint64 TCadmusLink::BytesSent() const
{
    return m_driver ? m_driver->BytesSent() : 0;
}

bool TCadmusLink::IsOpen() const
{
    return m_driver != nullptr;
}

void TCadmusLink::CloseLink()
{
    m_driver.reset();
}

int TCadmusLink::TimeoutSeconds() const
{
    TLIni &settings = m_printer.Foundation().LIni();
    const int seconds = settings.ReadInteger(Setting::EftPosTimeout);
    // A setting of 0 becomes 1 second and one of 5000 becomes 600, so the wait has an end whatever
    // is configured.
    return std::clamp(seconds, 1, 600);
}

bool TCadmusLink::OpenLink()
{
    if (m_driver)
        return true;
    TLIni &settings = m_printer.Foundation().LIni();
    const QString port = settings.ReadString(Setting::EftPosPort).trimmed();
    try {
        // Thrown so that a missing port setting takes the same log line and message as a failed
        // connection.
        if (port.isEmpty())
            throw EKavCommDriver("no EFTPOS port is set");
        PortUsage().CheckPort(port, QLatin1String(Owner), true);
        // Held in a local until it is connected: a failure on the way destroys it and m_driver
        // stays null, so IsOpen answers false.
        auto driver = std::make_unique<TKAVCommDriver>(port, QLatin1String(Owner), false);
        driver->SetBaudRate(9600);
        driver->SetParity(0);
        driver->SetDataBits(3);
        driver->SetStopBits(0);
        driver->SetHardwareFlow(false);
        driver->SetSoftwareFlow(false);
        driver->Connect();
        if (!driver->Connected())
            throw EKavCommDriver(QStringLiteral("%1 did not open").arg(port).toStdString());
        m_driver = std::move(driver);
        return true;
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("Cadmus EFTPOS: ") + QString::fromStdString(e.what()));
    }
    m_printer.Foundation().Ui().MessageOk(EftCannotConnect, EftSorry);
    return false;
}

int TCadmusLink::Purchase(Currency Amount, Currency CashOut)
{
    const QString merchant = m_printer.Foundation().Store().GetCadmusMerchant();
    const QString error = CadmusEftPos::RequestError(merchant, Amount, CashOut, false);
    if (!error.isEmpty()) {
        m_printer.Foundation().Ui().MessageOk(EftInvalid + error, EftSorry);
        // The merchant field is left empty but keeps its comma, so finish still finds the amounts
        // in their places.
        return finish("PUR,," + eftPlainAmount(Amount) + ',' + eftPlainAmount(CashOut), Outcome::Invalid,
                      nullptr);
    }
    return SendTransaction(CadmusEftPos::PurchaseMessage(merchant, Amount, CashOut));
}

int TCadmusLink::Refund(Currency Amount)
{
    const QString merchant = m_printer.Foundation().Store().GetCadmusMerchant();
    const QString error = CadmusEftPos::RequestError(merchant, Amount, Currency(), true);
    if (!error.isEmpty()) {
        m_printer.Foundation().Ui().MessageOk(EftInvalid + error, EftSorry);
        return finish("REF,," + eftPlainAmount(Amount), Outcome::Invalid, nullptr);
    }
    return SendTransaction(CadmusEftPos::RefundMessage(merchant, Amount));
}

int TCadmusLink::SendTransaction(const QByteArray &Message)
{
    if (!OpenLink())
        return finish(Message, Outcome::NoConnection, nullptr);
    TillUi &ui = m_printer.Foundation().Ui();
    // A late reply to an earlier exchange never answers this one.
    m_driver->Purge();
    // Part of the request may have reached the terminal by now, so the clerk is told to check it
    // before charging again.
    if (!m_driver->SendAll(CadmusEftPos::Frame(Message))) {
        finish(Message, Outcome::Unreadable, nullptr);
        ui.MessageOk(EftUnreadable, EftSorry);
        return NotAccepted;
    }
    TCadmusReply reply;
    // The time-out is counted in polls and not by a clock; time spent reading or in the wait box
    // comes on top.
    const int rounds = TimeoutSeconds() * 1000 / PollMs;
    ui.MessageWaitCancellable(QStringLiteral("Waiting for the Cadmus EFTPOS terminal . . ."),
                              QStringLiteral("Cadmus EFTPOS"));
    bool cancelled = false;
    try {
        char buffer[256];
        for (int round = 0; round < rounds && !reply.Finished() && !cancelled; ++round) {
            Sleep(PollMs);
            // One poll reads on until no data comes, the reply is finished or 4096 bytes are used
            // up, which is 16 full buffers.
            for (qsizetype budget = EftReadBudget, n; budget > 0 && !reply.Finished(); budget -= n) {
                n = m_driver->ReadData(buffer, std::min<qsizetype>(sizeof buffer, budget));
                if (n <= 0)
                    break;
                reply.Feed(QByteArrayView(buffer, n));
            }
            // Not the input-dropping pump: the wait box's Cancel is a tap.
            if (!reply.Finished())
                cancelled = ui.WaitCancelled();
        }
    } catch (...) {
        // The wait box is taken down before the exception leaves, or it would stay on the screen.
        ui.MessageHide();
        throw;
    }
    ui.MessageHide();

    using namespace CadmusEftPos;
    // Cancel is asked about only while the reply is unfinished, so a reply completed in the same
    // poll wins over it.
    if (cancelled) {
        finish(Message, Outcome::Cancelled, &reply);
        ui.MessageOk(EftCancelled, EftSorry);
        return NotAccepted;
    }
    // The preview shows the terminal's own text for approved and declined replies alike.
    if (reply.Framed()) {
        const int result = finish(Message, reply.Accepted() ? Outcome::Approved : Outcome::Declined, &reply);
        preview(ShownText(STX + reply.Text() + ETX));
        return result;
    }
    // Silence and unusable bytes are told apart: only the second has something to show and warns
    // the clerk to check the terminal.
    if (!reply.Any()) {
        finish(Message, Outcome::NoReply, &reply);
        ui.MessageOk(EftNoResponse, EftSorry);
        return NotAccepted;
    }
    finish(Message, Outcome::Unreadable, &reply);
    preview(ShownText(reply.Received()));
    ui.MessageOk(EftUnreadable, EftSorry);
    return NotAccepted;
}

QByteArray TCadmusLink::ReadComms()
{
    if (!m_driver)
        return {};
    char buffer[50];
    const qsizetype n = m_driver->ReadData(buffer, sizeof buffer);
    // A negative count from the driver gives an empty array, as a closed link does.
    return QByteArray(buffer, std::max<qsizetype>(n, 0));
}

int TCadmusLink::finish(const QByteArray &Message, Outcome Reached, const TCadmusReply *Reply)
{
    m_outcome = Reached;
    // Field 1, the merchant number, is left out of the log line. A refund has no field 3 and is
    // logged with 000000.00.
    const QList<QByteArray> fields = Message.split(',');
    QString line = QStringLiteral("Cadmus EFTPOS %1 %2 cash out %3: %4")
                       .arg(QString::fromLatin1(fields.value(0)), QString::fromLatin1(fields.value(2)),
                            QString::fromLatin1(fields.value(3, "000000.00")),
                            QLatin1String(eftOutcomeWord(Reached)));
    if (Reply && Reply->Any())
        line += QStringLiteral(", reply ") + CadmusEftPos::ShownText(Reply->Received());
    TillLog(line);
    return Reached == Outcome::Approved ? Accepted : NotAccepted;
}

void TCadmusLink::preview(const QString &Text)
{
    m_printer.ShowPreview();
    m_printer.AddToMemo(Cp1252::fromUnicode(Text));
    m_printer.HidePreview();
}

// ---------------------------------------------------------------------------------------------
// Entry routines

namespace {

// The port is held for the one transaction only: freed before the clerk is asked.
bool confirmed(TPosPrinter &Printer, int Result)
{
    // The question comes only after an approval, and answering No makes the payment count as not
    // taken.
    return Result == TCadmusLink::Accepted
           && Printer.Foundation().Ui().MessageYesNo(QStringLiteral("Was the transaction approved?"),
                                                     QStringLiteral("All OK?"));
}

} // namespace

bool EftPosPurchase(TPosPrinter &Printer, Currency Amount, Currency CashOut,
                    const std::function<void(TCadmusLink &)> &Prepare)
{
    int result;
    {
        TCadmusLink link(Printer);
        // The caller can reach the link only here, after it is built and before the request goes
        // out.
        if (Prepare)
            Prepare(link);
        result = link.Purchase(Amount, CashOut);
    }
    return confirmed(Printer, result);
}

bool EftPosRefund(TPosPrinter &Printer, Currency Amount, const std::function<void(TCadmusLink &)> &Prepare)
{
    int result;
    {
        TCadmusLink link(Printer);
        if (Prepare)
            Prepare(link);
        // The sign does not matter: 20.00 and -20.00 send the same message.
        result = link.Refund(Amount);
    }
    return confirmed(Printer, result);
}

} // namespace norvik
