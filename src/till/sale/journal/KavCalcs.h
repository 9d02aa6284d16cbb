#pragma once

#include "BookingWriter.h"
#include "core/base/Currency.h"
#include "till/sale/values/SaleDataSource.h"
#include "schema/SalesSummary.h"
#include "till/foundation/TenderCatalogue.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <utility>

namespace norvik {

class TDM;
class TIni;
class TISell;
class TPosClerk;
struct SaleServices;
class TPosMoney;
class SaleFinaliser;
class TSell;
class TSQL_PLU;
class TStore;

// The three tax figures of a sale for the tax rows, named so that no caller can swap them.
struct GstAmounts {
    Currency Tax;
    Currency TaxedExTax;
    Currency TaxFree;
};

// The sale engine's bookkeeping in the store's sales-summary table (TRSUM): finding or adding a row
// by category and number and adding to its day, week, month and year columns, and the rows every
// sale, payment and drawer operation books. The booking operations work on the open table; the
// operations that book on their own (WithTrSum) check, open and close it themselves.
class TCalc {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavCalcs";

    // The tables are the data module's once it is open. The members below are set by whoever
    // builds the bookkeeping (the sale modules); one used while unset is an assertion failure.
    TCalc(SaleDataSource data, TIni &ini);
    ~TCalc();
    TCalc(const TCalc &) = delete;
    TCalc &operator=(const TCalc &) = delete;

    // The writer every booking goes through (its overflow count is read by the finalisation).
    BookingWriter &Writer();

    // Checks the table (TDM::CheckTrSum with Caller), opens it, runs Work and closes it again,
    // also when Work fails. Work books inside the summary's booking gate (dbf::DbfBookingGate): a
    // report's cut waits for it, and it for a cut (LockRetry::ReportCut; then a BookingError).
    // A journalled booking (the writer has an Owner) is marked under way (RowClaims::PlaceBooking)
    // from the gate's taking to Work's end; one that fails keeps its mark, held as this running till's
    // (RowClaims::HoldBooking) until its resume ends it.
    void WithTrSum(const QString &Caller, const std::function<void()> &Work);
    // Removes the mark of Sale's booking of the summary, should one be left (a sale booked to its
    // end by its resume).
    void EndTrSumBooking(const QString &Sale);
    // The booking marks of the summary (the claims beside the table; the data module is open).
    RowClaims TrSumMarks() const;

    // Makes the row of Categ and Numbr (padded left to five) current, appending it when missing;
    // a found row takes a non-blank Descrip. False only for a row created without a description.
    bool FindOrAddTrSum(const QString &Categ, const QString &Numbr, const QString &Descrip);
    bool FindOrAddTrSum(const TrSumEntry &Row) { return FindOrAddTrSum(Row.categ, Row.numbr, Row.descrip); }
    // Adds to the current row: Qty to the Q columns, Amount to the D columns, a non-zero Tax to the
    // GST columns; a non-empty Descrip replaces the description.
    void AddToTrSum(const QString &Descrip, Currency Tax, Currency Amount, Currency Qty);
    void AddTrSum(Currency Amount, Currency Qty) { AddToTrSum({}, {}, Amount, Qty); }
    void AddTrSumDescr(const QString &Descrip, Currency Amount, Currency Qty)
    {
        AddToTrSum(Descrip, {}, Amount, Qty);
    }
    // Positions the table on the row of Categ and Numbr; when missing, on the first row not below
    // them in text order (or at the end) and false.
    bool LocateTrSum(const QString &Categ, const QString &Numbr);

    // Fixed rows, each booking a non-zero amount with quantity 1 and nothing for 0.
    void AddCashSale(Currency Amount);
    void AddCashInDrawer(Currency Amount);
    // The tender's rows of the catalogue: its drawer row and, for cards, the card's own row named
    // by Credit:CardName<N>; nothing for 0.
    void AddTender(const TenderEntry &Tender, Currency Amount);
    // Card N (1-6): "Credit Cards" and the card's own row; other numbers are an assertion.
    void AddCard(int N, Currency Amount);
    void AddCard1(Currency Amount) { AddCard(1, Amount); }
    void AddCard2(Currency Amount) { AddCard(2, Amount); }
    void AddCard3(Currency Amount) { AddCard(3, Amount); }
    void AddCard4(Currency Amount) { AddCard(4, Amount); }
    void AddCard5(Currency Amount) { AddCard(5, Amount); }
    void AddCard6(Currency Amount) { AddCard(6, Amount); }
    void AddChequeInDrawer(Currency Amount);
    void AddRoomCharge(Currency Amount);
    void AddFSDollarsUsed(Currency Amount);
    void AddVouchersSold(Currency Amount);
    void AddVouchersRedeemed(Currency Amount);
    void AddCashOut(Currency Amount);
    void AddMediaChange(Currency Amount);
    void AddLaybyPayments(Currency Amount);
    void AddShopperDeposits(Currency Amount);
    // "GST Collected", "GST Applied (Ex)", "GST Exempt" (quantity -1 for a negative exempt amount).
    void AddGST(const GstAmounts &Amounts);
    // A negative sale tax: its size on "GST Returns" ("GST Collected" takes the tax through AddGST).
    void AddGSTReturns(Currency Tax);

