/*
 * Keeps the fixed table of tenders and answers lookups into it by key, form code, card number or
 * slot. Each lookup scans the same constant rows and returns a pointer into them, so callers
 * neither own nor free the result. Card rows carry no captions; their names are read from the
 * settings at the time of asking.
 */
#include "TenderCatalogue.h"

#include "KavIni.h"

namespace norvik {

namespace {

using TS = TenderSurcharge;
using TO = TenderOverPay;

// Shared by the six cards, whose drawer amounts therefore land in one summary row.
constexpr SummaryRow creditCardsRow{"2", "06", "Credit Cards"};

// Card n uses slot n and 6 + n for both form code and receipt kind: card 3 gets slot 3 and 9
// twice. Null captions and descriptions stand for the card's configured name.
constexpr TenderEntry cardTender(int n, const char *key, const char *own, const char *partPay, const char *amount,
                           const char *number)
{
    return {key,  n,       n,      6 + n,  nullptr, nullptr, creditCardsRow,   {"3", own, nullptr}, TS::Card, TO::Card,
            false, 6 + n, partPay, nullptr, amount, number, false};
}

// In the order receipts print the tenders.
constexpr TenderEntry tenderRows[] = {
    {"CASH", TenderCatalogue::CashSlot, 0, 1, "CASH", "CASH", {}, {}, TS::None, TO::Always, true, 1, "PPCASH", "Cash",
     "CASH_AMT", nullptr, false},
    {"CHEQUE", 0, 0, 5, "CHEQUE", "CHEQUE", {"2", "14", "Chq in Drawer"}, {}, TS::Cheque, TO::Cheque, false, 2,
     "PPCHEQUE", "Cheque", "CHQ_AMT", "CHQ_NUM", false},
    cardTender(1, "CARD1", "76", "PPCARD1", "CCARD1_AMT", "CCARD1_NUM"),
    cardTender(2, "CARD2", "77", "PPCARD2", "CCARD2_AMT", "CCARD2_NUM"),
    cardTender(3, "CARD3", "78", "PPCARD3", "CCARD3_AMT", "CCARD3_NUM"),
    cardTender(4, "CARD4", "82", "PPCARD4", "CCARD4_AMT", "CCARD4_NUM"),
    cardTender(5, "CARD5", "83", "PPCARD5", "CCARD5_AMT", "CCARD5_NUM"),
    cardTender(6, "CARD6", "84", "PPCARD6", "CCARD6_AMT", "CCARD6_NUM"),
    {"ROOM", 9, 0, 15, "Room Charge", "Room Charge", {"2", "19", "Room Charge"}, {}, TS::Room, TO::Never, false, 0,
     "PPROOMCHG", "Room Charge", nullptr, nullptr, true},
    {"SHOPPER", 8, 0, 14, "Freq Shopper", "Bonus Dollars", {"2", "27", "FS Dollars Used"}, {}, TS::None, TO::Never,
     true, 6, "PPFREQSHOP", "Frequent Shopper", "FS_AMT", nullptr, false},
    {"VOUCHER", 7, 0, 13, "Voucher", "Voucher", {"2", "26", "Vouchers Redeemed"}, {}, TS::None, TO::Always, true, 4,
     "PPVOUCHER", "Voucher", "VOUCH_AMT", nullptr, false},
    // Charged to the customer's account by the charge route; never listed or printed as a tender.
    {"CHARGE", 10, 0, 0, "Account Charge", nullptr, {}, {}, TS::Charge, TO::Never, false, 0, "PPCHARGE",
     "Account Charge", nullptr, nullptr, true},
};

// The first matching row wins, so a value searched for must be unique among the rows.
template <typename Match>
const TenderEntry *findTender(Match match)
{
    for (const TenderEntry &e : tenderRows)
        if (match(e))
            return &e;
    return nullptr;
}

} // namespace

QString TenderEntry::ListName(TIni &ini) const
{
    return Card != 0 ? ini.CardName(Card).GetValue() : QString::fromLatin1(ListCaption);
}

QString TenderEntry::ReceiptName(TIni &ini) const
{
    // A tender without a receipt caption gives a null string here; OnReceipt tells such tenders
    // apart beforehand.
    return Card != 0 ? ini.CardName(Card).GetValue() : QString::fromLatin1(ReceiptCaption);
}

namespace TenderCatalogue {

std::span<const TenderEntry> All()
{
    return tenderRows;
}

const TenderEntry *ByKey(const QString &Key)
{
    // Compares exactly, including case and blanks, so "cash" finds nothing.
    return findTender([&Key](const TenderEntry &e) { return Key == QLatin1String(e.Key); });
}

const TenderEntry *ByFormCode(int Code)
{
    // Code 0 marks a tender the form never lists; without this test it would find the account
    // charge.
    return Code == 0 ? nullptr : findTender([Code](const TenderEntry &e) { return e.FormCode == Code; });
}

const TenderEntry *ByCard(int Card)
{
    // Every tender but the cards holds 0 here, so an unguarded 0 would return cash.
    return Card == 0 ? nullptr : findTender([Card](const TenderEntry &e) { return e.Card == Card; });
}

const TenderEntry *BySlot(int Slot)
{
    // Slot 0 is a real slot, the cheque's, and CashSlot (-1) finds cash, so no value is turned
    // away beforehand.
    return findTender([Slot](const TenderEntry &e) { return e.Slot == Slot; });
}

const TenderEntry &Cash()
{
    // Relies on cash staying the first row of the table.
    return tenderRows[0];
}

} // namespace TenderCatalogue

} // namespace norvik
