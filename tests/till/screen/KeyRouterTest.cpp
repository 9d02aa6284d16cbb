// The application's key hook: a modal window that closes with the keys hands them back to the
// window it was opened over. On an X display without a window manager (a kiosk till) nothing else
// does: run by till_key_router_xvfb_test; offscreen, where the platform does it, it skips.
#include "till/screen/prompts/KeyRouter.h"

#include "support/TestWait.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

using namespace norvik;

class KeyRouterTest : public QObject {
    Q_OBJECT

private slots:
    void closedDialogHandsTheKeysToItsOwner();
};

// A form run modal opens a dialog modal over it (each in its own loop, as the till's forms run);
// once the dialog is done the form has the keys again.
void KeyRouterTest::closedDialogHandsTheKeysToItsOwner()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display without a window manager");
    TKeyRouter::Install();
    QDialog owner;
    owner.setWindowTitle(QStringLiteral("Owner"));
    QWidget *activeDuring = nullptr;
    QWidget *activeAfter = nullptr;
    QTimer::singleShot(0, &owner, [&] {
        QDialog child(&owner);
        child.setWindowTitle(QStringLiteral("Child"));
        QTimer::singleShot(0, &child, [&] {
            if (test::EventWait([&child] { return QApplication::activeWindow() == &child; }).run())
                activeDuring = QApplication::activeWindow();
            child.accept();
        });
        child.exec();
        // Activation arrives as window-system events; the hang guard only ends a run in which
        // nothing takes the keys.
        (void)test::EventWait([] { return QApplication::activeWindow() != nullptr; }).run();
        activeAfter = QApplication::activeWindow();
        owner.accept();
    });
    owner.exec();
    QVERIFY2(activeDuring, "the dialog never had the keys");
    QCOMPARE(activeAfter, static_cast<QWidget *>(&owner));
}

QTEST_MAIN(KeyRouterTest)
#include "KeyRouterTest.moc"
