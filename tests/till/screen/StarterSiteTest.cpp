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
#include "till/sale/values/KavSellItem.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/prompts/ClerkLogOn.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/sales/Main.h"
#include "till/screen/payment/Payment.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/start/TfWelcome.h"
#include "widgets/GradBtn.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <string>

using namespace norvik;
using namespace norvik::test;

namespace {

struct Prepared {
    int exitCode = -1;
    QString output;
};

// scripts/run on runDir with the programs of buildDir (this build's unless given), with --prepare-only
// unless told.
Prepared prepare(const QString &runDir, const QString &buildDir = binaryDir(), bool prepareOnly = true,
                 int portBase = freePortBase())
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVIK_BUILD_DIR"), buildDir);
    env.insert(QStringLiteral("NORVIK_RUN_DIR"), runDir);
    env.insert(QStringLiteral("NORVIK_PORT_BASE"), QString::number(portBase));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Through a file: a server that the run leaves behind keeps writing to it.
    const QString log = runDir + ".out";
    QFile::remove(log);
    run.setStandardOutputFile(log);
    QStringList args{QStringLiteral(NORVIK_SOURCE_DIR "/scripts/run")};
    if (prepareOnly)
        args << QStringLiteral("--prepare-only");
    run.start(QStringLiteral("/bin/bash"), args);
    // The bound only keeps a broken run from hanging the test.
    if (!run.waitForFinished(120000))
        run.kill();
    run.waitForFinished();
    return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1, QString::fromUtf8(readFile(log))};
}

// A process that runs (a zombie no longer does).
bool running(const QString &pid)
{
    std::ifstream in(("/proc/" + pid + "/stat").toStdString());
    std::string stat;
    std::getline(in, stat);
    const size_t end = stat.rfind(')');
    return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] != 'Z';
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
    // The discounts key offers the sample site's presets.
    QCOMPARE(form->PosMain().DiscountItems(),
             (QStringList{QStringLiteral("Remove Discounts"), QStringLiteral("Staff 10%"), QStringLiteral("Loyalty 5%")}));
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

    // scripts/run itself, with a stand-in till: one that is killed leaves the server running (the
    // tables it held stay as the server knows them) and the next run starts the till on that server;
    // one that is closed ends the server.
    const QString build = m_dir.path() + "/build";
    QVERIFY(QDir().mkpath(build + "/bin") && QDir().mkpath(build + "/tests"));
    for (const char *program : {"bin/Norvik_Server", "tests/site_rows", "tests/posreq"})
        QVERIFY(QFile::link(binaryDir() + "/" + program, build + "/" + program));
    const QString crash = build + "/crash";
    writeFile(build + "/bin/Norvik_Client",
              "#!/bin/sh\n[ -e \"" + crash.toUtf8() + "\" ] && kill -KILL $$\nexit 0\n");
    QVERIFY(QFile::setPermissions(build + "/bin/Norvik_Client", QFile::ReadOwner | QFile::ExeOwner));
    writeFile(crash, "");
    const int base = freePortBase();
    const Prepared killed = prepare(runDir, build, false, base);
    QVERIFY2(killed.exitCode == 137, qPrintable(killed.output));
    QVERIFY2(killed.output.contains(QStringLiteral("The till ended abnormally (exit status 137)")),
             qPrintable(killed.output));
    const QString pid = QString::fromLatin1(readFile(runDir + "/server.pid")).trimmed();
    QVERIFY2(!pid.isEmpty() && running(pid), qPrintable(killed.output));

    QVERIFY(QFile::remove(crash));
    const Prepared closed = prepare(runDir, build, false, base);
    QVERIFY2(closed.exitCode == 0, qPrintable(closed.output));
    QVERIFY2(closed.output.contains(QStringLiteral("Server (process ") + pid + QStringLiteral("), left running")),
             qPrintable(closed.output));
    QVERIFY2(!running(pid) && !QFile::exists(runDir + "/server.pid"), qPrintable(closed.output));
}

QTEST_MAIN(StarterSiteTest)
#include "StarterSiteTest.moc"
