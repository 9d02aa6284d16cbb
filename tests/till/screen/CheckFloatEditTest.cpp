/*
 * Checks how CheckFloatEdit judges the text of a line edit, one table row per case. Lenient mode
 * accepts everything and turns unreadable text into "0.00"; strict mode leaves the text alone,
 * refuses it and sends the user back to the field.
 */
#include "widgets/CheckFloatEdit.h"

#include <QLineEdit>
#include <QtTest>

using namespace norvik;

class CheckFloatEditTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
    void noEdit();
};

void CheckFloatEditTest::cases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lenient");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("selected");
    QTest::newRow("number") << "12.5" << false << true << "12.5" << false;
    QTest::newRow("negative") << "-0.25" << false << true << "-0.25" << false;
    QTest::newRow("blanks around") << " 3 " << false << true << " 3 " << false;
    QTest::newRow("number lenient") << "7" << true << true << "7" << false;
    QTest::newRow("empty lenient") << "" << true << true << "" << false;
    QTest::newRow("garbage lenient") << "abc" << true << true << "0.00" << false;
    // The comma is no decimal sign here, so "1,5" becomes "0.00" and not 1.5.
    QTest::newRow("comma lenient") << "1,5" << true << true << "0.00" << false;
    // Refused, yet not selected, because an empty field has nothing to select.
    QTest::newRow("empty strict") << "" << false << false << "" << false;
    QTest::newRow("garbage strict") << "12x" << false << false << "12x" << true;
    QTest::newRow("not finite") << "nan" << false << false << "nan" << true;
}

void CheckFloatEditTest::cases()
{
    QFETCH(QString, text);
    QFETCH(bool, lenient);
    QFETCH(bool, result);
    QFETCH(QString, after);
    QFETCH(bool, selected);
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *edit = new QLineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Focus starts in the other field, so finding it in edit afterwards proves that the check
    // moved it there.
    other->setFocus();
    edit->setText(text);
    edit->deselect();
    QCOMPARE(CheckFloatEdit(edit, lenient), result);
    QCOMPARE(edit->text(), after);
    QCOMPARE(edit->hasSelectedText(), selected);
    QCOMPARE(edit->hasFocus(), !result);
}

void CheckFloatEditTest::noEdit()
{
    // Even lenient mode refuses when there is no field.
    QVERIFY(!CheckFloatEdit(nullptr, true));
    QVERIFY(!CheckFloatEdit(nullptr, false));
}

QTEST_MAIN(CheckFloatEditTest)
#include "CheckFloatEditTest.moc"