    // Rows of a sold line.
    // Department (category 1) and group (category 8): number of two digits at least, described
    // "Department 05" / "Group 05" when created.
    void AddDepartmentSale(int Dept, Currency Tax, Currency Amount, Currency Qty);
    void AddGroupSale(int Group, Currency Tax, Currency Amount, Currency Qty);
    // The discount row of the line's discount entry (category 3, DiscountNumber).
    void AddDiscount(int DiscRate, Currency Discount, Currency Qty);
    // Category 7: what the offer took off the line (TISell::ChargedOfferDiscount) with quantity 1,
    // when not 0.
    void AddOffer(const QString &OfferID, const QString &Name, Currency OfferDiscount);
    // Category 4, the hour of the line's time (0-23).
    void AddTimeOfDay(int Hour, Currency Amount, Currency Qty);
    // Category 5: the clerk's row (blank description when created) and, when Discount is not 0,
    // its DISCD columns. OnRow: the summary's current row is that clerk's row already (the last
    // booking went to it), so it is not looked up again.
    void AddClerkSale(const QString &ClerkCode, Currency Amount, Currency Qty, Currency Discount,
                      bool OnRow = false);

    // Transaction headers and lines (POSHEAD, POSLINE), each opened, appended, posted and closed.
    // The sale header of the current sale; LaybyAcc and Comment for "LBY" and "LPY" sales.
    // Drawer: the clerk's drawer when the caller read it already (ClerkDrawerFromTrSum), else it is
    // read from the summary table here.
    void WritePosHead(const QString &LaybyAcc, const QString &Comment,
                      const std::optional<QString> &Drawer = std::nullopt);
    // The current clerk's drawer, as WritePosHead takes it, from the summary table while WithTrSum
    // has it open (its current row moves).
    QString ClerkDrawerFromTrSum();
    // The tender fields of the header row being appended or edited, each only when not 0.
    void WritePosHeadTenders();
    // The current sale's lines with a code, then its part payments ("PP").
    void WritePosLines();
    // A memo header under a fresh transaction number, which becomes the sale's docket number.
    void AddMemoHead(const QString &Comment, const QString &Customer);
    // The same under a Number the caller already took from the server.
    void AddMemoHead(const QString &Comment, const QString &Customer, const QString &Number);
    // The header of an open drawer ("NS") under a fresh transaction number; the docket stays.
    void WriteOpenDrawerHead();
    // The header of a drawer entry under Number: type "PO", "NS" or "C", Comment its reason,
    // Cash its amount, Customer the table of a cancelled sale; the current clerk and terminal.
    void WriteEntryHead(const QString &Type, const QString &Number, const QString &Comment, Currency Cash,
                        const QString &Customer, const QDateTime &When);
    // A header of Fields plus the tender fields of the tender totals (a debtor payment's "PAY").
    void WritePaymentHead(const BookingWriter::Values &Fields);

    // Finds layby Number (trimmed) in the open LAYBYHED by walking it; false when missing.
    static bool FindLayby(TDbfDataSet &T, const QString &Number);
    // The refusal of a layby whose row another terminal holds.
    static QString LaybyInUse(const QString &Number);

    // Small transactions (SmallTransactions.cpp), each checking, opening and closing the
    // sales-summary table under its own name.
    // "Cash in Drawer" less Amount (skipped for 0) and Amount with quantity 1 on "Paid Out".
    void PaidOut(Currency Amount);
    // A count on "No Sale" (3/79); no header.
    void NoSale();
    // A count on "No Sale" (3/95), then the open-drawer header.
    void OpenDrawer();
    // The rows of those on the open sales-summary table (the finalisation's drawer entries).
    void BookPaidOut(Currency Amount);
    void BookNoSale();
    void BookOpenDrawer();
    // The line's price slot 0 with quantity 1 on "Void Item".
    void VoidItem(const TISell &Line);
    // The items total with quantity 1 on "Cancelled Sales".
    void CancelSale();
    // Switches the current sale in or out of refund mode: the lines, the sale's gross and tax totals
    // and the tender totals change sign.
    void ToggleRefund();

