/*
 * Runs a report of a given kind on a private copy of the till's data and lets a test look at what
 * it left behind: job files, journal rows, messages and the run lock. SetUp writes the path to the
 * copied folder, fixes the clock and empties the tables that the tests fill. A test then writes
 * its definitions, sums and items, calls run() and reads the result through jobText(), headRows()
 * or the host's list of calls. Requests for a transaction number are answered here, while other
 * requests pass on to the fake spooler.
 */
#pragma once

// The report run's test fixture: the till's data folder copied, the print component writing real
// job files against the fake spooler, the server's transaction numbers, and helpers to write
// definitions, sales-summary rows and items.

#include "support/till/DataTestSupport.h"
#include "support/till/PrintTestSupport.h"
#include "dbf/DbfTable.h"
#include "support/TestFiles.h"
#include "till/backoffice/reports/P_EndOfDay.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/values/KavClerk.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace norvik::reports_test {

using Row = std::vector<std::pair<QString, QString>>;

// A host that records what it was asked and answers the date page from the script.
class ScriptedHost : public TReportHost {
public:
    void ClearPreview() override { calls << "ClearPreview"; }
    void ShowBuilding() override { calls << "ShowBuilding"; }
    void HideForm() override { calls << "HideForm"; }
    bool AskDates(QDate &Start, QDate &End) override
    {
        // Logged before Start is overwritten, so the entry shows the date the run proposed. On a
        // refusal both dates are left as they came.
        calls << "AskDates " + Start.toString(Qt::ISODate);
        if (!datesOk)
            return false;
        Start = start;
        End = end;
        return true;
    }
    void ShowFinished() override { calls << "ShowFinished"; }
    void Progress(const QString &Text) override
    {
        calls << "Progress " + Text;
        // Lets a test act in the middle of a run. Calling an empty std::function would throw,
        // hence the check.
        if (onProgress)
            onProgress();
    }
    // The long steps' display, "<label>|<percent>" (apart from calls).
    void Gauge(const QString &Text, int Percent) override { gauges << Text + "|" + QString::number(Percent); }
    QStringList calls;
    QStringList gauges;
    bool datesOk = false;
    QDate start, end;
    std::function<void()> onProgress;
};

class Reports : public test::PrintJobTest {
protected:
    void SetUp() override
    {
        const QString dataFolder = dir.path() + "/data";
        const QString progFolder = dir.path() + "/prog";
        ASSERT_TRUE(test::copyFolder(test::tillData(), dataFolder));
        QDir().mkpath(progFolder);
        test::writeFile(progFolder + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(dataFolder) + "\r\n");
        PrintJobTest::SetUp();
        foundation->Data().OpenDataModules();
        foundation->Clock().SetClock([] { return QDateTime(QDate(2024, 2, 1), QTime(13, 5, 0)); });
        foundation->Paths().TermID = "001";
        foundation->LIni().SetStoreNumber("100");
        sale->Clerk().Name = "ANN";
        sale->Clerk().Number = "    7";
        // The server's transaction numbers; the rest goes to the spooler.
        siteServer.OnSendQuery = [this, spooler = siteServer.OnSendQuery](TRxTx &rx, int timeOut) {
            // value(0) gives an empty string for a request without lines. The previous handler was
            // captured by value before this one replaced it, so passing a request on does not come
            // back here.
            if (rx.RequestLines.value(0) == "GLOBAL\xA6TRANS") {
                ++transRequests;
                if (!transAnswered)
                    return false;
                // The digits stand in a literal of their own, since they would otherwise be read
                // as part of the hexadecimal escape.
                rx.ReplyLines = {"NUMBER\xA6" "123", "STAT\xA6OK\xA6" "0"};
                return true;
            }
            return spooler(rx, timeOut);
        };
        emptyTable(dm().tTrSum);
        emptyTable(dm().tPLU_);
        emptyTable(dm().tPosHead);
    }

    TDM &dm() { return *foundation->Data().DataModule(); }

