/*
 * Edits the server settings in a tabbed dialog whose controls hold the pending values.
 * RunSetupDialog() sets the order: construct, load() the stored values into the controls, run
 * modally, and save() them only after Done. The buttons on the Pre-load page change just the list,
 * so Cancel discards their effect. "Apply and Send Now" is the exception: it stores the Vardo BI
 * page at once, and a later Cancel does not take that back.
 */
#include "server/ui/SrvSetup.h"

#include "core/AtomicFile.h"
#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/base/Prompter.h"
#include "core/UnixFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace norvik {

namespace {

// Returns the pointer with its own type, so a control can be created, named and assigned in one
// expression.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TfSrvSetup::TfSrvSetup(ServerSettings &settings, std::function<void()> sendNow, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_sendNow(std::move(sendNow))
{
    setObjectName(QStringLiteral("fSrvSetup"));
    setWindowTitle(QStringLiteral("fSrvSetup"));

    m_pages = new QTabWidget(this);

    // Pre-load
    auto *preload = new QWidget;
    auto *intro =
        new QLabel(QStringLiteral("Pre-load Stores (Allows reindexing and Stock/PLU updates before any "
                                  "VedEvivovs have been connected to the server)."));
    intro->setWordWrap(true);
    cbSQLRefresh = named(new QCheckBox(QStringLiteral("Auto Refresh SQL Data on Startup")), "cbSQLRefresh");
    ID_Preload = named(new QListWidget, "ID_Preload");
    ID_Preload->setSortingEnabled(true);
    ID_PreItem = named(new QLineEdit, "ID_PreItem");
    CM_Add = named(new QPushButton(QStringLiteral("Add")), "CM_Add");
    CM_Active = named(new QPushButton(QStringLiteral("Add Active")), "CM_Active");
    CM_Delete = named(new QPushButton(QStringLiteral("Delete")), "CM_Delete");
    // An auto-default button becomes the dialog's default while it has the focus. With that off,
    // Enter stays with Done.
    for (QPushButton *b : {CM_Add, CM_Active, CM_Delete})
        b->setAutoDefault(false);
    ID_Active = named(new QListWidget, "ID_Active");
    ID_Active->setSortingEnabled(true);
    ID_Active->setSelectionMode(QAbstractItemView::NoSelection);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ID_PreItem);
    buttons->addWidget(CM_Add);
    buttons->addWidget(CM_Active);
    buttons->addWidget(CM_Delete);
    buttons->addStretch();
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Pre-Load")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Currently Active")), 0, 2);
    grid->addWidget(ID_Preload, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(ID_Active, 1, 2);
    auto *preloadLayout = new QVBoxLayout(preload);
    preloadLayout->addWidget(intro);
    preloadLayout->addWidget(cbSQLRefresh);
    preloadLayout->addLayout(grid);
    m_pages->addTab(preload, QStringLiteral("Pre-load"));

    // Vardo BI
    auto *vardo = new QWidget;
    chVardoBI = named(new QCheckBox(QStringLiteral("Send sale data to Vardo BI")), "chVardoBI");
    cbVardoFreq = named(new QComboBox, "cbVardoFreq");
    // The position in this list is the value stored as freq, so moving or inserting an entry would
    // change what saved settings mean.
    cbVardoFreq->addItems({QStringLiteral("Each hour"), QStringLiteral("Each 3 hours"),
                           QStringLiteral("Each day"), QStringLiteral("Each week")});
    eVardoServer = named(new QLineEdit, "eVardoServer");
    eVardoLogin = named(new QLineEdit, "eVardoLogin");
    eVardoPassword = named(new QLineEdit, "eVardoPassword");
    eVardoPassword->setEchoMode(QLineEdit::Password);
    CM_SendNow = named(new QPushButton(QStringLiteral("Apply and Send Now")), "CM_SendNow");
    CM_SendNow->setAutoDefault(false);
    CM_SendNow->setEnabled(bool(m_sendNow));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("How often send information"), cbVardoFreq);
    form->addRow(QStringLiteral("Ftp server location"), eVardoServer);
    form->addRow(QStringLiteral("Ftp user login"), eVardoLogin);
    form->addRow(QStringLiteral("Ftp user password"), eVardoPassword);
    auto *vardoLayout = new QVBoxLayout(vardo);
    vardoLayout->addWidget(chVardoBI);
    vardoLayout->addLayout(form);
    vardoLayout->addWidget(CM_SendNow, 0, Qt::AlignLeft);
    vardoLayout->addStretch();
    m_pages->addTab(vardo, QStringLiteral("Vardo BI"));

    // Misc
    auto *misc = new QWidget;
    chAutohide = named(new QCheckBox(QStringLiteral("Automatically hide to tray on startup")), "chAutohide");
    auto *miscLayout = new QVBoxLayout(misc);
    miscLayout->addWidget(chAutohide);
    miscLayout->addStretch();
    m_pages->addTab(misc, QStringLiteral("Misc"));

    auto *bar = new QDialogButtonBox;
    QPushButton *done =
        named(bar->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole), "CM_Done");
    named(bar->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), "CM_Cancel");
    done->setDefault(true);
    // Done only closes the dialog with Accepted; the writing happens afterwards in
    // RunSetupDialog().
    connect(bar, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bar, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(bar);

    connect(CM_Add, &QPushButton::clicked, this, &TfSrvSetup::addEntry);
    connect(CM_Active, &QPushButton::clicked, this, &TfSrvSetup::addActive);
    connect(CM_Delete, &QPushButton::clicked, this, &TfSrvSetup::deleteEntry);
    connect(CM_SendNow, &QPushButton::clicked, this, &TfSrvSetup::applyAndSendNow);
    resize(520, 360);
}

