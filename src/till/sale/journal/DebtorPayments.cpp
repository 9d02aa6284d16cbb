// A debtor's payment against open invoices, booked as an entry of the finalisation journal: the
// sales-summary rows, the "PAY" header, the debtor's balance, the invoices in the owing index's
// order, the payment log, the payment row of the invoices, the banking row and the cheque details,
// then the debtor receipt. Each step runs between its begin and done records; a resume finds the
// appended rows after the record counts journalled before their appends.
#include "SaleFinalise.h"

#include "core/base/Cp1252.h"
#include "dbf/DbfTable.h"
#include "KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/PosMoney.h"
#include "schema/FieldValues.h"
#include "schema/SalesSummary.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/base/DebtorAccount.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/VardoBI.h"

#include <QDir>

namespace norvik {

namespace {

using V = BookingWriter;

// Text fields come padded with spaces to their width, so "INV" may arrive as "INV  ". Just the
// trailing spaces go; an empty or all-blank text ends as an empty string.
std::string payTrimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The tender kind's row (named as the sales name it, so that one row keeps one description) and
// the method text.
struct TenderKind {
    TrSumEntry Row;
    // Besides being written to the invoice and banking rows, this text steers the booking: "Cash"
    // brings in the rounding in step 1, and "Cheq" lets step 10 store the cheque details.
    const char *Method;
};

// The first tender kind that holds takes the whole amount.
TenderKind tenderKindOf(const TPosMoney &M)
{
    // The order of the tests decides for mixed tenders: with 20.00 in cash and 80.00 on a card,
    // the whole payment goes to the cash row.
    if (!M.CashAmount().isZero())
        return {trsum::CashInDrawer, "Cash"};
    Currency cards;
    // Card numbers start at 1, and the cards are added up before the test, so a payment split over
    // several cards still counts as one card tender.
    for (int n = 1; n <= TenderCatalogue::CardCount; ++n)
        cards += M.Amount(*TenderCatalogue::ByCard(n));
    if (!cards.isZero())
        return {trsum::CreditCards, "Cred"};
    if (!M.Amount(TenderCatalogue::Get("CHEQUE")).isZero())
        return {trsum::ChequeInDrawer, "Cheq"};
    // Also the answer when none of the tenders above holds an amount; no voucher amount is looked
    // at.
    return {trsum::VouchersRedeemed, "Vouch"};
}

// The invoice list is text such as "1001:57,1002:63", each part an invoice number and its record
// number.
const QString InvoicesValue = QStringLiteral("pay.invoices");
const QString BalanceValue = QStringLiteral("pay.balance");
// N is the invoice's position in the journalled list, not its number. The value is a raw currency
// amount, "0" for nothing taken or "skip" for an invoice passed over; it stays empty when the
// money had run out before its turn.
QString appliedValue(int N) { return QStringLiteral("pay.applied.%1").arg(N); }

} // namespace

void TCalc::WritePaymentHead(const BookingWriter::Values &Fields)
{
    writeHead(Fields, true);
}

// The steps hand results on through the journalled values, not through local variables, so that a
// resumed run can work from what an earlier run decided. Anything a later step needs from an
// earlier one must therefore go through put.
void SaleFinaliser::runDebtorPayment(const SaleSnapshot::Fields &Snapshot, Currency Amount)
{
    const QString account = Snapshot.value(QStringLiteral("pay.account")).trimmed();
    const QString shortName = Snapshot.value(QStringLiteral("pay.shortname"));
    const QString name = Snapshot.value(QStringLiteral("pay.name"));
    const QString docket = m_sale->State().GetDocketNo();
    // Date and time come from the sale, not from the clock, so every row of the payment carries
    // the same day even when steps are run again later.
    const QDateTime when = m_sale->State().GetSaleDateTime();
    const QString today = fields::dateText(when.date());
    const QString store = m_store.GetStoreNumber();
    const QString clerk = m_sale->Clerk.GetClerkNumber();
    // Two forms of the account are in use: the trimmed one for seeking the debtor and for
    // messages, the padded one for the CUSTOMER fields and for matching invoices.
    const QString invAccount = DebtorAccount::Padded(account);
    const TenderKind kind = tenderKindOf(m_sale->Money);
    const QString method = QLatin1String(kind.Method);
    const Currency one = Currency::fromInt(1);
    TDM &d = m_dm;
    // The payment's journalled values: those of a run cut off, then those written here.
    auto values = FinaliseJournal::Values(m_records);
    // Writes to the journal and to the map read at the start. Without the second, later steps of
    // the same run would not see the value.
    const auto put = [&](const QString &Name, const QString &Text, bool Sync = false) {
        value(Name, Text, Sync);
        values.insert(Name, Text);
    };

    m_calc.WithTrSum(QStringLiteral("PostPayment"), [&] {
        step(QStringLiteral("1"), [&] {
            // Cash goes into the drawer as taken: the amount with its cash rounding, which is
            // counted as a sale's is.
            const Currency rounding = method == QLatin1String("Cash") ? m_sale->Money.GetRounding() : Currency();
            // AddTrSum names no row: it adds to the one found or added just before, so each pair
            // of calls must stay together. For 10.02 paid in cash with a rounding of -0.02, the
            // drawer row gets 10.00, the payments row 10.02 and the rounding row -0.02, so that
            // drawer equals payments plus rounding.
            m_calc.FindOrAddTrSum(kind.Row);
            m_calc.AddTrSum(Amount + rounding, one);
            m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("94"), QStringLiteral("Debtor Payments"));
            m_calc.AddTrSum(Amount, one);
            if (!rounding.isZero()) {
                m_calc.FindOrAddTrSum(trsum::Rounding);
                m_calc.AddTrSum(rounding, one);
            }
        });
    });

