#pragma once

#include <QDialog>

class QLineEdit;
class QTimer;

namespace norvik {

// The heap window: the C library's heap figures, refreshed every 500 ms.
class TfHeapStatus : public QDialog {
    Q_OBJECT
public:
    explicit TfHeapStatus(QWidget *parent = nullptr);
    void refresh();

private:
    QLineEdit *m_allocated;
    QLineEdit *m_free;
    QLineEdit *m_count;
    QTimer *m_timer;
};

} // namespace norvik
