#pragma once

#include "till/foundation/base/KavTypes.h"
#include "till/sale/values/RightGate.h"

#include <QString>
#include <functional>
#include <memory>

namespace norvik {

class TDM;
class TIni;
class TPosClerk;
class TStore;
class TfClerkLogOn;
class TillServer;
class TillUi;

// The sales screen's permission gate: protected actions ask for the clerk's own ID or a manager's ID
// on the masked keypad (what is typed is never logged). Main thread only.
class TClerkGate {
public:
    // Clerk is the current clerk, Ini holds Options:SimpleClerk; the clerk log-on screen is built
    // over them with Store, Server, Ui and Dm (see TfClerkLogOn). All outlive the gate.
    TClerkGate(TPosClerk &Clerk, TIni &Ini, TStore &Store, TillServer &Server, TillUi &Ui, TDM *Dm);
    ~TClerkGate();
    TClerkGate(const TClerkGate &) = delete;
    TClerkGate &operator=(const TClerkGate &) = delete;

    // The permission gate's question (OnClerkPassword) on the masked keypad: held, "Enter Clerk ID"
    // (the clerk's own ID; a manager's ID allows too, as another's); not held, "Enter Manager ID".
    // The gate has decided that it is asked. A wrong ID is logged (not what was typed) and calls
    // ShowStatus(msPassword); without the right and without a manager's ID one box «Contact Store
    // Manager» says why: RightMissing(Request.Caption()); none for the drawer's rights (Allow Open
    // Drawer, Allow Cash Paid Out), whose operations say why themselves.
    TRightAnswer CheckClerkRight(const TRightRequest &Request);
    static constexpr const char *RightMissingText =
        "The clerk that is logged on does not have the right to do this: a manager's ID is needed.";
    // RightMissingText, naming Right when given.
    static QString RightMissing(const QString &Right);
    // The gate's question for a manager's ID (OnManagerPassword), "Enter Manager ID": allowed when
    // the trimmed entry is not blank and a manager's code. Escape or Cancel on the keypad ends the
    // gate as refused, without the password message. An ID typed that is not a manager's gets the
    // box RightMissing(Request.Caption()) «Contact Store Manager».
    TRightAnswer AskManagerID(const TRightRequest &Request);
    // Asks for a clerk until one is current: Options:SimpleClerk off → SelectClerk (the log-on
    // screen), on → the masked keypad "Enter Clerk ID", asked again after an unknown code. Makes it
    // current (a new log-on: the gate asks its own ID again). Returns false only when SelectClerk gives an empty code
    // (program ending), when the program is ending, or when Escape gives up the keypad while a clerk
    // is current (that clerk stays).
    bool AskClerk();
    std::function<void(TStatMsg)> ShowStatus;       // the sales form's status line; unset: nothing shown
    std::function<QString()> SelectClerk;           // the clerk log-on screen's pick; unset: TfClerkLogOn

private:
    bool simpleClerk() const;
    void refuse();
    QString selectClerk();

    TPosClerk &m_clerk;
    TIni &m_ini;
    TStore &m_store;
    TillServer &m_server;
    TillUi &m_ui;
    TDM *m_dm;
    std::unique_ptr<TfClerkLogOn> m_logOn;
};

} // namespace norvik
