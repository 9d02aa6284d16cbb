/*
 * Asks for the database folder and the server address when the stored ones do not suffice.
 * ShowModal loads the stored values into the fields, returns at once if they need no dialog, and
 * otherwise runs the form and writes what was entered. CM_FindClick fills the folder field from a
 * chosen file, and okClicked lets the form close with 1 only when both values pass its checks. The
 * button handlers run inside RunGuarded.
 */
#include "TfPathForm.h"

#include "core/base/Prompter.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/ClickFilter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvik {

namespace {

// Empty when the user cancels. The narrow filter is preselected; the wider one lets any .dbf file
// be picked, as only its folder is used.
QString chooseSetupFile(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Locate database files"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters{QStringLiteral("Database Files (*.dbf *.DBF *.Dbf)"),
                              QStringLiteral("Database Setup (PosSetup.dbf PosSetup.DBF possetup.dbf "
                                             "POSSETUP.DBF)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[1]);
    dialog.selectFile(QStringLiteral("PosSetup.dbf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

TfPathForm::TfPathForm(const QString &programFolder, QWidget *parent)
    : QDialog(parent), m_programFolder(programFolder)
{
    setObjectName(QStringLiteral("PathForm"));
    setWindowTitle(QStringLiteral("Path Form"));

    ID_DataPath = new QLineEdit(this);
    ID_DataPath->setObjectName(QStringLiteral("ID_DataPath"));
    ID_DataPath->setReadOnly(true);
    // Clicking the read-only folder field opens the file dialog too.
    new ClickFilter(ID_DataPath, [this] { RunGuarded("Path Form", [this] { CM_FindClick(); }); });
    ID_Server = new QLineEdit(this);
    ID_Server->setObjectName(QStringLiteral("ID_Server"));
    CM_Find = new QPushButton(QStringLiteral("..."), this);
    CM_Find->setObjectName(QStringLiteral("CM_Find"));
    CM_OK = new QPushButton(QStringLiteral("&OK"), this);
    CM_OK->setObjectName(QStringLiteral("CM_OK"));
    CM_Abort = new QPushButton(QStringLiteral("&Abort"), this);
    CM_Abort->setObjectName(QStringLiteral("CM_Abort"));
    for (QPushButton *b : {CM_OK, CM_Abort}) {
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        b->setAutoDefault(false);
    }

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Path to data base (PosSetup.DBF)"), this), 0, 0, 1, 2);
    grid->addWidget(ID_DataPath, 1, 0);
    grid->addWidget(CM_Find, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Address of the POS server (e.g. 192.168.1.10 or POSSERVER)"),
                               this),
                    2, 0, 1, 2);
    grid->addWidget(ID_Server, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CM_OK);
    buttons->addWidget(CM_Abort);
    grid->addLayout(buttons, 4, 0, 1, 2);
    setMinimumWidth(520);

    connect(CM_Find, &QPushButton::clicked, this,
            [this] { RunGuarded("Path Form", [this] { CM_FindClick(); }); });
    connect(CM_OK, &QPushButton::clicked, this,
            [this] { RunGuarded("Path Form", [this] { okClicked(); }); });
    // Any result other than 1 means not confirmed: ShowModal hands it to its caller and writes
    // nothing.
    connect(CM_Abort, &QPushButton::clicked, this, [this] { done(3); });
}

// Reads the fields as they stand, without checking them. Only the server is trimmed; the folder
// keeps its text exactly.
StartPaths TfPathForm::Values() const
{
    return {ID_DataPath->text(), ID_Server->text().trimmed()};
}

void TfPathForm::CM_FindClick()
{
    const QString file = m_fileChooser ? m_fileChooser(this) : chooseSetupFile(this);
    if (file.isEmpty())
        return;
    // Only the folder is kept, with a slash at its end: /data/till/PosSetup.dbf gives /data/till/.
    // The root folder already ends in one and gets no second.
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    ID_DataPath->setText(folder);
}

// Each failed check shows its message and returns, which leaves the form open with the entries
// kept. The checks run in order, so only the first problem is reported.
void TfPathForm::okClicked()
{
    if (ID_DataPath->text().trimmed().isEmpty()) {
        MiscFuncs::MessageOk(QStringLiteral("Please locate the data base (PosSetup.DBF) first."),
                             QStringLiteral("Path Form"));
        return;
    }
    // Measures the untrimmed text, the same that Values returns, including the closing slash. A
    // path of exactly the maximum length is accepted.
    if (ID_DataPath->text().size() > StartPathFiles::MaxDataPathLength) {
        MiscFuncs::MessageOk(QStringLiteral("The path to the data base is longer than %1 characters.\r\n"
                                            "Please choose a shorter path.")
                                 .arg(StartPathFiles::MaxDataPathLength),
                             QStringLiteral("Path Form"));
        return;
    }
    if (ID_Server->text().trimmed().isEmpty()) {
        MiscFuncs::MessageOk(QStringLiteral("Enter the server's name or address."),
                             QStringLiteral("Path Form"));
        ID_Server->setFocus();
        return;
    }
    done(1);
}

// Returns 1 when the values in the fields can be used, whether they were stored already or have
// just been confirmed; Values then gives them to the caller.
int TfPathForm::ShowModal()
{
    const StartPaths stored = StartPathFiles::read(m_programFolder);
    ID_DataPath->setText(stored.dataPath);
    ID_Server->setText(stored.server);
    if (!StartPathFiles::needDialog(stored))
        return 1;
    // A runner, when set, stands in for the modal loop and must return the same results: 1 for OK,
    // anything else for a form that was given up.
    const int result = m_runner ? m_runner(*this) : exec();
    if (result != 1)
        return result;
    // A failed save is reported but does not change the result: the entries still hold in the
    // fields, though they may not be there at the next start.
    if (!StartPathFiles::write(m_programFolder, Values()))
        MiscFuncs::MessageOk(QStringLiteral("Could not save the data base path and server address in ") +
                                 m_programFolder,
                             QStringLiteral("Path Form"));
    return 1;
}

} // namespace norvik
