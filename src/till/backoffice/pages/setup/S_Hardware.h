#pragma once

#include "till/backoffice/data/cursor/SettingRows.h"
#include "till/backoffice/hardware/Hardware.h"
#include "till/screen/prompts/ChildForm.h"

#include <QComboBox>
#include <QHash>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace norvik {

class TEditPrompts;
class TStore;

// A device's port list: opening the drop-down first runs OnPopup (which refills it).
class TPortCombo : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    std::function<void()> OnPopup;
    void showPopup() override;
};

// "Hardware Setup Options": the ports, devices and printers of this terminal over THardware, in the
// tabs "Printer Driver", "Comms Ports", "Receipt Printer", "Kitchen Printers", "All Printers",
// "Cash Drawers", "Scanner" and "Rear Display". Every control carries its name (ID_..., CM_...) as
// object name and its caption as accessible name. ShowChild loads (on "All Printers", notebook
// "New"); CloseChild saves, a refused save (its box shown) keeps the page open. The printer
// description of the "Com"/"Lpt" pages is taken when its editing ends (Enter, leaving the box, or
// the keyboard's answer on a touch-screen store). Main thread.
class TfHardware : public TfKavChild, public TSettingRowsPage {
    Q_OBJECT

public:
    TfHardware(THardware::Parts Parts, QWidget *owner = nullptr);
    TfHardware(THardware::Parts Parts, EmbedIn embed);
    ~TfHardware() override;

    THardware &Hardware() { return m_hw; }
    const TSettingRows &SettingRows() const override { return m_hw.Rows(); }
    QWidget *Control(const QString &Name) const { return m_controls.value(Name); }

    void ShowChild() override;
    void CloseChild() override;

    // Shows the tab of that caption (the tab change refreshes as a click does).
    void ShowTab(const QString &Caption);

    QTabWidget *Pages1 = nullptr;
    QStackedWidget *ID_Driver = nullptr;
    QTableWidget *PrinterGrid = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildSetting(const QString &Name, QWidget *Parent);
    TPortCombo *buildDevice(THardware::Device D, const QString &Name, QWidget *Parent);
    QWidget *buildDriverPage(const QString &Page);
    void add(const QString &Name, QWidget *W, const QString &Caption = {});
    void refresh();
    void tabChanged(int Index);
    void guarded(const char *Where, const std::function<void()> &Action);
    void editDriver(const QString &Field, const QString &Value);

    const TStore &m_store;
    TillUi &m_ui;
    THardware m_hw;
    std::unique_ptr<TEditPrompts> m_prompts;
    QHash<QString, QWidget *> m_controls;
    QHash<int, TPortCombo *> m_deviceLists;
    bool m_showing = false;
};

} // namespace norvik
