#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace norvik {

class TISell;
class TPosPrinter;
class TSell;

// The report-engine invoice of an account sale: Run answers true when it was shown on the screen,
// false when it was printed or found no report file (or, without UpdateData, no data files).
// WriteData builds the report's data files from the current sale. Main thread.
class TCrystalInvoice {
public:
    virtual ~TCrystalInvoice() = default;
    virtual bool Run(const QString &InvoiceNo, int Copies, bool UpdateData) = 0;
    virtual void WriteData(const QString &InvoiceNo) = 0;
    // A report file to run is there: the account's own or the terminal's.
    virtual bool HasReport() const = 0;
};

// A document that cannot be finished (a refund that carries cash out).
class EInvoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns the current sale into its customer document: receipt or tax invoice, bill or quote, layby
// and room-charge receipts, the account sale's invoice or transaction record with its delivery
// docket, each also as a reprint. Writes through the print component's receipt job and reads the
// sale, settings and sources of the modules the component was built over. The till's modules own
// one and wire it to their print component.
class TInvoicePrinter {
public:
    TInvoicePrinter();
    ~TInvoicePrinter();
    TInvoicePrinter(const TInvoicePrinter &) = delete;
    TInvoicePrinter &operator=(const TInvoicePrinter &) = delete;

    // 0 text written, 1 report invoice shown on the screen, 2 report invoice printed or not found.
    int PrintSale(TPosPrinter &Printer, const QString &tr_no, bool DocketOnly, bool Reprint, int Copies);
    void BuildText(const QString &tr_no, bool Bill, bool Reprint, bool Docket);

    // The clock of the reprint banner and the layby due date; unset: the till's clock.
    std::function<QDateTime()> Now;

    // The report-engine invoice (not owned); none: no report invoice is shown.
    TCrystalInvoice *CrystalInvoice = nullptr;

private:
    void writeHead(const QString &tr_no, bool Bill, bool Reprint, bool Docket);
    void writeLines(bool Bill, bool Docket);
    void writeLine(TISell &Line, bool Bill, bool Docket, bool SeatTotals);
    void writeTotals(bool Bill, bool Docket);
    void writeTenders(bool Docket);
    void writeSums(const QList<QPair<int, Currency>> &Sums, const QList<QPair<int, QString>> &Names);
    void writeShopperTail();
    void wrap(QByteArray Text, int Width);
    void money(const char *Label, bool Force, Currency Amount);
    void addSum(QList<QPair<int, Currency>> &Sums, int Number, Currency Amount);
    QDateTime now() const;
    bool saleIs(const char *type) const;

    // The settings every sale line reads, read once per document.
    struct LineSettings {
        bool showPlu = false;
        bool deptSums = false;
        bool groupSums = false;
        bool notes = false;
        int places = 2;
    };

    TPosPrinter *m_printer = nullptr;
    LineSettings m_lineSettings;
    // Where the sale's lines wait while the document reorders them; kept between documents, empty
    // while a document uses it.
    std::unique_ptr<TSell> m_saved;
    TSell *m_sale = nullptr;
    QList<QPair<int, Currency>> m_depts;
    QList<QPair<int, Currency>> m_groups;
    QString m_seat;
    Currency m_seatTotal;
    Currency m_mainQty;
    Currency m_itemCount;
};

// A quantity with three places, trailing zeros and point dropped: 2, 1.5, 0.25.
QByteArray ReceiptQuantity(Currency Qty);

} // namespace norvik
