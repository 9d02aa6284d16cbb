/*
 * Turns a paid sale into bookings as a series of numbered steps, each bracketed in a journal file
 * so that an interrupted sale can be taken up where it stopped. FinaliseSale first secures a
 * journal, a date and a docket number, then hooks itself into the booking writer, so that row
 * changes and appends made by the steps are journalled under the step now running. When a sale is
 * resumed, finished steps are skipped, and the step that was cut off compares its journalled
 * changes with the rows as they stand. The order of the steps matters, because later ones read
 * totals that earlier ones reset or rebuild.
 */
#include "SaleFinalise.h"

#include "Exceptions.h"
#include "InvoiceNumbers.h"
#include "KavCalcs.h"
#include "KavClerk.h"
#include "KavData.h"
#include "KavGlobals.h"
#include "KavSellItem.h"
#include "KavStore.h"
#include "PosMoney.h"

#include <algorithm>

namespace norvik {

namespace {

using Record = FinaliseJournal::Record;

// A journal that could not be written: the sale stays pending.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Journals the raw value, not a formatted amount, so no display rounding gets into the snapshot.
QString money(Currency c)
{
    return QString::number(c.raw());
}

// The charge customer could not be used; its message was shown.
class ChargeCustomerRefused : public std::runtime_error {
public:
    // The text becomes the Reason of the result. The class derives from std::runtime_error, so its
    // handler in FinaliseSale has to stand before the one for std::exception, which would keep the
    // sale pending instead.
    ChargeCustomerRefused() : std::runtime_error("The charge customer is missing or in use") {}
};

} // namespace

// The calculator, data module, clerk, money, sale and store are held by reference and must outlive
// the finaliser. The other way round, FinaliseSale puts callbacks that capture this into the
// calculator's writer and takes them out again before it returns.
SaleFinaliser::SaleFinaliser(TCalc &Calc, TDM &Dm, TPosGlobals &Hub, TPosClerk &Clerk, TPosMoney &Money,
                             TSell &Sell, TStore &Store, const QString &StateFolder)
    : m_calc(Calc), m_dm(Dm), m_hub(Hub), m_clerk(Clerk), m_money(Money), m_sell(Sell), m_store(Store),
      m_journal(StateFolder)
{
}

// Turns a failed append into an exception, so that no step runs on without its journal record. In
// step 1 the error drops the journal; in the later steps it ends in the general handler, which
// leaves the sale pending.
void SaleFinaliser::record(const Record &R, bool Sync)
{
    QString why;
    if (!m_journal.Append(R, Sync, &why))
        throw JournalError(why.toStdString());
}

// Stores a named value for a later resume. FinaliseSale reads docket, datetime and invoice back
// under these names, so a name changed here must be changed there too.
void SaleFinaliser::value(const QString &Name, const QString &Text, bool Sync)
{
    record({QLatin1String(FinaliseJournal::ValueKind), {Name, Text}}, Sync);
}

// Logs before showing the box, so the text is on record even while the message waits for the
// clerk.
void SaleFinaliser::note(const QString &Text, const QString &Caption)
{
    m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + Text);
    m_hub.MessageOk(Text, Caption);
}

// If Work throws, no done record is written, and the next resume runs the whole step again. Work
// must therefore bear being repeated: changes to counters are sorted out by journalChanges, and
// steps 10 and 27 ask appendedIn before they add rows.
void SaleFinaliser::step(int N, const std::function<void()> &Work)
{
    const QString name = QString::number(N);
    if (m_resuming && FinaliseJournal::StepDone(m_records, name))
        return;
    // A step cut off midway: the changes it journalled are judged by the rows as they are now.
    m_replay.clear();
    for (const Record &r : m_records) {
        QString step;
        BookingWriter::Change c;
        if (FinaliseJournal::ParseChange(r, step, c) && step == name)
            m_replay.push_back(c);
    }
    // The writer's callbacks file their records under m_step, so it has to be set before Work
    // runs.
    m_step = N;
    // Names the three fault points of the step: step 15 passes fin.15.begin, fin.15.written and
    // fin.15.done.
    const QByteArray point = "fin." + name.toLatin1();
    record({QLatin1String(FinaliseJournal::BeginKind), {name}});
    faultPoint(QByteArray(point + ".begin").constData());
    Work();
    faultPoint(QByteArray(point + ".written").constData());
    record({QLatin1String(FinaliseJournal::DoneKind), {name}});
    faultPoint(QByteArray(point + ".done").constData());
}

