/*
 * Answers the till's dialogs from a timer while the test's own call is blocked in a dialog's event
 * loop, and starts a till against a server process. ModalDriver looks for the window in front,
 * compares it with the first waiting step and runs that step's action, so steps are used strictly
 * in the order expect added them. A window that fits neither the step nor the background captions
 * is recorded as a failure and closed, which lets the blocked call return. ServerTill starts the
 * server before the till and stops them the other way round.
 */
#include "ScreenTestSupport.h"

#include "widgets/QKControls.h"

#include <QPushButton>
#include <QTextEdit>

namespace norvik::test {

// Call this before the statement that opens the dialog: the zero timer fires once the event loop
// runs again. If no modal QDialog is active at that moment, fn is dropped, not tried again.
void onNextModal(std::function<void(QDialog *)> fn)
{
    QTimer::singleShot(0, qApp, [fn = std::move(fn)] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog)
            fn(dialog);
    });
}

ModalDriver::ModalDriver(QString pngFolder) : m_pngFolder(std::move(pngFolder))
{
    // Without a folder from the caller the pictures go to a temporary one, which is deleted with
    // the driver.
    if (m_pngFolder.isEmpty()) {
        m_ownFolder = std::make_unique<QTemporaryDir>();
        m_pngFolder = m_ownFolder->path();
    }
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
}

ModalDriver &ModalDriver::expect(const QString &caption, const QString &text, Action action,
                                 std::function<bool()> when)
{
    // An empty caption fits any window, and an empty text fits any text, as every string contains
    // the empty one.
    m_steps.append({caption, text, std::move(action), std::move(when)});
    return *this;
}

QString ModalDriver::shownText(QWidget *w)
{
    for (const char *name : {"Lab_Msg", "ID_Cap0", "ID_Cap1"})
        if (auto *label = w->findChild<QLabel *>(QLatin1String(name)); label && label->isVisible())
            return label->text();
    // The big message box shows its text in a read-only text box.
    if (auto *box = w->findChild<QTextEdit *>(QStringLiteral("Lab_Msg")); box && box->isVisible())
        return box->toPlainText();
    // Only a step with an empty text can match such a window.
    return QString();
}

// The button is looked up when the step runs, not here. If none fits, nothing is clicked, yet the
// step is used up.
ModalDriver::Action ModalDriver::click(const QString &nameOrCaption)
{
    return [nameOrCaption](QWidget *w) {
        if (QAbstractButton *b = findButton(w, nameOrCaption)) {
            b->click();
            return;
        }
        // The owner-drawn buttons (the big message box's).
        for (TqkButton *b : w->findChildren<TqkButton *>())
            if (b->isVisible() && (b->objectName() == nameOrCaption || b->caption() == nameOrCaption)) {
                b->Click();
                return;
            }
    };
}

ModalDriver::Action ModalDriver::type(const QString &keys)
{
    return [keys](QWidget *w) {
        QWidget *target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClicks(target, keys);
    };
}

// Needed for an action that opens another dialog. Run directly, it would keep poll waiting with
// m_busy set, and the new dialog would never be answered; from a zero timer it runs after poll has
// returned. With w as context, the call is dropped if w is destroyed first.
ModalDriver::Action ModalDriver::later(Action action)
{
    return [action = std::move(action)](QWidget *w) {
        QTimer::singleShot(0, w, [action, w] { action(w); });
    };
}

ModalDriver::Action ModalDriver::key(Qt::Key k)
{
    return [k](QWidget *w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, k); };
}