    void emptyTable(TDbfDataSet &t)
    {
        t.OpenExclusive();
        t.Table().table().zap();
        t.Close();
    }

    // Report definitions replace REPORTS.DBF; each row's unnamed logicals are false.
    void definitions(const std::vector<Row> &rows)
    {
        // The order of the rows matters: report kind 1 picks the first of them.
        emptyTable(dm().tReports);
        for (const Row &r : rows)
            data_test::addRow(dm().tReports, r);
    }
    void sum(const char *categ, const char *numbr, const char *descrip, const char *qty, const char *value,
             const Row &more = {})
    {
        // NUMBR is padded to five characters, so 5 is stored as "    5"; item() below stores its
        // number as given.
        Row r{{"CATEG", categ}, {"NUMBR", QString(numbr).rightJustified(5)}, {"DESCRIP", descrip},
              {"QYES", qty},    {"DYES", value}};
        r.insert(r.end(), more.begin(), more.end());
        data_test::addRow(dm().tTrSum, r);
    }
    void item(const char *plu, const char *caption, int dept, const char *qty, const char *value, const Row &more = {})
    {
        Row r{{"PLU_NUM", plu}, {"CAPTION", caption}, {"DEPT", QString::number(dept)}, {"QSALEP_YES", qty},
              {"DSALEP_YES", value}};
        r.insert(r.end(), more.begin(), more.end());
        data_test::addRow(dm().tPLU_, r);
    }

    void run(int kind)
    {
        TReportRun(*printer, host, hooks).Run(kind);
    }
    // The job files of the print folder, in their order.
    QStringList jobs() const
    {
        QStringList out;
        for (const QString &f : printFiles())
            if (f.contains(".L"))
                out << f;
        return out;
    }
    // The one job's text after the server's head.
    QByteArray jobText()
    {
        const QStringList files = jobs();
        // EXPECT does not stop the function, so the empty list has to be handled below: front() on
        // it would be undefined.
        EXPECT_EQ(files.size(), 1);
        QByteArray bytes = files.isEmpty() ? QByteArray() : jobBytes(files.front());
        if (bytes.startsWith("\xA6H"))
            bytes.remove(0, 2);
        return bytes;
    }
    void expectGolden(const char *name)
    {
        const QString path = QStringLiteral(NORVIK_REPORTS_GOLDEN "/") + name;
        const QByteArray text = jobText();
        // With the variable set, the file is rewritten first and the comparison then holds by
        // itself. A changed output shows up in the files and not as a failure.
        if (qEnvironmentVariableIsSet("NORVIK_WRITE_GOLDEN"))
            test::writeFile(path, text);
        EXPECT_EQ(text, test::readFile(path)) << name;
    }
    int headRows()
    {
        dbf::DbfTable t;
        t.open(LocalPath(dm().tPosHead.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
        int n = 0;
        for (t.goTop(); !t.eof(); t.skip())
            ++n;
        return n;
    }
    bool runLockFree()
    {
        // The lock object is local, so a lock taken here ends with the call and does not block the
        // next run.
        dbf::DbfRunLock lock;
        return lock.tryAcquire(LocalPath(dm().tTrSum.FilePath()));
    }

    ScriptedHost host;
    TReportHooks hooks;
    int transRequests = 0;
    // false leaves the request for a number unanswered, which the run reports as having no
    // transaction number.
    bool transAnswered = true;
};

inline const Row DayX{{"RNAME", "Day Report"}, {"RTYPE", "D"}, {"XORZ", "X"}};

// Works on its own copy of the row, so a shared one such as DayX stays as it is. The flags become
// logical fields set to T, followed by the extra fields.
inline Row with(Row r, std::initializer_list<const char *> flags, const Row &more = {})
{
    for (const char *f : flags)
        r.push_back({f, "T"});
    r.insert(r.end(), more.begin(), more.end());
    return r;
}
} // namespace norvik::reports_test
