#pragma once

#include "QKControls.h"

#include <QDialog>
#include <QStringList>

class QTextEdit;

namespace norvik {

// "Big Message Box": large text and buttons, always on top, ended only through its buttons. Each
// showing is parented to the window that asks it (TWindowStack::Asker) and raised over it; the box
// leaves that window again once it is done, so it outlives it.
class TMyMsgBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 425;
    static constexpr int ClientHeight = 220; // grows with a text longer than the memo
    static constexpr int MemoWidth = 394;
    static constexpr int MemoHeight = 150;

    explicit TMyMsgBox(QWidget *parent = nullptr);

    // Centres the box, sets caption and text, hides every button and places them.
    void Prepare(const QString &text, const QString &caption);
    // Escape presses its Ok, as Enter does.
    int ShowOk(const QString &text, const QString &caption);
    int ShowCancel(const QString &text, const QString &caption);
    int ShowYesNo(const QString &text, const QString &caption);
    int ShowYesNoCancel(const QString &text, const QString &caption);
    // Modeless, without buttons; returns at once.
    void ShowWait(const QString &text, const QString &caption);
    // Modal (not waiting in a loop of its own) with Cancel (Escape presses it), which hides the box
    // and sets WaitCancelled; returns at once.
    void ShowCancellableWait(const QString &text, const QString &caption);
    // A hidden box leaves the window it was shown over.
    void Detach();
    bool WaitCancelled() const { return m_waitCancelled; }

    // True while one of the Show calls above waits for a button.
    bool inModal() const { return m_inModal; }
    // The memo's lines as shown.
    QStringList lines() const;

    QTextEdit *Lab_Msg = nullptr;
    TqkButton *CM_Yes = nullptr;
    TqkButton *CM_No = nullptr;
    TqkButton *CM_Cancel = nullptr;

public slots:
    void done(int result) override;
    void reject() override {} // only the buttons end the box

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int runModal();
    void placeOver();
    void showOver(Qt::WindowModality modality);

    ImageList m_glyphs;
    bool m_inModal = false;
    bool m_ending = false;
    bool m_waitCancelled = false;
};

// The one box of the program, made on first use; main thread only.
TMyMsgBox *MyMsgBox();

} // namespace norvik
