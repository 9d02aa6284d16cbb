// A program without widgets (the server's headless mode) still gets answers from the message routines.
#include "core/base/MiscFuncs.h"
#include "core/base/Prompter.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace norvik;

class HeadlessTest : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutWindow();
};

void HeadlessTest::answersWithoutWindow()
{
    QCOMPARE(MiscFuncs::MessageOk(QStringLiteral("Could not make directory"), QStringLiteral("Failure")), 6);
    QVERIFY(!MiscFuncs::MessageYesNo(QStringLiteral("Pack the table?"), QStringLiteral("Q")));
    QCOMPARE(MiscFuncs::MessageYesNoCancel(QStringLiteral("Save?"), QStringLiteral("Q")), 2);
    QCOMPARE(MiscFuncs::MessageCancel(QStringLiteral("Stop?"), QStringLiteral("Q")), 2);
    MiscFuncs::MessageWait(QStringLiteral("Working"), QStringLiteral("W"));
    MiscFuncs::MessageHide();
    // A folder that cannot be made is reported without a window and without waiting.
    MiscFuncs::MakeDirectory(QStringLiteral("/proc/no/such/folder"));

    std::atomic<int> answer{-1};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        answer = MiscFuncs::MessageYesNoCancel(QStringLiteral("From a connection"), QStringLiteral("Q"));
    }));
    worker->start();
    QVERIFY(worker->wait(30000));
    QCOMPARE(answer.load(), 2);
}

QTEST_GUILESS_MAIN(HeadlessTest)
#include "HeadlessTest.moc"
