// Boxes over the windows that ask them: each box is parented to the modal window that asks it and
// stays the topmost window when the sales or the payment window is shown again, made anew or raised
// while the box is up. Offscreen the stack's order is checked; on an X display without a window
// manager (run by widgets_box_stack_xvfb_test) also the screen: the pixel under the box's button is
// the button's colour.
#include "core/base/Prompter.h"
#include "support/TestWait.h"
#include "widgets/BoxPrompter.h"
#include "widgets/MyMsgBox.h"
#include "widgets/WindowStack.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace norvik;

namespace {

enum class Box { EftPosWait, Sorry, AllOk, ClearJournal, Refusal };
enum class Rebuild { SalesShownAgain, SalesMadeAnew, PaymentRaised };

// A plain window of one colour over the whole screen, so that it shows where it covers the box.
std::unique_ptr<QWidget> colouredWindow(QWidget *w, const QString &title, QColor colour)
{
    std::unique_ptr<QWidget> owned(w);
    w->setWindowTitle(title);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setGeometry(QGuiApplication::primaryScreen()->geometry());
    return owned;
}

bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The colour the screen shows under the middle of button (X only).
QColor screenColourUnder(const QWidget *button)
{
    const QPoint at = button->mapToGlobal(button->rect().center());
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

QColor ownColourAt(QWidget *button)
{
    return button->grab().toImage().pixelColor(button->rect().center());
}

TMyMsgBox *shownBox()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (auto *box = qobject_cast<TMyMsgBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(Rebuild)

class BoxStackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallBoxPrompter(); }
    void boxStaysOverRebuiltWindows_data();
    void boxStaysOverRebuiltWindows();
    void ownedToolWindowStaysOverItsModalOwner();
    void eftPosWaitTakesItsCancelOverThePayment_data();
    void eftPosWaitTakesItsCancelOverThePayment();
};

void BoxStackTest::boxStaysOverRebuiltWindows_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<Rebuild>("rebuild");
    const std::pair<const char *, Box> boxes[] = {{"EFTPOS wait", Box::EftPosWait},
                                                  {"Sorry", Box::Sorry},
                                                  {"All OK?", Box::AllOk},
                                                  {"Clear the Sales Journal ?", Box::ClearJournal},
                                                  {"refusal", Box::Refusal}};
    const std::pair<const char *, Rebuild> rebuilds[] = {{"sales shown again", Rebuild::SalesShownAgain},
                                                         {"sales made anew", Rebuild::SalesMadeAnew},
                                                         {"payment raised", Rebuild::PaymentRaised}};
    for (const auto &[boxName, box] : boxes)
        for (const auto &[rebuildName, rebuild] : rebuilds)
            QTest::addRow("%s, %s", boxName, rebuildName) << box << rebuild;
}

// The payment runs modal over the sales window and asks a box; while the box is up a window it
// covers is shown again, made anew or raised. The box is the payment's and the topmost window.
void BoxStackTest::boxStaysOverRebuiltWindows()
{
    QFETCH(Box, box);
    QFETCH(Rebuild, rebuild);
    std::unique_ptr<QWidget> sales = colouredWindow(new QWidget, QStringLiteral("Tillex"), Qt::red);
    sales->show();
    auto paymentOwned = colouredWindow(new QDialog, QStringLiteral("Receive Payment"), Qt::green);
    auto *payment = static_cast<QDialog *>(paymentOwned.get());

    TMyMsgBox *seen = nullptr;
    QWidget *seenParent = nullptr;
    bool topmost = false;
    bool onScreen = !onX();
    TqkButton *button = nullptr;
    const auto check = [&] {
        TMyMsgBox *b = shownBox();
        if (!b)
            return;
        seen = b;
        seenParent = b->parentWidget();
        button = box == Box::EftPosWait ? b->CM_Cancel : b->CM_Yes;
        switch (rebuild) {
        case Rebuild::SalesShownAgain:
            sales->hide();
            sales->show();
            break;
        case Rebuild::SalesMadeAnew:
            sales = colouredWindow(new QWidget, QStringLiteral("Tillex"), Qt::red);
            sales->show();
            break;
        case Rebuild::PaymentRaised:
            payment->raise();
            break;
        }
        TWindowStack *stack = TWindowStack::Install();
        topmost = test::EventWait([stack] { return !stack->Pending(); }).run() && !stack->Raised().isEmpty()
                  && stack->Raised().last() == b;
        if (onX())
            onScreen = test::EventWait([&] { return screenColourUnder(button) == ownColourAt(button); }).run();
    };
    const auto end = [&] {
        if (TMyMsgBox *b = shownBox())
            b->done(mrCancel);
    };

    QTimer::singleShot(0, payment, [&] {
        switch (box) {
        case Box::EftPosWait:
            MiscFuncs::MessageWaitCancellable(QStringLiteral("Waiting for the Cadmus EFTPOS terminal . . ."),
                                              QStringLiteral("Cadmus EFTPOS"));
            check();
            MiscFuncs::MessageHide();
            break;
        case Box::Sorry:
            QTimer::singleShot(0, payment, [&] { check(); end(); });
            MiscFuncs::MessageOk(QStringLiteral("Could not get any response from Cadmus EFTPOS terminal."),
                                 QStringLiteral("Sorry"));
            break;
        case Box::AllOk:
            QTimer::singleShot(0, payment, [&] { check(); end(); });
            MiscFuncs::MessageYesNo(QStringLiteral("Was the transaction approved?"), QStringLiteral("All OK?"));
            break;
        case Box::ClearJournal:
            QTimer::singleShot(0, payment, [&] { check(); end(); });
            MiscFuncs::MessageYesNo(QStringLiteral("Clear the Sales Journal ?"), QStringLiteral("Confirm"));
            break;
        case Box::Refusal:
            QTimer::singleShot(0, payment, [&] { check(); end(); });
            MiscFuncs::MessageOk(QStringLiteral("You need the Open Drawer right."),
                                 QStringLiteral("Contact Store Manager"));
            break;
        }
        payment->accept();
    });
    payment->exec();

    QVERIFY2(seen, "no box showed");
    QCOMPARE(seenParent, static_cast<QWidget *>(payment));
    QVERIFY2(topmost, "the box was not raised over the rebuilt window");
    QVERIFY2(onScreen, "the screen does not show the box's button");
    QVERIFY(!seen->isVisible());
    QVERIFY2(!seen->parentWidget(), "a box done stays with the window that asked it");
}

