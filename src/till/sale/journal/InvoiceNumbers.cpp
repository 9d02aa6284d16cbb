/*
 * Hands a charge sale its invoice number and moves the setup row on to the one after it. The setup
 * row is locked before its number is read and released after the new value is posted, so terminals
 * that come through here take turns. The search for a free number knows no tables: it asks a
 * predicate, which TakeInvoiceNumber fills with an index lookup.
 */
#include "InvoiceNumbers.h"

#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

InvoiceNumber InvoiceNumber::Allocate(int Start, const std::function<bool(int)> &Taken)
{
    int n = Start < 0 || Start > Largest ? 1 : Start;
    // 0 is given out once when the setup row holds it; the round itself runs over 1 .. Largest.
    if (n == 0) {
        if (!Taken(0))
            return {0, 1};
        n = 1;
    }
    // Coming back to this number means the round is complete, which ends the search when nothing
    // is free.
    const int first = n;
    while (Taken(n)) {
        n = After(n);
        if (n == first)
            throw NoFreeInvoiceNumber();
    }
    return {n, After(n)};
}

} // namespace norvik

namespace norvik {

namespace {

// Opens a table for the scope and closes it again however the scope ends.
class OpenTable {
public:
    explicit OpenTable(TDbfDataSet &Table) : m_table(Table) { m_table.Open(); }
    ~OpenTable() { m_table.Close(); }
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;

private:
    TDbfDataSet &m_table;
};

} // namespace

InvoiceNumber TakeInvoiceNumber(TDM &Dm, TillUi &Ui)
{
    TDbfDataSet &setup = Dm.tO7Setup;
    InvoiceNumber taken;
    {
        OpenTable setupOpen(setup);
        setup.First();
        if (!Dm.RLock(setup))
            throw InvoiceNumberInUse();
        dbf::DbfTable &t = setup.Table().table();
        // Noted while the row is current, so that both ways out unlock the row that was locked.
        const std::uint32_t row = t.recNo();
        try {
            const qint64 start = setup.AsInteger(QStringLiteral("NEXTINV"));
            {
                TDbfDataSet &invoices = Dm.tInvHead;
                invoices.SetIndexName(QStringLiteral("INVNUMHD"));
                OpenTable invoicesOpen(invoices);
                taken = InvoiceNumber::Allocate(start < 0 || start > InvoiceNumber::Largest ? 1 : int(start), [&](int n) { return invoices.FindKey(QString::number(n)); });
            }
            setup.Edit();
            setup.SetAsInteger(QStringLiteral("NEXTINV"), taken.Next);
            setup.Post();
        } catch (...) {
            if (setup.Editing())
                setup.Cancel();
            t.unlockRecord(row);
            throw;
        }
        t.unlockRecord(row);
    }
    // Shown once the lock is released and the table closed, so no terminal waits on the dialog.
    if (taken.Reset())
        Ui.MessageOk(QStringLiteral("Next Invoice number has been reset to 1."), QStringLiteral("Invoice Information"));
    return taken;
}

} // namespace norvik
