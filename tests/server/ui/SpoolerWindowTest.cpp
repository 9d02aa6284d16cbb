// The spooler's status window, rendered offscreen.
#include "dbf/DbfTable.h"
#include "server/spool/SrvPrinter.h"
#include "server/ui/SrvPrinterForm.h"
#include "support/SchemaTables.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;

// All tests share one spooler, filled once in initTestCase(). Qt Test runs the slots in
// declaration order, and rendersRowsAndFollowsChanges() alters PRN and K1, so rowTexts() must stay
// ahead of it.
class SpoolerWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before the spooler so that the folder outlives it.
    QTemporaryDir m_data;
    TSrvPrinter m_spooler;
    // A fixed time handed to the spooler as its clock, which makes the poll text predictable:
    // 10:21:05.
    QDateTime m_now = QDateTime(QDate(2026, 12, 14), QTime(10, 21, 5));

    // Writes six printers to PRNTPORT.DBF. Their order here is the row number used in the rest of
    // the tests, so a new printer belongs at the end.
    void writePrinters()
    {
        const std::string path = test::createSiteTable(m_data.path(), QStringLiteral("PRNTPORT.DBF"));
        dbf::DbfTable t;
        t.open(path);
        // Columns are name, description, port id and redirection target. The port id holds store
        // and terminal, three digits each: "001002" is shown as store 001, terminal 002. An empty
        // target means no redirection.
        const char *rows[][4] = {
            {"PRN", "Front counter", "001002", ""}, {"K1", "Kitchen one", "001003", "PRN"},
            {"K2", "Kitchen two", "002001", ""},    {"K3", "Bar", "002002", "K2"},
            {"K4", "Upstairs", "003001", ""},       {"slip", "Slips", "001002", "PRN"}};
        for (const auto &r : rows) {
            t.append();
            t.setText("FILENAME", r[0]);
            t.setText("PORTDESC", r[1]);
            t.setText("PORTID", r[2]);
            t.setText("REDIR", r[3]);
            t.post();
        }
    }

