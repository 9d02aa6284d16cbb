#pragma once

#include "till/foundation/base/StartPaths.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvik {

// "Path Form": asks for the data folder (the one holding PosSetup.DBF) and the server's address
// when either is missing at start-up.
class TfPathForm : public QDialog {
public:
    explicit TfPathForm(const QString &programFolder, QWidget *parent = nullptr);

    // Reads Halcyon.cfg and Server.INI. When both values are there and PosSetup.DBF is found the
    // dialog is not shown and the result is 1. Otherwise it is shown modally: OK (1) writes both
    // files, any other result (Abort 3, closing) leaves them.
    int ShowModal();
    StartPaths Values() const;

    // Runs the file-open dialog; a chosen file puts its folder into ID_DataPath.
    void CM_FindClick();

    // Shows the dialog and returns its result; none set: the modal dialog. Tests script it.
    using Runner = std::function<int(TfPathForm &form)>;
    void SetRunner(Runner runner) { m_runner = std::move(runner); }
    // Picks the setup file; none set: the file dialog. Tests script it. Empty when none was chosen.
    using FileChooser = std::function<QString(QWidget *parent)>;
    void SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

    QLineEdit *ID_DataPath;
    QLineEdit *ID_Server;
    QPushButton *CM_Find;
    QPushButton *CM_OK;
    QPushButton *CM_Abort;

private:
    void okClicked();

    QString m_programFolder;
    Runner m_runner;
    FileChooser m_fileChooser;
};

} // namespace norvik
