// The date editor in a German locale: English month names in the caption, OK writes the date back,
// Cancel and Escape leave it.
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/base/TillClock.h"
#include "till/screen/prompts/DateEdit.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace norvik;

namespace {

// Clicks the calendar's cell of the given day of the month shown.
void clickDay(TfDateEdit &form, int day)
{
    // The calendar has no call for clicking a day, so the click goes to the table view inside it.
    // A failed check here ends just this helper, not the test that called it.
    auto *view = form.ID_Date->findChild<QTableView *>();
    QVERIFY(view);
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // The first cell of the day: the month shown comes before the next month's days.
            if (row > 0 && model->data(index).toString() == QString::number(day)) {
                // Mouse events of an item view belong to its viewport, and visualRect() is given
                // in the viewport's coordinates.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                return;
            }
        }
    QFAIL("no such day");
}

} // namespace

class DateEditTest : public QObject {
    Q_OBJECT

private slots:
    // Set once before the first test. A caption that used the default locale would show German
    // month names.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void runShowsTheDateInEnglish();
    void endings_data();
    void endings();
    void parentIsTheActiveWindowOrTheFormAsking();
};

void DateEditTest::runShowsTheDateInEnglish()
{
    TfDateEdit form;
    QDate date(2024, 3, 5);
    QStringList captions;
    // Must be registered before Run(), which blocks until the dialog ends. The callback collects
    // the captions before and after the click and then closes the form with OK.
    norvik::test::onNextModal([&](QDialog *dialog) {
        captions << dialog->windowTitle();
        clickDay(form, 9);
        captions << dialog->windowTitle();
        form.CM_OK->click();
    });
    QCOMPARE(form.Run(date), int(QDialog::Accepted));
    QCOMPARE(captions, (QStringList{"Date Editor - 05 Mar 2024", "Date Editor - 09 Mar 2024"}));
    QCOMPARE(date, QDate(2024, 3, 9));
    QCOMPARE(form.ID_Date->font().pixelSize(), 19);
    QVERIFY(form.ID_Date->font().bold());
    // The year is padded to four digits, so 987 becomes 0987.
    QCOMPARE(TfDateEdit::CaptionOf(QDate(987, 12, 31)), QStringLiteral("Date Editor - 31 Dec 0987"));
}

void DateEditTest::endings_data()
{
    QTest::addColumn<int>("ending"); // 0 OK, 1 Cancel, 2 Escape
    QTest::addColumn<bool>("result");
    QTest::addColumn<QDate>("date");
    QTest::newRow("OK") << 0 << true << QDate(2024, 3, 9);
    QTest::newRow("Cancel") << 1 << false << QDate(2024, 3, 5);
    QTest::newRow("Escape") << 2 << false << QDate(2024, 3, 5);
}

// Day 9 is clicked before every ending, so Cancel and Escape show that a day already picked is
// dropped. EditDate() makes the form itself, so the callback reaches it through the dialog it is
// given.
void DateEditTest::endings()
{
    QFETCH(int, ending);
    QFETCH(bool, result);
    QFETCH(QDate, date);
    QDate edited(2024, 3, 5);
    norvik::test::onNextModal([ending](QDialog *dialog) {
        auto &form = *static_cast<TfDateEdit *>(dialog);
        clickDay(form, 9);
        if (ending == 0)
            form.CM_OK->click();
        else if (ending == 1)
            form.CM_Cancel->click();
        else
            QTest::keyClick(form.ID_Date, Qt::Key_Escape);
    });
    QCOMPARE(EditDate(edited, nullptr), result);
    QCOMPARE(edited, date);
}

void DateEditTest::parentIsTheActiveWindowOrTheFormAsking()
{
    QWidget *parent = nullptr;
    // Notes the parent while the dialog exists, then rejects it, so EditDate() returns false.
    const auto cancel = [&parent](QDialog *dialog) {
        parent = dialog->parentWidget();
        dialog->reject();
    };
    QDate date(2024, 3, 5);
    {
        QWidget host;
        host.show();
        QApplication::setActiveWindow(&host);
        QWidget asking;
        norvik::test::onNextModal(cancel);
        QVERIFY(!EditDate(date, &asking));
        // The active window wins over the widget passed in.
        QCOMPARE(parent, &host);
    }
    // With no active window, the widget that asks becomes the parent.
    QApplication::setActiveWindow(nullptr);
    QWidget asking;
    norvik::test::onNextModal(cancel);
    QVERIFY(!EditDate(date, &asking));
    QCOMPARE(parent, &asking);
}

QTEST_MAIN(DateEditTest)
#include "DateEditTest.moc"
