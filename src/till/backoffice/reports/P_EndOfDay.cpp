/*
 * Runs the till's end-of-day report described by one row of the report definitions, either as an
 * X, which only reports, or as a Z, whose closing is left to a hook. RunReport wraps run, which
 * loads and checks the definition, obtains the transaction number and calls lockAndRead. That step
 * copies the sales summary, and the items when they are needed, into memory under locks; the
 * sections are then printed from the copies, so printing does not hold up bookings. Sections share
 * the members OutputOn, SkipZero, ShowRatio, Cursor and the running totals, which must be set
 * before the row writers are called. WriteReportLine is where lines go both to the printer and
 * into ReportText.
 */
#include "P_EndOfDay.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/LockRetry.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "ReportFormat.h"
#include "schema/SalesSummary.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/journal/RowClaims.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace norvik {

namespace {

const QByteArray Rule(40, '-');
// 26 blanks and 14 dashes make the same 40 columns as Rule, with the dashes under the figures.
const QByteArray TotalRule = QByteArray(26, ' ') + QByteArray(14, '-');

QString rightTrimmed(QString text)
{
    // Only blanks are cut, not tabs or other white space; a text of blanks alone becomes empty.
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    text.truncate(n);
    return text;
}

// Works on the record the table currently stands on. The stored bytes are Windows-1252 and the
// blank padding of the fixed-width field is dropped, so the text can be compared with plain
// literals.
QString textOf(const dbf::DbfTable &t, int field)
{
    const std::string_view raw = t.raw(field);
    return rightTrimmed(Cp1252::toUnicode(QByteArrayView(raw.data(), qsizetype(raw.size()))));
}

// Left, blanks up to Width (Left is not cut) and Right: a report line made in one buffer.
QByteArray padded(QByteArrayView Left, qsizetype Width, QByteArrayView Right)
{
    // A Left longer than Width would give a negative count; it is held at 0 and Right then follows
    // directly. For example, a Left of 4 with Width 28 gets 24 blanks.
    const qsizetype blanks = std::max<qsizetype>(0, Width - Left.size());
    QByteArray line(Left.size() + blanks + Right.size(), Qt::Uninitialized);
    char *to = line.data();
    // An empty view may carry a null pointer, which memcpy must not be given even for a length of
    // 0.
    if (!Left.isEmpty())
        std::memcpy(to, Left.data(), std::size_t(Left.size()));
    to += Left.size();
    std::memset(to, ' ', std::size_t(blanks));
    if (!Right.isEmpty())
        std::memcpy(to + blanks, Right.data(), std::size_t(Right.size()));
    return line;
}

// One section of the sales summary. The prefix builds the names of its option fields in the
// definition (prefix plus _C, _0 or _R), while include is the complete name of the field that
// turns printing on.
struct Section {
    const char *title;
    const char *categ;
    const char *prefix;
    const char *include;
    bool total;
};

// The order matters twice: categories ascend as the snapshot is sorted, which lets run skip the
// later sections once Cursor is at the end, and run picks out SALES SUMMARY by its index 1. A
// section that is inserted or moved needs both places in run checked.
const Section Sections[] = {
    {"DEPARTMENT SALES", "1", "DPT", "DPTSALES", true},   {"SALES SUMMARY", "2", "SALES", "SALES_SUM", false},
    {"TRANSACTION SUMMARY", "3", "TRANS", "TRANS_SUM", false}, {"SALES BY TIME", "4", "TIME", "TIMESALES", true},
    {"SALES BY CLERK", "5", "CLERK", "CLERKSALES", true}, {"SALES BY OFFER", "7", "OFFER", "OFFERS", true},
    {"SALES BY GROUP", "8", "GROUP", "GROUPS", true},     {"DEBTOR SALES", "9", "DEBT", "DEBTSALES", false},
};

} // namespace

TfP_EndOfDay::TfP_EndOfDay(TPosPrinter &Printer, TReportHooks Hooks)
    : m_printer(Printer), m_hooks(std::move(Hooks)), m_runLock(std::make_unique<dbf::DbfRunLock>())
{
}

TfP_EndOfDay::~TfP_EndOfDay() = default;

// For callers that cannot work without the data module: a closed one raises an exception instead
// of returning null. Cleanup and logging ask for the pointer themselves, so that they do not throw
// for this reason.
TDM &TfP_EndOfDay::dm() const
{
    TDM *data = m_printer.Foundation().Data().DataModule();
    if (!data)
        throw std::logic_error("The data module is not open");
    return *data;
}

// Drops the text when the data module is closed, because it is also called where a missing log
// must not stop the report.
void TfP_EndOfDay::log(const QString &Text) const
{
    if (TDM *data = m_printer.Foundation().Data().DataModule())
        data->Log(Text);
}

// The name is upper-cased for the lookup, so callers may use any case, whereas the keys are the
// field names as the table gives them. An unknown field yields an empty text.
QString TfP_EndOfDay::Definition(const QString &Field) const
{
    return m_definition.value(Field.toUpper());
}

// Only an exact T counts as on; an empty, missing or lower-case value is off.
bool TfP_EndOfDay::Flag(const QString &Field) const
{
    return Definition(Field) == QLatin1String("T");
}

// Sends one line to the printer with its markup and appends the plain text to ReportText. While
// OutputOn is false the line is dropped from both, which lets a section be walked without being
// printed.
void TfP_EndOfDay::WriteReportLine(const QByteArray &Text)
{
    if (!OutputOn)
        return;
    m_printer.WriteLn(Text);
    // The line without its printer functions (the escape and the code after it), and CR LF.
    const qsizetype at = ReportText.size();
    // Makes room for the longest result, the whole text plus CR LF. When printer functions are
    // left out less is written, and the truncate below cuts the unused tail.
    ReportText.resize(at + Text.size() + 2);
    char *to = ReportText.data() + at;
    // Most of the work is saved for lines without an escape, which are copied in one piece.
    if (!std::memchr(Text.constData(), PrintMarkup::Escape, std::size_t(Text.size()))) {
        std::memcpy(to, Text.constData(), std::size_t(Text.size()));
        to += Text.size();
    } else {
        // An escape and the byte after it are both skipped: A, escape, code, B is kept as AB. An
        // escape as the last byte simply ends the loop.
        for (qsizetype i = 0; i < Text.size(); ++i) {
            if (Text[i] == PrintMarkup::Escape)
                ++i;
            else
                *to++ = Text[i];
        }
    }
    *to++ = '\r';
    *to++ = '\n';
    ReportText.truncate(to - ReportText.constData());
    Printed = true;
}

