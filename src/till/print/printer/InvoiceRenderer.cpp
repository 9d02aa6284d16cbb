/*
 * Turns the two report files and the formulas of an invoice run into a laid-out A4 invoice, as
 * printed pages, a picture or a PDF. Read gathers the data, the constructor splits its rows into
 * page ranges once, and PaintPage draws any one of those pages in points. Paint and PageImage only
 * scale a painter and hand it to PaintPage, so print, PDF and picture share one layout, and
 * WritePdf goes through Paint. The helpers at the end choose a file name for the PDF. The table
 * constants below are used both for splitting and for drawing, so a change to one moves both.
 */
#include "InvoiceRenderer.h"

#include "KavInvoice.h"
#include "core/FileResolver.h"
#include "till/foundation/base/DbfDataSet.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>
#include <utility>

namespace norvik {

namespace {

constexpr double PageMargin = 40.0;
constexpr double PageRight = InvoiceRenderer::PageWidth - PageMargin;
constexpr double TableTopY = 232.0;
constexpr double TableRowHeight = 13.0;
// The gap of 18 holds the heading row and the rule drawn 15 below TableTopY.
constexpr double BodyTopY = TableTopY + 18.0;
constexpr double BodyBottomY = InvoiceRenderer::PageHeight - 56.0;
// Space kept under the rows of the last page. The rules and two sums take 44 of it (6 + 6 + 2 x
// 16); the notes use what remains.
constexpr double SummaryBlockHeight = 96.0;
// (786 - 250) / 13 is 41.2, cut to 41 rows. The cut matters: rounding up would let a row run past
// BodyBottomY.
constexpr int InvoiceRowsPerPage = int((BodyBottomY - BodyTopY) / TableRowHeight);
// (786 - 96 - 250) / 13 is 33.8, cut to 33 rows.
constexpr int InvoiceRowsOnLastPage = int((BodyBottomY - SummaryBlockHeight - BodyTopY) / TableRowHeight);

QFont invoiceFont(int size, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    // A pixel here is one unit of the scaled painter, so one point on the page. A point size would
    // be converted by the device's resolution and then scaled a second time.
    f.setPixelSize(size);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::ForceOutline);
    return f;
}

QString invoiceMoney(Currency value)
{
    return QString::fromStdString(value.toFixed(2));
}

// A column of the line table: its left and right edges and whether it is right-aligned.
struct InvoiceColumn {
    const char *title;
    double left;
    double right;
    bool number;
};
// PaintPage picks columns by index, so the order here must match its calls. Edges are in page
// points, with a small gap between neighbours.
const InvoiceColumn InvoiceColumns[] = {{"Code", PageMargin, 118, false},    {"Description", 122, 318, false},
                          {"Qty", 320, 360, true},         {"Price", 362, 418, true},
                          {"Disc %", 420, 458, true},      {"GST", 460, 502, true},
                          {"Total", 504, PageRight, true}};

// Measures with the painter's current font, so the font must be set before the call. Text wider
// than its column is cut with an ellipsis and does not run into the next one.
void tableCell(QPainter &p, const InvoiceColumn &c, double top, const QString &text)
{
    const QRectF r(c.left, top, c.right - c.left, TableRowHeight);
    const QString shown = QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignVCenter | (c.number ? Qt::AlignRight : Qt::AlignLeft), shown);
}

// Keeps the order and trims each line, so the lines after a blank one move up when drawn.
QStringList nonBlankLines(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

// A column the file lacks reads as empty text, so one missing field does not stop the invoice.
QString fieldText(TDbfDataSet &table, const char *field)
{
    return table.HasField(QLatin1String(field)) ? table.AsString(QLatin1String(field)).trimmed() : QString();
}

Currency fieldNumber(TDbfDataSet &table, const char *field)
{
    return table.HasField(QLatin1String(field)) ? table.AsCurrency(QLatin1String(field)) : Currency();
}

} // namespace

// Adds every row, with no test of Warranty. PaintPage hides the amounts of warranty rows, so the
// printed sums match the printed lines only while those rows carry zero.
Currency TInvoiceData::Gst() const
{
    Currency sum;
    for (const TInvoiceRow &row : Rows)
        sum += row.GstAmt;
    return sum;
}

// Adds LineTotal alone; the result of Gst() is not added on top.
Currency TInvoiceData::Total() const
{
    Currency sum;
    for (const TInvoiceRow &row : Rows)
        sum += row.LineTotal;
    return sum;
}

