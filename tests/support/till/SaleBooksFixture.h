#pragma once

// The data module of DataTest with the sale's bookkeeping wired up: tender totals, the current sale
// and a TCalc booking it at 2025-03-04 14:05:09, with clerk 7 ("ANN") signed on when asked, and a
// sale controller over them. Header only: the tests that use it include the foundation's test folder.

#include "DataTestSupport.h"
#include "FakeCollaborators.h"
#include "SaleEventScript.h"

#include "till/sale/items/KavMain.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/values/SaleDataSource.h"
#include "till/sale/values/TextSalesView.h"

#include <memory>

namespace sale_test {

class SaleBooksTest : public data_test::DataTest {
protected:
    // The extra fields of clerk 7's sales-summary row and its option rights (empty: the rights an
    // older version gave, as are its report rights); signOn false leaves the till without a clerk and the table without the row.
    void SetUpBooks(bool signOn = true, const QString &options = {},
                    const std::vector<std::pair<QString, QString>> &clerkFields = {})
    {
        DataTest::SetUp();
        makeDM();
        if (signOn) {
            std::vector<std::pair<QString, QString>> row{{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ANN"}};
            row.insert(row.end(), clerkFields.begin(), clerkFields.end());
            data_test::addRow(dm->tTrSum, row);
            ini->SetClerkOptions("100    7", options.isEmpty() ? QString::fromLatin1(norvik::ClerkRights::OlderOptions)
                                                              : options);
            ini->SetClerkReports("100    7", QString::fromLatin1(norvik::ClerkRights::OlderReports));
        }
        clerk = std::make_unique<norvik::TPosClerk>(*dm, *ini, *store);
        if (signOn)
            clerk->SetClerk("7");
        tenders = std::make_unique<norvik::TPosMoney>(*ini);
        wire(sale);
        calc = std::make_unique<norvik::TCalc>(*dm, *ini);
        calc->Services = &services;
        calc->Store = store.get();
        calc->Clerk = clerk.get();
        calc->Money = tenders.get();
        calc->Sell = &sale;
        calc->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(14, 5, 9)); };
    }
    void TearDown() override
    {
        calc.reset();
        tenders.reset();
        clerk.reset();
        DataTest::TearDown();
    }

    // A sale on this fixture's tenders, clerk and settings.
    void wire(norvik::TSell &s)
    {
        s.Tenders = tenders.get();
        s.Clerk = clerk.get();
        s.Ini = ini.get();
        s.Store = store.get();
        s.Services = &services;
    }

    // A sale controller over this fixture's sale, tenders, settings, clerk, bookkeeping, permission
    // gate, kitchen-cancellation sale and data module, as the sale engine hands one its parts, with
    // the collaborators whose hooks the test sets.
    std::unique_ptr<norvik::TPosMain> makeMain(norvik::TSalesView &SalesView)
    {
        norvik::TPosMain::TParts parts{.Services = services,
                                       .Sell = sale,
                                       .Money = *tenders,
                                       .Ini = *ini,
                                       .Store = *store,
                                       .Gate = gate,
                                       .Clerk = *clerk,
                                       .Calc = *calc,
                                       .KitchenCancel = kitchenCancel};
        parts.Data = norvik::SaleDataSource(*dm);
        return std::make_unique<norvik::TPosMain>(nullptr, parts, SalesView, collaborators);
    }

    std::unique_ptr<norvik::TPosClerk> clerk;
    std::unique_ptr<norvik::TPosMoney> tenders;
    norvik::TSell sale;
    std::unique_ptr<norvik::TCalc> calc;
    norvik::TRightGate gate;
    norvik::TSell kitchenCancel;
    norvik::test::FakeCollaborators collaborators;
};

// The books with a sale controller over them, showing on a text view, its events answered by a script.
// The test calls SetUpBooks, wires what it needs, then startController().
class ScriptedSaleTest : public SaleBooksTest {
protected:
    void startController()
    {
        main = makeMain(view);
    }
    void startScript() { view.Restart(*main); }
    void TearDown() override
    {
        main.reset();
        SaleBooksTest::TearDown();
    }

    norvik::test::SaleEventScript view;
    norvik::test::SaleEventScript *script = &view;
    std::unique_ptr<norvik::TPosMain> main;
};

} // namespace sale_test
