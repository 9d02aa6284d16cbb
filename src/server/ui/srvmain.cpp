/*
 * Puts a ServerMain on screen. The server's signals fill the status panels and the client list,
 * while hooks handed to its start-up object and to the global server UI feed the logs, the path
 * field and the dialogs. The constructor builds the widgets first and installs the hooks last,
 * because the hooks reach into those widgets; the destructor and an accepted close take the global
 * hooks out again. Progress texts go to the splash screen while one exists and to the lower log
 * after that. Closing asks first, then shuts the server down and ends the event loop.
 */
#include "server/ui/srvmain.h"

#include "core/base/Cp1252.h"
#include "core/base/Prompter.h"
#include "core/Version.h"
#include "server/app/ServerMain.h"
#include "server/app/ServerModules.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/ServerSettings.h"
#include "server/protocol/ServerUi.h"
#include "server/ui/HeapStatus.h"
#include "server/ui/SrvSetup.h"
#include "server/ui/SrvSplash.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Drawn at run time, so the icon needs no image file: a bold white letter on a blue rounded
// square, with transparent corners.
QIcon serverIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 96, 160));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 2, 28, 28, 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("N"));
    return QIcon(pm);
}

// Replaces the whole memo. Each line is decoded from code page 1252 and the lines are joined with
// a line feed, so an empty list leaves the memo empty.
void setLines(QPlainTextEdit *memo, const QList<QByteArray> &lines)
{
    QStringList text;
    for (const QByteArray &l : lines)
        text << Cp1252::toUnicode(l);
    memo->setPlainText(text.join(u'\n'));
}

} // namespace

