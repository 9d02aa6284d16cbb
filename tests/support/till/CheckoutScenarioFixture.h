#pragma once

// The sale books a checkout scenario (CheckoutScenarios.h) is played over: clerk 7 with every right
// but training, compulsory tender and manager; cards 1 "VISA" and 2 "AMEX"; the server's numbers for
// two sales; a finaliser booking at 2025-03-04 09:30 (its receipts recorded in events); the sale
// controller with its table and menu actions, offers and a shopper. The players build their checkout
// (and forms) over these and apply the scenario's settings. Header only, as SaleBooksFixture.h.

#include "CheckoutScenarios.h"
#include "RungLine.h"
#include "SaleBooksFixture.h"
#include "SaleEventScript.h"

#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace norvik::test {
// Scenarios are named by their name.
inline void PrintTo(const CheckoutScenario &s, std::ostream *os)
{
    *os << s.Name;
}
} // namespace norvik::test

namespace sale_test {

class CheckoutScenarioBooks : public SaleBooksTest,
                              public ::testing::WithParamInterface<norvik::test::CheckoutScenario> {
protected:
    void SetUpScenarioBooks()
    {
        SetUpBooks(true, "01111011111111011111");
        ini->CardName(1).SetValue("VISA");
        ini->CardName(2).SetValue("AMEX");
        store->TaxRatesLoaded = true;
        store->TenderTotals = tenders.get();
        state.SetTableName("OTC");
        till.Paths.TermID = "002";
        replies.insert("GLOBAL", {data_test::bar("NUMBER|501"), data_test::bar("STAT|OK|0"),
                                  data_test::bar("NUMBER|502"), data_test::bar("STAT|OK|0")});
        ASSERT_TRUE(QDir().mkpath(data + "/Table"));
        finaliser = std::make_unique<norvik::SaleFinaliser>(*calc, *dm, services, *clerk, *tenders, sale, *store,
                                                            dir.path() + "/state");
        finaliser->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)); };
        finaliser->Print = [this](const norvik::SaleView &, const QString &, int) {
            events << "receipt";
            return true;
        };
        main = makeMain(grid);
        tables = std::make_unique<norvik::TTableActions>(*main);
        menuActions = std::make_unique<norvik::TMenuActions>(*main);
        grid.AnswerGate(*main);
        main->ResetForNewSale();
        offers = std::make_unique<norvik::TPosOffer>(*dm, state, till.Clock, *store, sale);
    }
    // The players reset what they built over these first.
    void TearDownScenarioBooks()
    {
        offers.reset();
        menuActions.reset();
        tables.reset();
        main.reset();
        finaliser.reset();
        SaleBooksTest::TearDown();
    }

    // One setting of the scenario ("name=value"); "driver" and "form" name the players that leave it out.
    void apply(const QString &setting)
    {
        const QString name = setting.section('=', 0, 0), value = setting.section('=', 1);
        const bool on = value == "1";
        if (name == "cheques")
            ini->AcceptCheques.SetValue(on);
        else if (name == "vouchers")
            ini->VouchDoll.SetValue(on);
        else if (name == "vip") {
            ini->VIPSales.SetValue(on);
            offers->VIPOfferSeen = on;
        } else if (name == "table") {
            main->SetTableName(value);
        } else if (name == "tableclean") {
            ini->TableClean.SetValue(on);
        } else if (name == "kpdelay") {
            store->SetKPDelay(on);
        } else if (name == "partpay") {
            ini->AllowPartPay.SetValue(on);
        } else if (name == "split") {
            store->SetSplitSales(on);
        } else if (name != "driver" && name != "form") {
            FAIL() << "unknown setting " << setting.toStdString();
        }
    }

    // A line of the scenario rung up and the sale totalled.
    void addLine(const char *code, const char *price, int qty)
    {
        norvik::test::ringLine(sale, code, norvik::Currency::parse(price), qty);
        main->CalcTotals();
    }

    std::unique_ptr<norvik::SaleFinaliser> finaliser;
    norvik::test::SaleEventScript grid;
    norvik::test::SaleEventScript *script = &grid;
    std::unique_ptr<norvik::TPosMain> main;
    std::unique_ptr<norvik::TTableActions> tables;
    std::unique_ptr<norvik::TMenuActions> menuActions;
    std::unique_ptr<norvik::TPosOffer> offers;
    norvik::TPosShopper shopper;
    // What the payment did, in order: the receipts (and what the player's seams record).
    QStringList events;
};

} // namespace sale_test
