/*
 * Asks the m_links function for the current links on each call, so links made or replaced later
 * are picked up without telling this object. Without a main link the requests return false, and
 * the link getters return null.
 */
#include "TillServer.h"

#include "PosChat.h"

namespace norvik {

TillLinkServer::TillLinkServer(std::function<TillLinks()> links) : m_links(std::move(links)) {}

TillLinks TillLinkServer::links() const
{
    return m_links ? m_links() : TillLinks{};
}

bool TillLinkServer::SendQuery(TRxTx &RxTx, int TimeOut)
{
    TPosChat *link = links().main;
    return link && link->SendQuery(RxTx, TimeOut);
}

bool TillLinkServer::Tx(const QString &Query, int TimeOut, bool BugTrack)
{
    TPosChat *link = links().main;
    return link && link->Tx(Query, TimeOut, BugTrack);
}

bool TillLinkServer::ServerConnected()
{
    TPosChat *link = links().main;
    return link && link->Connected();
}

TPosChat *TillLinkServer::MainLink()
{
    return links().main;
}

TPosChat *TillLinkServer::ShopperLink()
{
    return links().shopper;
}

} // namespace norvik