// Keeps a reference to the server, which must therefore outlive the window. The first texts are
// read from the server directly, because the signals connected further down report only later
// changes.
TfSrvMain::TfSrvMain(ServerMain &server, bool trayAvailable, Windows windows, QWidget *parent)
    : QMainWindow(parent), m_server(server), m_trayAvailable(trayAvailable), m_windows(std::move(windows))
{
    setObjectName(QStringLiteral("fSrvMain"));
    // The window lives in the tray: no task-bar button while a tray exists.
    if (m_trayAvailable)
        setWindowFlag(Qt::Tool, true);
    setWindowTitle(QStringLiteral("Pos (Norvik) Server : V") + QString::fromStdString(versionText()));
    setWindowIcon(serverIcon());

    // The widgets are made without a parent; the layout on central and then setCentralWidget give
    // them their owners.
    auto *central = new QWidget;
    auto *clientsLabel = new QLabel(QStringLiteral("Clients that are currently connected"));
    ID_Clients = new QListWidget;
    ID_Clients->setObjectName(QStringLiteral("ID_Clients"));
    ID_Path = new QLineEdit;
    ID_Path->setObjectName(QStringLiteral("ID_Path"));
    ID_Path->setReadOnly(true);
    CM_Path = new QPushButton(QStringLiteral("..."));
    CM_Path->setObjectName(QStringLiteral("CM_Path"));
    CM_Path->setFixedWidth(32);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new QPlainTextEdit;
    Memo2->setObjectName(QStringLiteral("Memo2"));
    for (QPlainTextEdit *m : {Memo1, Memo2}) {
        m->setReadOnly(true);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(ID_Path);
    pathRow->addWidget(CM_Path);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(clientsLabel);
    layout->addWidget(ID_Clients, 1);
    layout->addLayout(pathRow);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Memo2, 2);
    setCentralWidget(central);

    m_statusPanel = new QLabel;
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    m_statusPanel->setFixedWidth(180);
    m_connectionsPanel = new QLabel;
    m_connectionsPanel->setObjectName(QStringLiteral("StatusPanel1"));
    m_connectionsPanel->setMinimumWidth(50);
    statusBar()->addWidget(m_statusPanel);
    statusBar()->addWidget(m_connectionsPanel, 1);
    m_statusPanel->setText(m_server.statusText());
    m_connectionsPanel->setText(m_server.connectionsText());

    buildMenus();

    // Made even when there is no tray, and not visible until showTrayIcon, so closeEvent can hide
    // it without a check.
    m_tray = new QSystemTrayIcon(serverIcon(), this);
    // The hint is built from the window title, so the title has to be set before this line.
    m_tray->setToolTip(trayHint());
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(QStringLiteral("Show"), this, [this] {
        show();
        raise();
        activateWindow();
    });
    m_trayMenu->addSeparator();
    // Goes through closeEvent like the File menu's exit, so it asks the same question.
    m_trayMenu->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) {
            show();
            raise();
        }
    });

    connect(&m_server, &ServerMain::statusChanged, m_statusPanel, &QLabel::setText);
    connect(&m_server, &ServerMain::connectionsChanged, m_connectionsPanel, &QLabel::setText);
    connect(&m_server, &ServerMain::clientConnected, this,
            [this](const QString &a) { ID_Clients->addItem(a); });
    connect(&m_server, &ServerMain::clientDisconnected, this, [this](const QString &a) {
        // If the same text is listed twice, one disconnect removes one entry and leaves the other.
        // Deleting the item also takes it out of the list widget.
        const auto found = ID_Clients->findItems(a, Qt::MatchExactly);
        if (!found.isEmpty())
            delete found.first();
    });
    connect(&m_server, &ServerMain::hideRequested, this, [this] {
        if (m_trayAvailable)
            hide();
    });
    connect(CM_Path, &QPushButton::clicked, this, &TfSrvMain::chooseDataPath);

    // Read, changed in one field and written back, so the other prompts already set are kept. The
    // hooks below are handled the same way.
    ServerStartup::Prompts prompts = m_server.startup().prompts();
    prompts.chooseDataFile = [this](const QString &start) { return chooseDataFile(start); };
    m_server.startup().setPrompts(prompts);
    ServerStartup::Hooks hooks = m_server.startup().hooks();
    hooks.progress = [this](const QString &text) { progress(text); };
    hooks.clearLowerLog = [this] { Memo2->clear(); };
    hooks.showPath = [this](const QString &path) { ID_Path->setText(path); };
    m_server.startup().setHooks(hooks);
    // The showPath hook reports only from now on, so the path known so far is fetched once.
    ID_Path->setText(m_server.startup().shownPath());

    TServerUiHooks ui;
    // Holds its own share of the flag instead of the window, so the atomic stays alive as long as
    // the hook does.
    ui.windowVisible = [visible = m_visible] { return visible->load(); }; // any thread
    ui.showRequest = [this](const QList<QByteArray> &lines) { setLines(Memo1, lines); };
    ui.showReply = [this](const QList<QByteArray> &lines) { setLines(Memo2, lines); };
    ui.clearLowerLog = [this] { Memo2->clear(); };
    ui.addLowerLog = [this](const QByteArray &text) { addLowerLog(Cp1252::toUnicode(text)); };
    ui.progress = [this](const QByteArray &text) { progress(Cp1252::toUnicode(text)); };
    ui.messageBox = [](const QByteArray &text, const QByteArray &caption) {
        MiscFuncs::MessageOk(Cp1252::toUnicode(text), Cp1252::toUnicode(caption));
    };
    SetServerUiHooks(ui);
    resize(560, 520);
}

TfSrvMain::~TfSrvMain()
{
    // Several of the hooks capture this window, so they must be gone before its members are
    // destroyed.
    SetServerUiHooks({});
}

