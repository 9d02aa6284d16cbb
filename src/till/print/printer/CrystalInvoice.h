#pragma once

#include "KavInvoice.h"

#include <QHash>
#include <QString>
#include <memory>

namespace norvik {

class FoundationModules;
class InvoiceRenderer;
class SaleModules;
class TDbfDataSet;
class TillUi;
struct TInvoiceData;

// The report engine's operations that the invoice run uses, one job at a time: open a report
// file, point its tables at a folder, set formulas (values reach the engine as data; an engine
// that needs formula text quotes them itself), choose printer or window output, run the job and
// close. LastOutput names what the last job produced for the status log. Main thread.
class TXRCrystal {
public:
    virtual ~TXRCrystal() = default;
    // Opens the engine when it is not and a job on the file (an open job is closed first); false
    // when no job could be opened.
    virtual bool OpenReport(const QString &ReportFile) = 0;
    // Whether a job needs a report file: an engine with a layout of its own opens a job on an
    // empty file name when none is found.
    virtual bool NeedsReportFile() const { return true; }
    virtual void SetTableLocations(const QString &Folder) = 0;
    virtual void EnableEvents() = 0;
    virtual void SetFormula(const QString &Name, const QString &Value) = 0;
    virtual void PrintToPrinter(int Copies) = 0;
    virtual void PreviewInPanel() = 0;
    // Runs the open job to its output and returns when it is done.
    virtual void StartJob() = 0;
    virtual void CloseJob() = 0;
    virtual void CloseEngine() = 0;
    virtual QString LastOutput() const = 0;
};

// The engine over the built-in layout (InvoiceRenderer): a report file is not needed (one found is
// named in the status log, its design not read; one named that does not exist opens no job); the
// job reads REPORT1.DBF and REPORT.DBF of the table folder and the formulas.
// Printer output here writes Invoices/<InvNo>.pdf in the state folder ("-2", "-3" ... when taken)
// and says "No A4 printer: the invoice was saved as <path>" «Invoice»; window output saves the same
// PDF silently. The print forms' engine prints on the system's printer and shows the window output
// on the print form. A job whose files cannot be read says why «Invoice» and produces nothing.
class TPdfCrystal : public TXRCrystal {
public:
    static constexpr const char *Caption = "Invoice";

    TPdfCrystal(TillUi &Ui, QString StateFolder);
    ~TPdfCrystal() override;

    bool OpenReport(const QString &ReportFile) override;
    bool NeedsReportFile() const override { return false; }
    void SetTableLocations(const QString &Folder) override;
    // No engine events are needed by the built-in layout.
    void EnableEvents() override {}
    void SetFormula(const QString &Name, const QString &Value) override;
    void PrintToPrinter(int Copies) override;
    void PreviewInPanel() override;
    void StartJob() override;
    void CloseJob() override;
    void CloseEngine() override;
    QString LastOutput() const override { return m_lastOutput; }

    bool EngineOpen() const { return m_engineOpen; }
    bool JobOpen() const { return m_jobOpen; }
    QString ReportFile() const { return m_report; }
    QString TableFolder() const { return m_folder; }
    QHash<QString, QString> Formulas() const { return m_formulas; }

protected:
    // The printer output of a job: what was produced (a printer's name, a path), empty for nothing.
    virtual QString print(const InvoiceRenderer &Invoice, int Copies);
    // The window output of a job.
    virtual QString preview(const InvoiceRenderer &Invoice);
    // Writes the PDF in Invoices/ of the state folder: its path, empty (said) when it failed.
    QString savePdf(const InvoiceRenderer &Invoice);
    TillUi &ui() const { return m_ui; }

private:
    enum class Output { None, Printer, Window };

    TillUi &m_ui;
    QString m_stateFolder;
    bool m_engineOpen = false;
    bool m_jobOpen = false;
    QString m_report;
    QString m_folder;
    QHash<QString, QString> m_formulas;
    Output m_output = Output::None;
    int m_copies = 1;
    QString m_lastOutput;
};

// The report invoice of an account sale ("to A4"). WriteData makes REPORT1.DBF (the header: the
// account loaded in the sale's debtors, the sale's date, order and reference numbers) and
// REPORT.DBF (one row per sale line without the zero-priced preparation lines, a "WARRANTY" row
// after a line with warranty details) anew in the state folder through the data module's table
// creator, and stores [Options] LastInvoiceWasTAX: a tax invoice unless the lines' totals, each
// rounded to whole units, add up below 0 (an adjustment note, its amounts negated). Run builds the
// data when asked (otherwise both files must exist: "There is no invoice to reprint." «Invoice»,
// false), finds the report file (state folder + the account's INVNAME + ".rpt", a bare name only;
// [Crystal] InvoiceFile with ".rpt"; state folder + InvoiceFile's file name with ".rpt"; none, for
// an engine that needs one: "Could not find Crystal Reports file in local path." «Sorry - Crystal
// File Missing», false; the built-in layout runs without),
// sets the company formulas from O7SETUP.DBF and InvOrAdj, and shows ([Crystal] InvoiceToScreen,
// answer true) or prints Copies through the engine; one status-log line
// "Crystal invoice <InvNo> : <report file> -> <output>" per run. Main thread; the data module
// must be open.
class CrystalInvoice : public TCrystalInvoice {
public:
    static constexpr const char *MissingText = "Could not find Crystal Reports file in local path.";
    static constexpr const char *MissingCaption = "Sorry - Crystal File Missing";
    static constexpr const char *NoDataText = "There is no invoice to reprint.";
    static constexpr const char *NoDataCaption = "Invoice";

    CrystalInvoice(FoundationModules &Foundation, SaleModules &Sale);
    ~CrystalInvoice() override;

    bool Run(const QString &InvNo, int Copies, bool UpdateData) override;
    void WriteData(const QString &InvNo) override;
    // FindReportFile finds one.
    bool HasReport() const override;

    // The engine the runs use (not owned); by default the PDF engine over the state folder.
    TXRCrystal &Engine() const { return m_engine ? *m_engine : *m_ownEngine; }
    // Null: back to the PDF engine.
    void SetEngine(TXRCrystal *Engine) { m_engine = Engine; }

    // Where the data files are written and the report is first looked for (the state folder).
    QString Folder() const;
    // The first report file that exists; empty when none does.
    QString FindReportFile() const;

private:
    void writeHeader(TDbfDataSet &Head, const QString &InvNo);
    void log(const QString &Text) const;

    FoundationModules &m_foundation;
    SaleModules &m_sale;
    std::unique_ptr<TPdfCrystal> m_ownEngine;
    TXRCrystal *m_engine = nullptr;
};

} // namespace norvik
