/*
 * Gathers the fixed rows named in the header into one array, in header order, for code that goes
 * through them all.
 */
#include "schema/SalesSummary.h"

namespace norvik::trsum {

std::span<const TrSumEntry> FixedEntries()
{
    // Static because the returned span only points at the array, which must outlive the call. A
    // fixed row added to the header has to be added here by hand too.
    static const TrSumEntry all[] = {
        GrossSales,
        NetSales,
        Customers,
        CashInDrawer,
        ChargeSales,
        CreditCards,
        GstApplied,
        GstCollected,
        Rounding,
        Refunds,
        ChequeInDrawer,
        GstExempt,
        ClubSales,
        RoomCharge,
        CancelledSales,
        VouchersRedeemed,
        FsDollarsUsed,
        MediaChange,
        OtcSales,
        Surcharge,
        SurchargeDiscount,
        CardSurcharge,
        TipsReceived,
        UnknownClub,
        TrainingSales,
        GstReturns,
        VouchersSold,
        ShopperDeposits,
        CashOut,
        Covers,
        NoSale,
        CashSale,
        PaidOut,
        LaybyPayments,
        OpenDrawer,
        VoidItem,
        LaybySales,
        RefundedLaybyPayments,
        RefundedLaybyItems,
        GrossDebtorSales,
        NettDebtorSales,
        SalesAtRetail,
    };
    return all;
}

} // namespace norvik::trsum