// Runs in the constructor, before the window can be shown, because showEvent uses m_debugAction.
// Each handler that opens a window of m_windows tests the function again before calling it, as an
// empty std::function would throw.
void TfSrvMain::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction *printers = file->addAction(QStringLiteral("Printer Status"), this, [this] {
        if (m_windows.printerStatus)
            m_windows.printerStatus();
    });
    printers->setEnabled(bool(m_windows.printerStatus));
    QAction *hideAction = file->addAction(QStringLiteral("&Hide"), this, &QWidget::hide);
    hideAction->setShortcut(QKeySequence(Qt::Key_Escape));
    hideAction->setEnabled(m_trayAvailable); // without a tray a hidden window could not come back
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

    QMenu *dataMenu = menuBar()->addMenu(QStringLiteral("&Data"));
    dataMenu->addAction(QStringLiteral("&Reindex"), this, [this] { m_server.startup().reindexMenu(); });
    QAction *backup = dataMenu->addAction(QStringLiteral("Backup"), this, [this] {
        if (m_windows.backup)
            m_windows.backup();
    });
    backup->setVisible(false);
    backup->setEnabled(bool(m_windows.backup));
    QAction *update = dataMenu->addAction(QStringLiteral("Update Stock && PLUs"), this,
                                          [this] { m_server.startup().updateStockAndPlus(); });
    // Asked once while the menus are built; nothing here asks again, so a later change of the
    // answer does not reach this entry.
    update->setEnabled(m_server.startup().canUpdateStockAndPlus());
    m_storeMenu = dataMenu->addMenu(QStringLiteral("Refresh Internal Data for Store"));
    m_storeMenu->setEnabled(m_server.startup().canRefreshStoreData());
    // Refilled whenever the submenu is about to open, so a store that becomes active later shows
    // up. The call below fills it for the first time.
    connect(m_storeMenu, &QMenu::aboutToShow, this, &TfSrvMain::rebuildStoreMenu);
    rebuildStoreMenu();
    m_debugAction = dataMenu->addAction(QStringLiteral("Debug"), this, &TfSrvMain::runDebugCommand);
    m_debugAction->setVisible(m_server.modules().config().DebugEnabled());

    menuBar()->addAction(QStringLiteral("&Setup"), this, [this] {
        // Settings and active stores are fetched at each click, so the dialog starts from the
        // current ones.
        ServerModules &modules = m_server.modules();
        RunSetupDialog(modules.settings(), m_server.startup().activeStores(),
                       [&modules] { modules.sendVardoFiles(); }, this);
    });
    QMenu *diagnostics = menuBar()->addMenu(QStringLiteral("Diagnostics"));
    diagnostics->addAction(QStringLiteral("Heap Status"), this, [this] {
        TfHeapStatus heap(this);
        heap.exec();
    });
    // The title in the menu bar belongs to the menu's action, so that is what gets hidden; the
    // QMenu itself is only the popup.
    diagnostics->menuAction()->setVisible(false);
    QAction *test = menuBar()->addAction(QStringLiteral("Test"), this, [this] {
        if (m_windows.testForm)
            m_windows.testForm();
    });
    test->setVisible(false);
    test->setEnabled(bool(m_windows.testForm));
}

// clear() deletes the old actions, which the menu owns. Each caption is also the argument given to
// refreshStoreData, so rewording the first entry changes what the start-up receives, not just the
// label.
void TfSrvMain::rebuildStoreMenu()
{
    m_storeMenu->clear();
    auto add = [this](const QString &caption) {
        m_storeMenu->addAction(caption, this,
                               [this, caption] { m_server.startup().refreshStoreData(caption); });
    };
    add(QStringLiteral("All Active Stores"));
    for (const QString &store : m_server.startup().activeStores())
        add(store);
}

void TfSrvMain::runDebugCommand()
{
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(this, QString(), QString(), QString(), &ok);
    // Cancel sends nothing, whereas accepting an empty text still sends an empty command.
    if (!ok)
        return;
    QString lines = text;
    // Line ends are first reduced to line feeds and then expanded, so a carriage return already
    // there is not doubled: "a\r\nb\nc" becomes "a\r\nb\r\nc".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    m_server.dispatcher().DebugCommand(Cp1252::fromUnicode(lines));
}

// An empty function brings the real dialog back, since chooseDataFile tests the chooser before
// using it.
void TfSrvMain::setDataFileChooser(std::function<QString(const QString &)> chooser)
{
    m_chooser = std::move(chooser);
}

