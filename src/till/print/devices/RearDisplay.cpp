/*
 * Shows two lines of text on a serial customer display through a TKAVCommDriver. OpenDisplay reads
 * the store's settings and builds the driver, ShowLines sends through it, and CloseDisplay
 * destroys it, which also frees the port claim.
 */
#include "RearDisplay.h"

#include "core/base/Cp1252.h"
#include "KavCommDrv.h"
#include "till/foundation/KavStore.h"

namespace norvik {

namespace {

struct DisplayType {
    int width;
    QByteArray clear;
};

DisplayType displayType(int type)
{
    switch (type) {
    case 1: return {20, QByteArray("\x1B" "I")};
    case 2: return {16, QByteArray("\x1B" "@")};
    default: return {16, QByteArray(32, ' ')};
    }
}

} // namespace

RearDisplay::RearDisplay(TStore &Store)
    : m_store(Store)
{
}

RearDisplay::~RearDisplay() = default;

void RearDisplay::OpenDisplay()
{
    const bool enabled = m_store.GetRearD();
    const QString port = m_store.GetRearPort().trimmed();
    if (!enabled || port.isEmpty() || port.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
        return;
    const DisplayType type = displayType(m_store.GetRearType());
    m_width = type.width;
    m_clear = type.clear;
    m_enabled = enabled;
    // Must go before the new driver is made: both use the same owner name, so a later release by
    // the old one would remove the new claim.
    m_driver.reset();
    const QString owner = QLatin1String(Owner);
    PortUsage().CheckPort(port, owner, true);
    auto driver = std::make_unique<TKAVCommDriver>(port, owner, true);
    driver->SetBaudRate(m_store.GetRearBaud());
    driver->SetDataBits(3);
    driver->SetParity(0);
    driver->SetStopBits(0);
    driver->SetHardwareFlow(false);
    driver->SetSoftwareFlow(false);
    driver->Connect();
    m_driver = std::move(driver);
}

void RearDisplay::ShowLines(const QString &Top, const QString &Bottom)
{
    if (!m_enabled || !m_driver || !m_driver->Connected())
        return;
    const QByteArray top = DisplayLine(Top, m_width);
    const QByteArray bottom = DisplayLine(Bottom, m_width);
    if (OnShown)
        OnShown(top, bottom);
    // For type 0 this is 32 + 1 + 16 + 16 = 65 bytes in a single send.
    m_driver->SendString(m_clear + '\x0B' + top + bottom);
}

void RearDisplay::CloseDisplay()
{
    m_driver.reset();
}

QByteArray RearDisplay::DisplayLine(const QString &Text, int Width)
{
    QByteArray line = Cp1252::fromUnicode(Text).left(Width);
    for (char &c : line) {
        // Without the casts, a signed char would make bytes from 0x80 up negative and blank them
        // too.
        if (uchar(c) < 0x20 || uchar(c) == 0x7F)
            c = ' ';
    }
    return line.leftJustified(Width, ' ', true);
}

} // namespace norvik
