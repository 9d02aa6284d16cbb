/*
 * Gets a weight from a serial scale by polling: ReadWeight picks one of three protocols, each of
 * which sends a request, waits in 50 ms steps and turns the reply into kilograms or a negative
 * error code. OpenScales has to come first, since without a connected driver ReadWeight answers
 * zero before any protocol runs. The DS-640 and DS-770 readings share m_buffer, which each
 * ReadScaleBytes call empties and refills, and m_tries, which bounds their retry loops. The 'W'
 * reading does without both and works byte by byte.
 */
#include "ScaleReader.h"

#include "KavCommDrv.h"
#include "till/foundation/KavStore.h"

#include <chrono>
#include <thread>

namespace norvik {

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char LF = 0x0A;
constexpr char CR = 0x0D;
constexpr char DC1 = 0x11;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;

constexpr int Step = 50;
// 'W' protocol: steps per sending and sendings per reading.
constexpr int WSteps = 10;
constexpr int WSendings = 5;
// Waits of a drain that still bring bytes before it stops anyway.
constexpr int DrainWaits = 4;

Currency code(ScaleReader::Error e)
{
    return Currency::fromInt(e);
}

// A DS-770 digit place: 0-9, a blank counting as 0; -1 for anything else.
int digitAt(const QByteArray &reply, int i)
{
    const char c = reply.at(i);
    if (c == ' ')
        return 0;
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

} // namespace

ScaleReader::ScaleReader(TStore &Store)
    : Sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
    , m_store(Store)
{
}

// Defined here, where TKAVCommDriver is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete the driver.
ScaleReader::~ScaleReader() = default;

void ScaleReader::OpenScales(int CommsMode)
{
    OpenScales(CommsMode, m_store.GetScalePort(), m_store.GetScaleBaud());
}

void ScaleReader::OpenScales(int CommsMode, const QString &Port, int Baud)
{
    // Let go before the early return and before CheckPort, so a blank port or one held by another
    // owner leaves the reader closed, not on its old port.
    m_driver.reset();
    const QString port = Port.trimmed();
    if (port.isEmpty() || port.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
        return;
    const QString owner = QLatin1String(Owner);
    PortUsage().CheckPort(port, owner, true);
    auto driver = std::make_unique<TKAVCommDriver>(port, owner, false);
    driver->SetBaudRate(Baud);
    if (CommsMode == 1) {
        driver->SetParity(2);
        driver->SetDataBits(2);
    } else {
        driver->SetParity(0);
        driver->SetDataBits(3);
    }
    driver->SetStopBits(0);
    driver->Connect();
    m_driver = std::move(driver);
}

void ScaleReader::CloseScales()
{
    m_driver.reset();
}

Currency ScaleReader::ReadWeight(int Mode)
{
    if (!m_driver || !m_driver->Connected())
        return Currency();
    switch (Mode) {
    case 0: return ReadWeightW();
    case 1: return ReadWeightDS640();
    case 2: return ReadWeightDS770();
    default: return code(UndefinedError);
    }
}

Currency ScaleReader::PosMainGetWeight()
{
    return ReadWeight(m_store.GetScaleMode());
}

QString ScaleReader::ErrorText(Currency Result)
{
    if (Result >= Currency())
        return QString();
    static const char *const texts[] = {"Undefined Error",     "Weight did not change", "No DSR -> No Scale",
                                        "Comms port invalid",  "Scale units invalid",   "Too many comms retries",
                                        "Over/under weight",   "Over Weight",           "Under Weight",
                                        "Scale in motion"};
    const int64_t raw = Result.raw();
    // Only the whole codes -1 to -10 have a text: -3 gives index 3 - 1 = 2, while -2.5 or -11
    // falls through to the unknown text. The texts therefore keep the order of the Error values.
    if (raw % Currency::Scale == 0 && raw >= -10 * Currency::Scale)
        return QLatin1String(texts[-raw / Currency::Scale - 1]);
    return QStringLiteral("Unknown Error Code");
}

int ScaleReader::ReadScaleBytes(int Want, int Milliseconds)
{
    m_buffer.clear();
    // One step more than the division gives: 300 ms makes 7 waits, 350 ms at most. Each step
    // sleeps before it reads, so even a reply already there costs 50 ms.
    const int steps = Milliseconds / Step + 1;
    char bytes[BufferSize];
    for (int i = 0; i < steps; ++i) {
        Sleep(Step);
        const qsizetype room = BufferSize - m_buffer.size();
        if (room > 0)
            m_buffer.append(bytes, m_driver->ReadData(bytes, room));
        if (m_buffer.size() >= Want)
            break;
    }
    return int(m_buffer.size());
}

void ScaleReader::drain()
{
    // A round is two steps at most, since 50 / 50 + 1 = 2. A silent round ends the drain, and so
    // do four noisy ones, after about 400 ms at worst.
    for (int i = 0; i < DrainWaits && ReadScaleBytes(20, Step) > 0; ++i) {
    }
}

bool ScaleReader::send(const QByteArray &Bytes)
{
    return m_driver->SendString(Bytes) == Bytes.size();
}

Currency ScaleReader::ReadWeightW()
{
    const QByteArray marker = "No Comms";
    QByteArray text = marker;
    char bytes[BufferSize];
    for (int sending = 1; sending <= WSendings; ++sending) {
        send("W");
        for (int step = 0; step < WSteps; ++step) {
            Sleep(Step);
            const qsizetype n = m_driver->ReadData(bytes, BufferSize);
            for (qsizetype i = 0; i < n; ++i) {
                const char b = bytes[i];
                if (b == STX) {
                    text.clear();
                } else if (b == CR && !text.contains('?')) {
                    // The collected text is the weight; anything but a number (a reply without STX
                    // still begins with the marker) is no usable reply.
                    Currency weight;
                    const QByteArray number = text.trimmed();
                    if (Currency::tryParse(std::string_view(number.constData(), size_t(number.size())), weight))
                        return weight;
                    return code(UndefinedError);
                } else {
                    // Also takes the CR of a text with '?', which then ends nothing; the wait goes
                    // on until an STX starts a fresh reply.
                    text += b;
                }
            }
        }
        // Not one byte came, so a dead line gives up after the first sending, 10 steps or 500 ms,
        // where a scale that sends something gets up to 5 sendings.
        if (text == marker)
            break;
    }
    return code(UndefinedError);
}

// Walks through three stages: enquire until the scale answers ACK, request the nine-byte frame,
// then echo it back and take the weight only on CR. At the echo, NAK repeats it, while silence or
// another byte starts over with a new enquiry under the same try count.
Currency ScaleReader::ReadWeightDS640()
{
    if (!m_driver->DeviceReady())
        return code(NoDsr);
    m_tries = 0;
    enum class Stage { Enquire, Request, Confirm };
    Stage stage = Stage::Enquire;
    bool repeat = false;
    QByteArray frame;
    Currency weight;
    for (;;) {
        // Enquiries, request repeats and echo repeats each count one try.
        if ((stage == Stage::Enquire || repeat) && !nextTry())
            return code(TooManyRetries);
        switch (stage) {
        case Stage::Enquire: {
            repeat = false;
            drain();
            send(QByteArray(1, ENQ));
            const char answer = ReadScaleBytes(1, 300) > 0 ? m_buffer.at(0) : 0;
            if (answer == ACK) {
                stage = Stage::Request;
                break;
            }
            if (answer == CAN)
                return code(WeightDidNotChange);
            Sleep(100);
            break;
        }
        case Stage::Request: {
            send(QByteArray(1, DC1));
            if (ReadScaleBytes(9, 300) != 9) {
                Sleep(100);
                repeat = true;
                break;
            }
            char check = 0;
            for (int i = 1; i <= 7; ++i)
                check = char(check ^ m_buffer.at(i));
            Sleep(Step);
            if (m_buffer.at(0) != STX || m_buffer.at(8) != ETX || check != 0x7F) {
                repeat = true;
                break;
            }
            // Copied because the next ReadScaleBytes empties m_buffer, while the echo and its
            // repeats still need the frame.
            frame = m_buffer;
            const auto status = uchar(frame.at(1));
            if (status & 0x10)
                return code(OverUnderWeight);
            // The bits of 0x68 must all be set and the low three bits be 1 or 3, so 0x69 and 0x6B
            // pass and 0x6A does not.
            if ((status & 0x68) != 0x68 || ((status & 0x07) != 1 && (status & 0x07) != 3))
                return code(UnitsInvalid);
            int64_t grams = 0;
            for (int i = 2; i <= 6; ++i)
                grams = grams * 10 + (frame.at(i) & 0x0F);
            // The digits 0 1 2 3 4 make 1234 grams, that is 1.234 kg; Scale / 1000 is the raw
            // value of one gram.
            weight = Currency::fromRaw(grams * (Currency::Scale / 1000));
            stage = Stage::Confirm;
            repeat = false;
            break;
        }
        case Stage::Confirm: {
            send(frame);
            const int n = ReadScaleBytes(1, 300);
            const char answer = n > 0 ? m_buffer.at(0) : 0;
            repeat = false;
            if (n > 0 && answer == CR)
                return weight;
            if (n > 0 && answer == NAK) {
                Sleep(100);
                repeat = true;
                break;
            }
            if (n > 0 && answer != ACK)
                Sleep(100);
            stage = Stage::Enquire;
            break;
        }
        }
    }
}

Currency ScaleReader::ReadWeightDS770()
{
    m_tries = 0;
    // Outlives the single try: a reply of status alone brings no digits, so it returns the weight
    // parsed in an earlier try, or zero if there was none.
    Currency weight;
    for (;;) {
        if (!nextTry())
            return code(TooManyRetries);
        drain();
        send("W\r");
        const int n = ReadScaleBytes(16, 500);
        const QByteArray &r = m_buffer;
        // The shortest usable reply is LF, 'S', two status characters and ETX, five bytes; the
        // length test comes first because it guards the indexes.
        if (n < 5 || r.at(0) != LF || r.at(n - 1) != ETX)
            continue;
        int status = 2;
        if (r.at(1) != 'S') {
            // The weight form: LF, dd.ddd, "KG", CR, LF, "S", two status characters, ..., ETX.
            if (n < 10 || r.at(3) != '.' || r.mid(7, 3) != "KG\r")
                continue;
            int64_t grams = 0;
            bool digits = true;
            for (int i : {1, 2, 4, 5, 6}) {
                const int d = digitAt(r, i);
                digits = digits && d >= 0;
                grams = grams * 10 + d;
            }
            if (!digits)
                continue;
            weight = Currency::fromRaw(grams * (Currency::Scale / 1000));
            if (n < 16 || r.at(10) != LF || r.at(11) != 'S')
                continue;
            status = 12;
        }
        const char c1 = r.at(status);
        const char c2 = r.at(status + 1);
        if (c1 == '1')
            return code(InMotion);
        // The first status character is judged before the second, so '2' here gives zero even when
        // the second reports under or over weight.
        if (c1 == '2')
            return Currency();
        if (c2 == '1')
            return code(UnderWeight);
        if (c2 == '2')
            return code(OverWeight);
        return weight;
    }
}

} // namespace norvik