// Reached through the prompt that the constructor gives to the start-up. Cancelling returns an
// empty string, which the caller has to take as no choice.
QString TfSrvMain::chooseDataFile(const QString &startFolder)
{
    if (m_chooser)
        return m_chooser(startFolder);
    QFileDialog dialog(this, QStringLiteral("Locate database files"), startFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("Database Files (*.dbf)"), QStringLiteral("Database Setup (PosSetup.dbf)")});
    // Has to repeat one of the filters above exactly, or the preselection does not take effect.
    dialog.selectNameFilter(QStringLiteral("Database Setup (PosSetup.dbf)"));
    dialog.selectFile(QStringLiteral("PosSetup.dbf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// The path field is not touched here: after construction ID_Path is written only by the showPath
// hook.
void TfSrvMain::chooseDataPath()
{
    m_server.startup().changeDataPath();
}

// The splash screen gets the text as it stands, a leading plus included; the replacing rule of
// addLowerLog applies only to the log.
void TfSrvMain::progress(const QString &text)
{
    if (SrvSplashForm()) {
        SetSplashStatus(text);
        return;
    }
    addLowerLog(text);
}

// A leading plus makes the text overwrite the last line, which suits running counters. With
// "a\nLoad 10" in the memo, "+Load 20" keeps "a\n" and gives "a\nLoad 20". When the memo has no
// line feed, its whole content is replaced.
void TfSrvMain::addLowerLog(const QString &text)
{
    if (text.startsWith(u'+')) {
        // Replaces the last line shown.
        QString all = Memo2->toPlainText();
        const qsizetype nl = all.lastIndexOf(u'\n');
        all = nl < 0 ? QString() : all.left(nl + 1);
        Memo2->setPlainText(all + text.mid(1));
    } else {
        Memo2->appendPlainText(text);
    }
    // setPlainText puts the view back at the top, so the bar is moved to the end after either
    // branch.
    Memo2->verticalScrollBar()->setValue(Memo2->verticalScrollBar()->maximum());
}

QString TfSrvMain::trayHint() const
{
    return windowTitle() + u'\n' + QStringLiteral("Required for POS system to work.");
}

QString TfSrvMain::statusPanelText() const
{
    return m_statusPanel->text();
}

QString TfSrvMain::connectionsPanelText() const
{
    return m_connectionsPanel->text();
}

void TfSrvMain::showTrayIcon()
{
    if (m_trayAvailable)
        m_tray->show();
}

// Runs on every show, also when the window comes back from the tray. The online timer is started
// by the first show only, while the Debug entry follows the configuration anew each time.
void TfSrvMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        m_server.startOnlineTimer();
    }
    m_debugAction->setVisible(m_server.modules().config().DebugEnabled());
    m_visible->store(true);
}

// Clears the flag behind the windowVisible hook, whichever way the window was hidden.
void TfSrvMain::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    m_visible->store(false);
}

// The flag is not set back, so any later close goes through without the question as well.
void TfSrvMain::closeWithoutAsking()
{
    m_askOnClose = false;
    close();
}

void TfSrvMain::closeEvent(QCloseEvent *event)
{
    if (m_askOnClose
        && !MiscFuncs::MessageYesNo(
            QStringLiteral("Shut down the POS server? \nWithout it NONE of the POS system will work "
                           "until the POS Server is started again.\n"
                           "Push NO to keep the POS system active."),
            QStringLiteral("Are You Sure?"))) {
        // Nothing has been stopped at this point, so a refusal leaves the window open and the
        // server running.
        event->ignore();
        return;
    }
    event->accept();
    m_tray->hide();
    // The hooks are removed after the shutdown, so texts reported while the server stops can still
    // reach the window.
    m_server.shutdown();
    SetServerUiHooks({});
    // exit, not quit: quit would ask every window to close again.
    QCoreApplication::exit(0);
}

} // namespace norvik