// Tells whether an earlier attempt already appended to Table in step N. m_records holds what was
// read from the journal at the resume and is not extended by record(), so the answer is false
// throughout a fresh sale.
bool SaleFinaliser::appendedIn(int N, const QString &Table) const
{
    const QString name = QString::number(N);
    return std::any_of(m_records.begin(), m_records.end(), [&](const Record &r) {
        return r.Kind == QLatin1String(FinaliseJournal::AppendKind) && r.Fields.size() >= 2 &&
               r.Fields[0] == name && r.Fields[1] == Table;
    });
}

// Answers one flag per change, in the order given: true when the writer is to make it. A change
// without a journalled counterpart is recorded first and only then allowed, so the journal knows
// of it before the row can differ.
std::vector<bool> SaleFinaliser::journalChanges(const std::vector<BookingWriter::Change> &Changes)
{
    std::vector<bool> make;
    for (const BookingWriter::Change &c : Changes) {
        auto it = std::find_if(m_replay.begin(), m_replay.end(), [&](const BookingWriter::Change &j) {
            return j.Table == c.Table && j.RecNo == c.RecNo && j.Field == c.Field;
        });
        // No journalled change left for this counter: either the sale is fresh, or the earlier
        // attempt stopped before reaching this change.
        if (it == m_replay.end()) {
            record(FinaliseJournal::ChangeRecord(QString::number(m_step), c));
            make.push_back(true);
            continue;
        }
        // Copied before the erase, which invalidates the iterator. Erasing pairs repeated changes
        // one to one: when a step changed the same field twice, the first change now takes the
        // first journalled entry and the second takes the next.
        const BookingWriter::Change was = *it;
        m_replay.erase(it);
        switch (FinaliseJournal::Judge(was.Before, was.Amount, c.Before)) {
        // The row already holds the amount; making the change again would count it twice.
        case FinaliseJournal::Counter::Written:
            make.push_back(false);
            break;
        // Made now without a second journal record, since the one from the earlier attempt still
        // describes it.
        case FinaliseJournal::Counter::NotWritten:
            make.push_back(true);
            break;
        // The row's present value fits neither case, so the amount is left out and reported. The
        // report stays in m_reports, even through another interruption, until the sale is booked.
        case FinaliseJournal::Counter::ChangedElsewhere: {
            const QString text = QStringLiteral("Docket %1: %2 row %3 field %4 not booked (%5), changed at another terminal")
                                     .arg(m_hub.DocketNo.trimmed(), was.Table, was.Key, was.Field,
                                          QString::fromStdString(was.Amount.toFixed(2)));
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + text);
            m_reports << text;
            make.push_back(false);
            break;
        }
        }
    }
    return make;
}

// Keeps the last nine characters of the number, so 000000012345 becomes 000012345; a shorter one
// is kept whole. Asks again for as long as the clerk answers yes.
QString SaleFinaliser::takeDocket()
{
    for (;;) {
        try {
            return m_dm.GetTransactionNumber().right(9);
        } catch (const SilentAbort &) {
            // On a no the abort is passed on to step 1 of FinaliseSale, which leaves the sale
            // pending.
            if (!m_hub.MessageYesNo(QStringLiteral("No transaction number from the server. The sale is kept and "
                                                   "will be booked when the server answers. Try again now?"),
                                    QStringLiteral("Sale Not Finalised")))
                throw;
        }
    }
}

QStringList SaleFinaliser::CheckJournals(const QDateTime &Now)
{
    m_journal.PurgeDone(Now);
    QStringList report;
    for (int n : m_journal.Pending()) {
        const auto contents = FinaliseJournal::Read(m_journal.PathOf(n));
        for (const QString &p : contents.Problems)
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + p);
        // A journal with problems that can still be read is only logged and stays pending.
        if (!contents.Unreadable)
            continue;
        QString why;
        m_journal.SetAside(n, &why);
        report << QStringLiteral("The journal of pending sale %1 could not be read and was set aside%2")
                      .arg(n)
                      .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + QStringLiteral(")"));
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + report.last());
        // The sale on screen has lost its journal, so the next FinaliseSale must start a new one
        // instead of resuming this number.
        if (m_current == n)
            m_current = 0;
    }
    return report;
}