// Prints a name with quantity and value in one of two layouts and adds both figures to the section
// totals. It relies on SkipZero, ShowRatio and RatioBase being set for the current section.
void TfP_EndOfDay::WriteRowLine(QByteArrayView Name, Currency Qty, Currency Value)
{
    // Both figures must be zero to skip the row: a quantity of 2 at value 0 is still printed. The
    // totals lose nothing by the early return, since zeros would be added.
    if (SkipZero && Qty.isZero() && Value.isZero())
        return;
    if (ShowRatio) {
        static constexpr char Blanks[] = "                    ";
        QByteArray line;
        line.reserve(48);
        // The name column is 20 wide. A longer name gets its own line and is then emptied, which
        // also keeps the count of blanks below from going negative.
        if (Name.size() > 20) {
            WriteReportLine(Name.toByteArray());
            Name = QByteArrayView();
        }
        line.append(Name).append(QByteArrayView(Blanks, 20 - Name.size()));
        ReportFormat::appendRatioText(line, ReportFormat::ratio(Value, RatioBase));
        ReportFormat::appendFixed(line, Qty, 0, 5);
        line.append(' ');
        ReportFormat::appendFixed(line, Value, 2, 8);
        WriteReportLine(line);
    } else {
        // One blank, the quantity without blanks, one blank and the value in 8; right-aligned to 39
        // after the name (on a line of its own when it leaves no room). Made in one buffer.
        char numbers[64];
        char *end = numbers;
        *end++ = ' ';
        end = ReportFormat::writeFixed(end, Qty, 0, 0);
        *end++ = ' ';
        end = ReportFormat::writeFixed(end, Value, 2, 8);
        const QByteArrayView written(numbers, end - numbers);
        // The room for the name depends on how long the figures are. Quantity 3 and value 12.50
        // give one blank, 3, one blank and 12.50 in 8 columns, 11 characters in all, so a name of
        // up to 28 stays on the line.
        const qsizetype width = 39 - written.size();
        if (Name.size() > width) {
            WriteReportLine(Name.toByteArray());
            Name = QByteArrayView();
        }
        WriteReportLine(padded(Name, width, written));
    }
    // Added even when OutputOn is false, because only the writing of lines is suppressed. The
    // section total and the grand total of the items are built from these two sums.
    SectionValue += Value;
    SectionQty += Qty;
}

void TfP_EndOfDay::WriteAmountLine(const QByteArray &Label, Currency Amount)
{
    // The label in 21 (on a line of its own when longer), the amount in 9.
    QByteArrayView label = Label;
    if (label.size() > 21) {
        WriteReportLine(Label);
        label = QByteArrayView();
    }
    // A label of 21 and an amount of 9 end at column 30, to the left of the value column, so these
    // detail lines stand apart from the row they belong to.
    char amount[64];
    const char *end = ReportFormat::writeFixed(amount, Amount, 2, 9);
    WriteReportLine(padded(label, 21, QByteArrayView(amount, end - amount)));
}

// The label is padded to 25, then come the quantity in 5, a blank and the value in 8. This makes
// 39 columns, the same right edge as the row lines without a ratio.
void TfP_EndOfDay::totalLine(const QByteArray &Label, Currency Qty, Currency Value)
{
    char numbers[64];
    char *end = ReportFormat::writeFixed(numbers, Qty, 0, 5);
    *end++ = ' ';
    end = ReportFormat::writeFixed(end, Value, 2, 8);
    WriteReportLine(padded(Label, 25, QByteArrayView(numbers, end - numbers)));
}

// Entry point for one report. It makes sure that the summary table is closed and the run lock
// given up however run ends; an exception other than SilentAbort is passed on to the caller after
// that.
void TfP_EndOfDay::RunReport(int Kind)
{
    try {
        run(Kind);
    } catch (const SilentAbort &) {
        // No transaction number: nothing was printed or journaled.
    } catch (...) {
        // The pointer is asked for again rather than through dm(), which could throw here and hide
        // the exception being handled.
        if (TDM *data = m_printer.Foundation().Data().DataModule()) {
            data->tTrSum.Close();
            data->tPosHead.Close();
        }
        m_runLock->release();
        throw;
    }
    if (TDM *data = m_printer.Foundation().Data().DataModule())
        data->tTrSum.Close();
    // Reached after an early return of run as well, including those where lockAndRead has already
    // released the lock, so release has to accept being called again.
    m_runLock->release();
}

// The dates are stored in members first, so the built-in dateToDate can read them; a hook also
// receives them as arguments.
void TfP_EndOfDay::RunDateToDate(const QDate &Start, const QDate &End)
{
    StartDate = Start;
    EndDate = End;
    if (!m_hooks.RunDateToDate) {
        dateToDate();
        return;
    }
    m_hooks.RunDateToDate(*this, Start, End);
}