    // Item and stock statistics (item table, stock table, warranty rows) of the current sale's
    // lines, worked out on a copy of the sale, then the transaction lines; the sales-summary table
    // is open (the line's department, group, discount and offer rows).
    void UpdatePurchaseItemHistory();
    // One line; Code is its item number, Discount its discount amount.
    void UpdateItemStatistics(const TISell &Line, const QString &Code, Currency Discount);
    // Finalisation accumulators of the lines booked so far (price slot 0 x quantity).
    Currency SoldValue, SoldQty, RefundValue, RefundQty;

    // A card number as stored and printed: every character but the last four as "*".
    static QString MaskedCardNumber(const QString &Number);

    // Category 4 number and description of an hour (0-23): 9 -> "   10" "9am to 10am ".
    static QString TimeNumber(int Hour);
    static QString TimeDescription(int Hour);
    // Category 7 number of an offer id: "A" -> 65, "BA" -> 16961; 0 for an empty id.
    static int OfferNumber(const QString &OfferID);
    // Category 3 number of a discount entry: 0 -> 89, 1-5 -> 189-589, 6-10 -> 789-1189, else 689.
    static int DiscountNumber(int DiscRate);
    // The discount of a priced line to the cent, as its receipt shows it (TISell::ChargedDiscount).
    static Currency LineDiscount(const TISell &Line);
    // The key of a row: Categ and Numbr padded left to five.
    static QString TrSumKey(const QString &Categ, const QString &Numbr);

    // Seams, each null (empty) for the program's own: the services, the store settings, the current
    // clerk, the tender totals, the current sale and the clock.
    const SaleServices *Services = nullptr;
    TStore *Store = nullptr;
    TPosClerk *Clerk = nullptr;
    TPosMoney *Money = nullptr;
    TSell *Sell = nullptr;
    std::function<QDateTime()> Clock;
    // The item cache whose update mode the statistics pass switches (null: the data's, if any).
    TSQL_PLU *ItemCache = nullptr;
    // The charge customer's account of a "CHG" sale (the debtor's ACCOUNTNUM) for the header.
    std::function<QString()> DebtorAccount;
    // The selected frequent shopper's trimmed account and name for the header and a layby's row
    // (TChargeBookings); empty: none. Unset: the layby takes the shopper card's.
    std::function<std::pair<QString, QString>()> Shopper;
    // The name of an offer for its sales-summary row (empty: no name).
    std::function<QString(const QString &OfferID)> OfferName;
    // The till's finalisation of the current sale over this bookkeeping (the sale modules set it);
    // throws std::logic_error while the data module is not open.
    std::function<SaleFinaliser &()> Finaliser;

    // What the bookings of this and the customer bookings (TChargeBookings) work with: the data
    // module and the seams above, each unset one an AssertionFailure naming it; the ini settings;
    // the time of a booking (the Clock seam, else the services' clock, else the machine's).
    TDM &DataModule() const;
    TIni &Ini() const;
    const SaleServices &UsedServices() const;
    TStore &UsedStore() const;
    TPosClerk &UsedClerk() const;
    TPosMoney &UsedMoney() const;
    TSell &UsedSale() const;
    QDateTime Now() const;
    // Opens Table, runs Work and closes it again, also when Work fails.
    void WithTable(TDbfDataSet &Table, const std::function<void()> &Work);

private:
    void writeHead(const BookingWriter::Values &Fields, bool WithTenders);
    TSQL_PLU *itemCache() const;
    void writeWarranty(const TISell &Line);
    void addFixed(const QString &Categ, const QString &Numbr, const QString &Descrip, Currency Amount,
                  Currency Qty);
    void addCounted(const QString &Categ, const QString &Numbr, const QString &Descrip, Currency Amount)
    {
        addFixed(Categ, Numbr, Descrip, Amount, Currency::fromInt(1));
    }
    void addCounted(const TrSumEntry &Row, Currency Amount)
    {
        addCounted(Row.categ, Row.numbr, Row.descrip, Amount);
    }
    void addNumbered(const QString &Categ, int Number, const QString &Caption, Currency Tax, Currency Amount,
                     Currency Qty);
    QString currentKey() const;
    // The four period columns of a group: prefix + YTD, MTD, WTD, YES.
    BookingWriter::Amounts periods(const QString &Prefix, Currency Amount) const;
    // The period column names of each prefix, made at first use.
    mutable QHash<QString, std::array<QString, 4>> m_periodNames;

    SaleDataSource m_data;
    TIni &m_ini;
    std::unique_ptr<BookingWriter> m_writer;
    // WithTrSum calls under way (a booking inside another marks nothing again).
    int m_trSumDepth = 0;
    // The marks of this till's bookings left pending, held (RowClaims::HoldBooking) until ended.
    std::map<QString, std::unique_ptr<UniqueFd>> m_heldMarks;
};

// The program's TCalc while the hub lives; null otherwise.

} // namespace norvik
