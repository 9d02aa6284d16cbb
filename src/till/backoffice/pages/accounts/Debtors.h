#pragma once

#include "till/backoffice/toolkit/SetupPage.h"

#include <QHash>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace norvik {

class TRightGate;

class TIni;
class TLIni;
class TPosClerk;
class TPosDebtors;
class TRecordBinder;

// "Debtors": the charge-account customers of DEBTORS.DBF. As a setup page it browses (by short or
// trade name), edits, searches and carries the charge-account settings; stand-alone it is the
// chooser of the sale's debtor (SelectModal). Search conditions are contains-tests on the typed
// text taken literally (TTableCursor::FieldContains), never filter text. In the chooser the Edit
// tab is read-only unless the current clerk holds "Allow Debtor Functions", and insert and delete
// pass the sales form's rights gate with "Allow Create Account". Settings rows are written at once.
// Main thread.
class TfDebtors : public TSetupPage {
    Q_OBJECT

public:
    // The parts a debtor page works with; every object outlives the page. Gate: the sale engine's
    // permission gate (the sales form answers it), asked for a new or deleted account in the chooser.
    struct TParts {
        TDM &DM;
        const TStore &Store;
        TillUi &Ui;
        TIni &Ini;
        TLIni &LIni;
        TPosClerk &Clerk;
        TPosDebtors &Debtors;
        const TRightGate &Gate;
        // The data folder, where the template dialog starts.
        QString DataPath;
    };
    TfDebtors(const TParts &Parts, QWidget *owner = nullptr);
    TfDebtors(const TParts &Parts, EmbedIn embed);
    ~TfDebtors() override;

    enum TTab { tabBrowse, tabEdit, tabSearch, tabSettings };

    // The chooser: afterwards TPosDebtors holds the chosen debtor, or none when cancelled. With
    // CloseTable false DEBTORS stays open on the chosen debtor.
    void SelectModal(bool CloseTable);
    // Runs the page modally (QDialog::Accepted for Select); tests may replace it. Unset: exec().
    std::function<int(TfDebtors &)> RunModal;

    void ShowChild() override;
    void CloseChild() override;

    void btnSortClick(int Tag);
    void CM_FindClick();
    void CM_ClearClick();
    void CM_SelectClick();
    void CM_DoneClick();
    void ShowSettings(bool Show);

    TTableCursor &Cursor() const { return *m_cursor; }
    QLineEdit *Box(const QString &Field) const { return m_boxes.value(Field); }
    bool EditReadOnly() const { return m_readOnly; }

    QTabWidget *PC;
    QTableView *Grid;
    QPushButton *btnSortShortName, *btnSortTradeName;
    QLineEdit *ID_FShortName, *ID_FContact, *ID_FTradeName, *ID_FPhone;
    QPushButton *CM_Find, *CM_Clear;
    QWidget *ClosePanel;
    QPushButton *CM_Select, *CM_Done;
    TDbNavigator *Navigator;
    QCheckBox *ID_StopCredit;
    // Settings.
    QLabel *ID_CrystalWarning;
    QButtonGroup *ID_DeliveryDocket, *ID_InvDest;
    QCheckBox *chA4ToScreen, *ID_OptPrtBal, *chAllocateOldestInvoices;
    QLineEdit *ID_TemplateFile, *ID_optDebtChqName, *ID_OptDebtChqRec;
    QPushButton *ID_FAcc;
    QSpinBox *ID_InvCount;
    // The template dialog; tests may replace it. Unset: a non-native QFileDialog.
    std::function<QString(const QString &StartIn, const QString &Name)> ChooseTemplate;

protected:
    // Off a blank row (the one a packed table keeps) onto the first debtor with an account; a
    // table of blank rows stays where it is.
    void FirstRealRow();
    // The navigator's check before insert and delete (SilentAbort refuses the action).
    void beforeAction(int Action);

private:
    void build();
    QWidget *buildSettings();
    void loadSettings();
    void writeForInvoices();
    void ID_FAccClick();
    void setReadOnly(bool ReadOnly);
    void openTable();

    TParts m_parts;
    TTableCursor *m_cursor = nullptr;
    TRecordBinder *m_binder = nullptr;
    QHash<QString, QLineEdit *> m_boxes;
    bool m_choosing = false;
    bool m_readOnly = false;
    bool m_loading = false;
};

// The modal chooser over a page made for the one call.
void SelectDebtor(const TfDebtors::TParts &Parts, bool CloseTable, QWidget *owner = nullptr);

} // namespace norvik
