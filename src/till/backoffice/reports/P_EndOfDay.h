#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <array>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

class TDM;
class TPosPrinter;
class TfP_EndOfDay;

namespace dbf {
class DbfRunLock;
}

// One sales-summary row as the run read it: record number, key and the five columns of the
// report's period.
struct TReportSumRow {
    std::uint32_t RecNo = 0;
    QByteArray Categ; // 1 character
    QByteArray Numbr; // 5 characters as stored
    QString Descrip;  // without trailing blanks
    Currency SaleQty, Qty, Value, Tax, Discount;
    // WEEK1 to WEEK5, read for a month report.
    std::array<Currency, 5> Week{};
};

// One item as the item walk read it (each item once): record number, item number (as its order
// key; trimmed it is the number as printed), heading values,
// the period's quantity and value and the count-down quantity. The caption is read only for the
// items the section prints, into the run's caption bytes (TfP_EndOfDay::Caption). What a printed
// line reads comes first, in one cache line: the section visits the items in its own order.
struct alignas(64) TReportItem {
    std::uint32_t RecNo = 0;
    std::array<char, 16> PluKey{}; // the item number trimmed and right-aligned to 16
    std::uint32_t CaptionAt = 0, CaptionSize = 0; // where the caption is in the run's caption bytes
    int Dept = 0;
    int Group = 0;
    std::array<char, 3> DeptKey{};  // the stored number right-aligned to 3
    std::array<char, 2> GroupKey{}; // the stored number right-aligned to 2
    bool Deleted = false; // "#" in PSTATUS
    bool CountDown = false;
    Currency Qty, Value, OnHand;
    // The period's cost (DCOSTP_), DSALEP_WK1 to DSALEP_WK5 (month), "N" in PSTATUS.
    Currency Cost;
    std::array<Currency, 5> Week{};
    bool NoArchive = false;
};

// What other parts of the back office hang on a run. Each is optional.
struct TReportHooks {
    // Finishes a closing of the store left open, under the run lock before anything is read.
    std::function<void(TfP_EndOfDay &Run)> FinishOpenClosing;
    // Reads what the closing takes besides the summary and the items, in the run's cut (after
    // Snapshot and Items are read, while no booking of the summary is under way).
    std::function<void(TfP_EndOfDay &Run)> Cut;
    // The Z closing of a definition whose XORZ is not "X": posts the journal row (PostJournal) and
    // answers whether the report finished. Unset: the X ending, logged "Z closing not available".
    std::function<bool(TfP_EndOfDay &Run, int Kind)> FinishZReport;
    // The date-to-date report. Unset: the engine's own (summed from the day archives).
    std::function<void(TfP_EndOfDay &Run, const QDate &Start, const QDate &End)> RunDateToDate;
    // A sales-summary row of a day Z (ExportOpen) that is not a skipped zero row: the archive and
    // the export file take it.
    std::function<void(TfP_EndOfDay &Run, const TReportSumRow &Row)> OfferRow;
};

// The end-of-period report engine: one object per run, over the till's print-job component (whose
// foundation and sale engine it reads: data module, settings, store, clerk, clock, user side).
//
// A run holds the store's report-run lock (DbfRunLock on TRSUM<store>.DBF) from the start to the
// end, so runs exclude each other. Its cut holds the summary's booking gate (DbfBookingGate) and
// the sales-summary table locked as a whole only while rows "2"/"01" (and "2"/"02", "3"/"72" when
// used) are found or appended, every row is read into Snapshot, the item walk into Items and the
// hooks' Cut reads; then both are released, so other tills book on meanwhile, and every sale is
// wholly in the figures read or wholly after them. A Z whose cut finds the mark of a booking that
// stopped midway (RowClaims::Bookings) is refused, naming terminal and sale, before anything is
// read: the till's restart books the rest and the next Z takes the sale whole; a running till
// finishes it on its own. Where the till that stopped is gone, the manager may close the day
// without the sale: its mark is retired and the Z lists it as not closed. Sections, extras and the
// item section read
// the snapshot and Items; the journal row is appended whole at the ending. Failures reach the
// user through the hub's message box; an error thrown meanwhile leaves every table closed and the
// run lock released, and reaches the caller. Main thread.
class TfP_EndOfDay {
public:
    explicit TfP_EndOfDay(TPosPrinter &Printer, TReportHooks Hooks = {});
    ~TfP_EndOfDay();
    TfP_EndOfDay(const TfP_EndOfDay &) = delete;
    TfP_EndOfDay &operator=(const TfP_EndOfDay &) = delete;

