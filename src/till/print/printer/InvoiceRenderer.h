#pragma once

#include "core/base/Currency.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

namespace norvik {

// One row of the report's line file REPORT.DBF: a sale line or the "WARRANTY" row after one.
struct TInvoiceRow {
    QString ItemCode;
    QString ItemDesc;
    Currency Qty;
    Currency Price;
    Currency Discount;
    Currency GstAmt;
    Currency LineTotal;
    bool Warranty = false;
};

// What the built-in A4 invoice shows: the header file REPORT1.DBF, the line file REPORT.DBF and the
// formulas (CompDetails1 to 7, InvOrAdj) as the invoice run set them.
struct TInvoiceData {
    QString Title; // InvOrAdj
    QStringList Company; // the company block, blank lines dropped
    QString InvNo;
    QDate InvDate;
    QString OrderNo;
    QString RefNo;
    QString Terms;
    QString CustCode;
    QStringList CustAddress;
    QStringList DelvAddress;
    QString Notes;
    QList<TInvoiceRow> Rows;

    // Sums over the rows (warranty rows carry nothing).
    Currency Gst() const;
    Currency Total() const;

    // Reads the two files of Folder (any letter case; the first header row) with the formulas.
    // Throws std::runtime_error naming the file that is missing or cannot be read.
    static TInvoiceData Read(const QString &Folder, const QHash<QString, QString> &Formulas);
};

// The one fixed A4 layout of the report invoice, drawn with QPainter in points (1/72 inch) in
// Liberation Sans: company block, title, invoice number, date, order and reference numbers, terms
// and customer code, both addresses and the line table's heading on every page; the rows; GST and
// total summed from the lines and the notes on the last page; "Page n of m" on each. Pure drawing:
// no files, no windows; any thread that owns its paint device.
class InvoiceRenderer {
public:
    explicit InvoiceRenderer(TInvoiceData Data);

    const TInvoiceData &Data() const { return m_data; }
    int PageCount() const { return int(m_pages.size()); }

    // Page Index (from 0) in a painter whose unit is one point of the A4 page (595 x 842).
    void PaintPage(QPainter &Painter, int Index) const;
    // Every page on Device (a PDF writer or a printer), one device page each.
    void Paint(QPagedPaintDevice &Device) const;
    // Page Index as a white picture Width pixels wide.
    QImage PageImage(int Index, int Width) const;
    // Writes the PDF at Path; false (Error set) when it cannot be written.
    bool WritePdf(const QString &Path, QString *Error = nullptr) const;

    static constexpr double PageWidth = 595.0;
    static constexpr double PageHeight = 842.0;

private:
    // [first row, end) of each page.
    QList<QPair<int, int>> m_pages;
    TInvoiceData m_data;
};

// The invoice number as a file name: letters, digits, "-" and "_" kept, "Invoice" when none is left.
QString InvoiceFileStem(const QString &InvNo);
// Folder/Invoices/<stem>.pdf, or "<stem>-2.pdf", "-3" ... when taken; the Invoices folder is made.
// Empty when the folder cannot be made.
QString FreeInvoicePdfPath(const QString &Folder, const QString &InvNo);

} // namespace norvik
