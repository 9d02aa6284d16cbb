#pragma once

#include "till/print/devices/RearDisplay.h"

#include <QDialog>

class QLineEdit;

namespace norvik {

class TStore;

// The customer display's mirror ("Rear Display"): holds the display device and shows its two lines
// as they were sent, lime on black. One instance lives for the whole run, made with the start-up's
// forms under the start screen; it is shown only when asked. Closing the form closes the display.
// Main thread.
class TfRearDisplay : public QDialog {
    Q_OBJECT

public:
    explicit TfRearDisplay(TStore &Store, QWidget *owner = nullptr);
    ~TfRearDisplay() override;

    // The device's operations (RearDisplay.h).
    void OpenDisplay();
    void ShowLines(const QString &Top, const QString &Bottom);
    void CloseDisplay();
    RearDisplay &Display() { return m_display; }

    // The till's mirror among owner's children; null when none was made.
    static TfRearDisplay *Of(QObject *owner);

    QLineEdit *ID_Top;
    QLineEdit *ID_Bot;

private:
    RearDisplay m_display;
};

} // namespace norvik
