#pragma once

// The gate in front of the commands that read or change shared data from outside (DBF READ and
// APPEND, SQL EXEC and EVENT SET): Server.Ini [DBF] AllowedPeers, a comma list of IPv4 addresses
// and subnets ("10.0.0.0/8"). Without that key: loopback and the IPv4 subnets of this machine's
// own interfaces, read once and logged once ("Allowed peers: ..."). An empty
// key lets no peer in.

#include <QByteArray>

namespace norvik {

class ServerSettings;
class TSvrRxTx;

// The default list as AllowedPeers would spell it.
QByteArray DefaultAllowedPeers();
// True for the socketless operator object and for a peer inside the list.
bool PeerAllowed(const ServerSettings *settings, const TSvrRxTx &c);
// True for the socketless operator object and for a peer inside listed (the AllowedPeers form).
bool PeerInList(const QByteArray &listed, const TSvrRxTx &c);
// "Peer a.b.c.d is not allowed".
QByteArray PeerRefusedText(const TSvrRxTx &c);

} // namespace norvik
