// The parts the running till always hands the sale: one missing is a broken rule that names the part
// where it is first needed, never a quiet default (no surcharge, no clerk on the line).
#include "support/till/SaleBooksFixture.h"
#include "support/till/SaleEventScript.h"

#include "core/base/Exceptions.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/TextSalesView.h"

#include <functional>
#include <ostream>

using namespace norvik;

namespace {

struct MissingPart {
    const char *name;
    // Takes the part away, then does what needs it.
    std::function<void(TPosMain &, TSell &)> run;
    const char *error;
};

// Named by their name.
void PrintTo(const MissingPart &c, std::ostream *os)
{
    *os << c.name;
}

// The sale engine's parts as it hands them to a controller, a new sale begun.
class SaleWithParts : public sale_test::ScriptedSaleTest {
protected:
    void SetUp() override
    {
        SetUpBooks();
        startController();
        startScript();
        main->ResetForNewSale();
    }
};

class SaleParts : public SaleWithParts, public ::testing::WithParamInterface<MissingPart> {};

TEST_P(SaleParts, AMissingRequiredPartIsNamedWhereItIsNeeded)
{
    try {
        GetParam().run(*main, sale);
        ADD_FAILURE() << "went on without the part";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Missing, SaleParts,
    ::testing::Values(MissingPart{"DataModuleOfANewSale",
                                  [](TPosMain &main, TSell &) {
                                      main.Data = {};
                                      main.ResetForNewSale();
                                  },
                                  "A new sale without the data module"},
                      MissingPart{"DataModuleOfAParkedTable",
                                  [](TPosMain &main, TSell &) {
                                      main.Data = {};
                                      TTableActions(main).WriteSuspendFile();
                                  },
                                  "A table's transfer file without the data module"},
                      MissingPart{"ClerkOfPartPayments",
                                  [](TPosMain &, TSell &sale) {
                                      sale.Clerk = nullptr;
                                      sale.TendersToPartPays();
                                  },
                                  "Part payments without a clerk"}),
    [](const auto &row) { return std::string(row.param.name); });

// With its parts a new sale goes on, and takes today's surcharge from the data module.
TEST_F(SaleWithParts, ANewSaleTakesTheDaysSurcharge)
{
    dm->tSurcharge.Open();
    dm->tSurcharge.Append();
    dm->tSurcharge.SetAsString("STORE", "???");
    dm->tSurcharge.SetAsDate("DATE", till.Clock.Now().date());
    dm->tSurcharge.SetAsCurrency("PERC", Currency::parse("5"));
    dm->tSurcharge.Post();
    dm->tSurcharge.Close();
    main->ResetForNewSale();
    EXPECT_EQ(state.GetSurchargePercent(), Currency::parse("5"));
    EXPECT_TRUE(state.AppliesSurcharge());
}

} // namespace
