#pragma once

#include <QString>
#include <functional>

namespace norvik {

class TPosMain;
class TSell;

// The sale controller's table operations: parked sales and their transfer files, the kitchen, the
// end-of-sale (hospitality) cycle, general sales parked by name and the electronic journal. Holds
// the controller by reference (it outlives this object); the seams and state these operations use
// are the controller's (Collaborators(), SaveTableDepth, SuspendFileName, ...). Failures
// are as the controller's own operations report them: a required event unassigned or a part missing
// throws AssertionFailure naming it. Main thread only.
class TTableActions {
public:
    explicit TTableActions(TPosMain &Controller);
    TTableActions(const TTableActions &) = delete;
    TTableActions &operator=(const TTableActions &) = delete;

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
    // The sale (its identity) whose last kitchen run left items unsent; 0: none.
    quint64 m_kitchenFailed = 0;
    bool kitchenFailedHere() const;
};

} // namespace norvik