    step(QStringLiteral("2"), [&] {
        // The header is looked for by its docket number, so a run cut off after writing it does
        // not add a second one.
        if (m_resuming && rowsOf(d.tPosHead, QStringLiteral("NUMBER"), docket, &VardoBI::ExportPosHead) > 0)
            return;
        // The header names the account as the customer's row holds it, as a charge sale's does.
        QString storedAccount = invAccount;
        d.tDebtors.SetIndexName(QStringLiteral("ACCTNUM"));
        d.tDebtors.Open();
        try {
            // When the account is not found, the header keeps the padded account and the step goes
            // on; step 3 is where a missing debtor stops the payment.
            if (DebtorAccount::Seek(d.tDebtors, account))
                storedAccount = d.tDebtors.AsString(QStringLiteral("ACCOUNTNUM"));
        } catch (...) {
            d.tDebtors.Close();
            throw;
        }
        d.tDebtors.Close();
        m_calc.WritePaymentHead({V::Text("NUMBER", docket), V::Text("CUSTOMER", name), V::Money("INVTOTAL", Amount),
                                 V::Text("TR_TYPE", "PAY"), V::Text("INVDATE", today), V::Text("CLERK", clerk),
                                 V::Text("TERMINAL", m_sale->Services.Paths.TermID), V::Text("STORNUM", store),
                                 V::Text("TRN_TIME", when.toString(QStringLiteral("hh:mm"))),
                                 V::Text("DEBTOR_ACC", storedAccount)});
    });

    // The debtor's row, found and locked; a refused lock stops the payment (kept pending).
    TDbfDataSet &deb = d.tDebtors;
    // The dataset is closed on both ways out, and an exception goes on to the caller after the
    // close. The lock is tried here, before AddToRow asks for its own, so a refusal names the
    // customer in words the operator can act on. Work runs with the debtor's row as the current
    // row, which AddToRow relies on.
    const auto withDebtor = [&](const std::function<void()> &Work) {
        deb.SetIndexName(QStringLiteral("ACCTNUM"));
        deb.Open();
        try {
            if (!DebtorAccount::Seek(deb, account))
                throw BookingError(QStringLiteral("Debtor %1 is not in %2").arg(account, deb.TableName).toStdString());
            if (!d.RLock(deb))
                throw BookingError(
                    QStringLiteral("Customer %1 is in use at another terminal. Please try again.").arg(account)
                        .toStdString());
            Work();
        } catch (...) {
            deb.Close();
            throw;
        }
        deb.Close();
    };
    step(QStringLiteral("3"), [&] {
        withDebtor([&] {
            // A payment lowers the balance, hence the minus: 150.00 less a payment of 40.00 leaves
            // 110.00. The new balance is journalled because step 8 writes it to the payment row
            // without opening the debtor again.
            m_calc.Writer().AddToRow(deb, account, {{QStringLiteral("CURRENTBAL"), -Amount}});
            put(BalanceValue, QString::number(deb.AsCurrency("CURRENTBAL").raw()));
        });
    });