// The sales form runs modal and shows a menu window of its own (a tool window, not a box): the
// restack after the menu shows keeps the menu over the form.
void BoxStackTest::ownedToolWindowStaysOverItsModalOwner()
{
    auto salesOwned = colouredWindow(new QDialog, QStringLiteral("Tillex"), Qt::red);
    auto *sales = static_cast<QDialog *>(salesOwned.get());
    QWidget *menu = nullptr;
    bool raisedOver = false;
    bool onScreen = !onX();
    QTimer::singleShot(0, sales, [&] {
        menu = new QWidget(sales, Qt::Tool | Qt::FramelessWindowHint);
        menu->setAutoFillBackground(true);
        QPalette pal = menu->palette();
        pal.setColor(QPalette::Window, Qt::blue);
        menu->setPalette(pal);
        menu->setGeometry(100, 100, 200, 300);
        menu->show();
        TWindowStack *stack = TWindowStack::Install();
        raisedOver = test::EventWait([stack] { return !stack->Pending(); }).run() && !stack->Raised().isEmpty()
                     && stack->Raised().last() == menu;
        if (onX())
            onScreen = test::EventWait([&] { return screenColourUnder(menu) == QColor(Qt::blue); }).run();
        sales->accept();
    });
    sales->exec();
    QVERIFY2(raisedOver, "the menu is not over its form");
    QVERIFY2(onScreen, "the screen does not show the menu");
}

void BoxStackTest::eftPosWaitTakesItsCancelOverThePayment_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel tapped") << false;
    QTest::newRow("Escape") << true;
}

// The wait box is modal over the payment, so that the payment's modality does not swallow its
// input, and the wait's poll runs the box's own input: a tap or Escape queued while the link reads
// ends the wait.
void BoxStackTest::eftPosWaitTakesItsCancelOverThePayment()
{
    QFETCH(bool, byEscape);
    QDialog payment;
    payment.setWindowTitle(QStringLiteral("Receive Payment"));
    payment.resize(600, 400);
    bool modalOver = false;
    bool cancelled = false;
    int polls = 0;
    QTimer::singleShot(0, &payment, [&] {
        MiscFuncs::MessageWaitCancellable(QStringLiteral("Waiting for the Cadmus EFTPOS terminal . . ."),
                                          QStringLiteral("Cadmus EFTPOS"));
        TMyMsgBox *box = shownBox();
        modalOver = box && box->isModal() && box->parentWidget() == &payment
                    && QApplication::activeModalWidget() == box;
        if (box) {
            QWidget *target = byEscape ? static_cast<QWidget *>(box->Lab_Msg) : box->CM_Cancel;
            if (byEscape) {
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
            } else {
                const QPointF at = QRectF(box->CM_Cancel->rect()).center();
                const QPointF global = box->CM_Cancel->mapToGlobal(at);
                QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                                    Qt::LeftButton, Qt::LeftButton, {}));
                QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                                    Qt::LeftButton, Qt::NoButton, {}));
            }
        }
        // The link's poll: each round asks once.
        while (!cancelled && polls < 1000) {
            ++polls;
            cancelled = MiscFuncs::WaitCancelled();
        }
        MiscFuncs::MessageHide();
        payment.accept();
    });
    payment.exec();
    QVERIFY2(modalOver, "the wait box is not modal over the payment");
    QVERIFY(cancelled);
    QCOMPARE(polls, 1);
    QVERIFY(!shownBox());
}

QTEST_MAIN(BoxStackTest)
#include "BoxStackTest.moc"
