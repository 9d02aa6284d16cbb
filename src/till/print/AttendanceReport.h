#pragma once

// The clerks' time-in-attendance report over the store's attendance table (CLERK<store>.DBF, one
// row per sign-on: CLKID, ON_DATE, ON_TIME, OFF_DATE, OFF_TIME with times as "hhnn"), printed in
// the report frame (DocumentFrames::Document), with the choice of deleting what it reported.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <cstdint>

namespace norvik {

class TDM;
class TDocumentHost;
class TPosPrinter;

class TAttendanceReport {
public:
    // One signed-off row as the report read it.
    struct Entry {
        std::uint32_t RecNo = 0;
        // The stored bytes of the five fields, compared again before the row is deleted.
        QByteArray Raw[5];
        QDate OnDate, OffDate;
        int OnMinute = 0, OffMinute = 0;
        // Minutes from sign-on to sign-off.
        qint64 Minutes() const;
    };

    TAttendanceReport(TPosPrinter &Printer, TDocumentHost &Host) : m_printer(Printer), m_host(Host) {}

    // Without the table: a box naming the file and no job. Otherwise the signed-off rows, ordered
    // by CLKID and then record number (in memory: no index file is written), one line per sign-on
    // under the clerk's name (or CLKID) and a total per clerk. A row whose ON_TIME or OFF_TIME is
    // not four digits of a time of day is left out of lines, totals and the delete, with a
    // status-log line. After the job, "Do you want to delete the clerk entries that were reported
    // on?": Yes deletes, under record locks, those reported rows that still hold what was read,
    // packs the table (TDM::SafePack) and shows "Clerk file has been packed!". Main thread.
    void Print();

    // The signed-off rows of the data module's tClerk in CLKID order, then record order (the
    // table is opened and closed again; bad rows are logged and left out).
    static QList<Entry> ReadEntries(TDM &Dm);
    // Deletes, each under its record lock, the rows of Entries that still hold the bytes read, then
    // packs the table (TDM::SafePack, which shows its own message when refused). True when packed.
    static bool DeleteReported(TDM &Dm, const QList<Entry> &Entries);

    // "  " + on + "-" + off + "=" + " %4d:%.2d" (dates "dd/mm/yy hh:nn").
    static QByteArray EntryLine(const Entry &E);
    // The total as "%3d:%.2d" with its ":" in column 38.
    static QByteArray TotalLine(qint64 Minutes);

private:
    TPosPrinter &m_printer;
    TDocumentHost &m_host;
};

} // namespace norvik
