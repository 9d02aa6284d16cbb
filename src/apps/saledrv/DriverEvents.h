#pragma once

#include "Prompter.h"
#include "TillStartUp.h"

namespace norvik {

class SaleDriver;
class TPosGlobals;

// The message routines without a window: boxes are printed as "box|caption|text", questions as
// "ask|prompt|default" and answered from the driver's queue, notices as events.
class DriverPrompter : public Prompter {
public:
    explicit DriverPrompter(SaleDriver &driver) : m_driver(driver) {}
    int ask(MsgKind kind, const QString &text, const QString &caption) override;
    void showWait(const QString &text, const QString &caption) override;
    void hideWait() override;

private:
    SaleDriver &m_driver;
};

// Every hub event: prompts through the driver, the rest printed as "event|Name|args"; the links'
// requests and components through links.
void AssignDriverEvents(SaleDriver &driver, TPosGlobals &hub, std::function<TillLinks()> links);
// The links' own events: progress, connects and disconnects printed, server names asked.
void AssignLinkEvents(SaleDriver &driver, const TillLinks &links);

} // namespace norvik