TInvoiceData TInvoiceData::Read(const QString &Folder, const QHash<QString, QString> &Formulas)
{
    TInvoiceData data;
    // The default title stands in only when InvOrAdj is absent from the formulas; one set to empty
    // text stays empty.
    data.Title = Formulas.value(QStringLiteral("InvOrAdj"), QStringLiteral("TAX INVOICE"));
    QStringList company;
    for (int i = 1; i <= 7; ++i)
        company << Formulas.value(QStringLiteral("CompDetails%1").arg(i));
    data.Company = nonBlankLines(company);

    // Opens a table whose DatabaseName is already set. Absence is tested first so that it gets its
    // own message, and a failed open is thrown again with the file's path in front of the cause.
    const auto open = [&Folder](TDbfDataSet &table) {
        if (!table.TableExists())
            throw std::runtime_error(
                QStringLiteral("%1 is missing").arg(FileResolver::join(Folder, table.TableName)).toStdString());
        try {
            table.Open();
        } catch (const std::exception &e) {
            throw std::runtime_error(QStringLiteral("%1 cannot be read: %2")
                                         .arg(FileResolver::join(Folder, table.TableName),
                                              QString::fromLocal8Bit(e.what()))
                                         .toStdString());
        }
    };
    TDbfDataSet head(QStringLiteral("tReport1"), QStringLiteral("REPORT1.DBF"));
    head.DatabaseName = Folder;
    open(head);
    // With no header row the invoice is still built: the texts stay empty and InvDate stays
    // invalid, which PaintPage prints as blank.
    if (!head.Eof()) {
        data.InvNo = fieldText(head, "InvNo");
        data.InvDate = head.HasField(QStringLiteral("InvDate")) ? head.AsDate(QStringLiteral("InvDate")) : QDate();
        data.OrderNo = fieldText(head, "OrderNo");
        data.RefNo = fieldText(head, "RefNo");
        data.Terms = fieldText(head, "Terms");
        data.CustCode = fieldText(head, "CustCode");
        data.CustAddress = nonBlankLines({fieldText(head, "CustAdr1"), fieldText(head, "CustAdr2"), fieldText(head, "CustAdr3"),
                                     fieldText(head, "CustAdr4")});
        data.DelvAddress = nonBlankLines({fieldText(head, "DelvAdr1"), fieldText(head, "DelvAdr2"), fieldText(head, "DelvAdr3"),
                                     fieldText(head, "DelvAdr4")});
        data.Notes = fieldText(head, "NOTES");
    }
    head.Close();

    TDbfDataSet lines(QStringLiteral("tReport"), QStringLiteral("REPORT.DBF"));
    lines.DatabaseName = Folder;
    open(lines);
    for (; !lines.Eof(); lines.Next()) {
        TInvoiceRow row;
        row.ItemCode = fieldText(lines, "ItemCode");
        row.ItemDesc = fieldText(lines, "ItemDesc");
        // An exact, case-sensitive match on the code that fieldText has already trimmed.
        row.Warranty = row.ItemCode == QLatin1String("WARRANTY");
        row.Qty = fieldNumber(lines, "Qty");
        row.Price = fieldNumber(lines, "Price");
        row.Discount = fieldNumber(lines, "Discount");
        row.GstAmt = fieldNumber(lines, "GSTAMT");
        row.LineTotal = fieldNumber(lines, "LINETOTAL");
        data.Rows << row;
    }
    lines.Close();
    return data;
}

// The rows are read from m_data because Data has been moved from. There is always at least one
// page, and the last one never holds more than 33 rows, so the summary fits. With 50 rows the
// pages are 0-41 and 41-50. With 35 rows the first page takes all of them and the range 35-35
// makes a second page with the summary only. No rows give the single range 0-0.
InvoiceRenderer::InvoiceRenderer(TInvoiceData Data) : m_data(std::move(Data))
{
    // Full pages while more rows follow than the last page holds beside the summary.
    const int count = int(m_data.Rows.size());
    int first = 0;
    while (count - first > InvoiceRowsOnLastPage) {
        const int end = std::min(count, first + InvoiceRowsPerPage);
        m_pages.append({first, end});
        first = end;
    }
    m_pages.append({first, count});
}

