#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QPushButton;

namespace norvik {

// "Date Editor": a touch-friendly month calendar with OK and Cancel (Escape) for the setup pages
// and reports. The caption names the calendar's date as "dd mmm yyyy" with English month names in
// any locale. Main thread.
class TfDateEdit : public QDialog {
public:
    explicit TfDateEdit(QWidget *parent = nullptr);

    // Shows the dialog modally on Date; on OK writes the calendar's date back. The modal result
    // (QDialog::Accepted for OK).
    int Run(QDate &Date);
    // The caption follows the calendar's date.
    void ID_DateClick();

    // "Date Editor - 05 Mar 2024".
    static QString CaptionOf(const QDate &date);

    QCalendarWidget *ID_Date;
    QPushButton *CM_Cancel;
    QPushButton *CM_OK;
};

// A date editor over the active window (Owner, the form asking, when there is none), run on Date:
// true when the clerk pressed OK, and only then is Date changed.
bool EditDate(QDate &Date, QWidget *Owner);

} // namespace norvik
