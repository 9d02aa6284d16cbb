/*
 * Builds the backup settings window and runs the zip backup of the data folder. The window fills
 * its controls from the stored settings once, and from then on each click updates what is visible
 * and hands the new value straight to those settings, so there is no OK or Cancel step. The backup
 * run is separate from the window and uses none of its settings: it asks for a target, then works
 * on the calling thread while a splash shows the percentage. Both ask for a file through the same
 * save dialog unless the caller supplies its own chooser.
 */
#include "server/ui/BackupForm.h"

#include "core/base/Cp1252.h"
#include "core/base/Prompter.h"
#include "upkeep/DataFolderBackup.h"
#include "server/protocol/StatusLog.h"
#include "server/ui/SrvSplash.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvik
{

namespace
{

const QString ZipFilter = QStringLiteral("Zip Archives (*.zip)");

QString askSaveFile(QWidget *parent, const QString &start)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Where should the backup file go?"), start,
                                        ZipFilter);
}

} // namespace

TfBackup::TfBackup(const QString &configDir, QWidget *parent, FileChooser chooseFile)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_settings(configDir), m_chooseFile(std::move(chooseFile))
{
    setObjectName(QStringLiteral("fBackup"));
    setWindowTitle(QStringLiteral("Server Backup Task"));

    ID_Primary = new QCheckBox(QStringLiteral("Primary POS Server - Only have 1 of these!!"));
    ID_Primary->setObjectName(QStringLiteral("ID_Primary"));
    auto *notEnabled = new QLabel(QStringLiteral("Backup features not enabled on this Server "));

    BackupPanel = new QWidget;
    BackupPanel->setObjectName(QStringLiteral("BackupPanel"));
    ID_Path = new QLineEdit;
    ID_Path->setObjectName(QStringLiteral("ID_Path"));
    ID_Path->setReadOnly(true);
    CM_Path = new QPushButton(QStringLiteral("..."));
    CM_Path->setObjectName(QStringLiteral("CM_Path"));
    ID_Backup = new QCheckBox(QStringLiteral("Run the Backup Task (OK to leave running)"));
    ID_Backup->setObjectName(QStringLiteral("ID_Backup"));
    ID_CurFile = new QLabel(QStringLiteral("-"));
    ID_CurFile->setObjectName(QStringLiteral("ID_CurFile"));
    ID_LastBackup = new QLabel(QStringLiteral("-"));
    ID_LastBackup->setObjectName(QStringLiteral("ID_LastBackup"));
    ID_Overall = new QProgressBar;
    ID_Overall->setObjectName(QStringLiteral("ID_Overall"));
    ID_Progress = new QProgressBar;
    ID_Progress->setObjectName(QStringLiteral("ID_Progress"));
    auto *grid = new QGridLayout(BackupPanel);
    grid->addWidget(new QLabel(QStringLiteral("Backup To")), 0, 0);
    grid->addWidget(ID_Path, 0, 1);
    grid->addWidget(CM_Path, 0, 2);
    grid->addWidget(ID_Backup, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Current File")), 2, 0);
    grid->addWidget(ID_CurFile, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Progress")), 3, 0);
    grid->addWidget(ID_Overall, 3, 1, 1, 2);
    grid->addWidget(ID_Progress, 4, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Last Backup")), 5, 0);
    grid->addWidget(ID_LastBackup, 5, 1, 1, 2);

    // The panel lies over the "not enabled" label while it is shown.
    auto *stack = new QWidget;
    auto *stackLayout = new QGridLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->addWidget(notEnabled, 0, 0, Qt::AlignCenter);
    stackLayout->addWidget(BackupPanel, 0, 0);
    // Without a filled background the label beneath would show through the panel.
    BackupPanel->setAutoFillBackground(true);

    CM_Hide = new QPushButton(QStringLiteral("Hide"));
    CM_Hide->setObjectName(QStringLiteral("CM_Hide"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ID_Primary);
    layout->addWidget(stack);
    layout->addWidget(CM_Hide, 0, Qt::AlignRight);

    // The stored values go in before the signals are connected. The slots also listen to clicked,
    // which setChecked does not emit, so loading the settings never writes them back.
    ID_Primary->setChecked(m_settings.primary());
    ID_Backup->setChecked(m_settings.backup());
    ID_Path->setText(m_settings.path());
    BackupPanel->setVisible(ID_Primary->isChecked());
    CM_Path->setVisible(!ID_Backup->isChecked());

    connect(ID_Primary, &QCheckBox::clicked, this, &TfBackup::primaryClicked);
    connect(ID_Backup, &QCheckBox::clicked, this, &TfBackup::backupClicked);
    connect(CM_Path, &QPushButton::clicked, this, &TfBackup::pathClicked);
    connect(CM_Hide, &QPushButton::clicked, this, &QWidget::hide);
    // The fallback is set here because it needs this dialog as the parent of the file dialog; a
    // chooser passed in by the caller is kept.
    if (!m_chooseFile)
        m_chooseFile = [this](const QString &start) { return askSaveFile(this, start); };
    setFixedSize(sizeHint());
}

// Visibility is worked out again from the two check boxes at each showing, not from the stored
// settings.
void TfBackup::showEvent(QShowEvent *event)
{
    BackupPanel->setVisible(ID_Primary->isChecked());
    CM_Path->setVisible(!ID_Backup->isChecked());
    QDialog::showEvent(event);
}

void TfBackup::primaryClicked()
{
    BackupPanel->setVisible(ID_Primary->isChecked());
    m_settings.setPrimary(ID_Primary->isChecked());
}

void TfBackup::backupClicked()
{
    // The folder button is there only while the task is unticked, so the operator has to switch
    // the task off before choosing another folder.
    CM_Path->setVisible(!ID_Backup->isChecked());
    m_settings.setBackup(ID_Backup->isChecked());
}

void TfBackup::pathClicked()
{
    const QString chosen = m_chooseFile(ID_Path->text());
    if (chosen.isEmpty())
        return;
    // Only the folder of the chosen file is kept: "/srv/bak/pos.zip" gives "/srv/bak/". The test
    // for the slash matters for a file in the root, whose folder is already "/". Choosing the
    // current folder again writes nothing.
    QString folder = QFileInfo(chosen).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (folder == ID_Path->text())
        return;
    ID_Path->setText(folder);
    m_settings.setPath(folder);
}

// Must be called on the GUI thread, since it opens windows and pumps events itself. False means
// either cancelled or failed; only a failure is logged and shown.
bool RunBackupData(const QString &dataFolder, QWidget *parent, BackupFileChooser chooseFile)
{
    const QString proposed = QDir::current().filePath(BackupFileName(QDate::currentDate()));
    const QString target = chooseFile ? chooseFile(proposed) : askSaveFile(parent, proposed);
    if (target.isEmpty())
        return false;

    TSrvSplashForm splash;
    splash.setTitle(QStringLiteral("Backup POS Data"));
    splash.progressBar()->setRange(0, 100);
    splash.show();
    // Lets the splash appear before the backup takes over this thread.
    QCoreApplication::processEvents();
    bool ok = true;
    try {
        // The event loop does not run during the backup, so each progress step pumps events to get
        // the bar repainted. Other waiting events are handled here too, in the middle of the
        // backup.
        BackupData(dataFolder, target, [&splash](int percent) {
            splash.progressBar()->setValue(percent);
            QCoreApplication::processEvents();
        });
    } catch (const std::exception &e) {
        ok = false;
        StatusLog("Backup to " + Cp1252::fromUnicode(target) + " failed : " + QByteArray(e.what()));
        // Hidden before the message box, which waits for the operator, so that the splash does not
        // stay up beside it.
        splash.hide();
        MiscFuncs::MessageOk(BackupFailedText(QString::fromLocal8Bit(e.what())), QStringLiteral("Sorry!"));
    }
    if (ok) {
        splash.hide();
        MiscFuncs::MessageOk(BackupDoneText(target), QLatin1String(BackupDoneCaption));
    }
    return ok;
}

} // namespace norvik
