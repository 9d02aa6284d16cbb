/*
 * Checks the look helpers that forms share: colour numbers turned into QColor, design font names
 * turned into installed families, and spin box arrows enlarged for fingers. The colour cases come
 * from a data table, while the font and arrow cases measure what Qt really lays out, so they
 * depend on the fonts and the style present where they run.
 */
#include "widgets/FormLook.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QtTest>

using namespace norvik;

class FormLookTest : public QObject {
    Q_OBJECT

private slots:
    void bgrColours_data();
    void bgrColours();
    void designFaces();
    void fingerSizedArrows();
};

void FormLookTest::bgrColours_data()
{
    QTest::addColumn<quint32>("bgr");
    QTest::addColumn<QColor>("colour");
    // The low byte is red and the high byte blue: 9981440 is 0x984E00, so blue is 0x98, green 0x4E
    // and red 0x00.
    QTest::newRow("blue bar") << quint32(9981440) << QColor(0x00, 0x4E, 0x98);
    QTest::newRow("red bar") << quint32(3937500) << QColor(0xDC, 0x14, 0x3C);
    QTest::newRow("pure red") << quint32(0x0000FF) << QColor(Qt::red);
    QTest::newRow("pure blue") << quint32(0xFF0000) << QColor(Qt::blue);
}

void FormLookTest::bgrColours()
{
    QFETCH(quint32, bgr);
    QFETCH(QColor, colour);
    QCOMPARE(fromBgr(bgr), colour);
}

// The design faces map to the installed ones; a narrow face sets the same text narrower.
void FormLookTest::designFaces()
{
    QCOMPARE(fontFamily("Arial"), QStringLiteral("Liberation Sans"));
    QCOMPARE(fontFamily("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"));
    QCOMPARE(fontFamily("Courier New"), QStringLiteral("Liberation Mono"));
    // A family without a replacement comes back unchanged.
    QCOMPARE(fontFamily("DejaVu Sans"), QStringLiteral("DejaVu Sans"));
    const QString text = QStringLiteral("Kitchen Printer 1");
    const int sans = QFontMetrics(formFont("Arial", 12)).horizontalAdvance(text);
    const int narrow = QFontMetrics(formFont("Arial Narrow", 12)).horizontalAdvance(text);
    const int bold = QFontMetrics(formFont("Arial", 12, true)).horizontalAdvance(text);
    QVERIFY(narrow < sans);
    QVERIFY(bold > sans);
    const QFontMetrics mono(formFont("Courier New", 10));
    QCOMPARE(mono.horizontalAdvance("iiii"), mono.horizontalAdvance("MMMM"));
    // QFontInfo describes the font actually matched, so a proportional substitute for a missing
    // family fails here.
    QVERIFY(QFontInfo(formFont("Courier New", 10)).fixedPitch());
}

// A spin box given finger-sized arrows: each arrow as wide as a finger, the box as high as one.
void FormLookTest::fingerSizedArrows()
{
    QSpinBox box;
    box.resize(160, 20);
    // The test method of the same name hides the helper, so the call needs its namespace.
    norvik::fingerSizedArrows(&box);
    box.show();
    QVERIFY(box.height() >= norvik::FingerHeight);
    // The arrows are not child widgets: the style places them, so their rectangles are asked of it
    // with an option that describes the box.
    QStyleOptionSpinBox opt;
    opt.initFrom(&box);
    opt.rect = box.rect();
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
    opt.buttonSymbols = box.buttonSymbols();
    const QRect up = box.style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, &box);
    const QRect down = box.style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, &box);
    QVERIFY2(up.width() >= norvik::FingerArrowWidth, qPrintable(QString::number(up.width())));
    QVERIFY2(down.width() >= norvik::FingerArrowWidth, qPrintable(QString::number(down.width())));
}

QTEST_MAIN(FormLookTest)
#include "FormLookTest.moc"
