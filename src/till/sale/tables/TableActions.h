#pragma once

#include <QString>

namespace norvik {

class TPosMain;

// The sale controller's table operations: parked sales and their transfer files, the kitchen, the
// end-of-sale (hospitality) cycle, general sales parked by name and the electronic journal. Holds
// the controller by reference (it outlives this object); the seams and state these operations use
// are the controller's (ParkSeams, JournalSeams, SaveTableDepth, SuspendFileName, ...). Failures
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
    void SendToKitchen(bool PrintBill);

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
};

} // namespace norvik
