// Drawer entries that are no sale (pay-out, no-sale, open drawer, cancelled sale, shopper deposit),
// journalled like a sale: snapshot, number, then the entry's own steps between begin and done
// records, resumed at start-up and before each finalisation.
#include "SaleFinalise.h"

#include "core/base/Exceptions.h"
#include "dbf/DbfTestPoints.h"
#include "KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/PayoutReasons.h"
#include "till/sale/values/PosMoney.h"
#include "schema/SalesSummary.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/VardoBI.h"

namespace norvik {

namespace {

// Indexed by the integer value of EntryKind, so the order here must follow the enum. The codes are
// stored in journal snapshots and looked up again on resume: changing or reordering one makes a
// journal already on disk unreadable or turns it into another kind of entry.
const char *const EntryCodes[] = {"po", "ns", "od", "c", "fsd", "pay", "lpy", "mc"};

QString entryAmount(Currency c)
{
    // The raw integer is stored as decimal text and read back with toLongLong and fromRaw, so an
    // amount passes through the journal without rounding or locale formatting.
    return QString::number(c.raw());
}

// The pay-out dialog's kind of an entry (its reasons in AUTOTEXT); -1: no reason.
int reasonKind(SaleFinaliser::EntryKind Kind)
{
    // Callers test the result for >= 0: it decides whether a training clerk's entry is only
    // printed, and whether step 5a stores a reason.
    switch (Kind) {
    case SaleFinaliser::EntryKind::PayOut:
        return TPayoutReasons::PayOut;
    case SaleFinaliser::EntryKind::NoSale:
        return TPayoutReasons::NonSale;
    case SaleFinaliser::EntryKind::CancelSale:
        return TPayoutReasons::CancelSale;
    default:
        return -1;
    }
}

// Keys of the values an entry adds to its snapshot. runEntry and the docket printing read them
// back from there, also after a restart, so a renamed key no longer finds what an older journal
// holds.
const QString AmountField = QStringLiteral("entry.amount");
const QString ReasonField = QStringLiteral("entry.reason");
const QString ClerkNameField = QStringLiteral("entry.clerkname");
const QString StoreIdField = QStringLiteral("entry.storeid");
const QString TableField = QStringLiteral("entry.table");
const QString AccountField = QStringLiteral("entry.account");

} // namespace

// Kind must have its place in EntryCodes, as the index is not checked.
QString SaleFinaliser::EntryCode(EntryKind Kind)
{
    return QLatin1String(EntryCodes[int(Kind)]);
}

// The reverse of EntryCode, by exact, case-sensitive comparison. On an unknown or empty code Kind
// is left as it was, so the caller must look at the answer before using it.
bool SaleFinaliser::ParseEntryKind(const QString &Code, EntryKind &Kind)
{
    for (int i = 0; i < int(std::size(EntryCodes)); ++i) {
        if (Code == QLatin1String(EntryCodes[i])) {
            Kind = EntryKind(i);
            return true;
        }
    }
    return false;
}

// Asks for a number until one comes or the user gives up. Only SilentAbort counts as the server
// not answering; any other exception goes through to the caller. Without m_ask nobody is asked and
// the first failure ends it. m_serverAway keeps how the last attempt ended.
bool SaleFinaliser::takeEntryDocket(const QString &Question, const QString &Caption)
{
    for (;;) {
        try {
            // Only the last nine characters are kept: "100000123456" is stamped as "000123456". A
            // shorter number is stamped whole.
            m_sale->State().StampDocket(m_dm.GetTransactionNumber().right(9));
            m_serverAway = false;
            return true;
        } catch (const SilentAbort &) {
            if (!m_ask || !m_services.Ui.MessageYesNo(Question, Caption)) {
                m_serverAway = true;
                return false;
            }
        }
    }
}

void SaleFinaliser::printEntryDocket(const SaleSnapshot::Fields &Snapshot, EntryKind Kind)
{
    // Amount, reason, clerk and store come from the snapshot, but number and time from the sale's
    // state, so both must be stamped before this is called.
    EntryDocket d;
    d.Kind = Kind;
    d.Amount = Currency::fromRaw(Snapshot.value(AmountField).toLongLong());
    d.Reason = Snapshot.value(ReasonField);
    d.Docket = m_sale->State().GetDocketNo();
    d.When = m_sale->State().GetSaleDateTime();
    d.ClerkName = Snapshot.value(ClerkNameField);
    d.Terminal = m_sale->Services.Paths.TermID;
    d.Store = Snapshot.value(QStringLiteral("store"));
    d.StoreId = Snapshot.value(StoreIdField);
    d.Training = Snapshot.value(QStringLiteral("training")) == QLatin1String("1");
    // Stays false when no printer callback is set, when the callback answers false and when it
    // throws. In each case the entry goes on: a docket that fails to print undoes no booking.
    bool printed = false;
    try {
        printed = PrintDocket && PrintDocket(d);
    } catch (const std::exception &e) {
        note(QStringLiteral("The docket was not printed: ") + QString::fromLocal8Bit(e.what()),
             QStringLiteral("Printer"));
    }
    if (!printed)
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - no printer: docket %1 to be reprinted")
                     .arg(m_sale->State().GetDocketNo().trimmed()));
}

