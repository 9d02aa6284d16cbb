#pragma once

#include <QDialog>
#include <array>

class QPushButton;

namespace norvik {

// "Select seat at table": fifteen seat buttons, the number pad and "None". The seat of a sale line,
// the split dialog's move by seat and the table flag of a take-away order. Key preview: the keys 1
// to 9 press their seat; Enter and Escape press "None". Main thread.
class TfSeat : public QDialog {
public:
    explicit TfSeat(QWidget *parent = nullptr);

    // A new dialog over parent, shown modally: the seat padded on the left to 3 characters ("  7",
    // "  -"), three blanks when it was closed without a choice.
    static QString SelectSeat(QWidget *parent);
    // The same with the caption "Select table flag": the choice trimmed, empty without one.
    static QString SelectTableFlag(QWidget *parent);

    // The seat chosen (at most 3 characters); empty until one is.
    const QString &Seat() const { return m_seat; }

    // A seat button: its caption is the seat; closes.
    void SeatClick(int index);
    // "-"; closes.
    void SB_NoneClick();
    // The number pad "Enter Seat Number": the number rounded (halves to even), cut to 3
    // characters, is the seat; closes. A failure in the pad leaves the dialog open.
    void SB_KeypadClick();
    // The keys 1-9, Enter, Return and Escape; true when the key was taken.
    bool FormKeyPress(int key, const QString &text);

    // Seats[i] has the caption i + 1 (tags 1 to 9 for the first nine).
    std::array<QPushButton *, 15> Seats{};
    QPushButton *SB_Keypad;
    QPushButton *SB_None;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_seat;
};

} // namespace norvik
