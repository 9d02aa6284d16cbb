#pragma once

// Payment scenarios played through the checkout's one Total (TCheckout::Total): the sale's lines,
// the settings, the steps as saledrv commands (of "TCheckout", "TSplitLists" and the shopper's
// "TPosShopper.SetAccount") with what each answers, and the rows booked. Every player plays every
// row but those marked form=0. The in-process table test runs each step on the object; the saledrv
// test sends the same commands to the program and reads the same rows back from the DBF files, the
// table's status from the server's table plan, the dockets from the kitchen printer's spool and the
// drawer kicks from the drawer printer's; the payment form's test plays them on the real payment
// form (StartSale and Total as the sales form's Total, the steps between on the form while it is
// up).
//
// The till has cards 1 "VISA" and 2 "AMEX" and a clerk who may choose the tender (no compulsory
// tender). A step "answer|v" queues v for the next question or permission gate (as saledrv's own command).
// "TCheckout.StartSale" is the sales form's Total: "true" once its payment began ("false" when it
// ended before), then the steps are the clerk's at the payment form until "TCheckout.Pay|n" passes
// the checks at OK (it answers how the Total ended: "Booked", "Part paid"), "TCheckout.CancelPayment"
// ("Cancelled"), "TCheckout.StartAmount|PartPay|amount" (the "Part Payment" tender: its answer,
// then its own tender) or "TCheckout.Split" (the split dialog: the "TSplitLists" steps that follow
// move the lines, "TSplitLists.Accept" takes them; the part paid now has its own tender, then the
// rest is at the tender again). A Total ("TCheckout.Total|FromSalesScreen") asks "Tender" instead: "Paid"
// takes the payment as it begins (its cash prefilled), "PartPay" asks "Part Pay: How Much?" (taken
// as cash), "Cancelled" leaves it.
// Rows booked: per POSHEAD row "TR_TYPE INVTOTAL change CHANGE_AMT out CASHOUT" and the tenders
// holding an amount as "KEY=amount" in catalogue order; per POSLINE row "CODE QTY LINETOT". Beside
// them the drawer kicks, the table's status and the kitchen dockets (a Total sends the sale's items
// when it starts, or after payment when kitchen printing waits for it).

#include "core/base/Currency.h"
#include "till/foundation/TenderCatalogue.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace norvik::test {

// A number of a DBF row to the places given.
inline QString checkoutNumber(const QString &text, int places = 2)
{
    const std::string plain = text.trimmed().toStdString();
    return QString::fromStdString((plain.empty() ? Currency() : Currency::parse(plain)).toFixed(places));
}

// A POSHEAD row as the scenarios write it; the tenders are read through the catalogue.
inline QString checkoutHeadRow(const QHash<QString, QString> &row)
{
    QString text = row.value("TR_TYPE").trimmed() + ' ' + checkoutNumber(row.value("INVTOTAL")) + " change " +
                   checkoutNumber(row.value("CHANGE_AMT")) + " out " + checkoutNumber(row.value("CASHOUT"));
    for (const TenderEntry &e : TenderCatalogue::Entries) {
        if (!e.HeadAmount)
            continue;
        const QString amount = row.value(QLatin1String(e.HeadAmount)).trimmed();
        if (!amount.isEmpty() && !Currency::parse(amount.toStdString()).isZero())
            text += ' ' + QLatin1String(e.Key) + '=' + checkoutNumber(amount);
    }
    return text;
}

// A POSLINE row as the scenarios write it.
inline QString checkoutLineRow(const QHash<QString, QString> &row)
{
    return row.value("CODE").trimmed() + ' ' + checkoutNumber(row.value("QTY"), 3) + ' ' +
           checkoutNumber(row.value("LINETOT"));
}

// The status last set for Table among the site server requests Sent ("TABLE|store|SET|table||status|...");
// empty when none.
inline QString checkoutTableStatus(const QStringList &Sent, const QString &Table)
{
    QString status;
    for (const QString &request : Sent) {
        const QStringList f = request.split('|');
        if (f.size() > 5 && f[0] == "TABLE" && f[2] == "SET" && f[3] == Table)
            status = f[5];
    }
    return status;
}