    // The open invoices in the owing index's order: number and row, journalled once.
    TDbfDataSet &inv = d.tInvHead;
    // The list must not be built again once shares are applied: paid invoices would drop out of
    // it, later ones would move up, and the shares journalled by position would belong to the
    // wrong invoices.
    step(QStringLiteral("4"), [&] {
        // The predicate compares the field's raw bytes, so the account is put into the table's
        // code page first. The lambda holds its own copy of it, as the dataset keeps the predicate
        // until ClearFilter.
        const std::string customer = Cp1252::fromUnicode(invAccount).toStdString();
        QStringList found;
        inv.SetIndexName(QStringLiteral("INVOWING"));
        inv.SetFilterPredicate(
            [customer](const dbf::DbfTable &row) {
                return DebtorAccount::Names(row.raw("CUSTOMER"), customer)
                       && payTrimmed(row.text("TR_TYPE")) == "INV";
            },
            QStringLiteral("CUSTOMER is \"%1\" and TR_TYPE is \"INV\"").arg(invAccount));
        inv.Open();
        try {
            inv.SetFiltered(true);
            // Settled invoices and those with a negative amount owing are left out. No row is
            // locked here, so step 5 checks each one again before changing it.
            for (inv.First(); !inv.Eof(); inv.Next())
                if (inv.AsCurrency("OWING") > Currency())
                    found << inv.AsString("NUMBER").trimmed() + u':' + QString::number(inv.Table().recNo());
        } catch (...) {
            inv.ClearFilter();
            inv.Close();
            inv.SetIndexName(QString());
            throw;
        }
        // Steps 5 and 8 use this same dataset, by record number and for an append, so filter and
        // index are taken off again on the failing path as well.
        inv.ClearFilter();
        inv.Close();
        inv.SetIndexName(QString());
        put(InvoicesValue, found.join(u','));
    });

