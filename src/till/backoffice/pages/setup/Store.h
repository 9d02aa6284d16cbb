#pragma once

#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/StoreOptions.h"

#include <QHash>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QWidget;

namespace norvik {

class FoundationModules;

// "Setup Store Options": the store-wide, terminal and client settings in ten tabs, over
// TStoreOptions (which loads, checks and saves them). Every control carries its TStoreOptions name
// as its object name and its caption as its accessible name. ShowChild loads everything and shows
// "General"; CloseChild saves, and a refused save (its box shown) ends the close with SilentAbort,
// the page kept. With [Options] TouchScreen on, a click on a text, number or percent box asks on
// the keyboard; the shopper address and the deposit limit always ask. The "Areas / Layby" tab
// shows the areas for table-service industries and the layby terms otherwise; choosing the
// "Frequent Shopper" tab runs the connection test. Embedded in the setup menu the OK and Cancel
// buttons are hidden; stand-alone both close it, saving. Main thread.
class TfStore : public TSetupPage, public TSettingRowsPage {
    Q_OBJECT

public:
    TfStore(FoundationModules &Foundation, TDM &DM, QWidget *owner = nullptr);
    TfStore(FoundationModules &Foundation, TDM &DM, EmbedIn embed);
    ~TfStore() override;

    TStoreOptions &Options() { return *m_options; }
    const TSettingRows &SettingRows() const override { return m_options->Rows(); }
    // The control of a TStoreOptions name.
    QWidget *Control(const QString &Name) const { return m_controls.value(Name); }

    void ShowChild() override;
    void CloseChild() override;

    QTabWidget *Pages1 = nullptr;
    QStackedWidget *AreaBook = nullptr;
    QWidget *BottomPanel = nullptr;
    QPushButton *CM_OK = nullptr;
    QPushButton *CM_Cancel = nullptr;
    QPushButton *CM_FindPath = nullptr;
    // Saves, then asks for a file in another data folder (non-native dialog) and moves the till's
    // data folder there, reloading the page. A refused save asks nothing.
    void CM_FindPathClick();
    // The file dialog's answer (tests set it; unset: the dialog).
    std::function<QString(const QString &Folder)> ChooseDataFile;
    // The progress steps of the last move to another data folder (the splash painted at each).
    int LastWorkSteps = 0;

private:
    void build();
    QWidget *buildTab(const QString &Tab);
    QWidget *buildRates();
    QWidget *buildAreas();
    QWidget *buildMessages(bool Receipt);
    QWidget *makeControl(const TStoreOptions::ControlDef &Def, QWidget *Parent);
    void show(const QString &Name);
    void showAll();
    void store(const QString &Name, const QString &Value);
    void pagesChange();

    FoundationModules &m_foundation;
    std::unique_ptr<TStoreOptions> m_options;
    QHash<QString, QWidget *> m_controls;
    bool m_showing = false;
};

} // namespace norvik