// Draws at fixed positions, leaving the painter's state as it found it; an Index out of range
// draws nothing. The blocks clear each other by their line limits: seven company lines end at 124
// and the six facts at 144, above the addresses at 148, whose four lines end at 208, above the
// table at 232.
void InvoiceRenderer::PaintPage(QPainter &p, int Index) const
{
    if (Index < 0 || Index >= PageCount())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);

    // Company block and title.
    double y = PageMargin;
    for (int i = 0; i < m_data.Company.size(); ++i) {
        p.setFont(i == 0 ? invoiceFont(14, true) : invoiceFont(9));
        const double h = i == 0 ? 18 : 11;
        p.drawText(QRectF(PageMargin, y, 300, h), Qt::AlignLeft | Qt::AlignVCenter, m_data.Company[i]);
        y += h;
    }
    p.setFont(invoiceFont(18, true));
    p.drawText(QRectF(PageRight - 240, PageMargin, 240, 24), Qt::AlignRight | Qt::AlignVCenter, m_data.Title);

    // The invoice's numbers.
    const QList<QPair<QString, QString>> facts = {
        {QStringLiteral("Invoice No"), m_data.InvNo},
        {QStringLiteral("Date"), m_data.InvDate.isValid() ? m_data.InvDate.toString(QStringLiteral("dd/MM/yyyy"))
                                                           : QString()},
        {QStringLiteral("Order No"), m_data.OrderNo},
        {QStringLiteral("Ref No"), m_data.RefNo},
        {QStringLiteral("Terms"), m_data.Terms},
        {QStringLiteral("Customer"), m_data.CustCode}};
    y = PageMargin + 32;
    for (const auto &fact : facts) {
        p.setFont(invoiceFont(9, true));
        p.drawText(QRectF(PageRight - 200, y, 70, 12), Qt::AlignLeft | Qt::AlignVCenter, fact.first);
        p.setFont(invoiceFont(9));
        p.drawText(QRectF(PageRight - 130, y, 130, 12), Qt::AlignLeft | Qt::AlignVCenter, fact.second);
        y += 12;
    }

    // Both addresses.
    const auto address = [&p](double left, const QString &title, const QStringList &lines) {
        double top = 148;
        p.setFont(invoiceFont(9, true));
        p.drawText(QRectF(left, top, 240, 12), Qt::AlignLeft | Qt::AlignVCenter, title);
        p.setFont(invoiceFont(9));
        for (const QString &line : lines) {
            top += 12;
            p.drawText(QRectF(left, top, 240, 12), Qt::AlignLeft | Qt::AlignVCenter, line);
        }
    };
    address(PageMargin, QStringLiteral("Invoice To"), m_data.CustAddress);
    address(320, QStringLiteral("Deliver To"), m_data.DelvAddress);

    // The line table.
    p.setFont(invoiceFont(9, true));
    for (const InvoiceColumn &c : InvoiceColumns)
        tableCell(p, c, TableTopY, QLatin1String(c.title));
    p.drawLine(QPointF(PageMargin, TableTopY + 15), QPointF(PageRight, TableTopY + 15));
    p.setFont(invoiceFont(9));
    const auto [first, end] = m_pages[Index];
    y = BodyTopY;
    for (int i = first; i < end; ++i) {
        const TInvoiceRow &row = m_data.Rows[i];
        // A warranty row shows only its description but still takes a full row height, as the page
        // split counts it like any other row.
        tableCell(p, InvoiceColumns[0], y, row.Warranty ? QString() : row.ItemCode);
        tableCell(p, InvoiceColumns[1], y, row.ItemDesc);
        if (!row.Warranty) {
            tableCell(p, InvoiceColumns[2], y, QString::fromLatin1(ReceiptQuantity(row.Qty)));
            tableCell(p, InvoiceColumns[3], y, invoiceMoney(row.Price));
            tableCell(p, InvoiceColumns[4], y, row.Discount.isZero() ? QString() : invoiceMoney(row.Discount));
            tableCell(p, InvoiceColumns[5], y, invoiceMoney(row.GstAmt));
            tableCell(p, InvoiceColumns[6], y, invoiceMoney(row.LineTotal));
        }
        y += TableRowHeight;
    }

    // y now stands just below the last row drawn, or at BodyTopY on a page without rows, so the
    // summary follows the lines directly.
    if (Index == PageCount() - 1) {
        y += 6;
        p.drawLine(QPointF(PageMargin, y), QPointF(PageRight, y));
        y += 6;
        const QList<QPair<QString, Currency>> sums = {{QStringLiteral("GST"), m_data.Gst()},
                                                      {QStringLiteral("TOTAL"), m_data.Total()}};
        for (const auto &sum : sums) {
            p.setFont(invoiceFont(10, true));
            p.drawText(QRectF(PageRight - 200, y, 110, 14), Qt::AlignLeft | Qt::AlignVCenter, sum.first);
            p.drawText(QRectF(PageRight - 90, y, 90, 14), Qt::AlignRight | Qt::AlignVCenter, invoiceMoney(sum.second));
            y += 16;
        }
        if (!m_data.Notes.isEmpty()) {
            p.setFont(invoiceFont(9));
            // The notes get the height left down to BodyBottomY. After a full 33 rows y is 723
            // here, which leaves 59 points.
            p.drawText(QRectF(PageMargin, y + 4, PageRight - PageMargin, BodyBottomY - y - 4), Qt::AlignLeft | Qt::TextWordWrap,
                       m_data.Notes);
        }
    }

    p.setFont(invoiceFont(8));
    p.drawText(QRectF(PageMargin, PageHeight - 40, PageRight - PageMargin, 12), Qt::AlignCenter,
               QStringLiteral("Page %1 of %2").arg(Index + 1).arg(PageCount()));
    p.restore();
}

