#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <functional>

namespace norvik {

// The base of the setup pages, the on-screen keyboard, the popup menu form and the part-payments
// page. A form either stands alone as a window or lives embedded in a host panel of another form
// (a frameless child of the host at its designed position, or centred in the host when it has none).
// Hosts show and close any page through ShowChild and CloseChild without knowing its class.
class TfKavChild : public QDialog {
    Q_OBJECT

public:
    // Stand-alone: a window owned by owner.
    explicit TfKavChild(QWidget *owner = nullptr);
    // Embedded: a child widget of host (not owned by the form), without a frame.
    struct EmbedIn {
        QWidget *host;
    };
    explicit TfKavChild(EmbedIn embed);

    bool Embedded() const { return m_embedded; }
    QWidget *Host() const { return m_host; }

    // Centres the form in the screen area right of the setup host's left panel (embedded: in its host,
    // unless it was placed) and shows it modeless.
    virtual void ShowChild();
    virtual void CloseChild();

    // Left and top of a page of size form on a screen of size screen, centred right of a left panel
    // of panelWidth pixels.
    static QPoint ChildPosition(QSize screen, int panelWidth, QSize form);
    // The width of the setup host's left panel that ShowChild centres right of; the setup host sets
    // it on the pages it shows, 0 otherwise.
    void SetSetupPanelWidth(int width) { m_setupPanelWidth = width; }
    int SetupPanelWidth() const { return m_setupPanelWidth; }

    // What Escape and the window's close do; a form without one ignores both.
    void SetCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_embedded = false;
    int m_setupPanelWidth = 0;
    QPointer<QWidget> m_host;
    std::function<void()> m_cancelAction;
};

} // namespace norvik
