// The account sale's report invoice: its data files read back by python3-dbf, the report-file
// choice, the formulas and the output through a recording engine; the built-in layout read back
// from its PDF by pdftotext; the till's engine on the print form's "Crystal" page, offscreen.

#include "support/DbfRows.h"
#include "support/TestFiles.h"
#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/printer/CrystalInvoice.h"
#include "till/print/printer/InvoiceRenderer.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/print/forms/CrystalPanel.h"
#include "till/print/forms/Printer.h"
#include "till/print/forms/PrinterCrystal.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace norvik;
using namespace norvik::test;

namespace {

// Amounts are written as text in the tests, so a value like -0.40 is parsed as a decimal and never
// passes through a floating-point literal.
Currency cur(const char *text)
{
    return Currency::parse(text);
}

// Records the engine calls of a run, "Name|args".
class RecordingEngine : public TXRCrystal {
public:
    // Holds the calls in the order they came, which the tests compare as a whole. Formulas are
    // kept apart by name, so their order is not tested and a name set twice keeps its last value.
    QStringList calls;
    QHash<QString, QString> formulas;
    // Says yes to any path without looking at the disk, so the run goes on to its later calls. The
    // choice of report file is judged from the recorded path.
    bool OpenReport(const QString &ReportFile) override
    {
        calls << "OpenReport|" + ReportFile;
        return true;
    }
    void SetTableLocations(const QString &Folder) override { calls << "SetTableLocations|" + Folder; }
    void EnableEvents() override { calls << "EnableEvents"; }
    void SetFormula(const QString &Name, const QString &Value) override { formulas.insert(Name, Value); }
    void PrintToPrinter(int Copies) override { calls << "PrintToPrinter|" + QString::number(Copies); }
    void PreviewInPanel() override { calls << "PreviewInPanel"; }
    void StartJob() override { calls << "StartJob"; }
    void CloseJob() override { calls << "CloseJob"; }
    void CloseEngine() override { calls << "CloseEngine"; }
    // A fixed word that can be found again after "->" in the status log line of a run.
    QString LastOutput() const override { return "recorded"; }
};

// Text of page Page (from 1) of a PDF.
QString pdfPage(const QString &path, int page)
{
    // First and last page are the same number, so just that page is converted; the final "-" sends
    // the text to standard output. A timeout or failure comes back as text starting with "<",
    // which pdfPages relies on to find the end.
    QProcess p;
    p.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", path, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "<pdftotext failed: " + QString::fromLocal8Bit(p.readAllStandardError()) + ">";
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Asks for page 1, 2 and so on until pdftotext refuses one: with two pages the request for page 3
// fails and the answer is 2. A file that cannot be read gives 0, and the limit of 50 ends the loop
// in any case.
int pdfPages(const QString &path)
{
    int pages = 0;
    while (pages < 50 && !pdfPage(path, pages + 1).startsWith("<"))
        ++pages;
    return pages;
}

// Each test gets its own program and data folder, set-up record, tax rate, account and sale
// header. The tests add the sale lines and report files they need, then run the invoice against
// the recording engine unless they set another one.
class Crystal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        prog = root.path() + "/prog/";
        data = root.path() + "/data";
        ASSERT_TRUE(QDir().mkpath(prog));
        ASSERT_TRUE(copyTillData(prog, data));
        // The program folder and the configuration are shared by the whole process, so both are
        // set anew before any module is built.
        SetProgramFolder(prog);
        FreeConfig();
        // The order matters: the sale modules are built on the foundation, and the invoice on
        // both.
        foundation = std::make_unique<FoundationModules>(data, services.Server, services.Ui);
        foundation->Data().OpenDataModules();
        sale = std::make_unique<SaleModules>(*foundation, false);
        invoice = std::make_unique<CrystalInvoice>(*foundation, *sale);
        invoice->SetEngine(&engine);
        dm().tO7Setup.Open();
        dm().tO7Setup.First();
        // Works whether or not the copied data already has a set-up record: an empty table gets a
        // new one, otherwise the first is overwritten.
        if (dm().tO7Setup.Eof())
            dm().tO7Setup.Append();
        else
            dm().tO7Setup.Edit();
        // The apostrophe in the owner name is deliberate: the formula test expects it back
        // unchanged.
        for (const auto &[field, value] : QList<QPair<QString, QString>>{{"OWNERNAME", "O'Brien's Cafe"},
                                                                         {"ADDR1", "1 Quay St"},
                                                                         {"ADDR2", "Harbourside"},
                                                                         {"ADDR3", "Port Town"},
                                                                         {"PCODE", "4000"},
                                                                         {"PHONE", "07 5555 0101"},
                                                                         {"FAX", "07 5555 0102"},
                                                                         {"EMAILADDR", "acc@obriens.example"}})
            dm().tO7Setup.SetAsString(field, value);
        dm().tO7Setup.Post();
        dm().tO7Setup.Close();
        foundation->Store().SetTaxRate(1, cur("10"));

        TPosDebtors &d = sale->Debtors();
        d.SHRTNAME = "ACME";
        d.TNAME = "Acme Trading Pty Ltd";
        d.ADDR1 = "12 Mill Rd";
        d.ADDR2 = "Unit 4";
        d.CITY = "Riverton";
        d.PCODE = "4123";
        d.CONTACT = "Bob";
        d.COMMENT = "Deliver to the back door";
        d.TERMS = "30";
        SaleState &hub = sale->State();
        hub.SetSaleType("CHG");
        hub.SetOrderRef("    57");
        hub.SetCustomerOrderNo("PO-881");
        hub.SetHeaderUserText("Job 12");
        // A fixed time keeps the invoice date independent of the day the tests run.
        hub.StampTime(QDateTime(QDate(2026, 3, 9), QTime(10, 15)));
    }

