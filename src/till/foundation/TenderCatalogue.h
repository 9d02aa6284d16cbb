#pragma once

#include "schema/SalesSummary.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace norvik {

class TIni;

// Where a tender's surcharge is set in the shared settings ([Surcharge], cards under [Credit]).
enum class TenderSurcharge { None, Card, Cheque, Room, Charge };

// Whether a tender may take more than is due (the rest given as change): always, by the store's
// over-pay setting for cheques, by the card's cash-out setting, or never. The ones that may by a
// setting also carry a cash out.
enum class TenderOverPay { Never, Always, Cheque, Card };

// Everything the till spells per tender: the tender totals' slot, the payment form's list entry,
// the receipt line, the sales-summary rows, the surcharge and receipt-copy settings and the keys of
// the stored sale (part-payment code, POSHEAD fields). Cards 1-6 are named by Credit:CardName<n>.
struct TenderEntry {
    // Stable name of the tender ("CASH", "CHEQUE", "CARD1".."CARD6", ...).
    const char *Key;
    // Slot in the tender totals; CashSlot for cash.
    int Slot;
    // 1-6 for the cards, else 0.
    int Card;
    // Code of the payment form's list entry; 0 when the form never lists it.
    int FormCode;
    // Caption in the payment form's list (cards: their name).
    const char *ListCaption;
    // Label of the tender line on receipts and invoices (cards: their name); null: not printed.
    const char *ReceiptCaption;
    // The sales-summary rows (schema/SalesSummary.h) booked at finalisation: the drawer row (cards:
    // "Credit Cards"), and for cards their own row, described by the card's name; categ null: none.
    TrSumEntry Drawer;
    TrSumEntry Own;
    TenderSurcharge Surcharge;
    TenderOverPay OverPay;
    // A cash out is refused while this tender holds an amount.
    bool BarsCashOut;
    // Print:NumRcpt<k> counts when the tender is used; 0 for none.
    int ReceiptKind;
    // Part-payment code and description in the stored sale.
    const char *PartPayCode;
    const char *PartPayDescr;
    // POSHEAD amount field (and number field); null when not written there.
    const char *HeadAmount;
    const char *HeadNumber;
    // Refund mode leaves the amount's sign as it is.
    bool RefundKeepsSign;
    // Where the tender stands among the part payments a sale stores, and among the drawer rows
    // booked at finalisation (those ranked below TenderCatalogue::CashOutRank are booked before
    // the cash out); 0: not there. Stored sales and summaries keep these orders.
    int PartPayRank;
    int DrawerRank;
    // The tender's name in the journal's money panel and the media change's lists (cards: their
    // name); its places there (0: not there). The media change books by the entry.
    const char *HeadCaption = nullptr;
    int JournalRank = 0;
    int MediaRank = 0;
    // Its line in the shift report (cards: their name) and the line's place: ranked below
    // TenderCatalogue::PaidOutRank before the paid-out and charge lines, else after them; 0: no
    // line. A debtor payment's amount of the tender counts in the drawer only where PaymentInShift.
    const char *ShiftCaption = nullptr;
    int ShiftRank = 0;
    bool PaymentInShift = false;
    // The payment-method kind of the business-intelligence export; -1: not exported.
    int ExportKind = -1;

    bool isCash() const { return Slot < 0; }
    bool OnReceipt() const { return Card != 0 || ReceiptCaption != nullptr; }
    // The caption the form's list shows, and the label of the receipt line: the card's name
    // (Credit:CardName<n>) for cards.
    QString ListName(TIni &ini) const;
    QString ReceiptName(TIni &ini) const;
    // The journal's and media change's name: the card's name, "C/Card <n>" when blank; and the
    // shift report's: the card's name, "Card <n>" when blank. CardNames holds cards 1-6.
    QString HeadName(const QStringList &CardNames) const;
    QString ShiftName(const QStringList &CardNames) const;
};

