/*
 * Makes the bookkeeping object callable by name: BindCalc fills the driver's TCalc table with
 * operations and members that take and return text. Each operation pairs its parameter names with
 * a lambda that parses the texts, calls the object and turns the result back into text, empty
 * where there is none. Bookings on the summary table are wrapped by framed, the others by plain.
 * The global PosCalc and PosSell are looked up at each call and not while binding, so the lambdas
 * follow whichever object is current, and a missing one is reported as a DriverError.
 */
#include "CalcBindings.h"

#include "CliConfig.h"
#include "KavCalcs.h"
#include "KavClerk.h"
#include "KavData.h"
#include "KavStore.h"
#include "PosMoney.h"
#include "SaleFinalise.h"
#include "KavSellItem.h"
#include "SaleDriver.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// Reached through every operation that needs the object, so a call made too early gives a driver
// message instead of a null dereference.
TCalc &calc()
{
    if (!PosCalc)
        throw DriverError(QStringLiteral("there is no bookkeeping object (TCalc)"));
    return *PosCalc;
}

// Quantities are parsed with this as well as money, so both follow the text rules of Currency.
Currency amount(const QString &text) { return DriverValue::parse<Currency>(text); }
int number(const QString &text) { return DriverValue::parse<int>(text); }

// A booking on the sales-summary table, in its own frame (checked, opened and closed).
Operation framed(const char *name, QStringList params, std::function<QString(const QStringList &)> book)
{
    // Built once at binding, for example "TCalc.AddGST", and copied into the lambda, which
    // outlives this call.
    const QString caller = QStringLiteral("TCalc.") + QLatin1String(name);
    return {std::move(params), [caller, book](const QStringList &a) {
                QString result;
                // WithTrSum is given a callable without a result, so the text comes out through
                // the captured local. The arguments are parsed inside the frame, which means that
                // a malformed amount is raised while WithTrSum is running.
                calc().WithTrSum(caller, [&] { result = book(a); });
                return result;
            }};
}

// A fixed row of one amount.
Operation fixed(const char *name, void (TCalc::*add)(Currency))
{
    // The member pointer is copied into the lambda and joined to the current object only when the
    // operation runs.
    return framed(name, {QStringLiteral("Amount")}, [add](const QStringList &a) {
        (calc().*add)(amount(a[0]));
        return QString();
    });
}

SaleFinaliser &finaliser()
{
    // A Finaliser that is unset and one that throws logic_error end in the same driver message.
    // Exceptions of other kinds pass through unchanged.
    try {
        if (!calc().Finaliser)
            throw std::logic_error("no finaliser");
        return calc().Finaliser();
    } catch (const std::logic_error &) {
        throw DriverError(QStringLiteral("the sale engine is not started"));
    }
}

// Adds no WithTrSum frame: the call goes straight to the lambda.
Operation plain(QStringList params, std::function<QString(const QStringList &)> call)
{
    return {std::move(params), std::move(call)};
}

} // namespace

