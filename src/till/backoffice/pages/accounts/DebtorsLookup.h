#pragma once

#include "Debtors.h"

namespace norvik {

// «Debtor Lookup»: the debtors page as the sales screen's lookup of charge-account customers. It
// browses and searches like the page; its Edit tab opens only for a clerk holding "Allow Debtor
// Functions"; insert is the page's (gate with "Allow Create Account", unique account number) and
// delete also passes the sales form's rights gate with "Allow Create Account" (the data module
// still refuses a debtor with a balance). "&Done" posts pending edits and closes; the till's
// current debtor is not changed. Main thread.
class TfrmDebtorsLookup : public TfDebtors {
public:
    explicit TfrmDebtorsLookup(const TParts &Parts, QWidget *owner = nullptr);

    // DEBTORS by short name on the current debtor's row (Edit tab) or on the Search tab when the
    // till has none, shown modally (RunModal when set), then closed.
    void Execute();

private:
    void lookupBeforeAction(int Action);

    TParts m_lookupParts;
};

// The sales screen's "Debtor Browse": the lookup made for the one call.
void DebtorLookup(const TfDebtors::TParts &Parts, QWidget *owner = nullptr);

} // namespace norvik
