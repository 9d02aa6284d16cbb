#pragma once

// The windows of the backup module: the archive settings window (Backup.Ini) and the zip backup
// of the data folder run from the server window's Data menu.

#include "server/archive/BackupSettings.h"

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace norvik
{

// "Server Backup Task": the three keys of Backup.Ini. Created hidden at start-up; no menu opens it.
class TfBackup : public QDialog
{
    Q_OBJECT
public:
    // chooseFile: the save dialog for CM_Path, starting in the given folder; empty when cancelled.
    using FileChooser = std::function<QString(const QString &startFolder)>;

    explicit TfBackup(const QString &configDir, QWidget *parent = nullptr, FileChooser chooseFile = {});

    QCheckBox *ID_Primary;
    QWidget *BackupPanel;
    QLineEdit *ID_Path;
    QPushButton *CM_Path;
    QCheckBox *ID_Backup;
    QLabel *ID_CurFile;
    QLabel *ID_LastBackup;
    QProgressBar *ID_Overall;
    QProgressBar *ID_Progress;
    QPushButton *CM_Hide;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void primaryClicked();
    void backupClicked();
    void pathClicked();

    BackupSettings m_settings;
    FileChooser m_chooseFile;
};

// The Data menu's "Backup": asks where the zip goes (chooseFile gets the proposed name, returns the
// chosen file or empty for cancel), shows the splash "Backup POS Data" with the progress, and runs
// TSrvDMS.BackupData over dataFolder. A failure shows BackupFailedText with the reason ("Sorry!")
// and is logged; a success shows BackupDoneText. True when a zip was written.
using BackupFileChooser = std::function<QString(const QString &proposedPath)>;
bool RunBackupData(const QString &dataFolder, QWidget *parent, BackupFileChooser chooseFile = {});

} // namespace norvik