    // An empty value gives an empty list: the loop does not run, the whole amount stays in
    // remaining and step 6 writes no log rows.
    const QStringList invoices = values.value(InvoicesValue).split(u',', Qt::SkipEmptyParts);
    Currency remaining = Amount;
    bool indexIssue = false;
    for (int i = 0; i < invoices.size(); ++i) {
        const QString number = invoices[i].section(u':', 0, 0);
        const std::uint32_t row = invoices[i].section(u':', 1, 1).toUInt();
        step(QStringLiteral("5.%1").arg(i), [&] {
            // A resume repeats a journalled share (the writer's replay makes it once).
            const QString journalled = values.value(appliedValue(i));
            // Nothing is left to do for an invoice already decided as skipped or zero, or when the
            // money has run out. In the last case no value is journalled, and the subtraction
            // below reads the empty text as zero.
            if (journalled == QLatin1String("skip") || journalled == QLatin1String("0") ||
                (journalled.isEmpty() && remaining <= Currency()))
                return;
            inv.Open();
            try {
                // The record number was noted without a lock, so it must still lie within the
                // table and the row must still bear the same invoice number. The tests run in this
                // order so that goTo gets a valid record and a row that does not match is not
                // locked.
                bool ok = row >= 1 && row <= inv.Table().table().recordCount();
                if (ok) {
                    inv.Table().goTo(row);
                    ok = inv.AsString("NUMBER").trimmed() == number && d.RLock(inv);
                }
                // An invoice without a journalled share can be passed over, and its money goes to
                // the next ones. A refused lock counts here like a row that no longer matches. The
                // operator is told once per run, and not at all on a resume.
                if (!ok && journalled.isEmpty()) {
                    put(appliedValue(i), QStringLiteral("skip"), true);
                    d.Log(QStringLiteral("PostPayment - invoice %1 skipped").arg(number));
                    if (!indexIssue && !m_resuming)
                        m_services.Ui.MessageOk(QStringLiteral("Index Issue in InvHead"), QStringLiteral("Error"));
                    // A journalled share may already stand in the row, and the shares after it
                    // were worked out from it, so this invoice cannot be skipped: the payment
                    // stops instead.
                    indexIssue = true;
                } else if (!ok) {
                    throw BookingError(
                        QStringLiteral("Invoice %1 is in use at another terminal").arg(number).toStdString());
                } else {
                    // The lock re-read the row.
                    const Currency owing = inv.AsCurrency("OWING");
                    // Each invoice takes what it owes or what is left, whichever is less: 100.00
                    // against invoices owing 60.00 and 70.00 gives 60.00 and 40.00. A journalled
                    // share goes before the row's present amount, which it may already have
                    // reduced.
                    const Currency applied = !journalled.isEmpty() ? Currency::fromRaw(journalled.toLongLong())
                                             : owing < remaining ? owing
                                                                 : remaining;
                    if (applied <= Currency()) {
                        // The invoice was settled by someone else after the list was made.
                        // AddToRow, which otherwise releases the row, is not called on this path,
                        // so the lock is given up here.
                        inv.Table().table().unlockRecord();
                        put(appliedValue(i), QStringLiteral("0"), true);
                    } else {
                        // The share is journalled before the row changes. In the other order, a
                        // run cut off after the write would find an invoice of 60.00 owing
                        // nothing, take a share of zero and hand the same 60.00 to later invoices.
                        if (journalled.isEmpty())
                            put(appliedValue(i), QString::number(applied.raw()), true);
                        m_calc.Writer().AddToRow(inv, number, {{QStringLiteral("OWING"), -applied}});
                    }
                }
            } catch (...) {
                inv.Close();
                throw;
            }
            inv.Close();
        });
        // Read outside the step from the journalled values, so remaining comes out the same
        // whether the share was decided in this run or in an earlier one.
        const QString applied = values.value(appliedValue(i));
        if (applied != QLatin1String("skip"))
            remaining -= Currency::fromRaw(applied.toLongLong());
    }
    // What each invoice took, in order.
    std::vector<std::pair<QString, Currency>> allocations;
    // Steps 6 and 7 both work from this list; invoices that were skipped or took nothing are not
    // in it.
    for (int i = 0; i < invoices.size(); ++i) {
        const QString applied = values.value(appliedValue(i));
        if (applied.isEmpty() || applied == QLatin1String("skip") || applied.toLongLong() <= 0)
            continue;
        allocations.emplace_back(invoices[i].section(u':', 0, 0), Currency::fromRaw(applied.toLongLong()));
    }

    TDbfDataSet &log = d.tPayLog;
    step(QStringLiteral("6"), [&] {
        // The count of rows found for this docket stands for the first appends of this step, so
        // their order must not change: with 2 found, the PAYMENT row and the first invoice's row
        // are there already.
        if (m_resuming)
            m_skipAppends.insert(log.TableName, rowsOf(log, QStringLiteral("PAYNUMBER"), docket, nullptr));
        // This tests the list of step 4, not the allocations: when every invoice in it was
        // skipped, the PAYMENT row is still written, alone.
        if (invoices.isEmpty())
            return;
        log.Open();
        try {
            m_calc.Writer().AppendRow(log, QStringLiteral("PAYMENT"),
                                      {V::Text("PAYDATE", today), V::Text("CUSTOMER", invAccount),
                                       V::Text("INVNUMBER", "PAYMENT"), V::Money("TOTALPAY", Amount),
                                       V::Text("PAYNUMBER", docket)});
            for (const auto &[number, applied] : allocations)
                m_calc.Writer().AppendRow(log, number,
                                          {V::Text("PAYDATE", today), V::Text("CUSTOMER", invAccount),
                                           V::Text("INVNUMBER", number), V::Money("AMOUNT", applied),
                                           V::Money("TOTALPAY", Amount), V::Text("PAYNUMBER", docket)});
        } catch (...) {
            log.Close();
            throw;
        }
        log.Close();
    });

