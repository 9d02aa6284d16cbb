#pragma once

// The sales summary (TRSUMxxx): every row is a category, a number within it and a description.
// Category 1 holds the departments ("Department nn"), 8 the groups, 4 the hours of the day, 5 the
// clerks and 7 the offers, numbered from their own values; 2 holds the sale totals and the tenders
// in the drawer, 3 the tender kinds, counts and discounts, 9 the debtor figures. The fixed rows are
// named here once; the numbers and descriptions are what reports and the server read, so they never
// change. A row is found by category + number; the description only names a new row.

#include <span>

namespace norvik {

struct TrSumEntry {
    const char *categ;
    const char *numbr;
    const char *descrip;
};

namespace trsum {

// Categories of the numbered rows.
inline constexpr const char *Department = "1";
inline constexpr const char *Totals = "2";
inline constexpr const char *Counts = "3";
inline constexpr const char *TimeOfDay = "4";
inline constexpr const char *ClerkSales = "5";
inline constexpr const char *Offers = "7";
inline constexpr const char *Group = "8";
inline constexpr const char *Debtors = "9";

// Sale totals (category 2).
inline constexpr TrSumEntry GrossSales{"2", "01", "Gross Sales"};
inline constexpr TrSumEntry NetSales{"2", "02", "Net Sales"};
inline constexpr TrSumEntry Customers{"2", "03", "Number of Customers"};
inline constexpr TrSumEntry CashInDrawer{"2", "04", "Cash in Drawer"};
inline constexpr TrSumEntry ChargeSales{"2", "05", "Charge Sales"};
inline constexpr TrSumEntry CreditCards{"2", "06", "Credit Cards"};
inline constexpr TrSumEntry GstApplied{"2", "10", "GST Applied (Ex)"};
inline constexpr TrSumEntry GstCollected{"2", "11", "GST Collected"};
inline constexpr TrSumEntry Rounding{"2", "12", "Rounding"};
inline constexpr TrSumEntry Refunds{"2", "13", "Refunds"};
inline constexpr TrSumEntry ChequeInDrawer{"2", "14", "Chq in Drawer"};
inline constexpr TrSumEntry GstExempt{"2", "15", "GST Exempt"};
inline constexpr TrSumEntry ClubSales{"2", "18", "Club Sales"};
inline constexpr TrSumEntry RoomCharge{"2", "19", "Room Charge"};
inline constexpr TrSumEntry CancelledSales{"2", "20", "Cancelled Sales"};
inline constexpr TrSumEntry VouchersRedeemed{"2", "26", "Vouchers Redeemed"};
inline constexpr TrSumEntry FsDollarsUsed{"2", "27", "FS Dollars Used"};
inline constexpr TrSumEntry MediaChange{"2", "28", "Media Change"};
inline constexpr TrSumEntry OtcSales{"2", "29", "OTC Sales"};
inline constexpr TrSumEntry Surcharge{"2", "30", "Surcharge"};
inline constexpr TrSumEntry SurchargeDiscount{"2", "31", "Surcharge Discount"};
inline constexpr TrSumEntry CardSurcharge{"2", "32", "CCard Surcharge"};
inline constexpr TrSumEntry TipsReceived{"2", "33", "Tips Received"};
inline constexpr TrSumEntry UnknownClub{"2", "74", "Unknown Club"};
inline constexpr TrSumEntry TrainingSales{"2", "99", "Training Sales"};
inline constexpr TrSumEntry GstReturns{"2", "111", "GST Returns"};
inline constexpr TrSumEntry VouchersSold{"2", "126", "Vouchers Sold"};

// Tender kinds, counts and discounts (category 3).
inline constexpr TrSumEntry ShopperDeposits{"3", "64", "Shopper Deposits"};
inline constexpr TrSumEntry CashOut{"3", "65", "Cash Out (EFTPOS)"};
inline constexpr TrSumEntry Covers{"3", "72", "Number of Covers"};
inline constexpr TrSumEntry NoSale{"3", "79", "No Sale"};
inline constexpr TrSumEntry CashSale{"3", "80", "Cash Sale"};
inline constexpr TrSumEntry PaidOut{"3", "90", "Paid Out"};
inline constexpr TrSumEntry LaybyPayments{"3", "91", "Layby Payments"};
inline constexpr TrSumEntry OpenDrawer{"3", "95", "No Sale"};
inline constexpr TrSumEntry VoidItem{"3", "97", "Void Item"};
inline constexpr TrSumEntry LaybySales{"3", "99", "Layby Sales"};
inline constexpr TrSumEntry RefundedLaybyPayments{"3", "187", "Ref.Layby Paymnt"};
inline constexpr TrSumEntry RefundedLaybyItems{"3", "287", "Ref.Layby Items"};

// Debtor figures (category 9).
inline constexpr TrSumEntry GrossDebtorSales{"9", "01", "Gross Debtor Sales"};
inline constexpr TrSumEntry NettDebtorSales{"9", "02", "Nett Debtor Sales"};
inline constexpr TrSumEntry SalesAtRetail{"9", "03", "Sales at Retail"};

// The category-3 numbers of card slots 1 to 6; each row is described by the card's own name.
inline constexpr const char *CardNumbers[6] = {"76", "77", "78", "82", "83", "84"};

// Every fixed row above, for listings and checks.
std::span<const TrSumEntry> FixedEntries();

} // namespace trsum

} // namespace norvik