    void TearDown() override
    {
        // Taken down in the reverse order of building, since each object refers to the ones built
        // before it. The invoice also goes here before the engine it was given, which as the later
        // member would otherwise be destroyed first.
        invoice.reset();
        sale.reset();
        foundation.reset();
        FreeConfig();
        SetProgramFolder(QString());
    }

    TDM &dm() { return *foundation->Data().DataModule(); }

    // Adds a line to the sale and returns the stored one, so a test can set further fields on it.
    // Without a price the total is used as the unit price, which suits a quantity of 1.
    TISell &add(const char *code, const char *descr, const char *qty, const char *total, const char *price = nullptr)
    {
        TISell line(&sale->Sale());
        line.SetCode(code);
        line.DESCR = descr;
        line.QTY = cur(qty);
        line.SetPrice(0, price ? cur(price) : cur(total));
        TISell &added = sale->Sale().GetItem(sale->Sale().AddItem(line));
        // Set on the stored line after adding, so the test's own total and tax rate stand whatever
        // AddItem may have worked out.
        added.LINETOT = cur(total);
        added.TAX = 1;
        added.TaxRate = cur("10");
        return added;
    }

    // The account's details are one row in REPORT1.DBF; the item rows are in REPORT.DBF. Both are
    // read from disk on each call, so call again after another WriteData.
    DbfRows header() { return readDbfRows(prog + "REPORT1.DBF"); }
    DbfRows lines() { return readDbfRows(prog + "REPORT.DBF"); }
    // Keeps just the message boxes from all the recorded events. The list grows over the test, so
    // clear Fired first to see one run alone.
    QStringList boxes() const { return services.Ui.Fired.filter(QRegularExpression("^MessageOk\\|")); }
    QString statusLog() const { return QString::fromLatin1(readFile(Config().StatusFileName())); }
    // The content is no real report design. The tests need the file to be there and have the right
    // name; even the PDF engine draws its built-in layout beside it.
    void writeReport(const QString &path) { writeFile(path, "report design"); }

    // Declared first and so destroyed last: the folder is deleted after everything that may have
    // files open in it.
    QTemporaryDir root;
    QString prog;
    QString data;
    TestServices services;
    std::unique_ptr<FoundationModules> foundation;
    std::unique_ptr<SaleModules> sale;
    std::unique_ptr<CrystalInvoice> invoice;
    RecordingEngine engine;
};

