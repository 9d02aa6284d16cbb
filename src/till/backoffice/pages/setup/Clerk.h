#pragma once

#include "till/backoffice/data/ClerkSetup.h"
#include "till/screen/prompts/ChildForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace norvik {

class TDM;
class TIni;
class TStore;
class TillUi;

// "Clerk Setup": the clerks of the store over TClerkSetup. Book shows "SelectClerk" (ID_Clerks, one
// "code<tab>name" entry per clerk, "&New", "&Delete", "&Edit") or "EditClerk" (code, "Clerk Active",
// name, drawer, the option and report rights as ticked lists, "&OK", "&Cancel"). A click on a rights
// entry toggles it. With [Options] TouchScreen on, a click on the code asks "Enter Clerk ID" and on
// the name "Enter Clerk Name" (the stored-text rule) on the keyboard. A refused save (its box shown) stays on "EditClerk". Main thread.
class TfClerk : public TfKavChild {
    Q_OBJECT

public:
    TfClerk(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, std::function<QStringList()> Printers,
            QWidget *owner = nullptr);
    TfClerk(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, std::function<QStringList()> Printers, EmbedIn embed);

    void ShowChild() override;
    TClerkSetup &Clerks() { return m_clerks; }

    void CM_SelNewClick();
    void CM_SelEditClick();
    void CM_SelKillClick();
    void CM_ChngOKClick();
    void CM_ChngCancelClick();

    QStackedWidget *Book = nullptr;
    QListWidget *ID_Clerks = nullptr;
    QPushButton *CM_SelNew = nullptr;
    QPushButton *CM_SelKill = nullptr;
    QPushButton *CM_SelEdit = nullptr;
    QLineEdit *ID_Code = nullptr;
    QCheckBox *ID_Active = nullptr;
    QLineEdit *ID_Clerk = nullptr;
    QComboBox *ID_Drawer = nullptr;
    QListWidget *ID_Options = nullptr;
    QListWidget *ID_Reports = nullptr;
    QPushButton *CM_ChngOK = nullptr;
    QPushButton *CM_ChngCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void fillClerkList();
    void showClerk();
    QString selectedCode() const;
    static QString ticks(const QListWidget *List);
    static void setTicks(QListWidget *List, const QString &Ticks);

    TStore &m_store;
    TillUi &m_ui;
    TClerkSetup m_clerks;
};

} // namespace norvik