// The order of the parameter names is the contract: a[0] is the first name, a[1] the second. When
// a parameter is added or moved, the names and the indexes in the lambda have to change together.
void BindCalc(SaleDriver &driver)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TCalc"));
    // One row is enough to add another booking of this shape, provided that the method takes a
    // single Currency and returns nothing.
    const std::pair<const char *, void (TCalc::*)(Currency)> fixedRows[] = {
        {"AddCashSale", &TCalc::AddCashSale},
        {"AddCashInDrawer", &TCalc::AddCashInDrawer},
        {"AddCard1", &TCalc::AddCard1},
        {"AddCard2", &TCalc::AddCard2},
        {"AddCard3", &TCalc::AddCard3},
        {"AddCard4", &TCalc::AddCard4},
        {"AddCard5", &TCalc::AddCard5},
        {"AddCard6", &TCalc::AddCard6},
        {"AddChequeInDrawer", &TCalc::AddChequeInDrawer},
        {"AddRoomCharge", &TCalc::AddRoomCharge},
        {"AddFSDollarsUsed", &TCalc::AddFSDollarsUsed},
        {"AddVouchersSold", &TCalc::AddVouchersSold},
        {"AddVouchersRedeemed", &TCalc::AddVouchersRedeemed},
        {"AddCashOut", &TCalc::AddCashOut},
        {"AddMediaChange", &TCalc::AddMediaChange},
        {"AddLaybyPayments", &TCalc::AddLaybyPayments},
        {"AddShopperDeposits", &TCalc::AddShopperDeposits},
        {"AddGSTReturns", &TCalc::AddGSTReturns},
    };
    // The array is gone when BindCalc returns; that is harmless because fixed copies the member
    // pointer and framed turns the name into a QString.
    for (const auto &[name, add] : fixedRows)
        t.operations[QLatin1String(name)] = fixed(name, add);

    t.operations["AddGST"] = framed("AddGST", {"Tax", "TaxedExTax", "TaxFree"}, [](const QStringList &a) {
        // The braces make one argument out of the three amounts, so their order here has to match
        // the fields of that type.
        calc().AddGST({amount(a[0]), amount(a[1]), amount(a[2])});
        return QString();
    });
    t.operations["FindOrAddTrSum"] =
        framed("FindOrAddTrSum", {"Categ", "Numbr", "Descrip"}, [](const QStringList &a) {
            return DriverValue::text(calc().FindOrAddTrSum(a[0], a[1], a[2]));
        });
    t.operations["AddToTrSum"] = framed(
        "AddToTrSum", {"Categ", "Numbr", "Descrip", "Tax", "Amount", "Qty"}, [](const QStringList &a) {
            // AddToTrSum is not told the category or number, so the row has to be found or added
            // first, within the same frame. The description is left empty in this step and handed
            // over in the next.
            calc().FindOrAddTrSum(a[0], a[1], QString());
            calc().AddToTrSum(a[2], amount(a[3]), amount(a[4]), amount(a[5]));
            return QString();
        });
    t.operations["LocateTrSum"] = framed("LocateTrSum", {"Categ", "Numbr"}, [](const QStringList &a) {
        return DriverValue::text(calc().LocateTrSum(a[0], a[1]));
    });
    t.operations["AddDepartmentSale"] =
        framed("AddDepartmentSale", {"Dept", "Tax", "Amount", "Qty"}, [](const QStringList &a) {
            // Department, group, discount rate and hour are parsed as whole numbers, so other text
            // fails before the booking is called.
            calc().AddDepartmentSale(number(a[0]), amount(a[1]), amount(a[2]), amount(a[3]));
            return QString();
        });
    t.operations["AddGroupSale"] =
        framed("AddGroupSale", {"Group", "Tax", "Amount", "Qty"}, [](const QStringList &a) {
            calc().AddGroupSale(number(a[0]), amount(a[1]), amount(a[2]), amount(a[3]));
            return QString();
        });
    t.operations["AddDiscount"] =
        framed("AddDiscount", {"DiscRate", "Discount", "Qty"}, [](const QStringList &a) {
            calc().AddDiscount(number(a[0]), amount(a[1]), amount(a[2]));
            return QString();
        });
    t.operations["AddOffer"] =
        framed("AddOffer", {"OfferID", "OfferName", "OfferDiscount"}, [](const QStringList &a) {
            calc().AddOffer(a[0], a[1], amount(a[2]));
            return QString();
        });
    t.operations["AddTimeOfDay"] =
        framed("AddTimeOfDay", {"Hour", "Amount", "Qty"}, [](const QStringList &a) {
            calc().AddTimeOfDay(number(a[0]), amount(a[1]), amount(a[2]));
            return QString();
        });
    t.operations["AddClerkSale"] =
        framed("AddClerkSale", {"Clerk", "Amount", "Qty", "Discount"}, [](const QStringList &a) {
            // The clerk is passed on as text, unlike the department and group numbers, so leading
            // zeros are kept.
            calc().AddClerkSale(a[0], amount(a[1]), amount(a[2]), amount(a[3]));
            return QString();
        });
    t.operations["UpdatePurchaseItemHistory"] =
        framed("UpdatePurchaseItemHistory", {}, [](const QStringList &) {
            calc().UpdatePurchaseItemHistory();
            return QString();
        });

    // From here on the operations use plain, so a method that needs the summary table open gets no
    // frame from this binding.
    t.operations["WritePosHead"] = plain({"LaybyAcc", "Comment"}, [](const QStringList &a) {
        calc().WritePosHead(a[0], a[1]);
        return QString();
    });
    t.operations["WritePosLines"] = plain({}, [](const QStringList &) {
        calc().WritePosLines();
        return QString();
    });
    t.operations["AddMemoHead"] = plain({"Comment", "Customer"}, [](const QStringList &a) {
        calc().AddMemoHead(a[0], a[1]);
        return QString();
    });
    t.operations["OpenDrawer"] = plain({}, [](const QStringList &) {
        calc().OpenDrawer();
        return QString();
    });
    t.operations["WriteOpenDrawerHead"] = plain({}, [](const QStringList &) {
        calc().WriteOpenDrawerHead();
        return QString();
    });
    t.operations["PaidOut"] = plain({"Amount"}, [](const QStringList &a) {
        calc().PaidOut(amount(a[0]));
        return QString();
    });
    t.operations["NoSale"] = plain({}, [](const QStringList &) {
        calc().NoSale();
        return QString();
    });
    t.operations["VoidItem"] = plain({"Line"}, [](const QStringList &a) {
        if (!PosSell)
            throw DriverError(QStringLiteral("there is no current sale (TSell)"));
        const int n = number(a[0]);
        // Lines count from 1 and the last one is included: with three lines, 1 to 3 pass while 0
        // and 4 are refused before GetItem is asked.
        if (n < 1 || n > PosSell->LineCount())
            throw DriverError(QStringLiteral("there is no line %1").arg(n));
        calc().VoidItem(PosSell->GetItem(n));
        return QString();
    });
    t.operations["CancelSale"] = plain({}, [](const QStringList &) {
        calc().CancelSale();
        return QString();
    });
    t.operations["ToggleRefund"] = plain({}, [](const QStringList &) {
        calc().ToggleRefund();
        return QString();
    });

    t.operations["LineDiscount"] = plain({"Line"}, [](const QStringList &a) {
        if (!PosSell)
            throw DriverError(QStringLiteral("there is no current sale (TSell)"));
        const int n = number(a[0]);
        if (n < 1 || n > PosSell->LineCount())
            throw DriverError(QStringLiteral("there is no line %1").arg(n));
        // LineDiscount is static: it needs a current sale but no bookkeeping object, hence no
        // calc() here.
        return DriverValue::text(TCalc::LineDiscount(PosSell->GetItem(n)));
    });
    // This and the next four operations call static functions, so they also work before PosCalc
    // exists.
    t.operations["MaskedCardNumber"] =
        plain({"Number"}, [](const QStringList &a) { return TCalc::MaskedCardNumber(a[0]); });
    t.operations["TimeNumber"] =
        plain({"Hour"}, [](const QStringList &a) { return TCalc::TimeNumber(number(a[0])); });
    t.operations["TimeDescription"] =
        plain({"Hour"}, [](const QStringList &a) { return TCalc::TimeDescription(number(a[0])); });
    t.operations["OfferNumber"] =
        plain({"OfferID"}, [](const QStringList &a) { return DriverValue::text(TCalc::OfferNumber(a[0])); });
    t.operations["DiscountNumber"] = plain({"DiscRate"}, [](const QStringList &a) {
        return DriverValue::text(TCalc::DiscountNumber(number(a[0])));
    });

    const std::pair<const char *, Currency TCalc::*> totals[] = {
        {"SoldValue", &TCalc::SoldValue},
        {"SoldQty", &TCalc::SoldQty},
        {"RefundValue", &TCalc::RefundValue},
        {"RefundQty", &TCalc::RefundQty},
    };
    // The explicit reference return type gives the driver the live total; without it the lambda
    // would return a copy. Member is captured by an initialiser because C++17 lambdas cannot
    // capture a structured binding directly.
    for (const auto &[name, member] : totals)
        t.members[QLatin1String(name)] =
            SaleDriver::valueField<Currency>([member = member]() -> Currency & { return calc().*member; });
    t.operations["FinaliseSale"] = plain({"Copies"}, [](const QStringList &a) {
        const SaleFinaliser::Result r = finaliser().FinaliseSale(number(a[0]));
        // Failed leaves the switch and shares the final return, so any value not listed is also
        // reported as failed. A pending sale with the reason "no link" reads "Pending: no link".
        switch (r.Answer) {
        case SaleFinaliser::Outcome::Booked:
            return QStringLiteral("Booked");
        case SaleFinaliser::Outcome::Pending:
            return QStringLiteral("Pending: ") + r.Reason;
        case SaleFinaliser::Outcome::Failed:
            break;
        }
        return QStringLiteral("Failed: ") + r.Reason;
    });
    t.operations["ResumePending"] = plain({}, [](const QStringList &) {
        // Several results become one line parted by "; ", and an empty list gives an empty text.
        return finaliser().ResumePending().join(QStringLiteral("; "));
    });
    // Asked of the writer at each read and offered read-only, so a script can watch the count but
    // not reset it.
    t.members["Overflows"] = SaleDriver::readOnlyField<int>([] { return calc().Writer().Overflows(); });
}

} // namespace norvik