    // Runs report definition Kind (1 to 5; records beyond the table's end take its last record).
    void RunReport(int Kind);
    // The date-to-date report of Start to End (whole days, both included), summed from the sales
    // and item-sales archives in date order, printed in the period layout with definition 6 and
    // journalled as an X report. No archived row in the range: the no-records message, nothing
    // printed or journalled. Reads the archives and the sales summary shared; sums are held in
    // memory, so runs on several terminals do not disturb each other.
    void RunDateToDate(const QDate &Start, const QDate &End);

    // Called once the snapshot is read and the table lock given back (the progress panel).
    std::function<void(const QString &Text)> OnProgress;
    // A long step's progress: its label (empty for the bar alone) and how far it got, 0 to 100;
    // Percent -1 ends it (the display is hidden). Unset: nothing shown.
    std::function<void(const QString &Text, int Percent)> OnGauge;
    void Gauge(const QString &Text, int Percent)
    {
        if (OnGauge)
            OnGauge(Text, Percent);
    }

    // Report lines; dropped while OutputOn is false.
    void WriteReportLine(const QByteArray &Text = QByteArray());
    // Name is printable text (see PrintMarkup::plain).
    void WriteRowLine(QByteArrayView Name, Currency Qty, Currency Value);
    void WriteAmountLine(const QByteArray &Label, Currency Amount);
    // Appends the journal row of the run with TR_TYPE Type (once; later calls do nothing).
    void PostJournal(const QString &Type);

    // State of the run, as the Parts name it.
    int RowCount = 0;
    // Records the date-to-date report read from the two archives: it starts at the first date
    // asked and stops after the last.
    std::uint64_t ArchiveRecordsRead = 0;
    bool ExportOpen = false;
    Currency SectionValue, SectionQty, GrandValue, GrandQty;
    bool SkipZero = false;
    bool ShowRatio = false;
    bool OutputOn = true;
    Currency RatioBase;
    QDate StartDate, EndDate;
    int ReportNumber = 0;
    QStringList Names, Numbers;
    QString HeadingCode;

    // The definition run: its fields by name (logicals "T"/"F").
    QString Definition(const QString &Field) const;
    bool Flag(const QString &Field) const;
    // The period suffix of RTYPE ("YES", "WTD", "MTD", "YTD"; empty for any other).
    QString PeriodSuffix() const { return m_suffix; }
    // The rows read under the table lock, in CATEG + NUMBR order; Cursor is the walk's position.
    std::vector<TReportSumRow> Snapshot;
    std::size_t Cursor = 0;
    // The items of the item walk, in record order: those the section prints, those with a period
    // amount to clear and the first item of all in the section's order (items read as all zero,
    // and deleted ones, are left out otherwise: they neither print nor change).
    std::vector<TReportItem> Items;
    // The run's transaction number (9 characters): a Z's asked of the server before the cut, an X's
    // once the X is sure to print.
    QString TransNo;
    // True once the report finished (the drawer opens).
    bool Finished = false;
    // True once anything was written for the printer.
    bool Printed = false;
    // The report's lines as written, without printer codes, one "\r\n" after each.
    QByteArray ReportText;