QString TfSrvSetup::preloadFile() const
{
    // load() and save() both take the name from here, so they agree on the file.
    return FileResolver::resolve(m_settings.dataPath(), QStringLiteral("PreLoad.Txt"));
}

void TfSrvSetup::load(const QStringList &activeStores)
{
    cbSQLRefresh->setChecked(m_settings.sqlRefresh());
    chAutohide->setChecked(m_settings.autohide());
    const ServerSettings::Vardo v = m_settings.vardo();
    chVardoBI->setChecked(v.enabled);
    // With four entries, a stored 3 selects "Each week", while 4 or -2 selects nothing. With
    // nothing selected, SaveVardoSettings() passes on -1.
    cbVardoFreq->setCurrentIndex(v.freq >= 0 && v.freq < cbVardoFreq->count() ? v.freq : -1);
    eVardoServer->setText(v.server);
    eVardoLogin->setText(v.login);
    eVardoPassword->setText(v.password);

    ID_Preload->clear();
    if (!m_settings.dataPath().isEmpty()) {
        // A link or a FIFO at the name is neither followed nor waited on.
        std::string bytes;
        if (ReadRegularFile(FileResolver::nativePath(preloadFile()).c_str(), bytes)) {
            // Takes both CRLF and LF line ends: "001\r\n002\r\n" splits into "001\r", "002\r" and
            // an empty piece, which gives the entries 001 and 002.
            for (QByteArray line : QByteArray::fromStdString(bytes).split('\n')) {
                if (line.endsWith('\r'))
                    line.chop(1);
                if (!line.isEmpty())
                    ID_Preload->addItem(Cp1252::toUnicode(line));
            }
        }
    }
    ID_Active->clear();
    ID_Active->addItems(activeStores);
}

// ID_Preload sorts itself, so the stores come out in sorted order, not in the order they were
// typed or read.
QStringList TfSrvSetup::preloadStores() const
{
    QStringList out;
    for (int i = 0; i < ID_Preload->count(); ++i)
        out << ID_Preload->item(i)->text();
    return out;
}

void TfSrvSetup::addEntry()
{
    const QString store = ID_PreItem->text().trimmed();
    // Anything but three characters after trimming is ignored without a message: " 001 " adds 001,
    // "12" adds nothing.
    if (store.size() == 3)
        ID_Preload->addItem(store);
}

void TfSrvSetup::addActive()
{
    const QStringList listed = preloadStores();
    for (int i = 0; i < ID_Active->count(); ++i) {
        const QString store = ID_Active->item(i)->text();
        // `listed` is taken before the loop and does not see what the loop adds. findItems() does,
        // so a store that is active twice is still added once.
        if (!listed.contains(store) && ID_Preload->findItems(store, Qt::MatchExactly).isEmpty())
            ID_Preload->addItem(store);
    }
}

void TfSrvSetup::deleteEntry()
{
    // Deleting an item also takes it out of its list widget. With no current item the pointer is
    // null and nothing happens.
    delete ID_Preload->currentItem();
}

// Shows the error itself, so callers need only act on the result.
bool TfSrvSetup::SaveVardoSettings()
{
    ServerSettings::Vardo v;
    v.enabled = chVardoBI->isChecked();
    v.freq = cbVardoFreq->currentIndex();
    v.server = eVardoServer->text();
    v.login = eVardoLogin->text();
    v.password = eVardoPassword->text();
    QString error;
    if (!m_settings.setVardo(v, &error)) {
        MiscFuncs::MessageOk(error, QStringLiteral("Vardo BI"));
        return false;
    }
    return true;
}

void TfSrvSetup::applyAndSendNow()
{
    // Stores the page first, so that an upload never starts after a failed save.
    if (!SaveVardoSettings() || !m_sendNow)
        return;
    // Returning without an exception counts as success. Errors are turned into a message here,
    // because Qt does not support exceptions that leave a slot.
    try {
        m_sendNow();
        MiscFuncs::MessageOk(QStringLiteral("Sending successful"), QStringLiteral("Vardo BI"));
    } catch (const std::exception &e) {
        MiscFuncs::MessageOk(QStringLiteral("Sending error: ") + QString::fromLocal8Bit(e.what()),
                             QStringLiteral("Vardo BI"));
    }
}

bool TfSrvSetup::save()
{
    QByteArray text;
    // Each store gets its own CRLF, the last one too: 001 and 002 give "001\r\n002\r\n", and an
    // empty list writes an empty file.
    for (const QString &store : preloadStores())
        text += Cp1252::fromUnicode(store) + "\r\n";
    QString error;
    bool ok = writeFileAtomically(preloadFile(), text, &error);
    if (!ok)
        MiscFuncs::MessageOk(error, QStringLiteral("PreLoad.Txt"));
    // The setter stands before `&& ok` so that it runs even after an earlier failure. With ok in
    // front, one failed write would keep the later settings from being stored.
    ok = m_settings.setSqlRefresh(cbSQLRefresh->isChecked()) && ok;
    ok = m_settings.setAutohide(chAutohide->isChecked()) && ok;
    return SaveVardoSettings() && ok;
}

bool RunSetupDialog(ServerSettings &settings, const QStringList &activeStores, std::function<void()> sendNow,
                    QWidget *parent)
{
    TfSrvSetup dialog(settings, std::move(sendNow), parent);
    dialog.load(activeStores);
    // The result tells whether Done was pressed, not whether each write succeeded; save() shows
    // its own messages for PreLoad.Txt and Vardo BI.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.save();
    return true;
}

} // namespace norvik