private slots:
    void initTestCase()
    {
        QDir(m_data.path()).mkdir(QStringLiteral("Print"));
        writePrinters();
        // An empty file is enough, as the tests look at the job's name and not at its content.
        QFile job(m_data.path() + "/Print/K1.003");
        QVERIFY(job.open(QIODevice::WriteOnly));
        job.close();
        // The folder and the clock are set before Create(), and the printer table and job file are
        // already on disk by then.
        m_spooler.SetDataPath(m_data.path());
        m_spooler.SetClock([this] { return m_now; });
        m_spooler.Create();
        // Four of the six printers get a status. K4 and slip are left alone so that the INIT and
        // "S printer" rows can check the initial texts.
        m_spooler.SetPrinterStatus("IDLE", "PRN", {});
        m_spooler.SetPrinterStatus("PRINTING", "K1", "K1.003");
        m_spooler.SetPrinterStatus("ERROR", "K2", {});
        m_spooler.SetPrinterStatus("OFFLINE", "K3", {});
    }

    // The picture column holds the same numbers as expected[] in the rendering test; change both
    // together.
    void rowTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<QString>("lastPoll");
        QTest::newRow("IDLE") << 0 << "(PRN)  -> No Jobs" << 0 << "Ready to Print"
                              << "Store: 001 - Terminal: 002"
                              << "Printer is not redirected"
                              << "Last Poll: 10:21:05";
        QTest::newRow("PRINT") << 1 << "(K1)  -> 1 Job" << 1 << "Printing : K1.003"
                               << "Store: 001 - Terminal: 003"
                               << "Redirect to : PRN"
                               << "Last Poll: 10:21:05";
        QTest::newRow("ERROR") << 2 << "(K2)  -> No Jobs" << 3 << "Paper Out / Printer Unplugged"
                               << "Store: 002 - Terminal: 001"
                               << "Printer is not redirected"
                               << "Last Poll: 10:21:05";
        // An OFFLINE report leaves the poll time blank, unlike the ERROR report for K2.
        QTest::newRow("OFF") << 3 << "(K3)  -> No Jobs" << 2 << "Printer Offline"
                             << "Store: 002 - Terminal: 002"
                             << "Redirect to : K2"
                             << "";
        // Shares picture 2 with the offline row, so the state text is what tells the two apart.
        QTest::newRow("INIT") << 4 << "(K4)  -> No Jobs" << 2 << "Waiting for Printer"
                              << "Store: 003 - Terminal: 001"
                              << "Printer is not redirected"
                              << "";
        // The table has "slip" with a port id and a target of PRN, yet the name appears in
        // capitals, the location is empty and redirection is refused.
        QTest::newRow("S printer") << 5 << "(SLIP)  -> No Jobs" << 4 << "No Status Available"
                                   << ""
                                   << "Redirection Not Possible"
                                   << "";
    }

    void rowTexts()
    {
        QFETCH(int, row);
        // Row() builds the texts from the printer record alone, so no window is needed here.
        const TfSrvPrinter::RowText text = TfSrvPrinter::Row(m_spooler.Printers().at(size_t(row)));
        QTEST(text.summary, "summary");
        QTEST(text.picture, "picture");
        QTEST(text.state, "state");
        QTEST(text.location, "location");
        QTEST(text.redirection, "redirection");
        QTEST(text.lastPoll, "lastPoll");
    }

    // Each row shows its state picture at its left; a change while the window is open repaints it.
    void rendersRowsAndFollowsChanges()
    {
        TfSrvPrinter form(m_spooler);
        QCOMPARE(form.windowTitle(), QStringLiteral("Print Job Status"));
        form.show();
        // Row rectangles and grabs are meaningful once the window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *list = form.findChild<QListWidget *>(QStringLiteral("PrettyStatus"));
        auto *jobs = form.findChild<QListWidget *>(QStringLiteral("PrintList"));
        QVERIFY(list && jobs);
        QCOMPARE(list->count(), 6);
        QCOMPARE(jobs->count(), 1);
        QCOMPARE(jobs->item(0)->text(), QStringLiteral("K1.003"));
        // Makes all six rows fit with 10 pixels to spare. A row scrolled out of the viewport would
        // be missing from the grab that pictureAt() samples.
        list->resize(list->width(), 6 * TfSrvPrinter::RowHeight + 10);

        // Takes a new grab on each call, so it sees the list as it is painted at that moment.
        auto pictureAt = [&](int row) {
            const QImage shot = list->viewport()->grab().toImage();
            const QRect r = list->visualItemRect(list->item(row));
            // The picture is expected 4 pixels right of and 14 below the row's corner. Adding (6,
            // 24) samples the same spot that pictureColour() reads from the bare picture, so the
            // row point is (10, 38).
            return shot.pixelColor(r.left() + 4 + 6, r.top() + 14 + 24);
        };
        auto pictureColour = [&](int picture) { return form.picture(picture).toImage().pixelColor(6, 24); };
        const int expected[] = {0, 1, 3, 2, 2, 4};
        for (int row = 0; row < 6; ++row) {
            // The fixed sampling offset depends on this row height.
            QCOMPARE(list->visualItemRect(list->item(row)).height(), TfSrvPrinter::RowHeight);
            QCOMPARE(pictureAt(row), pictureColour(expected[row]));
        }
        // Optional: the variable names an existing folder that receives a copy of the window.
        if (!qEnvironmentVariableIsEmpty("NORVIK_SHOTS"))
            form.grab().save(qEnvironmentVariable("NORVIK_SHOTS") + "/print-job-status.png");

        // The window refreshes on an event it posts to itself at each change.
        m_spooler.SetPrinterStatus("ERROR", "PRN", {});
        QCoreApplication::processEvents();
        // Row 0 is PRN, which started with picture 0 and now shows the error picture.
        QCOMPARE(pictureAt(0), pictureColour(3));
        // Completing the job by name takes it out of the job list, which held that single entry.
        m_spooler.SetPrinterStatus("COMPLETE", "K1", "K1.003");
        QCoreApplication::processEvents();
        QCOMPARE(jobs->count(), 0);
    }
};

QTEST_MAIN(SpoolerWindowTest)
#include "SpoolerWindowTest.moc"