namespace TenderCatalogue {

inline constexpr int CashSlot = -1;
inline constexpr int CardCount = 6;
// Drawer rows ranked below this are booked before the cash out and the vouchers sold, those
// above after them; no tender has this rank.
inline constexpr int CashOutRank = 2;
// Shift report lines ranked below this print before the paid-out and charge lines; no tender has
// this rank.
inline constexpr int PaidOutRank = 3;

namespace detail {

constexpr TenderEntry card(int n, const char *key, const char *partPay, const char *amount, const char *number)
{
    const TrSumEntry own{trsum::Counts, trsum::CardNumbers[n - 1], nullptr};
    return {key, n, n, 6 + n, nullptr, nullptr, trsum::CreditCards, own, TenderSurcharge::Card,
            TenderOverPay::Card, false, 6 + n, partPay, nullptr, amount, number, false, 2 + n, 5 + n,
            nullptr, 2 + n, 4 + n, nullptr, 3 + n, true, 2 + n};
}

} // namespace detail

// Every tender, in the order receipts print them.
inline constexpr TenderEntry Entries[] = {
    {"CASH", CashSlot, 0, 1, "CASH", "CASH", {}, {}, TenderSurcharge::None, TenderOverPay::Always, true, 1,
     "PPCASH", "Cash", "CASH_AMT", nullptr, false, 1, 0, "Cash", 1, 1, "Cash in Drawer", 1, true, 0},
    {"CHEQUE", 0, 0, 5, "CHEQUE", "CHEQUE", trsum::ChequeInDrawer, {}, TenderSurcharge::Cheque,
     TenderOverPay::Cheque, false, 2, "PPCHEQUE", "Cheque", "CHQ_AMT", "CHQ_NUM", false, 2, 5, "Cheque", 2, 2,
     "Cheque in Drawer", 2, true, 1},
    detail::card(1, "CARD1", "PPCARD1", "CCARD1_AMT", "CCARD1_NUM"),
    detail::card(2, "CARD2", "PPCARD2", "CCARD2_AMT", "CCARD2_NUM"),
    detail::card(3, "CARD3", "PPCARD3", "CCARD3_AMT", "CCARD3_NUM"),
    detail::card(4, "CARD4", "PPCARD4", "CCARD4_AMT", "CCARD4_NUM"),
    detail::card(5, "CARD5", "PPCARD5", "CCARD5_AMT", "CCARD5_NUM"),
    detail::card(6, "CARD6", "PPCARD6", "CCARD6_AMT", "CCARD6_NUM"),
    {"ROOM", 9, 0, 15, "Room Charge", "Room Charge", trsum::RoomCharge, {}, TenderSurcharge::Room,
     TenderOverPay::Never, false, 0, "PPROOMCHG", "Room Charge", nullptr, nullptr, true, 12, 1},
    {"SHOPPER", 8, 0, 14, "Freq Shopper", "Bonus Dollars", trsum::FsDollarsUsed, {},
     TenderSurcharge::None, TenderOverPay::Never, true, 6, "PPFREQSHOP", "Frequent Shopper", "FS_AMT", nullptr,
     false, 11, 4, "FS Dollars", 10, 4, "FS Sales", 10, false, -1},
    {"VOUCHER", 7, 0, 13, "Voucher", "Voucher", trsum::VouchersRedeemed, {}, TenderSurcharge::None,
     TenderOverPay::Always, true, 4, "PPVOUCHER", "Voucher", "VOUCH_AMT", nullptr, false, 10, 3, "Voucher", 9, 3,
     "Voucher Sales", 11, false, 2},
    // Charged to the customer's account by the charge route; never listed, printed or booked as a
    // tender of the drawer.
    {"CHARGE", 10, 0, 0, "Account Charge", nullptr, {}, {}, TenderSurcharge::Charge, TenderOverPay::Never, false, 0,
     "PPCHARGE", "Account Charge", nullptr, nullptr, true, 9, 0},
};

// The tender totals hold one slot per tender but cash.
inline constexpr int SlotCount = [] {
    int count = 0;
    for (const TenderEntry &e : Entries)
        count = std::max(count, e.Slot + 1);
    return count;
}();

// The entry of Key, for constant expressions (an unknown key does not compile).
constexpr const TenderEntry &Get(std::string_view Key)
{
    for (const TenderEntry &e : Entries)
        if (Key == e.Key)
            return e;
    throw "no such tender";
}

// Every tender: Entries, then the rows a test added (ExtraRows).
std::span<const TenderEntry> All();
// The entry with Key (case as stored), the form code, card number 1-6, slot or part-payment code;
// null when none.
const TenderEntry *ByKey(const QString &Key);
const TenderEntry *ByFormCode(int Code);
const TenderEntry *ByCard(int Card);
const TenderEntry *BySlot(int Slot);
const TenderEntry *ByPartPayCode(const QString &Code);
const TenderEntry &Cash();
// The tenders with a part-payment rank, or a drawer rank, in that order.
std::vector<const TenderEntry *> InPartPayOrder();
std::vector<const TenderEntry *> InDrawerOrder();
// The tenders of the journal's money panel, of the media change, of the shift report's lines and of
// the export's payment methods (by kind), in those orders.
std::vector<const TenderEntry *> InJournalOrder();
std::vector<const TenderEntry *> InMediaOrder();
std::vector<const TenderEntry *> InShiftOrder();
std::vector<const TenderEntry *> InExportOrder();
// The tenders with a POSHEAD amount field, in the catalogue's order.
std::vector<const TenderEntry *> InHead();

// For tests: while one lives, All() and everything read through it has Rows after Entries (their
// keys and slots must be new). Main thread; one at a time; the till never makes one.
class ExtraRows {
public:
    explicit ExtraRows(std::span<const TenderEntry> Rows);
    ~ExtraRows();
    ExtraRows(const ExtraRows &) = delete;
    ExtraRows &operator=(const ExtraRows &) = delete;
};

// Receipt copies of sale types that are no tender: layby (Print:NumRcpt3) and charge sales (5).
inline constexpr int LaybyReceiptKind = 3;
inline constexpr int ChargeReceiptKind = 5;
// The room-charge button prints as many receipts as a cash sale.
inline constexpr int RoomChargeReceiptKind = 1;

} // namespace TenderCatalogue

} // namespace norvik
