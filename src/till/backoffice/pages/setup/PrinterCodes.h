#pragma once

#include "till/backoffice/toolkit/SetupPage.h"

#include <QHash>

class QLineEdit;
class QPushButton;
class QWidget;

namespace norvik {

class TDbNavigator;
class TRecordBinder;

// "Setup Printer Codes": the code sets of PRNTCODE.DBF, one row per printer type, edited in boxes
// bound to the current row (NAME, the on and off codes of red, double width, italic, bold and
// double height, cut, drawer, logo, and BLANK, the blank lines before the cut) with a navigator to
// move through, add, delete, post and cancel rows. Codes are comma-delimited decimal bytes kept as
// typed (the code-set loader skips what is no byte). With [Options] TouchScreen on, a click on a
// box asks on the keyboard ("Enter String" at the field's length; "Enter Number", whole and not
// negative, for BLANK); a cancelled prompt changes nothing. Closing the page in any way posts a
// modified row; "&Done" closes it. Embedded in the setup window, OKPanel is hidden. A printer
// loads its codes when its port starts. Main thread.
class TfPrinterCodes : public TSetupPage {
    Q_OBJECT

public:
    TfPrinterCodes(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TfPrinterCodes(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TfPrinterCodes() override;

    void ShowChild() override;

    // The box of a PRNTCODE field ("B1", "BLANK"...).
    QLineEdit *Box(const QString &Field) const { return m_boxes.value(Field); }
    TTableCursor &Codes() const { return *m_codes; }

    TDbNavigator *Navigator = nullptr;
    QWidget *OKPanel = nullptr;
    QPushButton *CM_Ok = nullptr;

private:
    void build();

    TTableCursor *m_codes = nullptr;
    TRecordBinder *m_binder = nullptr;
    QHash<QString, QLineEdit *> m_boxes;
};

} // namespace norvik