// A kitchen docket's items as the scenarios write them: "CODE QTY" per item not sent yet, then
// marked sent, as the kitchen printer sends and marks them (KPQTY).
template <class Sale> QStringList checkoutKitchenLines(Sale &Docket)
{
    QStringList lines;
    for (int i = 1; i <= Docket.LineCount(); ++i) {
        auto &item = Docket.GetItem(i);
        if (item.QTY != item.KPQTY)
            lines << item.CODE.trimmed() + ' ' + QString::fromStdString((item.QTY - item.KPQTY).toFixed(3));
        item.KPQTY = item.QTY;
    }
    return lines;
}

struct CheckoutLine {
    const char *Code;
    const char *Price;
    int Qty;
};

struct CheckoutStep {
    const char *Command;
    const char *Answer;
};

struct CheckoutScenario {
    const char *Name;
    // "name=value" settings: cheques (Options "Accept Cheques"), vouchers (Options "VouchDoll"),
    // vip (Options "VIP Sales" with a VIP offer seen: the sale's items are in a VIP offer's group),
    // partpay (Options "AllowPartPay"), split (Options "SplitSales"), table (the sale's table; unset:
    // over the counter), tableclean (Options "TableClean"), kpdelay (kitchen printing waits for
    // payment); form=0: the payment form's player leaves it out (the row's comment says why).
    // Empty: defaults.
    const char *Settings;
    std::vector<CheckoutLine> Lines;
    std::vector<CheckoutStep> Steps;
    QStringList HeadRows;
    QStringList LineRows;
    // Drawer kicks expected.
    int Drawer;
    // The status the till last set for the sale's table (TableClean: "C"); empty: none set.
    QString TableStatus;
    // The kitchen dockets sent, a "CODE QTY" line per item; empty: none.
    QStringList Kitchen;
};

