#pragma once

#include "SaleDataSource.h"

#include <QString>

namespace norvik {

class TDM;
class TIni;
class TStore;

// The till's current clerk: code, name, cash drawer and the two rights strings. Clerks are the
// category "5" rows of the store's sales-summary table; their rights live in the shared settings
// store under the store number and the padded code. Until a clerk has been made current every
// right answers false. Main thread only.
class TPosClerk {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavClerk";

    // The clerk table is read from the data module once it is open.
    TPosClerk(SaleDataSource data, TIni &ini, TStore &store);

    // Makes the clerk Code current (first 5 characters, padded on the left to 5); a blank code ends
    // the current clerk's turn and keeps the rights strings. Throws EClerk when no row has the code.
    void SetClerk(const QString &Code);
    // The current clerk's number as every journal row stores it: 5 characters, padded on the left
    // with blanks ("    7"); empty without a clerk. Readers compare it trimmed, since rows of
    // older versions hold it trimmed.
    QString GetClerkNumber() const;
    // DESCRIP of the first clerk row whose trimmed NUMBR equals Code trimmed and upper-cased.
    QString GetClerkName(const QString &Code);
    // True when a clerk row's trimmed NUMBR equals Code trimmed exactly; keeps its name in FoundName.
    bool FindClerk(const QString &Code);
    // A clerk row with that code exists and its own option right 15 ("Manager") is set.
    bool IsManagerCode(const QString &Code);
    // P4 of the current clerk's row, else the terminal's drawer.
    QString GetDrawer();
    // True beyond the report string; false before any clerk.
    bool HasReportRight(int N) const;

    // Option rights 1-20, in the order of the clerk setup page.
    bool IsTraining() const { return option(1); }
    bool AllowPriceChange() const { return option(2); }
    bool AllowDiscounts() const { return option(3); }
    bool AllowCashPaidOut() const { return option(5); }
    bool CompulsoryTender() const { return option(6); }
    bool AllowAccountOverride() const { return option(7); }
    bool AllowCreateAccount() const { return option(8); }
    bool AllowModifySale() const { return option(9); }
    bool AllowItemDeleteBeforeSuspend() const { return option(10); }
    bool AllowItemDeleteAfterSuspend() const { return option(11); }
    bool AllowCancelSale() const { return option(12); }
    bool AllowExitSaleScreen() const { return option(13); }
    bool AllowRefundMode() const { return option(14); }
    bool IsManager() const { return option(15); }
    bool AllowOpenDrawer() const { return option(16); }
    bool AllowDebtorFunctions() const { return option(17); }
    bool AllowPriceLevelChange() const { return option(18); }
    bool AllowDebtorSale() const { return option(19); }
    bool AllowDebtorPayments() const { return option(20); }
    // Report right 10.
    bool AllowPrintJournal() const;

    // True once a non-blank SetClerk has succeeded.
    bool HasHadClerk() const { return m_hadClerk; }

    QString Number;
    QString ReportRights;
    QString OptionRights;
    QString FoundName;
    QString ShortNumber;
    QString Name;

private:
    bool option(int N) const;
    bool rightAt(const QString &Rights, int N) const;
    TDM &dm() const;
    TIni &ini() const;
    TStore &store() const;

    // Pointers, never null, so that a clerk can be saved and put back by assignment.
    SaleDataSource m_data;
    TIni *m_ini;
    TStore *m_store;
    bool m_hadClerk = false;
};

// The program's current clerk, made by the sale engine's globals; null before and after.

} // namespace norvik
