#pragma once

#include <QString>
#include <functional>

namespace norvik {

class TPosMain;
class TSell;

// The sale controller's table operations: parked sales and their transfer files, the kitchen, the
// end-of-sale (hospitality) cycle, general sales parked by name and the electronic journal, with the
// state of the table in use. Holds the controller by reference (it outlives this object); the seams
// these operations use are the controller's collaborators (Collaborators()). Failures are as the
// controller's own operations report them: a required event unassigned or a part missing throws
// AssertionFailure naming it. Main thread only.
class TTableActions {
public:
    explicit TTableActions(TPosMain &Controller);
    TTableActions(const TTableActions &) = delete;
    TTableActions &operator=(const TTableActions &) = delete;

    // The table in use.
    // The transfer file in the table folder that holds the sale on screen (empty: none). A resume
    // sets it; UseSuspendFile names one as a resume would. ForgetSuspendFile leaves the file where it
    // is, DropSuspendFile removes it as well.
    const QString &SuspendFileName() const { return m_suspendFileName; }
    void UseSuspendFile(const QString &File) { m_suspendFileName = File; }
    void ForgetSuspendFile() { m_suspendFileName.clear(); }
    void DropSuspendFile();
    // A bistro table: its orders are paid as they are taken and added to the table (BISTRO ADD),
    // not read back on a resume; they go to the kitchen when the bistro sale is complete.
    bool BistroTable() const { return m_bistroTable; }
    void SetBistroTable(bool Bistro) { m_bistroTable = Bistro; }
    // The table in use was resumed without lines or part payments (a bistro order may start).
    bool FreshTable() const { return m_freshTable; }
    // The table plan closed after an action on a table (kitchen, bill, pay), not a choice; the
    // hospitality cycle clears the mark before each plan it opens.
    bool TableActionDone() const { return m_tableActionDone; }
    void NoteTableAction() { m_tableActionDone = true; }
    // The last resume left the sale without lines; the suspend/resume button started the cycle; the
    // name of the general sale on screen (empty: none, the journal then asks for a park).
    bool EmptyAfterResume() const { return m_emptyAfterResume; }
    bool FromSuspendButton() const { return m_fromSuspendButton; }
    const QString &GeneralSaleName() const { return m_generalSaleName; }
    // How deep SaveTable runs inside itself (1 while it runs; a second is refused).
    int SaveTableDepth() const { return m_saveTableDepth; }

    // Tables and parked sales (TableOps.cpp).
    // The current sale to and from the transfer file SuspendFileName in the table folder.
    void WriteSuspendFile();
    void ReadSuspendFile(bool Append);
    bool ResumeTable(bool AskPrompts, bool AskSeat);
    bool SuspendTable();
    void ClearTable();
    // A bistro sale is complete: Table's paid orders are resumed without prompts (their covers and
    // shopper went with the first payment, nothing of them is booked again), sent to the kitchen and
    // the table released. False (the table left as it is) when it could not be resumed.
    bool CompleteBistroSale(const QString &Table);
    void SetTableCustomer(const QString &Text);
    // DoSaveTable guarded against running inside itself. Without a table name a sale with lines or
    // part payments is not saved and stays as it is ("Nothing Saved"), false; an empty one gives true.
    bool SaveTable(const QString &Caller);
    bool DoSaveTable();
    // The kitchen-cancellation sale's dockets, then the sale's kitchen items not yet sent; a run that
    // left items unsent is tried once more when the server answers again meanwhile (its box was up
    // while the server came back). PrintBill: a table's bill after dockets that went out.
    void SendToKitchen(bool PrintBill);
    // Whether a kitchen item of Sale is not yet sent (a line of a kitchen-flagged item, or a line
    // belonging to one, whose quantity sent differs from its quantity).
    static bool KitchenUnsent(const TSell &Sale);
    // When a kitchen run of the sale on screen left items unsent (SendToKitchen): they go out now,
    // while the server answers (before the sale's payment is booked). True when nothing is left
    // unsent.
    bool SendUnsentKitchen();
    // Those items of a paid sale still unsent are kept with the kitchen-cancellation sale and
    // marked sent on the sale; they go out with the next kitchen run or when the server answers
    // again (SendKept).
    void KeepUnsentKitchen();
    // The kitchen-cancellation sale (the kept items) goes out; true when none are left.
    bool KeptKitchenOut();
    // Kept's dockets through Print; Kept is emptied once they went out with nothing of it left
    // unsent. True when empty.
    static bool SendKept(TSell &Kept, const std::function<bool(TSell &Sale, bool Reprint)> &Print);

    // A general sale parked under a name (the frequent shopper's account first, else asked) and
    // resumed by name (GeneralSales.cpp).
    void SuspendGeneral(bool CallHospitalityDone, QString &Name);
    void ResumeGeneralSale();
    // The sales form's suspend/resume button.
    void SuspendResumeButton();

    // The end-of-sale cycle (Hospitality.cpp): saves the sale to its table, starts a new one, signs
    // a clerk on and resumes the next table, as the outlet mode says. Caller names the operation.
    void HospitalityDone(const QString &Caller);
    void ChangeClerk();
    // Asks the seat for the next lines when Ask is set and the outlet asks seats.
    void AskSeat(bool Ask);

    // The electronic journal, opened with the sale parked around it. Needs the clerk's print-journal
    // right (the permission gate, OnClerkPassword). A sale with lines on "OTC" shows msOTCSave; one
    // without a table or general name asks to be suspended first; a park that fails leaves the sale
    // as it was and asks the same. True when the journal was shown.
    bool ElectronicJournal();

    TPosMain &Main;

private:
    QString m_suspendFileName;
    bool m_bistroTable = false;
    bool m_freshTable = false;
    bool m_tableActionDone = false;
    bool m_emptyAfterResume = false;
    bool m_fromSuspendButton = false;
    QString m_generalSaleName;
    int m_saveTableDepth = 0;
    // The sale (its identity) whose last kitchen run left items unsent; 0: none.
    quint64 m_kitchenFailed = 0;
    bool kitchenFailedHere() const;
};

} // namespace norvik
