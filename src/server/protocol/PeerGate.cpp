/*
 * Decides by IPv4 address whether a connection may use the guarded commands. AllowedPeersOf()
 * supplies the comma list, from the settings or from the machine's own subnets, and PeerInList()
 * tests the peer against each entry through parsePeer(). PeerMayChange() joins the two for one
 * command and adds the refusal to the reply. Connections without a socket pass before any list is
 * looked at.
 */
#include "server/protocol/PeerGate.h"

#include "core/base/ByteText.h"
#include "server/protocol/DataType.h"
#include "server/protocol/ServerSettings.h"
#include "server/protocol/StatusLog.h"

#include <QStringList>
#include <memory>
#include <mutex>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace norvik {

namespace {

// "a.b.c.d" or "a.b.c.d/bits": the network address and mask in network order.
bool parsePeer(const QByteArray &entry, quint32 &address, quint32 &mask)
{
    // Spaces around an entry are allowed. address and mask are written only when the whole entry
    // is good, so callers must look at the result first.
    const QByteArray text = trimBytes(entry);
    const qsizetype slash = text.indexOf('/');
    const QByteArray host = slash < 0 ? text : text.left(slash);
    int bits = 32;
    if (slash >= 0) {
        bool ok = false;
        const QByteArray b = text.mid(slash + 1);
        bits = b.toInt(&ok);
        if (!ok || b.isEmpty() || bits < 0 || bits > 32)
            return false;
    }
    in_addr a{};
    if (::inet_pton(AF_INET, host.constData(), &a) != 1)
        return false;
    // Zero bits are handled apart because shifting a 32-bit value by 32 is undefined. For /24 the
    // shift is 8 and the mask 255.255.255.0.
    mask = bits == 0 ? 0 : htonl(quint32(0xFFFFFFFFu << (32 - bits)));
    address = a.s_addr & mask;
    return true;
}

QByteArray subnetText(quint32 address, quint32 mask)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address & mask;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QByteArray(text) + "/" + QByteArray::number(__builtin_popcount(mask));
}

QByteArray readDefault()
{
    // Loopback is always listed, and is all that remains when the interfaces cannot be read.
    QList<QByteArray> list{"127.0.0.0/8"};
    ifaddrs *all = nullptr;
    if (::getifaddrs(&all) == 0) {
        for (const ifaddrs *i = all; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask)
                continue;
            const quint32 address = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
            const quint32 mask = reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr;
            const QByteArray subnet = subnetText(address, mask);
            if (!list.contains(subnet) && (address & htonl(0xFF000000u)) != htonl(0x7F000000u))
                list << subnet;
        }
        ::freeifaddrs(all);
    }
    const QByteArray text = list.join(',');
    StatusLog("Allowed peers: " + text);
    return text;
}

} // namespace

QByteArray DefaultAllowedPeers()
{
    // The static is filled by the first call, so an interface that comes up later is not in the
    // list until the server restarts.
    static const QByteArray text = readDefault();
    return text;
}

QByteArray AllowedPeersOf(const ServerSettings *settings, QString *problem)
{
    if (problem)
        problem->clear();
    const QString fallback = QString::fromLatin1(DefaultAllowedPeers());
    if (!settings)
        return fallback.toLatin1();
    // A key that is present but empty lets no peer in.
    QString why;
    const QByteArray listed
        = settings->readString(QStringLiteral("DBF"), QStringLiteral("AllowedPeers"), fallback, &why)
              .toLatin1();
    // The value read counts only when the file itself could be read. Otherwise it is discarded and
    // an empty list returned, so that an unreadable file does not open the gate to the default
    // subnets.
    if (why.isEmpty())
        return listed;
    if (problem)
        *problem = why;
    return {};
}

bool PeerAllowed(const ServerSettings *settings, const TSvrRxTx &c)
{
    if (!c.HasSocket())
        return true; // the debug command box of the server window
    return PeerInList(AllowedPeersOf(settings, nullptr), c);
}

QList<QByteArray> UnreadablePeers(const QByteArray &listed)
{
    QList<QByteArray> bad;
    for (const QByteArray &entry : listed.split(',')) {
        quint32 address = 0, mask = 0;
        // Blank pieces, as a trailing comma leaves, are not reported; an empty list therefore has
        // no bad entries.
        if (!trimBytes(entry).isEmpty() && !parsePeer(entry, address, mask))
            bad << trimBytes(entry);
    }
    return bad;
}

std::vector<in_addr_t> ListedTills(const QByteArray &listed)
{
    std::vector<in_addr_t> tills;
    for (const QByteArray &entry : listed.split(',')) {
        quint32 address = 0, mask = 0;
        if (parsePeer(entry, address, mask) && mask == 0xFFFFFFFFu)
            tills.push_back(address);
    }
    return tills;
}

bool PeerInList(const QByteArray &listed, const TSvrRxTx &c)
{
    if (!c.HasSocket())
        return true;
    {
        // A list is checked for entries that name no address when it differs from the last one.
        static std::mutex checked;
        // Shared by all callers and guarded by the mutex above, so an unchanged list is not logged
        // again for each command.
        static QByteArray last;
        std::lock_guard lock(checked);
        if (listed != last) {
            last = listed;
            const QList<QByteArray> bad = UnreadablePeers(listed);
            if (!bad.isEmpty())
                StatusLog("Server.Ini [DBF] AllowedPeers: entries that are no IPv4 address or subnet are passed "
                          "over: " + bad.join(", "));
        }
    }
    in_addr peer{};
    if (::inet_pton(AF_INET, c.PeerAddress().c_str(), &peer) != 1)
        return false;
    // A blank or unreadable entry fails to parse and matches nobody, which is how an empty list
    // refuses every peer.
    for (const QByteArray &entry : listed.split(',')) {
        quint32 address = 0, mask = 0;
        if (parsePeer(entry, address, mask) && (peer.s_addr & mask) == address)
            return true;
    }
    return false;
}

QByteArray PeerRefusedText(const TSvrRxTx &c)
{
    return "Peer " + QByteArray::fromStdString(c.PeerAddress()) + " is not allowed";
}

bool PeerMayChange(const QString &dataFolder, TSvrRxTx &c, const QByteArray &prefix)
{
    if (!c.HasSocket())
        return true;
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The settings are built anew for each call, so an edited Server.Ini applies from the next
    // command. With no folder the pointer stays null and the default list is used.
    std::unique_ptr<ServerSettings> settings;
    if (!folder.isEmpty())
        settings = std::make_unique<ServerSettings>(folder);
    QString problem;
    if (PeerInList(AllowedPeersOf(settings.get(), &problem), c))
        return true;
    // When the file could not be read, the reply carries that reason instead of the peer's
    // address.
    AddReply(&c, prefix + (problem.isEmpty() ? PeerRefusedText(c) : ErrorText(problem.toLocal8Bit().constData())));
    return false;
}

} // namespace norvik
