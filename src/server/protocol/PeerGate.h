#pragma once

// The gate in front of the commands that read or change shared data from outside (DBF READ and
// APPEND, SQL EXEC and EVENT SET, the sales-summary and clerk sign-on writes): Server.Ini [DBF] AllowedPeers, a comma list of IPv4 addresses
// and subnets ("10.0.0.0/8"). Without that key: loopback and the IPv4 subnets of this machine's
// own interfaces, read once and logged once ("Allowed peers: ..."). An empty
// key lets no peer in.

#include <QByteArray>
#include <QList>
#include <QString>
#include <netinet/in.h>
#include <vector>

namespace norvik {

class ServerSettings;
class TSvrRxTx;

// The default list as AllowedPeers would spell it.
QByteArray DefaultAllowedPeers();
// The AllowedPeers list of settings (none: the default list). A Server.Ini that is there but is
// not read (a link, a FIFO) lists nobody: problem (when given) then says why.
QByteArray AllowedPeersOf(const ServerSettings *settings, QString *problem);
// True for the socketless operator object and for a peer inside the list.
bool PeerAllowed(const ServerSettings *settings, const TSvrRxTx &c);
// True for the socketless operator object and for a peer inside listed (the AllowedPeers form).
bool PeerInList(const QByteArray &listed, const TSvrRxTx &c);
// The entries of an AllowedPeers list that name no IPv4 address or subnet (PeerInList logs them
// once per list it meets).
QList<QByteArray> UnreadablePeers(const QByteArray &listed);
// The single addresses of an AllowedPeers list ("a.b.c.d" or "a.b.c.d/32"), network order: the
// tills the site lists, known to the connection slots.
std::vector<in_addr_t> ListedTills(const QByteArray &listed);
// "Peer a.b.c.d is not allowed".
QByteArray PeerRefusedText(const TSvrRxTx &c);
// The gate for a command that changes shared data, with the list of Server.Ini in dataFolder: true
// when the peer may; otherwise false with the reply prefix + PeerRefusedText added.
bool PeerMayChange(const QString &dataFolder, TSvrRxTx &c, const QByteArray &prefix);

} // namespace norvik