// Four sale lines go in and four rows come out, but not the same four: the LPREP line gets no row,
// and the drill gets a second one for its warranty.
TEST_F(Crystal, DataFilesHoldTheAccountTheLinesAndTheirWarrantyAndStockUnits)
{
    TDbfDataSet &stock = dm().tStock;
    stock.SetIndexName("STCOD10_");
    stock.Open();
    stock.Append();
    stock.SetAsString("STOKCODE", "ST-TEA");
    stock.SetAsCurrency("UNITSRATIO", cur("12"));
    stock.SetAsString("SALESUNITS", "CTN");
    stock.Post();
    stock.Close();

    add("2002", "Tea", "2", "6.00", "3.00").STOCKCODE = "ST-TEA";
    add("9", "Extra hot", "1", "0").LPREP = true;
    TISell &drill = add("3003", "Drill", "1", "120.00");
    drill.W_USER1 = "SN 4471";
    drill.W_PERIOD = "12 months";
    // A stock code without a stock record: the row is still written, with UNITSRATIO and SHELFUNIT
    // left blank.
    drill.STOCKCODE = "NO-SUCH";
    add("4004", "Gift", "0", "0", "5.00");

    invoice->WriteData("57");

    const DbfRows head = header();
    ASSERT_EQ(head.size(), 1);
    // Town and postcode are joined in one address line, and the delivery address repeats the
    // account's street address because no other was given.
    const QHash<QString, QString> expected = {
        {"ORDERNO", "PO-881"},     {"CUSTCODE", "ACME"},       {"INVNO", "57"},
        {"TERMS", "30 Days"},      {"CUSTADR1", "Acme Trading Pty Ltd"},
        {"CUSTADR2", "12 Mill Rd"}, {"CUSTADR3", "Unit 4"},    {"CUSTADR4", "Riverton, 4123"},
        {"DELVADR1", "12 Mill Rd"}, {"DELVADR3", "Riverton, 4123"}, {"DELVADR4", "Attn :Bob"},
        {"NOTES", "Deliver to the back door"}, {"REFNO", "Job 12"}, {"STAXNO", ""}, {"GSTAMT", ""}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(head[0].value(it.key()), it.value()) << it.key().toStdString();
    // Looks for the year alone, so the test does not depend on how the reader writes out a date.
    EXPECT_TRUE(head[0].value("INVDATE").contains("2026")) << head[0].value("INVDATE").toStdString();

    const DbfRows rows = lines();
    ASSERT_EQ(rows.size(), 4);
    // The rows are const, so a column that is missing reads as an empty string and shows up in the
    // comparison instead of being inserted.
    const auto row = [&rows](int i) {
        const QHash<QString, QString> &r = rows[i];
        return QStringList{r["ITEMCODE"], r["ITEMDESC"], r["QTY"],       r["PRICE"],      r["GSTAMT"],
                           r["LINETOTAL"], r["PER"],     r["RRP"],       r["UNITSRATIO"], r["SHELFUNIT"]};
    };
    // GSTAMT is the tax contained in the total, at 10%: 6.00 x 10 / 110 = 0.545, rounded to 0.55.
    // For the drill, 120.00 / 11 = 10.909 gives 10.91.
    EXPECT_EQ(row(0), QStringList({"2002", "Tea", "2.000", "3.00", "0.55", "6.00", "0", "3.00", "12.0", "CTN"}));
    EXPECT_EQ(row(1), QStringList({"3003", "Drill", "1.000", "120.00", "10.91", "120.00", "0", "120.00", "", ""}));
    // The warranty row directly follows its item and carries serial number and period in the
    // description, four blanks apart.
    EXPECT_EQ(rows[2]["ITEMCODE"], "WARRANTY");
    EXPECT_EQ(rows[2]["ITEMDESC"], "SN 4471    12 months");
    // No quantity: the selling price.
    EXPECT_EQ(row(3).mid(0, 4), QStringList({"4004", "Gift", "0.000", "5.00"}));
    EXPECT_TRUE(foundation->LIni().ReadBool("Options", "LastInvoiceWasTAX", false));
}

struct SignCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> lines; // qty, line total
    // The expected kind of document: true for a tax invoice, false for an adjustment note.
    bool tax;
    QStringList qtyPriceGstTotal; // of the first line
};

class CrystalSign : public Crystal, public testing::WithParamInterface<SignCase> {};

