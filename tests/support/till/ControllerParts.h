#pragma once

#include "FakeCollaborators.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/RightGate.h"

namespace norvik::test {

// The parts of a sale controller for a test without the sale engine, over the test's services,
// sale, tender totals and settings: a permission gate, a clerk (none signed on), the bookkeeping
// over that sale and a kitchen-cancellation sale of the kit's own, or the test's own clerk and
// kitchen-cancellation sale, and collaborators that a test's hooks answer (FakeCollaborators). The
// data module is the test's to wire. The kit outlives the controllers made over it.
class ControllerKit {
public:
    ControllerKit(const SaleServices &Services, TSell &Sell, TPosMoney &Money, TIni &Ini, TStore &Store,
                  SaleDataSource Data = {})
        : Clerk(Data, Ini, Store), Calc(Data, Ini), m_services(Services), m_sell(Sell), m_money(Money), m_ini(Ini),
          m_store(Store)
    {
        Calc.Services = &Services;
        Calc.Store = &Store;
        Calc.Money = &Money;
        Calc.Sell = &Sell;
        Calc.Clerk = &Clerk;
    }
    ControllerKit(const ControllerKit &) = delete;
    ControllerKit &operator=(const ControllerKit &) = delete;

    TPosMain::TParts Parts() { return Parts(Clerk, KitchenCancel); }
    // With the test's clerk (the bookkeeping's too) and kitchen-cancellation sale.
    TPosMain::TParts Parts(TPosClerk &TestClerk, TSell &TestKitchenCancel)
    {
        Calc.Clerk = &TestClerk;
        return {.Services = m_services,
                .Sell = m_sell,
                .Money = m_money,
                .Ini = m_ini,
                .Store = m_store,
                .Gate = Gate,
                .Clerk = TestClerk,
                .Calc = Calc,
                .KitchenCancel = TestKitchenCancel};
    }

    TRightGate Gate;
    TPosClerk Clerk;
    TCalc Calc;
    TSell KitchenCancel;
    FakeCollaborators Collaborators;

private:
    const SaleServices &m_services;
    TSell &m_sell;
    TPosMoney &m_money;
    TIni &m_ini;
    TStore &m_store;
};

} // namespace norvik::test
