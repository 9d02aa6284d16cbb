#pragma once

#include "core/base/ClerkRights.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace norvik {

class TDM;
class TIni;
class TStore;
class TillUi;

// What the clerk setup page does, without windows. Clerks are the CATEG "5" rows of the store's
// sales summary (TRSUM): NUMBR the code padded with blanks to 5, DESCRIP the name, ACTIVE, P4 the
// drawer's printer (blank: the terminal's). Their report and option rights are "0"/"1" strings of
// the shared store under [ClerkR]/[ClerkS], key store number + padded code.
//
// A code is a whole number 1..99999; SetCode keeps anything else as no code. List shows the clerks
// with such a code, in table order. New loads the empty code's rights with "Manager" unticked;
// Edit loads a listed clerk. Save refuses a missing code or name ("The clerk needs a Code and a Name
// to be valid." «Please Try Again»), a code in use («Please Try Another Code») and a name the
// stored-text rule refuses; it writes the row through a table cursor (locked and re-read, so totals
// booked meanwhile stay; only CATEG, NUMBR, DESCRIP, ACTIVE, P4) and both rights strings under the
// saved code. Delete refuses a clerk with any unreported day, week, month or year figure; a row in
// use at another terminal is the cursor's box and nothing changes. Main thread.
class TClerkSetup {
public:
    struct Clerk {
        QString Code;
        QString Name;
        bool Active = true;
    };

    static constexpr const char *InvalidText = "The clerk needs a Code and a Name to be valid.";
    static constexpr const char *InvalidCaption = "Please Try Again";
    static constexpr const char *SameCodeText = "This clerk has the same code as one that already exists.";
    static constexpr const char *SameCodeCaption = "Please Try Another Code";
    static constexpr const char *UnreportedText = "Clerk has unreported sales.";
    static constexpr const char *UnreportedCaption = "Clerk Delete not possible";
    static constexpr int NameLength = 20;
    // Position of "Manager" in the option rights (1-based).
    static constexpr int ManagerRight = ClerkRights::ManagerOption;
    static const QStringList &ReportNames();
    static const QStringList &OptionNames();

    // Printers: the print server's printer list ("<name> <description>").
    TClerkSetup(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, std::function<QStringList()> Printers);

    // The clerks with a valid code, in table order.
    std::vector<Clerk> List();
    // "Default" first, then the printers, those beginning with "S" left out.
    QStringList DrawerList() const;
    // The report list's entries: 2..7 named after the first report definitions of REPORTS.DBF.
    QStringList ReportEntries();

    void New();
    // False (nothing changes) when no listed clerk has Code.
    bool Edit(const QString &Code);
    bool Editing() const { return !m_editing.isEmpty(); }

    QString Code() const { return m_code; }
    // Blanks dropped; not a whole number from 1 to 99999: no code.
    void SetCode(const QString &Text);
    QString Name() const { return m_name; }
    // Throws std::invalid_argument for a name longer than the box.
    void SetName(const QString &Text);
    bool Active() const { return m_active; }
    void SetActive(bool On) { m_active = On; }
    // The drawer list's entry shown.
    QString Drawer() const { return m_drawer; }
    // Throws std::invalid_argument for an entry not in DrawerList.
    void SetDrawer(const QString &Entry);
    // One "0"/"1" per entry; Set throws std::invalid_argument for another length or character.
    QString Reports() const { return m_reports; }
    void SetReports(const QString &Ticks);
    QString Options() const { return m_options; }
    void SetOptions(const QString &Ticks);

    // True when stored (the list then shows it).
    bool Save();
    // True when deleted; false after its box.
    bool Delete(const QString &Code);

    // The rights key of a code (ClerkRights::Key under the terminal's store).
    QString RightsKey(const QString &Code);
    // A code as the page reads it: blanks dropped, a whole number 1..99999, else empty.
    static QString ValidCode(const QString &Text);

private:
    bool codeUsed(const QString &Code);
    void loadRights(const QString &Code, bool Fresh);

    TDM &m_dm;
    TIni &m_ini;
    TStore &m_store;
    TillUi &m_ui;
    std::function<QStringList()> m_printers;
    // Code of the clerk being edited (empty: a new one).
    QString m_editing;
    QString m_code;
    QString m_name;
    bool m_active = true;
    QString m_drawer;
    QString m_reports;
    QString m_options;
};

} // namespace norvik
