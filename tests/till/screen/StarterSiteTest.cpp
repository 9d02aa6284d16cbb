// The sample site that scripts/run makes, as a new user meets it: the preparation alone
// (--prepare-only) prints a clerk code; the real server serves the site and the till starts on its
// terminal folder; the first manager signs on with the printed code, taps two buttons of the menu
// page, totals and pays 20.00 in cash. The sale is booked once and the receipt printer's file holds it.
#include "support/DbfRows.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/sale/KavSellItem.h"
#include "till/sale/MenuItem.h"
#include "till/sale/SaleModules.h"
#include "till/screen/ClerkLogOn.h"
#include "till/screen/F_Menu.h"
#include "till/screen/Main.h"
#include "till/screen/Payment.h"
#include "till/screen/TfSplash.h"
#include "till/screen/TfWelcome.h"
#include "widgets/GradBtn.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

namespace {

struct Prepared {
    int exitCode = -1;
    QString output;
};

// scripts/run --prepare-only on runDir with this build's programs.
Prepared prepare(const QString &runDir)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVIK_BUILD_DIR"), binaryDir());
    env.insert(QStringLiteral("NORVIK_RUN_DIR"), runDir);
    env.insert(QStringLiteral("NORVIK_PORT_BASE"), QString::number(freePortBase()));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("/bin/bash"), {QStringLiteral(NORVIK_SOURCE_DIR "/scripts/run"),
                                            QStringLiteral("--prepare-only")});
    // The bound only keeps a broken run from hanging the test.
    if (!run.waitForFinished(120000))
        run.kill();
    run.waitForFinished();
    return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1,
            QString::fromUtf8(run.readAll())};
}

QString captured(const QString &text, const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1);
}

// The grid cell of a menu item (by its item number), clicked as a mouse release on it does.
bool clickMenuItem(TfMain *form, const QString &plu)
{
    const QList<TMyMenuItem *> items = form->Menu1Items();
    for (int c = 0; c < form->Menu1->ColCount(); ++c)
        for (int r = 0; r < form->Menu1->RowCount(); ++r) {
            const int index = form->Menu1->ItemIndexAt(c, r);
            if (index > 0 && index < items.size() && items[index]->PLU_NUM.trimmed() == plu) {
                form->Menu1->MGridClick(c, r);
                return true;
            }
        }
    return false;
}

QString dayAmount(const DbfRows &rows, const QString &categ, const QString &number)
{
    for (const auto &row : rows)
        if (row.value("CATEG").trimmed() == categ && row.value("NUMBR").trimmed() == number)
            return row.value("DYES").trimmed();
    return QStringLiteral("<none>");
}

} // namespace

class StarterSiteTest : public QObject {
    Q_OBJECT

private slots:
    void firstManagerSellsTwoMenuItemsForCash();

private:
    QTemporaryDir m_dir;
};