inline const std::vector<CheckoutScenario> &CheckoutScenarios()
{
    static const std::vector<CheckoutScenario> table = {
        {"CashExact",
         "",
         {{"APPLE", "3.00", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Mode", "Sale"},
          {"TCheckout.Offered", "CASH,CHEQUE,CARD1,CARD2,VOUCHER"},
          {"TCheckout.SetAmount|CASH|3.00", "Taken"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 3.00 change 0.00 out 0.00 CASH=3.00"},
         {"APPLE 1.000 3.00"},
         1,
         "",
         {"APPLE 1.000"}},
        // A sale without lines: its Total begins no payment (on the window it opens the miscellaneous
        // payments, which the clerk cancels: the Total is cancelled), and there is no payment to pay
        // or cancel: nothing booked, no drawer.
        {"EmptySaleRefused",
         "",
         {},
         {{"TCheckout.StartSale", "false"},
          {"TCheckout.Total|true", "Cancelled"},
          {"TCheckout.Pay|1", "Refused: No payment under way"},
          {"TCheckout.CancelPayment", "Refused: No payment under way"}},
         {},
         {},
         0,
         "",
         {}},
        // A tender typed while no payment is under way begins none. form=0: the window has no tender
        // field outside the payment form.
        {"TenderTypedWithoutAPayment",
         "form=0",
         {},
         {{"TCheckout.SetAmount|CASH|5.00", "Taken"},
          {"TCheckout.Pay|1", "Refused: No payment under way"},
          {"TCheckout.CancelPayment", "Refused: No payment under way"}},
         {},
         {},
         0,
         "",
         {}},
        // Cash is rounded to 5 cents: 4.48 is paid as 4.50.
        {"CashWithChangeAndRounding",
         "",
         {{"PEAR", "2.24", 2}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Amount|CASH", "4.50"},
          {"TCheckout.SetAmount|CASH|10.00", "Taken"},
          {"TCheckout.Balance", "change 5.50 ok"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 4.48 change 5.50 out 0.00 CASH=10.00"},
         {"PEAR 2.000 4.48"},
         1,
         "",
         {"PEAR 2.000"}},
        {"Card",
         "",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.SetAmount|CASH|0", "Taken"},
          {"TCheckout.SetAmount|CARD1|7.50", "Taken"},
          {"answer|true", ""},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 7.50 change 0.00 out 0.00 CARD1=7.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        {"SplitCashAndCard",
         "",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.SetAmount|CASH|5.00", "Taken"},
          {"TCheckout.SetAmount|CARD2|2.50", "Taken"},
          {"TCheckout.Balance", "change 0.00 ok"},
          {"answer|true", ""},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=5.00 CARD2=2.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        // The card and cash split the real window plays in the day's flow (till_day_flow_test.py reads
        // this scenario's rows): cash moved to the card, 5.00 on the card, $5 cash.
        {"SplitOnTheDayFlowItems",
         "",
         {{"1001", "2.50", 1}, {"1002", "4.95", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Amount|CASH", "7.45"},
          {"TCheckout.SetAmount|CASH|0", "Taken"},
          {"TCheckout.SetAmount|CARD1|5.00", "Taken"},
          {"TCheckout.SetAmount|CASH|5.00", "Taken"},
          {"TCheckout.Balance", "change 2.55 ok"},
          {"answer|true", ""},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 7.45 change 2.55 out 0.00 CASH=5.00 CARD1=5.00"},
         {"1001 1.000 2.50", "1002 1.000 4.95"},
         1,
         "",
         {"1001 1.000", "1002 1.000"}},
        // The bill split in two at the tender: the apple moved to the part paid now, paid by its own
        // tender and booked; the pear left on the sale, at the tender again and booked.
        {"SplitBillPaidInTwoParts",
         "",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Split", ""},
          {"TSplitLists.Select|Later|0", "0"},
          {"TSplitLists.Drop|Later|Now", "false"},
          {"TSplitLists.Accept", "1"},
          {"TCheckout.Amount|CASH", "3.00"},
          {"TCheckout.Pay|1", "Booked"},
          {"TCheckout.Amount|CASH", "4.50"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 3.00 change 0.00 out 0.00 CASH=3.00", "PUR 4.50 change 0.00 out 0.00 CASH=4.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         2,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        // The "Part Payment" tender (listed with part payments allowed): too much is refused and ends
        // the Total; the card of a part payment is confirmed as a sale's.
        {"PartPayThenTheRest",
         "partpay=1",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.StartAmount|PartPay|9.00", "A part payment may not be more than the amount due."},
          {"TCheckout.StartSale", "true"},
          {"TCheckout.StartAmount|PartPay|2.00", ""},
          {"TCheckout.Offered", "CASH,CHEQUE,CARD1,CARD2,VOUCHER"},
          {"TCheckout.SetAmount|CASH|0", "Taken"},
          {"TCheckout.SetAmount|CARD1|2.00", "Taken"},
          {"TCheckout.Pay|1", "Refused: Not confirmed"},
          {"answer|true", ""},
          {"TCheckout.Pay|1", "Part paid"},
          {"TCheckout.StartSale", "true"},
          {"TCheckout.Amount|CASH", "5.50"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=5.50 CARD1=2.00"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50", "PPCARD1 0.000 0.00", "PPCASH 0.000 0.00"},
         2,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        // Part payments not allowed: the tender does not take one, asked at a Total's tender (the
        // Total cancelled) or as the "Part Payment" tender (refused, the tender stays).
        {"PartPayNotAllowed",
         "partpay=0",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"answer|PartPay", ""},
          {"TCheckout.Total|true", "Cancelled"},
          {"TCheckout.StartSale", "true"},
          {"TCheckout.StartAmount|PartPay|2.00", "Refused: Part payment is not allowed"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=7.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        // Split sales off: no split, and so no part payment before the first one (it comes with the
        // split shown); the tender stays.
        {"SplitSalesOff",
         "partpay=1;split=0",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Split", "Refused: Split sales are not allowed"},
          {"TCheckout.StartAmount|PartPay|2.00", "Refused: Part payment is not allowed"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=7.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        {"RefundOfANegativeTotal",
         "",
         {{"APPLE", "3.00", -1}},
         {{"answer|true", ""},
          {"TCheckout.StartSale", "true"},
          {"TCheckout.Mode", "Refund"},
          {"TCheckout.Offered", "CASH,CHEQUE,CARD1,CARD2,VOUCHER"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR -3.00 change 0.00 out 0.00 CASH=-3.00"},
         {"APPLE -1.000 -3.00"},
         1,
         "",
         {"APPLE -1.000"}},
        // The refund the real window pays out in the day's flow (till_day_flow_test.py reads this
        // scenario's rows; there the clerk's refund key gives refund mode, here the gate).
        {"RefundOnTheDayFlowItems",
         "",
         {{"1002", "4.95", -1}},
         {{"answer|true", ""},
          {"TCheckout.StartSale", "true"},
          {"TCheckout.Mode", "Refund"},
          {"TCheckout.Amount|CASH", "4.95"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR -4.95 change 0.00 out 0.00 CASH=-4.95"},
         {"1002 -1.000 -4.95"},
         1,
         "",
         {"1002 -1.000"}},
        {"RefundRefusedAtTheGate",
         "",
         {{"APPLE", "3.00", -1}},
         {{"answer|false", ""}, {"TCheckout.StartSale", "false"}},
         {},
         {},
         0,
         "",
         {"APPLE -1.000"}},
        // A layby of the shopper chosen (A1): a deposit of 10.00 on the 30.00 sale, paid in cash.
        {"LaybyDeposit",
         "",
         {{"APPLE", "30.00", 1}},
         {{"TPosShopper.SetAccount|A1", ""},
          {"TCheckout.StartSale", "true"},
          {"TCheckout.StartAmount|Layby|10.00", ""},
          {"TCheckout.Mode", "Layby"},
          {"TCheckout.Offered", "CASH,CHEQUE,CARD1,CARD2,VOUCHER"},
          {"TCheckout.Amount|CASH", "10.00"},
          {"TCheckout.Balance", "change 0.00 ok"},
          {"TCheckout.Pay|1", "Booked"},
          {"TPosShopper.SetAccount|", ""}},
         {"LBY 30.00 change 0.00 out 0.00 CASH=10.00"},
         {"APPLE 1.000 30.00"},
         1,
         "",
         {"APPLE 1.000"}},
        // Without a frequent shopper the layby is refused and the sale is paid as a sale.
        {"LaybyDepositNeedsAShopper",
         "",
         {{"APPLE", "30.00", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.StartAmount|Layby|10.00",
           "A layby needs its customer: choose the frequent shopper it is for."},
          {"TCheckout.Mode", "Sale"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 30.00 change 0.00 out 0.00 CASH=30.00"},
         {"APPLE 1.000 30.00"},
         1,
         "",
         {"APPLE 1.000"}},
        {"VipCustomer",
         "vip=1",
         {{"APPLE", "3.00", 1}},
         {{"answer|true", ""},
          {"TCheckout.StartSale", "true"},
          {"TCheckout.Vip", "true"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 3.00 change 0.00 out 0.00 CASH=3.00"},
         {"APPLE 1.000 3.00"},
         1,
         "",
         {"APPLE 1.000"}},
        {"TotalPaidAsItBegins",
         "",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"answer|Paid", ""}, {"TCheckout.Total|true", "Paid"}, {"TSell.LineCount", "0"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=7.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        {"TotalCancelledAtTheTender",
         "",
         {{"APPLE", "3.00", 1}},
         {{"answer|Cancelled", ""}, {"TCheckout.Total|true", "Cancelled"}, {"TSell.LineCount", "1"}},
         {},
         {},
         0,
         "",
         {"APPLE 1.000"}},
        // The second Total sends nothing new to the kitchen.
        {"TotalTakesAPartPaymentThenTheRest",
         "partpay=1",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"answer|PartPay", ""},
          {"answer|2.00", ""},
          {"TCheckout.Total|true", "PartPaid"},
          {"TSell.LineCount", "2"},
          {"answer|Paid", ""},
          {"TCheckout.Total|true", "Paid"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=7.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50", "PPCASH 0.000 0.00", "PPCASH 0.000 0.00"},
         2,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        // A Total cancelled at the tender, then paid: the items went to the kitchen once.
        {"TotalCancelledThenPaid",
         "",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"answer|Cancelled", ""},
          {"TCheckout.Total|true", "Cancelled"},
          {"answer|Paid", ""},
          {"TCheckout.Total|true", "Paid"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=7.50"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        {"QuickCash",
         "",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"TCheckout.QuickPay|5", "Short"}, {"TCheckout.QuickPay|5", "Booked"}},
         {"PUR 7.50 change 2.50 out 0.00 CASH=10.00"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        // Not only the recent items; the cancel right at the gate; sure.
        {"CancelTheWholeSale",
         "",
         {{"APPLE", "3.00", 1}},
         {{"answer|false", ""},
          {"answer|true", ""},
          {"answer|true", ""},
          {"TCheckout.CancelSale", "Sale"},
          {"TSell.LineCount", "0"}},
         {},
         {},
         0,
         "",
         {}},
        {"OverTenderedCardIsRefused",
         "",
         {{"APPLE", "3.00", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.SetAmount|CASH|0", "Taken"},
          {"TCheckout.SetAmount|CARD1|5.00", "Taken"},
          {"TCheckout.Pay|1", "Refused: Over Tendering NOT Allowed"},
          {"TCheckout.SetAmount|CARD1|3.00", "Taken"},
          {"answer|true", ""},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 3.00 change 0.00 out 0.00 CARD1=3.00"},
         {"APPLE 1.000 3.00"},
         1,
         "",
         {"APPLE 1.000"}},
        // The checks at OK: one card only, and a card the clerk does not confirm is not taken.
        {"CardsRefusedAtOK",
         "",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.SetAmount|CASH|0", "Taken"},
          {"TCheckout.SetAmount|CARD1|5.00", "Taken"},
          {"TCheckout.SetAmount|CARD2|2.50", "Taken"},
          {"TCheckout.Pay|1", "Refused: Not confirmed"},
          {"TCheckout.SetAmount|CARD2|0", "Taken"},
          {"TCheckout.SetAmount|CASH|2.50", "Taken"},
          {"answer|false", ""},
          {"TCheckout.Pay|1", "Refused: Not confirmed"},
          {"answer|true", ""},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 7.50 change 0.00 out 0.00 CASH=2.50 CARD1=5.00"},
         {"APPLE 1.000 3.00", "PEAR 1.000 4.50"},
         1,
         "",
         {"APPLE 1.000", "PEAR 1.000"}},
        {"TenderNotOfferedInTheMode",
         "cheques=0;vouchers=0",
         {{"APPLE", "3.00", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Offered", "CASH,CARD1,CARD2"},
          {"TCheckout.SetAmount|CHEQUE|3.00", "NotOffered"},
          {"TCheckout.SetAmount|ROOM|3.00", "NotOffered"},
          {"TCheckout.Amount|CHEQUE", "0.00"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 3.00 change 0.00 out 0.00 CASH=3.00"},
         {"APPLE 1.000 3.00"},
         1,
         "",
         {"APPLE 1.000"}},
        // Price x quantity at and past what the rows hold: the sale's total as a tender (9.2), the
        // line's price (10.4) and quantity (10.3). Past it the payment is refused at OK and nothing
        // is booked; at it, booked whole.
        {"TotalAtTheTenderWidth",
         "",
         {{"APPLE", "9999.99", 100}},
         {{"TCheckout.StartSale", "true"}, {"TCheckout.Pay|1", "Booked"}},
         {"PUR 999999.00 change 0.00 out 0.00 CASH=999999.00"},
         {"APPLE 100.000 999999.00"},
         1,
         "",
         {"APPLE 100.000"}},
        {"TotalPastTheTenderWidth",
         "",
         {{"APPLE", "10000.00", 100}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Pay|1", "Refused: The sale's total of 1000000.00 is more than a sale can hold."},
          {"TCheckout.CancelPayment", "Cancelled"}},
         {},
         {},
         0,
         "",
         {"APPLE 100.000"}},
        {"LargePriceTimesQuantity",
         "",
         {{"APPLE", "90000.00", 200}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Pay|1", "Refused: The sale's total of 18000000.00 is more than a sale can hold."},
          {"TCheckout.CancelPayment", "Cancelled"}},
         {},
         {},
         0,
         "",
         {"APPLE 200.000"}},
        {"PriceAtTheLineWidth",
         "",
         {{"APPLE", "99999.95", 1}},
         {{"TCheckout.StartSale", "true"}, {"TCheckout.Pay|1", "Booked"}},
         {"PUR 99999.95 change 0.00 out 0.00 CASH=99999.95"},
         {"APPLE 1.000 99999.95"},
         1,
         "",
         {"APPLE 1.000"}},
        {"PricePastTheLineWidth",
         "",
         {{"APPLE", "100000.00", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Pay|1", "Refused: Line 1 (1.000 x 100000.00 = 100000.00) is more than a sale line can hold."},
          {"TCheckout.CancelPayment", "Cancelled"}},
         {},
         {},
         0,
         "",
         {"APPLE 1.000"}},
        {"QuantityAtTheLineWidth",
         "",
         {{"APPLE", "0.10", 999999}},
         {{"TCheckout.StartSale", "true"}, {"TCheckout.Pay|1", "Booked"}},
         {"PUR 99999.90 change 0.00 out 0.00 CASH=99999.90"},
         {"APPLE 999999.000 99999.90"},
         1,
         "",
         {"APPLE 999999.000"}},
        {"QuantityPastTheLineWidth",
         "",
         {{"APPLE", "0.10", 1000000}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.Pay|1", "Refused: Line 1 (1000000.000 x 0.10 = 100000.00) is more than a sale line can hold."},
          {"TCheckout.CancelPayment", "Cancelled"}},
         {},
         {},
         0,
         "",
         {"APPLE 1000000.000"}},
        // Cash past the tender's width: refused before the drawer opens, the sale still open and
        // paid after.
        {"CashPastTheTenderWidth",
         "",
         {{"APPLE", "3.00", 1}},
         {{"TCheckout.StartSale", "true"},
          {"TCheckout.SetAmount|CASH|1000000.00", "Taken"},
          {"TCheckout.Pay|1", "Refused: A tender of 1000000.00 is more than a sale can hold."},
          {"TCheckout.SetAmount|CASH|999999.00", "Taken"},
          {"TCheckout.Pay|1", "Booked"}},
         {"PUR 3.00 change 999996.00 out 0.00 CASH=999999.00"},
         {"APPLE 1.000 3.00"},
         1,
         "",
         {"APPLE 1.000"}},
        // A table's sale paid at the Total: the kitchen docket goes when the Total starts, the table
        // is released and, with TableClean, marked for cleaning.
        {"TotalReleasesTheCleanTable",
         "table=12;tableclean=1",
         {{"APPLE", "3.00", 1}},
         {{"answer|Paid", ""}, {"TCheckout.Total|true", "Paid"}, {"TSell.LineCount", "0"}},
         {"PUR 3.00 change 0.00 out 0.00 CASH=3.00"},
         {"APPLE 1.000 3.00"},
         1,
         "C",
         {"APPLE 1.000"}},
        // Kitchen printing waiting for payment: the docket goes after the drawer, before booking.
        {"TotalSendsTheKitchenAfterPayment",
         "table=12;tableclean=1;kpdelay=1",
         {{"APPLE", "3.00", 1}, {"PEAR", "4.50", 2}},
         {{"answer|Paid", ""}, {"TCheckout.Total|true", "Paid"}},
         {"PUR 12.00 change 0.00 out 0.00 CASH=12.00"},
         {"APPLE 1.000 3.00", "PEAR 2.000 9.00"},
         1,
         "C",
         {"APPLE 1.000", "PEAR 2.000"}},
        // Quick cash on a table pays through the whole Total: the table is released as after any Total.
        {"QuickCashReleasesTheTable",
         "table=12;tableclean=1",
         {{"APPLE", "3.00", 1}},
         {{"TCheckout.QuickPay|5", "Booked"}},
         {"PUR 3.00 change 2.00 out 0.00 CASH=5.00"},
         {"APPLE 1.000 3.00"},
         1,
         "C",
         {"APPLE 1.000"}},
        // Paid from the table plan and cancelled at the tender: nothing booked, the table not released.
        {"TotalFromTheTablePlanCancelled",
         "table=12;tableclean=1",
         {{"APPLE", "3.00", 1}},
         {{"answer|Cancelled", ""}, {"TCheckout.Total|false", "Cancelled"}},
         {},
         {},
         0,
         "",
         {"APPLE 1.000"}},
    };
    return table;
}

} // namespace norvik::test
