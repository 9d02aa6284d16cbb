// The sale and payment forms refuse to be built without a part they need: the error names the part
// and no window is left on screen.
#include "support/till/SaleHubFixture.h"

#include "till/sale/payment/Checkout.h"
#include "till/screen/payment/DebtorPayment.h"
#include "till/screen/payment/Layby.h"
#include "till/screen/payment/PayMisc.h"
#include "till/screen/payment/Payment.h"
#include "till/screen/payment/PaymentDialog.h"
#include "till/screen/payment/Payout.h"
#include "till/screen/payment/SalesParts.h"
#include "till/screen/sales/Main.h"

#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

using namespace norvik;
using norvik::test::SaleHubTest;

namespace {

// Refuses each payment. The forms under test only have to be constructed, so this just supplies
// the reference that three of the makers pass on.
class NoPayment : public TPaymentDialog {
public:
    int PaySale(bool) override { return Cancelled; }
    bool PayAmount(int) override { return false; }
    bool PayDebtor(Currency) override { return false; }
    int ReceiptCopies() const override { return 1; }
};

// The payment form runs the steps of the checkout it is handed.
using FormMaker =
    std::function<std::unique_ptr<QWidget>(const TSalesParts &, TPaymentDialog &, TCheckout &)>;

// A form's class name, used in test names and failure texts, with the function that builds it. The
// makers share one signature, so each ignores the arguments its form does not take.
struct Form {
    const char *name;
    FormMaker make;
};

const Form Forms[] = {
    {"TfMain",
     [](const TSalesParts &p, TPaymentDialog &, TCheckout &) { return std::make_unique<TfMain>(p); }},
    {"TfPayment",
     [](const TSalesParts &p, TPaymentDialog &, TCheckout &c) { return std::make_unique<TfPayment>(c, p); }},
    {"TfLayby",
     [](const TSalesParts &p, TPaymentDialog &pay, TCheckout &) {
         return std::make_unique<TfLayby>(p, pay);
     }},
    {"TfPayMisc",
     [](const TSalesParts &p, TPaymentDialog &pay, TCheckout &) {
         return std::make_unique<TfPayMisc>(p, pay);
     }},
    {"TfrmDebtorPayment",
     [](const TSalesParts &p, TPaymentDialog &pay, TCheckout &) {
         return std::make_unique<TfrmDebtorPayment>(p, pay);
     }},
    {"TfPayout",
     [](const TSalesParts &p, TPaymentDialog &, TCheckout &) { return std::make_unique<TfPayout>(p); }},
};

// A part's name as the error message must spell it, and the function that empties that one member
// of a set of parts.
struct Part {
    const char *name;
    std::function<void(TSalesParts &)> leaveOut;
};

// Assigning {} leaves the part empty while the other parts stay filled, so the error can come from
// this part alone.
const Part Parts[] = {
    {"SetTableName", [](TSalesParts &p) { p.SetTableName = {}; }},
    {"MainMenu", [](TSalesParts &p) { p.MainMenu = {}; }},
    {"Finaliser", [](TSalesParts &p) { p.Finaliser = {}; }},
    {"Printer", [](TSalesParts &p) { p.Printer = {}; }},
};

// Points into the Forms and Parts arrays, which have static storage and so outlive the test cases.
struct FormPartCase {
    const Form *form;
    const Part *part;
};

// Crosses the two tables: 6 forms by 4 parts give 24 cases. A form or part added to its table is
// covered without further changes.
std::vector<FormPartCase> allCases()
{
    std::vector<FormPartCase> cases;
    for (const Form &form : Forms)
        for (const Part &part : Parts)
            cases.push_back({&form, &part});
    return cases;
}

class FormParts : public SaleHubTest, public ::testing::WithParamInterface<FormPartCase> {
protected:
    // The printer part is a function that returns null. It counts as given, since the forms check
    // for the function and can be built without a printer behind it.
    TSalesParts fullParts()
    {
        TSalesParts parts = SalesPartsOf(*foundation, *sale);
        parts.Printer = [] { return static_cast<TPosPrinter *>(nullptr); };
        return parts;
    }
    // Top-level widgets include hidden ones, so only those that are visible count as windows left
    // on screen.
    static QWidgetList shownWindows()
    {
        QWidgetList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << w;
        return shown;
    }
};

TEST_P(FormParts, RefusedWhenBuiltNamingThePart)
{
    const auto [form, part] = GetParam();
    NoPayment payment;
    const TRightGate gate;
    // The checkout gets the full parts, so that it is built without trouble and the refusal seen
    // later comes from the form itself.
    const std::unique_ptr<TCheckout> checkout = CheckoutOf(fullParts(), gate);
    // With every part the form is built.
    EXPECT_NE(form->make(fullParts(), payment, *checkout), nullptr);
    // A fresh set is taken for each case, so leaving a part out here cannot affect the full sets
    // used above.
    TSalesParts parts = fullParts();
    part->leaveOut(parts);
    // Counted after the complete form above is gone: its unique_ptr is a temporary that ends with
    // that statement. Counting earlier would include its widgets and spoil the comparison.
    const int widgetsBefore = int(QApplication::allWidgets().size());
    try {
        // A form that does get built is dropped at once, and the next line records the failure.
        form->make(parts, payment, *checkout);
        ADD_FAILURE() << form->name << " built without " << part->name;
    } catch (const std::runtime_error &e) {
        // The whole text is compared, so a refusal that names a different part fails as well.
        EXPECT_EQ(std::string(e.what()),
                  std::string("Sales parts: the part \"") + part->name + "\" is not given");
    }
    EXPECT_TRUE(shownWindows().isEmpty());
    // Catches child widgets as well as windows: a constructor that throws half way must not leave
    // behind widgets it had already made.
    EXPECT_EQ(int(QApplication::allWidgets().size()), widgetsBefore);
}

INSTANTIATE_TEST_SUITE_P(EachFormEachPart, FormParts, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<FormPartCase> &row) {
                             // Gives names such as TfMain_Printer. GoogleTest needs them unique
                             // and made of letters, digits and underscores.
                             return std::string(row.param.form->name) + "_" + row.param.part->name;
                         });

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which loads its platform plugin when constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
