#pragma once
// The frequent-shopper server's commands: VERS, DBF READ of TRACKER and CLUB, DBF APPEND of the
// purchase log, and SHOPPER SEQ, DOLLARS, OFFER and HISTORY on the shopper tables of one data
// folder. Every command but VERS answers only the peers of AllowedPeers.
//
// SHOPPER¦HISTORY¦<account>¦<n>: "SHOPPER¦HISTORY¦<account>", "DATA", TRACKLOG's field specs, the
// rows of the account's last n dockets (0: all) in log order with values as DBF READ sends them,
// "¦DATA", OK; no rows make an empty block. An n that is not a whole number of at least 0 is
// refused with one "STAT¦SHOPPER_History - " line.
#include "server/tables/DbfCommands.h"

#include <QByteArray>
#include <QString>

namespace norvik {

class TSvrRxTx;

class ShopperService {
public:
    ShopperService(QString dataFolder, QByteArray allowedPeers);

    // Runs one request and sends its reply.
    void Serve(TSvrRxTx &c);
    // Runs one request; the reply stays in c.ReplyLines.
    void Dispatch(TSvrRxTx &c);

private:
    void Net_Shopper(TSvrRxTx &c);
    void Shopper_Seq(TSvrRxTx &c);
    void Shopper_Dollars(TSvrRxTx &c);
    void Shopper_Offer(TSvrRxTx &c);
    void Shopper_History(TSvrRxTx &c);

    QString m_folder;
    DbfAccess m_access;
};

// Norvik_Shopper --headless: serves until SIGTERM or SIGINT; the exit status as Norvik_Server's.
int RunShopperHeadless(int &argc, char **argv, const QString &configArg);

} // namespace norvik
