// The till's main road against the real server: a clerk signs on, two items are sold, paid in cash
// with change, and the sale is booked, printed and spooled for another terminal's receipt printer.
#include "support/DbfRows.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestWait.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/prompts/ClerkLogOn.h"
#include "till/screen/sales/Main.h"
#include "till/screen/payment/Payment.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/start/TfWelcome.h"
#include "widgets/GradBtn.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

namespace {

const QByteArray Bar("\xA6");

// The day's amount of a sales-summary row, by category and number (or description when number is
// empty).
QString dayAmount(const DbfRows &rows, const QString &categ, const QString &number, const QString &name)
{
    for (const auto &row : rows) {
        const bool named = number.isEmpty() ? row.value("DESCRIP").trimmed() == name
                                            : row.value("NUMBR").trimmed() == number;
        if (named && row.value("CATEG").trimmed() == categ)
            return row.value("DYES").trimmed();
    }
    return QStringLiteral("<none>");
}

} // namespace

class PayRoadTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cashSaleIsBookedPrintedAndSpooled();

private:
    QTemporaryDir m_dir;
    ServerTill m_till{m_dir.path()};
    QStringList m_pushed;
    int m_totals = 0;
};

void PayRoadTest::init()
{
    // The server's item database is loaded from the store's item table, as the back office asks.
    QVERIFY(m_till.run(QStringLiteral(NORVIK_SHOP_DATA), [this] {
        const QByteArray load = "STORE" + Bar + "100" + Bar + "PLU" + Bar + "ALL";
        const QList<QByteArray> reply = Client::request(m_till.server().base() + 1, {load}, 30000);
        return !reply.isEmpty() && reply.last().startsWith("STAT" + Bar + "OK");
    }));
    FoundationModules &foundation = m_till.start().Modules()->Foundation();
    TLIni &terminal = foundation.LIni();
    terminal.WriteString(QStringLiteral("Store"), QStringLiteral("TermID"), QStringLiteral("001"));
    foundation.Paths().SetTermID(QStringLiteral("001"));
    terminal.SetPrintPort(1, QStringLiteral("RCPT"));
    terminal.SetPrintOutput(1, QStringLiteral("Printer"));
    m_till.start().Welcome()->OnPrintJob = [this](const QString &job) { m_pushed << job; };
    // The receipt job's notice is pushed on the main link: seated before the sale.
    QVERIFY(awaitPushSeated(foundation.Server().MainLink()->Socket()));
}

void PayRoadTest::cleanup()
{
    QCOMPARE(m_till.stop(), 0);
}