// The layout is set before the painter starts on the device. Its margins are zero because
// PaintPage keeps its own margin and counts from the corner of the sheet.
void InvoiceRenderer::Paint(QPagedPaintDevice &Device) const
{
    Device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&Device);
    // Device dots per point: at 300 dpi the scale is about 4.17, so the 595 points of width become
    // about 2479 dots.
    const double scale = Device.logicalDpiX() / 72.0;
    for (int i = 0; i < PageCount(); ++i) {
        // The device already starts on a first page, so a new one is asked for only between pages.
        if (i > 0)
            Device.newPage();
        // Saved and restored around each page so that the scale does not multiply from one page to
        // the next.
        p.save();
        p.scale(scale, Device.logicalDpiY() / 72.0);
        PaintPage(p, i);
        p.restore();
    }
}

QImage InvoiceRenderer::PageImage(int Index, int Width) const
{
    // At least one pixel wide, so a zero or negative Width still gives a valid image. The height
    // follows the A4 ratio: a width of 1190 gives 1684.
    const int width = std::max(1, Width);
    QImage image(width, int(width * PageHeight / PageWidth), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // One factor for both axes keeps the proportions of the page.
    p.scale(width / PageWidth, width / PageWidth);
    PaintPage(p, Index);
    return image;
}

bool InvoiceRenderer::WritePdf(const QString &Path, QString *Error) const
{
    QPdfWriter writer(Path);
    writer.setResolution(300);
    writer.setTitle(m_data.Title + QLatin1Char(' ') + m_data.InvNo);
    writer.setCreator(QStringLiteral("Norvik"));
    // The painter inside Paint ends when Paint returns, which finishes the document before the
    // file is looked at below.
    Paint(writer);
    // Paint returns no result, so the answer rests on whether a file with content stands at Path.
    const QFileInfo written(Path);
    if (!written.exists() || written.size() == 0) {
        if (Error)
            *Error = QStringLiteral("%1 could not be written").arg(Path);
        return false;
    }
    return true;
}

// Only ASCII letters and digits pass, so separators, dots, spaces and accented letters drop out:
// "INV/10 23-A" becomes "INV1023-A". Different numbers can share a stem, as "12/3" and "123" do.
QString InvoiceFileStem(const QString &InvNo)
{
    QString stem;
    for (QChar ch : InvNo)
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'-'
            || ch == u'_')
            stem += ch;
    return stem.isEmpty() ? QStringLiteral("Invoice") : stem;
}

// Finds a name but does not create the file, so two calls before the first PDF is written return
// the same path.
QString FreeInvoicePdfPath(const QString &Folder, const QString &InvNo)
{
    const QString folder = FileResolver::resolveFolder(Folder, QStringLiteral("Invoices"));
    if (!QDir().mkpath(folder))
        return QString();
    const QString stem = InvoiceFileStem(InvNo);
    QString path = FileResolver::join(folder, stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = FileResolver::join(folder, QStringLiteral("%1-%2.pdf").arg(stem).arg(n));
    return path;
}

} // namespace norvik
