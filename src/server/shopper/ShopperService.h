#pragma once
// The frequent-shopper server's commands: VERS, DBF READ of TRACKER and CLUB, DBF APPEND of the
// purchase log, and SHOPPER SEQ, DOLLARS and OFFER on the shopper tables of one data folder. Every
// command but VERS answers only the peers of AllowedPeers.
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

    QString m_folder;
    DbfAccess m_access;
};

// Norvik_Shopper --headless: serves until SIGTERM or SIGINT; the exit status as Norvik_Server's.
int RunShopperHeadless(int &argc, char **argv, const QString &configArg);

} // namespace norvik