void PayRoadTest::cashSaleIsBookedPrintedAndSpooled()
{
    const QString data = m_till.data() + "/";
    const QString nextBefore = readDbfRows(data + "NEXTRANS.DBF").value(0).value("NUMBER").trimmed();
    const int headsBefore = int(readDbfRows(data + "POSHEAD.DBF").size());

    TfWelcome *welcome = m_till.start().Welcome();
    QVERIFY(welcome);
    TSell &sale = m_till.start().Modules()->Sale().Sale();
    TfMain *form = nullptr;
    for (QObject *child : welcome->children())
        if (auto *main = dynamic_cast<TfMain *>(child))
            form = main;
    QVERIFY(form);
    bool started = false;
    // Total counted once it has returned.
    form->PaySeams.Total = [this, total = form->PaySeams.Total](bool fromSalesScreen) {
        total(fromSalesScreen);
        ++m_totals;
    };

    QStringList seen;
    ModalDriver driver(m_dir.path());
    // The sales form is up under every dialog: between two of them the driver may look at it.
    driver.background(QStringLiteral("Tillex"));
    // The form's first timer asks for the clerk.
    driver.expect(QStringLiteral("Tillex"), QString(), ModalDriver::later([&](QWidget *) {
        form->Timer1Timer();
        started = true;
    }));
    driver.expect(QStringLiteral("Clerk Log On"), QString(), [](QWidget *w) {
        auto *logOn = dynamic_cast<TfClerkLogOn *>(w);
        if (!logOn)
            return;
        logOn->Buttons.at(0)->click();
        logOn->ID_ClerkName->setCurrentIndex(logOn->ID_ClerkName->findText(QStringLiteral("JOHN")));
        logOn->ID_PassIn->setText(QStringLiteral("7"));
        logOn->CM_SignOnAccept->click();
        logOn->Buttons.at(0)->click();
    });
    driver.expect(
        QStringLiteral("Tillex"), QString(), ModalDriver::later([&](QWidget *) {
            // The offscreen platform does not hand the activation back when a dialog closes.
            QApplication::setActiveWindow(form);
            form->FocusGrid();
            // Each key to the widget that has the focus then (the first digit opens the cell editor).
            const auto target = [form] {
                return QApplication::focusWidget() ? QApplication::focusWidget() : form->ID_Sell;
            };
            for (const QString code : {"1001", "1002"}) {
                for (const QChar c : code)
                    QTest::keyClicks(target(), QString(c));
                QTest::keyClick(target(), Qt::Key_Return);
            }
            seen << QStringLiteral("lines %1 total %2").arg(sale.LineCount()).arg(form->ID_Total->text());
            QTest::keyClick(target(), Qt::Key_F12);
        }),
        [&] { return started; });
    expectCashPayment(driver, &TfPayment::ID_Q10, seen, true);
    driver.expect(
        QStringLiteral("Tillex"), QString(),
        [&](QWidget *) {
            seen << form->ChangeLabel->text() + QStringLiteral(" / ") + form->ID_Total->text() +
                    (form->ChangePanel->isVisible() ? QString() : QStringLiteral(" hidden"));
            form->ExitForm();
        },
        [this] { return m_totals == 1; });
    welcome->CM_Main->click();

    QVERIFY2(driver.finished(), qPrintable(driver.failures.join(u'\n')));
    QCOMPARE(driver.failures, QStringList());
    QCOMPARE(seen, (QStringList{"lines 2 total $7.45", "cash $7.45", "$10.00 Change $2.55",
                                "Change   $2.55 / $0.00"}));

    // The push of the spooled job arrives through the till's events.
    const auto pushed = [this] { return m_pushed.contains(QStringLiteral("RCPT")); };
    QVERIFY2(EventWait(pushed).run(), qPrintable(m_pushed.join(u' ')));

    const QList<DbfRows> tables = readDbfTables(
        {data + "NEXTRANS.DBF", data + "POSHEAD.DBF", data + "POSLINE.DBF", data + "TRSUM100.DBF"});
    QCOMPARE(tables.size(), 4);
    const int docket = tables[0].value(0).value("NUMBER").trimmed().toInt();
    QCOMPARE(docket, nextBefore.toInt() + 1);
    const DbfRows &heads = tables[1];
    QCOMPARE(int(heads.size()), headsBefore + 1);
    const auto &head = heads.last();
    QCOMPARE(head.value("NUMBER").trimmed().toInt(), docket);
    QCOMPARE(head.value("TR_TYPE").trimmed(), QStringLiteral("PUR"));
    QCOMPARE(head.value("INVTOTAL").trimmed(), QStringLiteral("7.45"));
    QCOMPARE(head.value("CASH_AMT").trimmed(), QStringLiteral("10.00"));
    QCOMPARE(head.value("CHANGE_AMT").trimmed(), QStringLiteral("2.55"));
    QCOMPARE(head.value("CLERK").trimmed(), QStringLiteral("7"));
    QStringList codes;
    for (const auto &line : tables[2])
        if (line.value("TRSNUM").trimmed().toInt() == docket)
            codes << line.value("CODE").trimmed();
    QCOMPARE(codes, (QStringList{"1001", "1002"}));
    const DbfRows &sums = tables[3];
    QCOMPARE(dayAmount(sums, "2", QString(), "Net Sales"), QStringLiteral("7.45"));
    QCOMPARE(dayAmount(sums, "2", QString(), "Cash in Drawer"), QStringLiteral("7.45"));
    QCOMPARE(dayAmount(sums, "5", "7", QString()), QStringLiteral("7.45"));

    // The receipt: spooled for the receipt printer and captured beside the program.
    const QStringList jobs = QDir(data + "Print").entryList({"RCPT.*"}, QDir::Files);
    QCOMPARE(jobs.size(), 1);
    const QByteArray receipts[] = {readFile(data + "Print/" + jobs.first()),
                                   readFile(m_till.state() + "/INVOICE.TXI")};
    for (const QByteArray &file : receipts)
        QVERIFY2(file.contains("Flat White") && file.contains("Blueberry Muffin") && file.contains("7.45"),
                 file.constData());
}

QTEST_MAIN(PayRoadTest)
#include "PayRoadTest.moc"
