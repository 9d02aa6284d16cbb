/*
 * Reads the signed-off rows of the clerk attendance table into memory, prints them grouped by
 * clerk with their hours, and on request deletes those same rows. Print drives it: ReadEntries
 * fills a list that both the printed lines and DeleteReported use, so the delete is limited to
 * what was shown. The table is closed between reading and deleting; each Entry therefore keeps its
 * record number and raw field bytes, by which DeleteReported recognises its row again. Equal CLKID
 * bytes must stand next to each other in the list, as the grouping loop compares neighbours only.
 */
#include "AttendanceReport.h"

#include "core/base/Cp1252.h"
#include "DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"

#include <QTime>
#include <algorithm>

namespace norvik {

namespace {

const char *const AttendanceFields[5] = {"CLKID", "ON_DATE", "ON_TIME", "OFF_DATE", "OFF_TIME"};
// These index AttendanceFields and Entry::Raw alike, so the two lists must keep the same order.
enum { fClkId, fOnDate, fOnTime, fOffDate, fOffTime };

// Minutes of the day of "hhnn"; -1 when it is no four digits of a time of day.
int attendanceMinute(const QByteArray &raw)
{
    // The digits are checked first because toInt also takes a sign: "+930" would otherwise pass as
    // 9:30.
    if (raw.size() != 4 || !std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int hours = raw.left(2).toInt(), minutes = raw.mid(2).toInt();
    // "0930" gives 9 * 60 + 30 = 570; "2400" gives -1.
    return hours < 24 && minutes < 60 ? hours * 60 + minutes : -1;
}

QByteArray attendanceStamp(const QDate &date, int minute)
{
    return date.toString(QStringLiteral("dd/MM/yy")).toLatin1() + ' '
           + QTime(minute / 60, minute % 60).toString(QStringLiteral("hh:mm")).toLatin1();
}

QByteArray attendanceClock(qint64 minutes, int width)
{
    // C's division, as "%d:%.2d" of minutes / 60 and minutes % 60.
    const qint64 rest = minutes % 60;
    // 485 minutes are 8 hours and a rest of 5, which is padded to "05" and gives "8:05" after the
    // blanks for the width.
    QByteArray text = QByteArray::number(rest);
    if (rest >= 0)
        text = text.rightJustified(2, '0');
    return QByteArray::number(minutes / 60).rightJustified(width, ' ') + ':' + text;
}

} // namespace

qint64 TAttendanceReport::Entry::Minutes() const
{
    // The days are counted in full, so a shift past midnight works out: 22:00 to 06:00 the next
    // day is 1440 + 360 - 1320 = 480.
    return (OffDate.toJulianDay() - OnDate.toJulianDay()) * 1440 + OffMinute - OnMinute;
}

QByteArray TAttendanceReport::EntryLine(const Entry &E)
{
    return "  " + attendanceStamp(E.OnDate, E.OnMinute) + "-" + attendanceStamp(E.OffDate, E.OffMinute) + "= "
           + attendanceClock(E.Minutes(), 4);
}

QByteArray TAttendanceReport::TotalLine(qint64 Minutes)
{
    const QByteArray total = attendanceClock(Minutes, 3);
    // The colon is brought to index 37 however many digits the hours have: in "  8:05" it stands
    // at 3, so 34 blanks go in front. The max keeps the count from falling below 0.
    return QByteArray(std::max<qsizetype>(0, 37 - total.indexOf(':')), ' ') + total;
}

QList<TAttendanceReport::Entry> TAttendanceReport::ReadEntries(TDM &Dm)
{
    TDbfDataSet &table = Dm.tClerk;
    QList<Entry> entries;
    table.Close();
    // Without an index the rows come in record order, which the stable sort below keeps within a
    // clerk.
    table.SetIndexName(QString());
    table.Open();
    const dbf::DbfTable &t = table.Table().table();
    int at[5];
    // The positions are looked up once, before any row is read; a table that lacks a field is
    // closed again before the throw.
    for (int i = 0; i < 5; ++i) {
        at[i] = t.fieldIndex(AttendanceFields[i]);
        if (at[i] < 0) {
            table.Close();
            throw std::runtime_error(table.TableName.toStdString() + " has no field " + AttendanceFields[i]);
        }
    }
    for (table.First(); !table.Eof(); table.Next()) {
        Entry e;
        e.RecNo = t.recNo();
        for (int i = 0; i < 5; ++i) {
            const std::string_view raw = t.raw(at[i]);
            e.Raw[i] = QByteArray(raw.data(), qsizetype(raw.size()));
        }
        // A blank OFF_DATE means the clerk has not signed off: the row is passed over without a
        // log line and, not being in the list, is not deleted either.
        if (e.Raw[fOffDate].trimmed().isEmpty())
            continue;
        e.OnDate = table.AsDate(QStringLiteral("ON_DATE"));
        e.OffDate = table.AsDate(QStringLiteral("OFF_DATE"));
        e.OnMinute = attendanceMinute(e.Raw[fOnTime]);
        e.OffMinute = attendanceMinute(e.Raw[fOffTime]);
        if (e.OnMinute < 0 || e.OffMinute < 0 || !e.OnDate.isValid() || !e.OffDate.isValid()) {
            Dm.Log(QStringLiteral("Attendance Report - %1 record %2 left out: ON_DATE %3 ON_TIME %4 OFF_DATE %5 "
                                   "OFF_TIME %6 is no date and four-digit time")
                        .arg(table.TableName)
                        .arg(e.RecNo)
                        .arg(QuotedForLog(Cp1252::toUnicode(e.Raw[fOnDate])),
                             QuotedForLog(Cp1252::toUnicode(e.Raw[fOnTime])),
                             QuotedForLog(Cp1252::toUnicode(e.Raw[fOffDate])),
                             QuotedForLog(Cp1252::toUnicode(e.Raw[fOffTime]))));
            continue;
        }
        entries << e;
    }
    table.Close();
    // Print's grouping needs the rows of a clerk together. The comparison is on the stored bytes,
    // padding included.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.Raw[fClkId] < b.Raw[fClkId]; });
    return entries;
}

bool TAttendanceReport::DeleteReported(TDM &Dm, const QList<Entry> &Entries)
{
    TDbfDataSet &table = Dm.tClerk;
    table.Open();
    try {
        dbf::NtxTable &nt = table.Table();
        dbf::DbfTable &t = nt.table();
        for (const Entry &e : Entries) {
            // The record number alone is not enough: a pack since the reading may have moved
            // another row to it, so the bytes are compared too, once the lock is held. A row that
            // cannot be locked stays in the table.
            nt.goTo(e.RecNo);
            if (!Dm.RLock(table))
                continue;
            bool same = !t.deleted();
            for (int i = 0; i < 5 && same; ++i) {
                const std::string_view raw = t.raw(AttendanceFields[i]);
                same = QByteArray(raw.data(), qsizetype(raw.size())) == e.Raw[i];
            }
            if (same)
                t.deleteRecord();
            t.unlockRecord();
        }
    } catch (...) {
        table.Close();
        throw;
    }
    table.Close();
    return Dm.SafePack(table);
}

void TAttendanceReport::Print()
{
    TPosPrinter &p = m_printer;
    FoundationModules &f = p.Foundation();
    TDM *dm = f.Data().DataModule();
    if (!dm)
        throw std::runtime_error("The attendance report needs the data module");
    TDbfDataSet &table = dm->tClerk;
    if (!table.TableExists()) {
        f.Ui().MessageOk(QStringLiteral("The clerk attendance file %1 could not be found.")
                             .arg(table.TableName),
                         QStringLiteral("Attendance Report"));
        return;
    }

    // Read before the frame is opened, so that a missing field throws with no job begun.
    const QList<Entry> entries = ReadEntries(*dm);
    DocumentFrames::Document(p, m_host, [&] {
        DocumentFrames::ReportHead(p);
        p.WriteLn();
        p.WriteLn("Time in Attendance Report    (hours:min)");
        p.WriteLn(DocumentFrames::RuleLine);
        // No step here: the inner loop moves i on by at least one, as the first entry of a group
        // matches its own id.
        for (qsizetype i = 0; i < entries.size();) {
            const QByteArray id = entries[i].Raw[fClkId];
            const QString code = Cp1252::toUnicode(id).trimmed();
            const QString name = p.Sale().Clerk().GetClerkName(code);
            p.WriteLn(PrintMarkup::plain(name.isEmpty() ? code : name));
            qint64 total = 0;
            for (; i < entries.size() && entries[i].Raw[fClkId] == id; ++i) {
                p.WriteLn(EntryLine(entries[i]));
                total += entries[i].Minutes();
            }
            if (total > 0) {
                // 33 blanks and 7 dashes end in column 40, as does the total below with its colon
                // in column 38.
                p.WriteLn(QByteArray(33, ' ') + "-------");
                p.WriteLn(TotalLine(total));
                p.WriteLn();
            }
        }
        p.WriteLn(DocumentFrames::RuleLine);
        p.CutPaper();
    });

    if (!f.Ui().MessageYesNo(QStringLiteral("Do you want to delete the clerk entries that were reported on?"),
                             QStringLiteral("Delete History?")))
        return;
    if (DeleteReported(*dm, entries))
        f.Ui().MessageOk(QStringLiteral("Clerk file has been packed!"), QStringLiteral("Status"));
}

} // namespace norvik