// A printer failure does not stop the sale. With no Print hook, a false answer or an exception,
// printed stays false and the journal gets reprint = 1.
void SaleFinaliser::printReceipt(int Copies)
{
    bool printed = false;
    try {
        printed = Print && Print(m_hub.DocketNo, Copies);
        if (!printed)
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - no printer: receipt of docket %1 to be reprinted")
                         .arg(m_hub.DocketNo.trimmed()));
    } catch (const std::exception &e) {
        note(QStringLiteral("The receipt was not printed: ") + QString::fromLocal8Bit(e.what()),
             QStringLiteral("Printer"));
    }
    // Outside the try block on purpose of control flow: a journal failure here must reach
    // FinaliseSale and not be shown as a printer fault.
    value(QStringLiteral("reprint"), printed ? QStringLiteral("0") : QStringLiteral("1"));
}

// Adds up the lines whose PSTATUS contains N. With lines of 30.00 and 20.00, the second marked N,
// the result is 20.00; bookSummary takes it out of gross and net sales and books it as vouchers
// sold. Lines count from 1.
Currency SaleFinaliser::nonSaleTotal() const
{
    Currency total;
    for (int i = 1; i <= m_sell.LineCount; ++i) {
        const TISell &line = m_sell.GetItem(i);
        if (line.PSTATUS.contains(u'N'))
            total += line.LINETOT;
    }
    return total;
}

// A training sale touches just this one summary row, with its rounded total and a count of 1. It
// returns from FinaliseSale before the steps for stock lines, tenders and header.
void SaleFinaliser::bookTraining()
{
    m_hub.MessageOk(QStringLiteral("Draw just opened."), QStringLiteral("Training Mode"));
    m_calc.WithTrSum(QStringLiteral("ProcessTraining"), [&] {
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("99"), QStringLiteral("Training Sales"));
        m_calc.AddTrSum(m_money.GetRoundedTotal(), Currency::fromInt(1));
    });
}

