/*
 * Registers the bookkeeping operations under the class name TCalc, so that the driver can call
 * them by name with text arguments and get text back. BindCalc fills the table once; the entries
 * that need the sale engine keep a pointer to the till and look the engine up when they are
 * called, so the till must outlive the table, while the engine need not exist yet at binding.
 * Summary-table bookings go through framed(), which runs them inside WithTrSum, and the other
 * calls go through plain(). Finalising takes its own path, through the engine's SaleFinaliser,
 * whose outcome is turned into a text answer.
 */
#include "CalcBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/payment/DrawerEntries.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// The conditional keeps Calc() from being called on a null engine; Need gets the null pointer and
// the message instead. The reference is fetched for each use and not kept between operations.
TCalc &calc(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? &sale->Calc() : nullptr, "there is no bookkeeping object (TCalc)");
}

// Quantities go through amount() just as money does, so they may have decimals; number() is for
// whole numbers such as a department, an hour or a line.
Currency amount(const QString &text) { return DriverValue::parse<Currency>(text); }
int number(const QString &text) { return DriverValue::parse<int>(text); }

// A booking on the sales-summary table, in its own frame (checked, opened and closed).
Operation framed(const DriverTill *d, const char *name, QStringList params,
                 std::function<QString(const QStringList &)> book)
{
    // The name is copied into a QString that the operation holds, so nothing depends on the
    // caller's pointer later. For "AddCard1" it reads "TCalc.AddCard1".
    const QString caller = QStringLiteral("TCalc.") + QLatin1String(name);
    return {std::move(params), [d, caller, book](const QStringList &a) {
                // The answer of book leaves the frame through this local, because the lambda given
                // to WithTrSum returns nothing itself.
                QString result;
                calc(*d).WithTrSum(caller, [&] { result = book(a); });
                return result;
            }};
}

// A fixed row of one amount.
Operation fixed(const DriverTill *d, const char *name, void (TCalc::*add)(Currency))
{
    // The member pointer selects the TCalc method, so one body serves the whole table of fixed
    // rows. These methods return nothing, hence the empty answer.
    return framed(d, name, {QStringLiteral("Amount")}, [d, add](const QStringList &a) {
        (calc(*d).*add)(amount(a[0]));
        return QString();
    });
}

SaleFinaliser &finaliser(const DriverTill &d)
{
    // Two failures end as the same DriverError: a missing engine, thrown just below, and a
    // std::logic_error out of Finaliser(). Only the lookup is inside the try, so an error from the
    // finalising itself is not reworded here.
    try {
        if (!d.Sale())
            throw std::logic_error("no sale engine");
        return d.Sale()->Finaliser();
    } catch (const std::logic_error &) {
        throw DriverError(QStringLiteral("the sale engine is not started"));
    }
}

// The counterpart of framed() for calls that this binding runs outside WithTrSum. The parameter
// names give a[0], a[1] and so on their meaning, so names and indexes must be changed together.
Operation plain(QStringList params, std::function<QString(const QStringList &)> call)
{
    return {std::move(params), std::move(call)};
}

} // namespace