SaleFinaliser::Result SaleFinaliser::FinaliseEntry(const Entry &E)
{
    const BusyScope busy(m_busy);
    // Journals left pending are finished before this entry takes its snapshot, and what they
    // report is shown first.
    for (const QString &line : ResumePending())
        m_services.Ui.MessageOk(line, QStringLiteral("Sale Finalised"));
    Result result;
    SaleSnapshot::Fields f = snapshot(E.Copies);
    // The held part-paid sale cancelled: its journal takes the hold's place.
    if (E.Kind == EntryKind::CancelSale)
        heldIdentity(f);
    f.insert(QLatin1String(EntryField), EntryCode(E.Kind));
    Currency amount = E.Amount;
    if (E.Kind == EntryKind::Deposit) {
        // What was kept of the money handed over: 50.00 tendered with 12.50 change is a deposit of
        // 37.50. E.Amount is not used for a deposit.
        amount = m_sale->Money.GetTotalTendered() - m_sale->Money.GetChange();
        f.insert(AccountField, DepositAccount ? DepositAccount() : f.value(QStringLiteral("shopper.account")));
        // The header names the shopper credited.
        if (f.value(QStringLiteral("header.shopper")).isEmpty())
            f.insert(QStringLiteral("header.shopper"), f.value(AccountField));
        // Refused before a journal exists, so there is nothing to undo or resume.
        if (f.value(AccountField).isEmpty() || amount <= Currency()) {
            result.Reason = QStringLiteral("A deposit needs a shopper and an amount above 0");
            return result;
        }
    } else if (E.Kind == EntryKind::DebtorPayment) {
        if (E.Account.trimmed().isEmpty() || E.Amount <= Currency()) {
            result.Reason = QStringLiteral("A debtor payment needs a debtor and an amount above 0");
            return result;
        }
        f.insert(QStringLiteral("pay.account"), E.Account);
        f.insert(QStringLiteral("pay.shortname"), E.ShortName);
        f.insert(QStringLiteral("pay.name"), E.Name);
    } else if (E.Kind == EntryKind::LaybyPayment) {
        amount = m_sale->Money.GetTotalTendered() - m_sale->Money.GetChange();
        if (!prepareLaybyPayment(E, amount, f, result.Reason))
            return result;
    } else if (E.Kind == EntryKind::NoSale || E.Kind == EntryKind::OpenDrawer) {
        // These two move no money, so an amount passed in by the caller is dropped.
        amount = Currency();
    }
    f.insert(AmountField, entryAmount(amount));
    // An open drawer has no reason.
    f.insert(ReasonField, E.Kind == EntryKind::OpenDrawer ? QString() : TPayoutReasons::Stored(E.Reason));
    f.insert(ClerkNameField, m_sale->Clerk.Name);
    f.insert(StoreIdField, m_sale->Services.Paths.StoreID);
    f.insert(TableField, m_sale->State().GetTableName());

    // The sale on screen keeps its own number and time; a deposit's become the hub's.
    const QString docket = m_sale->State().GetDocketNo();
    const QDateTime when = m_sale->State().GetSaleDateTime();
    // A pay-out, no-sale, open drawer or cancelled sale borrows the sale's state for its own
    // number and time, which are put back afterwards. The three payment kinds keep the stamps
    // their run gave them.
    const auto restoreScreen = [&] {
        if (E.Kind != EntryKind::Deposit && E.Kind != EntryKind::DebtorPayment &&
            E.Kind != EntryKind::LaybyPayment) {
            m_sale->State().StampDocket(docket);
            m_sale->State().StampTime(when);
        }
    };
    // A training clerk: the docket with its banner, nothing booked.
    if (m_sale->Clerk.Has(TClerkRight::Training) && reasonKind(E.Kind) >= 0) {
        // The number is blanked so that the practice docket carries none, and no journal is
        // created. A no-sale prints here under the same NoSaleDocket rule as in step 6.
        m_sale->State().StampDocket(QString());
        m_sale->State().StampTime(Clock ? Clock() : m_services.Clock.Now());
        if (E.Kind != EntryKind::NoSale || !NoSaleDocket || NoSaleDocket())
            printEntryDocket(f, E.Kind);
        restoreScreen();
        result.Reason = QStringLiteral("training");
        return result;
    }

    // A layby's row lock is held until its OWING is written or the payment ends.
    const auto releaseLayby = [&] {
        // Has to run on each way out once the journal is attempted: no journal, an exception, or a
        // finished run. Otherwise the layby's row would stay locked for other tills.
        if (E.Kind == EntryKind::LaybyPayment)
            m_dm.tLaybyHead.Close();
    };
    // The journal comes before any number or booking, so a stop from here on leaves something to
    // resume. With 0 there is no journal and nothing is booked.
    const int number = createJournal(f, QStringLiteral("entry"), result);
    if (number == 0) {
        releaseLayby();
        return result;
    }
    const int current = m_current;
    try {
        result = runEntry(number, f, false);
    } catch (...) {
        releaseLayby();
        throw;
    }
    releaseLayby();
    m_current = current;
    restoreScreen();
    return result;
}

