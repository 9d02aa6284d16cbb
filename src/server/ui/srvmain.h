#pragma once

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;

namespace norvik {

class ServerMain;

// The server's main window: status bar, connected clients, data folder, request and reply logs,
// menus and the tray icon. The server itself is the ServerMain it shows.
class TfSrvMain : public QMainWindow {
    Q_OBJECT
public:
    // The windows of other modules that the menus open; a menu entry without one is disabled.
    struct Windows {
        std::function<void()> printerStatus; // File, Printer Status
        std::function<void()> testForm;      // the hidden Test command
        std::function<void()> backup;        // Data, Backup (hidden)
    };

    // trayAvailable: whether a system tray exists; without one the window is never hidden.
    TfSrvMain(ServerMain &server, bool trayAvailable, Windows windows = {}, QWidget *parent = nullptr);
    ~TfSrvMain() override;

    // The folder dialog of the data folder (replaceable for tests); returns the chosen file or empty.
    void setDataFileChooser(std::function<QString(const QString &startFolder)> chooser);
    // Shows the tray icon (the end of the start-up).
    void showTrayIcon();
    // Ends without asking (SIGTERM, SIGINT).
    void closeWithoutAsking();

    QString trayHint() const;
    QString statusPanelText() const;
    QString connectionsPanelText() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void progress(const QString &text);
    void addLowerLog(const QString &text);
    void rebuildStoreMenu();
    void runDebugCommand();
    void chooseDataPath();
    QString chooseDataFile(const QString &startFolder);

    ServerMain &m_server;
    bool m_trayAvailable;
    Windows m_windows;
    bool m_firstShow = true;
    bool m_askOnClose = true;
    std::shared_ptr<std::atomic<bool>> m_visible = std::make_shared<std::atomic<bool>>(false);
    std::function<QString(const QString &)> m_chooser;

    QLabel *m_statusPanel;
    QLabel *m_connectionsPanel;
    QListWidget *ID_Clients;
    QLineEdit *ID_Path;
    QPushButton *CM_Path;
    QPlainTextEdit *Memo1;
    QPlainTextEdit *Memo2;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QMenu *m_storeMenu = nullptr;
    QAction *m_debugAction = nullptr;
};

} // namespace norvik