TEST_P(CrystalSign, LineTotalsInWholeUnitsChooseTaxInvoiceOrAdjustmentNote)
{
    // Starts from the opposite of the expected answer, so the check below passes only if the run
    // itself writes the setting. The default given when reading it back is the opposite too, so a
    // lost entry also fails.
    foundation->LIni().WriteBool("Options", "LastInvoiceWasTAX", !GetParam().tax);
    int n = 0;
    // The selling price of 17.00 differs from most of the totals on purpose: the PRICE column must
    // come from the line total divided by the quantity, not from the price of the item.
    for (const auto &[qty, total] : GetParam().lines)
        add(QByteArray::number(++n).constData(), "Item", qty, total, "17.00");
    writeReport(prog + "Invoice.rpt");
    foundation->Store().SetCrystalInvoiceFile(prog + "Invoice.rpt");
    // False does not mean failure here: it is the answer of a run that printed, while a run shown
    // in the panel answers true. Success is judged from the setting, the formula and the rows.
    EXPECT_FALSE(invoice->Run("57", 1, true));
    EXPECT_EQ(foundation->LIni().ReadBool("Options", "LastInvoiceWasTAX", !GetParam().tax), GetParam().tax);
    EXPECT_EQ(engine.formulas.value("InvOrAdj"), GetParam().tax ? "TAX INVOICE" : "ADJUSTMENT NOTE");
    const DbfRows rows = lines();
    ASSERT_EQ(rows.size(), int(GetParam().lines.size()));
    EXPECT_EQ((QStringList{rows[0]["QTY"], rows[0]["PRICE"], rows[0]["GSTAMT"], rows[0]["LINETOTAL"]}),
              GetParam().qtyPriceGstTotal);
}