// Runs a journalled entry, either fresh from FinaliseEntry or resumed. It works from the snapshot
// rather than from an Entry, as after a restart the snapshot is all that is left of it.
SaleFinaliser::Result SaleFinaliser::runEntry(int Number, const SaleSnapshot::Fields &Snapshot, bool Resuming)
{
    // Only a starting value; ParseEntryKind replaces it or the function returns.
    EntryKind kind = EntryKind::PayOut;
    if (!ParseEntryKind(Snapshot.value(QLatin1String(EntryField)), kind)) {
        Result result;
        result.Journal = Number;
        // A journal whose code is not known cannot be booked, so it is closed and set aside, with
        // the reason logged and returned.
        m_journal.Close();
        m_journal.SetAside(Number);
        result.Reason = QStringLiteral("The journal names an unknown entry \"%1\"")
                            .arg(Snapshot.value(QLatin1String(EntryField)));
        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + result.Reason);
        return result;
    }
    if (kind == EntryKind::MediaMove)
        return runMediaMove(Number, Snapshot, Resuming);
    const Currency amount = Currency::fromRaw(Snapshot.value(AmountField).toLongLong());
    const QString reason = Snapshot.value(ReasonField);
    // For these four a missing number leaves the journal pending for a later resume; for a
    // pay-out, no-sale or open drawer the journal is dropped and the entry is gone.
    const bool keptWhenUnnumbered = kind == EntryKind::CancelSale || kind == EntryKind::Deposit ||
                                    kind == EntryKind::DebtorPayment || kind == EntryKind::LaybyPayment;

    // The number and the steps are handed over as lambdas that hold this function's locals by
    // reference, so r may only be used during this call.
    JournalledRun r;
    r.Prefix = EntryCode(kind).toLatin1();
    r.FailureCaption = QStringLiteral("Not Recorded");
    // The number: without it a pay-out, no-sale or open drawer is dropped, a cancelled sale or a
    // deposit stays pending.
    r.Number = [&]() -> std::optional<Result> {
        Result ended;
        try {
            stampRun(Resuming);
            // A fresh run always takes a new number, even if the screen's sale already has one. A
            // resumed run that has its number after stampRun skips this and goes straight to the
            // steps, so one entry does not use up two numbers.
            if (m_sale->State().GetDocketNo().trimmed().isEmpty() || !Resuming) {
                // Cleared first because takeEntryDocket stamps only on success: after a failure
                // the screen sale's old number would otherwise be printed on this entry's docket.
                m_sale->State().StampDocket(QString());
                const bool numbered =
                    kind == EntryKind::Deposit || kind == EntryKind::DebtorPayment || kind == EntryKind::LaybyPayment
                        ? takeEntryDocket(
                              QStringLiteral("No transaction number from the server. The payment is kept and "
                                             "will be booked when the server answers. Try again now?"),
                              QStringLiteral("Payment Not Finalised"))
                        : takeEntryDocket(QStringLiteral("No transaction number from the server. Try again now?"),
                                          QStringLiteral("Not Recorded"));
                if (!numbered) {
                    ended.Reason = NoNumberReason();
                    if (!keptWhenUnnumbered) {
                        m_journal.Drop();
                        return ended;
                    }
                    // The cancelled sale's docket prints now, without a number; the deposit's receipt
                    // waits for its reprint.
                    if (!Resuming && kind == EntryKind::CancelSale)
                        printEntryDocket(Snapshot, kind);
                    // Marks the docket as still to be printed; the journal is then closed but not
                    // dropped, and the answer is Pending.
                    value(QStringLiteral("reprint"), QStringLiteral("1"), true);
                    m_journal.Close();
                    ended.Answer = Outcome::Pending;
                    return ended;
                }
                // Recorded before the first step, so that a resume books under the same number and
                // can look for rows already written with it.
                value(QStringLiteral("docket"), m_sale->State().GetDocketNo(), true);
            }
        } catch (const std::exception &e) {
            // The journal could not be written: nothing was booked.
            m_journal.Drop();
            ended.Reason = QString::fromLocal8Bit(e.what());
            return ended;
        }
        return std::nullopt;
    };
    r.Steps = [&] { entrySteps(kind, Snapshot, amount, reason); };
    return runJournalled(Number, Snapshot, Resuming, r);
}

