#pragma once

#include "SaleDataSource.h"

#include "core/base/ClerkRights.h"

#include <QString>

#include <cstdint>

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
    // Whether the clerk holds the option right (its position in ClerkRights::Options); false before
    // any clerk. Confirm is held by every clerk.
    bool Has(TClerkRight Right) const;
    // Whether the clerk holds the report right (its position in ClerkRights::Reports): true too when
    // the report string is shorter (a string an older version wrote); false before any clerk.
    bool Has(TReportRight Right) const;
    // Options:SimpleClerk: clerks sign on by ID alone, and the permission gate takes the current
    // clerk's own ID as known.
    bool SimpleClerk() const;
    // The current log-on of this clerk object: counts the non-blank SetClerk calls; 0 while no
    // clerk is current. A copy, or a clerk put back by assignment, keeps the count it had.
    std::uint64_t Turn() const { return Number.trimmed().isEmpty() ? 0 : m_turns; }

    // True once a non-blank SetClerk has succeeded.
    bool HasHadClerk() const { return m_hadClerk; }

    QString Number;
    QString ReportRights;
    QString OptionRights;
    QString FoundName;
    QString ShortNumber;
    QString Name;

private:
    bool rightAt(const QString &Rights, int N) const;
    TDM &dm() const;
    TIni &ini() const;
    TStore &store() const;

    // Pointers, never null, so that a clerk can be saved and put back by assignment.
    SaleDataSource m_data;
    TIni *m_ini;
    TStore *m_store;
    bool m_hadClerk = false;
    std::uint64_t m_turns = 0;
};

// The program's current clerk, made by the sale engine's globals; null before and after.

} // namespace norvik
