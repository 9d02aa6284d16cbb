#pragma once

#include "till/backoffice/data/PaymentSettings.h"
#include "till/screen/prompts/ChildForm.h"

#include <QHash>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QTabWidget;

namespace norvik {

class TDM;
class TEditPrompts;
class TIni;
class TStore;
class TillUi;

// "Payment Settings": tenders, receipt counts, surcharges, the six cards, the room-charge link and
// the EFTPOS merchant id over TPaymentSettings, in the tabs "Room Charge", "Payment / Money",
// "EFTPOS" and "Credit Cards". Every control carries its TPaymentSettings name as object name and its
// caption as accessible name. ShowChild loads; CloseChild saves, and a refused save (its box shown)
// keeps the page open. The "Hirum Configuration" group shows only while "Hirum" is chosen; the
// path box is read-only and chosen by a folder dialog (at most 30 characters); card minimums and
// surcharge amounts ask on the keyboard for money or percent; with [Options] TouchScreen on, the
// text and number boxes ask too ("Enter String", "Enter Number"). The "Room Charge" receipts box has
// no key and is shown disabled. Main thread.
class TfS_Payments : public TfKavChild, public TSettingRowsPage {
    Q_OBJECT

public:
    TfS_Payments(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TfS_Payments(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TfS_Payments() override;

    TPaymentSettings &Settings() { return m_settings; }
    const TSettingRows &SettingRows() const override { return m_settings.Rows(); }
    QWidget *Control(const QString &Name) const { return m_controls.value(Name); }

    void ShowChild() override;
    void CloseChild() override;

    // The folder dialog's answer (tests set it; unset: the dialog).
    std::function<QString(const QString &Folder)> ChooseFolder;

    QTabWidget *Pages = nullptr;
    QGroupBox *HirumGroup = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *makeControl(const QString &Name, QWidget *Parent);
    void showAll();
    void store(const QString &Name, const QString &Value);
    void amountClick(const QString &Name);

    TillUi &m_ui;
    TPaymentSettings m_settings;
    std::unique_ptr<TEditPrompts> m_prompts;
    QHash<QString, QWidget *> m_controls;
    bool m_showing = false;
};

} // namespace norvik