void BindCalc(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *d = &till;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TCalc"));
    // Each name serves twice: as the driver's operation name and, behind "TCalc.", as the caller
    // name for WithTrSum. Only methods that take one Currency and return nothing fit here; the
    // others are bound one by one below.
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
    for (const auto &[name, add] : fixedRows)
        t.operations[QLatin1String(name)] = fixed(d, name, add);

    t.operations["AddGST"] = framed(d, "AddGST", {"Tax", "TaxedExTax", "TaxFree"}, [d](const QStringList &a) {
        // The three amounts fill the braced argument by position: "1.50", "10.00" and "4.00"
        // arrive as tax, taxed without tax and tax free, so their order must stay that of the
        // parameter names.
        calc(*d).AddGST({amount(a[0]), amount(a[1]), amount(a[2])});
        return QString();
    });
    t.operations["FindOrAddTrSum"] =
        framed(d, "FindOrAddTrSum", {"Categ", "Numbr", "Descrip"}, [d](const QStringList &a) {
            return DriverValue::text(calc(*d).FindOrAddTrSum(a[0], a[1], a[2]));
        });
    t.operations["AddToTrSum"] = framed(
        d, "AddToTrSum", {"Categ", "Numbr", "Descrip", "Tax", "Amount", "Qty"}, [d](const QStringList &a) {
            // AddToTrSum takes neither category nor number, so the row has to be found or added
            // first, within the same frame. The description is left empty here and handed to the
            // second call.
            calc(*d).FindOrAddTrSum(a[0], a[1], QString());
            calc(*d).AddToTrSum(a[2], amount(a[3]), amount(a[4]), amount(a[5]));
            return QString();
        });
    t.operations["LocateTrSum"] = framed(d, "LocateTrSum", {"Categ", "Numbr"}, [d](const QStringList &a) {
        return DriverValue::text(calc(*d).LocateTrSum(a[0], a[1]));
    });
    t.operations["AddDepartmentSale"] =
        framed(d, "AddDepartmentSale", {"Dept", "Tax", "Amount", "Qty"}, [d](const QStringList &a) {
            calc(*d).AddDepartmentSale(number(a[0]), amount(a[1]), amount(a[2]), amount(a[3]));
            return QString();
        });
    t.operations["AddGroupSale"] =
        framed(d, "AddGroupSale", {"Group", "Tax", "Amount", "Qty"}, [d](const QStringList &a) {
            calc(*d).AddGroupSale(number(a[0]), amount(a[1]), amount(a[2]), amount(a[3]));
            return QString();
        });
    t.operations["AddDiscount"] =
        framed(d, "AddDiscount", {"DiscRate", "Discount", "Qty"}, [d](const QStringList &a) {
            calc(*d).AddDiscount(number(a[0]), amount(a[1]), amount(a[2]));
            return QString();
        });
    t.operations["AddOffer"] =
        framed(d, "AddOffer", {"OfferID", "OfferName", "OfferDiscount"}, [d](const QStringList &a) {
            calc(*d).AddOffer(a[0], a[1], amount(a[2]));
            return QString();
        });
    t.operations["AddTimeOfDay"] =
        framed(d, "AddTimeOfDay", {"Hour", "Amount", "Qty"}, [d](const QStringList &a) {
            calc(*d).AddTimeOfDay(number(a[0]), amount(a[1]), amount(a[2]));
            return QString();
        });
    t.operations["AddClerkSale"] =
        framed(d, "AddClerkSale", {"Clerk", "Amount", "Qty", "Discount"}, [d](const QStringList &a) {
            calc(*d).AddClerkSale(a[0], amount(a[1]), amount(a[2]), amount(a[3]));
            return QString();
        });
    t.operations["UpdatePurchaseItemHistory"] =
        framed(d, "UpdatePurchaseItemHistory", {}, [d](const QStringList &) {
            calc(*d).UpdatePurchaseItemHistory();
            return QString();
        });

    // From here on the operations use plain(), so the binding opens no summary frame around them.
    t.operations["WritePosHead"] = plain({"LaybyAcc", "Comment"}, [d](const QStringList &a) {
        calc(*d).WritePosHead(a[0], a[1]);
        return QString();
    });
    t.operations["WritePosLines"] = plain({}, [d](const QStringList &) {
        calc(*d).WritePosLines();
        return QString();
    });
    t.operations["AddMemoHead"] = plain({"Comment", "Customer"}, [d](const QStringList &a) {
        calc(*d).AddMemoHead(a[0], a[1]);
        return QString();
    });
    // An open-drawer row is booked only past the gate the misc payment menu's "Open Drawer" asks.
    t.operations["OpenDrawer"] = plain({}, [d](const QStringList &) {
        // Fetched first, so that a missing engine is dealt with before *d->Sale() is dereferenced
        // and before the gate is asked. A refusal is an ordinary answer, "Refused", and returns
        // ahead of the booking.
        TCalc &books = calc(*d);
        if (!TDrawerEntries(*d->Sale()).OpenDrawer())
            return QStringLiteral("Refused");
        books.OpenDrawer();
        return QString();
    });
    t.operations["WriteOpenDrawerHead"] = plain({}, [d](const QStringList &) {
        // The same order as in OpenDrawer: bookkeeping object, gate, then the booking.
        TCalc &books = calc(*d);
        if (!TDrawerEntries(*d->Sale()).OpenDrawer())
            return QStringLiteral("Refused");
        books.WriteOpenDrawerHead();
        return QString();
    });
    t.operations["PaidOut"] = plain({"Amount"}, [d](const QStringList &a) {
        calc(*d).PaidOut(amount(a[0]));
        return QString();
    });
    t.operations["NoSale"] = plain({}, [d](const QStringList &) {
        calc(*d).NoSale();
        return QString();
    });
    t.operations["VoidItem"] = plain({"Line"}, [d](const QStringList &a) {
        TSell &sale = d->CurrentSale();
        const int n = number(a[0]);
        if (n < 1 || n > sale.LineCount())
            throw DriverError(QStringLiteral("there is no line %1").arg(n));
        calc(*d).VoidItem(sale.GetItem(n));
        return QString();
    });
    t.operations["CancelSale"] = plain({}, [d](const QStringList &) {
        calc(*d).CancelSale();
        return QString();
    });
    t.operations["ToggleRefund"] = plain({}, [d](const QStringList &) {
        calc(*d).ToggleRefund();
        return QString();
    });

    t.operations["LineDiscount"] = plain({"Line"}, [d](const QStringList &a) {
        TSell &sale = d->CurrentSale();
        const int n = number(a[0]);
        // The same check from 1 as in VoidItem. LineDiscount is static, so only the current sale
        // is needed here, not the bookkeeping object.
        if (n < 1 || n > sale.LineCount())
            throw DriverError(QStringLiteral("there is no line %1").arg(n));
        return DriverValue::text(TCalc::LineDiscount(sale.GetItem(n)));
    });
    // This entry and the four after it call static TCalc functions and capture nothing, so they
    // answer without a sale engine.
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
    // The init-capture copies the member pointer, since before C++20 a lambda cannot capture a
    // structured binding directly. The explicit reference return type hands out the field itself;
    // without it the lambda would return a copy and a write would not reach TCalc.
    for (const auto &[name, member] : totals)
        t.members[QLatin1String(name)] =
            SaleDriver::valueField<Currency>([d, member = member]() -> Currency & { return calc(*d).*member; });
    t.operations["FinaliseSale"] = plain({"Copies"}, [d](const QStringList &a) {
        const SaleFinaliser::Result r = finaliser(*d).FinaliseSale(number(a[0]));
        // Booked answers a bare word, the other outcomes add the finaliser's reason. Failed leaves
        // the switch by its break, so the return after it ends the function on every remaining
        // path.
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
    t.operations["ResumePending"] = plain({}, [d](const QStringList &) {
        // The finaliser's texts become one line, joined by "; "; an empty list answers an empty
        // string.
        return finaliser(*d).ResumePending().join(QStringLiteral("; "));
    });
    t.members["Overflows"] = SaleDriver::readOnlyField<int>([d] { return calc(*d).Writer().Overflows(); });
}

} // namespace norvik
