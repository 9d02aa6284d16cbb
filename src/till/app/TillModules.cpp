#include "TillModules.h"

#include "FoundationModules.h"
#include "KavGlobals.h"
#include "KavPrint.h"
#include "KavShopper.h"
#include "SaleModules.h"
#include "TillServer.h"
#include "TillStartUp.h"

namespace norvik {

namespace {
const TillSeams &checked(const TillSeams &seams)
{
    seams.Check();
    return seams;
}
} // namespace

TillModules::ProcessHub::ProcessHub(TPosGlobals &hub) : m_hub(hub), m_previous(PosGlobals)
{
    PosGlobals = &hub;
}

TillModules::ProcessHub::~ProcessHub()
{
    if (PosGlobals == &m_hub)
        PosGlobals = m_previous;
}

TillModules::TillModules(TPosGlobals &hub, TillSeams seams, bool withMenus)
    : m_hub(hub), m_seams(checked(seams)), m_processHub(hub)
{
    if (hub.Ui() != m_seams.Ui)
        hub.SetUi(*m_seams.Ui);
    TillStartUp::RouteLinks(hub, m_seams.Links);
    m_server = std::make_unique<TillLinkServer>(m_seams.Links);
    m_foundation = std::make_unique<FoundationModules>(hub, *m_server);
    m_sale = std::make_unique<SaleModules>(*m_foundation, withMenus);
    if (m_seams.PrintBonusReceipt)
        m_sale->Shopper().PrintBonusReceipt = m_seams.PrintBonusReceipt;
}

TillModules::~TillModules()
{
    m_sale.reset();
    m_foundation.reset();
    m_server.reset();
}

void TillModules::StoreOpened()
{
    m_sale->StoreOpened();
}

TPosPrinter *TillModules::Printer() const
{
    // The program's print form owns it for now and answers through the hub.
    return m_hub.OnGetPosPrinter ? dynamic_cast<TPosPrinter *>(m_hub.GetPosPrinter()) : nullptr;
}

} // namespace norvik
