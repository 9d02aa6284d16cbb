/*
 * Lets the clerk pick a date from a month calendar in a modal dialog. EditDate builds a dialog for
 * one question and hands over to Run, which seeds the calendar, waits for OK or Cancel and writes
 * the date back on OK only. The window caption is derived from the calendar's selection, at the
 * start by Run and after that by ID_DateClick.
 */
#include "DateEdit.h"

#include "core/base/KavMiscFuncs.h"
#include "widgets/FormLook.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>

namespace norvik {

TfDateEdit::TfDateEdit(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fDateEdit"));
    setWindowTitle(QStringLiteral("Date Editor"));
    setModal(true);
    setFixedSize(302, 315);
    ID_Date = new QCalendarWidget(this);
    ID_Date->setObjectName(QStringLiteral("ID_Date"));
    QFont font = ID_Date->font();
    font.setPixelSize(19);
    font.setBold(true);
    ID_Date->setFont(font);
    ID_Date->setGeometry(0, 0, 302, 243);
    // Days only, as the month calendar shows them, so that the large day names fit.
    ID_Date->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    ID_Date->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    connect(ID_Date, &QCalendarWidget::selectionChanged, this, &TfDateEdit::ID_DateClick);

    const auto button = [this](const QString &name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Neither button may become the dialog's automatic default button for the Enter key.
        b->setAutoDefault(false);
        b->setFont(formFont(QStringLiteral("Arial"), 12, true));
        b->setGeometry(left, 253, 139, 54);
        return b;
    };
    CM_Cancel = button(QStringLiteral("CM_Cancel"), QStringLiteral("&Cancel"), 8);
    CM_OK = button(QStringLiteral("CM_OK"), QStringLiteral("&OK"), 155);
    connect(CM_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CM_OK, &QPushButton::clicked, this, &QDialog::accept);
}

QString TfDateEdit::CaptionOf(const QDate &date)
{
    // Day and year are padded with zeros to two and four digits, so 5 March 2024 reads "05 Mar
    // 2024".
    return QStringLiteral("Date Editor - %1 %2 %3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(KavMiscFuncs::EnglishShortMonthName(date.month())))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

int TfDateEdit::Run(QDate &Date)
{
    ID_Date->setSelectedDate(Date);
    // The calendar signals only a changed selection. When Date is already the selected day,
    // ID_DateClick does not run, so the caption has to be set here.
    setWindowTitle(CaptionOf(ID_Date->selectedDate()));
    const int result = exec();
    if (result == QDialog::Accepted)
        Date = ID_Date->selectedDate();
    return result;
}

void TfDateEdit::ID_DateClick()
{
    setWindowTitle(CaptionOf(ID_Date->selectedDate()));
}

bool EditDate(QDate &Date, QWidget *Owner)
{
    QWidget *owner = QApplication::activeWindow();
    TfDateEdit dialog(owner ? owner : Owner);
    return dialog.Run(Date) == QDialog::Accepted;
}

} // namespace norvik
