#pragma once

#include "ChildForm.h"
#include "core/base/LockSection.h"
#include "core/base/RxTx.h"

#include <QHash>
#include <QList>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTimer;

namespace norvik {

class TDM;
class TIni;
class TPosClerk;
class TStore;
class TillServer;
class TillUi;

// The clerk log-on screen of terminals that clerks share: one button per clerk signed on at the
// store, on a grid of slots on two pages ("Sales", "Non Sales"). The server keeps who sits where
// (CLERK ALL, ON and OFF), so every terminal of the store shows the same grid. A clerk taps their
// button to take the next sale, taps a free slot to sign on, or signs off. Main thread only.
// The grid's size and the sales option come from Ini, the store number from Store, known clerks
// from Clerk; requests go through Server, boxes through Ui. Dm holds the sales summary (null: no
// names listed, no sales shown). All outlive the screen.
class TfClerkLogOn : public TfKavChild {
    Q_OBJECT

public:
    static constexpr int FirstInterval = 150;
    static constexpr int RefreshInterval = 3000;

    TfClerkLogOn(TIni &Ini, TStore &Store, TPosClerk &Clerk, TillServer &Server, TillUi &Ui, TDM *Dm,
                 QWidget *owner = nullptr);
    ~TfClerkLogOn() override;

    // Shows the screen modally from the first page in normal mode; the code of the clerk tapped.
    QString SelectClerk();
    // What SelectClerk does before it shows the form: sign-on panel hidden, normal mode, no result,
    // the form fitted to the grid and the name list refilled from the sales-summary table.
    void Prepare();
    // Reloads the slots of the shown page from the server.
    void updatebuttons();

    // Event handlers.
    void ID_SalesClick();
    void CM_ClerkBtnClick(int Tag);
    void CM_LogOffClick(QObject *Sender);
    void CM_SignOnCancelClick();
    void CM_SignOnAcceptClick();
    void ID_PassInClick();
    void Timer1Timer();

    // One slot of the grid: the clerk code (empty: free), name and sales text.
    struct ClerkSlot {
        QString Code;
        QString Name;
        QString Sales;
    };
    const ClerkSlot &Slot(int Index) const { return m_slots.at(Index); }
    int SlotCount() const { return int(m_slots.size()); }
    int ColumnCount() const { return m_columns; }
    int RowCount() const { return m_rows; }
    bool LogOffMode() const { return m_logOff; }
    QString ChosenClerk() const { return m_chosen; }
    // The handlers' re-entrancy guard.
    TLockSection &HandlerLock() { return m_lock; }

    QTabBar *ID_ClkTab;
    QFrame *PanelClerk;
    QFrame *SignOnPanel;
    QComboBox *ID_ClerkName;
    // Each listed clerk's number, at the index of the name; never shown.
    QStringList ID_ClerkPass;
    QLineEdit *ID_PassIn;
    QPushButton *CM_SignOnCancel;
    QPushButton *CM_SignOnAccept;
    QPushButton *RzBitBtn1;
    QPushButton *btnLogOff;
    QPushButton *CM_LogOff;
    QLabel *Label2;
    QLabel *Label3;
    QList<QPushButton *> Buttons;
    QTimer *Timer1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void setMode(bool logOff);
    void showSignOn();
    void fillNames();
    void showCaption(int index);
    // The sales text of each clerk name (the category-5 rows of the sales summary).
    QHash<QString, QString> clerkSales();
    void send(const QString &line);
    bool knownClerk(const QString &code);
    QString store();

    TIni &m_ini;
    TStore &m_store;
    TPosClerk &m_clerk;
    TillServer &m_server;
    TillUi &m_ui;
    TDM *m_dm;
    int m_columns = 3;
    int m_rows = 5;
    QList<ClerkSlot> m_slots;
    bool m_logOff = false;
    int m_pressed = -1;
    QString m_chosen;
    TLockSection m_lock;
    TRxTx m_request;
};

} // namespace norvik
