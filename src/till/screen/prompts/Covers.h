#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvik {

// "Covers": the number of guests at a table, 0 to 99 (a parked row holds two digits). Up and down
// (auto-repeat), four quick buttons that close with their number, Done, which closes only on a
// whole number 0 to 99, and Cancel (or Escape), which keeps the number there was. Main thread.
class TfCovers : public QDialog {
public:
    // TouchScreen: a click on the field opens the number pad "# of Covers".
    explicit TfCovers(bool TouchScreen, QWidget *parent = nullptr);

    // A new dialog over parent with Number in the field, shown modally: the number it closed with;
    // Number when cancelled.
    static int AskCovers(int Number, bool TouchScreen, QWidget *parent);

    // The field as a whole number 0 to 99; 0 for anything else.
    int Covers() const;

    // The field's number + 1, at most 99; "1" for a field that is not a whole number.
    void CM_UpClick();
    // The field's number - 1 when above 0; "0" for a field that is not a whole number.
    void CM_DownClick();
    // The field := the quick button's caption; closes.
    void QuickClick(int index);
    // On a touch screen the number pad "# of Covers" from the field's value; its number becomes the
    // field. A failure in the pad leaves the field.
    void ID_CoversClick();
    // Closes on a whole number 0 to 99; otherwise the field becomes "0" and the dialog stays.
    void CM_DoneClick();

    QLabel *Heading;
    QLineEdit *ID_Covers;
    QToolButton *CM_Up;
    QToolButton *CM_Down;
    std::array<QPushButton *, 4> Quick{};
    QPushButton *CM_Done;
    QPushButton *CM_Cancel;

    // Cancel, Escape and the window's close.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_touchScreen;
};

} // namespace norvik