void StarterSiteTest::firstManagerSellsTwoMenuItemsForCash()
{
    const QString runDir = m_dir.path() + "/run";
    const Prepared first = prepare(runDir);
    QVERIFY2(first.exitCode == 0, qPrintable(first.output));
    const QString code = captured(first.output, QStringLiteral("as clerk Manager with the code (\\d+)$"));
    const QString receipts =
        captured(first.output, QStringLiteral("^Receipts of terminal 001 are added to (.+)$"));
    QVERIFY2(!code.isEmpty() && receipts == runDir + "/receipts.txt", qPrintable(first.output));

    // A second preparation finds the site made and changes nothing.
    const QString data = runDir + "/data/";
    const QByteArray trSum = readFile(data + "TRSUM100.DBF");
    const QByteArray items = readFile(data + "PLU__100.DBF");
    const Prepared second = prepare(runDir);
    QVERIFY2(second.exitCode == 0, qPrintable(second.output));
    QVERIFY2(!second.output.contains(QStringLiteral("Making")), qPrintable(second.output));
    QCOMPARE(captured(second.output, QStringLiteral("as clerk Manager with the code (\\d+)$")), code);
    QCOMPARE(readFile(data + "TRSUM100.DBF"), trSum);
    QCOMPARE(readFile(data + "PLU__100.DBF"), items);

    ServerTill till(m_dir.path());
    QVERIFY(till.runSite(runDir + "/server", runDir + "/data", runDir + "/till"));
    TfWelcome *welcome = till.start().Welcome();
    QVERIFY(welcome);
    TfMain *form = nullptr;
    for (QObject *child : welcome->children())
        if (auto *main = dynamic_cast<TfMain *>(child))
            form = main;
    QVERIFY(form);
    TSell &sale = till.start().Modules()->Sale().Sale();
    int totals = 0;
    form->PaySeams.Total = [&totals, total = form->PaySeams.Total](bool fromSalesScreen) {
        total(fromSalesScreen);
        ++totals;
    };

    QStringList seen;
    bool started = false;
    ModalDriver driver(m_dir.path());
    driver.background(QStringLiteral("Tillex"));
    // The form's first timer asks for the clerk.
    driver.expect(QStringLiteral("Tillex"), QString(), ModalDriver::later([&](QWidget *) {
        form->Timer1Timer();
        started = true;
    }));
    // The first manager signs on in a free slot with the printed code, then takes the till.
    driver.expect(QStringLiteral("Clerk Log On"), QString(), [&](QWidget *w) {
        auto *logOn = dynamic_cast<TfClerkLogOn *>(w);
        if (!logOn)
            return;
        logOn->Buttons.at(0)->click();
        seen << QStringLiteral("clerks ") + QStringList([logOn] {
                    QStringList names;
                    for (int i = 0; i < logOn->ID_ClerkName->count(); ++i)
                        names << logOn->ID_ClerkName->itemText(i).trimmed();
                    return names;
                }()).join(u',');
        logOn->ID_ClerkName->setCurrentIndex(logOn->ID_ClerkName->findText(QStringLiteral("Manager")));
        logOn->ID_PassIn->setText(code);
        logOn->CM_SignOnAccept->click();
        logOn->Buttons.at(0)->click();
    });
    driver.expect(
        QStringLiteral("Tillex"), QString(), ModalDriver::later([&](QWidget *) {
            QApplication::setActiveWindow(form);
            seen << QStringLiteral("menu ") + form->ID_MenuNameLeft->text();
            for (const QString plu : {"101", "202"})
                if (!clickMenuItem(form, plu))
                    seen << QStringLiteral("no button for ") + plu;
            seen << QStringLiteral("lines %1 total %2").arg(sale.LineCount()).arg(form->ID_Total->text());
            form->SB_12->click();
        }),
        [&] { return started; });
    expectCashPayment(driver, &TfPayment::ID_Q20, seen);
    driver.expect(
        QStringLiteral("Tillex"), QString(), [&](QWidget *) { form->ExitForm(); },
        [&] { return totals == 1; });
    welcome->CM_Main->click();

    QVERIFY2(driver.finished(), qPrintable(driver.failures.join(u'\n')));
    QCOMPARE(driver.failures, QStringList());
    QCOMPARE(seen,
             (QStringList{"clerks Manager", "menu Cafe", "lines 2 total $9.45", "$20.00 Change $10.55"}));

    // The terminal's printer thread prints the spooled receipt into the port's file.
    const auto printed = [&receipts] { return readFile(receipts).contains("C H A N G E"); };
    QVERIFY2(EventWait(printed).run(), readFile(receipts).constData());
    const QByteArray receipt = readFile(receipts);
    for (const char *text : {"Flat White", "Blueberry Muffin", "T O T A L   $      9.45",
                             "CASH Tendered   $     20.00", "C H A N G E   $     10.55"})
        QVERIFY2(receipt.contains(text), receipt.constData());
    QCOMPARE(receipt.count("T O T A L"), 1);

    const QList<DbfRows> tables =
        readDbfTables({data + "POSHEAD.DBF", data + "POSLINE.DBF", data + "TRSUM100.DBF"});
    QCOMPARE(tables.size(), 3);
    // A new site's general tables start with one blank row (the pack of the index build).
    DbfRows heads;
    for (const auto &row : tables[0])
        if (!row.value("NUMBER").trimmed().isEmpty())
            heads.push_back(row);
    QCOMPARE(int(heads.size()), 1);
    const auto &head = heads.front();
    QCOMPARE(head.value("TR_TYPE").trimmed(), QStringLiteral("PUR"));
    QCOMPARE(head.value("INVTOTAL").trimmed(), QStringLiteral("9.45"));
    QCOMPARE(head.value("CASH_AMT").trimmed(), QStringLiteral("20.00"));
    QCOMPARE(head.value("CHANGE_AMT").trimmed(), QStringLiteral("10.55"));
    QCOMPARE(head.value("CLERK").trimmed(), code);
    QStringList lines;
    for (const auto &line : tables[1])
        if (!line.value("TRSNUM").trimmed().isEmpty())
            lines << QString::number(line.value("TRSNUM").trimmed().toInt()) + u' ' +
                         line.value("CODE").trimmed();
    const QString number = QString::number(head.value("NUMBER").trimmed().toInt());
    QCOMPARE(lines, (QStringList{number + " 101", number + " 202"}));
    QCOMPARE(dayAmount(tables[2], "5", code), QStringLiteral("9.45"));
    QCOMPARE(dayAmount(tables[2], "1", "01"), QStringLiteral("4.50"));
    QCOMPARE(dayAmount(tables[2], "1", "02"), QStringLiteral("4.95"));
    QCOMPARE(till.stop(), 0);
}

QTEST_MAIN(StarterSiteTest)
#include "StarterSiteTest.moc"
