/*
 * Checks the prompt for when an order is ready, which adds a preparation time to the clock and
 * shows the resulting time. A settable clock is handed to the form, so each expected time is
 * exact; the step buttons and the timer's handler are driven directly.
 */
#include "till/screen/prompts/ReadyWhen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace norvik;

class ReadyWhenTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithAQuarterOfAnHour();
    void steps_data();
    void steps();
    void followsTheClock();
    void unreadableTimes();
};

namespace {
// Shared by the tests, so each one sets it before it builds its form.
QTime clockAt;
QTime testClock()
{
    return clockAt;
}
} // namespace

void ReadyWhenTest::opensWithAQuarterOfAnHour()
{
    clockAt = QTime(18, 50);
    TfReadyWhen form(nullptr, testClock);
    QCOMPARE(form.windowTitle(), QStringLiteral("Ready When?"));
    QCOMPARE(form.eTimePrep->text(), QStringLiteral("00:15"));
    QCOMPARE(form.eReadyAt->text(), QStringLiteral("19:05"));
    QVERIFY(form.eTimePrep->isReadOnly());
    QVERIFY(form.btnProceed->isDefault());
    QCOMPARE(form.Timer1->interval(), 1000);
}

void ReadyWhenTest::steps_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("prep");
    QTest::addColumn<QString>("ready");
    // The preparation time stays between 00:00 and 12:00. Two quarters off the first 00:15 stop at
    // zero; thirteen hours added stop at 12:00, and 18:50 plus 12 hours passes midnight to 06:50.
    QTest::newRow("minus quarter twice") << "- 15 Min" << 2 << "00:00" << "18:50";
    QTest::newRow("plus hour thirteen times") << "+ 1 Hour" << 13 << "12:00" << "06:50";
    QTest::newRow("plus five") << "+ 5 Min" << 1 << "00:20" << "19:10";
    QTest::newRow("minus hour") << "- 1 Hour" << 1 << "00:00" << "18:50";
}

void ReadyWhenTest::steps()
{
    QFETCH(QString, button);
    QFETCH(int, presses);
    QFETCH(QString, prep);
    QFETCH(QString, ready);
    clockAt = QTime(18, 50);
    TfReadyWhen form(nullptr, testClock);
    QPushButton *target = nullptr;
    for (QPushButton *b : form.findChildren<QPushButton *>())
        if (b->text() == button)
            target = b;
    QVERIFY(target);
    for (int i = 0; i < presses; ++i)
        target->click();
    QCOMPARE(form.eTimePrep->text(), prep);
    QCOMPARE(form.eReadyAt->text(), ready);
}

void ReadyWhenTest::followsTheClock()
{
    clockAt = QTime(18, 50);
    TfReadyWhen form(nullptr, testClock);
    clockAt = QTime(18, 51);
    QVERIFY(form.Timer1->isActive());
    // The handler is called directly instead of waiting a second: 18:51 plus the unchanged 15
    // minutes is 19:06.
    form.Timer1Timer();
    QCOMPARE(form.eReadyAt->text(), QStringLiteral("19:06"));
}

void ReadyWhenTest::unreadableTimes()
{
    clockAt = QTime(10, 0);
    TfReadyWhen form(nullptr, testClock);
    // An unreadable preparation time leaves the ready time as it was.
    form.eTimePrep->setText(QStringLiteral("soon"));
    QCOMPARE(form.eReadyAt->text(), QStringLiteral("10:15"));
    // A step from an unreadable time starts from now + 15 minutes.
    form.RzBitBtn1Click(5);
    QCOMPARE(form.eTimePrep->text(), QStringLiteral("10:20"));
}

QTEST_MAIN(ReadyWhenTest)
#include "ReadyWhenTest.moc"
