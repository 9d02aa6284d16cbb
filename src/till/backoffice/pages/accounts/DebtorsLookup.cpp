/*
 * Turns the debtor page into a modal lookup by reusing its widgets, cursor and handlers with a
 * different start, delete check and close. Execute opens the cursor itself, picks the first tab
 * from the clerk's right and the till's debtor, and closes the table when the dialog ends. The
 * dialog result is ignored, because nothing is chosen here.
 */
#include "DebtorsLookup.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/values/RightGate.h"

#include <QPushButton>
#include <QTabWidget>

namespace norvik {

TfrmDebtorsLookup::TfrmDebtorsLookup(const TParts &Parts, QWidget *owner)
    : TfDebtors(Parts, owner), m_lookupParts(Parts)
{
    setObjectName(QStringLiteral("frmDebtorsLookup"));
    setWindowTitle(QStringLiteral("Debtor Lookup"));
    CM_Done->hide();
    CM_Select->setText(QStringLiteral("&Done"));
    PC->setCurrentIndex(tabEdit);
    // Replaces the handler the base constructor installed; lookupBeforeAction has to call
    // beforeAction itself to keep the insert checks.
    Navigator->BeforeAction = [this](TDbNavigator::Action Action) { lookupBeforeAction(int(Action)); };
}

void TfrmDebtorsLookup::lookupBeforeAction(int Action)
{
    // Asked here because beforeAction consults the gate for a delete only while SelectModal is
    // running.
    if (TDbNavigator::Action(Action) == TDbNavigator::Action::Delete &&
        !TPosDebtors::MayDeleteAccount(m_lookupParts.Gate, m_lookupParts.Clerk, TAsk::HolderEachTime))
        throw SilentAbort();
    beforeAction(Action);
}

void TfrmDebtorsLookup::Execute()
{
    ShowSettings(false);
    TTableCursor &c = Cursor();
    c.Open(DM().tDebtors, QStringLiteral("SHRTNME"));
    FirstRealRow();
    Navigator->UpdateButtons();
    const bool mayEdit = m_lookupParts.Clerk.Has(TClerkRight::DebtorFunctions);
    PC->setTabEnabled(tabEdit, mayEdit);
    // The current debtor's row, found by its trimmed account as a value.
    const QString current = m_lookupParts.Debtors.Account.trimmed().toUpper();
    const bool found = !current.isEmpty() && c.Locate([current](const TTableCursor::RowReader &Row) {
        return Row(QStringLiteral("ACCOUNTNUM")).trimmed().toUpper() == current;
    });
    PC->setCurrentIndex(!found ? tabSearch : mayEdit ? tabEdit : tabBrowse);
    try {
        if (RunModal)
            RunModal(*this);
        else
            exec();
    } catch (...) {
        // The table is closed on a failure too, before the exception goes on.
        c.Close();
        throw;
    }
    c.Close();
}

void DebtorLookup(const TfDebtors::TParts &Parts, QWidget *owner)
{
    TfrmDebtorsLookup form(Parts, owner);
    form.Execute();
}

} // namespace norvik
