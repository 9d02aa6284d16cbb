#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace norvik {

// The start-up splash screen: no border, centred, "Starting POS Server", a status text and a bar.
class TSrvSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSrvSplashForm(QWidget *parent = nullptr);

    QString statusText() const;
    void setTitle(const QString &text);
    QProgressBar *progressBar() const { return ID_Prog; }

private:
    friend void SetSplashStatus(const QString &text);
    QLabel *m_title;
    QLabel *m_status;
    QProgressBar *ID_Prog;
};

// The splash screen while it exists (none before it is made or after it is freed).
TSrvSplashForm *SrvSplashForm();
void SetSrvSplashForm(TSrvSplashForm *form);
// Sets the splash screen's status text and repaints it at once; nothing without a splash screen.
void SetSplashStatus(const QString &text);

} // namespace norvik