// Copies the definition record numbered Kind, counted from 1, into m_definition as field name and
// text. An empty table adds nothing, which run reports to the user.
void TfP_EndOfDay::loadDefinition(int Kind)
{
    dbf::DbfTable t;
    t.open(LocalPath(dm().tReports.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    t.goTop();
    if (t.eof())
        return;
    // A Kind beyond the end falls back to the last record: with 2 records, Kind 3 moves to record
    // 2, then to the end, and goes back to record 2. A Kind of 1 or less stays on the first.
    for (int i = 1; i < Kind; ++i) {
        t.skip();
        if (t.eof()) {
            t.goBottom();
            break;
        }
    }
    for (int i = 0; i < int(t.fields().size()); ++i)
        m_definition.insert(QString::fromStdString(t.fields()[std::size_t(i)].name), textOf(t, i));
}

namespace {

// A definition's text as a message shows it: control characters as \xNN.
QString visibleText(const QString &text)
{
    QString shown;
    for (const QChar c : text)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7F
                     ? QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper()
                     : QString(c);
    return shown;
}

} // namespace

// Carries out one report from definition to ending. Checks that can refuse the report come before
// the header is printed, so a refused run leaves no half report on paper; RunReport does the
// cleanup for the early returns.
void TfP_EndOfDay::run(int Kind)
{
    GrandValue = GrandQty = Currency();
    ReportNumber = 0;
    ExportOpen = false;
    OutputOn = true;
    Finished = false;
    TillUi &ui = m_printer.Foundation().Ui();

    loadDefinition(Kind);
    if (m_definition.isEmpty()) {
        ui.MessageOk(QStringLiteral("No report definitions in REPORTS.DBF."), QStringLiteral("Unable to generate report."));
        return;
    }
    // A definition field that holds none of the values it may: the message naming the definition.
    auto refuse = [&](const QString &what, const QString &value, const QString &allowed) {
        ui.MessageOk(QStringLiteral("Report definition %1 (\"%2\") has the %3 \"%4\"; it must be %5.")
                         .arg(Kind)
                         .arg(Definition(QStringLiteral("RNAME")).trimmed(), what, visibleText(value), allowed),
                     QStringLiteral("Unable to generate report."));
    };
    const QString rtype = Definition(QStringLiteral("RTYPE"));
    // The suffix completes the names of the period columns: M gives MTD, so the summary is read
    // from QMTD and DMTD and the items from QSALEP_MTD and DSALEP_MTD.
    m_suffix = rtype == u"D" ? QStringLiteral("YES")
             : rtype == u"W" ? QStringLiteral("WTD")
             : rtype == u"M" ? QStringLiteral("MTD")
             : rtype == u"Y" ? QStringLiteral("YTD")
                             : QString();
    if (m_suffix.isEmpty()) {
        // No period columns to read: say which definition is wrong rather than report no sales.
        refuse(QStringLiteral("period"), rtype, QStringLiteral("D, W, M or Y"));
        return;
    }
    // Only "X" reads alone and only "Z" closes the period: a definition with anything else runs neither.
    const QString xorz = Definition(QStringLiteral("XORZ"));
    if (xorz != u"X" && xorz != u"Z") {
        refuse(QStringLiteral("report type"), xorz, QStringLiteral("X or Z"));
        return;
    }
    // Text that is no number becomes 0, which means items in item number order without headings.
    // For 1 and 2, Names and Numbers are filled as parallel lists: the same index gives a
    // heading's name and its number.
    const int orderBy = Definition(QStringLiteral("ORDERBY")).toInt();
    Names.clear();
    Numbers.clear();
    if (orderBy == 1)
        dm().AddDepartments(Names, &Numbers);
    else if (orderBy == 2)
        dm().AddGroups(Names, &Numbers);

    // The run's number from the server; without one the run stops with a box.
    const auto numbered = [&] {
        // SilentAbort is caught here to show the message and stop in an orderly way; other
        // exceptions go on to RunReport.
        try {
            TransNo = dm().GetTransactionNumber();
        } catch (const SilentAbort &) {
            ui.MessageOk(QLatin1String(NoNumberText), QStringLiteral("Unable to generate report."));
            return false;
        }
        return true;
    };
    // A Z asks before anything is read, completed or closed; an X once it is sure to print.
    const bool closes = xorz == u"Z";
    if (closes && !numbered())
        return;
    // Filled by lockAndRead only for a Z. An empty Refusal after a failed read therefore means
    // that a lock could not be had, and that is how the messages below are told apart.
    LeftBookings left;
    bool read = lockAndRead(left);
    // A till that stopped in a sale and is gone for good: the manager may close the day without
    // the sale (never while a running till is finishing one).
    if (!read && !left.Refusal.isEmpty()) {
        ui.MessageOk(left.Refusal, QStringLiteral("Unable to generate report."));
        // A sale still held by a running till cannot be left out, even if other tills have
        // stopped, so the question is not asked while one is running.
        if (left.Running || !askCloseWithout(left.Stopped))
            return;
        // The list is copied before left is cleared. The clearing matters too: if the second
        // attempt fails on a lock, an old refusal would otherwise be shown instead of the message
        // about exclusive use.
        const QStringList without = left.Stopped;
        left = {};
        read = lockAndRead(left, without);
        if (!read && !left.Refusal.isEmpty()) {
            ui.MessageOk(left.Refusal, QStringLiteral("Unable to generate report."));
            return;
        }
    }
    if (!read) {
        ui.MessageOk(QStringLiteral("This operation requires exclusive use of files.\rIs someone else using the system?"),
                     QStringLiteral("Unable to open the database"));
        return;
    }
    // The gross sales are the divisor of the ratios, and with zero lockAndRead has not taken a new
    // snapshot, so the sections must not run.
    if (RatioBase.isZero()) {
        ui.MessageOk(QStringLiteral("There are zero gross sales for the selected period."),
                     QStringLiteral("Unable to generate report."));
        return;
    }
    if (!closes && !numbered())
        return;
    // Only a daily Z hands its summary rows to the OfferRow hook; printSection tests this flag for
    // it.
    if (rtype == u"D" && Definition(QStringLiteral("XORZ")) == u"Z")
        ExportOpen = true;

    printHeader();
    for (std::size_t i = 0; i < std::size(Sections); ++i) {
        const Section &s = Sections[i];
        // From the sixth section on, a Cursor at the end of the snapshot means no rows of a higher
        // category remain, so not even an empty heading is printed. The first five are attempted
        // regardless.
        if (i >= 5 && Cursor >= Snapshot.size())
            continue;
        // Switches the printing but does not by itself skip the section: printSection still walks
        // the rows when the _C flag of the section is on.
        OutputOn = Flag(QLatin1String(s.include));
        printSection(s.title, s.categ, QLatin1String(s.prefix), s.total);
        if (i == 1 && Flag(QStringLiteral("SALES_SUM")))
            salesExtras();
    }
    // The last section may have left output off; without this the items, the list of sales not
    // closed and the ending would be lost.
    OutputOn = true;
    if (Flag(QStringLiteral("PLUSALES")))
        itemSection();
    notClosedSection();
    WriteReportLine(Rule);
    WriteReportLine();
    ending(Kind);
    // Listed once: a later resume of such a sale still finds its record.
    if (Finished && Definition(QStringLiteral("XORZ")) == u"Z") {
        const RowClaims marks = m_printer.Sale().Calc().TrSumMarks();
        for (const QString &sale : m_notClosed)
            marks.ReportedBooking(dm().tTrSum.TableName, sale);
    }
}

// Sorts the booking marks still standing into those held by a running till and those of a stopped
// one, and builds the refusal text from them. The answer only holds still while the caller has the
// cut, since marks otherwise come and go with each sale.
TfP_EndOfDay::LeftBookings TfP_EndOfDay::leftBookings() const
{
    const QString table = dm().tTrSum.TableName;
    const RowClaims marks = m_printer.Sale().Calc().TrSumMarks();
    LeftBookings left;
    QStringList lines;
    for (const QString &sale : marks.Bookings(table)) {
        const QString terminal = RowClaims::TerminalOf(sale);
        if (marks.BookingHeld(table, sale)) {
            left.Running = true;
            lines << QStringLiteral("Terminal %1 has a sale not yet booked: it is finished there within a minute")
                         .arg(terminal);
        } else {
            left.Stopped << sale;
            lines << QStringLiteral("Terminal %1 stopped in the middle of sale %2: start that till with its own "
                                    "state folder to finish it, then run the report")
                         .arg(terminal, RowClaims::DocketOf(sale));
        }
    }
    // Several waiting sales of one running terminal give the same sentence, which is shown once.
    // Sentences about stopped sales name the docket and so stay separate.
    lines.removeDuplicates();
    left.Refusal = lines.join(u'\r');
    return left;
}

// Asks about each sale in turn and gives up at the first No, so the day is closed either without
// the whole list or not at all. An empty list is no consent and returns false.
bool TfP_EndOfDay::askCloseWithout(const QStringList &Stopped)
{
    TillUi &ui = m_printer.Foundation().Ui();
    for (const QString &sale : Stopped)
        if (!ui.MessageYesNo(QStringLiteral("Close the day without sale %1 of terminal %2")
                                 .arg(RowClaims::DocketOf(sale), RowClaims::TerminalOf(sale)),
                             QStringLiteral("Till stopped in a sale")))
            return false;
    return !Stopped.isEmpty();
}

// Lists the sales the Z was closed without, with the number and value of the lines found for each
// in the journal. It makes one pass over the lines and collects the sums by sale, then prints in
// the order of m_notClosed.
void TfP_EndOfDay::notClosedSection()
{
    if (m_notClosed.isEmpty())
        return;
    // What was booked of each: its lines (the item statistics went with them); the header never.
    TDbfDataSet &lines = dm().tPosLine;
    // Remembers whether the table was already open, so that it is closed again, after an error
    // too, only if it was opened here.
    const bool open = lines.Active();
    if (!open)
        lines.Open();
    struct Booked {
        Currency Qty;
        Currency Value;
    };
    QHash<QString, Booked> booked;
    try {
        dbf::DbfScan scan(lines.Table().table());
        const int number = scan.column("TRSNUM"), terminal = scan.column("TERMINAL"), total = scan.column("LINETOT");
        while (scan.next()) {
            const std::string_view t = scan.trimmed(terminal), n = scan.trimmed(number);
            const QString sale = RowClaims::OwnerOf(Cp1252::toUnicode(QByteArrayView(t.data(), qsizetype(t.size()))),
                                                    Cp1252::toUnicode(QByteArrayView(n.data(), qsizetype(n.size()))));
            // The owner is built from terminal and number in the same form as the names of the
            // marks, so the texts can be compared directly.
            if (!m_notClosed.contains(sale))
                continue;
            Booked &b = booked[sale];
            // Qty counts journal lines, not pieces sold: a line for 6 pieces adds 1.
            b.Qty += Currency::fromInt(1);
            // The amount is read as a whole number with four decimals and taken over as the raw
            // value, so 12.50 goes in as 125000 with no rounding through floating point.
            b.Value += Currency::fromRaw(scan.scaled(total, 4));
        }
    } catch (...) {
        if (!open)
            lines.Close();
        throw;
    }
    if (!open)
        lines.Close();
    WriteReportLine();
    WriteReportLine("SALES NOT CLOSED");
    for (const QString &sale : m_notClosed) {
        WriteReportLine(PrintMarkup::plain(QStringLiteral("Sale %1 of terminal %2")
                                               .arg(RowClaims::DocketOf(sale), RowClaims::TerminalOf(sale))));
        // A sale without lines is not in the hash and yields zeros, which prints as no lines
        // booked.
        const Booked b = booked.value(sale);
        if (b.Qty.isZero()) {
            WriteReportLine("  No lines booked");
        } else {
            // Apart from the section totals.
            QByteArray line("  Lines booked: ");
            ReportFormat::appendFixed(line, b.Qty, 0, 1);
            line.append(", value");
            ReportFormat::appendFixed(line, b.Value, 2, 9);
            WriteReportLine(line);
        }
    }
}

// Takes the run lock, then the booking cut, then the file lock on the summary, and copies what the
// report needs. On true the run lock stays held until RunReport releases it, while the others are
// given up here; on false the run lock is free again, so the call can be repeated. A refusal
// because of unfinished sales is returned in Left.
bool TfP_EndOfDay::lockAndRead(LeftBookings &Left, const QStringList &CloseWithout)
{
    TDM &data = dm();
    if (!m_runLock->tryAcquire(LocalPath(data.tTrSum.FilePath())))
        return false;
    // Runs under the run lock but before the cut and before any figures are read, so whatever the
    // hook changes in the summary is seen by this report.
    if (m_hooks.FinishOpenClosing)
        m_hooks.FinishOpenClosing(*this);
    data.CheckTrSum(QStringLiteral("EndOfDayL"));
    // The cut: the summary, the item walk and what the hooks take are read while no booking of the
    // summary is under way (each sale is wholly before or after it); held only while they are read.
    dbf::DbfBookingGate cut;
    const LockRetry &wait = LockRetry::ReportCut;
    if (!cut.acquire(LocalPath(data.tTrSum.FilePath()), dbf::DbfBookingGate::Mode::Cut, wait.tries, wait.gap)) {
        m_runLock->release();
        return false;
    }
    // With the cut held no booking is under way: a mark left is of a till stopped midway (or
    // running and finishing it), whose sale a Z would close in part.
    m_notClosed.clear();
    // Only a Z looks at the marks; an X leaves m_notClosed empty and is not refused because of
    // unfinished sales.
    if (Definition(QStringLiteral("XORZ")) == u"Z") {
        const QString table = data.tTrSum.TableName;
        const RowClaims marks = m_printer.Sale().Calc().TrSumMarks();
        const QStringList left = marks.Bookings(table);
        for (const QString &sale : CloseWithout) {
            // Only a mark still left by a stopped till: one finished or taken up meanwhile stays.
            if (!left.contains(sale) || marks.BookingHeld(table, sale))
                continue;
            const QString note = QStringLiteral("Closed without it by the Z of terminal %1 at %2")
                                     .arg(m_printer.Foundation().Paths().TermID,
                                          m_printer.Foundation().Clock().Now().toString(Qt::ISODate));
            QString why;
            // A failure is logged and not raised: the sales are looked at again just below, and
            // any that still stand in the way refuse the closing.
            if (marks.RetireBooking(table, sale, note, &why))
                log(QStringLiteral("Sale %1 of terminal %2: %3")
                        .arg(RowClaims::DocketOf(sale), RowClaims::TerminalOf(sale), note));
            else
                log(QStringLiteral("Sale %1 of terminal %2 could not be closed without: %3")
                        .arg(RowClaims::DocketOf(sale), RowClaims::TerminalOf(sale), why));
        }
        // Read after the retiring above, so it shows what is left now and not what was true when
        // the manager was asked.
        Left = leftBookings();
        if (Left.Refusal.isEmpty())
            m_notClosed = marks.RetiredBookings(table);
    }
    if (!Left.Refusal.isEmpty()) {
        cut.release();
        m_runLock->release();
        return false;
    }
    data.tTrSum.Open();
    dbf::DbfTable &t = data.tTrSum.Table().table();
    if (!LockRetry::Till.run([&t] { return t.lockFile(); })) {
        data.tTrSum.Close();
        m_runLock->release();
        return false;
    }
    TCalc &calc = m_printer.Sale().Calc();
    // Looks up the gross sales row, adding it if needed, and the amount on the next line is read
    // from the row this call leaves current. Nothing may move the table between the two.
    calc.FindOrAddTrSum(trsum::GrossSales);
    RatioBase = m_suffix.isEmpty() ? Currency() : data.tTrSum.AsCurrency(QLatin1String("D") + m_suffix);
    // The rows for net sales and covers must exist before the scan below copies the table, since
    // salesExtras looks for them only in the snapshot.
    if (!RatioBase.isZero() && Flag(QStringLiteral("SALES_SUM"))) {
        calc.FindOrAddTrSum(trsum::NetSales);
        if (m_printer.Foundation().Store().IsTableService())
            calc.FindOrAddTrSum(trsum::Covers);
    }
    if (!RatioBase.isZero()) {
        dbf::DbfScan scan(t);
        auto column = [&scan](const QString &name) { return scan.optionalColumn(name.toStdString()); };
        const int categ = scan.column("CATEG"), numbr = scan.column("NUMBR"), descrip = scan.column("DESCRIP"),
                  saleq = column(QStringLiteral("SALEQ") + m_suffix), q = column(QStringLiteral("Q") + m_suffix),
                  d = column(QStringLiteral("D") + m_suffix), gst = column(QStringLiteral("GST") + m_suffix),
                  disc = column(QStringLiteral("DISCD") + m_suffix);
        std::array<int, 5> weeks{};
        for (int w = 0; w < 5; ++w)
            weeks[std::size_t(w)] = column(QStringLiteral("WEEK%1").arg(w + 1));
        auto amountOf = [&scan](int field) { return Currency::fromRaw(scan.scaled(field, 4)); };
        Snapshot.clear();
        Snapshot.reserve(t.recordCount());
        while (scan.next()) {
            TReportSumRow row;
            row.RecNo = scan.recNo();
            const std::string_view c = scan.raw(categ), n = scan.raw(numbr);
            // Category and number are kept with their blanks: findRow and printSection compare
            // against the right-aligned form, in which 12 is stored as three blanks and 12.
            row.Categ = QByteArray(c.data(), qsizetype(c.size()));
            row.Numbr = QByteArray(n.data(), qsizetype(n.size()));
            const std::string_view text = scan.raw(descrip);
            row.Descrip = rightTrimmed(Cp1252::toUnicode(QByteArrayView(text.data(), qsizetype(text.size()))));
            row.SaleQty = amountOf(saleq);
            row.Qty = amountOf(q);
            row.Value = amountOf(d);
            row.Tax = amountOf(gst);
            row.Discount = amountOf(disc);
            if (m_suffix == u"MTD")
                for (int w = 0; w < 5; ++w)
                    row.Week[std::size_t(w)] = amountOf(weeks[std::size_t(w)]);
            Snapshot.push_back(std::move(row));
        }
        // Sorts by category and then by number, byte by byte. The binary search in printSection
        // depends on exactly this order, and rows with equal keys stay in record order.
        std::stable_sort(Snapshot.begin(), Snapshot.end(), [](const TReportSumRow &a, const TReportSumRow &b) {
            const int byCateg = a.Categ.compare(b.Categ);
            return byCateg != 0 ? byCateg < 0 : a.Numbr < b.Numbr;
        });
        Cursor = 0;
        // The item walk of the item section or of the items' clearing.
        m_itemsRead = false;
        // The items are read when the section prints them or when they are to be cleared, and
        // under the same cut as the summary, so both describe the same set of sales.
        if (Flag(QStringLiteral("PLUSALES")) || Flag(QStringLiteral("PLU_C"))) {
            // Must be set before readItems, which uses it to decide which items to keep.
            // itemSection sets it from the same flag later.
            SkipZero = Flag(QStringLiteral("PLU_0"));
            readItems(Flag(QStringLiteral("PLUSALES")));
            m_itemsRead = true;
        }
        // Called after the snapshot and the items are filled and while the cut and the file lock
        // are still held, so the hook can take further figures that agree with them.
        if (m_hooks.Cut)
            m_hooks.Cut(*this);
    }
    // The cut is given up last, after the table is unlocked and closed; the slow printing then
    // runs under the run lock alone.
    t.unlockFile();
    data.tTrSum.Close();
    cut.release();
    if (OnProgress)
        OnProgress(QStringLiteral("Printing report"));
    return true;
}

void TfP_EndOfDay::printHeader()
{
    printHeadLines();
    WriteReportLine(QByteArray(16, ' ') + "% Ratio   Qty     $");
}

void TfP_EndOfDay::printHeadLines()
{
    FoundationModules &f = m_printer.Foundation();
    m_printer.PrintHeader(false);
    // Set by hand because the header goes straight to the printer and not through WriteReportLine;
    // it is therefore not in ReportText either.
    Printed = true;
    WriteReportLine("Trans No." + PrintMarkup::plain(TransNo) + "  " +
                    PrintMarkup::plain(f.Clock().Now().toString(QStringLiteral("dd/MM/yyyy hh:mm"))));
    const QByteArray till = PrintMarkup::plain(f.Paths().TermID);
    if (f.Ini().PrintStoreNumber.GetValue())
        WriteReportLine("Store : " + PrintMarkup::plain(f.Store().GetStoreNumber()) + " - " + " Till " + till);
    else
        WriteReportLine("Till  : " + till);
    WriteReportLine("Clerk : " + PrintMarkup::plain(rightTrimmed(m_printer.Sale().Clerk().Name)).leftJustified(16, ' '));
    WriteReportLine();
}

// Prints the rows of one category from the snapshot and leaves Cursor behind the last of them.
// Title, rows and totals go through WriteReportLine, so with OutputOn false the rows are still
// walked and offered to the hook.
void TfP_EndOfDay::printSection(const char *Title, const char *Categ, const QString &Prefix, bool WithTotal)
{
    if (!OutputOn && !Flag(Prefix + QLatin1String("_C")))
        return;
    SectionValue = SectionQty = Currency();
    WriteReportLine(Rule);
    const QByteArray categ(Categ);
    // The search starts at number 0 right-aligned in 5, so rows of the category whose number is
    // blank sort before it and are left out; a blank orders below a digit.
    const QByteArray from = "    0";
    Cursor = std::size_t(std::lower_bound(Snapshot.begin(), Snapshot.end(), categ,
                                          [&from](const TReportSumRow &row, const QByteArray &c) {
                                              const int byCateg = row.Categ.compare(c);
                                              return byCateg != 0 ? byCateg < 0 : row.Numbr < from;
                                          }) -
                         Snapshot.begin());
    WriteReportLine(Title);
    WriteReportLine();
    SkipZero = Flag(Prefix + QLatin1String("_0"));
    ShowRatio = Flag(Prefix + QLatin1String("_R"));
    for (; Cursor < Snapshot.size() && Snapshot[Cursor].Categ == categ; ++Cursor) {
        const TReportSumRow &row = Snapshot[Cursor];
        writeRow(row);
        // Repeats the zero test of writeRow, so that the hook gets the same rows as the paper
        // would.
        if (ExportOpen && m_hooks.OfferRow && !(SkipZero && row.Qty.isZero() && row.Value.isZero()))
            m_hooks.OfferRow(*this, row);
    }
    if (WithTotal) {
        WriteReportLine(TotalRule);
        totalLine("Section Total", SectionQty, SectionValue);
    }
}

// Writes the row and, depending on its category, the detail lines under it. The quotients are
// guarded by a quantity other than zero.
void TfP_EndOfDay::writeRow(const TReportSumRow &Row)
{
    if (SkipZero && Row.Qty.isZero() && Row.Value.isZero())
        return;
    WriteRowLine(PrintMarkup::plain(Row.Descrip.left(40)), Row.Qty, Row.Value);
    // The average is value by quantity: 50.00 over 4 prints 12.50. Without a quantity the tax line
    // is left out as well.
    if ((Row.Categ == "1" || Row.Categ == "8") && !Row.Qty.isZero()) {
        if (!Row.Value.isZero())
            WriteAmountLine("   Avg Sale", ReportFormat::quotient(Row.Value, Row.Qty));
        if (!Row.Tax.isZero())
            WriteAmountLine("   Gst Amt", Row.Tax);
    }
    if (Row.Categ == "5") {
        if (!Row.Discount.isZero())
            WriteAmountLine("   Discount", Row.Discount);
        // Here SaleQty is divided by Qty: 30 over 12 prints as 2.50.
        if (!Row.Qty.isZero() && !Row.SaleQty.isZero())
            WriteAmountLine("   Average Items", ReportFormat::quotient(Row.SaleQty, Row.Qty));
    }
}

// Searches the whole snapshot and does not touch Cursor. The number is right-aligned to 5 as the
// table stores it; the pointer returned is good only until the snapshot is filled again, and is
// null when there is no such row.
const TReportSumRow *TfP_EndOfDay::findRow(const char *Categ, const char *Numbr) const
{
    const QByteArray categ(Categ), numbr = QByteArray(Numbr).rightJustified(5, ' ');
    for (const TReportSumRow &row : Snapshot)
        if (row.Categ == categ && row.Numbr == numbr)
            return &row;
    return nullptr;
}

// Adds the averages per sale and per head and the outstanding totals from the tracker table below
// the sales summary. The averages come from the snapshot, whereas the tracker is read at the time
// of printing, outside the cut.
void TfP_EndOfDay::salesExtras()
{
    WriteReportLine();
    const std::size_t saved = Cursor;
    const TReportSumRow *net = findRow(trsum::NetSales.categ, trsum::NetSales.numbr);
    if (net && !net->Qty.isZero())
        WriteReportLine(QByteArray("Average Sale Value ").leftJustified(30, ' ') +
                        ReportFormat::fixed(ReportFormat::quotient(net->Value, net->Qty), 2, 9));
    // From here SectionValue holds the net sales, the dividend of the head spend, and no longer
    // the sum of the printed rows. That does no harm to the section, which has no total line, and
    // the next printed section resets it.
    SectionValue = net ? net->Value : Currency();
    if (m_printer.Foundation().Store().IsTableService()) {
        const TReportSumRow *covers = findRow(trsum::Covers.categ, trsum::Covers.numbr);
        if (covers && covers->Qty > Currency())
            WriteReportLine(QByteArray("Average Head Spend ").leftJustified(30, ' ') +
                            ReportFormat::fixed(ReportFormat::quotient(SectionValue, covers->Qty), 2, 9));
    }
    Cursor = saved;
    Currency dollars, points;
    {
        // Opened as a separate read-only table, so the position of the shared data set is not
        // moved; the block closes it before printing goes on.
        dbf::DbfTable t;
        t.open(LocalPath(dm().tTracker.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
        dbf::DbfScan scan(t);
        const int avail = scan.optionalColumn("DOLLAVAIL"), total = scan.optionalColumn("TTL_PU_AMT");
        while (scan.next()) {
            dollars += Currency::fromRaw(scan.scaled(avail, 4));
            points += Currency::fromRaw(scan.scaled(total, 4));
        }
    }
    WriteReportLine(Rule);
    if (points > Currency())
        WriteReportLine("Outstanding F/S Points   " + ReportFormat::fixed(points, 2, 14));
    if (dollars > Currency())
        WriteReportLine("Outstanding F/S Dollars  " + ReportFormat::fixed(dollars, 2, 14));
}

namespace {

// Stored text trimmed and right-aligned to N (cut to its first N bytes).
template <std::size_t N> void rightAligned(std::string_view raw, std::array<char, N> &key)
{
    // Right alignment makes digit texts of different length compare as numbers: in 3 bytes, 9
    // becomes two blanks and 9, which sorts before a blank and 12. A text longer than N loses its
    // end.
    key.fill(' ');
    const std::string_view text = dbf::withoutTrailingBlanks(dbf::withoutLeadingBlanks(raw));
    const std::size_t n = std::min(text.size(), N);
    std::memcpy(key.data() + N - n, text.data(), n);
}

// The item number trimmed and right-aligned to 16.
std::array<char, 16> pluKey(QByteArrayView plu)
{
    std::array<char, 16> key;
    rightAligned(std::string_view(plu.data(), std::size_t(plu.size())), key);
    return key;
}

// The whole number of a right-aligned key ("  5", "-12"); 0 for anything else.
template <std::size_t N> int keyNumber(const std::array<char, N> &key)
{
    // Blanks are passed over only before the first digit, so 1, blank, 2 gives 0. A blank key and
    // a lone minus also give 0.
    int value = 0;
    bool negative = false, any = false;
    for (char c : key) {
        if (c == ' ' && !any)
            continue;
        if (c == '-' && !any && !negative) {
            negative = true;
            continue;
        }
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        any = true;
    }
    return negative ? -value : value;
}

} // namespace

std::array<char, 16> TfP_EndOfDay::PluKey(QByteArrayView PluNum)
{
    return pluKey(PluNum);
}

// The order of the item section: heading if there is one, then item number, then record number.
// The record number makes the order total, so equal item numbers always come out the same way.
// ItemOrder has to keep to the same order.
bool TfP_EndOfDay::ItemBefore(const TReportItem &a, const TReportItem &b, int OrderBy)
{
    int byHeading = 0;
    if (OrderBy == 1)
        byHeading = std::memcmp(a.DeptKey.data(), b.DeptKey.data(), a.DeptKey.size());
    else if (OrderBy == 2)
        byHeading = std::memcmp(a.GroupKey.data(), b.GroupKey.data(), a.GroupKey.size());
    if (byHeading != 0)
        return byHeading < 0;
    const int byPlu = std::memcmp(a.PluKey.data(), b.PluKey.data(), 16);
    return byPlu != 0 ? byPlu < 0 : a.RecNo < b.RecNo;
}

// Sorts the positions in Which as ItemBefore would, but on keys packed once into three words, so
// that a comparison does not go back to the items. Items itself is not moved.
std::vector<std::size_t> TfP_EndOfDay::ItemOrder(const std::vector<TReportItem> &Items,
                                                 std::vector<std::size_t> Which, int OrderBy)
{
    // The heading (3 bytes) and the item number (16) as big-endian words, then the record number:
    // words compare as the bytes do.
    struct Keyed {
        std::uint64_t a, b, c;
        std::size_t at;
    };
    auto word = [](const char *bytes) {
        std::uint64_t w;
        std::memcpy(&w, bytes, 8);
        return __builtin_bswap64(w);
    };
    std::vector<Keyed> keyed;
    keyed.reserve(Which.size());
    for (std::size_t at : Which) {
        const TReportItem &i = Items[at];
        // Bytes 0 to 2 hold the heading and 3 to 18 the item number; the rest is zero. A group
        // fills only two bytes and keeps the third blank, and without headings all three stay
        // blank and do not affect the order.
        char bytes[24] = {' ', ' ', ' '};
        if (OrderBy == 1)
            std::memcpy(bytes, i.DeptKey.data(), 3);
        else if (OrderBy == 2)
            std::memcpy(bytes, i.GroupKey.data(), 2);
        std::memcpy(bytes + 3, i.PluKey.data(), 16);
        // The top three bytes are the last three of the item number, and the lower 40 bits take
        // the record number, which must fit in them or it would spoil the key.
        const std::uint64_t c = (word(bytes + 16) & ~std::uint64_t(0xFFFFFFFFFF)) | i.RecNo;
        keyed.push_back({word(bytes), word(bytes + 8), c, at});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &x, const Keyed &y) {
        // The first two words as one number: fewer branches to mispredict.
        const unsigned __int128 p = static_cast<unsigned __int128>(x.a) << 64 | x.b,
                                q = static_cast<unsigned __int128>(y.a) << 64 | y.b;
        return p < q || (p == q && x.c < y.c);
    });
    for (std::size_t n = 0; n < keyed.size(); ++n)
        Which[n] = keyed[n].at;
    return Which;
}

// Scans the item table once and keeps in Items what the section and the closing need, in record
// order. Captions is true when the section will be printed; otherwise no caption texts are stored
// and only items with something to clear are kept, apart from the first one.
void TfP_EndOfDay::readItems(bool Captions)
{
    dbf::DbfTable t;
    t.open(LocalPath(dm().tPLU_.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    dbf::DbfScan scan(t);
    auto column = [&scan](const QString &name) { return scan.optionalColumn(name.toStdString()); };
    const int plu = column(QStringLiteral("PLU_NUM")), caption = column(QStringLiteral("CAPTION")),
              dept = column(QStringLiteral("DEPT")), group = column(QStringLiteral("GROUP")),
              status = column(QStringLiteral("PSTATUS")), countdown = column(QStringLiteral("COUNTDOWN")),
              onhand = column(QStringLiteral("PQTYONHAND")), q = column(QStringLiteral("QSALEP_") + m_suffix),
              d = column(QStringLiteral("DSALEP_") + m_suffix), cost = column(QStringLiteral("DCOSTP_") + m_suffix);
    std::array<int, 5> weeks{};
    for (int w = 0; w < 5; ++w)
        weeks[std::size_t(w)] = column(QStringLiteral("DSALEP_WK%1").arg(w + 1));
    const bool month = m_suffix == u"MTD";
    auto amountOf = [&scan](int field) { return Currency::fromRaw(scan.scaled(field, 4)); };
    Items.clear();
    m_captions.clear();
    Items.reserve(t.recordCount());
    // Kept: the items the section prints, those with anything for the closing to clear, and the
    // first item of all in the section's order (its first heading). The rest change nothing.
    const int orderBy = Definition(QStringLiteral("ORDERBY")).toInt();
    // A record number of 0 marks that no first item has been found yet, since records count from
    // 1.
    TReportItem first;
    bool firstKept = true;
    while (scan.next()) {
        TReportItem item;
        item.RecNo = scan.recNo();
        const std::string_view p = scan.raw(plu);
        item.PluKey = pluKey(QByteArrayView(p.data(), qsizetype(p.size())));
        rightAligned(scan.raw(dept), item.DeptKey);
        rightAligned(scan.raw(group), item.GroupKey);
        item.Dept = keyNumber(item.DeptKey);
        item.Group = keyNumber(item.GroupKey);
        const std::string_view flags = scan.raw(status);
        item.Deleted = flags.find('#') != std::string_view::npos;
        item.CountDown = scan.logical(countdown);
        // The stock on hand is read only for items counted down, as only these print the remaining
        // quantity.
        item.OnHand = item.CountDown ? amountOf(onhand) : Currency();
        item.Qty = amountOf(q);
        item.Value = amountOf(d);
        item.Cost = amountOf(cost);
        if (month)
            for (int w = 0; w < 5; ++w)
                item.Week[std::size_t(w)] = amountOf(weeks[std::size_t(w)]);
        item.NoArchive = flags.find('N') != std::string_view::npos;
        const bool printed = Captions && !item.Deleted && (!SkipZero || !item.Qty.isZero() || !item.Value.isZero());
        // Wider than the test for printing: a deleted item, or one with only a cost or a week
        // amount, is not printed but still has figures to clear. The weeks are zero unless the
        // period is the month.
        bool cleared = !item.Qty.isZero() || !item.Value.isZero() || !item.Cost.isZero();
        for (const Currency &w : item.Week)
            cleared = cleared || !w.isZero();
        if (first.RecNo == 0 || ItemBefore(item, first, orderBy)) {
            first = item;
            firstKept = printed || cleared;
        }
        if (!printed && !cleared)
            continue;
        if (printed)
            keepCaption(item, scan.raw(caption));
        Items.push_back(item);
    }
    // The first item was neither printed nor cleared and so is not in the list. It is put in at
    // its record number to keep the list in record order; itemSection needs it to find the first
    // heading.
    if (!firstKept)
        Items.insert(std::lower_bound(Items.begin(), Items.end(), first,
                                      [](const TReportItem &a, const TReportItem &b) { return a.RecNo < b.RecNo; }),
                     first);
}

// Appends the caption to one shared buffer and stores position and size in the item. A pointer
// would become invalid when the buffer grows with the next caption.
void TfP_EndOfDay::keepCaption(TReportItem &Item, std::string_view Stored)
{
    const std::string_view caption = dbf::withoutTrailingBlanks(Stored);
    const std::size_t at = m_captions.size();
    m_captions.resize(at + caption.size());
    // The plain form is written into exactly the space of the stored text, so it has to come out
    // at the same length.
    PrintMarkup::writePlain(m_captions.data() + at, QByteArrayView(caption.data(), qsizetype(caption.size())));
    Item.CaptionAt = std::uint32_t(at);
    Item.CaptionSize = std::uint32_t(caption.size());
}

// Prints HeadingCode, with the name if the number is known, and a rule below it. A code that is
// not in Numbers is printed alone, so its items still get a heading.
void TfP_EndOfDay::writeGroupHeading()
{
    bool ok = false;
    const int number = HeadingCode.toInt(&ok);
    const qsizetype at = ok ? m_numberAt.value(number, -1) : -1;
    QByteArray line = PrintMarkup::plain(HeadingCode);
    if (at >= 0) {
        line += "   ";
        PrintMarkup::appendPlain(line, Cp1252::fromUnicode(rightTrimmed(Names.value(at))));
    }
    WriteReportLine(line);
    WriteReportLine(Rule);
}

// Prints the items with a total for each department or group and a grand total. A change of
// heading closes the old total before the new heading is written; without headings the sums run
// through to the end.
void TfP_EndOfDay::itemSection()
{
    SectionValue = SectionQty = GrandValue = GrandQty = Currency();
    WriteReportLine(Rule);
    const bool numbers = Flag(QStringLiteral("PLU_N"));
    WriteReportLine(numbers ? QByteArray("Item Sales                  PLU #") : QByteArray("Item Sales"));
    WriteReportLine();
    SkipZero = Flag(QStringLiteral("PLU_0"));
    ShowRatio = Flag(QStringLiteral("PLU_R"));
    // lockAndRead has normally read the items already; they are read here only if neither that nor
    // a summing has filled the list.
    if (!m_itemsSummed && !m_itemsRead)
        readItems(true);
    const int orderBy = Definition(QStringLiteral("ORDERBY")).toInt();
    const bool headed = orderBy == 1 || orderBy == 2;
    WriteReportLine(orderBy == 1   ? QByteArray("PLU items ordered by Department")
                    : orderBy == 2 ? QByteArray("PLU items ordered by Group")
                                   : QByteArray("PLU items in alpha-numeric order"));
    WriteReportLine(Rule);
    const QByteArray totalLabel = orderBy == 1 ? "Department Total" : "Group Total";
    auto code = [orderBy](const TReportItem &i) { return QString::number(orderBy == 1 ? i.Dept : i.Group).left(3); };
    // The items printed, in the section's order; the first heading is that of the first item of all.
    std::vector<std::size_t> printed;
    // Found among all items, printed or not. If the first item is in department 1 and is not
    // printed while the first printed one is in 2, the section opens with heading 1 and a zero
    // total before heading 2.
    std::size_t first = 0;
    for (std::size_t n = 0; n < Items.size(); ++n) {
        const TReportItem &item = Items[n];
        if (ItemBefore(item, Items[first], orderBy))
            first = n;
        if (!item.Deleted && (!item.Qty.isZero() || !item.Value.isZero() || !SkipZero))
            printed.push_back(n);
    }
    printed = ItemOrder(Items, std::move(printed), orderBy);
    m_numberAt.clear();
    // Going backwards lets the lowest index overwrite the later ones, as insert replaces the
    // value.
    for (qsizetype n = Numbers.size() - 1; n >= 0; --n) { // the first of equal texts stays
        bool ok = false;
        const int number = Numbers[n].toInt(&ok);
        // Only texts written as the number itself are entered: 5 matches, while 05 does not,
        // because the heading code is made from the number and has no leading zeros.
        if (ok && QString::number(number) == Numbers[n])
            m_numberAt.insert(number, n);
    }
    // Room for an item's line and its share of the heading and total lines: the text is not moved
    // while the section grows it.
    ReportText.reserve(ReportText.size() + qsizetype(printed.size()) * 56);
    if (headed && !Items.empty()) {
        HeadingCode = code(Items[first]);
        writeGroupHeading();
    }
    // The heading number whose code HeadingCode holds (the code changes only with the number).
    int headingNumber = headed && !Items.empty() ? (orderBy == 1 ? Items[first].Dept : Items[first].Group) : 0;
    for (std::size_t n : printed) {
        const TReportItem &item = Items[n];
        const int number = orderBy == 1 ? item.Dept : item.Group;
        // The numbers are compared first to avoid making a text for each item; a new heading needs
        // the code to differ as well.
        if (headed && number != headingNumber && code(item) != HeadingCode) {
            headingNumber = number;
            HeadingCode = code(item);
            // The section sums move into the grand total before they are reset; the other way
            // round the finished heading would be missing from it.
            GrandValue += SectionValue;
            GrandQty += SectionQty;
            WriteReportLine(TotalRule);
            totalLine(totalLabel, SectionQty, SectionValue);
            SectionValue = SectionQty = Currency();
            WriteReportLine(Rule);
            writeGroupHeading();
        }
        if (numbers)
            WriteReportLine(PrintMarkup::plain(QByteArrayView(item.PluKey.data(), 16).trimmed()));
        WriteRowLine(Caption(item), item.Qty, item.Value);
        if (item.CountDown) {
            char onHand[64];
            const char *end = ReportFormat::writeFixed(onHand, item.OnHand, 0, 5);
            WriteReportLine(padded("   Quantity Remaining", 25, QByteArrayView(onHand, end - onHand)));
        }
    }
    // The last heading has no change after it, so its sums are added here. Without headings this
    // is the only addition, and the grand total is the sum of all printed items.
    GrandValue += SectionValue;
    GrandQty += SectionQty;
    if (headed) {
        WriteReportLine(TotalRule);
        totalLine(totalLabel, SectionQty, SectionValue);
    }
    WriteReportLine(TotalRule);
    totalLine("Grand Total", GrandQty, GrandValue);
}

// Writes the report as a header record of the given type in the journal, under the transaction
// number of the run, so TransNo must be set first.
void TfP_EndOfDay::PostJournal(const QString &Type)
{
    // Lets the record be written once only, even if more than one ending asks for it.
    if (m_journalled)
        return;
    FoundationModules &f = m_printer.Foundation();
    const QDateTime now = f.Clock().Now();
    TDbfDataSet &head = dm().tPosHead;
    head.Open();
    try {
        head.Append();
        head.SetAsString(QStringLiteral("STORNUM"), f.Store().GetStoreNumber());
        head.SetAsString(QStringLiteral("TERMINAL"), f.Paths().TermID);
        head.SetAsString(QStringLiteral("NUMBER"), TransNo);
        head.SetAsString(QStringLiteral("CLERK"), m_printer.Sale().Clerk().GetClerkNumber());
        head.SetAsDate(QStringLiteral("INVDATE"), now.date());
        head.SetAsString(QStringLiteral("TRN_TIME"), now.toString(QStringLiteral("hh:mm")));
        head.SetAsString(QStringLiteral("TR_TYPE"), Type);
        head.Post();
    } catch (...) {
        head.Close();
        throw;
    }
    head.Close();
    // Set only after the record is posted and the table closed, so an attempt that failed can be
    // made again.
    m_journalled = true;
}

void TfP_EndOfDay::xEnding()
{
    // The journal comes first: if posting fails, the exception leaves before the end line is
    // printed and the paper cut, and Finished stays false.
    PostJournal(QStringLiteral("X"));
    WriteReportLine(PrintMarkup::plain(Definition(QStringLiteral("RNAME"))) + "             X Report");
    WriteReportLine();
    WriteReportLine("----------- END OF REPORT -------------");
    m_printer.CutPaper();
    Finished = true;
}

void TfP_EndOfDay::ending(int Kind)
{
    if (Definition(QStringLiteral("XORZ")) == u"X") {
        xEnding();
    } else if (m_hooks.FinishZReport) {
        // The hook decides whether the closing counts as finished; on false the drawer stays shut
        // and run does not mark the sales left out as reported.
        Finished = m_hooks.FinishZReport(*this, Kind);
    } else {
        // A Z without a closing hook is logged and ends in the way of an X, journaled with type X.
        log(QStringLiteral("Z closing not available"));
        xEnding();
    }
    if (Finished)
        m_printer.OpenDrawer();
}

} // namespace norvik