// Booked means the journal is finished. Pending keeps the journal and m_current, so calling again
// resumes it. Failed, the default of Result, means that this journal will not be resumed and
// another attempt starts with a new number.
SaleFinaliser::Result SaleFinaliser::FinaliseSale(int Copies)
{
    Result result;
    // The same sale again (it was left pending): resume its journal, never book it twice.
    const bool resuming = m_current != 0 && m_journal.Pending().contains(m_current);
    const int number = resuming ? m_current : m_journal.NextNumber();
    result.Journal = number;
    QString why;
    m_replay.clear();
    m_resuming = resuming;
    if (resuming) {
        const auto contents = FinaliseJournal::Read(m_journal.PathOf(number));
        for (const QString &p : contents.Problems)
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + p);
        if (contents.Unreadable || !m_journal.Open(number, &why)) {
            m_journal.SetAside(number);
            m_current = 0;
            result.Reason = QStringLiteral("The journal of the sale could not be read: ") + why;
            return result;
        }
        m_records = contents.Records;
        const auto values = FinaliseJournal::Values(m_records);
        // The journalled docket and date replace those in the hub, so that rows written now carry
        // the same docket as rows written before the stop. The order reference is replaced only if
        // an invoice number had been taken.
        m_hub.DocketNo = values.value(QStringLiteral("docket"));
        m_hub.SaleDateTime = QDateTime::fromString(values.value(QStringLiteral("datetime")), Qt::ISODate);
        if (values.contains(QStringLiteral("invoice")))
            m_hub.OrderRef = values.value(QStringLiteral("invoice"));
    } else {
        // Journalled before anything is booked or a docket is taken; if the journal can't be
        // created, the sale ends here with no rows written.
        const Record snapshot{QLatin1String(FinaliseJournal::SnapshotKind),
                              {m_hub.TermID, m_hub.StoreID, m_clerk.GetClerkNumber(), m_hub.SaleType,
                               m_hub.TableName, QString::number(Copies), QString::number(m_sell.LineCount),
                               money(m_money.GetSaleTotal()), money(m_money.GetRoundedTotal()),
                               money(m_money.GetTotalTendered())}};
        if (!m_journal.Create(number, snapshot, &why)) {
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - the sale could not be journalled: ") + why);
            result.Reason = QStringLiteral("The sale could not be stored: ") + why;
            return result;
        }
        // Drops the records of a sale resumed earlier; otherwise appendedIn would find that sale's
        // appends and leave out rows of this one.
        m_records.clear();
        m_current = number;
    }

    // Step 1: date, time and docket; a sale without a docket stays pending.
    try {
        // A resumed sale keeps its first date and time, even when it is booked much later. Only a
        // date that is absent or unreadable in the journal is taken anew.
        if (!m_hub.SaleDateTime.isValid() || !resuming) {
            const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
            m_hub.SaleDateTime = now;
            value(QStringLiteral("datetime"), now.toString(Qt::ISODate));
        }
        // A sale left pending for want of a number has a datetime but no docket in its journal, so
        // the resume asks the server here again.
        if (m_hub.DocketNo.trimmed().isEmpty() || !resuming) {
            m_hub.DocketNo = takeDocket();
            value(QStringLiteral("docket"), m_hub.DocketNo, true);
        }
    } catch (const SilentAbort &) {
        result.Answer = Outcome::Pending;
        result.Reason = QStringLiteral("No transaction number from the server");
        m_journal.Close();
        return result;
    } catch (const JournalError &e) {
        // The steps that book have not begun, so the journal can be dropped instead of kept
        // pending.
        m_journal.Drop();
        m_current = 0;
        result.Reason = QString::fromLocal8Bit(e.what());
        return result;
    }
    // Set only now because the writer and the append records both need the docket taken in step 1.
    m_calc.Writer().Docket = m_hub.DocketNo;
    m_calc.Writer().OnChange = [this](const std::vector<BookingWriter::Change> &Changes) {
        return journalChanges(Changes);
    };
    m_calc.Writer().OnAppend = [this](const QString &Table, const QString &) {
        record(FinaliseJournal::AppendRecord(QString::number(m_step), Table, m_hub.DocketNo));
    };
    // Each return below runs this first. Callbacks left in the writer would journal later
    // bookings, made outside this sale, into its journal. EndChargeSale is called for sales of
    // other types too.
    const auto unhook = [this] {
        m_calc.Writer().OnChange = {};
        m_calc.Writer().OnAppend = {};
        if (EndChargeSale)
            EndChargeSale();
    };

    try {
        if (m_clerk.IsTraining()) {
            step(2, [&] { bookTraining(); });
            printReceipt(Copies);
            // The name end can't clash with a step, whose names are numbers. It is written before
            // the journal is finished, marking that nothing remains to be booked.
            record({QLatin1String(FinaliseJournal::DoneKind), {QStringLiteral("end")}}, true);
            unhook();
            m_journal.Finish(number);
            m_current = 0;
            result.Answer = Outcome::Booked;
            return result;
        }
        const ShopperInfo shopper = Shopper ? Shopper() : ShopperInfo{};
        // Neither a layby without a shopper account nor an aborted purchase number stops the sale;
        // the clerk sees a message and the next step follows.
        step(3, [&] {
            if (m_hub.SaleType != QLatin1String("LBY"))
                return;
            if (shopper.Account.isEmpty()) {
                m_hub.MessageOk(QStringLiteral("Layby payment with no customer details - KavCalcs"),
                                QStringLiteral("Program Logic Error - Contact Supplier"));
            } else if (NextPurchaseNo) {
                try {
                    NextPurchaseNo();
                } catch (const SilentAbort &) {
                    m_hub.MessageOk(QStringLiteral("Layby payment with no customer details - KavCalcs"),
                                    QStringLiteral("Sorry!"));
                }
            }
        });
        step(4, [&] {
            if (m_hub.SaleType != QLatin1String("CHG"))
                return;
            // Asked before the invoice number is taken, so a refused customer uses up no number.
            if (PrepareChargeSale && !PrepareChargeSale())
                throw ChargeCustomerRefused();
            const InvoiceNumber invoice = TakeInvoiceNumber(m_dm, m_hub);
            m_hub.OrderRef = QString::number(invoice.Invoice);
            // Journalled because a resume skips this step once it is done and must get the number
            // from the journal.
            value(QStringLiteral("invoice"), m_hub.OrderRef, true);
        });
        step(5, [&] {
            if (shopper.Account.isEmpty() || !UpdateShopper)
                return;
            // Shopper dollars used are taken off unless credit accrues on the whole sale. With
            // 80.00 due, 20.00 cash out and 5.00 in dollars, the shopper is credited with 55.00,
            // or 60.00 with CreditAccrue. A layby counts what was tendered, not what is due.
            const Currency d = CreditAccrue ? Currency() : shopper.DollarsUsed;
            const Currency amount = m_hub.SaleType == QLatin1String("LBY")
                                        ? m_money.GetTotalTendered() - d
                                        : m_money.GetAmountDue() - m_money.CashOutAmount() - d;
            try {
                UpdateShopper(amount);
            } catch (const std::exception &e) {
                // The money has been taken by now, so a failed shopper update is shown and logged
                // but does not hold up the booking.
                note(QStringLiteral("The shopper was not updated: ") + QString::fromLocal8Bit(e.what()),
                     QStringLiteral("Frequent Shopper"));
            }
        });
        step(6, [&] {
            // The earlier attempt may have stopped after the paper came out, so a resume marks the
            // receipt for reprint instead of printing a second one. This also holds for a sale
            // that had stopped before reaching this step.
            if (m_resuming)
                value(QStringLiteral("reprint"), QStringLiteral("1"));
            else
                printReceipt(Copies);
        });
        step(7, [&] {
            if (m_money.PartPaidAmount().isZero())
                return;
            m_sell.TendersToPartPays();
            // Read before Reset clears the tender totals and then put back as the sale total. The
            // tenders are moved to the part payments first and fetched back last, so that they
            // survive the reset.
            const Currency items = m_money.GetItemsTotal();
            m_money.Reset();
            m_money.SetSaleTotal(items);
            m_sell.PartPaysToTenders();
        });
        step(8, [&] {
            // Cleared before step 10, so that the gross sales and refund steps don't pick up
            // figures of the sale before.
            m_calc.SoldValue = m_calc.SoldQty = m_calc.RefundValue = m_calc.RefundQty = Currency();
            m_hub.DiscountTotal = Currency();
        });
        // Steps 10 to 25 share one summary session. On a resume it is entered again, and each step
        // inside decides for itself whether it is already done.
        m_calc.WithTrSum(QStringLiteral("FinaliseSale"), [&] { bookSummary(); });
        step(27, [&] {
            // The header comes last, after lines and summary. If the stopped attempt had already
            // appended it, the step only gets its done record.
            if (!appendedIn(27, m_dm.tPosHead.TableName))
                m_calc.WritePosHead(QString(), QString());
        });
        record({QLatin1String(FinaliseJournal::DoneKind), {QStringLiteral("end")}}, true);
    } catch (const ChargeCustomerRefused &e) {
        // Refused in step 4, ahead of the line, summary and header steps, so the journal is
        // dropped and the sale can be finalised afresh. No box here: the hook has shown its
        // message.
        unhook();
        m_journal.Drop();
        m_current = 0;
        result.Reason = QString::fromLocal8Bit(e.what());
        return result;
    } catch (const InvoiceNumberInUse &e) {
        // Handled like a refused customer, except that the clerk has not been told yet.
        unhook();
        m_journal.Drop();
        m_current = 0;
        result.Reason = QString::fromLocal8Bit(e.what());
        m_hub.MessageOk(result.Reason, QStringLiteral("Sale Not Finalised"));
        return result;
    } catch (const std::exception &e) {
        // Rows may have been written by now, so the journal is closed but not dropped, and
        // m_current stays set: the next FinaliseSale goes on from the first step without a done
        // record.
        unhook();
        m_journal.Close();
        result.Answer = Outcome::Pending;
        result.Reason = QString::fromLocal8Bit(e.what());
        note(result.Reason, QStringLiteral("Sale Not Finalised"));
        return result;
    }
    unhook();
    m_journal.Finish(number);
    m_current = 0;
    // Changes that were left out because another terminal had altered the row are shown only now,
    // once for the whole sale.
    if (!m_reports.isEmpty())
        m_hub.MessageOk(m_reports.join(QStringLiteral("\n")), QStringLiteral("Sale Finalised"));
    m_reports.clear();
    result.Answer = Outcome::Booked;
    return result;
}

