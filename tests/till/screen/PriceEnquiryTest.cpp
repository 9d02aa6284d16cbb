/*
 * Checks the price enquiry dialog by itself: its looks and captions once a text is set, and that a
 * modal run returns true for Sell and false for Cancel.
 */
#include "till/screen/sales/PriceEnquiry.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace norvik;

class PriceEnquiryTest : public QObject {
    Q_OBJECT

private slots:
    void looksAsMade();
    void answers_data();
    void answers();
};

void PriceEnquiryTest::looksAsMade()
{
    TfrmPriceEnquiry form;
    // The blanks at the end of the text have to reach the label unchanged.
    form.SetText(QStringLiteral("Cheese     $4.00   "));
    QCOMPARE(form.windowTitle(), QStringLiteral("Price Enquiry"));
    QCOMPARE(form.size(), QSize(450, 170));
    QCOMPARE(form.ID_SellItem->text(), QStringLiteral("Cheese     $4.00   "));
    QVERIFY(form.ID_SellItem->font().bold());
    QCOMPARE(form.ID_SellItem->alignment(), Qt::AlignCenter);
    QCOMPARE(form.CM_Select->text(), QStringLiteral("Sell"));
    QCOMPARE(form.CM_Done->text(), QStringLiteral("Cancel"));
}

void PriceEnquiryTest::answers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("sell");
    QTest::newRow("Sell") << QStringLiteral("CM_Select") << true;
    QTest::newRow("Cancel") << QStringLiteral("CM_Done") << false;
}

void PriceEnquiryTest::answers()
{
    QFETCH(QString, button);
    QFETCH(bool, sell);
    // Clicks the button once the modal dialog is up.
    QTimer::singleShot(0, [button] {
        // ShowPriceEnquiry returns only once the dialog is answered, so the click is queued
        // beforehand and runs in the dialog's own event loop. Windows that are not visible are
        // passed over.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<QDialog *>(w); form && form->isVisible())
                if (auto *b = form->findChild<QPushButton *>(button))
                    b->click();
    });
    TScreenPriceEnquiry enquiry;
    QCOMPARE(ShowPriceEnquiry(QStringLiteral("Cheese"), &enquiry), sell);
}

QTEST_MAIN(PriceEnquiryTest)
#include "PriceEnquiryTest.moc"
