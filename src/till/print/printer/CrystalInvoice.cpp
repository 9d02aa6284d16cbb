/*
 * Turns the current sale into two DBF files and has a report engine print or show them as an
 * invoice. Run drives it: WriteData fills the header and line tables, FindReportFile picks the
 * layout, then the engine gets the job, the table folder, the formulas and the output choice, and
 * StartJob does the work. The two files and the LastInvoiceWasTAX setting outlive the run, which
 * is what lets a later call reprint without new data. The PDF engine keeps its job in plain fields
 * that OpenReport resets, so the formula and output calls must follow it.
 */
#include "CrystalInvoice.h"

#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "InvoiceRenderer.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <utility>

namespace norvik {

namespace {

// Each entry reads name;type;length;decimals: "GstAmt;N;10;2" is a numeric field 10 wide with 2
// decimals. writeHeader sets fields by these names, so a rename has to be made in both places.
const QStringList ReportHeaderSpecs = {
    QStringLiteral("OrderNo;C;20;0"),   QStringLiteral("CustCode;C;16;0"),  QStringLiteral("InvNo;C;10;0"),
    QStringLiteral("STaxNo;C;12;0"),    QStringLiteral("Terms;C;10;0"),     QStringLiteral("GstExAmt;N;11;2"),
    QStringLiteral("GstAmt;N;10;2"),    QStringLiteral("GstIncAmt;N;12;2"), QStringLiteral("CustAdr1;C;30;0"),
    QStringLiteral("CustAdr2;C;30;0"),  QStringLiteral("CustAdr3;C;30;0"),  QStringLiteral("CustAdr4;C;30;0"),
    QStringLiteral("DelvAdr1;C;30;0"),  QStringLiteral("DelvAdr2;C;30;0"),  QStringLiteral("DelvAdr3;C;30;0"),
    QStringLiteral("DelvAdr4;C;30;0"),  QStringLiteral("Reference;C;30;0"), QStringLiteral("ConNoteNum;C;15;0"),
    QStringLiteral("Carrier;C;15;0"),   QStringLiteral("Rep_id;C;20;0"),    QStringLiteral("InvDate;D;8;0"),
    QStringLiteral("InvMess;C;200;0"),  QStringLiteral("NOTES;C;200;0"),    QStringLiteral("ACN;C;30;0"),
    QStringLiteral("RefNo;C;25;0")};

// WriteData fills these by name. A DBF field name holds at most 10 characters, which UNITSRATIO
// uses up.
const QStringList ReportLineSpecs = {
    QStringLiteral("ItemCode;C;16;0"), QStringLiteral("ItemDesc;C;40;0"),   QStringLiteral("Qty;N;9;3"),
    QStringLiteral("Price;N;8;2"),     QStringLiteral("Discount;N;5;2"),    QStringLiteral("STAX;N;6;2"),
    QStringLiteral("GSTAMT;N;8;2"),    QStringLiteral("LINETOTAL;N;9;2"),   QStringLiteral("PER;C;4;0"),
    QStringLiteral("RRP;N;9;2"),       QStringLiteral("UNITSRATIO;N;6;1"), QStringLiteral("ShelfUnit;C;8;0")};

// Run looks for the same two names when it reprints without new data.
const QString ReportHeaderFile = QStringLiteral("REPORT1.DBF");
const QString ReportLinesFile = QStringLiteral("REPORT.DBF");

// A zero-priced preparation line is left out of the invoice.
bool onInvoice(const TISell &Line)
{
    // Both passes over the sale in WriteData ask this, so the lines that decide between tax
    // invoice and adjustment note are the ones that get rows.
    return !(Line.LPREP && Line.Prices[0].isZero());
}

// Name with its extension (after the last "." of its file name) made ".rpt".
QString withRptExtension(const QString &Name)
{
    // A dot counts only after the last separator: "a/inv.old" becomes "a/inv.rpt", while in
    // "forms.v2/inv" the dot at 5 lies before the slash at 8 and the result is "forms.v2/inv.rpt".
    // With neither in the name both are -1 and the extension is just added.
    const qsizetype slash = std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\'));
    const qsizetype dot = Name.lastIndexOf(u'.');
    return (dot > slash ? Name.left(dot) : Name) + QStringLiteral(".rpt");
}

// A database value used as a file name: no folder parts, no "..", no control characters.
bool bareFileName(const QString &Name)
{
    if (Name.isEmpty() || Name.contains(u'/') || Name.contains(u'\\') || Name.contains(QStringLiteral("..")))
        return false;
    for (QChar ch : Name)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    return true;
}

TDM &invoiceDataModule(FoundationModules &Foundation)
{
    // A missing module is thrown and not returned, so the callers use the reference without a null
    // check.
    TDM *dm = Foundation.Data().DataModule();
    if (!dm)
        throw AssertionFailure("Client\\PosBPL\\XRCrystal", "The invoice needs the data module");
    return *dm;
}

} // namespace

// ---- the PDF engine ----

TPdfCrystal::TPdfCrystal(TillUi &Ui, QString StateFolder) : m_ui(Ui), m_stateFolder(std::move(StateFolder)) {}

TPdfCrystal::~TPdfCrystal() = default;

bool TPdfCrystal::OpenReport(const QString &ReportFile)
{
    // The engine counts as open even when no job can be opened on the file; only CloseEngine takes
    // that back.
    m_engineOpen = true;
    // This also drops the formulas, output choice and copies of the previous job, so none of them
    // leaks into the next invoice.
    CloseJob();
    // An empty name opens a job on the built-in layout, whereas a name without a file behind it is
    // refused.
    m_jobOpen = ReportFile.isEmpty() || QFileInfo(ReportFile).isFile();
    if (m_jobOpen)
        m_report = ReportFile;
    return m_jobOpen;
}

void TPdfCrystal::SetTableLocations(const QString &Folder)
{
    m_folder = Folder;
}

void TPdfCrystal::SetFormula(const QString &Name, const QString &Value)
{
    // A name set twice in one job keeps the later value.
    m_formulas.insert(Name, Value);
}

void TPdfCrystal::PrintToPrinter(int Copies)
{
    // Nothing is printed yet: the choice is kept for StartJob, and a later PreviewInPanel replaces
    // it. A copy count of 0 or less becomes 1.
    m_output = Output::Printer;
    m_copies = std::max(1, Copies);
}

void TPdfCrystal::PreviewInPanel()
{
    m_output = Output::Window;
}

void TPdfCrystal::StartJob()
{
    // Cleared before the first exit, so a job that produces nothing cannot report the output of
    // the one before.
    m_lastOutput.clear();
    if (!m_jobOpen || m_output == Output::None)
        return;
    std::unique_ptr<InvoiceRenderer> invoice;
    // Only reading the tables and building the invoice is covered here; an exception from print or
    // preview goes on to the caller.
    try {
        invoice = std::make_unique<InvoiceRenderer>(TInvoiceData::Read(m_folder, m_formulas));
    } catch (const std::exception &e) {
        m_ui.MessageOk(QStringLiteral("The invoice cannot be made: %1").arg(QString::fromLocal8Bit(e.what())),
                       QLatin1String(Caption));
        return;
    }
    m_lastOutput = m_output == Output::Printer ? print(*invoice, m_copies) : preview(*invoice);
}

void TPdfCrystal::CloseJob()
{
    // m_folder and m_lastOutput are kept, so LastOutput can still be asked after the job is
    // closed.
    m_jobOpen = false;
    m_report.clear();
    m_formulas.clear();
    m_output = Output::None;
    m_copies = 1;
}

void TPdfCrystal::CloseEngine()
{
    CloseJob();
    m_engineOpen = false;
}

QString TPdfCrystal::print(const InvoiceRenderer &Invoice, int)
{
    // One PDF is written whatever the number of copies. On failure savePdf has already told the
    // user, so only success gets a message here.
    const QString path = savePdf(Invoice);
    if (!path.isEmpty())
        m_ui.MessageOk(QStringLiteral("No A4 printer: the invoice was saved as %1").arg(path), QLatin1String(Caption));
    return path;
}

QString TPdfCrystal::preview(const InvoiceRenderer &Invoice)
{
    return savePdf(Invoice);
}

QString TPdfCrystal::savePdf(const InvoiceRenderer &Invoice)
{
    const QString path = FreeInvoicePdfPath(m_stateFolder, Invoice.Data().InvNo);
    // The error text decides the result below. A failed write that gave no reason is therefore
    // given one, or it would pass for a success.
    QString error;
    if (path.isEmpty())
        error = QStringLiteral("The folder Invoices cannot be made in %1").arg(m_stateFolder);
    else if (!Invoice.WritePdf(path, &error))
        error = error.isEmpty() ? QStringLiteral("%1 could not be written").arg(path) : error;
    if (!error.isEmpty()) {
        m_ui.MessageOk(error, QLatin1String(Caption));
        return QString();
    }
    return path;
}

// ---- the invoice ----

CrystalInvoice::CrystalInvoice(FoundationModules &Foundation, SaleModules &Sale)
    : m_foundation(Foundation), m_sale(Sale),
      m_ownEngine(std::make_unique<TPdfCrystal>(Foundation.Ui(), Foundation.Paths().GetExePath()))
{
}

CrystalInvoice::~CrystalInvoice() = default;

QString CrystalInvoice::Folder() const
{
    return m_foundation.Paths().GetExePath();
}

void CrystalInvoice::log(const QString &Text) const
{
    // Without a data module the text goes to TillLog, so the lack of the module itself can still
    // be logged.
    if (TDM *dm = m_foundation.Data().DataModule())
        dm->Log(Text);
    else
        TillLog(Text);
}

QString CrystalInvoice::FindReportFile() const
{
    const QString folder = Folder();
    const QString invName = m_sale.Debtors().INVNAME.trimmed();
    if (!invName.isEmpty()) {
        // INVNAME comes from the account's data and is joined to the folder, so a value such as
        // "../x" is logged and passed over, and the search goes on with the configured file.
        if (!bareFileName(invName)) {
            log(QStringLiteral("Crystal invoice: the account's INVNAME %1 is no bare file name; skipped")
                    .arg(QuotedForLog(invName)));
        } else if (FileResolver::exists(folder, invName + QStringLiteral(".rpt"))) {
            return FileResolver::resolve(folder, invName + QStringLiteral(".rpt"));
        }
    }
    const QString file = m_foundation.Store().GetCrystalInvoiceFile().trimmed();
    if (file.isEmpty())
        return QString();
    const QString named = withRptExtension(file);
    // The setting is tried as written first; a relative path is taken from the process's current
    // folder, not from the state folder.
    if (QFileInfo(named).isFile())
        return named;
    // The extension change touches only what follows the last separator, so a position found in
    // file also fits the new name: for "D:\rep\inv.dat" the separator is at 6 and the rest from 7
    // is "inv.rpt".
    const QString base = withRptExtension(file).mid(std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\')) + 1);
    if (bareFileName(base) && FileResolver::exists(folder, base))
        return FileResolver::resolve(folder, base);
    return QString();
}

bool CrystalInvoice::HasReport() const
{
    // The search runs anew at each call and may log a refused INVNAME each time.
    return !FindReportFile().isEmpty();
}

void CrystalInvoice::writeHeader(TDbfDataSet &Head, const QString &InvNo)
{
    const TPosDebtors &d = m_sale.Debtors();
    const SaleState &hub = m_sale.State();
    // Blank terms and "C" in either case print as "C.O.D."; other terms get the word added, so
    // "30" becomes "30 Days".
    const QString terms = d.TERMS.trimmed();
    const QString cityLine = d.CITY.trimmed() + QStringLiteral(", ") + d.PCODE.trimmed();
    // A sale without a valid date of its own is dated today by the till's clock.
    const QDate date =
        hub.GetSaleDateTime().isValid() ? hub.GetSaleDateTime().date() : m_foundation.Clock().Now().date();
    Head.Append();
    // The names on the left must exist in ReportHeaderSpecs. InvDate is set apart from them
    // because it is a date field.
    const QList<QPair<const char *, QString>> texts = {
        {"OrderNo", hub.GetCustomerOrderNo()},
        {"CustCode", d.SHRTNAME},
        {"InvNo", InvNo},
        {"Terms", terms.isEmpty() || terms.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0
                      ? QStringLiteral("C.O.D.")
                      : terms + QStringLiteral(" Days")},
        {"CustAdr1", d.TNAME},
        {"CustAdr2", d.ADDR1},
        {"CustAdr3", d.ADDR2},
        {"CustAdr4", cityLine},
        {"DelvAdr1", d.ADDR1},
        {"DelvAdr2", d.ADDR2},
        {"DelvAdr3", cityLine},
        {"DelvAdr4", QStringLiteral("Attn :") + d.CONTACT},
        {"NOTES", d.COMMENT},
        {"RefNo", hub.GetHeaderUserText()}};
    for (const auto &[field, value] : texts)
        Head.SetAsString(QLatin1String(field), value);
    Head.SetAsDate(QStringLiteral("InvDate"), date);
    Head.Post();
}

void CrystalInvoice::WriteData(const QString &InvNo)
{
    // Fetched before anything is deleted: without a data module this throws and the files of the
    // last invoice stay as they were.
    TDM &dm = invoiceDataModule(m_foundation);
    const QString folder = Folder();
    // Both files are made anew (any spelling of an older one removed first).
    for (const QString &name : {ReportHeaderFile, ReportLinesFile})
        for (const QString &found : FileResolver::match(folder, name))
            dbf::DbfTable::remove(FileResolver::nativePath(FileResolver::join(folder, found)));
    TDbfDataSet head(QStringLiteral("tReport1"), ReportHeaderFile);
    TDbfDataSet lines(QStringLiteral("tReport"), ReportLinesFile);
    head.DatabaseName = folder;
    lines.DatabaseName = folder;
    // The creator belongs to the data module and outlives this call, while the tables are locals.
    // Its DataSet is set back to null so that it does not keep pointing at a table that is gone.
    const auto create = [&dm](TDbfDataSet &Table, const QStringList &Specs) {
        dm.tCreate.DataSet = &Table;
        dm.tCreate.FieldSpecs = Specs;
        dm.tCreate.Execute();
        dm.tCreate.DataSet = nullptr;
    };
    create(head, ReportHeaderSpecs);
    create(lines, ReportLineSpecs);

    head.Open();
    {
        // The header is closed at the end of this block, also when writeHeader throws, before the
        // lines are worked on.
        const auto closeHead = qScopeGuard([&head] { head.Close(); });
        writeHeader(head, InvNo);
    }

    TSell &sale = m_sale.Sale();
    // Each total is rounded to a whole unit before it is added, halves going to the even side. A
    // single line of -0.40 counts as 0 and leaves a tax invoice; one of -0.60 counts as -1 and
    // makes an adjustment note.
    Currency units;
    for (int i = 1; i <= sale.LineCount(); ++i)
        if (onInvoice(sale.GetItem(i)))
            units += sale.GetItem(i).LINETOT.roundTo(Currency::fromInt(1), Rounding::HalfEven);
    const bool tax = units >= Currency();
    const Currency sign = Currency::fromInt(tax ? 1 : -1);
    // Stored because Run reads the heading from this setting, also on a reprint when the sale is
    // no longer consulted.
    m_foundation.LIni().WriteBool(Setting::LastInvoiceWasTAX, 0, tax);

    // The item's stock row gives its units; a store without a stock table gives none.
    TDbfDataSet &stock = dm.tStock;
    // Only a stock table opened here, on this store's STCOD index, is searched and closed again.
    // One that was already active keeps its index and position, and the rows are then written
    // without units.
    bool stockOpened = false;
    if (!stock.Active()) {
        try {
            // The index is chosen before the table is opened. A failure in either step is logged
            // and the invoice goes on without units.
            stock.SetIndexName(QStringLiteral("STCOD") + StockText(m_foundation.Store().GetStoreNumber()));
            stock.Open();
            stockOpened = true;
        } catch (const std::exception &e) {
            log(QStringLiteral("Crystal invoice: no stock units: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    }
    const auto closeStock = qScopeGuard([&] {
        if (stockOpened)
            stock.Close();
    });
    lines.Open();
    const auto closeLines = qScopeGuard([&lines] { lines.Close(); });
    for (int i = 1; i <= sale.LineCount(); ++i) {
        const TISell &line = sale.GetItem(i);
        if (!onInvoice(line))
            continue;
        const Currency selling = line.Prices[0];
        Currency qty = line.QTY;
        // The unit price is worked back from the line total, so a total of 10.00 for 4 gives 2.50.
        // A quantity of zero would divide by zero and takes the selling price instead.
        Currency price = qty.isZero() ? selling : Currency::mulDiv(line.LINETOT, Currency::fromInt(1), qty);
        // One factor changes sign, so that quantity times price still matches the negated total. A
        // return of -2 with total -10.00 has price 5.00 and becomes 2 at 5.00, total 10.00; a sold
        // item of 1 at 3.00 becomes 1 at -3.00, total -3.00.
        if (!tax) {
            if (qty < Currency())
                qty = -qty;
            else
                price = -price;
        }
        const Currency lineTotal = Currency::mul(line.LINETOT, sign);
        Currency gst;
        // The total includes the tax, so the tax part is total * rate / (100 + rate): 115.00 at 15
        // holds 15.00. Lines without a tax code or with no positive rate keep 0.
        if (line.TAX != 0 && line.TaxRate > Currency())
            gst = Currency::mulDiv(lineTotal, line.TaxRate, Currency::fromInt(100) + line.TaxRate);
        lines.Append();
        lines.SetAsString(QStringLiteral("ItemCode"), line.CODE);
        lines.SetAsString(QStringLiteral("ItemDesc"), line.DESCR);
        lines.SetAsCurrency(QStringLiteral("Qty"), qty);
        lines.SetAsCurrency(QStringLiteral("Price"), price);
        lines.SetAsCurrency(QStringLiteral("Discount"), line.DISCOUNT);
        lines.SetAsInteger(QStringLiteral("STAX"), line.TAX);
        lines.SetAsCurrency(QStringLiteral("GSTAMT"), gst);
        lines.SetAsCurrency(QStringLiteral("LINETOTAL"), lineTotal);
        lines.SetAsString(QStringLiteral("PER"), QStringLiteral("0"));
        lines.SetAsCurrency(QStringLiteral("RRP"), selling);
        const QString code = line.STOCKCODE.trimmed();
        // Padded with blanks to 16 characters to compare with the raw stored field: "AB1" gets 13
        // blanks. The comparison after FindKey accepts a row only when its STOKCODE is equal in
        // full.
        const QString key = code.leftJustified(16, u' ');
        if (stockOpened && !code.isEmpty() && stock.FindKey(key) && stock.RawText(QStringLiteral("STOKCODE")) == key) {
            lines.SetAsCurrency(QStringLiteral("UNITSRATIO"), stock.AsCurrency(QStringLiteral("UNITSRATIO")));
            lines.SetAsString(QStringLiteral("ShelfUnit"), stock.AsString(QStringLiteral("SALESUNITS")));
        }
        lines.Post();
        // Posted as a row of its own, directly after its item, when at least one of the three
        // details is not blank. Only the code and the description are set in it.
        if (!line.W_USER1.trimmed().isEmpty() || !line.W_USER2.trimmed().isEmpty()
            || !line.W_PERIOD.trimmed().isEmpty()) {
            lines.Append();
            lines.SetAsString(QStringLiteral("ItemCode"), QStringLiteral("WARRANTY"));
            lines.SetAsString(QStringLiteral("ItemDesc"),
                              line.W_USER1 + QStringLiteral("  ") + line.W_USER2 + QStringLiteral("  ") + line.W_PERIOD);
            lines.Post();
        }
    }
}

bool CrystalInvoice::Run(const QString &InvNo, int Copies, bool UpdateData)
{
    TillUi &ui = m_foundation.Ui();
    const QString folder = Folder();
    if (UpdateData) {
        // SilentAbort is caught first and passed on, since the general handler below would turn it
        // into a message box.
        try {
            WriteData(InvNo);
        } catch (const SilentAbort &) {
            throw;
        } catch (const std::exception &e) {
            const QString why = QString::fromLocal8Bit(e.what());
            log(QStringLiteral("Crystal invoice %1 : the data files cannot be written: %2").arg(InvNo.trimmed(), why));
            ui.MessageOk(QStringLiteral("The invoice data cannot be written: %1").arg(why), QLatin1String(NoDataCaption));
            return false;
        }
    } else if (!FileResolver::exists(folder, ReportHeaderFile) || !FileResolver::exists(folder, ReportLinesFile)) {
        ui.MessageOk(QLatin1String(NoDataText), QLatin1String(NoDataCaption));
        return false;
    }

    TXRCrystal &engine = Engine();
    const QString report = FindReportFile();
    // An empty name is allowed past this point only for an engine that brings its own layout.
    if (report.isEmpty() && engine.NeedsReportFile()) {
        ui.MessageOk(QLatin1String(MissingText), QLatin1String(MissingCaption));
        return false;
    }
    // This failure is only logged; the user gets no message from here.
    if (!engine.OpenReport(report)) {
        log(QStringLiteral("Crystal invoice %1 : %2 cannot be opened").arg(InvNo.trimmed(), report));
        return false;
    }
    // Set up only once a job is open, and it closes that job on each later exit, exceptions
    // included.
    const auto closeJob = qScopeGuard([&engine] { engine.CloseJob(); });
    engine.SetTableLocations(folder);
    engine.EnableEvents();

    TDM &dm = invoiceDataModule(m_foundation);
    TDbfDataSet &setup = dm.tO7Setup;
    // A table that was already open stays open, but First moves its current row.
    const bool setupOpened = !setup.Active();
    if (setupOpened)
        setup.Open();
    const auto closeSetup = qScopeGuard([&] {
        if (setupOpened)
            setup.Close();
    });
    setup.First();
    // An empty setup table gives empty values, so the formulas then hold just their fixed parts,
    // such as "Ph. ".
    const auto field = [&setup](const char *name) {
        return setup.Eof() ? QString() : setup.AsString(QLatin1String(name)).trimmed();
    };
    engine.SetFormula(QStringLiteral("CompDetails1"), field("OWNERNAME"));
    engine.SetFormula(QStringLiteral("CompDetails2"), field("ADDR1"));
    engine.SetFormula(QStringLiteral("CompDetails3"), field("ADDR2"));
    engine.SetFormula(QStringLiteral("CompDetails4"), field("ADDR3") + QStringLiteral(", ") + field("PCODE"));
    engine.SetFormula(QStringLiteral("CompDetails5"), QStringLiteral("Ph. ") + field("PHONE"));
    engine.SetFormula(QStringLiteral("CompDetails6"), QStringLiteral("FAX ") + field("FAX"));
    engine.SetFormula(QStringLiteral("CompDetails7"), QStringLiteral("eMail ") + field("EMAILADDR"));
    // Read from the setting and not from the sale, so a reprint gets the heading of the data last
    // written.
    const bool tax = m_foundation.LIni().ReadBool(Setting::LastInvoiceWasTAX);
    engine.SetFormula(QStringLiteral("InvOrAdj"), tax ? QStringLiteral("TAX INVOICE") : QStringLiteral("ADJUSTMENT NOTE"));

    const bool screen = m_foundation.LIni().ReadBool(Setting::InvoiceToScreen);
    if (screen)
        engine.PreviewInPanel();
    else
        engine.PrintToPrinter(Copies);
    engine.StartJob();
    // Read while the job is still open; closeJob runs only on leaving the function.
    const QString output = engine.LastOutput();
    log(QStringLiteral("Crystal invoice %1 : %2 -> %3")
            .arg(InvNo.trimmed(), report.isEmpty() ? QStringLiteral("built-in layout") : report,
                 output.isEmpty() ? QStringLiteral("nothing") : output));
    // False here means the invoice went to the printer output. The failures above answer false
    // too, so a caller cannot tell the two apart by the result.
    return screen;
}

} // namespace norvik