    // The work table for an outside report, made afresh from the journalled allocations.
    step(QStringLiteral("7"), [&] {
        if (WorkFolder.isEmpty())
            return;
        const std::string path = QDir(WorkFolder).filePath(QStringLiteral("Report1.dbf")).toStdString();
        dbf::DbfTable::create(path, {"InvNo;C;12;0", "Amount;N;10;2"}, true);
        dbf::DbfTable work;
        work.open(path, dbf::DbfTable::OpenMode::Exclusive);
        for (const auto &[number, applied] : allocations) {
            work.append();
            work.setText("InvNo", Cp1252::fromUnicode(number).toStdString());
            // The raw value divided by 100 is the amount in hundredths, matching the two decimal
            // places of the column.
            work.setNumber("Amount", applied.raw() / 100, 2);
            work.post();
        }
        work.close();
    });

    const Currency balance = Currency::fromRaw(values.value(BalanceValue).toLongLong());
    step(QStringLiteral("8"), [&] {
        // The row's NUMBER is a plain "0", so it cannot be found by docket as the header is; a
        // resume asks instead whether its append landed.
        if (m_resuming && appendLanded(inv))
            return;
        inv.Open();
        try {
            // INVTOTAL is the full payment and OWING the part no invoice took: 100.00 with 60.00
            // and 30.00 applied leaves 10.00. It does not go below zero.
            m_calc.Writer().AppendRow(
                inv, QStringLiteral("PAY ") + account,
                {V::Text("NUMBER", "0"), V::Text("CUSTOMER", invAccount), V::Money("INVTOTAL", Amount),
                 V::Money("OWING", remaining > Currency() ? remaining : Currency()), V::Text("PRINTED", "T"),
                 V::Text("INVDATE", today), V::Text("DATASRCE", "P"), V::Text("TR_TYPE", "PAY"),
                 V::Text("DESC", method), V::Text("CLERK", clerk), V::Text("AGENT", m_sale->Clerk.Name),
                 V::Text("ENTRYDATE", today), V::Money("ACCBAL", balance), V::Text("STORE", store)});
        } catch (...) {
            inv.Close();
            throw;
        }
        inv.Close();
    });

    TDbfDataSet &bank = d.tBanking;
    const QString bankCustomer = shortName.left(6);
    step(QStringLiteral("9"), [&] {
        if (m_resuming && appendLanded(bank))
            return;
        bank.Open();
        try {
            const SaleState::Cheque cheque = m_sale->State().GetCheque();
            m_calc.Writer().AppendRow(bank, docket.trimmed(),
                                      {V::Text("CHQNUM", cheque.No), V::Text("BANK", cheque.Bank),
                                       V::Text("BRANCH", cheque.Branch), V::Text("PAYMETH", method),
                                       V::Money("AMOUNT", Amount), V::Text("DRAWER", cheque.Name),
                                       V::Text("CUSTOMER", bankCustomer), V::Text("STOR", store)});
        } catch (...) {
            bank.Close();
            throw;
        }
        bank.Close();
    });

    step(QStringLiteral("10"), [&] {
        if (!method.toUpper().startsWith(QLatin1String("CHEQ")))
            return;
        withDebtor([&] {
            // No amounts are passed, just texts that replace the old ones, so running this step
            // again leaves the same details in the row.
            m_calc.Writer().AddToRow(deb, account, {},
                                     {V::Text("LASTDRAWER", m_sale->State().GetCheque().Name),
                                      V::Text("LASTBANK", m_sale->State().GetCheque().Bank),
                                      V::Text("LASTBRANCH", m_sale->State().GetCheque().Branch)});
        });
    });

    step(QStringLiteral("11"), [&] {
        bool printed = false;
        if (!m_resuming && PrintDebtorReceipt) {
            // The payment is booked by now, so a printing error is turned into a note and does not
            // undo or stop anything.
            try {
                printed = PrintDebtorReceipt(docket, Amount, Snapshot.value(QStringLiteral("copies")).toInt());
            } catch (const std::exception &e) {
                note(QStringLiteral("The receipt was not printed: ") + QString::fromLocal8Bit(e.what()),
                     QStringLiteral("Printer"));
            }
        }
        if (!printed)
            d.Log(QStringLiteral("PostPayment - no printer: receipt %1 to be reprinted").arg(docket.trimmed()));
        // "0" is journalled just when the printing call reported success. A resumed run does not
        // print and so leaves "1", as does a run with no print function set.
        value(QStringLiteral("reprint"), printed ? QStringLiteral("0") : QStringLiteral("1"));
    });
}

} // namespace norvik
