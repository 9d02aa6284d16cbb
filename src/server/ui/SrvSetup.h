#pragma once

#include "server/protocol/ServerSettings.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace norvik {

// The server settings dialog: pre-loaded stores, item-database refresh, Vardo BI upload, hiding to
// the tray. Controls carry their names as object names.
class TfSrvSetup : public QDialog {
    Q_OBJECT
public:
    // sendNow: the upload of the business-intelligence files (throws on failure); empty disables
    // "Apply and Send Now".
    TfSrvSetup(ServerSettings &settings, std::function<void()> sendNow, QWidget *parent = nullptr);

    // Fills the controls from the settings, PreLoad.Txt and the active stores.
    void load(const QStringList &activeStores);
    // Writes PreLoad.Txt, [SQL] Refresh, [UI] Autohide and the Vardo BI keys.
    bool save();
    // Writes the five Vardo BI keys from the controls.
    bool SaveVardoSettings();

    QStringList preloadStores() const;

private:
    void addEntry();
    void addActive();
    void deleteEntry();
    void applyAndSendNow();
    QString preloadFile() const;

    ServerSettings &m_settings;
    std::function<void()> m_sendNow;
    QTabWidget *m_pages;
    QCheckBox *cbSQLRefresh;
    QListWidget *ID_Preload;
    QLineEdit *ID_PreItem;
    QPushButton *CM_Add;
    QPushButton *CM_Active;
    QPushButton *CM_Delete;
    QListWidget *ID_Active;
    QCheckBox *chVardoBI;
    QComboBox *cbVardoFreq;
    QLineEdit *eVardoServer;
    QLineEdit *eVardoLogin;
    QLineEdit *eVardoPassword;
    QPushButton *CM_SendNow;
    QCheckBox *chAutohide;
};

// Opens the dialog modally and saves on OK. Returns whether it was closed with OK.
bool RunSetupDialog(ServerSettings &settings, const QStringList &activeStores, std::function<void()> sendNow,
                    QWidget *parent = nullptr);

} // namespace norvik