ModalDriver::Action ModalDriver::answer(const QString &text)
{
    return [text](QWidget *w) {
        QLineEdit *edit = w->findChild<QLineEdit *>(QStringLiteral("ID_NumEdit"));
        if (!edit || !edit->isVisible())
            edit = w->findChild<QLineEdit *>(QStringLiteral("ID_AlphaEdit"));
        // The last resort is the first line edit found, visible or not.
        if (!edit || !edit->isVisible())
            edit = w->findChild<QLineEdit *>();
        if (!edit)
            return;
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

ModalDriver::Action ModalDriver::pickRow(int row)
{
    return [row](QWidget *w) {
        auto *list = w->findChild<QListWidget *>();
        if (!list)
            return;
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
    };
}

// Hidden buttons are passed over, so one with the same name on a hidden page is not taken.
QAbstractButton *ModalDriver::findButton(QWidget *w, const QString &nameOrCaption)
{
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisible() && (b->objectName() == nameOrCaption || b->text() == nameOrCaption))
            return b;
    return nullptr;
}

QWidget *ModalDriver::current()
{
    // A visible tool window is served before the active modal dialog.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Tool)
            return w;
    return QApplication::activeModalWidget();
}

void ModalDriver::poll()
{
    QWidget *w = current();
    // An action may run an event loop of its own, in which the timer ticks again; m_busy keeps
    // that tick from starting a second step.
    if (!w || m_busy)
        return;
    m_busy = true;
    const QString caption = w->windowTitle();
    const QString text = shownText(w);
    if (!m_steps.isEmpty() && (m_steps.first().caption.isEmpty() || m_steps.first().caption == caption) &&
        text.contains(m_steps.first().text)) {
        // The step fits but its condition does not hold yet: it stays first and is tried again at
        // the next tick, with no failure noted.
        if (m_steps.first().when && !m_steps.first().when()) {
            m_busy = false;
            return;
        }
        // Copied out and removed before it runs, so the action may add steps through expect.
        const Step step = m_steps.takeFirst();
        step.action(w);
    } else if (m_background.contains(caption)) {
        // Between two dialogs of the script.
    } else {
        // Numbered by the failures so far: the first picture is unexpected-0.png, the next
        // unexpected-1.png.
        const QString png = QDir(m_pngFolder).filePath(QStringLiteral("unexpected-%1.png").arg(failures.size()));
        w->grab().save(png, "PNG");
        failures << QStringLiteral("unexpected dialog \"%1\" \"%2\" (%3)").arg(caption, text, png);
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        w->hide();
    }
    m_busy = false;
}

// Queues two steps, the payment and the log-on after it. seen is held by reference and must
// outlive the first. It gains one entry, or two with noteOffered: the cash amount before the quick
// button is clicked, then the amounts after it.
void expectCashPayment(ModalDriver &driver, QPushButton *TfPayment::*quick, QStringList &seen,
                       bool noteOffered)
{
    driver.expect(QStringLiteral("Receive Payment"), QString(), [quick, &seen, noteOffered](QWidget *w) {
        auto *pay = dynamic_cast<TfPayment *>(w);
        if (!pay)
            return;
        if (noteOffered)
            seen << QStringLiteral("cash ") + pay->ID_CashIn->text();
        (pay->*quick)->click();
        seen << pay->ID_CashIn->text() + QStringLiteral(" ") + pay->ID_DiffCap->text() + QStringLiteral(" ") +
                pay->ID_Difference->text().remove(u' ');
        pay->CM_MethodOK->click();
    });
    // The next sale asks for the clerk again.
    driver.expect(QStringLiteral("Clerk Log On"), QString(), [](QWidget *w) {
        if (auto *logOn = dynamic_cast<TfClerkLogOn *>(w))
            logOn->Buttons.at(0)->click();
    });
}

std::unique_ptr<TfClerkLogOn> clerkLogOnOf(TillModules &modules)
{
    FoundationModules &foundation = modules.Foundation();
    return std::make_unique<TfClerkLogOn>(foundation.Ini(), foundation.Store(), modules.Sale().Clerk(),
                                          foundation.Server(), foundation.Ui(),
                                          foundation.Data().DataModule());
}

QString tillFixtureData()
{
    return tillData();
}

bool copyTillData(const QString &programFolder, const QString &dataFolder,
                  const QString &seed)
{
    if (!copyFolder(seed, dataFolder))
        return false;
    // Opening the file makes no folders, so programFolder must already exist.
    QFile cfg(programFolder + "/Halcyon.cfg");
    return cfg.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        cfg.write("[Alias]\r\nPOSPATH=" + QFile::encodeName(dataFolder) + "\r\n") > 0;
}

bool ServerTill::run(const QString &seed, const std::function<bool()> &beforeTill)
{
    QDir(m_root).removeRecursively();
    QDir().mkpath(state());
    SetProgramFolder(state());
    FreeConfig();
    m_server = std::make_unique<ServerProcess>();
    if (!copyTillData(state(), m_server->dataDir(), seed))
        return false;
    // The server gets its own configuration, naming the same data folder as the till's.
    writeFile(m_server->configDir() + "/Halcyon.cfg",
              "[Alias]\r\nPOSPATH=" + QFile::encodeName(m_server->dataDir()) + "\r\n");
    // beforeTill runs with the server up and the till not yet made; when it returns false the till
    // is not started, and stop still has the server to end.
    if (!m_server->start() || (beforeTill && !beforeTill()))
        return false;
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    return startTill();
}

// Uses the given folders as they stand: unlike run, it copies, clears and writes no files itself.
bool ServerTill::runSite(const QString &configDir, const QString &dataDir, const QString &stateDir)
{
    m_state = stateDir;
    m_data = dataDir;
    SetProgramFolder(state());
    FreeConfig();
    m_server = std::make_unique<ServerProcess>();
    m_server->useConfigDir(configDir);
    return m_server->start() && startTill();
}

int ServerTill::stop()
{
    // Nothing was started or all is stopped already, so a second call is harmless and gives 0.
    if (!m_server && !m_start)
        return 0;
    // The till goes first, while its server still runs and the prompter is still set.
    m_start.reset();
    const int code = m_server ? m_server->stop() : 0;
    m_server.reset();
    setPrompter(nullptr);
    FreeConfig();
    TPosChat::SetRetryBase(std::chrono::seconds(1));
    return code;
}

bool ServerTill::startTill()
{
    // Must be set before ClientStart is made and run, so that the till looks for this server's
    // ports.
    qputenv("NORVIK_PORT_BASE", QByteArray::number(m_server->base()));
    // Shortens the wait between connection attempts for the test; stop sets it to one second
    // again.
    TPosChat::SetRetryBase(std::chrono::milliseconds(10));
    setPrompter(&prompter);
    m_start = std::make_unique<ClientStart>(state());
    return m_start->Run();
}

} // namespace norvik::test
