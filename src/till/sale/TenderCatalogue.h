#pragma once

#include <QString>

#include <span>

namespace norvik {

class TIni;

// One row of the sales summary (TRSUM): category, number and the description a new row gets.
struct SummaryRow {
    const char *Categ = nullptr;
    const char *Numbr = nullptr;
    const char *Descrip = nullptr;
    bool isSet() const { return Categ != nullptr; }
};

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
    // The drawer row booked at finalisation (cards: "Credit Cards"), and for cards their own row,
    // described by the card's name.
    SummaryRow Drawer;
    SummaryRow Own;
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

    bool isCash() const { return Slot < 0; }
    bool OnReceipt() const { return Card != 0 || ReceiptCaption != nullptr; }
    // The caption the form's list shows, and the label of the receipt line: the card's name
    // (Credit:CardName<n>) for cards.
    QString ListName(TIni &ini) const;
    QString ReceiptName(TIni &ini) const;
};

namespace TenderCatalogue {

inline constexpr int CashSlot = -1;
inline constexpr int CardCount = 6;

// Every tender in the order receipts print them.
std::span<const TenderEntry> All();
// The entry with Key (case as stored), the form code, card number 1-6 or slot; null when none.
const TenderEntry *ByKey(const QString &Key);
const TenderEntry *ByFormCode(int Code);
const TenderEntry *ByCard(int Card);
const TenderEntry *BySlot(int Slot);
const TenderEntry &Cash();

// Receipt copies of sale types that are no tender: layby (Print:NumRcpt3) and charge sales (5).
inline constexpr int LaybyReceiptKind = 3;
inline constexpr int ChargeReceiptKind = 5;
// The room-charge button prints as many receipts as a cash sale.
inline constexpr int RoomChargeReceiptKind = 1;

} // namespace TenderCatalogue

} // namespace norvik