void SaleFinaliser::entrySteps(EntryKind kind, const SaleSnapshot::Fields &Snapshot, Currency amount,
                               const QString &reason)
{
    // Read once here, after the number has been stamped, so that all steps use the same docket and
    // time.
    const QString docket = m_sale->State().GetDocketNo();
    const QDateTime when = m_sale->State().GetSaleDateTime();
    if (kind == EntryKind::DebtorPayment) {
        runDebtorPayment(Snapshot, amount);
    } else if (kind == EntryKind::LaybyPayment) {
        runLaybyPayment(Snapshot, amount);
    } else if (kind == EntryKind::Deposit) {
        const QString account = Snapshot.value(AccountField);
        step(QStringLiteral("4"), [&] {
            const QString sent = QStringLiteral("shopper.sent");
            const QString answered = QStringLiteral("shopper.answered");
            // The credit happens outside the journal, so two values bracket it: sent before the
            // call, answered after it. Sent without answered means a stop in between, when the
            // shopper may or may not have been credited.
            const auto values = FinaliseJournal::Values(m_records);
            // Answered before the stop: done (or refused, and reported then).
            if (values.contains(answered))
                return;
            if (values.contains(sent)) {
                const std::optional<bool> logged =
                    DepositLogged ? DepositLogged(account, docket) : std::optional<bool>();
                // Three cases: logged as true, the credit arrived and is only marked answered; no
                // answer, it is not sent again, to avoid crediting twice, and is reported; logged
                // as false, it never arrived and the code falls through to send it.
                if (!logged || *logged) {
                    if (!logged) {
                        const QString text =
                            QStringLiteral("Docket %1: the shopper deposit was sent and not answered; not sent "
                                           "again")
                                .arg(docket.trimmed());
                        m_dm.Log(QStringLiteral("TCalc.FinaliseSale - ") + text);
                        m_reports << text;
                    }
                    value(answered, QStringLiteral("1"));
                    return;
                }
            }
            // Must be written before AddDeposit is called: otherwise a stop during the call would
            // look like a deposit never sent, and the resume would send it a second time.
            value(sent, entryAmount(amount), true);
            try {
                if (AddDeposit)
                    AddDeposit(account, amount);
                value(answered, QStringLiteral("1"));
            } catch (const std::exception &e) {
                // A refusal counts as answered too, since the check above looks for the value's
                // presence and not its content. The shopper is not credited by a later resume; the
                // note tells the clerk.
                value(answered, QStringLiteral("0"));
                note(QStringLiteral("The shopper was not credited: ") + QString::fromLocal8Bit(e.what()),
                     QStringLiteral("Frequent Shopper"));
            }
        });
        m_calc.WithTrSum(QStringLiteral("CM_ShopperDollarsClick"), [&] {
            step(QStringLiteral("4b"), [&] {
                // Change is taken off the cash alone: 20.00 in cash and 30.00 by card with 5.00
                // change add 15.00 to the drawer.
                const Currency cash = m_sale->Money.CashAmount() - m_sale->Money.GetChange();
                m_calc.AddCashInDrawer(cash);
                m_calc.AddCashSale(cash);
                for (const TenderEntry *t : TenderCatalogue::InDrawerOrder())
                    m_calc.AddTender(*t, m_sale->Money.Total(*t));
            });
        });
        step(QStringLiteral("5"), [&] {
            // A stop after the row was written but before the step was recorded as done would
            // write the head twice, so a resume first looks for the docket number. A fresh run
            // skips the search.
            if (m_resuming && rowsOf(m_dm.tPosHead, QStringLiteral("NUMBER"), docket, &VardoBI::ExportPosHead) > 0)
                return;
            m_sale->State().SetSaleType(QStringLiteral("FSD"));
            m_calc.WritePosHead(QString(), QString());
        });
        m_calc.WithTrSum(QStringLiteral("CM_ShopperDollarsClick"), [&] {
            step(QStringLiteral("6"), [&] { m_calc.AddShopperDeposits(amount); });
        });
        step(QStringLiteral("7"), [&] {
            bool printed = false;
            // A resumed run does not print by itself: printed stays false and the receipt is
            // marked for reprint, as it is when printing fails.
            if (!m_resuming && PrintDeposit) {
                try {
                    printed = PrintDeposit(Snapshot.value(QStringLiteral("copies")).toInt(), false);
                } catch (const std::exception &e) {
                    note(QStringLiteral("The receipt was not printed: ") + QString::fromLocal8Bit(e.what()),
                         QStringLiteral("Printer"));
                }
            }
            value(QStringLiteral("reprint"), printed ? QStringLiteral("0") : QStringLiteral("1"));
        });
    } else {
        const int reasons = reasonKind(kind);
        step(QStringLiteral("5a"), [&] {
            // An open drawer has no reason kind (-1), so the step passes without storing anything.
            if (reasons >= 0)
                TPayoutReasons(m_dm).Add(reasons, reason);
        });
        step(QStringLiteral("5b"), [&] {
            // Same guard as for a deposit: a resume does not add a second head row for this
            // docket.
            if (m_resuming && rowsOf(m_dm.tPosHead, QStringLiteral("NUMBER"), docket, &VardoBI::ExportPosHead) > 0)
                return;
            // An open drawer is written as "NS" like a no-sale; the two are told apart only by
            // their booking in step 5c.
            const char *type = kind == EntryKind::PayOut ? "PO" : kind == EntryKind::CancelSale ? "C" : "NS";
            m_calc.WriteEntryHead(QLatin1String(type), docket, reason,
                                  kind == EntryKind::NoSale || kind == EntryKind::OpenDrawer ? Currency() : amount,
                                  kind == EntryKind::CancelSale ? Snapshot.value(TableField) : QString(), when);
        });
        // A cancelled sale has its head row and its docket but changes no paid-out figures.
        if (kind != EntryKind::CancelSale) {
            m_calc.WithTrSum(QStringLiteral("PaidOut"), [&] {
                step(QStringLiteral("5c"), [&] {
                    if (kind == EntryKind::PayOut)
                        m_calc.BookPaidOut(amount);
                    else if (kind == EntryKind::NoSale)
                        m_calc.BookNoSale();
                    else
                        m_calc.BookOpenDrawer();
                });
            });
        }
        step(QStringLiteral("6"), [&] {
            // An open drawer prints nothing. A no-sale prints unless NoSaleDocket is set and
            // answers false.
            const bool wanted = kind == EntryKind::PayOut || kind == EntryKind::CancelSale ||
                                (kind == EntryKind::NoSale && (!NoSaleDocket || NoSaleDocket()));
            if (!wanted)
                return;
            // After a restart the docket is only marked for reprint, as it may already have come
            // out before the stop.
            if (m_resuming)
                value(QStringLiteral("reprint"), QStringLiteral("1"));
            else
                printEntryDocket(Snapshot, kind);
        });
    }
}

} // namespace norvik