    // Item order of ORDERBY (1 department, 2 group, else item number), equal keys by record number:
    // a before b.
    static bool ItemBefore(const TReportItem &a, const TReportItem &b, int OrderBy);
    // The item number trimmed and right-aligned to 16 (the item part of the order's key).
    static std::array<char, 16> PluKey(QByteArrayView PluNum);
    // A hash of such keys for unordered containers (FNV-1a).
    struct PluKeyHash {
        std::size_t operator()(const std::array<char, 16> &Key) const
        {
            std::size_t h = 1469598103934665603ull;
            for (char c : Key)
                h = (h ^ std::size_t(static_cast<unsigned char>(c))) * 1099511628211ull;
            return h;
        }
    };
    // The positions of Which in Items, in that order.
    static std::vector<std::size_t> ItemOrder(const std::vector<TReportItem> &Items,
                                              std::vector<std::size_t> Which, int OrderBy);
    // An item's caption as printed: CP1252 as stored, without trailing blanks, made plain.
    QByteArrayView Caption(const TReportItem &Item) const
    {
        return QByteArrayView(m_captions.data() + Item.CaptionAt, Item.CaptionSize);
    }

    // The date-to-date report's box when no closed day of the range has records «Sorry, No records!».
    static constexpr const char *NoRecordsText =
        "There were no records to process for the Date to Date report! It reads only days closed by a Z "
        "report: today's sales are in it after the day's Z.";

    // The box of a run the server gave no transaction number: nothing was read or closed.
    static constexpr const char *NoNumberText = "No transaction number from the server";

private:
    void run(int Kind);
    void dateToDate();
    bool sumSalesArchive();
    void sumItemArchive();
    void workExtras();
    void printHeadLines();
    // The bookings of the summary a Z's cut finds begun and not finished: the refusal naming each
    // sale, the sales of tills that stopped in them, and whether a running till finishes one.
    struct LeftBookings {
        QString Refusal;
        QStringList Stopped;
        bool Running = false;
    };
    // Takes the run lock and the cut and reads; false when another run or the cut's wait refused
    // it, or (Left.Refusal set) when a Z would find such a booking. CloseWithout: sales the
    // manager chose to close the day without, whose marks are retired under the cut (those still
    // left by a stopped till) before it looks.
    bool lockAndRead(LeftBookings &Left, const QStringList &CloseWithout = {});
    // The bookings left (the cut held); an empty refusal when there are none.
    LeftBookings leftBookings() const;
    // Asks, per sale of a till that stopped in it, whether the day is closed without it: true
    // when every one is to be.
    bool askCloseWithout(const QStringList &Stopped);
    // The sales whose bookings were retired and no Z listed yet, printed as not closed: docket,
    // terminal and the lines booked of each.
    void notClosedSection();
    void loadDefinition(int Kind);
    void printHeader();
    void printSection(const char *Title, const char *Categ, const QString &Prefix, bool WithTotal);
    void writeRow(const TReportSumRow &Row);
    void salesExtras();
    void itemSection();
    void readItems(bool Captions);
    // Keeps the caption's Stored bytes for Item (see Caption).
    void keepCaption(TReportItem &Item, std::string_view Stored);
    void writeGroupHeading();
    void totalLine(const QByteArray &Label, Currency Qty, Currency Value);
    void ending(int Kind);
    void xEnding();
    const TReportSumRow *findRow(const char *Categ, const char *Numbr) const;
    QString storeTablePath(const QString &Name) const;
    TDM &dm() const;
    void log(const QString &Text) const;

    TPosPrinter &m_printer;
    TReportHooks m_hooks;
    QHash<QString, QString> m_definition;
    QString m_suffix;
    bool m_journalled = false;
    bool m_itemsSummed = false; // Items hold the date-to-date sums (the item walk is not read)
    bool m_itemsRead = false;   // Items hold the item walk of the run's cut
    std::unique_ptr<dbf::DbfRunLock> m_runLock;
    // Each text of Numbers that is a whole number as QString::number writes it, by that number, at
    // its first position (itemSection).
    QHash<int, qsizetype> m_numberAt;
    std::string m_captions; // the captions of Items, one after the other
    // Retired bookings read under the cut, listed as not closed by this run.
    QStringList m_notClosed;
};

} // namespace norvik