// The second case adds up to -0.80 and is still a tax invoice: in whole units the lines are 1 and
// -1, which make 0, whereas rounding the sum would give -1. On an adjustment note the amounts
// change sign and the quantity is shown without one, so a return of -17.00 reads 1.000 at 17.00.
// In the last case 3.00 - 17.00 is negative, so the sale of 2 for 3.00 becomes -3.00, its price
// -3.00 / 2 = -1.50 and its tax -3.00 / 11 = -0.27.
INSTANTIATE_TEST_SUITE_P(
    Print, CrystalSign,
    testing::Values(SignCase{"credit_of_forty_cents_alone", {{"1", "-0.40"}}, true,
                             {"1.000", "-0.40", "-0.04", "-0.40"}},
                    SignCase{"sixty_cents_with_minus_one_forty", {{"1", "0.60"}, {"1", "-1.40"}}, true,
                             {"1.000", "0.60", "0.05", "0.60"}},
                    SignCase{"returned_item", {{"-1", "-17.00"}}, false, {"1.000", "17.00", "1.55", "17.00"}},
                    SignCase{"credit_line_of_positive_quantity", {{"1", "-17.00"}}, false,
                             {"1.000", "17.00", "1.55", "17.00"}},
                    SignCase{"refund_beside_a_smaller_sale", {{"2", "3.00"}, {"-1", "-17.00"}}, false,
                             {"2.000", "-1.50", "-0.27", "-3.00"}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(Crystal, TermsOfCashAccounts)
{
    // Either case of the letter and an empty field mean cash on delivery; a number is taken as
    // days.
    for (const auto &[terms, shown] : QList<QPair<QString, QString>>{{"c", "C.O.D."}, {"", "C.O.D."}, {"C", "C.O.D."},
                                                                       {"14", "14 Days"}}) {
        sale->Debtors().TERMS = terms;
        invoice->WriteData("57");
        // Each pass writes the header file again. Reading it with value(0) gives an empty row if
        // there is none, so the comparison fails instead of the test crashing.
        EXPECT_EQ(header().value(0).value("TERMS"), shown) << terms.toStdString();
    }
}

// Walks down the order of choice by taking away the preferred file each time: the account's
// report, the path in the setting, the same file name in the program folder, then nothing. The
// steps build on each other, so their order cannot be changed.
TEST_F(Crystal, ReportFileChoiceAndFormulas)
{
    add("2002", "Tea", "1", "3.00");
    const QString elsewhere = root.path() + "/reports";
    QDir().mkpath(elsewhere);
    writeReport(elsewhere + "/Invoice.rpt");
    // The setting ends in .xyz while the file on disk ends in .rpt: the extension is replaced
    // before the file is looked for.
    foundation->Store().SetCrystalInvoiceFile(elsewhere + "/Invoice.xyz");
    writeReport(prog + "ACME.rpt");

    // The account's own report wins.
    sale->Debtors().INVNAME = "ACME";
    EXPECT_FALSE(invoice->Run("57", 2, true));
    // The whole sequence is compared, so an extra, missing or moved call fails. The table folder
    // must be set between opening the report and printing, or the report would not be pointed at
    // the files just written.
    EXPECT_EQ(engine.calls, QStringList({"OpenReport|" + prog + "ACME.rpt", "SetTableLocations|" + prog,
                                         "EnableEvents", "PrintToPrinter|2", "StartJob", "CloseJob"}));
    EXPECT_EQ(engine.formulas.value("CompDetails1"), "O'Brien's Cafe");
    EXPECT_EQ(engine.formulas.value("CompDetails4"), "Port Town, 4000");
    EXPECT_EQ(engine.formulas.value("CompDetails5"), "Ph. 07 5555 0101");
    EXPECT_EQ(engine.formulas.value("CompDetails6"), "FAX 07 5555 0102");
    EXPECT_EQ(engine.formulas.value("CompDetails7"), "eMail acc@obriens.example");
    EXPECT_TRUE(statusLog().contains("Crystal invoice 57 : " + prog + "ACME.rpt -> recorded"));

    // A name that is a path is skipped: the terminal's file elsewhere, its tables still read here.
    for (const char *name : {"../ACME", "a/b", "x\\y"}) {
        // Without this the first entry would still be the call of the run before.
        engine.calls.clear();
        sale->Debtors().INVNAME = name;
        EXPECT_FALSE(invoice->Run("57", 1, true));
        EXPECT_EQ(engine.calls.value(0), "OpenReport|" + elsewhere + "/Invoice.rpt") << name;
        EXPECT_EQ(engine.calls.value(1), "SetTableLocations|" + prog);
    }
    EXPECT_TRUE(statusLog().contains("is no bare file name; skipped"));

    // The file name of the setting in the state folder.
    QFile::remove(elsewhere + "/Invoice.rpt");
    // The setting still names the folder elsewhere, where the file is now gone; its bare name is
    // then found in the program folder.
    writeReport(prog + "Invoice.rpt");
    engine.calls.clear();
    sale->Debtors().INVNAME.clear();
    EXPECT_FALSE(invoice->Run("57", 1, true));
    EXPECT_EQ(engine.calls.value(0), "OpenReport|" + prog + "Invoice.rpt");

    // None: the box, no engine call.
    QFile::remove(prog + "Invoice.rpt");
    engine.calls.clear();
    // Drops earlier events so the list below holds just the box of this run.
    services.Ui.Fired.clear();
    EXPECT_FALSE(invoice->Run("57", 1, true));
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_EQ(boxes(), QStringList({"MessageOk|Sorry - Crystal File Missing|"
                                    "Could not find Crystal Reports file in local path."}));
}

TEST_F(Crystal, TheAccountsOwnReportIsThereWithoutTheTerminalsFile)
{
    foundation->Store().SetCrystalInvoiceFile("");
    EXPECT_FALSE(invoice->HasReport());
    writeReport(prog + "ACME.rpt");
    sale->Debtors().INVNAME = "ACME";
    EXPECT_TRUE(invoice->HasReport());
    // ACME.rpt is still on disk, but an account that names another report does not get it.
    sale->Debtors().INVNAME = "OTHER";
    EXPECT_FALSE(invoice->HasReport());
}

// The data files are written before the engine is touched, so a write that fails leaves no call
// recorded and no half-made print job.
TEST_F(Crystal, AmountTooLargeForTheDataFilesIsSaidAndNothingRuns)
{
    add("9999", "Excavator", "1", "1250000.00");
    writeReport(prog + "Invoice.rpt");
    foundation->Store().SetCrystalInvoiceFile(prog + "Invoice.rpt");
    EXPECT_FALSE(invoice->Run("57", 1, true));
    EXPECT_TRUE(engine.calls.isEmpty());
    const QStringList shown = boxes();
    // Asserted rather than expected, because the next line reads the first entry. Of that text
    // just the fixed start is compared, as the reason follows it.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("MessageOk|Invoice|The invoice data cannot be written: ")) << shown[0].toStdString();
    EXPECT_TRUE(statusLog().contains("Crystal invoice 57 : the data files cannot be written"));
}

TEST_F(Crystal, InvoiceToScreenShowsItInThePanel)
{
    add("2002", "Tea", "1", "3.00");
    writeReport(prog + "Invoice.rpt");
    foundation->Store().SetCrystalInvoiceFile(prog + "Invoice.rpt");
    foundation->LIni().WriteBool("Crystal", "InvoiceToScreen", true);
    // True tells the caller that the invoice is in the panel. The three copies asked for are not
    // printed, as the last check shows.
    EXPECT_TRUE(invoice->Run("57", 3, true));
    EXPECT_TRUE(engine.calls.contains("PreviewInPanel"));
    EXPECT_FALSE(engine.calls.filter("PrintToPrinter").size());
}

TEST_F(Crystal, ReprintRunsTheLastInvoiceOnItsDataFilesOrSaysThereIsNone)
{
    TPosPrinter printer(*foundation, *sale);
    TPreviewRecorder preview;
    preview.Attach(printer);
    printer.CrystalInvoice = invoice.get();
    writeReport(prog + "Invoice.rpt");
    foundation->Store().SetCrystalInvoiceFile(prog + "Invoice.rpt");

    // No capture and no data files.
    EXPECT_FALSE(printer.ReprintLastReceipt());
    EXPECT_EQ(boxes(), QStringList({"MessageOk|Invoice|There is no invoice to reprint."}));
    EXPECT_TRUE(engine.calls.isEmpty());

    // The data files of the last invoice: printed again as they are, one copy.
    add("2002", "Tea", "1", "3.00");
    invoice->WriteData("57");
    const QByteArray before = readFile(prog + "REPORT.DBF");
    // With the sale emptied, a reprint that wrote the files again would lose the Tea row. The byte
    // comparison below therefore proves that the old files were used.
    sale->Sale().Clear();
    EXPECT_FALSE(printer.ReprintLastReceipt());
    EXPECT_TRUE(engine.calls.contains("PrintToPrinter|1"));
    EXPECT_EQ(readFile(prog + "REPORT.DBF"), before);
}

// The PDF engine over the built-in layout, read back through pdftotext.
TEST_F(Crystal, PdfShowsTheInvoiceAndRepeatsTheHeadingOnEachPage)
{
    TPdfCrystal pdf(services.Ui, prog);
    invoice->SetEngine(&pdf);
    writeReport(prog + "Invoice.rpt");
    foundation->Store().SetCrystalInvoiceFile(prog + "Invoice.rpt");
    add("2002", "Tea", "2", "6.00", "3.00");
    add("3003", "Coffee beans 1kg", "1", "24.50");

    EXPECT_FALSE(invoice->Run("57", 1, true));
    const QString first = prog + "Invoices/57.pdf";
    EXPECT_EQ(boxes(), QStringList({"MessageOk|Invoice|No A4 printer: the invoice was saved as " + first}));
    EXPECT_TRUE(statusLog().contains("Crystal invoice 57 : " + prog + "Invoice.rpt -> " + first));
    ASSERT_EQ(pdfPages(first), 1);
    const QString page = pdfPage(first, 1);
    // The tax of 2.78 is the sum of the rounded line amounts: 0.55 for 6.00 and 2.23 for 24.50.
    // Worked out from the total of 30.50 it would be 2.77.
    for (const char *text : {"TAX INVOICE", "O'Brien's Cafe", "57", "Acme Trading Pty Ltd", "30 Days", "PO-881",
                             "Coffee beans 1kg", "30.50", "2.78", "Page 1 of 1", "Deliver to the back door"})
        EXPECT_TRUE(page.contains(QLatin1String(text))) << text << "\n" << page.toStdString();

    // 60 lines: two pages, the heading on both, the total on the last; a second run is numbered on.
    sale->Sale().Clear();
    for (int i = 1; i <= 60; ++i)
        add(QByteArray::number(1000 + i).constData(), QByteArray("Line " + QByteArray::number(i)).constData(), "1",
            "1.00");
    EXPECT_FALSE(invoice->Run("57", 1, true));
    // 57.pdf exists from the first run and is not overwritten; the next free name gets -2.
    const QString second = prog + "Invoices/57-2.pdf";
    ASSERT_EQ(pdfPages(second), 2);
    const QString one = pdfPage(second, 1);
    const QString two = pdfPage(second, 2);
    for (const QString &p : {one, two})
        for (const char *text : {"TAX INVOICE", "Invoice No", "Acme Trading Pty Ltd", "Description"})
            EXPECT_TRUE(p.contains(QLatin1String(text))) << text;
    EXPECT_TRUE(one.contains("Line 1 ") && !one.contains("Line 60"));
    EXPECT_TRUE(two.contains("Line 60") && two.contains("60.00") && two.contains("Page 2 of 2"));
    EXPECT_FALSE(one.contains("TOTAL"));
}

// No report file is written and no setting made. The recording engine would end in the
// missing-file box here, but the PDF engine can draw the invoice without a file.
TEST_F(Crystal, BuiltInLayoutNeedsNoReportFile)
{
    TPdfCrystal pdf(services.Ui, prog);
    invoice->SetEngine(&pdf);
    add("2002", "Tea", "1", "3.00");
    EXPECT_FALSE(invoice->Run("58", 1, true));
    const QString saved = prog + "Invoices/58.pdf";
    EXPECT_EQ(boxes(), QStringList({"MessageOk|Invoice|No A4 printer: the invoice was saved as " + saved}));
    EXPECT_TRUE(statusLog().contains("Crystal invoice 58 : built-in layout -> " + saved));
    EXPECT_TRUE(pdfPage(saved, 1).contains("Tea"));
    // A file named by the setting that does not exist opens no job.
    EXPECT_FALSE(pdf.OpenReport(prog + "Missing.rpt"));
}

TEST_F(Crystal, InvoiceNumberIsKeptToASafeFileName)
{
    // Blanks, dots and slashes are dropped, so the number cannot lead out of the Invoices folder.
    // If nothing is left, as with "../..", the name is "Invoice"; hyphen and underscore are kept.
    EXPECT_EQ(InvoiceFileStem("  ../A 1/b"), "A1b");
    EXPECT_EQ(InvoiceFileStem("../.."), "Invoice");
    EXPECT_EQ(FreeInvoicePdfPath(prog, "7-x_1"), prog + "Invoices/7-x_1.pdf");
}

// The till's engine on the print form: the pages in the panel, printed from there, emptied on close.
TEST_F(Crystal, TillEngineShowsThePagesOnTheCrystalPage)
{
    TPosPrinter printer(*foundation, *sale);
    printer.CrystalInvoice = invoice.get();
    // Takes the recording engine away before the form is built, so that the form's own engine is
    // the one in use, as the check below confirms.
    invoice->SetEngine(nullptr);
    TfPrinter form(printer);
    ASSERT_NE(form.Crystal, nullptr);
    // The cast to the base class makes both sides the same pointer type before the addresses are
    // compared.
    EXPECT_EQ(&invoice->Engine(), static_cast<TXRCrystal *>(form.Crystal));
    writeReport(prog + "Invoice.rpt");
    foundation->Store().SetCrystalInvoiceFile(prog + "Invoice.rpt");
    foundation->LIni().WriteBool("Crystal", "InvoiceToScreen", true);
    add("2002", "Tea", "2", "6.00", "3.00");

    // Start values that fail the checks if the timer's function never runs.
    int shown = -1;
    bool onCrystalPage = false;
    // Queued before Run, because Run does not return until the form is closed. The function runs
    // from the form's event loop, notes what is shown, prints, and then closes the form; without
    // that click the test would hang.
    QTimer::singleShot(0, &form, [&] {
        shown = form.Crystal->Panel()->PagesShown();
        onCrystalPage = form.Book->currentIndex() == TfPrinter::pgCrystal && form.isVisible();
        form.Crystal->Panel()->PrintButton->click();
        form.BitBtn3->click();
    });
    EXPECT_TRUE(invoice->Run("57", 1, true));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(onCrystalPage);
    EXPECT_FALSE(form.isVisible());
    // Read after closing: the panel must not keep the pages of an invoice that is done with.
    EXPECT_EQ(form.Crystal->Panel()->PagesShown(), 0);
    // No printer on this machine: the panel's copy went to a PDF.
    EXPECT_TRUE(QFile::exists(prog + "Invoices/57.pdf"));
    EXPECT_TRUE(statusLog().contains("Crystal invoice 57 : " + prog + "Invoice.rpt -> screen"));
}

} // namespace

int main(int argc, char **argv)
{
    // The print form is made of widgets, which need a QApplication first; on main's stack it
    // outlives all the tests.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