// AddTrSum names no row: it adds to the one picked by the FindOrAddTrSum before it, so the two
// must stay together. The amounts used by several steps are worked out up front and outside the
// steps, so they are there even when a resume skips some of them.
void SaleFinaliser::bookSummary()
{
    const Currency one = Currency::fromInt(1);
    const Currency nonSale = nonSaleTotal();
    const Currency rounded = m_money.GetRoundedTotal();
    const ShopperInfo shopper = Shopper ? Shopper() : ShopperInfo{};
    step(10, [&] {
        // One journalled append of a transaction line is enough to leave out the whole call, so
        // that no line is written twice.
        if (appendedIn(10, m_dm.tPosLine.TableName))
            m_dm.Log(QStringLiteral("TCalc.FinaliseSale - docket %1: transaction lines written before, kept")
                         .arg(m_hub.DocketNo.trimmed()));
        else
            m_calc.UpdatePurchaseItemHistory();
    });
    step(11, [&] {
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("01"), QStringLiteral("Gross Sales"));
        // With a gross total of 120.00 and 20.00 of N lines, 100.00 is added. The quantities are
        // summed with their signs: 5 sold and -2 refunded count as 3.
        m_calc.AddTrSum(m_hub.GrossTotal - nonSale, m_calc.SoldQty + m_calc.RefundQty);
    });
    step(12, [&] {
        // Tax on a layby is booked here only under GST method 1. A sale whose rounded total is
        // zero adds no tax row either.
        if ((m_hub.SaleType == QLatin1String("LBY") && m_store.GetGSTMethod() != 1) || rounded.isZero())
            return;
        m_calc.AddGST({m_hub.TaxTotal, m_hub.TaxedTotalNoTax, m_hub.TaxFreeTotal});
    });
    step(13, [&] {
        if (m_hub.TaxTotal < Currency())
            m_calc.AddGSTReturns(m_hub.TaxTotal);
    });
    step(14, [&] {
        if (m_hub.SurchargeTotal.isZero())
            return;
        // The sign picks the row, but the amount keeps it: -2.00 goes to row 31 as -2.00, with a
        // count of 1.
        const bool up = m_hub.SurchargeTotal >= Currency();
        m_calc.FindOrAddTrSum(QStringLiteral("2"), up ? QStringLiteral("30") : QStringLiteral("31"),
                              up ? QStringLiteral("Surcharge") : QStringLiteral("Surcharge Discount"));
        m_calc.AddTrSum(m_hub.SurchargeTotal, one);
    });
    step(15, [&] {
        const Currency net = rounded - nonSale;
        // In refund mode the sale counts as -1, so it takes one off the number of net sales. OTC
        // sales get the same figures a second time, in a row of their own.
        const Currency qty = m_hub.RefundMode ? -one : one;
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("02"), QStringLiteral("Net Sales"));
        m_calc.AddTrSum(net, qty);
        if (m_hub.TableName == QLatin1String("OTC")) {
            m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("29"), QStringLiteral("OTC Sales"));
            m_calc.AddTrSum(net, qty);
        }
    });
    step(16, [&] {
        if (m_calc.RefundQty.isZero())
            return;
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("13"), QStringLiteral("Refunds"));
        // Both signs are turned, so a RefundValue of -15.00 with a RefundQty of -2 shows as 15.00
        // and 2.
        m_calc.AddTrSum(-m_calc.RefundValue, -m_calc.RefundQty);
    });
    step(17, [&] {
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("03"), QStringLiteral("Number of Customers"));
        m_calc.AddTrSum(Currency(), one);
        m_calc.FindOrAddTrSum(QStringLiteral("3"), QStringLiteral("72"), QStringLiteral("Number of Covers"));
        // The covers go into the quantity; the amount is zero, as it is for the customer count.
        m_calc.AddTrSum(Currency(), Currency::fromInt(m_hub.Covers));
    });
    step(18, [&] {
        m_calc.AddRoomCharge(m_money.GetRoomTotal());
        m_calc.AddCashOut(m_money.CashOutAmount());
        // The same N lines that were taken out of gross and net sales are booked here, so they
        // still show up in the summary.
        m_calc.AddVouchersSold(nonSale);
        m_calc.AddVouchersRedeemed(m_money.VoucherAmount());
        m_calc.AddFSDollarsUsed(m_money.ShopperDollars());
        m_calc.AddChequeInDrawer(m_money.GetChequeTotal());
        for (int n = 1; n <= 6; ++n)
            m_calc.AddCard(n, m_money.GetCardTotal(n));
    });
    step(19, [&] {
        // The row is found or added once, ahead of the loop, and so exists even when none of the
        // six cards carries a surcharge.
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("32"), QStringLiteral("CCard Surcharge"));
        for (int n = 1; n <= 6; ++n) {
            const Currency s = m_money.GetCardSurcharge(n);
            if (!s.isZero())
                m_calc.AddTrSum(s, one);
        }
    });
    step(20, [&] {
        if (m_money.TipAmount().isZero())
            return;
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("33"), QStringLiteral("Tips Received"));
        m_calc.AddTrSum(m_money.TipAmount(), one);
    });
    step(21, [&] {
        // Cash of 50.00 with 12.00 change puts 38.00 in the drawer. For PUR and LBY sales, 20.00
        // of cash out is added back, making a cash sale of 58.00.
        m_calc.AddCashInDrawer(m_money.CashAmount() - m_money.GetChange());
        if (m_hub.SaleType == QLatin1String("PUR") || m_hub.SaleType == QLatin1String("LBY"))
            m_calc.AddCashSale(m_money.CashAmount() + m_money.CashOutAmount() - m_money.GetChange());
    });
    step(22, [&] {
        if (m_hub.SaleType == QLatin1String("CHG") && ProcessChargeSale)
            ProcessChargeSale();
        else if (m_hub.SaleType == QLatin1String("LBY") && ProcessLaybySale)
            ProcessLaybySale();
    });
    step(23, [&] {
        const Currency r = m_money.GetRounding();
        if (r.isZero())
            return;
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("12"), QStringLiteral("Rounding"));
        // The count follows the sign: 0.02 adds 1 and -0.02 takes 1 off.
        m_calc.AddTrSum(r, r > Currency() ? one : -one);
    });
    step(24, [&] {
        if (shopper.Account.isEmpty() || shopper.Club.isEmpty())
            return;
        m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("18"), QStringLiteral("Club Sales"));
        m_calc.AddTrSum(rounded, one);
        // The club's own row is numbered by its record: record 3 gives 374, and a club without a
        // record number goes to plain 74. The total is thus booked twice, under Club Sales and
        // under the club.
        if (shopper.ClubRecNo >= 1)
            m_calc.FindOrAddTrSum(QStringLiteral("2"), QString::number(shopper.ClubRecNo) + QStringLiteral("74"),
                                  shopper.ClubDesc);
        else
            m_calc.FindOrAddTrSum(QStringLiteral("2"), QStringLiteral("74"), QStringLiteral("Unknown Club"));
        m_calc.AddTrSum(rounded, one);
    });
    step(25, [&] {
        // Starts at a value no hour has, so the first usable line picks its row. After that a row
        // is looked up only when the hour changes: lines at 12:10, 12:40 and 13:05 need two
        // lookups.
        int hour = -1;
        for (int i = 1; i <= m_sell.LineCount; ++i) {
            const TISell &line = m_sell.GetItem(i);
            bool ok = false;
            const int h = line.TIME.left(2).toInt(&ok);
            if (line.PSTATUS.contains(u'N') || line.TIME.size() < 2 || !ok)
                continue;
            if (h != hour)
                m_calc.FindOrAddTrSum(QStringLiteral("4"), TCalc::TimeNumber(h), TCalc::TimeDescription(h));
            hour = h;
            m_calc.AddTrSum(line.LINETOT, line.QTY);
        }
        // A separate pass, because a line without a readable time is left out of the hours but
        // still counts for its clerk. N lines are left out of both.
        for (int i = 1; i <= m_sell.LineCount; ++i) {
            const TISell &line = m_sell.GetItem(i);
            if (!line.PSTATUS.contains(u'N'))
                m_calc.AddClerkSale(line.CLERK, line.LINETOT, line.QTY,
                                    line.DISCRATE > 0 ? TCalc::LineDiscount(line) : Currency());
        }
    });
}

} // namespace norvik
