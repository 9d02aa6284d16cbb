#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace norvik {

class TSrvDMS;

// The hidden developer form of the server window's "Test" command: Button1 loads PLU__100.DBF into
// the item database.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(TSrvDMS &dms, QWidget *parent = nullptr);

    QPushButton *Button1;
    QProgressBar *Progress;

    void Button1Click();

private:
    TSrvDMS &m_dms;
};

} // namespace norvik
